// The stage guides over the motion player: stage points and areas mapped onto the player, the
// measured frame of the example traveller (areas, pivot, socket status), the travel steps
// clicked in a real window, and the exported picture, which never shows a guide.
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "../engine/headless.h"
#include "editor/game/exports.h"
#include "editor/game/game_view.h"
#include "editor/motion/motion_pages.h"
#include "editor/motion/pages.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/frame_loop.h"
#include "editor/shell/workbench.h"
#include "editor/stage/motion_example.h"
#include "editor/stage/stage_studio.h"
#include "motion/example_pages.h"
#include "support/input_script.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

using engine::MakeRect;
using kubra::testing::key;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;
using steps = std::vector<scriptedGame::step>;

// These numbers belong to the example scene: the first finds the traveller in the renderer's
// players, the others are clip IDs for openClip. They have to change along with motionExample().
constexpr int64_t kTraveller = 2;
constexpr int64_t kIdle = 1, kWalk = 2, kAttack = 4;

// Move, press and release are separate steps, so the window sees the pointer arrive before the
// button changes. The point is captured by value because the steps run after this function has
// returned.
steps click(engine::Point p) {
    return {[=] { moveMouse(p.X, p.Y); }, [=] { mouseButton(p.X, p.Y, true); }, [=] { mouseButton(p.X, p.Y, false); }};
}

TEST(GuidePoint, StagePointsScaleOntoThePlayerRoundingHalvesAwayFromZero) {
    struct Case {
        engine::Rect player;
        gamepack::Pixel pivot;
        double sx, sy;
        engine::Point want;
    };
    const engine::Rect one = MakeRect(100, 50, 580, 320);    // 480 × 270
    const engine::Rect half = MakeRect(100, 50, 820, 455);   // 720 × 405, 1.5 screen pixels a stage pixel
    // The pivot and the offset are summed in stage pixels, then scaled, rounded and moved to the
    // player's corner. In the second row 240 − 12.4 = 227.6 rounds to 228 and lands at x 328. In
    // the last row (10 − 9) × 1.5 = 1.5 gives 2, while rounding 15 and −13.5 on their own would
    // give 1.
    const Case cases[] = {
        {one, {240, 135}, 0, 0, {340, 185}},
        {one, {240, 135}, -12.4, 7.6, {328, 193}},
        {half, {240, 135}, 0, 0, {460, 253}},    // 202.5 → 203
        {half, {1, 1}, 0, 0, {102, 52}},          // 1.5 → 2
        {half, {-1, 0}, 0, -1, {98, 48}},         // −1.5 → −2
        {half, {10, 10}, -9, -9, {102, 52}},      // the offset is added before scaling
    };
    for (const Case& c : cases)
        EXPECT_EQ(guidePoint(c.player, c.pivot, c.sx, c.sy), c.want)
            << c.pivot[0] << "," << c.pivot[1] << " + " << c.sx << "," << c.sy;
}

TEST(GuideArea, AreasAreCutAtThePlayer) {
    const engine::Rect p = MakeRect(100, 50, 580, 320);
    struct Case {
        gamepack::Rect area;
        engine::Rect want;
    };
    // An area is x, y, width and height relative to the pivot. The first starts at 240 − 10 = 230
    // on the stage, so at x 330 on screen. The second would run from x 40 to 140 and is cut at the
    // player's left edge, 100. Areas with nothing left come back as the zero rectangle, which the
    // comparison relies on.
    const Case cases[] = {
        {{-10, -20, 20, 30}, MakeRect(330, 165, 350, 195)},          // inside
        {{-300, -10, 100, 20}, MakeRect(100, 175, 140, 195)},        // past the left edge
        {{200, 100, 100, 100}, MakeRect(540, 285, 580, 320)},        // past the right and bottom
        {{-400, -10, 50, 20}, engine::Rect{}},                       // wholly off the stage
        {{10, 10, 0, 5}, engine::Rect{}},                            // no width
    };
    for (const Case& c : cases) EXPECT_EQ(guideArea(p, {240, 135}, c.area), c.want) << c.area[0] << "," << c.area[1];
}

