// The field light over a stage: the hit map, the light's timing over the pose cues, the
// light pass itself and the field export image.
#include "editor/viewport/field_light.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "viewport_fixture.h"

namespace kubra::editor::testing {
namespace {

// A floor of 60 × 40 cells, with a wall six cells high across it at x = 30 when asked.
voxel::Document stage(bool wall) {
    voxel::Document doc = *voxel::New(60, 40, 8);
    for (int64_t y = 0; y < 40; ++y)
        for (int64_t x = 0; x < 60; ++x) doc.Cells.set({x, y, 0}, 1 + (x / 5 + y / 5) % 3);
    if (wall)
        for (int64_t z = 1; z < 7; ++z)
            for (int64_t y = 0; y < 40; ++y) doc.Cells.set({30, y, z}, 4);
    return doc;
}

struct Decoded {
    voxel::Pos cell;
    int face;
};

std::optional<Decoded> decode(base::RGBA c) {
    if (c.A == 0) return std::nullopt;
    return Decoded{{c.R & 127, c.G & 127, c.B & 127}, (c.R >> 7) + 2 * (c.G >> 7) + 4 * (c.B >> 7)};
}

struct FieldLight : ::testing::Test {
    void SetUp() override {
        kubra::testing::requireGraphics();
        ASSERT_TRUE(compiledViewport().fieldShader);
    }

    static orbitViewport stageView(const voxel::Document& doc) {
        orbitViewport v = freshViewport();
        v.game = true;
        v.manualProjection = true;
        v.ortho = true;
        v.yaw = -2.0;
        v.pitch = 0.9;
        v.zoom = 0.9;
        v.upload(doc);
        v.render();
        return v;
    }

    // The canvas pixel that shows the top face of a floor cell.
    static std::array<double, 2> pixelOf(const base::Image& hits, voxel::Pos cell) {
        for (int y = 0; y < hits.Height; ++y)
            for (int x = 0; x < hits.Width; ++x) {
                const auto d = decode(hits.at(x, y));
                if (d && d->cell == cell && d->face == 6) return {x + 0.5, y + 0.5};
            }
        ADD_FAILURE() << "no pixel shows cell " << cell.X << "," << cell.Y << "," << cell.Z;
        return {0, 0};
    }

