/*
 * Checks the editor's flat paint grid: where it lies in its rectangle, which cell a pixel falls
 * on, how zoom, pan and focus move it, and what gets drawn. The placement tests call these
 * functions on a studio from studioWith and compare exact pixel positions. The input tests queue
 * scripted events, call tick, and then pass navigateGrid the pointer position, so a tick has to
 * come before each navigateGrid call. The picture tests draw into an offscreen image and compare
 * single pixels with palette colours. The drawn picture is cached, so a test that edits the
 * document in place has to call invalidateModel before the edit shows.
 */
#include "editor/shell/slice_grid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/png.h"
#include "editor/shell/studio.h"
#include "editor/ui/motion.h"
#include "editor/ui/palette.h"
#include "tick_input.h"
#include "studio/agent.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

using engine::MakeRect;
using engine::Point;

constexpr base::RGBA kDark{0x19, 0x1b, 0x1e, 255};  // even squares of the checkerboard

// A studio over an empty model of the given size, with the grid rectangle at
// (100, 50)–(420, 350): 320 × 300 pixels.
std::unique_ptr<studio> studioWith(int64_t x, int64_t y, int64_t z, engine::Rect rect = MakeRect(100, 50, 420, 350)) {
    auto s = std::move(*newStudio(""));
    s->model.doc = std::make_shared<voxel::Document>(*voxel::New(x, y, z));
    // The saved copy is a separate document, so cells set later in doc do not reach it. That
    // difference is what counts as an unsaved edit.
    s->model.saved = std::make_shared<voxel::Document>(s->model.doc->Clone());
    s->editing.z = 0;
    s->layout.grid = rect;
    s->bench.mode = 1;
    return s;
}

TEST(SliceGrid, SmallGridIsCentredAndIgnoresThePan) {
    auto s = studioWith(16, 16, 4);
    // The cell size is the smaller whole quotient of the two sides: 320 / 16 = 20 and 300 / 16 =
    // 18, so 18. The grid is then 288 pixels a side, and half the slack on each axis gives 100 +
    // 16 and 50 + 6.
    EXPECT_EQ(grid(*s), (gridPlace{116, 56, 18})) << "base 18, slack 32 and 12 split evenly";
    s->editing.slice.pan = {40, -25};
    EXPECT_EQ(grid(*s), (gridPlace{116, 56, 18})) << "a grid that fits is never moved by the pan";

    // The front view counts rows by Z from the bottom: 16 × 4 cells of 20 pixels.
    s->editing.frontPaint = true;
    // Here 320 / 16 = 20 is the smaller quotient, the grid is 80 pixels high, and half of the
    // remaining 220 puts its top at 50 + 110. The pan of (40, -25) is still set, so this grid that
    // fits ignores it too.
    EXPECT_EQ(grid(*s), (gridPlace{100, 160, 20}));
}

// Cells are half-open: the pixel at 116 + 18 * 16 = 404 is already a miss, although the rectangle
// runs on to 420. In the front view the row of a hit is the z of the layer, not the row on the
// screen. With four layers, y 165 is screen row 0 and gives z 3, while y 239 is screen row 3 and
// gives z 0.
TEST(SliceGrid, CellUnderAPoint) {
    struct Case {
        const char* name;
        bool front;
        Point at;
        gridHit want;
    };
    const Case cases[] = {
        {"first cell", false, {116, 56}, {0, 0, true}},
        {"inside cell (3, 2)", false, {116 + 18 * 3 + 17, 56 + 18 * 2 + 5}, {3, 2, true}},
        {"last cell", false, {116 + 18 * 16 - 1, 56 + 18 * 16 - 1}, {15, 15, true}},
        {"in the rectangle left of the grid", false, {110, 100}, {0, 0, false}},
        {"just right of the grid", false, {116 + 18 * 16, 100}, {0, 0, false}},
        {"outside the rectangle", false, {50, 100}, {0, 0, false}},
        {"front view top row is the highest z", true, {105, 165}, {0, 3, true}},
        {"front view bottom row is z 0", true, {125, 160 + 79}, {1, 0, true}},
        {"front view below the grid", true, {125, 160 + 80}, {0, 0, false}},
    };
    auto s = studioWith(16, 16, 4);
    for (const auto& c : cases) {
        s->editing.frontPaint = c.front;
        const gridHit h = gridCell(*s, c.at.X, c.at.Y);
        EXPECT_EQ(h.ok, c.want.ok) << c.name;
        // For a miss only ok is compared; the zeros in those table rows are fillers, not promised
        // values.
        if (!c.want.ok) continue;
        EXPECT_EQ(h.column, c.want.column) << c.name;
        EXPECT_EQ(h.row, c.want.row) << c.name;
    }
}

