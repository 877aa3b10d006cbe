// The viewport draws its ink passes over the model's part of the picture only and shades a
// march's hit once after the walk. Both must leave every byte as the plain way gives it: the
// first shaders drawn over the whole picture.
#include <cstring>
#include <functional>
#include <numbers>

#include <fmt/format.h>

#include "reference_shaders.h"
#include "studio/starter_models.h"
#include "viewport_fixture.h"

namespace kubra::editor::testing {
namespace {

struct ReferenceShaders {
    engine::Shader march, spread, outline;
};

const ReferenceShaders& referenceShaders() {
    static const ReferenceShaders s = [] {
        ReferenceShaders r;
        auto march = engine::Shader::Compile(kReferenceMarchSource);
        auto spread = engine::Shader::Compile(kReferenceSpreadSource);
        auto outline = engine::Shader::Compile(kReferenceOutlineSource);
        if (!march || !spread || !outline) {
            ADD_FAILURE() << "the reference shaders do not compile";
            return r;
        }
        r.march = std::move(*march);
        r.spread = std::move(*spread);
        r.outline = std::move(*outline);
        return r;
    }();
    return s;
}

// A viewport that draws every pass over the whole picture: on the reference shaders, and
// for looks 7–15 with the viewport's own ray-marchers of those looks.
orbitViewport referenceViewport() {
    orbitViewport v;
    v.shader = referenceShaders().march;
    v.lookShaders = compiledViewport().lookShaders;
    v.inkWidthShader = referenceShaders().spread;
    v.outline = referenceShaders().outline;
    v.wholePasses = true;
    return v;
}

struct FastPasses : ::testing::Test {
    void SetUp() override {
        kubra::testing::requireGraphics();
        ASSERT_TRUE(compiledViewport().shader);
        ASSERT_TRUE(referenceShaders().march);
    }
};

// A model whose filled cells stand in one corner of a tall box, far from its centre.
voxel::Document cornerTower() {
    voxel::Document doc = *voxel::New(24, 20, 30);
    for (int64_t z = 0; z < 9; ++z)
        for (int64_t y = 14; y < 19; ++y)
            for (int64_t x = 1; x < 5 + z % 3; ++x) doc.Cells.set({x, y, z}, 1 + (x + y + z) % 5);
    return doc;
}

// A full block: seen face on, its silhouette fills the box of its corners.
voxel::Document block() {
    voxel::Document doc = *voxel::New(6, 6, 6);
    for (int64_t z = 0; z < 6; ++z)
        for (int64_t y = 0; y < 6; ++y)
            for (int64_t x = 0; x < 6; ++x) doc.Cells.set({x, y, z}, 2);
    return doc;
}

voxel::Document emptyModel() { return *voxel::New(12, 12, 12); }

// The sample with a material on each of its first slots.
voxel::Document materialSample() {
    voxel::Document doc = voxel::Sample();
    const voxel::Material kinds[] = {voxel::Material::Metal, voxel::Material::Cloth, voxel::Material::Skin,
                                     voxel::Material::Water, voxel::Material::Glow, voxel::Material::Matte};
    for (size_t i = 0; i < doc.Palette.size(); ++i) doc.Materials[i] = kinds[i % 6];
    return doc;
}

struct Scene {
    const char* name;
    voxel::Document (*model)();
    engine::Point size;
    std::function<void(orbitViewport&)> setUp;
};

const Scene kScenes[] = {
    {"look 3", voxel::Sample, {320, 200}, [](orbitViewport& v) { v.setLook(3); }},
    {"look 5 brush", voxel::Sample, {320, 200}, [](orbitViewport& v) { v.setLook(5); }},
    {"look 6 voxel ink", studio::harborCat, {320, 200}, [](orbitViewport& v) { v.setLook(6); }},
    {"look 4 without ink", voxel::Sample, {240, 150}, [](orbitViewport& v) { v.setLook(4); }},
    {"look 0 off centre", studio::harborCat, {203, 117},
     [](orbitViewport& v) {
         v.setLook(0);
         v.offset = {-60, 25};
     }},
    {"look 2 on its natural background", cornerTower, {240, 150},
     [](orbitViewport& v) {
         v.natural = true;
         v.setLook(2);
     }},
    {"look 1 on the desk", voxel::Sample, {240, 150},
     [](orbitViewport& v) {
         v.setLook(1);
         v.desk = true;
     }},
    {"game mode look 1", studio::harborCat, {}, [](orbitViewport& v) {
         v.game = true;
         v.setLook(1);
     }},
    {"natural look 3 on paper", studio::harborCat, {300, 180},
     [](orbitViewport& v) {
         v.natural = true;
         v.setLook(3);
     }},
    {"natural look 6, flat paper", voxel::Sample, {300, 180},
     [](orbitViewport& v) {
         v.natural = true;
         v.setLook(6);
     }},
    {"solid ink of width 8 off centre", voxel::Sample, {203, 117},
     [](orbitViewport& v) {
         v.setOutline(1);
         v.setInkWidth(8);
         v.offset = {37, -21};
     }},
    {"tone ink, model half out of the picture", studio::harborCat, {203, 117},
     [](orbitViewport& v) {
         v.setOutline(4);
         v.setInkWidth(5);
         v.offset = {-130, 40};
     }},
    {"voxel ink of width 8, orthographic", cornerTower, {256, 160},
     [](orbitViewport& v) {
         v.setOutline(3);
         v.setInkWidth(8);
         v.manualProjection = true;
         v.ortho = true;
         v.yaw = 0.7;
     }},
    {"voxel ink of width 8 around a block seen face on", block, {240, 160},
     [](orbitViewport& v) {
         v.setOutline(3);
         v.setInkWidth(8);
         v.manualProjection = true;
         v.ortho = true;
         v.yaw = 0;
         v.pitch = 0;
         v.zoom = 2.5;
     }},
    {"brush ink seen from below", cornerTower, {256, 160},
     [](orbitViewport& v) {
         v.setOutline(2);
         v.setInkWidth(7);
         v.pitch = -0.9;
     }},
    {"look 7 at AA4, odd offset", studio::harborCat, {211, 131},
     [](orbitViewport& v) {
         v.setLook(7);
         v.offset = {-17, 9};
     }},
    {"look 9 without AA4", studio::harborCat, {240, 150},
     [](orbitViewport& v) {
         v.setLook(9);
         v.finish = 1;
     }},
    {"look 10 dark paper", voxel::Sample, {240, 150},
     [](orbitViewport& v) {
         v.natural = true;
         v.setLook(10);
     }},
    {"look 12 without ink", voxel::Sample, {240, 150}, [](orbitViewport& v) { v.setLook(12); }},
    {"look 14 depth of field", studio::harborCat, {240, 150}, [](orbitViewport& v) { v.setLook(14); }},
    {"look 14 depth of field in perspective, close", cornerTower, {240, 150},
     [](orbitViewport& v) {
         v.setLook(14);
         v.manualProjection = true;
         v.ortho = false;
         v.zoom = 0.6;
         v.offset = {30, -12};
     }},
    {"look 13 depth of field, focused off the model", voxel::Sample, {240, 150},
     [](orbitViewport& v) {
         v.setLook(13);
         v.fitSpan = 6;
         v.focus = {2, 14, 12};
     }},
    // Focused far behind a block seen face on: the lens spreads its edges by a few pixels.
    {"look 14 focused far behind a block", block, {240, 150},
     [](orbitViewport& v) {
         v.setLook(14);
         v.manualProjection = true;
         v.ortho = true;
         v.yaw = 0;
         v.pitch = 0;
         v.focus = {-40, 3, 3};
         v.fitSpan = 40 / 1.3;
         v.zoom = 1.25;
     }},
    {"look 14 in perspective focused far behind a block", block, {240, 150},
     [](orbitViewport& v) {
         v.setLook(14);
         v.manualProjection = true;
         v.ortho = false;
         v.yaw = 0.1;
         v.pitch = 0.05;
         v.focus = {-40, 3, 3};
         v.fitSpan = 40 / 1.3;
         v.zoom = 1.35;
     }},
    {"look 13 on the desk", studio::harborCat, {240, 150},
     [](orbitViewport& v) {
         v.setLook(13);
         v.desk = true;
     }},
    {"game mode look 3", studio::harborCat, {}, [](orbitViewport& v) {
         v.game = true;
         v.setLook(3);
     }},
    {"game mode look 7", voxel::Sample, {}, [](orbitViewport& v) {
         v.game = true;
         v.setLook(7);
     }},
    {"look 7 raw with materials at night", materialSample, {211, 131},
     [](orbitViewport& v) {
         v.setLook(7);
         v.setFinish(0);
         v.setLight(2);
     }},
    {"look 8 cel with materials at dusk", materialSample, {240, 150},
     [](orbitViewport& v) {
         v.setLook(8);
         v.setFinish(1);
         v.setLight(1);
     }},
    {"look 11 at AA4, half off the picture", studio::harborCat, {203, 117},
     [](orbitViewport& v) {
         v.setLook(11);
         v.offset = {-120, 35};
     }},
    {"look 15 at AA4, odd offset", materialSample, {211, 131},
     [](orbitViewport& v) {
         v.setLook(15);
         v.offset = {13, -7};
     }},
    {"look 12 with materials at night", materialSample, {240, 150},
     [](orbitViewport& v) {
         v.setLook(12);
         v.setLight(2);
     }},
    {"look 13 with materials at dusk, raw", materialSample, {240, 150},
     [](orbitViewport& v) {
         v.setLook(13);
         v.setLight(1);
         v.setFinish(0);
     }},
    {"game mode look 15", studio::harborCat, {}, [](orbitViewport& v) {
         v.game = true;
         v.setLook(15);
     }},
    {"game mode look 14 with materials", materialSample, {}, [](orbitViewport& v) {
         v.game = true;
         v.setLook(14);
     }},
    {"look 10 on the desk", materialSample, {240, 150},
     [](orbitViewport& v) {
         v.setLook(10);
         v.desk = true;
     }},
    {"camera inside the model", voxel::Sample, {200, 140},
     [](orbitViewport& v) {
         v.setLook(3);
         v.fitSpan = 1;
         v.focus = {7.5, 6.5, 4.5};
     }},
    {"no filled cell", emptyModel, {200, 140}, [](orbitViewport& v) { v.setLook(5); }},
    {"no ink width", voxel::Sample, {200, 140},
     [](orbitViewport& v) {
         v.setLook(3);
         v.setInkWidth(0);
     }},
};

void expectSamePixels(const engine::Image& got, const engine::Image& want, const std::string& what) {
    ASSERT_TRUE(got) << what;
    ASSERT_TRUE(want) << what;
    const base::Image g = got.ReadPixels(), w = want.ReadPixels();
    ASSERT_EQ(g.Width, w.Width) << what;
    ASSERT_EQ(g.Height, w.Height) << what;
    size_t differ = 0, first = g.Pix.size();
    for (size_t i = 0; i < g.Pix.size(); i += 4)
        if (std::memcmp(&g.Pix[i], &w.Pix[i], 4) != 0) {
            if (first == g.Pix.size()) first = i / 4;
            ++differ;
        }
    EXPECT_EQ(differ, 0u) << what << ": first at " << first % size_t(g.Width) << "," << first / size_t(g.Width);
}

TEST_F(FastPasses, EveryPictureMatchesTheWholePictureReferenceByteForByte) {
    for (const Scene& s : kScenes) {
        orbitViewport fast = freshViewport(), slow = referenceViewport();
        for (orbitViewport* v : {&fast, &slow}) {
            s.setUp(*v);
            if (s.size.X > 0) v->resize(s.size);
            v->upload(s.model());
            v->render();
        }
        expectSamePixels(fast.surface, slow.surface, s.name);
        if (slow.inkPath()) expectSamePixels(fast.inkMask, slow.inkMask, std::string(s.name) + ", model pass");
        // Only the composition is redone when the ink changes, narrower and then wider.
        for (int width : {1, 8}) {
            fast.setInkWidth(width);
            slow.setInkWidth(width);
            fast.render();
            slow.render();
            expectSamePixels(fast.surface, slow.surface, std::string(s.name) + ", ink width " + std::to_string(width));
        }
        // A new view over the images of the last: nothing of the old model's box may stay.
        for (orbitViewport* v : {&fast, &slow}) {
            v->yaw += 0.8;
            v->pitch = -v->pitch / 2;
            v->offset = {v->offset.X + 23, v->offset.Y - 14};
            v->dirty = true;
            v->render();
        }
        expectSamePixels(fast.surface, slow.surface, std::string(s.name) + ", turned");
        if (slow.inkPath()) expectSamePixels(fast.inkMask, slow.inkMask, std::string(s.name) + ", turned, model pass");
    }
}

// The pixels of a part of two pictures, byte for byte.
void expectSamePart(const engine::Image& got, const engine::Image& want, engine::Rect part, const std::string& what) {
    ASSERT_TRUE(got) << what;
    ASSERT_TRUE(want) << what;
    const base::Image g = got.ReadPixels(), w = want.ReadPixels();
    ASSERT_EQ(g.Width, w.Width) << what;
    ASSERT_EQ(g.Height, w.Height) << what;
    part = part.Intersect(engine::MakeRect(0, 0, g.Width, g.Height));
    size_t differ = 0;
    engine::Point first{-1, -1};
    for (int y = part.Min.Y; y < part.Max.Y; ++y)
        for (int x = part.Min.X; x < part.Max.X; ++x)
            if (g.at(x, y) != w.at(x, y)) {
                if (differ++ == 0) first = {x, y};
            }
    EXPECT_EQ(differ, 0u) << what << ": first at " << first.X << "," << first.Y;
}

// A render of part of the picture (a side of the comparison, say) gives that part exactly
// as a whole render does; a wider part later, or new ink, renders what was left out.
TEST_F(FastPasses, APartRenderedAloneIsThatPartOfTheWholePicture) {
    for (const Scene& s : kScenes) {
        orbitViewport whole = freshViewport(), part = freshViewport();
        for (orbitViewport* v : {&whole, &part}) {
            s.setUp(*v);
            if (s.size.X > 0) v->resize(s.size);
            v->upload(s.model());
        }
        whole.render();
        const engine::Point size = whole.surfaceSize();
        const int w = size.X, h = size.Y;
        const engine::Rect parts[] = {
            engine::MakeRect(0, 0, w / 2 + 1, h),          // the left side
            engine::MakeRect(w / 2 - 1, 0, w, h),          // the right side, after the left
            engine::MakeRect(w / 3, h / 3, w / 3 + 7, h / 3 + 5),  // a small patch
            engine::MakeRect(0, 0, w, h),                  // all of it
        };
        part.dirty = true;
        for (const engine::Rect& r : parts) {
            part.render(r);
            expectSamePart(part.surface, whole.surface, r,
                           fmt::format("{}, part {},{}–{},{}", s.name, r.Min.X, r.Min.Y, r.Max.X, r.Max.Y));
        }
        // New ink over a part: only the composition is redone.
        part.dirty = true;
        part.render(parts[1]);
        for (orbitViewport* v : {&whole, &part}) v->setInkWidth(8);
        whole.render();
        part.render(parts[1]);
        expectSamePart(part.surface, whole.surface, parts[1], std::string(s.name) + ", right side, ink width 8");
    }
}

// Drawn into a sub-image, the viewport renders only what lands there, and that is what a
// draw into the whole image puts there.
TEST_F(FastPasses, ADrawIntoASubImageMatchesTheWholeDraw) {
    const engine::Rect rect = engine::MakeRect(13, 9, 13 + 301, 9 + 187);
    const engine::Rect sides[] = {engine::MakeRect(13, 9, 13 + 150, 9 + 187), engine::MakeRect(13 + 150, 0, 400, 240)};
    for (int look : {1, 3, 9, 14}) {
        orbitViewport whole = freshViewport(), part = freshViewport();
        for (orbitViewport* v : {&whole, &part}) {
            v->setLook(look);
            v->upload(studio::harborCat());
        }
        engine::Image full = engine::Image::New(400, 240), split = engine::Image::New(400, 240);
        whole.drawRect(full, rect);
        for (const engine::Rect& side : sides) {
            engine::Image sub = split.SubImage(side);
            part.drawRect(sub, rect);
            EXPECT_NE(part.renderedPart, engine::MakeRect(0, 0, 301, 187)) << "look " << look << ": only a side";
        }
        expectSamePart(split, full, engine::MakeRect(0, 0, 400, 240), "look " + std::to_string(look));
    }
}

// A thin floor of cells at the bottom of a tall box: rays from above cross many empty cells
// first, some more than the walk's limit of steps.
voxel::Document floorSlab() {
    voxel::Document doc = *voxel::New(128, 128, 128);
    for (int64_t z = 0; z < 3; ++z)
        for (int64_t y = 0; y < 128; ++y)
            for (int64_t x = 0; x < 128; ++x)
                if ((x * 7 + y * 3 + z) % 11 != 0 || z == 0) doc.Cells.set({x, y, z}, 1 + (x / 6 + y / 6 + z) % 6);
    return doc;
}

// Cells in a box of a square model, seen exactly along the diagonal, where the crossings of
// x and y fall on the same distances: from x0 the box reaches to the far side on x, from 8
// on y.
voxel::Document diagonalBox(int64_t x0) {
    voxel::Document doc = *voxel::New(20, 20, 20);
    for (int64_t z = 0; z < 6; ++z)
        for (int64_t y = 8; y < 18; ++y)
            for (int64_t x = x0; x < 18; ++x) doc.Cells.set({x, y, z}, 1 + (x + 2 * y + z) % 4);
    return doc;
}

// The march alone, over the whole picture, for every look and each of its special outputs.
// Looks 7–15 shade anew; their colourless outputs still match the reference.
TEST_F(FastPasses, TheMarchShadesItsHitAsBefore) {
    const orbitViewport slow = referenceViewport();
    for (int look = 0; look < 16; ++look) {
        for (const char* flag : {"", "Unlit", "SurfacePass"}) {
            if (look >= 7 && !*flag) continue;
            orbitViewport v = freshViewport();
            v.upload(studio::harborCat());
            v.setLook(look);
            v.resize({200, 130});
            UniformMap u = v.uniforms();
            if (*flag) u[flag] = {1};
            engine::Image fast = engine::Image::New(200, 130), want = engine::Image::New(200, 130);
            v.march(fast, u);
            orbitViewport r = v;
            r.shader = slow.shader;
            r.lookShaders = {};
            r.march(want, u);
            expectSamePixels(fast, want, "look " + std::to_string(look) + " " + flag);
        }
    }
}

// The walk jumps over the cells outside the filled box; from every side, straight along an
// axis, exactly diagonal and from inside, it lands where the cell-by-cell walk does.
TEST_F(FastPasses, TheMarchLandsWhereTheCellByCellWalkDoes) {
    const double pi = std::numbers::pi;
    struct View { const char* name; double yaw, pitch, zoom; bool ortho; std::array<double, 3> focus; double span; };
    const View views[] = {
        {"default", -2.19, 0.58, 1.05, false, {}, 0},
        {"steep from above", 0.4, 1.43, 1.2, false, {}, 0},
        {"from below", 2.5, -1.1, 1.0, false, {}, 0},
        {"along x", 0, 0, 1.0, true, {}, 0},
        {"along y from above", pi / 2, 0.9, 1.0, true, {}, 0},
        {"diagonal", pi / 4, pi / 4, 1.0, false, {}, 0},
        {"other diagonal", -3 * pi / 4, 0.3, 0.8, true, {}, 0},
        {"grazing", 1.1, 0.02, 0.6, false, {}, 0},
        {"close inside", -2.0, 0.5, 1.0, false, {20, 12, 3}, 3},
        // Through the middle column of an odd-sized picture the ray's x and y are equal.
        {"exact diagonal", -3 * pi / 4, 0.5, 1.0, true, {}, 0},
        {"exact diagonal from above", -3 * pi / 4, 1.2, 0.9, true, {}, 0},
    };
    const voxel::Document models[] = {floorSlab(), cornerTower(), voxel::Sample(), diagonalBox(2), diagonalBox(8)};
    const orbitViewport slow = referenceViewport();
    for (const auto& doc : models) {
        orbitViewport v = freshViewport();
        v.upload(doc);
        v.setLook(1);
        v.manualProjection = true;
        for (const View& view : views) {
            v.yaw = view.yaw;
            v.pitch = view.pitch;
            v.zoom = view.zoom;
            v.ortho = view.ortho;
            v.focus = view.focus;
            v.fitSpan = view.span;
            v.resize({181, 121});
            for (const char* flag : {"", "SurfacePass"}) {
                UniformMap u = v.uniforms();
                if (*flag) u[flag] = {1};
                engine::Image fast = engine::Image::New(181, 121), want = engine::Image::New(181, 121);
                v.march(fast, u);
                orbitViewport r = v;
                r.shader = slow.shader;
                r.march(want, u);
                expectSamePixels(fast, want, std::string(view.name) + " " + flag + " of a " +
                                                 std::to_string(doc.Size[0]) + "-wide model");
            }
        }
    }
}

// Drawn over a part of the picture, the march gives each pixel there its whole-picture value
// and leaves the others alone.
TEST_F(FastPasses, AMarchOverAPartChangesOnlyThatPart) {
    orbitViewport v = freshViewport();
    v.upload(voxel::Sample());
    v.setLook(1);
    const UniformMap u = v.uniforms();
    engine::Image whole = engine::Image::New(160, 100), part = engine::Image::New(160, 100);
    v.march(whole, u);
    part.Fill({255, 0, 255, 255});
    const engine::Rect clip = engine::MakeRect(33, 21, 97, 70);
    v.march(part, u, clip);
    const base::Image w = whole.ReadPixels(), p = part.ReadPixels();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) {
            const base::RGBA want = clip.Contains({x, y}) ? w.at(x, y) : base::RGBA{255, 0, 255, 255};
            ASSERT_EQ(p.at(x, y), want) << x << "," << y;
        }
}

// The box the passes are cut to holds every pixel the model pass covers, and is smaller than
// the picture when the model is (else the cut would save nothing).
TEST_F(FastPasses, TheModelBoxHoldsTheModelPassAndLittleMore) {
    struct Case { const char* name; bool ortho; engine::Point offset; };
    const Case cases[] = {{"perspective", false, {0, 0}}, {"orthographic", true, {0, 0}}, {"moved", false, {45, -30}}};
    for (const auto& c : cases) {
        orbitViewport v = freshViewport();
        v.upload(voxel::Sample());
        v.setOutline(1);
        v.manualProjection = true;
        v.ortho = c.ortho;
        v.offset = c.offset;
        v.resize({320, 200});
        v.render();
        const engine::Rect box = v.modelBox(v.uniforms(), 320, 200);
        const base::Image mask = v.inkMask.ReadPixels();
        engine::Rect covered{{320, 200}, {0, 0}};
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                if (mask.at(x, y).A == 0) continue;
                ASSERT_TRUE(box.Contains({x, y})) << c.name << ": " << x << "," << y << " outside the box";
                covered = {{std::min(covered.Min.X, x), std::min(covered.Min.Y, y)},
                           {std::max(covered.Max.X, x + 1), std::max(covered.Max.Y, y + 1)}};
            }
        ASSERT_FALSE(covered.Empty()) << c.name;
        // The box of the filled cells' corners is wider than their silhouette, but not by much.
        EXPECT_LT(box.Dx() * box.Dy(), 2 * covered.Dx() * covered.Dy()) << c.name;
        EXPECT_LT(v.inkArea.Dx() * v.inkArea.Dy(), 320 * 200 / 2) << c.name;
    }
}

}  // namespace
}  // namespace kubra::editor::testing