    static base::Image lit(orbitViewport& v, std::array<double, 2> feet, std::array<double, 2> goal,
                           std::array<double, 3> hue, double travel, double power) {
        engine::Image dst = engine::Image::New(480, 270);
        v.drawPulse(dst, v.surface, feet, goal, hue, travel, power);
        return dst.ReadPixels();
    }
};

TEST_F(FieldLight, HitMapNamesTheCellAndFaceOfEveryPixel) {
    const voxel::Document doc = stage(true);
    orbitViewport v = stageView(doc);
    const base::Image hits = v.hitMap().ReadPixels();
    ASSERT_EQ(hits.Width, 480);
    ASSERT_EQ(hits.Height, 270);
    const voxel::Pos step[7] = {{}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    size_t covered = 0, faces[7] = {};
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x) {
            const base::RGBA c = hits.at(x, y);
            const auto d = decode(c);
            if (!d) {
                ASSERT_EQ(c, (base::RGBA{0, 0, 0, 0})) << x << "," << y;
                continue;
            }
            ASSERT_EQ(c.A, 255);
            ASSERT_TRUE(d->face >= 1 && d->face <= 6) << x << "," << y;
            ASSERT_TRUE(doc.Cells.contains(d->cell)) << x << "," << y;
            const voxel::Pos s = step[d->face];
            EXPECT_FALSE(doc.Cells.contains({d->cell.X + s.X, d->cell.Y + s.Y, d->cell.Z + s.Z})) << x << "," << y;
            ++covered;
            ++faces[d->face];
        }
    EXPECT_GT(covered, 20000u);
    EXPECT_GT(faces[6], 10000u) << "the floor from above";
    // Reused until the next dirty render, then made anew.
    EXPECT_EQ(v.hitMap().ReadPixels().Pix, hits.Pix);
    v.yaw += 0.5;
    v.dirty = true;
    v.render();
    EXPECT_NE(v.hitMap().ReadPixels().Pix, hits.Pix);
}

TEST_F(FieldLight, AStrengthOfZeroGivesBackThePicture) {
    orbitViewport v = stageView(stage(true));
    const base::Image hits = v.hitMap().ReadPixels();
    const auto feet = pixelOf(hits, {10, 20, 0});
    const base::Image base = v.surface.ReadPixels();
    const base::Image out = lit(v, feet, feet, kFireHue, 0.5, 0);
    for (size_t i = 0; i < out.Pix.size(); ++i) ASSERT_LE(std::abs(int(out.Pix[i]) - int(base.Pix[i])), 1) << i / 4;
}

size_t changed(const base::Image& a, const base::Image& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.Pix.size(); i += 4)
        if (std::memcmp(&a.Pix[i], &b.Pix[i], 4) != 0) ++n;
    return n;
}

TEST_F(FieldLight, LightsTheStageAroundTheFeetInItsHue) {
    orbitViewport v = stageView(stage(false));
    const base::Image hits = v.hitMap().ReadPixels();
    const base::Image base = v.surface.ReadPixels();
    const auto feet = pixelOf(hits, {10, 20, 0});
    const base::Image fire = lit(v, feet, feet, kFireHue, 0, 1.5), ice = lit(v, feet, feet, kIceHue, 0, 1.5);
    EXPECT_GT(changed(fire, base), 1000u);
    EXPECT_NE(fire.Pix, ice.Pix);
    // Fire warms: red gains more than blue; ice the other way.
    long fireRed = 0, fireBlue = 0, iceRed = 0, iceBlue = 0;
    for (size_t i = 0; i < base.Pix.size(); i += 4) {
        fireRed += fire.Pix[i] - base.Pix[i], fireBlue += fire.Pix[i + 2] - base.Pix[i + 2];
        iceRed += ice.Pix[i] - base.Pix[i], iceBlue += ice.Pix[i + 2] - base.Pix[i + 2];
    }
    EXPECT_GT(fireRed, 2 * fireBlue);
    EXPECT_GT(iceBlue, 2 * iceRed);
    // Nothing 32 cells or more from the light changes.
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x) {
            const auto d = decode(hits.at(x, y));
            if (!d) continue;
            const double dx = d->cell.X + 0.5 - 10.5, dy = d->cell.Y + 0.5 - 20.5, dz = d->cell.Z + 1.02 - 6.0;
            if (std::sqrt(dx * dx + dy * dy + dz * dz) < 33) continue;
            ASSERT_EQ(fire.at(x, y), base.at(x, y)) << x << "," << y;
        }
}

TEST_F(FieldLight, FeetOffTheStageOrOffTheCanvasLightNothing) {
    orbitViewport v = stageView(stage(false));
    const base::Image hits = v.hitMap().ReadPixels();
    const base::Image base = v.surface.ReadPixels();
    ASSERT_EQ(hits.at(2, 2).A, 0) << "the corner shows no cell";
    const std::array<double, 2> offStage = {2.5, 2.5};
    const std::array<double, 2> cases[] = {offStage, {-4, 100}, {479.5, -0.5}, {700, 135}};
    for (const auto& feet : cases) EXPECT_EQ(changed(lit(v, feet, feet, kFireHue, 0.5, 1.5), base), 0u) << feet[0];
    // A goal off the canvas counts as none: the light stays above the feet.
    const auto feet = pixelOf(hits, {10, 20, 0});
    EXPECT_EQ(lit(v, feet, {-20, 40}, kIceHue, 0.5, 1.2).Pix, lit(v, feet, feet, kIceHue, 0.5, 1.2).Pix);
    // A goal on the stage moves the light toward it.
    EXPECT_NE(lit(v, feet, pixelOf(hits, {40, 20, 0}), kIceHue, 0.5, 1.2).Pix, lit(v, feet, feet, kIceHue, 0.5, 1.2).Pix);
}

// The wall's cells stand between the light and the floor behind it.
TEST_F(FieldLight, TheStagesCellsShadowTheLight) {
    orbitViewport open = stageView(stage(false)), walled = stageView(stage(true));
    const base::Image openHits = open.hitMap().ReadPixels(), walledHits = walled.hitMap().ReadPixels();
    const auto feet = pixelOf(openHits, {24, 20, 0});
    ASSERT_EQ(pixelOf(walledHits, {24, 20, 0}), feet);
    const auto behind = pixelOf(openHits, {33, 20, 0});
    const base::Image a = lit(open, feet, feet, kIceHue, 0, 2), b = lit(walled, feet, feet, kIceHue, 0, 2);
    const int x = int(behind[0]), y = int(behind[1]);
    ASSERT_EQ(decode(walledHits.at(x, y))->cell, (voxel::Pos{33, 20, 0})) << "the wall hides the probe";
    const base::Image openBase = open.surface.ReadPixels(), walledBase = walled.surface.ReadPixels();
    const int openGain = a.at(x, y).B - openBase.at(x, y).B, walledGain = b.at(x, y).B - walledBase.at(x, y).B;
    EXPECT_GT(openGain, 8);
    // A shadowed point keeps 0.06 of the light.
    EXPECT_LT(walledGain * 5, openGain);
}

