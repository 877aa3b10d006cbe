/*
 * Checks the orbit viewport at two levels. The plain TEST cases drive a default-constructed
 * orbitViewport, or free functions, on the CPU and look at yaw, uniforms, sizes and the two marks:
 * dirty asks for a new model pass, inkDirty only for recomposing the ink. The Gpu cases take a
 * viewport over shaders compiled once for the process, set its state, upload a document, render,
 * and only then read pixels back from surface, inkMask or backdrop. Tests that override uniforms
 * call march directly instead of render. Most expectations compare exact bytes, so a change in a
 * shader or in a default shows up here.
 */
#include <cmath>
#include <numbers>

#include "editor/viewport/looks.h"
#include "studio/starter_models.h"
#include "viewport_fixture.h"

namespace kubra::editor::testing {
namespace {

// Only a whole name matches: "Toon" is the beginning of more than one look's name and still gives
// nullopt. Outline 0 stands for the look's own ink, so effectiveOutline(0, 9) is 2, while any
// other setting is returned as it is.
TEST(Looks, NamesMatchWithoutRegardToCaseAndEachLookHasItsAutomaticInk) {
    EXPECT_EQ(lookIndex("quarter"), 7);
    EXPECT_EQ(lookIndex("TOON INK"), 9);
    EXPECT_EQ(lookIndex("Toon"), std::nullopt);
    EXPECT_EQ(kLooks[0].Description, "パレットの色を確認");
    EXPECT_EQ(kLooks[15].Description, "減色とディザリング");
    // 0 none, 1 Solid, 2 Brush, 3 Voxel, 4 Tone, by look.
    const int autoInk[16] = {0, 0, 0, 1, 0, 2, 3, 1, 4, 2, 4, 2, 0, 0, 0, 3};
    for (int look = 0; look < 16; ++look) {
        EXPECT_EQ(effectiveOutline(0, look), autoInk[look]) << kLookNames[size_t(look)];
        EXPECT_EQ(effectiveOutline(4, look), 4) << "a chosen style wins over the look's";
        // Look 2 and looks 7 to 15 are the orthographic ones; the projection tests below rely on
        // this split.
        EXPECT_EQ(kLooks[size_t(look)].Orthographic, look == 2 || look >= 7) << look;
    }
}

// NaN passes through instead of turning into one of the limits, so a caller cannot count on the
// clamp for a finite result.
TEST(Looks, ClampFloatKeepsNaN) {
    EXPECT_EQ(clampFloat(5, 0.56, 3.8), 3.8);
    EXPECT_EQ(clampFloat(-1, 0.56, 3.8), 0.56);
    EXPECT_EQ(clampFloat(1, 0.56, 3.8), 1);
    EXPECT_TRUE(std::isnan(clampFloat(std::nan(""), 0, 1)));
}

TEST(OrbitInput, DragTurnsAndTiltsWithinLimitsAndTheWheelZooms) {
    const engine::Rect stage = engine::MakeRect(10, 10, 110, 110);
    orbitViewport v;
    v.dirty = false;
    // LeftPressed marks the frame in which the button goes down and is what starts a drag; the
    // later frames carry LeftDown alone and continue it.
    v.input(stage, {.Cursor = {50, 50}, .LeftDown = true, .LeftPressed = true});
    EXPECT_TRUE(v.dragging);
    EXPECT_FALSE(v.dirty) << "a press alone moves nothing";
    // Far to the left: yaw grows past π and wraps, staying within [−π, π].
    v.yaw = 3.1;
    // Ten pixels to the left at 0.012 radians a pixel add 0.12: 3.1 + 0.12 = 3.22 exceeds π, so a
    // full turn comes off and yaw ends near -3.063.
    v.input(stage, {.Cursor = {40, 50}, .LeftDown = true});
    EXPECT_NEAR(v.yaw, 3.1 + 0.12 - 2 * std::numbers::pi, 1e-12);
    EXPECT_TRUE(v.dirty);
    // The pointer may leave the stage while the drag goes on; pitch stops at 1.43.
    v.input(stage, {.Cursor = {40, 900}, .LeftDown = true});
    EXPECT_EQ(v.pitch, 1.43);
    v.input(stage, {.Cursor = {40, -900}, .LeftDown = true});
    EXPECT_EQ(v.pitch, -1.43);
    v.input(stage, {.Cursor = {40, -900}, .LeftDown = false});
    EXPECT_FALSE(v.dragging);
    const double yaw = v.yaw;
    // The cursor jumps by hundreds of pixels with the button up; yaw must hold, or the model would
    // turn whenever the pointer merely passes.
    v.input(stage, {.Cursor = {0, 0}, .LeftDown = false});
    EXPECT_EQ(v.yaw, yaw);

    // A press outside, or on the exclusive edge, starts nothing.
    v.input(stage, {.Cursor = {110, 50}, .LeftDown = true, .LeftPressed = true});
    EXPECT_FALSE(v.dragging);

    // The wheel multiplies zoom by exp(-0.12 * WheelY), so a positive step moves closer. A hundred
    // steps give a factor of about e^-12, which stops at the limit 0.56; a hundred steps back stop
    // at 3.8.
    v.input(stage, {.Cursor = {50, 50}, .WheelY = 100});
    EXPECT_EQ(v.zoom, 0.56);
    v.input(stage, {.Cursor = {50, 50}, .WheelY = -100});
    EXPECT_EQ(v.zoom, 3.8);
    v.input(stage, {.Cursor = {50, 50}, .WheelY = 1});
    EXPECT_NEAR(v.zoom, 3.8 * std::exp(-0.12), 1e-12);
    v.input(stage, {.Cursor = {500, 50}, .WheelY = 1});
    EXPECT_NEAR(v.zoom, 3.8 * std::exp(-0.12), 1e-12) << "the wheel outside the stage";
}

TEST(OrbitCamera, FramesByTheModelOrByAFittedSpan) {
    orbitViewport v;
    v.dimensions = {16, 16, 16};
    v.yaw = 0;
    v.pitch = 0;
    v.zoom = 1;
    auto u = v.uniforms();
    // The default framing comes from the model's diagonal: sqrt(3 * 16²) is about 27.71, times
    // 1.12 about 31.04. At yaw and pitch 0 the camera stands that far from the centre (8, 8, 8)
    // along +X.
    const double D = 1.12 * std::sqrt(3.0 * 256);
    EXPECT_NEAR(u["Camera"][0], 8 + D, 1e-9);
    EXPECT_NEAR(u["Camera"][2], 8, 1e-9);
    // The vector comparison goes by value, and negative zero equals zero, so the sign of the two
    // zero components does not matter.
    EXPECT_EQ(u["Forward"], (std::vector<double>{-1, -0, -0}));
    EXPECT_NEAR(u["OrthoScale"][0], 0.82 * D, 1e-9);
    EXPECT_EQ(u["CleanStage"][0], 1);
    EXPECT_EQ(u["GroundScale"][0], 1);

    // A portrait target with a fitted span frames the model by its width.
    v.fitSpan = 10;
    v.focus = {1, 2, 3};
    // The fitted span counts as 1.3 * 10 = 13 units. The target is twice as high as wide, so the
    // scale doubles to 26 to keep the span inside the width; the landscape target below needs no
    // such factor and stays at 13.
    v.target = {100, 200};
    u = v.uniforms();
    EXPECT_NEAR(u["OrthoScale"][0], 0.82 * 26, 1e-9);
    EXPECT_EQ(u["Focus"], (std::vector<double>{1, 2, 3}));
    v.target = {200, 100};
    EXPECT_NEAR(v.uniforms()["OrthoScale"][0], 0.82 * 13, 1e-9);

    // An orthographic camera stands at least the span away, on the desk the model's size.
    v.zoom = 0.56;
    // Look 7 is orthographic, where distance does not change the apparent size. Scaled by the
    // zoom, the distance would be 13 * 0.56 = 7.28, close enough for the camera to get into the
    // model; the floor of 13 prevents that, and on the desk the floor is D instead.
    v.setLook(7);
    EXPECT_NEAR(v.uniforms()["Camera"][0], 1 + 13, 1e-9);
    v.desk = true;
    EXPECT_NEAR(v.uniforms()["Camera"][0], 1 + D, 1e-9);

    v.dimensions = {100, 40, 8};
    EXPECT_EQ(v.uniforms()["GroundScale"][0], 4);
}

TEST(OrbitCamera, SamplesAndOffsetFollowTheLookAndFinish) {
    orbitViewport v;
    v.offset = {3, -5};
    v.setLook(1);
    EXPECT_EQ(v.samples(), 1);
    EXPECT_EQ(v.uniforms()["Offset"], (std::vector<double>{3, -5}));
    v.setLook(7);
    EXPECT_EQ(v.samples(), 2);
    // Offset is given in target pixels but the shader works in rendered ones, so it is multiplied
    // by samples(): at two samples (3, -5) becomes (6, -10). Without the factor the picture would
    // shift by half the distance.
    EXPECT_EQ(v.uniforms()["Offset"], (std::vector<double>{6, -10}));
    v.finish = 1;
    EXPECT_EQ(v.samples(), 1);
    EXPECT_EQ(v.uniforms()["Finish"][0], 1);
    v.finish = 0;
    EXPECT_EQ(v.uniforms()["Finish"][0], 0);

    EXPECT_TRUE(v.orthographic());
    v.manualProjection = true;
    EXPECT_FALSE(v.orthographic()) << "the user's choice, held in ortho";
    v.manualProjection = false;
    // Game mode also takes the projection from ortho and not from the look: look 2 is orthographic
    // by itself, yet the result is false because ortho is unset.
    v.game = true;
    v.setLook(2);
    EXPECT_FALSE(v.orthographic());
}

TEST(OrbitState, SettersMarkOnlyWhatChanged) {
    orbitViewport v;
    v.dirty = v.inkDirty = false;
    // Outline 0 on look 1 means no ink, so the model is drawn straight to the surface. Any ink
    // needs the model pass in an image of its own, hence both marks.
    v.setOutline(1);  // look 1: from none to Solid leaves the single pass
    EXPECT_TRUE(v.dirty);
    EXPECT_TRUE(v.inkDirty);
    v.dirty = v.inkDirty = false;
    v.setOutline(2);  // Solid to Brush only recomposes
    EXPECT_FALSE(v.dirty);
    EXPECT_TRUE(v.inkDirty);
    v.dirty = v.inkDirty = false;
    v.setOutline(2);
    EXPECT_FALSE(v.inkDirty);

    v.setLook(9);
    v.dirty = v.inkDirty = false;
    // The automatic ink of look 9 is 2, the same as the style chosen before, so the effective
    // style stays the same. The setter compares the stored setting, which is why inkDirty is set
    // all the same.
    v.setOutline(0);
    EXPECT_FALSE(v.dirty) << "looks 7–15 always compose";
    EXPECT_TRUE(v.inkDirty);

    struct Case { int in, want; };
    // The cases build on each other: -3 is clamped to 0, the next 0 then changes nothing and must
    // leave inkDirty unset, and 20 is clamped to 8.
    for (const auto& c : {Case{-3, 0}, Case{0, 0}, Case{5, 5}, Case{20, 8}}) {
        v.inkDirty = false;
        const int before = v.inkWidth;
        v.setInkWidth(c.in);
        EXPECT_EQ(v.inkWidth, c.want);
        EXPECT_EQ(v.inkDirty, before != c.want);
    }
    EXPECT_FALSE(v.dirty) << "the ink width never re-renders the model";

    v.dirty = false;
    // These calls repeat the values already held, light 0 and toon 100 and 50 being the defaults,
    // and look 16 is one past the last and is ignored. None of them may cost a new render.
    v.setLight(0);
    v.setToon(100, 50);
    v.setLook(9);
    v.setLook(16);
    EXPECT_FALSE(v.dirty);
    EXPECT_EQ(v.look, 9);
    v.setToon(100, 40);
    EXPECT_TRUE(v.dirty);
    EXPECT_TRUE(v.setLook("pixel flat"));
    EXPECT_EQ(v.look, 6);
    // An unknown name returns false and leaves the look as it was.
    EXPECT_FALSE(v.setLook("Pixel"));
    EXPECT_EQ(v.look, 6);
}

TEST(OrbitState, SizesFollowTheTargetExceptInGameMode) {
    orbitViewport v;
    v.dirty = false;
    v.resize({640, 360});
    EXPECT_EQ(v.surfaceSize(), (engine::Point{640, 360}));
    EXPECT_TRUE(v.dirty);
    // A target with a zero side cannot be rendered, so the size falls back to 480 by 270. Game
    // mode uses that same size and ignores resize, which is why the target keeps its old value
    // below.
    v.target = {0, 300};
    EXPECT_EQ(v.surfaceSize(), (engine::Point{480, 270}));
    v.game = true;
    v.resize({100, 100});
    EXPECT_EQ(v.target, (engine::Point{0, 300}));
    EXPECT_EQ(v.surfaceSize(), (engine::Point{480, 270}));
}

struct Gpu : ::testing::Test {
    void SetUp() override {
        kubra::testing::requireGraphics();
        // A failed compile leaves an empty viewport in the shared static, and its error is
        // reported only once. This assertion makes each later test stop in SetUp, before its body
        // would draw without a shader.
        ASSERT_TRUE(compiledViewport().shader);
    }
};

// Each channel holds a cell coordinate and one bit of the face code (−X … +Z = 1 … 6).
TEST_F(Gpu, TheSurfacePassCodesCellAndFace) {
    // Red carries bit 0 of the face code, green bit 1 and blue bit 2, each as 128 on top of the
    // coordinate. The top face is 6, binary 110, so green and blue get 128; -Y is 3, binary 011,
    // so red and green do. Coordinates stay below 128, which leaves the high bit free.
    struct Case { const char* name; voxel::Pos cell; double yaw, pitch; base::RGBA want; };
    const Case cases[] = {
        {"top face of an inner cell", {5, 6, 7}, -2.19, 1.43, {5, 6 + 128, 7 + 128, 255}},
        // Entered straight through the bounds' +X side: the normal is that face.
        {"+X face of a boundary cell", {9, 6, 7}, 0, 0, {9, 6 + 128, 7, 255}},
        {"-Y face of a boundary cell", {4, 0, 3}, -std::numbers::pi / 2, 0.2, {4 + 128, 0 + 128, 3, 255}},
    };
    for (const auto& c : cases) {
        voxel::Document doc = *voxel::New(10, 10, 10);
        // The value 0 is a filled cell, not an empty one.
        doc.Cells.set(c.cell, 0);
        orbitViewport v = freshViewport();
        v.upload(doc);
        v.resize({64, 64});
        // A span of two cells focused on the centre of the only filled cell puts that cell under
        // the middle pixel (32, 32), so the test reads exactly the face the camera looks at.
        v.fitSpan = 2;
        v.focus = {c.cell.X + 0.5, c.cell.Y + 0.5, c.cell.Z + 0.5};
        v.yaw = c.yaw;
        v.pitch = c.pitch;
        v.manualProjection = true;
        v.ortho = true;
        UniformMap u = v.uniforms();
        // The extra uniform makes the march write the cell and face codes instead of a lit colour.
        // It is set on a copy, so the viewport's own state is untouched.
        u["SurfacePass"] = {1};
        engine::Image img = engine::Image::New(64, 64);
        v.march(img, u);
        EXPECT_EQ(img.ReadPixels().at(32, 32), c.want) << c.name;
    }
}

// The march steps over cells outside the filled box without reading them; that must not
// change a single pixel against a march that reads every cell.
TEST_F(Gpu, SkippingEmptySpaceChangesNoPixel) {
    const voxel::Document models[] = {voxel::Sample(), studio::harborCat()};
    for (const auto& doc : models) {
        for (int look : {0, 1, 4, 5}) {
            for (bool ortho : {false, true}) {
                orbitViewport v = freshViewport();
                v.upload(doc);
                v.setLook(look);
                v.manualProjection = true;
                v.ortho = ortho;
                v.zoom = 0.7;
                UniformMap u = v.uniforms();
                engine::Image skipped = engine::Image::New(240, 160), full = engine::Image::New(240, 160);
                v.march(skipped, u);
                // Both limits are inclusive cell indices, hence Size - 1. Stretching the box over
                // the whole document leaves nothing to skip, and since every other uniform is
                // reused, the two pictures can differ only through the skipping.
                u["FilledMin"] = {0, 0, 0};
                u["FilledMax"] = {double(doc.Size[0] - 1), double(doc.Size[1] - 1), double(doc.Size[2] - 1)};
                v.march(full, u);
                EXPECT_EQ(skipped.ReadPixels().Pix, full.ReadPixels().Pix) << "look " << look << " ortho " << ortho;
            }
        }
    }
}

TEST_F(Gpu, WithoutTheCleanStagePaperLooksLeaveTheModelPassTransparent) {
    // Both looks have an automatic ink, 1 and 3, so they take the composed path without a chosen
    // outline and inkMask is there to read.
    for (int look : {3, 6}) {
        orbitViewport v = freshViewport();
        v.natural = true;
        v.resize({120, 80});
        v.setLook(look);
        v.upload(voxel::Sample());
        v.render();
        EXPECT_FALSE(v.backdrop) << "paper comes from the compositor";
        const base::Image mask = v.inkMask.ReadPixels();
        EXPECT_EQ(mask.at(0, 79).A, 0) << "no ground under look " << look;
        EXPECT_EQ(mask.at(60, 40).A, 255);
        EXPECT_EQ(v.surface.ReadPixels().at(0, 79).A, 255) << "paper fills the rest";
    }
}

TEST_F(Gpu, DerivedViewportsShareTheShaders) {
    orbitViewport main = freshViewport();
    main.setOutline(2);
    orbitViewport d = derivedViewport(main);
    // Equal program handles show that the derived viewport reuses the compiled shaders instead of
    // building its own.
    EXPECT_EQ(d.shader.program(), main.shader.program());
    EXPECT_EQ(d.outline.program(), main.outline.program());
    EXPECT_EQ(d.backgroundShader.program(), main.backgroundShader.program());
    EXPECT_EQ(d.paperShader.program(), main.paperShader.program());
    // The outline carries over from the main viewport, while look 7, ink width 1 and the game
    // projection are set by the derivation.
    EXPECT_EQ(d.line, 2);
    EXPECT_EQ(d.look, 7);
    EXPECT_EQ(d.inkWidth, 1);
    EXPECT_TRUE(d.game && d.ortho);
    d.upload(studio::harborCat());
    d.render();
    EXPECT_EQ(d.surface.Width(), 480);
}

// Counts the pixels whose alpha is exactly a. Pix holds four bytes a pixel with alpha last, so the
// loop starts at 3 and steps by 4.
int countAlpha(const base::Image& img, uint8_t a) {
    int n = 0;
    for (size_t i = 3; i < img.Pix.size(); i += 4) n += img.Pix[i] == a;
    return n;
}

TEST_F(Gpu, GameModeKeepsEmptyPixelsTransparentOnBothPaths) {
    // Look 1 has no ink and takes the single pass; look 3 composes because of its automatic ink,
    // and look 7 always composes.
    for (int look : {1, 3, 7}) {
        orbitViewport v = freshViewport();
        v.game = true;
        v.setLook(look);
        v.upload(studio::harborCat());
        v.render();
        const base::Image img = v.surface.ReadPixels();
        ASSERT_EQ(img.Width, 480);
        ASSERT_EQ(img.Height, 270);
        EXPECT_EQ(img.at(0, 0).A, 0) << look;
        EXPECT_EQ(img.at(479, 269).A, 0) << look;
        EXPECT_GT(countAlpha(img, 255), 2000) << look << ": the model shows";
        // The picture has 480 * 270 = 129600 pixels, so nearly half of them must be fully
        // transparent. Partly covered edge pixels count in neither total.
        EXPECT_GT(countAlpha(img, 0), 60000) << look;
    }
}

// Pixels of the composed picture against the backdrop and the model pass.
TEST_F(Gpu, InkStaysOutsideTheSilhouetteAndWithinEightPixels) {
    for (int style = 1; style <= 4; ++style) {
        orbitViewport v = freshViewport();
        v.resize({200, 160});
        v.setOutline(style);
        // 20 is clamped to 8, the widest line, which gives the reach tested below.
        v.setInkWidth(20);
        v.upload(voxel::Sample());
        v.render();
        const base::Image out = v.surface.ReadPixels(), mask = v.inkMask.ReadPixels(), back = v.backdrop.ReadPixels();
        // The Voxel style snaps its sampling point to blocks, which moves it by up to two pixels.
        const int reach = style == 3 ? 10 : 8;
        int inked = 0;
        for (int y = 0; y < out.Height; ++y) {
            for (int x = 0; x < out.Width; ++x) {
                const base::RGBA o = out.at(x, y);
                if (mask.at(x, y).A == 255) {
                    // ASSERT leaves the test at the first wrong pixel; an EXPECT here could print
                    // thousands of failures.
                    ASSERT_EQ(o, mask.at(x, y)) << "ink over the model at " << x << "," << y;
                    continue;
                }
                // Searches the square of 2 * reach + 1 pixels a side, 17 for most styles and 21
                // for Voxel, for any trace of the model. The search starts at distance 0 too, so a
                // partly covered pixel counts as near.
                bool near = false;
                for (int dy = -reach; dy <= reach && !near; ++dy)
                    for (int dx = -reach; dx <= reach && !near; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        // The bounds come first so that short-circuiting keeps at() from being
                        // called outside the image.
                        near = sx >= 0 && sy >= 0 && sx < out.Width && sy < out.Height && mask.at(sx, sy).A > 0;
                    }
                if (!near) {
                    ASSERT_EQ(o, back.at(x, y)) << "style " << style << ": ink reaches " << x << "," << y;
                } else if (o != back.at(x, y)) {
                    ++inked;
                }
            }
        }
        EXPECT_GT(inked, 300) << "style " << style << " drew a line";
    }
}

TEST_F(Gpu, NoInkWidthLeavesTheBackdropAroundTheModel) {
    orbitViewport v = freshViewport();
    v.resize({200, 160});
    v.setOutline(1);
    // The outline stays chosen, so the composed path still runs and fills inkMask and backdrop;
    // only the line has no width.
    v.setInkWidth(0);
    v.upload(voxel::Sample());
    v.render();
    const base::Image out = v.surface.ReadPixels(), mask = v.inkMask.ReadPixels(), back = v.backdrop.ReadPixels();
    for (int y = 0; y < out.Height; ++y)
        for (int x = 0; x < out.Width; ++x)
            if (mask.at(x, y).A == 0) {
                ASSERT_EQ(out.at(x, y), back.at(x, y)) << x << "," << y;
            }
}

TEST_F(Gpu, ReplacingTheModelRebuildsTheAtlasWithoutLeaks) {
    orbitViewport v = freshViewport();
    v.resize({96, 64});
    v.upload(voxel::Sample());
    v.render();
    const base::Image sample = v.surface.ReadPixels();
    v.upload(studio::harborCat());
    EXPECT_TRUE(v.dirty);
    v.render();
    EXPECT_NE(v.surface.ReadPixels().Pix, sample.Pix) << "the next frame shows the new model";

    v.setLook(3);  // the ink path's images too
    v.render();
    // The baseline is taken after a render with the cat in look 3, once the images of the ink path
    // exist. Taken earlier, their first creation would look like a leak.
    const engine::ResourceCounts before = engine::LiveResources();
    // The sizes run through 4 to 12 by 5 to 8 by 6, so the atlas keeps changing, and the look
    // alternates between the ink path and the single pass.
    for (int i = 0; i < 100; ++i) {
        voxel::Document doc = *voxel::New(4 + i % 9, 5 + i % 4, 6);
        doc.Cells.set({0, 0, 0}, 1);
        if (i % 3 == 0) doc.Materials[1] = voxel::Material::Metal;
        v.upload(doc);
        v.setLook(i % 2 ? 1 : 3);
        v.render();
    }
    // The loop ends on look 1 with a small model. The counts can be compared only after going back
    // to the model and look of the baseline.
    v.upload(studio::harborCat());
    v.setLook(3);
    v.render();
    EXPECT_EQ(engine::LiveResources(), before);
}

TEST_F(Gpu, AModelOfTheLargestSizeUploadsAndRenders) {
    voxel::Document doc = *voxel::New(128, 128, 128);
    // A full slab twelve layers high with a checkerboard of 16-cell squares: x = 20, y = 0 gives 1
    // + (1 + 0) % 2 = 2.
    for (int64_t z = 0; z < 12; ++z)
        for (int64_t y = 0; y < 128; ++y)
            for (int64_t x = 0; x < 128; ++x) doc.Cells.set({x, y, z}, 1 + (x / 16 + y / 16) % 2);
    // A single cell in the far corner stretches the filled box to the whole document and uses the
    // last index on each axis.
    doc.Cells.set({127, 127, 127}, 3);
    orbitViewport v = freshViewport();
    v.resize({160, 100});
    v.upload(doc);
    // The atlas is a square with room for 128³ = 2097152 cells: 1448² = 2096704 is too small,
    // 1449² = 2099601 is enough.
    EXPECT_EQ(v.atlasSide, 1449);
    v.render();
    const base::Image img = v.surface.ReadPixels();
    // The slab fills the middle of the picture, lit like the studio look: far from the
    // stage's grey.
    const base::RGBA mid = img.at(80, 60);
    EXPECT_GT(std::abs(int(mid.R) - int(mid.B)), 20);
}

TEST_F(Gpu, AnEmptyDocumentShowsTheBackgroundAlone) {
    orbitViewport v = freshViewport();
    v.resize({80, 50});
    v.upload(*voxel::New(8, 8, 8));
    v.render();
    const base::Image plain = v.surface.ReadPixels();
    // The outline switches from the single pass to the composed path, and with no model both must
    // give the same bytes.
    v.setOutline(1);
    v.render();
    EXPECT_EQ(v.surface.ReadPixels().Pix, plain.Pix) << "no model, no ink";
    EXPECT_EQ(plain.at(0, 0).A, 255);
}

TEST_F(Gpu, DrawRectCapsTheRenderAt2048PixelsASide) {
    orbitViewport v = freshViewport();
    v.upload(voxel::Sample());
    engine::Image screen = engine::Image::New(64, 64);
    // The longer side is cut from 4096 to 2048 and the other is halved with it, which keeps the
    // proportions. The size follows the rectangle, not the 64-pixel screen it is drawn on.
    v.drawRect(screen, engine::MakeRect(0, 0, 4096, 1024));
    EXPECT_EQ(v.target, (engine::Point{2048, 512}));
    EXPECT_EQ(v.surface.Width(), 2048);
    // A new image removes the first drawing, so alpha 0 outside the small rectangle proves that
    // nothing was drawn there. The rectangle is half-open: 39 and 23 are its last column and row.
    screen = engine::Image::New(64, 64);
    v.drawRect(screen, engine::MakeRect(8, 8, 40, 24));
    EXPECT_EQ(v.surface.Width(), 32);
    EXPECT_EQ(v.surface.Height(), 16);
    // The picture lands in the rectangle and nowhere else.
    const base::Image s = screen.ReadPixels();
    EXPECT_EQ(s.at(8, 8).A, 255);
    EXPECT_EQ(s.at(39, 23).A, 255);
    EXPECT_EQ(s.at(7, 8).A, 0);
    EXPECT_EQ(s.at(40, 23).A, 0);
}

TEST(NoGpu, TheViewportSaysWhyItCannotStart) {
    // The threadsafe style runs the test binary again for the child, so the child does not inherit
    // graphics state or threads from earlier tests, and the changed environment variable stays in
    // the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 1 means that newOrbit succeeded against expectation. The last argument is a
    // pattern searched for in the child's stderr, so the reason after the colon may vary by
    // system.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            auto v = newOrbit();
            if (v) std::exit(1);
            fprintf(stderr, "%s\n", v.error().message().c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "the GPU viewport needs OpenGL 3.3: ");
}

}  // namespace
}  // namespace kubra::editor::testing

