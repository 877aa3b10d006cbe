/*
 * Checks images on the graphics device by drawing into them, reading the pixels back and comparing
 * them with values worked out by hand. A typical test makes a target with New or FromPixels, fills
 * it or draws into it through DrawImage, DrawTriangles or DrawTrianglesShader, then calls
 * ReadPixels, which returns straight alpha whatever blending did in between. Results that may
 * round go through expectNear with a tolerance, while plain moves of opaque texels must match
 * exactly. Values that a byte cannot hold are read with ReadFloats instead. The last test draws no
 * conclusion from pixels and counts live resources around a long loop.
 */
#include "engine/image.h"

#include <cmath>

#include "base/png.h"
#include "engine/game.h"
#include "engine/shader.h"
#include "headless.h"

namespace kubra::engine {
namespace {

using base::RGBA;

// The graphics requirement is met in SetUp, before a test body makes its first image.
struct ImageTest : ::testing::Test {
    void SetUp() override { kubra::testing::requireGraphics(); }
};

// Compares channel by channel with EXPECT, so one call can report several wrong channels and the
// test goes on. The casts to int make the message print numbers where a byte would print as a
// character.
void expectNear(RGBA got, RGBA want, int tol, const char* what) {
    EXPECT_LE(std::abs(got.R - want.R), tol) << what << " R " << int(got.R) << " want " << int(want.R);
    EXPECT_LE(std::abs(got.G - want.G), tol) << what << " G " << int(got.G) << " want " << int(want.G);
    EXPECT_LE(std::abs(got.B - want.B), tol) << what << " B " << int(got.B) << " want " << int(want.B);
    EXPECT_LE(std::abs(got.A - want.A), tol) << what << " A " << int(got.A) << " want " << int(want.A);
}

TEST_F(ImageTest, ReadBackGivesStraightAlphaSoTransparentPixelsKeepTheirColour) {
    struct Case { RGBA c; int tol; };
    // The tolerance is for rounding at partial alpha. If 200 at alpha 128 is held premultiplied it
    // becomes 100, and dividing by the alpha again gives 199. Opaque and fully transparent colours
    // have nothing to lose, so they must come back exactly.
    const Case cases[] = {
        {{200, 100, 50, 255}, 0},
        {{255, 0, 0, 64}, 2},     // a faint red stays red, not dark red
        {{10, 200, 250, 128}, 2},
        {{0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        Image img = Image::New(3, 2);
        img.Fill(c.c);
        const base::Image px = img.ReadPixels();
        ASSERT_EQ(px.Width, 3);
        ASSERT_EQ(px.Height, 2);
        // (2, 1) is the last pixel of a 3 × 2 image, so a fill that stopped short would show here.
        expectNear(px.at(2, 1), c.c, c.tol, "fill");
        // The same colour now goes in through an upload instead of a fill, since the two ways in
        // must agree on straight alpha.
        base::Image up(2, 2, c.c);
        const base::Image back = Image::FromPixels(up).ReadPixels();
        expectNear(back.at(1, 1), c.c, c.tol, "upload");
    }
}

TEST_F(ImageTest, NewImagesAreTransparentAndSizesAreCapped) {
    Image img = Image::New(5, 3);
    const base::Image px = img.ReadPixels();
    for (uint8_t v : px.Pix) ASSERT_EQ(v, 0);
    // An image that cannot be made tests as false rather than throwing. Zero, a negative side and
    // a side of 1048576 pixels are all refused; the height of 4 keeps the last case about its
    // width.
    EXPECT_FALSE(Image::New(0, 10));
    EXPECT_FALSE(Image::New(10, -1));
    EXPECT_FALSE(Image::New(1 << 20, 4)) << "past the GPU's limit";
    Image none = Image::New(1 << 20, 4);
    none.Fill({255, 0, 0, 255});  // a null image ignores drawing
    EXPECT_EQ(none.ReadPixels().Width, 0);
}

TEST_F(ImageTest, TransparentExportKeepsItsColoursThroughPNG) {
    // A soft edge drawn on a transparent image, as a transparent export would be.
    Image img = Image::New(4, 1);
    DrawImageOptions op;
    Image dot = Image::New(1, 1);
    dot.Fill({40, 200, 90, 255});
    // The four columns get a quarter, a half, three quarters and full alpha, which is 64, 128, 191
    // and 255 in bytes.
    for (int x = 0; x < 4; ++x) {
        // The matrix starts afresh in each pass. Translating the old one again would add the
        // shifts up, to 0, 1, 3 and 6.
        op.Geo = GeoM{}.Translate(x, 0);
        op.Color = {1, 1, 1, 0.25f * float(x + 1)};
        img.DrawImage(dot, op);
    }
    auto png = base::EncodePNG(img.ReadPixels());
    ASSERT_TRUE(png);
    auto back = base::DecodePNG(*png);
    ASSERT_TRUE(back);
    for (int x = 0; x < 4; ++x) {
        const RGBA p = back->at(x, 0);
        // 64 × 4 is 256, one more than a byte holds, so the last column takes 1 off. Column 2 is
        // 191 against an expected 192, which the tolerance of 1 allows.
        EXPECT_NEAR(p.A, 64 * (x + 1) - (x == 3 ? 1 : 0), 1);
        // Both alphas are given as 0 so that this compares colour alone. At alpha 64 one
        // premultiplied step is worth about 4 steps of straight colour (255 / 64), so half a step
        // of rounding costs about 2.
        expectNear({p.R, p.G, p.B, 0}, {40, 200, 90, 0}, 3, "colour under alpha");
    }
}

TEST_F(ImageTest, RowsStayInImageOrder) {
    base::Image src(2, 3);
    // Opposite corners of an image that is not square show a flip in either direction. Turned
    // upside down, the blue of (1, 2) would land on (1, 0), which is checked to be empty.
    src.set(0, 0, {255, 0, 0, 255});
    src.set(1, 2, {0, 0, 255, 255});
    const base::Image back = Image::FromPixels(src).ReadPixels();
    EXPECT_EQ(back.at(0, 0), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(back.at(1, 2), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(back.at(1, 0), (RGBA{0, 0, 0, 0}));
}

// An image made from pixels is a target like any other, and pixels that do not fill their
// stated size make no image rather than one read from past their end.
TEST_F(ImageTest, UploadedImagesTakeDrawingAndTornPixelsMakeNone) {
    base::Image src(3, 2, {0, 120, 0, 255});
    Image img = Image::FromPixels(src);
    Image dot = Image::New(1, 1);
    dot.Fill({250, 10, 10, 255});
    DrawImageOptions op;
    // The 1 × 1 dot goes to the last pixel of the 3 × 2 image, and (0, 0) must keep its uploaded
    // colour.
    op.Geo.Translate(2, 1);
    img.DrawImage(dot, op);
    const base::Image back = img.ReadPixels();
    EXPECT_EQ(back.at(0, 0), (RGBA{0, 120, 0, 255}));
    EXPECT_EQ(back.at(2, 1), (RGBA{250, 10, 10, 255}));
    base::Image torn(3, 2);
    // 3 × 2 pixels of four bytes need 24 bytes, so with 8 left the stated size no longer fits the
    // data.
    torn.Pix.resize(8);
    EXPECT_FALSE(Image::FromPixels(torn));
    EXPECT_FALSE(Image::FromPixels(base::Image()));
}

TEST_F(ImageTest, SourceOverBlendsPremultipliedWithStraightColourScale) {
    Image dst = Image::New(4, 4);
    dst.Fill({0, 0, 255, 255});
    Image white = Image::New(4, 4);
    white.Fill({255, 255, 255, 255});
    DrawImageOptions op;
    // The colour scale is straight, so its red of 1 is still to be multiplied by the alpha. That
    // gives red 128 plus half of the blue, also 128. Were it taken as premultiplied already, red
    // would come out as 255.
    op.Color = {1, 0, 0, 0.5f};  // half-transparent red
    dst.DrawImage(white, op);
    expectNear(dst.ReadPixels().at(1, 1), {128, 0, 128, 255}, 1, "red over blue");

    // Over an empty target the premultiplied result is (128, 0, 0, 128), and reading it back
    // divides by the alpha again, so red returns to 255.
    Image clear = Image::New(2, 2);
    clear.DrawImage(white, op);
    expectNear(clear.ReadPixels().at(0, 0), {255, 0, 0, 128}, 1, "red over nothing");
}

TEST_F(ImageTest, CopyBlendReplacesAndDestinationOutErases) {
    Image dst = Image::New(2, 2);
    dst.Fill({0, 255, 0, 255});
    Image src = Image::New(2, 2);
    src.Fill({255, 0, 0, 64});
    DrawImageOptions op;
    // With source-over about three quarters of the green would remain under a source of alpha 64.
    // Copy has to drop it and take the source's alpha as well.
    op.Mode = Blend::Copy;
    dst.DrawImage(src, op);
    expectNear(dst.ReadPixels().at(1, 1), {255, 0, 0, 64}, 2, "copy");

    Image solid = Image::New(2, 2);
    solid.Fill({0, 255, 0, 255});
    // This mode keeps the destination times one minus the source's alpha. The grey of the opaque
    // source therefore does not matter: 255 × (1 − 1) leaves alpha 0.
    op.Mode = Blend::DestinationOut;
    Image opaque = Image::New(2, 2);
    opaque.Fill({9, 9, 9, 255});
    solid.DrawImage(opaque, op);
    EXPECT_EQ(solid.ReadPixels().at(0, 0).A, 0);
}

// An unscaled copy takes each texel exactly, from the source's part to the same place in
// the destination's part, and leaves every pixel outside the destination's part alone.
TEST_F(ImageTest, PlainCopiesTakeEachTexelIntoTheDestinationsPart) {
    // Red tells the column and green the row, so no two texels are alike and a shift by one shows
    // up. Alpha falls from 255 to 69 across the pattern, which makes a copy that blends or rounds
    // visible too.
    base::Image pattern(6, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) pattern.set(x, y, {uint8_t(40 * x + 3), uint8_t(50 * y + 7), 90, uint8_t(255 - 30 * x - 9 * y)});
    const Image source = Image::FromPixels(pattern);
    // The expected texels are read back from the source instead of taken from the pattern. Both
    // sides then have the same rounding behind them and can be compared exactly.
    const base::Image texels = source.ReadPixels();
    struct Case { const char* name; Rect from, into; };
    const Case cases[] = {
        {"whole over whole", MakeRect(0, 0, 6, 5), MakeRect(0, 0, 7, 6)},
        {"a part of the source", MakeRect(1, 2, 4, 5), MakeRect(0, 0, 7, 6)},
        {"into a part of the destination", MakeRect(0, 0, 6, 5), MakeRect(2, 1, 5, 6)},
        {"both parts", MakeRect(2, 1, 6, 4), MakeRect(1, 1, 3, 2)},
    };
    for (const auto& c : cases) {
        Image dst = Image::New(7, 6);
        dst.Fill({0, 0, 255, 255});
        Image into = dst.SubImage(c.into);
        into.DrawImage(source.SubImage(c.from), {.Mode = Blend::Copy});
        const base::Image got = dst.ReadPixels();
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x) {
                // The top left of the source's part lands on the destination's (0, 0), not on the
                // corner of the destination's part, which only clips. In the last case the part
                // from (2, 1) is drawn into (1, 1) to (3, 2), so pixel (1, 1) gets texel (3, 2)
                // and pixel (2, 1) gets texel (4, 2).
                const bool copied = c.into.Contains({x, y}) && x < c.from.Dx() && y < c.from.Dy();
                const RGBA want = copied ? texels.at(c.from.Min.X + x, c.from.Min.Y + y) : RGBA{0, 0, 255, 255};
                const RGBA px = got.at(x, y);
                EXPECT_TRUE(px.R == want.R && px.G == want.G && px.B == want.B && px.A == want.A)
                    << c.name << " at " << x << "," << y;
            }
    }
}

TEST_F(ImageTest, BlendModesFollowPorterDuffOnPremultipliedColours) {
    // Half-transparent red over opaque blue, read back with straight alpha.
    struct Case { const char* name; Blend mode; RGBA want; };
    // The source's alpha is 128 / 255, about 0.502. Source over leaves blue 255 × 0.498 = 127
    // beside red 128. Destination in scales blue and alpha alike, so straight blue stays 255 at
    // alpha 128. In multiply the product of red and blue is black, and just the uncovered share of
    // blue, 127, is left.
    const Case cases[] = {
        {"source over", Blend::SourceOver, {128, 0, 127, 255}},
        {"copy", Blend::Copy, {255, 0, 0, 128}},
        {"clear", Blend::Clear, {0, 0, 0, 0}},
        {"lighter", Blend::Lighter, {128, 0, 255, 255}},
        {"source in", Blend::SourceIn, {255, 0, 0, 128}},
        {"source atop", Blend::SourceAtop, {128, 0, 127, 255}},
        {"destination in", Blend::DestinationIn, {0, 0, 255, 128}},
        {"destination out", Blend::DestinationOut, {0, 0, 255, 127}},
        {"multiply", Blend::Multiply, {0, 0, 127, 255}},
    };
    Image red = Image::New(2, 2);
    red.Fill({255, 0, 0, 128});
    for (const auto& c : cases) {
        // Each mode starts from a fresh blue target, as the result of the one before would change
        // its sum.
        Image dst = Image::New(2, 2);
        dst.Fill({0, 0, 255, 255});
        DrawImageOptions op;
        op.Mode = c.mode;
        dst.DrawImage(red, op);
        expectNear(dst.ReadPixels().at(1, 1), c.want, 2, c.name);
    }
}

TEST_F(ImageTest, SubImageKeepsParentCoordinatesAndClipsDrawing) {
    Image parent = Image::New(8, 8);
    Image sub = parent.SubImage(MakeRect(2, 2, 5, 6));
    EXPECT_EQ(sub.Bounds(), MakeRect(2, 2, 5, 6));
    // The fill asks for 64 pixels and may set just the 3 × 4 that belong to the sub-image. The
    // parent is what gets read, so a spill past any side is seen.
    FillRect(sub, MakeRect(0, 0, 8, 8), ColorScale{1, 1, 1, 1});  // wider than the sub-image
    const base::Image px = parent.ReadPixels();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 2 && y < 6;
            EXPECT_EQ(px.at(x, y).A, inside ? 255 : 0) << x << "," << y;
        }
    EXPECT_EQ(sub.ReadPixels().Width, 3);
    // A rectangle wholly outside the parent gives an image that tests as false.
    EXPECT_FALSE(parent.SubImage(MakeRect(9, 9, 12, 12)));
}

TEST_F(ImageTest, SubImageAsSourceDrawsOnlyItsPixels) {
    base::Image src(4, 1);
    src.set(0, 0, {255, 0, 0, 255});
    src.set(1, 0, {0, 255, 0, 255});
    src.set(2, 0, {0, 0, 255, 255});
    src.set(3, 0, {255, 255, 0, 255});
    Image img = Image::FromPixels(src);
    Image dst = Image::New(4, 1);
    DrawImageOptions op;
    op.Geo.Translate(1, 0);
    // The corner of the part counts as the source's origin before the matrix applies. Green, at x
    // = 1 in the full image, is moved from 0 to 1; if it kept its old position it would land at 2.
    dst.DrawImage(img.SubImage(MakeRect(1, 0, 3, 1)), op);
    const base::Image px = dst.ReadPixels();
    EXPECT_EQ(px.at(0, 0).A, 0);
    EXPECT_EQ(px.at(1, 0), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(px.at(2, 0), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(px.at(3, 0).A, 0);
}

TEST_F(ImageTest, ScalingWithNearestKeepsBlocksAndLinearBlends) {
    base::Image src(2, 1);
    src.set(0, 0, {0, 0, 0, 255});
    src.set(1, 0, {255, 255, 255, 255});
    Image img = Image::FromPixels(src);
    // At scale 4 the centre of pixel 3 falls at 3.5 / 4 = 0.875 in the source. Nearest takes texel
    // 0. Linear weighs between the texel centres 0.5 and 1.5, which gives 0.375 × 255, about 96,
    // and about 159 for pixel 4.
    for (Filter f : {Filter::Nearest, Filter::Linear}) {
        Image dst = Image::New(8, 1);
        DrawImageOptions op;
        op.Geo.Scale(4, 1);
        op.Sampling = f;
        dst.DrawImage(img, op);
        const base::Image px = dst.ReadPixels();
        if (f == Filter::Nearest) {
            EXPECT_EQ(px.at(3, 0).R, 0);
            EXPECT_EQ(px.at(4, 0).R, 255);
        } else {
            EXPECT_GT(px.at(3, 0).R, 40);   // between the two texels
            EXPECT_LT(px.at(4, 0).R, 215);
            EXPECT_EQ(px.at(0, 0).R, 0);    // clamped at the edges
            EXPECT_EQ(px.at(7, 0).R, 255);
        }
    }
}

TEST_F(ImageTest, AffineTransformRotatesAboutTheOrigin) {
    base::Image src(2, 1);
    src.set(0, 0, {255, 0, 0, 255});
    src.set(1, 0, {0, 255, 0, 255});
    Image img = Image::FromPixels(src);
    Image dst = Image::New(4, 4);
    DrawImageOptions op;
    op.Geo.Rotate(M_PI / 2).Translate(2, 0);  // (x, y) → (−y + 2, x)
    dst.DrawImage(img, op);
    const base::Image px = dst.ReadPixels();
    // The centre (0.5, 0.5) of the red texel goes to (1.5, 0.5), which is pixel (1, 0), and the
    // green one at (1.5, 0.5) goes to (1.5, 1.5).
    EXPECT_EQ(px.at(1, 0), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(px.at(1, 1), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(px.at(0, 0).A, 0);
}

TEST_F(ImageTest, TrianglesInterpolateVertexColours) {
    Image dst = Image::New(10, 10);
    // The fields are position, source position and colour. The two upper corners are red and the
    // two lower ones blue, so colour changes by row alone.
    const Vertex v[4] = {{0, 0, 0, 0, 1, 0, 0, 1}, {10, 0, 0, 0, 1, 0, 0, 1},
                         {0, 10, 0, 0, 0, 0, 1, 1}, {10, 10, 0, 0, 0, 0, 1, 1}};
    const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    dst.DrawTriangles(v, idx, nullptr);
    const base::Image px = dst.ReadPixels();
    EXPECT_GT(px.at(5, 0).R, 230);
    EXPECT_GT(px.at(5, 9).B, 230);
    // The centre of row 5 is at 5.5 / 10 of the height, so red is 0.45 × 255 = 115 and blue 0.55 ×
    // 255 = 140.
    expectNear(px.at(5, 5), {115, 0, 140, 255}, 14, "middle row");
    // An index outside the list drops its triangle only.
    Image other = Image::New(10, 10);
    // Index 9 is past the four vertices and belongs to the upper left triangle, where (1, 1) must
    // stay empty. (8, 8) lies in the other triangle, which is still drawn.
    const uint32_t bad[6] = {0, 1, 9, 1, 3, 2};
    other.DrawTriangles(v, bad, nullptr);
    const base::Image o = other.ReadPixels();
    EXPECT_EQ(o.at(1, 1).A, 0);
    EXPECT_EQ(o.at(8, 8).A, 255);
}

TEST_F(ImageTest, ShaderReadsSourcesAtTexelCentresWithNamedUniforms) {
    auto shader = Shader::Compile(R"(
uniform vec4 Tint;
uniform float Gain[2];
vec4 Fragment(vec2 dstPos, vec2 srcPos, vec4 color) {
    vec4 a = imageSrc0At(srcPos);
    vec4 b = imageSrc1At(srcPos);
    return vec4(a.r * Tint.r * Gain[1], b.g, srcPos.x / 16.0, 1.0);
}
)");
    ASSERT_TRUE(shader) << shader.error().message();
    base::Image a(4, 1), b(4, 1);
    for (int x = 0; x < 4; ++x) {
        a.set(x, 0, {uint8_t(60 * x), 0, 0, 255});
        b.set(x, 0, {0, uint8_t(255 - 60 * x), 0, 255});
    }
    Image ia = Image::FromPixels(a);
    Image big = Image::New(8, 4);
    big.WritePixels(base::Image(8, 4, {0, 0, 0, 255}));
    Image ib = big.SubImage(MakeRect(4, 2, 8, 3));  // a source inside a larger image
    // Written through the sub-image, b's texel 0 sits at (4, 2) of the larger image. The program
    // still asks for it at x = 0.5, so source positions have to be offset into the part.
    ib.WritePixels(b);
    Image dst = Image::New(4, 1);
    const Vertex v[4] = {{0, 0, 0, 0}, {4, 0, 4, 0}, {0, 1, 0, 1}, {4, 1, 4, 1}};
    const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    DrawTrianglesShaderOptions op;
    op.Images = {&ia, &ib, nullptr};
    // A tint of 0.5 and a second gain of 2 cancel out, so red comes through unchanged. Reading the
    // first array element by mistake would halve it.
    op.Uniforms = {{"Tint", {0.5f, 1, 1, 1}}, {"Gain", {1, 2}}};
    op.Mode = Blend::Copy;
    dst.DrawTrianglesShader(v, idx, *shader, op);
    const base::Image px = dst.ReadPixels();
    for (int x = 0; x < 4; ++x) {
        // Blue reports the source position itself. At texel centres x = 0 gives 0.5 / 16 × 255,
        // rounded to 8; at corners it would be 0.
        expectNear(px.at(x, 0), {uint8_t(60 * x), uint8_t(255 - 60 * x), uint8_t(std::lround((x + 0.5) / 16 * 255)), 255}, 1, "shaded");
    }
}

// A float image holds what a program wrote, outside 0..1 and between byte steps, and keeps
// it through a copy and through a program that reads it back; a byte image clamps and rounds.
TEST_F(ImageTest, FloatImagesKeepTheValuesAProgramWrote) {
    auto write = Shader::Compile(R"(
vec4 Fragment(vec2 dstPos, vec2 srcPos, vec4 color) {
    float x = floor(dstPos.x);
    return vec4(1.0 / 3.0 + x, -2.5 * x, 1e-7 * (x + 1.0), 0.123456789);
}
)");
    auto twice = Shader::Compile(R"(
vec4 Fragment(vec2 dstPos, vec2 srcPos, vec4 color) { return imageSrc0At(dstPos) * 2.0; }
)");
    ASSERT_TRUE(write) << write.error().message();
    ASSERT_TRUE(twice) << twice.error().message();
    const Vertex v[4] = {{0, 0, 0, 0}, {3, 0, 3, 0}, {0, 1, 0, 1}, {3, 1, 3, 1}};
    const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    // The image is passed by value, yet what is drawn here is still in the caller's image for the
    // next call, so copies of an Image share their pixels.
    auto values = [&](Image img, const Shader& program, const Image* src) {
        DrawTrianglesShaderOptions op;
        op.Mode = Blend::Copy;
        op.Images = {src, nullptr, nullptr};
        img.DrawTrianglesShader(v, idx, program, op);
        return img.ReadFloats();
    };
    Image floats = Image::New(3, 1, {.Float = true});
    ASSERT_TRUE(floats);
    const std::vector<float> held = values(floats, *write, nullptr);
    // Three pixels of four channels. Pixel x starts at index 4x, which is how index 5 below is the
    // second channel of pixel 1.
    ASSERT_EQ(held.size(), 12u);
    for (int x = 0; x < 3; ++x) {
        const float* p = &held[size_t(4 * x)];
        EXPECT_EQ(p[0], 1.0f / 3.0f + float(x)) << x;
        EXPECT_EQ(p[1], -2.5f * float(x)) << x;
        EXPECT_EQ(p[2], 1e-7f * (float(x) + 1.0f)) << x;
        EXPECT_EQ(p[3], 0.123456789f) << x;
    }
    // Drawn into itself, the image reads a copy that is a float image too.
    const std::vector<float> doubled = values(floats, *twice, &floats);
    // Doubling a float is exact, so equality is a fair demand here, where a detour through bytes
    // would lose the values.
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(doubled[i], 2 * held[i]) << i;

    Image bytes = Image::New(3, 1);
    const std::vector<float> rounded = values(bytes, *write, nullptr);
    // 1/3 of 255 is exactly 85. At index 5 the program wrote −2.5, which a byte image holds as 0.
    EXPECT_EQ(rounded[0], 85.0f / 255.0f) << "a byte image rounds to its steps";
    EXPECT_EQ(rounded[5], 0.0f) << "and clamps";
}

TEST_F(ImageTest, ShaderCompileErrorIsReported) {
    // The program uses a name it does not declare, and Compile has to return an error that says
    // which stage failed.
    auto shader = Shader::Compile("vec4 Fragment(vec2 d, vec2 s, vec4 c) { return nonsense; }");
    ASSERT_FALSE(shader);
    EXPECT_NE(shader.error().message().find("fragment shader"), std::string::npos);
}

TEST_F(ImageTest, DrawingAnImageIntoItselfReadsTheOldPixels) {
    base::Image src(2, 1);
    src.set(0, 0, {255, 0, 0, 255});
    Image img = Image::FromPixels(src);
    DrawImageOptions op;
    op.Geo.Translate(1, 0);
    // Source and target are the same image, one texel apart. Both pixels must end up red: the
    // source is read as it was before the draw and is not moved away.
    img.DrawImage(img.SubImage(MakeRect(0, 0, 1, 1)), op);
    const base::Image px = img.ReadPixels();
    EXPECT_EQ(px.at(0, 0), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(px.at(1, 0), (RGBA{255, 0, 0, 255}));
}

TEST_F(ImageTest, ImagesReleaseTheirGLObjects) {
    const ResourceCounts before = LiveResources();
    for (int frame = 0; frame < 1000; ++frame) {
        Image a = Image::New(16, 16);
        Image b = Image::New(8, 8);
        b.Fill({255, 255, 255, 255});
        a.DrawImage(b);
        if (frame % 100 == 0) (void)a.ReadPixels();
    }
    // Both images of a pass go out of scope at its end, so after Finish the count has to be back
    // where it started. The read-back in every hundredth pass brings whatever ReadPixels needs
    // into the count as well.
    Finish();
    EXPECT_EQ(LiveResources(), before);
}

}  // namespace
}  // namespace kubra::engine
