// The desk's caches keyed by model identity: the strip's thumbnails, the diorama's actor
// frames and the shelf's thumbnails, and what drops them.
#include <gtest/gtest.h>

#include "../engine/headless.h"
#include <unistd.h>

#include <filesystem>

#include "editor/desk/diorama.h"
#include "editor/desk/shelf.h"
#include "editor/desk/flipbook.h"
#include "editor/desk/strip.h"
#include "editor/shell/edge_preview.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "engine/game.h"

namespace kubra::editor {
namespace {

// Checks three picture caches and the saving of a look by calling the desk's functions directly,
// with no scripted input. deskStudio gives the tests a studio with a viewport, Main and the
// requested number of poses, each a copy of Main with one cell set, and goes back to frame 0. If
// no viewport can be made, s->orbit stays null and the tests stop at their ASSERT on it. The cache
// tests fill a cache, change one thing such as the look, then use kept images, pointers or the
// draw call count to tell reuse from a new render.
std::unique_ptr<studio> deskStudio(int poses) {
    auto s = std::move(*newStudio(""));
    auto orbit = newOrbit();
    EXPECT_TRUE(orbit) << orbit.error().message();
    if (orbit) s->orbit = std::make_unique<orbitViewport>(std::move(*orbit));
    for (int i = 0; i < poses; ++i) {
        auto pose = std::make_shared<voxel::Document>(s->model.doc->Clone());
        pose->Cells.set({0, 0, int64_t(i)}, 1);
        EXPECT_TRUE(addPose(s->flipbook, s->model, pose));
    }
    selectFrame(s->flipbook, 0);
    return s;
}

int thumbnails(const studio& s) {
    int n = 0;
    for (const auto& img : s.desk.strip.images) n += bool(img);
    return n;
}

TEST(Filmstrip, OneThumbnailPerDrawnFrameRebuiltOnALookChange) {
    testing::requireGraphics();
    auto s = deskStudio(2);
    ASSERT_TRUE(s->orbit);
    // Main and two poses make three frames, so the counts over four calls run 1, 2, 3, 3: the
    // fourth call finds nothing left to fill.
    for (int drawn = 1; drawn <= 4; ++drawn) {
        prepareFilmstrip(*s);
        EXPECT_EQ(thumbnails(*s), std::min(drawn, 3));
    }
    s->orbit->setLook(9);
    prepareFilmstrip(*s);
    EXPECT_EQ(thumbnails(*s), 1) << "a new look drops every thumbnail, then refills one per frame";
    // Only one thumbnail exists here, so a call that kept it would reach 2; staying at 1 shows
    // that the old one was dropped and one was made again.
    setEdgeSettings(s->edges, true, false, 40);
    prepareFilmstrip(*s);
    EXPECT_EQ(thumbnails(*s), 1) << "so do new edge settings";

    s->outputs.batch = true;
    prepareFilmstrip(*s);
    EXPECT_EQ(thumbnails(*s), 3) << "a batch output renders all at once";

    // Painting changes Main in place: only Main's thumbnail is made again.
    const engine::Image second = s->desk.strip.images[1];
    s->invalidateModel();
    EXPECT_FALSE(s->desk.strip.images[0]);
    prepareFilmstrip(*s);
    EXPECT_EQ(thumbnails(*s), 3);
    EXPECT_EQ(s->desk.strip.images[1].texture(), second.texture()) << "the poses' thumbnails stay";
}

TEST(ActorFrames, AnUnchangedFlipBookRendersEachPoseOnce) {
    testing::requireGraphics();
    auto s = deskStudio(2);
    ASSERT_TRUE(s->orbit);
    ASSERT_TRUE(startWorkbench(*s, "model", "1440x900"));
    for (int64_t j = 0; j <= 2; ++j) {
        selectFrame(s->flipbook, j);
        (void)renderActor(*s);
    }
    engine::Finish();
    const int64_t before = engine::DrawCallCount();
    // Six more calls, two for each of the three frames, must add no draw call. Finish comes before
    // each reading of the counter, so both readings are taken after the earlier rendering is done.
    for (int round = 0; round < 2; ++round)
        for (int64_t j = 0; j <= 2; ++j) {
            s->flipbook.poseIndex = j;
            EXPECT_TRUE(renderActor(*s)) << j;
        }
    engine::Finish();
    EXPECT_EQ(engine::DrawCallCount(), before) << "a second round comes from the cache";

    s->orbit->setLook(12);
    (void)renderActor(*s);
    engine::Finish();
    EXPECT_GT(engine::DrawCallCount(), before) << "a new look renders again";

    // Batch outputs and other modes never keep frames.
    clearActors(s->desk);
    // The cache was emptied just above, so a surface found afterwards could only come from this
    // batch render.
    s->outputs.batch = true;
    (void)renderActor(*s);
    for (const auto& a : s->desk.actors) EXPECT_FALSE(a.surface);
}

TEST(DeskThumb, TheSameModelIsDrawnOnceAndAnEmptyOneNotAtAll) {
    testing::requireGraphics();
    auto s = deskStudio(0);
    ASSERT_TRUE(s->orbit);
    deskThumb thumb;
    const engine::Image* first = thumb.render(s->orbit.get(), s->model.doc);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Width(), 160);
    EXPECT_EQ(first->Height(), 128);
    engine::Finish();
    const int64_t before = engine::DrawCallCount();
    // The same address with an unchanged draw count means the stored picture was handed back
    // rather than drawn again into the same image.
    EXPECT_EQ(thumb.render(s->orbit.get(), s->model.doc), first);
    engine::Finish();
    EXPECT_EQ(engine::DrawCallCount(), before);
    auto empty = std::make_shared<voxel::Document>(*voxel::New(4, 4, 4));
    // A picture is already stored at this point, and it must not be returned for a model without
    // cells.
    EXPECT_EQ(thumb.render(s->orbit.get(), empty), nullptr);
    EXPECT_EQ(thumb.render(nullptr, s->model.doc), nullptr) << "no viewport, no picture";
}

}  // namespace
}  // namespace kubra::editor