TEST(SliceGrid, PanAtTheDeepestZoomStopsAtTheRectanglesEdges) {
    auto s = studioWith(16, 16, 4);
    // Each level doubles the cell size, so level 3 gives 18 * 8 = 144.
    s->editing.slice.level = 3;  // 144-pixel cells: 2304 pixels a side
    const gridPlace centred = grid(*s);
    EXPECT_EQ(centred, (gridPlace{100 + (320 - 2304) / 2, 50 + (300 - 2304) / 2, 144}));

    // positionGrid takes the wanted top left corner of the grid in window pixels, not a distance.
    // For a grid larger than the rectangle, x is held between 420 - 2304 = -1884 and 100, and y
    // between 350 - 2304 = -1954 and 50, so no empty strip opens inside the rectangle.
    positionGrid(*s, 5000, 5000);
    EXPECT_EQ(grid(*s).x, 100) << "the left edge meets the rectangle's left edge";
    EXPECT_EQ(grid(*s).y, 50);
    positionGrid(*s, -9000, -9000);
    EXPECT_EQ(grid(*s).x, 420 - 2304) << "the right edge meets the rectangle's right edge";
    EXPECT_EQ(grid(*s).y, 350 - 2304);

    // The pan keeps only what the clamps let through, so moving back answers at once.
    positionGrid(*s, 5000, 5000);
    // The corner (90, 40) lies 10 pixels inside both upper limits. The overshoot of the call
    // before must leave no trace in the result.
    positionGrid(*s, 90, 40);
    EXPECT_EQ(grid(*s).x, 90);
    EXPECT_EQ(grid(*s).y, 40);
}

TEST(SliceGrid, ZoomKeepsTheCellUnderTheAnchor) {
    // The first anchor is the rectangle's centre; the last two lie in the corner cells (0, 0) and
    // (15, 15), where the clamps come into play. For x 117 at level 1, keeping the exact spot in
    // the cell would put the grid's left edge at 115. The clamp pulls it to 100, and pixel 117 is
    // then 17 pixels into a 36-pixel cell, still column 0.
    const Point anchors[] = {{260, 200}, {190, 120}, {333, 301}, {117, 57}, {403, 343}};
    for (const Point a : anchors) {
        auto s = studioWith(16, 16, 4);
        const gridHit before = gridCell(*s, a.X, a.Y);
        ASSERT_TRUE(before.ok);
        // The levels run 1, 2, 3, 2, 0. They stay within 0 to 3, so no step is lost to the clamp
        // and the sum of zero has to end at level 0.
        for (int step : {1, 1, 1, -1, -2}) {
            zoomGrid(*s, step, a);
            const gridHit after = gridCell(*s, a.X, a.Y);
            ASSERT_TRUE(after.ok) << a.X << "," << a.Y << " level " << s->editing.slice.level;
            EXPECT_EQ(after.column, before.column) << a.X << "," << a.Y << " level " << s->editing.slice.level;
            EXPECT_EQ(after.row, before.row) << a.X << "," << a.Y << " level " << s->editing.slice.level;
        }
        EXPECT_EQ(s->editing.slice.level, 0);
    }
    auto s = studioWith(16, 16, 4);
    zoomGrid(*s, 7, {260, 200});
    EXPECT_EQ(s->editing.slice.level, 3) << "the level is clamped";
    const auto pan = s->editing.slice.pan;
    // The level is already 3, so this step changes nothing. The anchor differs from the one
    // before, which would show up in the pan if the grid were placed anew.
    zoomGrid(*s, 1, {120, 60});
    EXPECT_EQ(s->editing.slice.pan, pan) << "an unchanged level leaves the grid alone";
}