namespace kubra::editor::testing {
namespace {

TEST(GameGeometry, MeasuresTheFarthestCornerAndTheLowestLayer) {
    voxel::Document doc = *voxel::New(4, 4, 4);
    doc.Cells.set({1, 1, 1}, 0);
    doc.Cells.set({3, 1, 1}, 0);
    doc.Cells.set({0, 0, 3}, 0);
    const gameGeometry g = measureGame(doc);
    // Cell (0, 0, 3): centre offsets 1.5, 1.5, 1.5 from (2, 2, 2), far corner 2, 2, 2.
    EXPECT_DOUBLE_EQ(g.radius, std::sqrt(12.0));
    // The lowest filled layer is z = 1 with cells at x = 1 and 3, y = 1. They cover x from 1 to 4
    // and y from 1 to 2, so the foot is the middle (2.5, 1.5) at height 1, and the span is the
    // diagonal of that 3 by 1 area. The cell at z = 3 has no part in either.
    EXPECT_EQ(g.foot, (std::array<double, 3>{2.5, 1.5, 1}));
    EXPECT_DOUBLE_EQ(g.span, std::sqrt(9.0 + 1.0));
    // An empty document gives zeros, so code that divides by radius or span has to expect them.
    const gameGeometry none = measureGame(*voxel::New(3, 3, 3));
    EXPECT_EQ(none.radius, 0);
    EXPECT_EQ(none.span, 0);
}

TEST(OrbitState, StageSyncCopiesWhatDiffersAndMarksOnlyThat) {
    orbitViewport src, v;
    src.inkWidth = 6;
    v.dirty = v.inkDirty = false;
    v.syncStageCamera(src);
    EXPECT_FALSE(v.dirty);
    EXPECT_TRUE(v.inkDirty);
    EXPECT_EQ(v.inkWidth, 6);

    src.yaw = 1;
    src.look = 4;
    src.offset = {2, 3};
    src.focus = {1, 2, 3};
    src.light = 2;
    v.dirty = v.inkDirty = false;
    v.syncStageCamera(src);
    EXPECT_TRUE(v.dirty);
    // The ink width was already copied by the first sync, and looks 1 and 4 both have no automatic
    // ink, so nothing about the ink has changed.
    EXPECT_FALSE(v.inkDirty);
    EXPECT_EQ(v.yaw, 1);
    EXPECT_EQ(v.look, 4);
    EXPECT_EQ(v.offset, (engine::Point{2, 3}));
    EXPECT_EQ(v.focus, src.focus);
    EXPECT_EQ(v.light, 2);
}

}  // namespace
}  // namespace kubra::editor::testing