namespace kubra::editor {
namespace {

TEST(DeskLook, AdoptingRecordsTheAssetsLookUnlessASetIsOpen) {
    testing::requireGraphics();
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kubra-desk-look-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto s = deskStudio(0);
    ASSERT_TRUE(s->orbit);
    auto ws = kubra::studio::Workspace::Open(dir.string());
    ASSERT_TRUE(ws) << ws.error().message();
    s->workspace.store = *ws;
    kubra::studio::Asset asset;
    for (const auto& a : (*ws)->List())
        if (a.Scope == "project") asset = a;
    ASSERT_FALSE(asset.ID.empty());
    s->workspace.active = asset;

    s->orbit->setLook(13);
    // A version other than 0 is set first, so that the reset by applyDeskLook can be seen.
    s->stage.version = 2;
    applyDeskLook(*s);
    EXPECT_EQ(s->bench.status, "Cinematic を素材の表示設定に保存しました");
    EXPECT_EQ(s->desk.acceptedLook, 13);
    EXPECT_EQ(s->stage.version, 0);
    EXPECT_EQ((*ws)->ViewPrefs()->Looks[asset.ID], "Cinematic");

    // With a set open the look goes to the set, not to the asset's view preferences.
    auto pose = std::make_shared<voxel::Document>(s->model.doc->Clone());
    ASSERT_TRUE(addPose(s->flipbook, s->model, pose));
    s->orbit->setLook(7);
    applyDeskLook(*s);
    EXPECT_EQ(s->bench.status, "Quarter をセットに反映しました。残すにはシーン一式を保存してください");
    EXPECT_EQ((*ws)->ViewPrefs()->Looks[asset.ID], "Cinematic");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kubra::editor