TEST(SliceGrid, FocusCellRaisesTheLevelToAReadableCellSize) {
    struct Case {
        int64_t side;
        engine::Rect rect;
        int level, cell;
    };
    // Sizes 8 and 9 are passed over when a larger level is left, and 16 is accepted. For side 32
    // the base is 300 / 32 = 9, and one doubling gives 18. In the last row 200 / 128 = 1, and
    // level 3 gives 8, which is kept because the levels end there.
    const Case cases[] = {
        {128, MakeRect(100, 50, 420, 350), 3, 16},  // base 2: 2, 4, 8 are too small
        {32, MakeRect(100, 50, 420, 350), 1, 18},   // base 9
        {16, MakeRect(100, 50, 420, 350), 0, 18},   // already readable
        {128, MakeRect(0, 0, 200, 200), 3, 8},      // base 1: never beyond level 3
    };
    for (const auto& c : cases) {
        auto s = studioWith(c.side, c.side, 8, c.rect);
        // Starting at level 2 shows that the level is chosen afresh and not merely raised: side 32
        // comes down to 1 and side 16 to 0.
        s->editing.slice.level = 2;
        s->editing.slice.dragging = true;
        // These cells lie close enough to the middle that the clamps do not stop them from being
        // centred. For side 32 the cell is (17, 10), and the grid's left edge goes to 260 - (17 *
        // 18 + 9) = -55, well within -156 to 100.
        const int64_t col = c.side / 2 + 1, row = c.side / 3;
        focusCell(*s, col, row);
        EXPECT_EQ(s->editing.slice.level, c.level) << c.side;
        EXPECT_EQ(grid(*s).cell, c.cell) << c.side;
        EXPECT_FALSE(s->editing.slice.dragging);
        // For side 16 the focused cell is (9, 5), but the centred grid has cell (8, 8) under the
        // middle of the rectangle, so the check below cannot apply.
        if (c.level == 0) continue;  // a grid that fits stays centred
        const Point mid{c.rect.Min.X + c.rect.Dx() / 2, c.rect.Min.Y + c.rect.Dy() / 2};
        const gridHit h = gridCell(*s, mid.X, mid.Y);
        EXPECT_TRUE(h.ok && h.column == col && h.row == row)
            << c.side << ": the focused cell lies at the rectangle's centre, got " << h.column << "," << h.row;
    }
}

// GoogleTest builds a new fixture for each test, so keys, buttons and pointer position do not
// carry over from one test to another. Within a test they do carry over from call to call.
struct GridInput : ::testing::Test {
    kubra::testing::tickInput input;
};

TEST_F(GridInput, WheelStepsTheLayerInTheSliceViewAndZoomsOtherwise) {
    struct Case {
        const char* name;
        bool front, control;
        float wheel;
        int64_t z;
        int level;
    };
    // A small turn still moves one whole layer: -0.25 takes z from 2 to 1. Where the wheel zooms,
    // z stays at 2. In the last row the level is already 0 and nothing moves, yet the wheel still
    // counts as taken and ends the stroke.
    const Case cases[] = {
        {"slice view, up", false, false, 1.5f, 3, 0},
        {"slice view, down", false, false, -0.25f, 1, 0},
        {"slice view with Control zooms", false, true, 1, 2, 1},
        {"front view zooms in", true, false, 1, 2, 1},
        {"front view zooms out at level 0: nothing", true, false, -1, 2, 0},
    };
    for (const auto& c : cases) {
        auto s = studioWith(16, 16, 4);
        s->editing.z = 2;
        s->editing.frontPaint = c.front;
        // All three flags are set again for each case, so the check below proves that this wheel
        // event cleared them.
        s->editing.stroke = s->editing.pointerStroke = s->editing.lastValid = true;
        input.move(260, 200);
        if (c.control) input.keyDown(SDL_SCANCODE_LCTRL);
        input.wheel(c.wheel);
        input.tick();
        EXPECT_TRUE(navigateGrid(*s, {260, 200})) << c.name;
        EXPECT_EQ(s->editing.z, c.z) << c.name;
        EXPECT_EQ(s->editing.slice.level, c.level) << c.name;
        EXPECT_FALSE(s->editing.stroke || s->editing.pointerStroke || s->editing.lastValid) << c.name << ": the stroke ends";
        // The input outlives the loop pass. A Control key left down would turn the later layer
        // steps into zooms.
        if (c.control) input.keyUp(SDL_SCANCODE_LCTRL);
        // A tick without a new wheel event uses up the old one, so the second call has nothing
        // left to take.
        input.tick();
        EXPECT_FALSE(navigateGrid(*s, {260, 200})) << c.name << ": no wheel, nothing to do";
    }
    // The top layer is as far as the wheel goes, and the wheel outside the grid is not taken.
    auto s = studioWith(16, 16, 4);
    s->editing.z = 3;
    input.wheel(1);
    input.tick();
    // At the last of four layers the wheel is still reported as taken, although z cannot go beyond
    // 3.
    EXPECT_TRUE(navigateGrid(*s, {260, 200}));
    EXPECT_EQ(s->editing.z, 3);
    input.wheel(-1);
    input.tick();
    // The scripted pointer still stands at (260, 200); the point passed in decides. With x 40 it
    // lies left of the rectangle, and the downward wheel that would have led to layer 2 is left
    // alone.
    EXPECT_FALSE(navigateGrid(*s, {40, 200}));
    EXPECT_EQ(s->editing.z, 3);
}

