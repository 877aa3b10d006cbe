#include "voxel/surface_sheet.h"

#include <gtest/gtest.h>

#include "base/digest.h"
#include "base/label_font.h"
#include "base/png.h"
#include "voxel_fixtures.h"

namespace kubra::voxel {
namespace {

using namespace fixtures;

constexpr base::RGBA kBackground{15, 20, 29, 255}, kCard{30, 38, 51, 255};
constexpr base::RGBA kTitle{125, 229, 212, 255}, kLight{236, 241, 248, 255}, kMuted{164, 182, 200, 255},
    kMark{255, 194, 109, 255};

// True when the sheet shows exactly this text in this colour over this ground: the label's
// whole box matches a label drawn alone.
::testing::AssertionResult showsText(const base::Image& img, int x, int baseline, const std::string& text,
                                     base::RGBA color, base::RGBA ground) {
    const int w = base::LabelWidth(text);
    base::Image alone(w, base::kLabelLineHeight, ground);
    base::DrawLabel(alone, 0, base::kLabelAscent, text, color);
    for (int y = 0; y < alone.Height; ++y)
        for (int i = 0; i < w; ++i)
            if (img.at(x + i, baseline - base::kLabelAscent + y) != alone.at(i, y))
                return ::testing::AssertionFailure() << "\"" << text << "\" differs at " << x + i << ","
                                                     << baseline - base::kLabelAscent + y;
    return ::testing::AssertionSuccess();
}

// A 3 × 3 slab of colour 1 on the floor of a 5 × 5 × 3 document, with changes.
Document slab(std::vector<Op> extra) {
    std::vector<Op> ops = {Fill({1, 1, 0}, {3, 3, 0}, 1)};
    ops.insert(ops.end(), extra.begin(), extra.end());
    return Model({5, 5, 3}, ops);
}

// A 41 × 8 floor with 13 holes in a row.
Document thirteenHoles() {
    std::vector<Op> ops = {Fill({0, 0, 0}, {40, 7, 0}, 2)};
    for (int64_t x = 2; x <= 38; x += 3) ops.push_back(Erase({x, 3, 0}));
    return Model({41, 8, 1}, ops);
}

TEST(SurfacePage, PageOutsideRange) {
    for (const int64_t page : {0, 8193, -1}) {
        auto r = SurfacePage(Sample(), page);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), fmt::format("表面の検品ページ {} は範囲外です", page));
    }
    auto r = SurfacePage(thirteenHoles(), 3);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "表面の検品ページは 1〜2 です");
}

TEST(SurfacePage, ModelWithoutCandidates) {
    for (const Document& d : {slab({}), *New(2, 2, 2)}) {
        auto s = SurfacePage(d, 1);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Total, 0);
        EXPECT_EQ(s->Pages, 1);
        EXPECT_TRUE(s->Details.empty());
        EXPECT_EQ(s->Revision, d.Revision());
        EXPECT_EQ(s->Image.Width, 1192);
        EXPECT_EQ(s->Image.Height, 254);
        EXPECT_TRUE(showsText(s->Image, 23, 31, "KUBRA   /   SURFACE REVIEW", kTitle, kBackground));
        EXPECT_TRUE(showsText(s->Image, 276, 31, "0 CANDIDATES     PAGE 1 / 1", kLight, kBackground));
        EXPECT_TRUE(showsText(s->Image, 746, 31, "PALETTE COLORS     |     SECTION FROM TOP TO BOTTOM", kMuted,
                              kBackground));
        EXPECT_TRUE(showsText(s->Image, 24, 92, "No surface candidates in the six projections.", kLight, kBackground));
        EXPECT_EQ(*base::json::Encode(*s), fmt::format(R"({{"revision":"{}","surface_count":0,"page":1,"pages":1,"candidates":[]}})",
                                                       d.Revision()));
        auto next = SurfacePage(d, 2);
        ASSERT_FALSE(next);
        EXPECT_EQ(next.error().message(), "表面の検品ページは 1〜1 です");
    }
}

TEST(SurfacePage, PagesOfTwelve) {
    const Document d = thirteenHoles();
    auto first = SurfacePage(d, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Total, 13);
    EXPECT_EQ(first->Pages, 2);
    ASSERT_EQ(first->Details.size(), 12u);
    EXPECT_EQ(first->Details[11].Number, 12);
    EXPECT_EQ(first->Image.Height, 848);
    EXPECT_TRUE(showsText(first->Image, 276, 31, "13 CANDIDATES     PAGE 1 / 2", kLight, kBackground));

    auto second = SurfacePage(d, 2);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->Details.size(), 1u);
    EXPECT_EQ(second->Details[0].Number, 13);
    EXPECT_EQ(second->Details[0].At, (std::array<int64_t, 3>{38, 3, 0}));
    EXPECT_EQ(second->Image.Width, 1192);
    EXPECT_EQ(second->Image.Height, 254);
    EXPECT_TRUE(showsText(second->Image, 24, 69, "013   -Z   (38,3,0)", kLight, kCard));
    // Only one card: the second column stays background.
    EXPECT_EQ(second->Image.at(392 + 100, 100), kBackground);
}