// Drives one clip of the example with its guides on: openClip selects it, draw renders the window,
// and at reads back pixels. The studio lives for one test, so edits do not carry over.
struct GuidesWindow : ::testing::Test {
    void SetUp() override {
        kubra::editor::testing::openExampleMotionPages(s);
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_TRUE(s->game);
        layoutStudio(*s, 1440, 900);
    }
    motionDesk& desk() { return s->game->motion; }
    void openClip(int64_t id, int64_t tick) {
        motionStudio m = motionView(*s);
        // The clip is selected before the seek, so that the tick applies to the new clip and not
        // to the one shown before. The ID has to exist, since the result of Clip is dereferenced
        // unchecked. Changes made through m.desk reach the studio's own desk, which desk()
        // returns.
        m.desk.previewClip(*m.desk.library().Clip(id));
        m.desk.inSet = false;
        m.desk.guides = true;
        m.motionSeek(tick);
    }
    // One window frame, both passes, drawn into screen.
    void draw() {
        // The pass without an image comes first, so that what it updates is in place when the
        // second pass draws.
        uiFrame in = studioFrame(*s, nullptr);
        workbenchPass(*s, in);
        uiFrame f = studioFrame(*s, &screen);
        workbenchPass(*s, f);
    }
    // Shows the last draw() and not the current state, so a seek or an edit needs a new draw
    // before its pixels are read. Each call reads back the whole image.
    base::RGBA at(engine::Point p) { return screen.ReadPixels().at(p.X, p.Y); }
    engine::Rect player() { return motionLayout(*s).playerRect; }
    std::unique_ptr<studio> s;
    // The size has to match the 1440 × 900 layout, because the tests use layout coordinates
    // directly as pixel positions.
    engine::Image screen = engine::Image::New(1440, 900);
};

// The first tick of the attack at which its last cue is "impact".
int64_t impactTick(motionDesk& d) {
    for (const animation::Marker& m : d.cues())
        if (m.Cue == "impact") return m.Tick;
    // No tick is negative, so −1 tells a missing cue apart from one at the start.
    return -1;
}

TEST_F(GuidesWindow, TheAttackAreaShowsFromTheImpactOnAndTheOtherRowsAlways) {
    openClip(kAttack, 0);
    const int64_t impact = impactTick(desk());
    // An impact at tick 0 is refused as well, since the test also looks at the tick before it.
    ASSERT_GT(impact, 0) << "the attack has an impact cue";
    const engine::Rect r = player();
    const int x0 = r.Min.X, y0 = r.Min.Y;
    // The colours of the three legend rows, sampled 25 pixels apart near the player's top left
    // corner. The last one is what the attack row shows while the clip has no attack area.
    const base::RGBA ground{0x8f, 0xd9, 0xba, 255}, hurt{0x89, 0xcc, 0xff, 255}, attack{0xe7, 0x95, 0x89, 255},
        absent{0x89, 0x8c, 0x90, 255};
    struct Case {
        int64_t tick;
        bool hit;
    };
    // The two neighbouring ticks pin the change to the impact itself: a guide that appeared one
    // tick early or late would fail one of them.
    for (const Case c : {Case{impact - 1, false}, Case{impact, true}}) {
        motionView(*s).motionSeek(c.tick);
        draw();
        const std::optional<stageGuide> g = guideFrame(*s, *desk().selectedClip());
        ASSERT_TRUE(g) << "the traveller is rendered";
        EXPECT_TRUE(g->place.Ground && g->place.Hurt);
        EXPECT_EQ(g->place.Hit.has_value(), c.hit) << c.tick;
        EXPECT_EQ(at({x0 + 30, y0 + 58}), ground) << c.tick;
        EXPECT_EQ(at({x0 + 30, y0 + 83}), hurt) << c.tick;
        EXPECT_EQ(at({x0 + 30, y0 + 108}), c.hit ? attack : absent) << c.tick;
        if (c.hit) {
            // Inside the attack area, past its corner marks: the stage tinted toward red.
            const engine::Rect a = guideArea(r, g->place.Pivot, *g->place.Hit);
            ASSERT_FALSE(a.Empty());
            const base::RGBA inside = at({(a.Min.X + a.Max.X) / 2, (a.Min.Y + a.Max.Y) / 2});
            // The middle of the top edge lies on the outline but away from the corners, so the
            // sample is the plain outline colour.
            const base::RGBA edge = at({(a.Min.X + a.Max.X) / 2, a.Min.Y});
            EXPECT_EQ(edge, attack) << "the area's outline";
            EXPECT_NE(inside, attack) << "the area is tinted, not filled solid";
        }
    }
}

