// Looks 7–15: their own shading, the materials and smoothed normals they read, and the
// pictures they give.
#include <cmath>
#include <numbers>
#include <set>

#include "editor/viewport/normals.h"
#include "editor/viewport/shader_sources.h"
#include "engine/game.h"
#include "voxel/model_file.h"
#include "studio/starter_models.h"
#include "viewport_fixture.h"

namespace kubra::editor::testing {
namespace {

struct StyledLooks : ::testing::Test {
    void SetUp() override {
        kubra::testing::requireGraphics();
        ASSERT_TRUE(compiledViewport().shader);
        ASSERT_TRUE(compiledViewport().lookShaders[0]);
    }
};

// The styled programs are compiled when first drawn, once, for every copy of the viewport.
TEST_F(StyledLooks, ProgramsCompileOnceOnFirstUseForEveryCopy) {
    EXPECT_FALSE(lazyPrograms()[0]) << "without sources every program is missing";
    lazyPrograms programs({std::string(lookFamilySource(1)), "not a shader", "", ""}, "compile the test programs");
    const int before = engine::LiveResources().Programs;
    const lazyPrograms copy = programs;
    EXPECT_EQ(engine::LiveResources().Programs, before) << "nothing is compiled before it is used";
    EXPECT_TRUE(copy[0]);
    EXPECT_EQ(engine::LiveResources().Programs, before + 1);
    EXPECT_TRUE(programs[0]);
    EXPECT_EQ(engine::LiveResources().Programs, before + 1) << "the copy's program serves the original";
    // A program that does not compile stays missing, so the look falls back to the main shader.
    EXPECT_FALSE(programs[1]);
    EXPECT_FALSE(programs[2]);
    EXPECT_FALSE(programs[7]);
}

// ---- the normals atlas, against a plain weighted sum over the ball ----

std::vector<uint8_t> oracleNormals(const voxel::Document& doc, int side) {
    const int64_t X = doc.Size[0], Y = doc.Size[1], Z = doc.Size[2];
    const int R = int(std::clamp<int64_t>(std::max({X, Y, Z}) / 24, 2, 5));
    const auto filled = [&](int64_t x, int64_t y, int64_t z) {
        if (x < 0 || y < 0 || z < 0 || x >= X || y >= Y || z >= Z) return false;
        return doc.Cells.contains({x, y, z});
    };
    std::vector<uint8_t> out(size_t(side) * size_t(side) * 4);
    for (const auto& [p, color] : doc.Cells) {
        (void)color;
        if (filled(p.X - 1, p.Y, p.Z) && filled(p.X + 1, p.Y, p.Z) && filled(p.X, p.Y - 1, p.Z) &&
            filled(p.X, p.Y + 1, p.Z) && filled(p.X, p.Y, p.Z - 1) && filled(p.X, p.Y, p.Z + 1))
            continue;
        int64_t n[3] = {0, 0, 0};
        const int ball = (R + 1) * (R + 1);
        for (int dz = -R; dz <= R; ++dz)
            for (int dy = -R; dy <= R; ++dy)
                for (int dx = -R; dx <= R; ++dx) {
                    const int d2 = dx * dx + dy * dy + dz * dz;
                    if (d2 >= ball || !filled(p.X + dx, p.Y + dy, p.Z + dz)) continue;
                    const int w = ball - d2;
                    n[0] -= int64_t(w) * dx, n[1] -= int64_t(w) * dy, n[2] -= int64_t(w) * dz;
                }
        const double scale = 127 / std::sqrt(std::max(1.0, double(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])));
        uint8_t* t = &out[size_t(p.X + X * (p.Y + Y * p.Z)) * 4];
        for (int i = 0; i < 3; ++i) t[i] = uint8_t(std::round(double(n[i]) * scale) + 128);
        t[3] = 255;
    }
    return out;
}

voxel::Document solid(int64_t x, int64_t y, int64_t z, int64_t color = 2) {
    voxel::Document doc = *voxel::New(x, y, z);
    for (int64_t k = 0; k < z; ++k)
        for (int64_t j = 0; j < y; ++j)
            for (int64_t i = 0; i < x; ++i) doc.Cells.set({i, j, k}, color);
    return doc;
}

// A lumpy shape that touches every side of its box, so its boundary cells have neighbours
// cut off by the edge of the model.
voxel::Document lumps(int64_t x, int64_t y, int64_t z) {
    voxel::Document doc = *voxel::New(x, y, z);
    for (int64_t k = 0; k < z; ++k)
        for (int64_t j = 0; j < y; ++j)
            for (int64_t i = 0; i < x; ++i)
                if ((i * 5 + j * 3 + k * 7) % 4 != 0 || k == 0) doc.Cells.set({i, j, k}, 1 + (i + j) % 4);
    return doc;
}

int sideOf(const voxel::Document& d) { return int(std::ceil(std::sqrt(double(d.Size[0] * d.Size[1] * d.Size[2])))); }

TEST(ToonNormals, EqualTheWeightedSumOverTheBall) {
    const voxel::Document models[] = {lumps(7, 5, 6), solid(4, 4, 4), lumps(30, 9, 12), lumps(50, 80, 6),
                                      lumps(121, 3, 2)};
    for (const auto& doc : models) {
        const int side = sideOf(doc);
        EXPECT_EQ(toonNormals(doc, side), oracleNormals(doc, side))
            << doc.Size[0] << "×" << doc.Size[1] << "×" << doc.Size[2];
    }
}

TEST(ToonNormals, IsolatedInteriorAndEmptyCells) {
    voxel::Document doc = solid(5, 5, 5);
    doc.Cells.erase({0, 0, 4});
    voxel::Document lone = *voxel::New(5, 5, 5);
    lone.Cells.set({2, 2, 2}, 3);
    const int side = sideOf(doc);
    const auto texel = [&](const std::vector<uint8_t>& px, int64_t x, int64_t y, int64_t z) {
        const size_t i = size_t(x + 5 * (y + 5 * z)) * 4;
        return std::array<int, 4>{px[i], px[i + 1], px[i + 2], px[i + 3]};
    };
    const auto block = toonNormals(doc, side);
    EXPECT_EQ(texel(block, 2, 2, 2), (std::array<int, 4>{0, 0, 0, 0})) << "interior";
    EXPECT_EQ(texel(block, 0, 0, 4), (std::array<int, 4>{0, 0, 0, 0})) << "empty";
    // A corner of the block points out of it on all three axes.
    const auto corner = texel(block, 4, 4, 4);
    EXPECT_GT(corner[0], 128);
    EXPECT_GT(corner[1], 128);
    EXPECT_GT(corner[2], 128);
    EXPECT_EQ(corner[3], 255);
    EXPECT_EQ(texel(toonNormals(lone, side), 2, 2, 2), (std::array<int, 4>{128, 128, 128, 255}));
}

TEST(ToonNormals, RadiusGrowsWithTheLargestSide) {
    struct Case { int64_t x, y, z; int radius; };
    const Case cases[] = {{8, 8, 8, 2}, {71, 4, 4, 2}, {4, 72, 4, 3}, {4, 4, 96, 4}, {119, 2, 2, 4},
                          {120, 2, 2, 5}, {128, 128, 128, 5}};
    for (const auto& c : cases) {
        voxel::Document doc = *voxel::New(c.x, c.y, c.z);
        EXPECT_EQ(normalRadius(doc), c.radius) << c.x << "×" << c.y << "×" << c.z;
    }
    // Budget i of radius R has 2^(2R + 1) patterns; the full row of budget i sums the
    // weights i − k² of the offsets with k² < i, and is balanced.
    const auto& rows = normalRows(3);
    ASSERT_EQ(rows.size(), 16u);
    ASSERT_EQ(rows[15].size(), 128u);
    EXPECT_EQ(rows[15][127].weight, 16 + 2 * (15 + 12 + 7));
    EXPECT_EQ(rows[15][127].dx, 0);
    // Only the cell at offset +1 (bit R + 1): weight 15, pointing to −x.
    EXPECT_EQ(rows[15][1 << 4].weight, 15);
    EXPECT_EQ(rows[15][1 << 4].dx, -15);
}

// ---- pictures ----

base::Image picture(orbitViewport& v) {
    v.render();
    return v.surface.ReadPixels();
}

orbitViewport viewOf(const voxel::Document& doc, int look, engine::Point size = {160, 100}) {
    orbitViewport v = freshViewport();
    v.resize(size);
    v.setLook(look);
    v.upload(doc);
    return v;
}

// The pixels the model covers fully (opaque model pass).
std::vector<size_t> covered(const orbitViewport& v) {
    const base::Image mask = v.inkMask.ReadPixels();
    std::vector<size_t> at;
    for (size_t i = 0; i < mask.Pix.size(); i += 4)
        if (mask.Pix[i + 3] == 255) at.push_back(i);
    return at;
}

size_t differing(const base::Image& a, const base::Image& b, const std::vector<size_t>& where) {
    size_t n = 0;
    for (size_t i : where)
        for (int k = 0; k < 3; ++k)
            if (std::abs(int(a.Pix[i + size_t(k)]) - int(b.Pix[i + size_t(k)])) > 2) {
                ++n;
                break;
            }
    return n;
}

double meanLevel(const base::Image& img, const std::vector<size_t>& where) {
    double sum = 0;
    for (size_t i : where) sum += img.Pix[i] + img.Pix[i + 1] + img.Pix[i + 2];
    return where.empty() ? 0 : sum / double(where.size());
}

TEST_F(StyledLooks, EachLookDiffersFromEveryOtherAndFromStudioAcrossTheModel) {
    const voxel::Document cat = studio::harborCat();
    orbitViewport studioLook = viewOf(cat, 1);
    const base::Image base = picture(studioLook);
    std::vector<base::Image> pictures;
    std::vector<size_t> where;
    for (int look = 7; look <= 15; ++look) {
        orbitViewport v = viewOf(cat, look);
        pictures.push_back(picture(v));
        if (where.empty()) where = covered(v);
    }
    ASSERT_GT(where.size(), 1000u);
    for (size_t a = 0; a < pictures.size(); ++a) {
        EXPECT_GT(differing(pictures[a], base, where) * 2, where.size()) << "look " << a + 7 << " against Studio";
        for (size_t b = a + 1; b < pictures.size(); ++b)
            EXPECT_GT(differing(pictures[a], pictures[b], where) * 5, where.size())
                << "looks " << a + 7 << " and " << b + 7;
    }
}

TEST_F(StyledLooks, EachLightGivesItsOwnPictureAndNightIsDarkest) {
    const voxel::Document doc = voxel::Sample();
    for (int look = 7; look <= 15; ++look) {
        base::Image byLight[3];
        std::vector<size_t> where;
        for (int light = 0; light < 3; ++light) {
            orbitViewport v = viewOf(doc, look);
            v.setLight(light);
            byLight[light] = picture(v);
            where = covered(v);
        }
        EXPECT_GT(differing(byLight[0], byLight[1], where), where.size() / 10) << "look " << look << " day, dusk";
        EXPECT_GT(differing(byLight[1], byLight[2], where), where.size() / 10) << "look " << look << " dusk, night";
        EXPECT_GT(differing(byLight[0], byLight[2], where), where.size() / 10) << "look " << look << " day, night";
        EXPECT_LT(meanLevel(byLight[2], where), meanLevel(byLight[0], where)) << "look " << look;
    }
}

TEST_F(StyledLooks, QuarterHasThreeFinishes) {
    const voxel::Document cat = studio::harborCat();
    base::Image byFinish[3];
    std::vector<size_t> where;
    for (int finish = 0; finish < 3; ++finish) {
        orbitViewport v = viewOf(cat, 7);
        v.setFinish(finish);
        byFinish[finish] = picture(v);
        if (finish == 0) where = covered(v);
    }
    EXPECT_GT(differing(byFinish[0], byFinish[1], where), where.size() / 10) << "raw and cel";
    // AA4 is the cel picture supersampled: it differs along edges, not across the faces.
    EXPECT_GT(differing(byFinish[1], byFinish[2], where), 50u) << "cel and aa4";
    EXPECT_LT(differing(byFinish[1], byFinish[2], where), where.size() / 2) << "cel and aa4";
}

// With the toon mix at 0 and no ink, every fully covered pixel is exactly a palette colour.
// Supersampled, a pixel is the average of four samples, so there the cat is one colour.
TEST_F(StyledLooks, ToonMixZeroShowsThePalette) {
    const voxel::Document cat = studio::harborCat();
    voxel::Document plain = cat;
    for (const auto& [p, color] : cat.Cells) {
        (void)color;
        plain.Cells.set(p, 3);
    }
    for (int look : {8, 9}) {
        for (int finish : {0, 2}) {
            const voxel::Document& doc = finish == 2 ? plain : cat;
            std::set<std::array<uint8_t, 3>> palette;
            for (const auto& [p, color] : doc.Cells) {
                (void)p;
                const auto c = doc.Palette[size_t(color)];
                palette.insert({c.R, c.G, c.B});
            }
            orbitViewport v = viewOf(doc, look);
            v.setToon(0, 50);
            v.setInkWidth(0);
            v.setFinish(finish);
            const base::Image img = picture(v);
            const auto where = covered(v);
            ASSERT_GT(where.size(), 1000u);
            size_t off = 0;
            for (size_t i : where)
                if (!palette.count({img.Pix[i], img.Pix[i + 1], img.Pix[i + 2]})) ++off;
            EXPECT_EQ(off, 0u) << "look " << look << " finish " << finish;
            v.setToon(100, 50);
            EXPECT_GT(differing(picture(v), img, where), where.size() / 2) << "look " << look << " at full mix";
        }
    }
}

// Seen from −Y, the −Y face of a block has N·sun = 0.19 under the toon sun of day; the toon
// cut moves the threshold by 1.65 × (cut − 0.5), so look 9's tone edge crosses the face as
// the cut goes from 0.55 (0.19 − 0.0825 = 0.108, lit) through 0.57 (0.075, half) to 0.59
// (0.042, in shadow).
TEST_F(StyledLooks, ToonInkEdgeLiesBetweenTheTwoThresholds) {
    const voxel::Document doc = solid(8, 8, 8, 4);
    const auto faceAt = [&](int cut) {
        orbitViewport v = viewOf(doc, 9, {120, 120});
        v.manualProjection = true;
        v.ortho = true;
        v.yaw = -std::numbers::pi / 2;
        v.pitch = 0.0;
        v.setFinish(0);
        v.setInkWidth(0);
        v.setToon(100, cut);
        const base::Image img = picture(v);
        const base::RGBA c = img.at(60, 60);
        return int(c.R) + c.G + c.B;
    };
    const int lit = faceAt(50);
    EXPECT_EQ(faceAt(55), lit);
    const int half = faceAt(57), dark = faceAt(59);
    EXPECT_LT(dark, half);
    EXPECT_LT(half, lit);
    EXPECT_EQ(faceAt(70), dark);
}

voxel::Document withMaterial(voxel::Document doc, voxel::Material m) {
    for (auto& slot : doc.Materials) slot = m;
    return doc;
}

TEST_F(StyledLooks, MaterialsLightAndFinishShowOnlyInTheLaterLooks) {
    const voxel::Document matte = voxel::Sample(), glow = withMaterial(matte, voxel::Material::Glow);
    for (int look = 0; look <= 6; ++look) {
        orbitViewport a = viewOf(matte, look), b = viewOf(glow, look);
        const base::Image plain = picture(a);
        EXPECT_EQ(plain.Pix, picture(b).Pix) << "look " << look;
        // Nor do the light and the finish reach them.
        b.setLight(2);
        b.setFinish(0);
        EXPECT_EQ(plain.Pix, picture(b).Pix) << "look " << look << " at night, raw";
    }
    for (int look = 7; look <= 15; ++look) {
        orbitViewport a = viewOf(matte, look), b = viewOf(glow, look);
        const base::Image pa = picture(a), pb = picture(b);
        const auto where = covered(a);
        EXPECT_GT(differing(pa, pb, where), where.size() / 2) << "look " << look;
    }
}

// In Quarter a glowing block is one colour on every face, in every light, and brighter
// than its matte copy.
TEST_F(StyledLooks, QuarterGlowIgnoresLightAndShadow) {
    const voxel::Document matte = solid(6, 6, 6, 5), glow = withMaterial(matte, voxel::Material::Glow);
    std::set<uint32_t> colours;
    std::vector<size_t> where;
    base::Image byLight[3];
    for (int light = 0; light < 3; ++light) {
        orbitViewport v = viewOf(glow, 7);
        v.setFinish(0);
        v.setLight(light);
        byLight[light] = picture(v);
        where = covered(v);
    }
    ASSERT_GT(where.size(), 500u);
    for (size_t i : where) {
        const uint8_t* p = &byLight[0].Pix[i];
        colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    EXPECT_EQ(colours.size(), 1u) << "glow is shaded";
    EXPECT_EQ(differing(byLight[0], byLight[2], where), 0u) << "night changes glow";
    EXPECT_EQ(differing(byLight[0], byLight[1], where), 0u) << "dusk changes glow";
    orbitViewport m = viewOf(matte, 7);
    m.setFinish(0);
    EXPECT_GT(meanLevel(byLight[0], where), meanLevel(picture(m), where));
}

// Look 15 dithers a flat face in a pattern of 2×2 output pixels, also supersampled and
// wherever the model lands on the picture.
TEST_F(StyledLooks, DarkPixelDitherRepeatsEveryTwoOutputPixels) {
    // A wall seen face on, far enough from its edges that nothing but the dither changes.
    voxel::Document wall = *voxel::New(40, 2, 40);
    for (int64_t z = 0; z < 40; ++z)
        for (int64_t x = 0; x < 40; ++x) wall.Cells.set({x, 0, z}, 9);
    for (int finish : {0, 2}) {
        base::Image unmoved;
        for (int dx : {0, 1}) {
            orbitViewport v = viewOf(wall, 15, {120, 120});
            v.manualProjection = true;
            v.ortho = true;
            v.yaw = -std::numbers::pi / 2;
            v.pitch = 0;
            v.setInkWidth(0);
            v.setFinish(finish);
            v.offset = {dx, dx};
            const base::Image img = picture(v);
            std::set<uint32_t> seen;
            for (int y = 40; y < 80; ++y)
                for (int x = 40; x < 80; ++x) {
                    const base::RGBA c = img.at(x, y);
                    seen.insert(uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B);
                    ASSERT_EQ(c, img.at(x + 2, y)) << x << "," << y << " finish " << finish << " offset " << dx;
                    ASSERT_EQ(c, img.at(x, y + 2)) << x << "," << y << " finish " << finish << " offset " << dx;
                    // The phase is the output pixel's, not the model's.
                    if (dx == 1) ASSERT_EQ(c, unmoved.at(x, y)) << x << "," << y << " finish " << finish;
                }
            EXPECT_GT(seen.size(), 1u) << "no dither on the face, finish " << finish;
            unmoved = img;
        }
    }
}

// A model file of the second version carries its materials to the atlas; an all-matte
// model has none.
TEST_F(StyledLooks, AModelFileWithMaterialsOpensWithItsAtlas) {
    voxel::Document doc = voxel::Sample();
    doc.Materials[2] = voxel::Material::Water;
    const std::string text = *doc.Encode();
    ASSERT_NE(text.find("\"kubra/v2\""), std::string::npos);
    const auto read = voxel::Decode(text);
    ASSERT_TRUE(read) << read.error().message();
    orbitViewport v = viewOf(*read, 7);
    ASSERT_TRUE(v.materialAtlas);
    EXPECT_EQ(v.uniforms()["HasMaterials"], std::vector<double>{1});
    const base::Image atlas = v.materialAtlas.ReadPixels();
    for (const auto& [p, color] : read->Cells) {
        const size_t i = size_t(p.X + read->Size[0] * (p.Y + read->Size[1] * p.Z)) * 4;
        ASSERT_EQ(atlas.Pix[i], color == 2 ? 128 : 0);
        ASSERT_EQ(atlas.Pix[i + 3], 255);
    }
    orbitViewport matte = viewOf(voxel::Sample(), 7);
    EXPECT_FALSE(matte.materialAtlas);
    EXPECT_EQ(matte.uniforms()["HasMaterials"], std::vector<double>{0});
}

// ---- the normals atlas in the viewport ----

TEST_F(StyledLooks, NormalsAreMadeOnlyForTheSmoothedLooksAndOncePerUpload) {
    orbitViewport v = viewOf(voxel::Sample(), 7);
    picture(v);
    EXPECT_TRUE(v.normalSource.has_value()) << "Quarter does not read normals";
    EXPECT_FALSE(v.normals);
    v.setLook(8);
    picture(v);
    EXPECT_FALSE(v.normalSource.has_value());
    ASSERT_TRUE(v.normals);
    EXPECT_EQ(v.normals.Width(), v.atlasSide);
    EXPECT_EQ(v.normals.ReadPixels().Pix, toonNormals(voxel::Sample(), v.atlasSide));
}

// A paint stroke's upload leaves every atlas as a full upload of the painted model would.
TEST_F(StyledLooks, ThePaintedCellsUploadKeepsEveryAtlasWhole) {
    voxel::Document doc = withMaterial(voxel::Sample(), voxel::Material::Metal);
    doc.Materials[1] = voxel::Material::Water;
    orbitViewport painted = viewOf(doc, 10);
    picture(painted);
    const std::vector<voxel::Op> ops = {{.Kind = "set", .At = {0, 0, 0}, .Color = 1},
                                        {.Kind = "erase", .At = {7, 6, 4}},
                                        {.Kind = "set", .At = {3, 3, 8}, .Color = 2}};
    ASSERT_TRUE(doc.Apply(ops));
    std::vector<voxel::Pos> cells;
    for (const auto& op : ops) cells.push_back({op.At[0], op.At[1], op.At[2]});
    ASSERT_TRUE(painted.uploadChanged(doc, cells));
    const base::Image got = picture(painted);
    orbitViewport whole = viewOf(doc, 10);
    const base::Image want = picture(whole);
    EXPECT_EQ(painted.atlas.ReadPixels().Pix, whole.atlas.ReadPixels().Pix);
    EXPECT_EQ(painted.materialAtlas.ReadPixels().Pix, whole.materialAtlas.ReadPixels().Pix);
    EXPECT_EQ(painted.normals.ReadPixels().Pix, whole.normals.ReadPixels().Pix);
    EXPECT_EQ(got.Pix, want.Pix);
}

}  // namespace
}  // namespace kubra::editor::testing
