// Pictures of the example scene through the stage compositor: the isolated actor, the whole
// stage with its cut-in, and pictures that repeat exactly whatever was drawn before.
#include <gtest/gtest.h>

#include "../game/set_fixture.h"
#include "editor/scene/scene_studio.h"
#include "editor/stage/motion_example.h"
#include "editor/stage/stage_compose.h"
#include "editor/stage/stage_studio.h"

namespace kubra::editor {
namespace {

struct StageCompose : ::testing::Test {
    void SetUp() override {
        // A failed ASSERT here ends SetUp, and gtest then skips the test body. Tests can therefore
        // use s->game and book without checking them again.
        s = testing::SetStudio();
        auto scene = motionExample();
        ASSERT_TRUE(scene) << scene.error().message();
        restoreScene(*s, std::move(*scene));
        ASSERT_TRUE(s->game);
        ASSERT_TRUE(s->game->motion.book);
        // The library is copied, so the clip pointers that tests take from book, and put into
        // samples, stay valid as long as the fixture does, whatever happens to the studio's own
        // game.
        book = std::make_shared<const animation::Library>(*s->game->motion.book);
        ASSERT_EQ(s->game->layers.size(), 4u);
    }
    // The source borrows the game by raw pointer, so it must not outlive s. Tests build a new one
    // for each call and so see changes made to the game in between.
    stageSource source() { return {.game = s->game.get(), .edited = s->model.doc, .book = book}; }
    // Composing writes into the game's scene image, which the next compose overwrites. The pixels
    // are therefore read back at once and returned as a separate picture.
    base::Image strike(motionRenderer& r, int64_t tick) {
        composeSequence(r, source(), *book->Sequence(18), tick);
        return s->game->scene.ReadPixels();
    }
    std::unique_ptr<studio> s;
    std::shared_ptr<const animation::Library> book;
};

// Any alpha on the outermost rows or columns would mean that the actor touches the edge and may be
// cut off. An entirely empty picture passes too, which is why the isolated-actor test also looks
// at the centre pixel.
bool borderClear(const base::Image& img) {
    for (int x = 0; x < img.Width; ++x)
        if (img.at(x, 0).A || img.at(x, img.Height - 1).A) return false;
    for (int y = 0; y < img.Height; ++y)
        if (img.at(0, y).A || img.at(img.Width - 1, y).A) return false;
    return true;
}

TEST_F(StageCompose, AnIsolatedActorStandsAloneOnATransparentPicture) {
    motionRenderer r;
    const animation::Clip* idle = book->Clip(1);
    const animation::Clip* flap = book->Clip(10);
    const animation::Sample own{.Clip = idle, .Source = 2, .Target = 2, .Tick = 10, .Duration = 108};
    const animation::Sample other{.Clip = flap, .Source = 3, .Target = 3, .Tick = 30, .Duration = 90};
    // The number after the samples picks the role to isolate, here 2, and 0 composes the whole
    // stage. The returned frame is the one of the isolated actor.
    const motionFrame f = composeTimeline(r, source(), {own}, 2, nullptr, 0);
    const base::Image alone = s->game->scene.ReadPixels();
    EXPECT_TRUE(borderClear(alone));
    EXPECT_GT(alone.at(240, 135).A, 0) << "the actor's centre lands on the stage centre";
    EXPECT_TRUE(f.image);
    EXPECT_GE(f.radius, 3);
    composeTimeline(r, source(), {other, own}, 2, nullptr, 0);
    EXPECT_EQ(s->game->scene.ReadPixels().Pix, alone.Pix) << "another role's clip changed the isolated actor";
    // The torch owns a flicker clip: it stands lower, and its flame stays on the picture.
    const animation::Sample flame{.Clip = book->Clip(11), .Source = 4, .Target = 4, .Tick = 20, .Duration = 72};
    composeTimeline(r, source(), {flame}, 4, nullptr, 0);
    EXPECT_TRUE(borderClear(s->game->scene.ReadPixels()));
}

TEST_F(StageCompose, StrikePicturesRepeatExactlyWhateverWasDrawnBefore) {
    const int64_t moments[] = {60, 100, 121, 124, 128};
    std::map<int64_t, std::vector<uint8_t>> cold;
    for (const int64_t t : moments) {
        // A new renderer for each moment has no cached frames and no earlier drawing, so these
        // pictures are the reference for the rest of the test.
        motionRenderer fresh;
        cold[t] = strike(fresh, t).Pix;
    }
    motionRenderer r;
    // Playing in steps of 8 fills the renderer's state. Of the moments only 128 is a multiple of
    // 8, so the others are first drawn by this renderer during the backward pass.
    for (int64_t t = 0; t < 216; t += 8) strike(r, t);
    for (auto it = std::rbegin(moments); it != std::rend(moments); ++it)
        EXPECT_EQ(strike(r, *it).Pix, cold[*it]) << "tick " << *it << " after playing";
    r.clear();
    EXPECT_EQ(strike(r, 124).Pix, cold[124]) << "after clear";
    // The bolt runs from tick 120 to 126, so 121 and 124 must differ. Without this check a
    // renderer that repeats one picture for every tick would pass.
    EXPECT_NE(cold[121], cold[124]) << "the bolt flies";
}

TEST_F(StageCompose, TheCutInOpensOverTheStageAndIsInvisibleAtItsFirstTick) {
    motionRenderer r;
    const base::Image open = strike(r, 72);  // the cut-in runs 48..96: fully open at 72
    const base::RGBA hue = effectHues[size_t(book->Clip(12)->Hue)];
    for (int x = 0; x < kStageWidth; ++x)
        for (int y : {37, 121, 122}) ASSERT_EQ(open.at(x, y), hue) << x << "," << y;
    // At tick 48 the cut-in's opening is 0: the same picture as without the cut-in.
    std::vector<animation::Sample> samples = book->At(*book->Sequence(18), 48);
    composeTimeline(r, source(), samples, 0, book->Sequence(18), 48);
    const base::Image with = s->game->scene.ReadPixels();
    // The sequence and tick stay the same and only the cut-in sample goes, so any pixel that
    // differs would come from the cut-in.
    std::erase_if(samples, [](const animation::Sample& x) { return x.Clip->Kind == "cutin"; });
    composeTimeline(r, source(), samples, 0, book->Sequence(18), 48);
    EXPECT_EQ(s->game->scene.ReadPixels().Pix, with.Pix);
}

TEST_F(StageCompose, ACutInWithoutItsActorStillOpens) {
    motionRenderer r;
    // The example has roles 1 to 4, so role 9 has no layer and no frame to show. Tick 24 of 48 is
    // the middle of the run, where the cut-in is fully open.
    const animation::Sample cut{.Clip = book->Clip(12), .Source = 9, .Target = 9, .Tick = 24, .Duration = 48};
    composeTimeline(r, source(), {cut}, 0, nullptr, 0);
    const base::Image img = s->game->scene.ReadPixels();
    const base::RGBA hue = effectHues[size_t(book->Clip(12)->Hue)];
    EXPECT_EQ(img.at(10, 37), hue);
    EXPECT_EQ(img.at(470, 122), hue);
    EXPECT_EQ(img.at(10, 200).A, 255) << "the stage behind is darkened";
}

TEST_F(StageCompose, ASetWithoutLayersGivesATransparentPicture) {
    motionRenderer r;
    // A full picture is drawn first so that there is something to be left behind if composing an
    // empty set failed to clear the scene.
    strike(r, 100);
    s->game->layers.clear();
    s->game->stage.reset();
    // Nothing of the picture before stays behind.
    composeTimeline(r, source(), {}, 0, nullptr, 0);
    const base::Image img = s->game->scene.ReadPixels();
    for (size_t i = 3; i < img.Pix.size(); i += 4) ASSERT_EQ(img.Pix[i], 0);
}

TEST(MotionExampleOpening, OffersTheExampleAsAMotionScene) {
    auto s = testing::SetStudio();
    // A known popup name is set beforehand so that the test can tell that opening the example
    // replaced it.
    s->bench.popup = "looks";
    openMotionExample(*s);
    EXPECT_NE(s->bench.popup, "looks");
    ASSERT_TRUE(s->game);
    ASSERT_EQ(s->game->layers.size(), 4u);
    ASSERT_TRUE(s->game->motion.book);
    EXPECT_EQ(s->game->motion.book->ClipList().size(), 17u);
    EXPECT_EQ(s->bench.status, "Space で先頭から再生    ·    下のバーを選ぶと、右側で開始と長さを調整できます");
}

}  // namespace
}  // namespace kubra::editor