TEST(SurfacePage, GapCard) {
    auto s = SurfacePage(slab({Erase({2, 2, 0})}), 1);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->Details.size(), 1u);
    const SurfaceDetail& d = s->Details[0];
    EXPECT_EQ(*base::json::Encode(d),
              R"({"at":[2,2,0],"issue":"gap","suggested_color":1,"matching_neighbors":8,"number":1,)"
              R"("view_from":"-Z","same_color_neighbors":0,"material":"","suggested_material":"matte"})");
    const base::Image& img = s->Image;
    EXPECT_TRUE(showsText(img, 24, 69, "001   -Z   (2,2,0)", kLight, kCard));
    EXPECT_TRUE(showsText(img, 244, 69, " > matte", kMark, kCard));
    EXPECT_FALSE(showsText(img, 26, 227, "INDEX -- > 2      MATCH 8/8      SAME IN 3D 0/26", kMuted, kCard))
        << "the suggested index is 1";
    EXPECT_TRUE(showsText(img, 26, 227, "INDEX -- > 1      MATCH 8/8      SAME IN 3D 0/26", kMuted, kCard));
    for (int j = 0; j < 3; ++j) {
        const char* names[] = {"SOURCE", "PROPOSAL", "SECTION"};
        EXPECT_TRUE(showsText(img, 123 * j + 26, 90, names[j], kMuted, kCard));
        const int ox = 123 * j + 26, oy = 97;
        // The mark frame around the centre cell.
        for (const auto [x, y] : std::vector<std::pair<int, int>>{{48, 48}, {61, 49}, {48, 61}, {49, 55}, {60, 55}})
            EXPECT_EQ(img.at(ox + x, oy + y), kMark) << j << " " << x << "," << y;
    }
    // SOURCE, seen from below: the hole shows nothing (checker), its left neighbour the slab.
    const RGB slabColor = Sample().Palette[1];
    EXPECT_EQ(img.at(26 + 55, 97 + 55), (base::RGBA{15, 20, 29, 255}));
    EXPECT_EQ(img.at(26 + 45, 97 + 55), (base::RGBA{slabColor.R, slabColor.G, slabColor.B, 255}));
    EXPECT_EQ(img.at(26 + 5, 97 + 15), (base::RGBA{21, 28, 39, 255})) << "odd checker cell";
    // PROPOSAL: the hole shows the suggested colour.
    EXPECT_EQ(img.at(123 + 26 + 55, 97 + 55), (base::RGBA{slabColor.R, slabColor.G, slabColor.B, 255}));
}

TEST(SurfacePage, IsolatedCardOfSameMaterial) {
    // A lone colour 7 in the slab, with two more cells of colour 7 around it.
    auto s = SurfacePage(slab({Set({2, 2, 0}, 7), Set({1, 1, 0}, 7), Set({2, 2, 1}, 7)}), 1);
    ASSERT_TRUE(s);
    ASSERT_FALSE(s->Details.empty());
    const SurfaceDetail& d = s->Details[0];
    EXPECT_EQ(d.Kind, "isolated_color");
    EXPECT_EQ(d.Current, 7);
    EXPECT_EQ(d.Adjacent, 2);
    EXPECT_EQ(d.Support, 7);
    EXPECT_EQ(d.Material, "matte");
    EXPECT_TRUE(showsText(s->Image, 244, 69, "matte > matte", kTitle, kCard));
    EXPECT_TRUE(showsText(s->Image, 26, 227, "INDEX 7 > 1      MATCH 7/8      SAME IN 3D 2/26", kMuted, kCard));

    // Another material on the lone cell: the line is marked.
    auto m = SurfacePage(slab({Set({2, 2, 0}, 7), MaterialOf(7, "water")}), 1);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->Details.size(), 1u);
    EXPECT_EQ(m->Details[0].Material, "water");
    EXPECT_TRUE(showsText(m->Image, 244, 69, "water > matte", kMark, kCard));
}