TEST_F(GridInput, SpaceDragPansTheGrid) {
    auto s = studioWith(16, 16, 4);
    s->editing.slice.level = 2;  // 72-pixel cells: larger than the rectangle
    // The grid is 16 * 72 = 1152 pixels a side and starts at x -316. The drag below takes x to
    // -286 and then -506, inside the limits -732 and 100, so the clamps do not disturb the
    // expected offsets.
    const gridPlace start = grid(*s);
    input.move(200, 200);
    input.keyDown(SDL_SCANCODE_SPACE);
    input.press();
    input.tick();
    // This first call starts the drag and fixes (200, 200) as the point that later movement is
    // measured from.
    ASSERT_TRUE(navigateGrid(*s, {200, 200}));
    EXPECT_TRUE(s->editing.slice.dragging);

    input.move(230, 190);
    input.tick();
    EXPECT_TRUE(navigateGrid(*s, {230, 190}));
    EXPECT_EQ(grid(*s), (gridPlace{start.x + 30, start.y - 10, 72})) << "the grid follows the pointer";
    // Off the rectangle the drag still follows.
    input.move(10, 190);
    // The pointer went from x 230 to 10, which is 220 to the left and outside the rectangle. A
    // drag that has begun no longer depends on where the pointer is.
    input.tick();
    EXPECT_TRUE(navigateGrid(*s, {10, 190}));
    EXPECT_EQ(grid(*s).x, start.x + 30 - 220);

    input.release();
    input.tick();
    EXPECT_TRUE(navigateGrid(*s, {10, 190})) << "the release ends the drag and is taken";
    EXPECT_FALSE(s->editing.slice.dragging);
    input.move(230, 190);
    input.tick();
    // Space is still held here, so it takes a pressed button as well to pan.
    EXPECT_FALSE(navigateGrid(*s, {230, 190})) << "no drag, no wheel";
}

// ---- drawing ----

kubra::studio::Brief proposal(const studio& s, std::shared_ptr<const voxel::Document> preview) {
    // Builds a brief that fits the open model: its asset, its base revision and the status that
    // lets a preview show. The active asset and model.base must be set before the call, or the
    // brief will not match them later.
    kubra::studio::Brief b;
    b.ID = "b1";
    b.AssetID = s.workspace.active.ID;
    b.Status = "proposed";
    b.Base = s.model.base;
    b.Preview = std::move(preview);
    return b;
}

