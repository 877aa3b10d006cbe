// The motion pages as pictures of the built editor: `--smoke-view motion` over a stored scene
// at the three window sizes, with the page chosen by the clip or sequence on the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/png.h"
#include "editor/motion/motion_desk.h"
#include "editor/motion/pages.h"
#include "editor/scene/scene_archive.h"
#include "editor/stage/motion_example.h"
#include "support/editor_process.h"
#include "support/scratch_dir.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::runEditor;

// Writes the example scene to a fresh directory as a stored file, with a workspace beside it, so
// that each picture comes from a separate run of the editor that has to load the scene itself.
struct MotionPictures : ::testing::Test {
    void SetUp() override {
        dir = kubra::testing::FreshDir("motion-pages");
        auto scene = motionExample();
        ASSERT_TRUE(scene) << scene.error().message();
        ASSERT_TRUE(writeNewScene((dir / "example.kubscene").string(), *scene));
        fs::create_directories(dir / "ws");
    }
    // The editor runs inside dir, so the bare scene and picture names resolve there. The id picks
    // both the page and what it shows, and tick 0 fixes the moment. A failed decode returns an
    // empty image, so callers must check the size before they read pixels.
    base::Image picture(int64_t id, int w, int h, const std::string& name) {
        const auto r = runEditor(dir, {"--workspace=" + (dir / "ws").string(), "--smoke-png", name, "--smoke-view",
                                       "motion", "--smoke-size", std::to_string(w) + "x" + std::to_string(h),
                                       "--play-id", std::to_string(id), "--play-tick", "0", "example.kubscene"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::ifstream in(dir / name, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        auto img = base::DecodePNG(bytes);
        EXPECT_TRUE(img) << name;
        return img ? *img : base::Image{};
    }
    fs::path dir;
};

// These are compared exactly, without tolerance, so each probe below has to land on a flat area,
// away from text and rounded corners.
constexpr base::RGBA kCanvas{0x14, 0x15, 0x16, 255}, kShade{0x10, 0x11, 0x12, 255}, kPanel{0x1c, 0x1d, 0x1e, 255},
    kLine{0x35, 0x37, 0x3a, 255}, kEdge{0x59, 0x5c, 0x60, 255};

TEST_F(MotionPictures, ThePagesAtEverySizeShowTheirFrames) {
    struct Case { int64_t id, page; };
    // The traveller's idle (page 1), the bolt (page 2) and the strike sequence (page 3).
    const Case pages[] = {{1, pageMotions}, {14, pageEffects}, {18, pageSequences}};
    const std::pair<int, int> sizes[] = {{1440, 900}, {1280, 800}, {1140, 760}};
    for (auto [w, h] : sizes) {
        // One entry per page, in the order of the table, so that neighbouring pages can be
        // compared once all three are drawn.
        std::vector<std::vector<uint32_t>> inspectors;
        for (const auto& c : pages) {
            const std::string tag = std::to_string(w) + "x" + std::to_string(h) + "-" + std::to_string(c.id);
            const base::Image img = picture(c.id, w, h, tag + ".png");
            ASSERT_EQ(img.Width, w) << tag;
            ASSERT_EQ(img.Height, h) << tag;
            // The strike sequence's lanes: three actors and five effect channels.
            const motionRects l = motionLayout(w, h, c.page, c.page == pageSequences ? 8 : 0);
            const engine::Rect& st = l.stageRect;
            const engine::Rect& p = l.playerRect;
            const int mid = (st.Min.Y + st.Max.Y) / 2;
            EXPECT_EQ(img.at(st.Min.X, mid), kLine) << tag << " stage outline";
            EXPECT_EQ(img.at(st.Min.X + 2, mid), kShade) << tag << " stage fill";
            // The border is drawn just outside the player's rectangle, so the probe sits one pixel
            // to its left.
            EXPECT_EQ(img.at(p.Min.X - 1, mid), kEdge) << tag << " player border";
            // The gaps beside and below the stage are 12 pixels wide, so 5 pixels past its edge
            // lies inside either of them.
            EXPECT_EQ(img.at(st.Max.X + 5, mid), kCanvas) << tag << " gap between stage and inspector";
            EXPECT_EQ(img.at(st.Min.X + 40, st.Max.Y + 5), kCanvas) << tag << " gap above the timeline";
            EXPECT_EQ(img.at(l.inspectorRect.Min.X + 4, mid), kPanel) << tag << " inspector";
            EXPECT_EQ(img.at(l.timelineRect.Min.X + 10, l.timelineRect.Min.Y + 45), kPanel) << tag << " timeline";
            // A real render: many colours inside the player.
            std::set<uint32_t> colours;
            // Every third pixel in both directions is enough to tell a rendered scene from a flat
            // fill and keeps the set small.
            for (int y = p.Min.Y; y < p.Max.Y; y += 3)
                for (int x = p.Min.X; x < p.Max.X; x += 3) {
                    const base::RGBA c = img.at(x, y);
                    colours.insert(uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B);
                }
            EXPECT_GT(colours.size(), 50u) << tag << " the player looks flat";
            std::vector<uint32_t> panel;
            // The rows start at the inspector's top edge, y 116, and the 300 taken fit at each of
            // the three sizes. Every page gives the same rows, so a difference comes from what is
            // drawn there.
            for (int y = 116; y < 416; ++y)
                for (int x = l.inspectorRect.Min.X; x < l.inspectorRect.Max.X; ++x) {
                    const base::RGBA c = img.at(x, y);
                    panel.push_back(uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B);
                }
            inspectors.push_back(std::move(panel));
        }
        // An editor that ignored the id and stayed on one page could still pass the frame checks
        // above. This comparison would catch it.
        EXPECT_NE(inspectors[0], inspectors[1]) << w << " pages 1 and 2 show the same inspector";
        EXPECT_NE(inspectors[1], inspectors[2]) << w << " pages 2 and 3 show the same inspector";
    }
}

}  // namespace
}  // namespace kubra::editor