TEST(ReviewColor, PicturesAreNotMirrored) {
    // Colours that name a coordinate: a wall whose cell colour is its Y (for views along X),
    // its X (views along Y and Z), or its Z.
    struct Case {
        const char* view;
        std::array<int64_t, 3> at;
        bool vertical;        // offsets along dy instead of dx
        int64_t perStep;      // how the found colour moves per step of the offset
    };
    const Case cases[] = {
        {"-X", {0, 5, 5}, false, -1}, {"+X", {10, 5, 5}, false, 1}, {"-Y", {5, 0, 5}, false, 1},
        {"+Y", {5, 10, 5}, false, -1}, {"-Z", {5, 5, 0}, false, -1}, {"+Z", {5, 5, 10}, false, 1},
        {"-X", {0, 5, 5}, true, -1},  {"-Y", {5, 0, 5}, true, -1},  {"-Z", {5, 5, 0}, true, -1},
    };
    for (const auto& c : cases) {
        const int A = c.view[1] - 'X';
        const int horizontal = A == 0 ? 1 : 0, vertical = A == 2 ? 1 : 2;
        const int named = c.vertical ? vertical : horizontal;
        // One layer of cells in the plane across the viewing axis, deep inside the line.
        Document d = *New(11, 11, 11);
        for (int64_t i = 0; i < 11; ++i)
            for (int64_t k = 0; k < 11; ++k) {
                std::array<int64_t, 3> p{};
                p[size_t(A)] = 5;
                p[size_t(named)] = i;
                p[size_t(3 - A - named)] = k;
                d.Cells.set({p[0], p[1], p[2]}, i);
            }
        SurfaceDetail cand;
        cand.At = c.at;
        cand.View = c.view;
        cand.Color = 11;
        for (int64_t step = -5; step <= 5; ++step) {
            const int64_t dx = c.vertical ? 0 : step, dy = c.vertical ? step : 0;
            EXPECT_EQ(reviewColor(d, dx, dy, 0, cand), 5 + c.perStep * step) << c.view << " " << step;
            if (step != 0) EXPECT_EQ(reviewColor(d, dx, dy, 1, cand), 5 + c.perStep * step) << c.view;
        }
        EXPECT_EQ(reviewColor(d, 0, 0, 1, cand), 11) << "the proposal shows the suggested colour";
    }
}

TEST(ReviewColor, SectionRunsFromViewerToBehind) {
    // A line of cells along Y with colour = Y: seen from +Y the top row is 5 cells towards
    // the viewer (larger Y), from -Y towards smaller Y.
    Document d = *New(11, 11, 11);
    for (int64_t y = 0; y < 11; ++y) d.Cells.set({5, y, 5}, y);
    SurfaceDetail cand;
    cand.At = {5, 5, 5};
    for (const auto& [view, sign] : std::vector<std::pair<std::string, int64_t>>{{"+Y", 1}, {"-Y", -1}}) {
        cand.View = view;
        for (int64_t dy = -5; dy <= 5; ++dy) EXPECT_EQ(reviewColor(d, 0, dy, 2, cand), 5 - sign * dy) << view;
        EXPECT_EQ(reviewColor(d, 1, 0, 2, cand), std::nullopt) << "no cell beside the line";
    }
    cand.At = {0, 0, 0};
    cand.View = "-X";
    EXPECT_EQ(reviewColor(d, 3, 0, 0, cand), std::nullopt) << "outside the grid";
}

TEST(SurfaceProof, EncodesThePageAndComparesWhenAsked) {
    const Document d = Sample();
    auto page = SurfacePage(d, 1);
    ASSERT_TRUE(page);
    auto plain = SurfaceProof(d, 1, nullptr);
    ASSERT_TRUE(plain);
    auto& [sheet, png] = *plain;
    EXPECT_FALSE(sheet.Delta);
    EXPECT_TRUE(sheet.Image.Pix.empty());
    EXPECT_EQ(base::json::Encode(sheet)->find("delta"), std::string::npos);
    auto decoded = base::DecodePNG(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Pix, page->Image.Pix);
    EXPECT_EQ(SurfaceProof(d, 1, nullptr)->second, png) << "the same model gives the same bytes";

    auto same = SurfaceProof(d, 1, &d);
    ASSERT_TRUE(same);
    ASSERT_TRUE(same->first.Delta);
    EXPECT_EQ(*same->first.Delta, SurfaceDelta{});
    EXPECT_NE(base::json::Encode(same->first)->find(R"("delta":{"resolved":0,"added":0})"), std::string::npos);

    auto bad = SurfaceProof(d, 0, &d);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "表面の検品ページ 0 は範囲外です");

    // Pinned after looking at it: the sample's two lone eye colours, seen from the front.
    EXPECT_EQ(base::Sha256Hex(std::string_view(reinterpret_cast<const char*>(page->Image.Pix.data()), page->Image.Pix.size())),
              "bb1ddfab8339722b885c2a83982db39240d8a5c697dd5b59d2578f24e79d1979");
}

TEST(SurfacePage, LimitModel) {
    auto s = SurfacePage(LimitModel(), 1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Total, 8);
    EXPECT_EQ(s->Image.Height, 3 * 198 + 56);
    EXPECT_EQ(s->Details[7].View, "+Z");
}

}  // namespace
}  // namespace kubra::voxel
