/*
 * Checks how text is fitted into a width: it is shrunk in half-pixel steps down to a minimum size
 * and then cut with an ellipsis. The rule is first pinned with an artificial measure whose widths
 * can be worked out by hand, then with the real interface font, which LabelTest loads before each
 * of its tests. Other tests cover which end of a long name survives the cut, text boxes without
 * room, and the loading and weights of the font itself.
 */
#include <map>

#include "../engine/headless.h"
#include "base/utf8.h"
#include "editor/ui/control_face.h"
#include "editor/ui/frame.h"
#include "editor/ui/interface_font.h"

namespace kubra::editor {
namespace {

// A measure where every character is size/2 wide, to pin the fitting rule itself.
double halfEm(std::string_view s, double size) { return double(base::RuneCount(s)) * size / 2; }

TEST(FitControlLabel, ShrinksInHalfPixelsThenCuts) {
    struct Case { const char* name; const char* text; double available; const char* want; double size; };
    // By halfEm, "abcd" is 26 wide at 13, 25 at 12.5 and 24 at 12, so the first three cases each
    // meet their width exactly: equal counts as fitting. "abcdef" still needs 36 at 12, so it is
    // cut to four letters and the ellipsis, 5 × 6 = 30.
    const Case cases[] = {
        {"fits at full size", "abcd", 26, "abcd", 13},
        {"fits only at 12.5", "abcd", 25, "abcd", 12.5},
        {"fits at the minimum", "abcd", 24, "abcd", 12},
        {"too wide even at the minimum", "abcdef", 30, "abcd…", 12},
        {"spaces collapse first", "  ab \t  cd  ", 30, "ab cd", 12},
        {"only the ellipsis fits", "abcdef", 6, "…", 12},
        {"not even the ellipsis fits", "abcdef", 5, "", 12},
        {"Japanese counts characters, not bytes", "書き出しますか", 36, "書き出しま…", 12},
        {"ideographic spaces collapse too", "保存\u3000\u3000する", 60, "保存 する", 13},
    };
    for (const auto& c : cases) {
        auto [text, size] = fitControlLabel(c.text, halfEm, "…", c.available, 13, 12);
        EXPECT_EQ(text, c.want) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
}

TEST(FitControlLabel, MinimumAboveSizeNeverShrinks) {
    // With the size and the minimum both 14 there is no step to shrink by, only the cut. Each
    // character is 7 wide, so five make 35, and a sixth would make 42 and pass 40.
    auto [text, size] = fitControlLabel("abcdefgh", halfEm, "…", 40, 14, 14);
    EXPECT_EQ(size, 14);
    EXPECT_EQ(text, "abcd…");
}

struct LabelTest : ::testing::Test {
    void SetUp() override {
        kubra::testing::requireGraphics();
        // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
        // faces() without checking it again.
        ASSERT_TRUE(loadInterfaceFont());
    }
    static double width(std::string_view s, double size) {
        // A copy of the face, so that setting the size leaves the shared medium face as it was.
        engine::Face f = *faces().medium;
        f.Size = size;
        return engine::Advance(s, f);
    }
};

// Labels of buttons in the real font: shrinking, cutting and the middle-shortened name.
TEST_F(LabelTest, RealFontTable) {
    struct Case { const char* name; const char* label; int w; int margin; double size, minSize;
                  const char* ellipsis; const char* want; double wantSize; };
    // A w of 0 asks for a width computed from the label, and a null ellipsis asks for the one
    // nameEllipsis gives. For the 31 characters of the long name at 120 that keeps the last two,
    // "ra".
    const Case cases[] = {
        {"short Japanese fits", "保存", 94, 8, 13, 12, "…", "保存", 13},
        {"Latin shrinks half a pixel", "Export PNG", 0, 0, 13, 12, "…", "Export PNG", 12.5},
        {"Japanese cut after shrinking", "とても長いラベルの名前", 72, 8, 13, 12, "…", "とても…", 12},
        {"Latin cut", "Export PNG frames", 80, 5, 12, 11, "…", "Export PN…", 11},
        {"name keeps its end", "character_sheet_final_v12.kubra", 120, 0, 14, 14,
         nullptr, "character_sh…ra", 14},
        {"name that fits is whole", "hero.kubra", 120, 0, 14, 14, nullptr, "hero.kubra", 14},
        {"Japanese name keeps two", "とても長いプロジェクトの名前です", 100, 0, 14, 14, nullptr, "とても長…です", 14},
    };
    for (const auto& c : cases) {
        int w = c.w;
        // The half-pixel case: a width between the label's sizes 12.5 and 13.
        if (w == 0) w = int(std::ceil(width(c.label, 12.5))) + 2 * c.margin;
        const std::string ellipsis = c.ellipsis ? c.ellipsis : nameEllipsis(c.label, w);
        auto [text, size] = fitText(c.label, faces().medium, w, c.margin, ellipsis, c.size, c.minSize);
        EXPECT_EQ(text, c.want) << c.name;
        EXPECT_EQ(size, c.wantSize) << c.name;
        // The margin is taken off both sides: 72 with a margin of 8 leaves 56 for the text.
        EXPECT_LE(width(text, size), w - 2 * c.margin) << c.name << ": the fitted label overflows";
    }
}

// A text box without width or height draws nothing, not even the ellipsis: a box whose
// right edge falls left of its start is not turned around.
TEST_F(LabelTest, ABoxWithoutRoomDrawsNothing) {
    struct Case { const char* name; int w, h; bool drawn; };
    // The box starts at x 60, so a width of -10 puts its right edge at 50. If the edges were
    // swapped, the box would span 50 to 60 and could show something.
    const Case cases[] = {
        {"room for the text", 120, 30, true},
        {"no width", 0, 30, false},
        {"a right edge left of the start", -10, 30, false},
        {"far left of the start", -40, 30, false},
        {"no height", 120, 0, false},
        {"a bottom above the top", 120, -20, false},
    };
    for (const auto& c : cases) {
        engine::Image img = engine::Image::New(200, 100);
        uiStudio ui;
        uiFrame f = newFrame(ui, &img, {-1, -1}, false);
        text(f, 60, 40, c.w, c.h, "使用先を開く", 19, base::RGBA{255, 255, 255, 255});
        const base::Image px = img.ReadPixels();
        bool any = false;
        // Looks at the alpha bytes alone, starting at offset 3 of each four-byte pixel: one that
        // is not zero means something was drawn on the new image.
        for (size_t i = 3; i < px.Pix.size(); i += 4) any = any || px.Pix[i] != 0;
        EXPECT_EQ(any, c.drawn) << c.name;
    }
}

TEST_F(LabelTest, NameEllipsisKeepsAtMostSixAndAThird) {
    struct Case { const char* text; int w; const char* want; };
    // The number kept is the smallest of the width ÷ 42, six, and a third of the characters, each
    // rounded down. "保存ファイル" at 200 gives 4, 6 and 2, so two stay; "ab" gives a third of 0, so the
    // ellipsis stands alone.
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxyz0123", 100, "…23"},           // 100 ÷ 42 = 2
        {"abcdefghijklmnopqrstuvwxyz0123", 1000, "…y z0123"},      // at most 6
        {"abcdef", 1000, "…ef"},                                    // a third of 6
        {"ab", 1000, "…"},
        {"保存ファイル", 200, "…イル"},
    };
    for (const auto& c : cases) {
        std::string want = c.want;
        // The space in an expected text is only for writing it here; it is removed before
        // comparing.
        std::erase(want, ' ');
        EXPECT_EQ(nameEllipsis(c.text, c.w), want) << c.text << " in " << c.w;
    }
}

}  // namespace
}  // namespace kubra::editor

