// The footer's hint for widgets of the popups and panels that lie over the workbench: the
// footer is drawn before them, yet with the pointer on one of their widgets it reads that
// widget's hint, as it does for the widgets beneath.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "editor/game/set_motion.h"
#include "editor/motion/gallery.h"
#include "../game/set_fixture.h"
#include "../produce/catalog_fixture.h"
#include "base/png.h"
#include "editor/produce/catalog_panel.h"
#include "editor/produce/production_catalog.h"
#include "editor/scene/scene_sources.h"
#include "editor/scene/source_panel.h"
#include "editor/shell/workbench.h"
#include "motion/example_pages.h"
#include "studio/workspace.h"
#include "support/input_script.h"
#include "support/scratch_dir.h"
#include "support/studio_picture.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using engine::Point;

// The footer's left text as the window draws it, with the pointer resting at p.
base::Image footerPicture(studio& s, Point p) {
    // The loop may run up to four ticks before a frame: enough quiet ones follow the move
    // for a frame to be drawn after the pointer came to rest.
    std::vector<kubra::testing::scriptedGame::step> steps = {[p] { kubra::testing::moveMouse(p.X, p.Y); }};
    steps.resize(8, [] {});
    const base::Image frame = kubra::testing::playStudioPicture(s, steps);
    constexpr int x0 = 20, y0 = 900 - 26, x1 = 1440 - 224, y1 = 900;
    base::Image out(x1 - x0, y1 - y0);
    if (frame.Width != 1440 || frame.Height != 900) return out;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) out.set(x - x0, y - y0, frame.at(x, y));
    return out;
}

int differing(const base::Image& a, const base::Image& b) {
    int n = 0;
    for (size_t i = 0; i + 3 < a.Pix.size() && i + 3 < b.Pix.size(); i += 4)
        for (size_t k = 0; k < 4; ++k)
            if (a.Pix[i + k] != b.Pix[i + k]) {
                ++n;
                break;
            }
    return n;
}

// A motion popup of the example scene, centred in the window.
Point motionPopupCorner(int height) { return {(1440 - 500) / 2, (900 - height) / 2}; }

struct PopupHints : ::testing::Test {
    void TearDown() override {
        s.reset();
        if (!dir.empty()) fs::remove_all(dir);
    }
    // The example scene on its motion pages with the popup open.
    void motionPopup(const std::string& name) {
        testing::openExampleMotionPages(s);
        ASSERT_FALSE(HasFatalFailure());
        popup(*s, name);
    }
    // A set with a layer of its own over a fresh workspace, its sources listed.
    void sources() {
        dir = kubra::testing::FreshDir("popup-hints");
        s = testing::SetStudio(false);
        auto ws = kubra::studio::Workspace::Open((dir / "ws").string());
        ASSERT_TRUE(ws) << ws.error().message();
        s->workspace.store = *ws;
        ASSERT_TRUE(s->game->add("slime", testing::Box({6, 6, 6}, {1, 1, 0}, {4, 4, 5})));
        auto r = openSources(*s);
        ASSERT_TRUE(r) << r.error().message();
        ASSERT_EQ(s->bench.popup, "sources");
    }
    // The results of a production folder (a ready row and a failed one), row `row` chosen.
    void production(size_t row) {
        dir = kubra::testing::FreshDir("popup-hints");
        fs::create_directories(dir / "out");
        testing::outputFolder out(dir / "out");
        s = testing::SetStudio(false);
        ASSERT_TRUE(dropCatalog(*s, {(dir / "out").string()}));
        ASSERT_EQ(s->bench.popup, "production");
        s->catalog->selectRow(row);
    }
    fs::path dir;
    std::unique_ptr<studio> s;
};

TEST_F(PopupHints, TheFooterReadsTheHintOfTheWidgetUnderThePointer) {
    const Point uses = motionPopupCorner(502), place = motionPopupCorner(586);
    const int X0 = (1440 - 656) / 2, Y0 = (900 - 564) / 2;  // the sources popup
    const int P0 = (1440 - 876) / 2, Q0 = (900 - 558) / 2;  // the production popup
    struct Case {
        const char* name;
        std::function<void(PopupHints&)> open;
        std::function<Point(studio&)> at;
        std::string hint;
    };
    const Case cases[] = {
        {"the uses popup's close button", [](PopupHints& t) { t.motionPopup("motion-uses"); },
         [=](studio&) { return Point{uses.X + 464, uses.Y + 29}; }, "閉じる  ·  Esc"},
        {"the place popup's role filter", [](PopupHints& t) { t.motionPopup("motion-place"); },
         [=](studio&) { return Point{place.X + 30, place.Y + 71 + 50}; }, "すべて"},
        {"the place popup's next page",
         [](PopupHints& t) {
             t.motionPopup("motion-place");
             t.s->game->motion.pickerPage = 0;
         },
         [=](studio&) { return Point{place.X + 480 - 14, place.Y + 586 - 45 - 40 + 14}; }, "次のページ"},
        {"the gallery's close button", [](PopupHints& t) { t.motionPopup("motion-gallery"); },
         [](studio& s) {
             const auto clips = galleryClips(s.game->motion, castOf(s.game.get(), s.model, s.workspace));
             const Rect panel = galleryLayout(1440, 900, int(clips.size())).panel;
             return Point{panel.Max.X - 32, panel.Min.Y + 29};
         },
         "閉じる  ·  Esc"},
        {"a row of the sources popup", [](PopupHints& t) { t.sources(); },
         [=](studio& s) {
             int row = 0;
             while (size_t(row) < s.sources.changes.size() && s.sources.changes[size_t(row)].title != "slime") ++row;
             return Point{X0 + 300, Y0 + 94 + 41 * row + 19};
         },
         "slime    ·    独立したコピー"},
        {"the sources popup's close button", [](PopupHints& t) { t.sources(); },
         [=](studio&) { return Point{X0 + 619, Y0 + 31}; }, "閉じる"},
        {"a row of the production results", [](PopupHints& t) { t.production(0); },
         [=](studio&) { return Point{P0 + 182, Q0 + 65 + 31}; }, "hero    ·    hero.kubscene"},
        {"a failed row's alert", [](PopupHints& t) { t.production(1); },
         [=](studio&) { return Point{P0 + 600, Q0 + 200}; }, "入力が見つかりません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open(*this);
        ASSERT_FALSE(HasFatalFailure());
        if (IsSkipped()) return;
        const std::string popupName = s->bench.popup;
        s->bench.status.clear();
        s->workspace.message.clear();
        const base::Image shown = footerPicture(*s, c.at(*s));
        EXPECT_EQ(s->bench.popup, popupName) << "the pointer only rested there";
        // The same words as the status line, with the pointer on nothing that has a hint.
        s->bench.status = c.hint;
        const base::Image want = footerPicture(*s, {600, 893});
        ASSERT_EQ(shown.Width, want.Width);
        EXPECT_EQ(differing(shown, want), 0) << "the footer does not read " << c.hint;
        auto png = base::EncodePNG(shown);
        ASSERT_TRUE(png);
        std::ofstream("/tmp/popup-hints-" + std::to_string(&c - cases) + ".png", std::ios::binary) << *png;
        TearDown();
        dir.clear();
    }
}

}  // namespace
}  // namespace kubra::editor