// Compares pixels of an 8 × 8 × 3 model whose cells fill the rectangle exactly: 160 / 8 = 20 with
// no slack. Cell (c, r) therefore begins at (10 + 20c, 10 + 20r). SetUp leaves a clean model on
// layer 1 and a draft that differs from it in two cells of that layer.
struct GridPicture : ::testing::Test {
    void SetUp() override {
        kubra::testing::requireGraphics();
        dir = kubra::testing::FreshDir("kubra-grid");
        s = studioWith(8, 8, 3, MakeRect(10, 10, 170, 170));  // 20-pixel cells, origin (10, 10)
        voxel::Document& d = *s->model.doc;
        d.Cells.set({1, 1, 0}, 2);  // ghost under (1, 1)
        d.Cells.set({2, 1, 1}, 3);
        d.Cells.set({5, 5, 1}, 4);  // removed by the draft
        d.Cells.set({6, 2, 2}, 5);
        // The saved copy is taken after the cells are set. Otherwise the model would count as
        // edited, and unsaved edits hide the proposal.
        s->model.saved = std::make_shared<voxel::Document>(d.Clone());
        s->editing.z = 1;
        auto ws = kubra::studio::Workspace::Open(dir.string());
        ASSERT_TRUE(ws) << ws.error().message();
        s->workspace.store = *ws;
        s->workspace.active = {.ID = std::string(32, 'a'), .Name = "cat", .Scope = "project", .Project = "P"};
        // The base revision also has to be read after the cells are set, since proposal copies it
        // into the brief and a draft on another base is not shown.
        s->model.base = d.Revision();
        auto draft = std::make_shared<voxel::Document>(d.Clone());
        draft->Cells.erase({5, 5, 1});
        draft->Cells.set({3, 6, 1}, 6);  // added by the draft
        preview = draft;
        target = engine::Image::New(180, 180);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    base::Image draw(const kubra::studio::Brief& b) {
        // The same image serves several draws of a test, so it is cleared first; otherwise pixels
        // of the last picture could satisfy a check.
        target.Fill({0, 0, 0, 255});
        drawGrid(*s, target, b);
        return target.ReadPixels();
    }
    static void keep(const base::Image& img, const std::string& name) {
        auto png = base::EncodePNG(img);
        // A failed ASSERT_TRUE leaves keep but not the calling test, which goes on to its pixel
        // checks. The files are for looking at; no check reads them.
        ASSERT_TRUE(png);
        std::ofstream("/tmp/slice-grid-" + name + ".png", std::ios::binary) << *png;
    }
    // The middle of cell (column, screen row).
    static Point mid(int c, int r) { return {10 + 20 * c + 10, 10 + 20 * r + 10}; }
    base::RGBA color(int64_t index) const {
        const voxel::RGB c = s->model.doc->Palette[size_t(index)];
        return {c.R, c.G, c.B, 255};
    }

    std::filesystem::path dir;
    std::unique_ptr<studio> s;
    std::shared_ptr<const voxel::Document> preview;
    engine::Image target;
};

TEST_F(GridPicture, SliceCellsGhostCheckerDraftAndHint) {
    s->editing.hint = voxel::SurfaceHint{.At = {4, 3, 1}, .Kind = "gap"};
    s->outputs.batch = true;  // no hover
    const base::Image img = draw(proposal(*s, preview));
    keep(img, "slice");
    auto at = [&](Point p) { return img.at(p.X, p.Y); };
    EXPECT_EQ(at(mid(2, 1)), color(3)) << "a cell of this layer in its colour";
    // Square (1, 1) is even, yet the ghost is mixed over uiWell and not over kDark: it replaces
    // the checkerboard instead of tinting it.
    EXPECT_EQ(at(mid(1, 1)), mixUI(uiWell, color(2), 0.28)) << "the layer below shows faintly";
    EXPECT_EQ(at(mid(0, 0)), kDark) << "even squares of the checkerboard";
    EXPECT_EQ(at(mid(1, 0)), uiWell) << "odd squares of the checkerboard";
    EXPECT_EQ(at(mid(6, 2)), kDark) << "cells of other layers stay hidden";
    EXPECT_EQ(at({10 + 20 * 1 + 5, 10 + 20 * 1}), uiLine) << "cell lines along the top edge";
    EXPECT_EQ(at({10 + 20 * 1, 10 + 20 * 1 + 5}), uiLine) << "and the left edge";
    // The draft: an added cell in its colour with a green frame, a removed one struck in red.
    EXPECT_EQ(at(mid(3, 6)), color(6));
    EXPECT_EQ(at({10 + 20 * 3 + 5, 10 + 20 * 6}), uiGreen);
    EXPECT_EQ(at({10 + 20 * 5 + 4, 10 + 20 * 5 + 10}), uiRed) << "the strike across the middle";
    // This point is 6 pixels above the strike, inside the red frame. Square (5, 5) is even, so the
    // empty cell shows kDark.
    EXPECT_EQ(at({10 + 20 * 5 + 4, 10 + 20 * 5 + 4}), kDark) << "the removed cell is empty";
    EXPECT_EQ(at({10 + 20 * 5, 10 + 20 * 5 + 4}), uiRed);
    EXPECT_EQ(at({10, 100}), uiLine) << "the rectangle's outline";
    // The hint's rings: shade 2 pixels out, amber 1 and 5 pixels out.
    const int hx = 10 + 20 * 4, hy = 10 + 20 * 3;
    EXPECT_EQ(at({hx + 8, hy - 1}), uiAmber);
    EXPECT_EQ(at({hx + 8, hy - 2}), uiShade);
    EXPECT_EQ(at({hx + 8, hy - 5}), uiAmber);

    // A proposal on another base revision is not shown.
    auto stale = proposal(*s, preview);
    stale.Base = "0";
    const base::Image plain = draw(stale);
    // Without the draft, cell (3, 6) is an empty odd square, since 3 + 6 = 9.
    EXPECT_EQ(plain.at(mid(3, 6).X, mid(3, 6).Y), uiWell);
    EXPECT_EQ(plain.at(10 + 20 * 5 + 4, 10 + 20 * 5 + 10), color(4)) << "no strike without a valid draft";
}

TEST_F(GridPicture, FrontViewShowsTheFrontmostCellOfEachColumn) {
    voxel::Document& d = *s->model.doc;
    d.Cells.set({2, 4, 1}, 7);  // behind (2, 1, 1)
    s->editing.frontPaint = true;
    s->outputs.batch = true;
    s->invalidateModel();
    // 8 × 3 cells of 20 pixels, centred vertically: origin (10, 60).
    ASSERT_EQ(grid(*s), (gridPlace{10, 60, 20}));
    const base::Image img = draw(proposal(*s, preview));
    keep(img, "front");
    // Layers run upwards, so with three of them z 2 is screen row 0 and z 0 is screen row 2.
    auto cell = [&](int c, int64_t z) { return img.at(10 + 20 * c + 10, 60 + 20 * int(2 - z) + 10); };
    EXPECT_EQ(cell(2, 1), color(3)) << "the cell with the smallest y wins";
    EXPECT_EQ(cell(1, 0), color(2));
    EXPECT_EQ(cell(6, 2), color(5));
    EXPECT_EQ(cell(3, 1), kDark) << "the draft is not shown in the front view";

    // A cell put in front of another shows once the model's caches are dropped.
    d.Cells.set({6, 0, 2}, 1);
    s->invalidateModel();
    EXPECT_EQ(draw(proposal(*s, preview)).at(10 + 20 * 6 + 10, 60 + 10), color(1));
}

TEST_F(GridPicture, HoverAndTheCacheFollowTheModel) {
    kubra::testing::tickInput input;
    input.move(mid(4, 2).X, mid(4, 2).Y);
    input.tick();
    const kubra::studio::Brief none;
    base::Image img = draw(none);
    keep(img, "hover");
    // x is the middle of the cell and y its first pixel row, where the frame replaces the grid
    // line.
    EXPECT_EQ(img.at(10 + 20 * 4 + 10, 10 + 20 * 2), uiAmber) << "the hovered cell is framed";
    s->bench.popup = "looks";
    img = draw(none);
    EXPECT_NE(img.at(10 + 20 * 4 + 10, 10 + 20 * 2), uiAmber) << "not under a popup";
    s->bench.popup.clear();

    // An edit in place is drawn only once the model's caches are dropped.
    s->model.doc->Cells.set({0, 7, 1}, 3);
    img = draw(none);
    EXPECT_NE(img.at(mid(0, 7).X, mid(0, 7).Y), color(3)) << "the cached picture is reused";
    s->invalidateModel();
    img = draw(none);
    EXPECT_EQ(img.at(mid(0, 7).X, mid(0, 7).Y), color(3));
    // So is a change of layer.
    s->editing.z = 2;
    img = draw(none);
    EXPECT_EQ(img.at(mid(6, 2).X, mid(6, 2).Y), color(5));
}

TEST_F(GridPicture, LayerStripCountsSelectsAndMarksChangedLayers) {
    const engine::Rect strip = MakeRect(10, 0, 70, 30);  // three layers of 20 pixels (19 drawn)
    const auto brief = proposal(*s, preview);
    // Hit-testing pass: a click on the first layer selects it and ends the stroke.
    s->editing.stroke = s->editing.pointerStroke = true;
    // Without an image the frame only finds what lies under the pointer. layerStrip leaves the hit
    // in f.action, and the test runs it as a click would. x 15 is in the first segment, 10 to 28.
    uiFrame f = newFrame(s->ui, nullptr, {15, 20}, false);
    layerStrip(*s, f, strip, brief);
    ASSERT_TRUE(f.action);
    f.action();
    EXPECT_EQ(s->editing.z, 0);
    EXPECT_FALSE(s->editing.stroke || s->editing.pointerStroke);
    s->editing.frontPaint = true;
    f = newFrame(s->ui, nullptr, {55, 20}, false);
    layerStrip(*s, f, strip, brief);
    // Whether the strip offers an action in the front view is left open; what counts is that z
    // stays 0.
    if (f.action) f.action();
    EXPECT_EQ(s->editing.z, 0) << "the front view keeps its layer";
    s->editing.frontPaint = false;

    // Drawing pass with the pointer on layer 2, layer 0 current.
    target.Fill({0, 0, 0, 255});
    f = newFrame(s->ui, &target, {55, 20}, false);
    layerStrip(*s, f, strip, brief);
    const base::Image img = target.ReadPixels();
    keep(img, "strip");
    // Bars grow up from the bottom row, y 29, which counts as the first pixel. y 13 is therefore
    // the seventeenth and y 12 is already outside.
    EXPECT_EQ(img.at(15, 29 - 16), uiAmber) << "the current layer stands 17 pixels high";
    EXPECT_EQ(img.at(15, 29 - 17), (base::RGBA{0, 0, 0, 255}));
    EXPECT_EQ(img.at(35, 29 - 9), (base::RGBA{0x73, 0x5a, 0x40, 255})) << "a layer with cells, 10 high";
    EXPECT_EQ(img.at(35, 29 - 10), (base::RGBA{0, 0, 0, 255}));
    EXPECT_EQ(img.at(55, 29 - 16), uiMark) << "the hovered layer";
    EXPECT_EQ(img.at(49, 29), (base::RGBA{0, 0, 0, 255})) << "a pixel of space between segments";
    EXPECT_EQ(img.at(35, 1), uiGreen) << "the proposal changes layer 1";
    EXPECT_EQ(img.at(15, 1), (base::RGBA{0, 0, 0, 255}));
    // One entry per layer, the number of its cells: (1, 1, 0) on layer 0, (2, 1, 1) and (5, 5, 1)
    // on layer 1, and (6, 2, 2) on layer 2.
    EXPECT_EQ(s->editing.layers, (std::vector<int64_t>{1, 2, 1}));
}

TEST(ChangedLayers, MaterialOnlyChangesMarkEveryLayerOfTheSlot) {
    auto s = studioWith(6, 6, 4);
    voxel::Document& d = *s->model.doc;
    d.Cells.set({1, 1, 0}, 2);
    d.Cells.set({4, 3, 2}, 2);
    d.Cells.set({2, 2, 3}, 1);
    s->model.saved = std::make_shared<voxel::Document>(d.Clone());
    const auto dir = kubra::testing::FreshDir("kubra-layers");
    s->workspace.store = *kubra::studio::Workspace::Open(dir.string());
    s->workspace.active = {.ID = std::string(32, 'b'), .Name = "m", .Scope = "project", .Project = "P"};
    s->model.base = d.Revision();
    auto draft = std::make_shared<voxel::Document>(d.Clone());
    // Two kinds of change in one draft: a new material for slot 2, which touches no cell value,
    // and an added cell that uses slot 1.
    draft->Materials[2] = voxel::Material::Metal;
    draft->Cells.set({5, 0, 3}, 1);
    const auto& regions = changedLayers(s->editing, s->workspace, s->model, proposal(*s, draft));
    // The size check is fatal because the lines below index up to 3.
    ASSERT_EQ(regions.size(), 4u);
    // A region is the half-open box around a layer's changed cells, so the single cell (1, 1)
    // gives (1, 1) to (2, 2). Layers 0 and 2 are marked because their cells use slot 2, while
    // layer 1 has no cells and stays empty.
    EXPECT_EQ(regions[0], MakeRect(1, 1, 2, 2));
    EXPECT_TRUE(regions[1].Empty());
    EXPECT_EQ(regions[2], MakeRect(4, 3, 5, 4));
    EXPECT_EQ(regions[3], MakeRect(5, 0, 6, 1)) << "only the added cell, not the unchanged one";
    s->model.doc->Cells.set({0, 0, 0}, 1);
    s->invalidateModel();
    EXPECT_TRUE(changedLayers(s->editing, s->workspace, s->model, proposal(*s, draft)).empty())
        << "unsaved edits hide the proposal";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kubra::editor