// The light pass run over every pixel of the canvas, as a reference for the bounded one.
base::Image wholePass(orbitViewport& v, const engine::Image& dst, std::array<double, 2> feet,
                      std::array<double, 2> goal, std::array<double, 3> hue, double travel, double power) {
    const engine::Image& map = v.hitMap();
    engine::DrawTrianglesShaderOptions opts;
    opts.Uniforms = {
        {"Feet", {float(feet[0]), float(feet[1])}},
        {"Goal", {float(goal[0]), float(goal[1])}},
        {"Hue", {float(hue[0]), float(hue[1]), float(hue[2])}},
        {"Travel", {float(travel)}},
        {"Power", {float(power)}},
        {"Volume", {float(v.dimensions[0]), float(v.dimensions[1]), float(v.dimensions[2])}},
        {"Atlas", {float(v.atlasSide)}},
    };
    opts.Images = {&v.surface, &map, &v.atlas};
    const engine::Vertex q[4] = {{0, 0, 0, 0}, {480, 0, 480, 0}, {0, 270, 0, 270}, {480, 270, 480, 270}};
    static const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    engine::Image out = dst;
    out.DrawTrianglesShader(q, idx, v.fieldShader, opts);
    return out.ReadPixels();
}

// The pass runs only where a pulse can reach, and gives the same bytes as one over the whole
// canvas, over an empty picture or one that already holds something.
TEST_F(FieldLight, TheBoundedPassGivesTheSameBytesAsAWholeOne) {
    orbitViewport v = stageView(stage(true));
    const base::Image hits = v.hitMap().ReadPixels();
    const auto centre = pixelOf(hits, {10, 20, 0}), wall = pixelOf(hits, {29, 20, 0}),
               corner = pixelOf(hits, {0, 0, 0}), far = pixelOf(hits, {59, 39, 0});
    struct Case {
        const char* what;
        std::array<double, 2> feet, goal;
        double travel, power;
    };
    const Case cases[] = {
        {"above the feet", centre, centre, 0, 1.5},
        {"by the wall", wall, wall, 0, 2},
        {"the stage's corner", corner, corner, 0, 1.2},
        {"travelling across the stage", centre, far, 0.5, 1.2},
        {"arrived", corner, far, 1, 2.6},
        {"a negative strength", centre, centre, 0, -0.5},
        {"off the stage", {2.5, 2.5}, centre, 0.5, 1.5},
        {"no strength", centre, centre, 0.5, 0},
    };
    engine::Image cleared = engine::Image::New(480, 270), filled = engine::Image::New(480, 270);
    for (const Case& c : cases) {
        for (engine::Image* dst : {&cleared, &filled}) {
            if (dst == &cleared) dst->Clear();
            else dst->Fill({40, 90, 160, 128});
            const base::Image want = wholePass(v, *dst, c.feet, c.goal, kIceHue, c.travel, c.power);
            if (dst == &cleared) dst->Clear();
            else dst->Fill({40, 90, 160, 128});
            v.drawPulse(*dst, v.surface, c.feet, c.goal, kIceHue, c.travel, c.power);
            EXPECT_EQ(changed(dst->ReadPixels(), want), 0u) << c.what << (dst == &cleared ? "" : ", over a picture");
        }
    }
    // A light above the stage's middle reaches only part of the canvas; one off the stage or
    // without strength reaches none.
    const engine::Rect near = v.pulseReach(centre, centre, kIceHue, 0, 1.5);
    EXPECT_FALSE(near.Empty());
    EXPECT_LT(near.Dx() * near.Dy(), 480 * 270 / 2);
    EXPECT_TRUE(near.Contains(engine::Point{int(centre[0]), int(centre[1])}));
    EXPECT_TRUE(v.pulseReach({2.5, 2.5}, centre, kIceHue, 0.5, 1.5).Empty());
    EXPECT_TRUE(v.pulseReach(centre, centre, kIceHue, 0.5, 0).Empty());
    EXPECT_TRUE(v.pulseReach(centre, centre, {0, 0, 0}, 0.5, 1.5).Empty());
}