TEST_F(GuidesWindow, ThePivotCrossAndTheSocketMarkerStandWhereThePlacementPutsThem) {
    openClip(kIdle, 0);
    draw();
    const std::optional<stageGuide> g = guideFrame(*s, *desk().selectedClip());
    ASSERT_TRUE(g);
    const engine::Rect r = player();
    const engine::Point pivot = guidePoint(r, g->place.Pivot, 0, 0);
    // The margin of 10 keeps the samples 6 pixels from the pivot inside the player; a pivot at the
    // edge would have its cross cut off.
    ASSERT_TRUE(inset(r, 10).Contains(pivot)) << "the traveller stands on the stage";
    const base::RGBA text{0xed, 0xec, 0xea, 255};
    EXPECT_EQ(at({pivot.X - 6, pivot.Y}), text);
    EXPECT_EQ(at({pivot.X, pivot.Y + 6}), text);
    ASSERT_EQ(guideSocket(desk(), *desk().selectedClip()), "hand");
    // A socket is stored as an offset from the pivot in stage pixels, so it goes through the same
    // guidePoint mapping as the pivot, with the offset in place of 0, 0.
    const auto& hand = g->place.Sockets.at("hand");
    const engine::Point p = guidePoint(r, g->place.Pivot, hand[0], hand[1]);
    // Dark centre, amber ring, dark rim.
    EXPECT_EQ(at(p), (base::RGBA{0x10, 0x11, 0x12, 255}));
    EXPECT_EQ(at({p.X + 2, p.Y}), (base::RGBA{0xf2, 0xb1, 0x5e, 255}));
    EXPECT_EQ(at({p.X, p.Y - 5}), (base::RGBA{0x10, 0x11, 0x12, 255}));
    // The traveller's own "hand", an anchor it has no socket for, and a name nothing places.
    EXPECT_EQ(guideStatus(*g, "hand"), "登録済み");
    EXPECT_EQ(guideStatus(*g, "head"), "自動推定");
    EXPECT_EQ(guideStatus(*g, "tail"), "この姿勢では未指定");
}

TEST_F(GuidesWindow, TheTravelStepsSnapToHalfCellsAndAutomaticIsOneUndoStep) {
    openClip(kWalk, 0);
    draw();
    const engine::Rect r = player();
    const int x0 = r.Min.X, y1 = r.Max.Y;
    // The automatic distance depends on the height measured when the traveller was rendered, so
    // draw() has to come first. From here on player names this iterator and hides the fixture's
    // method, which is why the rectangle was taken above.
    const auto player = s->stageRender->renderer.players.find(kTraveller);
    ASSERT_NE(player, s->stageRender->renderer.players.end());
    const double automatic = desk().selectedClip()->Distance(player->second.height);
    // An empty Travel means the distance is worked out from the player's height; a stored number
    // replaces it.
    ASSERT_FALSE(desk().selectedClip()->Travel);
    // The buttons are placed from the player's left and bottom edges, so a change to the panel's
    // layout has to be repeated here.
    const engine::Point plus{x0 + 171, y1 - 38}, minus{x0 + 37, y1 - 38}, reset{x0 + 152, y1 - 70};
    std::vector<std::optional<double>> travel;
    size_t undoBefore = desk().past.size();
    steps script = click(reset);  // disabled while the distance is automatic
    script.push_back([&] { travel.push_back(desk().selectedClip()->Travel); });
    for (const engine::Point p : {plus, minus, minus}) {
        for (auto& step : click(p)) script.push_back(step);
        script.push_back([&] { travel.push_back(desk().selectedClip()->Travel); });
    }
    for (auto& step : click(reset)) script.push_back(step);
    script.push_back([&] { travel.push_back(desk().selectedClip()->Travel); });
    // Ctrl is held across the whole Z press and let go in the step after, so that the shortcut is
    // seen as one.
    script.push_back([] { key(SDL_SCANCODE_LCTRL, true); });
    script.push_back([] { key(SDL_SCANCODE_Z, true); });
    script.push_back([] { key(SDL_SCANCODE_Z, false); });
    script.push_back([&] {
        key(SDL_SCANCODE_LCTRL, false);
        travel.push_back(desk().selectedClip()->Travel);
    });
    kubra::testing::playStudio(*s, script);
    // The first step goes to the nearest half cell and then half a cell up. With an automatic
    // distance of 1.3 this is round(3.6) / 2 = 2, and the two steps down give 1.5 and 1. Reset
    // empties the value, and the undo brings back 1.
    const double up = std::round(2 * automatic + 1) / 2;
    const std::vector<std::optional<double>> want = {std::nullopt, up, up - 0.5, up - 1, std::nullopt, up - 1};
    EXPECT_EQ(travel, want) << "automatic distance " << automatic;
    // Plus, two times minus and the working reset store four states, and the undo takes one back.
    // The first click on the disabled reset stores none.
    EXPECT_EQ(desk().past.size(), undoBefore + 3) << "three steps stored, the last taken back";
}