namespace kubra::editor::testing {
namespace {

TEST_F(Gpu, AA4DoublesTheModelPassOfLooksSevenAndUp) {
    for (int finish : {1, 2}) {
        orbitViewport v = freshViewport();
        v.finish = finish;
        v.resize({100, 60});
        v.setLook(7);
        v.upload(voxel::Sample());
        v.render();
        // Only finish 2 keeps an enlarged image: 100 by 60 is rendered at 200 by 120, while the
        // surface stays at the target's size.
        EXPECT_EQ(bool(v.highRes), finish == 2);
        if (v.highRes) {
            EXPECT_EQ(v.highRes.Width(), 200);
            EXPECT_EQ(v.highRes.Height(), 120);
        }
        EXPECT_EQ(v.surface.ReadPixels().at(50, 30).A, 255);
    }
}

// Without a backdrop (natural background) the compositor lays paper under looks 7–15 even
// with no ink; the corner pixel has uv ≈ (0, 0).
TEST_F(Gpu, PaperFillsLooksWithoutABackdrop) {
    // Looks 12 and 13 have no automatic ink, so they show that the paper does not depend on a line
    // being drawn. Look 13 gets the dark paper only through light 2.
    struct Case { int look, light; base::RGBA want; };
    const Case cases[] = {
        {12, 0, {103, 174, 215, 255}},  // the warm paper gradient with its soft glow
        {10, 0, {12, 16, 31, 255}},     // the dark looks' paper
        {13, 2, {12, 16, 31, 255}},     // the studio looks at night
    };
    for (const auto& c : cases) {
        orbitViewport v = freshViewport();
        v.natural = true;
        v.resize({400, 200});
        v.setLook(c.look);
        v.setLight(c.light);
        v.upload(voxel::Sample());
        v.render();
        const base::RGBA got = v.surface.ReadPixels().at(0, 0);
        // Two steps of tolerance per channel allow for rounding differences between graphics
        // drivers; alpha has to be exact.
        EXPECT_NEAR(got.R, c.want.R, 2) << c.look;
        EXPECT_NEAR(got.G, c.want.G, 2) << c.look;
        EXPECT_NEAR(got.B, c.want.B, 2) << c.look;
        EXPECT_EQ(got.A, 255) << c.look;
    }
}

}  // namespace
}  // namespace kubra::editor::testing