// The bound is read from the hit map of the present picture, not an earlier one.
TEST_F(FieldLight, TheReachFollowsTheCamera) {
    orbitViewport v = stageView(stage(false));
    const auto before = pixelOf(v.hitMap().ReadPixels(), {10, 20, 0});
    const engine::Rect first = v.pulseReach(before, before, kFireHue, 0, 1.5);
    v.yaw += 0.8;
    v.dirty = true;
    v.render();
    const base::Image hits = v.hitMap().ReadPixels();
    const auto after = pixelOf(hits, {10, 20, 0});
    EXPECT_NE(v.pulseReach(after, after, kFireHue, 0, 1.5), first);
    const base::Image want = wholePass(v, engine::Image::New(480, 270), after, after, kFireHue, 0, 1.5);
    EXPECT_EQ(changed(lit(v, after, after, kFireHue, 0, 1.5), want), 0u);
}

TEST(Pulse, FollowsTheCueOfItsSegment) {
    const std::vector<poseCue> frames = {
        {2, ""}, {2, "anticipation"}, {1, ""}, {3, "release"}, {1, "impact"}, {0, "recovery"}, {1, ""}, {2, ""},
    };
    struct Case { int64_t index; double fraction; lightPulse want; const char* what; };
    const Case cases[] = {
        // Frames 0 holds 2 before the first cue: an uncued start with a later cue.
        {0, 0.5, {0, 0.25 * (1.0 / 2)}, "uncued before a cue"},
        // Anticipation over frames 1–2 (holds 2 + 1): half of frame 2 is 2.5 of 3.
        {2, 0.5, {0, 0.25 + 1.16 * (2.5 / 3) * (2.5 / 3)}, "anticipation"},
        {3, 0.5, {0.25, 1.52}, "release"},
        {4, 0.25, {1, 1.2 + 1.1 * 0.75 * 0.75}, "impact"},
        // Recovery's hold of 0 counts 1; it runs over frames 5–7 (1 + 1 + 2).
        {5, 1.0, {1, 1.2 * 0.75 * 0.75}, "recovery, a hold of 0"},
        {7, 1.0, {1, 0}, "recovery's end"},
    };
    for (const auto& c : cases) {
        const lightPulse p = pulse(frames, c.index, 8, c.fraction);
        EXPECT_NEAR(p.travel, c.want.travel, 1e-12) << c.what;
        EXPECT_NEAR(p.power, c.want.power, 1e-12) << c.what;
    }
    // No cue at all, or an uncued tail after the last cue: a steady glow.
    const std::vector<poseCue> plain = {{1, ""}, {3, ""}};
    EXPECT_NEAR(pulse(plain, 1, 2, 0.5).power, 0.95, 1e-12);
    EXPECT_NEAR(pulse(plain, 1, 2, 0.5).travel, 0, 1e-12);
    // Poses beyond the list hold 1 without a cue.
    EXPECT_NEAR(pulse({}, 3, 5, 0.5).power, 0.95, 1e-12);
}

TEST(FieldImage, CarriesTheHitMapAndTheHeightOfEachColumn) {
    voxel::Document doc = *voxel::New(4, 3, 9);
    doc.Cells.set({0, 0, 0}, 1);
    doc.Cells.set({1, 2, 5}, 1);
    doc.Cells.set({1, 2, 2}, 1);
    doc.Cells.set({3, 1, 8}, 1);
    base::Image hits(480, 270);
    hits.set(7, 9, {1, 2, 131, 255});
    const base::Image img = fieldImage(hits, doc);
    ASSERT_EQ(img.Width, 480);
    ASSERT_EQ(img.Height, 398);
    EXPECT_EQ(img.at(7, 9), (base::RGBA{1, 2, 131, 255}));
    EXPECT_EQ(img.at(0, 270), (base::RGBA{1, 0, 0, 255})) << "a cell at height 0";
    EXPECT_EQ(img.at(1, 272), (base::RGBA{6, 0, 0, 255})) << "the highest cell of the column";
    EXPECT_EQ(img.at(3, 271), (base::RGBA{9, 0, 0, 255}));
    EXPECT_EQ(img.at(2, 270), (base::RGBA{0, 0, 0, 0})) << "an empty column";
}

}  // namespace
}  // namespace kubra::editor::testing