TEST_F(GuidesWindow, TheExportedPictureIsTheSameWithTheGuidesOnAndOff) {
    openClip(kAttack, 0);
    motionView(*s).motionSeek(impactTick(desk()));
    draw();
    const std::optional<stageGuide> g = guideFrame(*s, *desk().selectedClip());
    ASSERT_TRUE(g && g->place.Hit) << "the attack area is among the guides at tick " << desk().selection.tick;
    // The process ID keeps test processes that run at the same time out of each other's files. A
    // directory left by an earlier process with the same ID is removed first.
    const auto dir = std::filesystem::temp_directory_path() / ("kubra-guides-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto exported = [&](const std::string& name) {
        draw();
        EXPECT_TRUE(composeMotion(*s));
        const auto r = writeExport(*s, (dir / name).string(), false);
        EXPECT_TRUE(r) << r.error().message();
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string on = exported("on.png");
    // The window has to be read before the second export, whose draw() paints over the same image.
    const base::Image window = screen.ReadPixels();
    desk().guides = false;
    const std::string off = exported("off.png");
    std::filesystem::remove_all(dir);
    // Two exports that both came out empty would also be equal, so the comparison needs at least
    // one with content.
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(on, off) << "a guide reached the exported picture";
    // Without this the test would also pass if the guides had never been drawn at all.
    EXPECT_NE(window.Pix, screen.ReadPixels().Pix) << "the guides were drawn in the window";
}


TEST_F(GuidesWindow, TheHeaderUndoTakesBackTheMotionEditOnAMotionPage) {
    openClip(kWalk, 0);
    // The book is a shared pointer, so the comparison at the end asks for the very same library
    // object back, not for one with equal content.
    const auto before = desk().book;
    motionView(*s).changeClip([](animation::Clip& c) { c.Travel = 2.5; });
    ASSERT_EQ(desk().selectedClip()->Travel, 2.5);
    ASSERT_EQ(desk().past.size(), 1u);
    const size_t mainUndo = s->model.undo.size();
    const engine::Point undo{1440 - 253, 30};
    std::vector<std::string> statuses;
    steps script = click(undo);
    script.push_back([&] { statuses.push_back(s->bench.status); });
    // The second click finds the motion history empty. It must not fall through to the scene's own
    // undo list, and the message of the first click stays.
    for (auto& step : click(undo)) script.push_back(step);  // nothing left to undo
    script.push_back([&] { statuses.push_back(s->bench.status); });
    kubra::testing::playStudio(*s, script);
    EXPECT_EQ(desk().book, before) << "the library before the edit is back";
    EXPECT_FALSE(desk().selectedClip()->Travel);
    EXPECT_EQ(desk().future.size(), 1u);
    EXPECT_EQ(s->model.undo.size(), mainUndo) << "Main's history is left alone";
    EXPECT_EQ(statuses, (std::vector<std::string>{"モーション編集を元に戻しました", "モーション編集を元に戻しました"}));
}

}  // namespace
}  // namespace kubra::editor