namespace kubra::editor {
namespace {

TEST(InterfaceFont, BrokenBytesGiveNoFont) {
    struct Case { const char* name; std::string data; };
    // The headers contain zero bytes, so their lengths are passed explicitly; without them the
    // strings would end at the first zero.
    const Case cases[] = {
        {"empty", ""},
        {"not a font", std::string(64, 'x')},
        {"a collection header and nothing else", std::string("ttcf\0\1\0\0\0\0\0\1\0\0\0\x10", 16)},
        {"a font header cut short", std::string("OTTO\0\x0a\0\x80", 8)},
    };
    for (const auto& c : cases) EXPECT_FALSE(readInterfaceFont(c.data)) << c.name;
}

TEST_F(LabelTest, EmbeddedFacesCarryTheInterfaceFamily) {
    // SetUp has already loaded the font, so this also checks that loading again succeeds.
    ASSERT_TRUE(loadInterfaceFont());
    const auto& f = faces();
    for (const auto* face : {&f.regular, &f.medium, &f.semibold}) {
        ASSERT_TRUE(face->get().has_value());
        EXPECT_EQ((*face)->Source->Family(), "Kubra Interface JP");
        EXPECT_EQ((*face)->Size, 14);
    }
    // The distribution ships 400, 500 and 700 but no 600: 600 takes the bold design.
    EXPECT_EQ(f.regular->Source->Weight(), 400);
    EXPECT_EQ(f.medium->Source->Weight(), 500);
    EXPECT_EQ(f.semibold->Source->Weight(), 700);
    // 900 has no design of its own either and takes the bold one. The sources themselves are
    // compared, not just their weights, so a second copy of the font would fail here.
    EXPECT_EQ(makeInterfaceFace(900)->Source, f.semibold->Source) << "faces share one source per design";
}

}  // namespace
}  // namespace kubra::editor
