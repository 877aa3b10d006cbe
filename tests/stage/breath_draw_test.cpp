/*
 * Draws breaths and wards off screen and judges them by their pixels. Most tests go through
 * motionRenderer, which plans a breath from a clip, a tick and two points and leaves the picture
 * in worldImage(); the FlowShader tests run the full program directly with uniforms set by hand.
 * The compiled programs are shared by the whole run, and each renderer gets its own copy, so a
 * test can switch settings without touching the others. Many checks compare two pictures that must
 * agree exactly: trimmed against whole stage, reused renderer against fresh one, kept field
 * against new one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "editor/stage/motion_renderer.h"
#include "editor/viewport/orbit_viewport.h"
#include "editor/viewport/shader_sources.h"
#include "headless.h"
#include "stage/actor_frames.h"

namespace kubra::editor {
namespace {

// The breath programs, compiled once for the whole test program.
const flowPrograms& programs() {
    // Built on the first call and kept from then on. That call needs a working graphics context,
    // which is why SetUp asks for graphics before it touches programs(). A program that fails to
    // compile is reported here and its slot stays empty.
    static const flowPrograms p = [] {
        flowPrograms out;
        auto full = engine::Shader::Compile(kFlowShaderSource);
        EXPECT_TRUE(full) << full.error().message();
        if (full) out.full = *full;
        // The four trimmed programs cover each pairing of hot and contact. flowVariant gives the
        // slot and flowShaderVariant the source, so both have to be called with the same pair.
        for (const bool hot : {false, true})
            for (const bool contact : {false, true}) {
                auto t = engine::Shader::Compile(flowShaderVariant(hot, contact));
                EXPECT_TRUE(t) << t.error().message();
                if (t) out.trimmed[flowVariant(hot, contact)] = *t;
            }
        return out;
    }();
    return p;
}

// Hue and arc default to 0 and power is fixed at 100, so two clips made here differ only in what
// the test names. The clip has to outlive the samples made from it, as they hold its address.
animation::Clip clipOf(const char* kind, const char* medium, int64_t hue = 0, int64_t arc = 0) {
    animation::Clip c;
    c.ID = 1;
    c.Kind = kind;
    c.Name = kind;
    c.Medium = medium;
    c.Power = 100;
    c.Hue = hue;
    c.Arc = arc;
    return c;
}

using testing::actorAt;

// A target with a picture of its own: a filled box around its body.
motionFrame pictured(double x, double y) {
    // The box reaches 15 pixels to each side and 30 up and down: around (350, 120) it spans x 335
    // to 365 and y 90 to 150. The rest of the stage-sized picture stays empty.
    motionFrame f = actorAt(x, y);
    base::Image img(kStageWidth, kStageHeight);
    img.fillRect(int(x) - 15, int(y) - 30, int(x) + 15, int(y) + 30, {90, 90, 90, 255});
    f.image = engine::Image::FromPixels(img);
    return f;
}

// Counts pixels with any alpha at all. Pixels are four bytes with alpha last, so the walk starts
// at byte 3 and steps by 4.
int covered(const base::Image& img) {
    int n = 0;
    for (size_t i = 3; i < img.Pix.size(); i += 4) n += img.Pix[i] != 0;
    return n;
}

// Counts pixels, not channels: the break leaves a pixel after its first channel that is off by
// more than the tolerance. With a tolerance of 8, a difference of 8 still passes and 9 counts.
// Both pictures must have the same size, since only the length of a bounds the loop.
int differing(const base::Image& a, const base::Image& b, int tolerance = 0) {
    int n = 0;
    for (size_t i = 0; i < a.Pix.size(); i += 4)
        for (size_t k = 0; k < 4; ++k)
            if (std::abs(int(a.Pix[i + k]) - int(b.Pix[i + k])) > tolerance) {
                ++n;
                break;
            }
    return n;
}

struct BreathDraw : ::testing::Test {
    void SetUp() override {
        kubra::testing::requireGraphics();
        ASSERT_TRUE(programs().full);
    }

    // One breath alone on a fresh stage.
    base::Image draw(const animation::Clip& c, int64_t tick, point2 mouth, point2 end, const motionFrame& target,
                     bool whole = false, int64_t source = 1, int64_t duration = 60) {
        // A new renderer for each call means that no field, list or pixel of an earlier breath can
        // reach this picture. That makes the result a fit reference for the tests that reuse a
        // renderer.
        motionRenderer r;
        r.flow = programs();
        // flow is a copy of the shared programs, so this setting ends with the renderer.
        r.flow.whole = whole;
        // The target is actor 2. With the default source of 1 the breath is aimed at someone else;
        // a source of 2 makes the actor its own target, which the tests use for a breath at no
        // one.
        const animation::Sample s{.Clip = &c, .Source = source, .Target = 2, .Tick = tick, .Duration = duration};
        r.breath(s, mouth, end, actorAt(mouth.x - 20, mouth.y), target);
        return r.worldImage().ReadPixels();
    }
};

// The two points are 0.5 and 0.7 apart, a length of about 0.86, so less than one pixel.
TEST_F(BreathDraw, ABreathWithoutLengthDrawsNothing) {
    const animation::Clip c = clipOf("breath", "flame");
    EXPECT_EQ(covered(draw(c, 20, {100, 100}, {100.5, 100.7}, actorAt(100, 110))), 0) << "not even the glow";
}

TEST_F(BreathDraw, FliesFirstAndSplashesFromTheImpact) {
    const animation::Clip c = clipOf("breath", "frost");
    const point2 mouth{80, 120}, end{330, 120};
    const motionFrame target = actorAt(350, 120);
    // At its first tick all of it lies near the mouth; early on nothing reaches the target.
    const base::Image first = draw(c, 0, mouth, end, target);
    const base::Image early = draw(c, 3, mouth, end, target);
    ASSERT_GT(covered(first), 0);
    for (int y = 0; y < kStageHeight; ++y)
        for (int x = 0; x < kStageWidth; ++x) {
            // The mouth is at x 80 and the end at x 330. Tick 0 must stay within 45 pixels of the
            // mouth, and tick 3 must stop short of x 250, which leaves at least 80 pixels to the
            // end.
            if (first.at(x, y).A) {
                EXPECT_LT(std::hypot(x - mouth.x, y - mouth.y), 45) << x << "," << y;
            }
            if (early.at(x, y).A) {
                EXPECT_LT(x, 250) << x << "," << y;
            }
        }
    // From the impact the splash sits on the target.
    const base::Image splash = draw(c, 20, mouth, end, target);
    // Counts covered pixels in an 80 by 90 window around the target's body at (350, 120).
    int near = 0;
    for (int y = 80; y < 170; ++y)
        for (int x = 300; x < 380; ++x) near += splash.at(x, y).A != 0;
    EXPECT_GT(near, 300);
}

TEST_F(BreathDraw, MediaAndTicksLookDifferent) {
    const animation::Clip flame = clipOf("breath", "flame", 1), water = clipOf("breath", "water", 1);
    const point2 mouth{80, 120}, end{330, 120};
    const motionFrame target = actorAt(350, 120);
    EXPECT_GT(differing(draw(flame, 20, mouth, end, target), draw(water, 20, mouth, end, target), 8), 2000);
    EXPECT_GT(differing(draw(water, 20, mouth, end, target), draw(water, 21, mouth, end, target)), 500);
    // The same clip and tick must repeat to the byte, so nothing in the picture may come from real
    // time or from random numbers that are not seeded by the inputs. The exact comparisons below
    // rest on this.
    EXPECT_EQ(differing(draw(flame, 20, mouth, end, target), draw(flame, 20, mouth, end, target)), 0);
}

TEST_F(BreathDraw, TicksInAnyOrderGiveTheSamePicture) {
    // One renderer keeps its field and grain lists from breath to breath; nothing of an
    // earlier tick may show in a later one.
    const animation::Clip flame = clipOf("breath", "flame", 1), water = clipOf("breath", "water", 0);
    const point2 mouth{80, 120}, end{330, 140};
    const motionFrame target = pictured(350, 120);
    const base::Image fresh = draw(water, 30, mouth, end, target);
    motionRenderer r;
    r.flow = programs();
    // Clears the stage first, because breath() draws onto what worldImage() already holds. The
    // source actor at (60, 120) is the one draw() derives from the mouth, 80 - 20; with any other
    // the picture could not be compared with fresh.
    auto at = [&](const animation::Clip& c, int64_t tick) {
        r.worldImage().Clear();
        r.breath({.Clip = &c, .Source = 1, .Target = 2, .Tick = tick, .Duration = 60}, mouth, end,
                 actorAt(60, 120), target);
        return r.worldImage().ReadPixels();
    };
    // These pictures are thrown away. They only fill the renderer's kept state with another medium
    // and with ticks before and after 30.
    at(flame, 44);
    at(water, 12);
    at(water, 50);
    EXPECT_EQ(differing(at(water, 30), fresh), 0);
}

TEST_F(BreathDraw, AWardTurnsTheSplash) {
    const animation::Clip c = clipOf("breath", "water");
    const point2 mouth{80, 120}, end{330, 120};
    motionFrame warded = actorAt(350, 120);
    // The ward's point lies about 7 pixels from the breath's end at (330, 120), well within its
    // 30, so the ward meets the splash.
    warded.ward = {{325, 115}, 30};
    EXPECT_GT(differing(draw(c, 20, mouth, end, actorAt(350, 120)), draw(c, 20, mouth, end, warded), 4), 300);
}

// The pass over the region of the stage a breath reaches matches the pass over the whole
// stage byte for byte.
TEST_F(BreathDraw, TrimmedPassMatchesTheWholeStage) {
    const animation::Clip flame = clipOf("breath", "flame", 1, 12), water = clipOf("breath", "water", 0, 0),
                          frost = clipOf("breath", "frost", 2, 30), sinking = clipOf("breath", "flame", 3, 0);
    motionFrame big = actorAt(340, 150);
    big.radius = 60;
    motionFrame warded = actorAt(350, 120);
    warded.ward = {{325, 115}, 30};
    // The source defaults to 1. The case at no one sets it to 2, the target that draw() uses, and
    // so takes the path without contact.
    struct Case {
        const char* name;
        const animation::Clip* clip;
        int64_t tick;
        point2 mouth, end;
        motionFrame target;
        int64_t source = 1;
    };
    // The cases vary what decides the region: direction, arc, target size, a ward, the stage's
    // edge, and ticks from flight to fading. A new input that widens a breath's reach needs a case
    // here.
    const Case cases[] = {
        {"flame in flight", &flame, 4, {80, 120}, {330, 120}, actorAt(350, 120)},
        {"flame in contact over its target", &flame, 22, {80, 120}, {330, 140}, pictured(350, 120)},
        {"water in contact", &water, 30, {400, 100}, {150, 160}, actorAt(130, 150)},
        {"frost at a ward", &frost, 16, {80, 120}, {330, 120}, warded},
        {"frost upwards", &frost, 18, {240, 250}, {270, 40}, actorAt(270, 30)},
        {"water at no one", &water, 30, {200, 150}, {0, 0}, actorAt(180, 150), 2},
        {"water near the edge", &water, 25, {20, 20}, {460, 250}, actorAt(470, 250)},
        {"a flame that arcs downwards at a big target", &sinking, 10, {60, 90}, {320, 150}, big},
        {"a fading frost jet", &frost, 58, {80, 120}, {330, 120}, actorAt(350, 120)},
        {"frost straight down", &frost, 12, {240, 20}, {240, 220}, actorAt(240, 240)},
    };
    for (const auto& k : cases) {
        const base::Image trimmed = draw(*k.clip, k.tick, k.mouth, k.end, k.target, false, k.source);
        const base::Image whole = draw(*k.clip, k.tick, k.mouth, k.end, k.target, true, k.source);
        // Two blank pictures would also match, so the whole-stage pass has to have drawn something
        // first.
        EXPECT_GT(covered(whole), 0) << k.name;
        EXPECT_EQ(differing(trimmed, whole), 0) << k.name;
    }
}

// The trimmed region follows the breath through its life: the jet's reach from its pressure
// and the time since the impact, the trail that eats it from the mouth near the end. The
// pass over the whole stage runs the same program here, so only the region can differ.
TEST_F(BreathDraw, TrimmedRegionHoldsTheWholeBreathAtEveryStage) {
    const animation::Clip flame = clipOf("breath", "flame", 1, 12), water = clipOf("breath", "water", 0, -8);
    const point2 mouth{80, 120}, end{330, 140};
    const motionFrame target = pictured(350, 120);
    // A breath at no one (its own actor as the target) never touches: its jet alone.
    const std::pair<const animation::Clip*, int64_t> breaths[] = {{&flame, 1}, {&water, 1}, {&water, 2}};
    for (const auto& [c, source] : breaths) {
        int drawn = 0;
        for (const int64_t tick : {0, 3, 9, 13, 21, 34, 47, 51, 53, 55, 57, 59}) {
            const animation::Sample s{.Clip = c, .Source = source, .Target = 2, .Tick = tick, .Duration = 60};
            // planBreath reports contact in the second half of its result. It picks the trimmed
            // program for this tick, so the plan must be made from the same sample, points and
            // target that breath() gets.
            const bool contact = planBreath(s, mouth, end, target).second;
            auto run = [&](bool whole) {
                motionRenderer r;
                r.flow = programs();
                // Puts the trimmed program in the slot of the full one, so that the pass over the
                // whole stage runs it too. Without this line a mismatch could come from the
                // program as well as from the region.
                r.flow.full = r.flow.trimmed[flowVariant(c->Medium == "flame", contact)];
                r.flow.whole = whole;
                r.breath(s, mouth, end, actorAt(mouth.x - 20, mouth.y), target);
                return r.worldImage().ReadPixels();
            };
            const base::Image whole = run(true);
            // Summed over the ticks, because a single tick may leave the stage blank; only the
            // breath as a whole has to draw something.
            drawn += covered(whole);
            EXPECT_EQ(differing(run(false), whole), 0) << c->Medium << " from " << source << " at tick " << tick;
        }
        EXPECT_GT(drawn, 0) << c->Medium << " from " << source;
    }
}

TEST_F(BreathDraw, OneBreathLeavesNothingToTheNext) {
    const animation::Clip flame = clipOf("breath", "flame", 1);
    const point2 mouth{80, 120}, end{330, 140};
    // Both sides run over the whole stage, so that leftovers outside the trimmed region would show
    // as well.
    const base::Image fresh = draw(flame, 22, mouth, end, actorAt(350, 120), true);
    motionRenderer r;
    r.flow = programs();
    r.flow.whole = true;
    const animation::Sample s{.Clip = &flame, .Source = 1, .Target = 2, .Tick = 22, .Duration = 60};
    // The first target carries a picture and the second does not, while clip, tick and points stay
    // the same. A target image or field kept from the first breath would therefore change the
    // second.
    r.breath(s, mouth, end, actorAt(60, 120), pictured(350, 120));
    r.worldImage().Clear();
    r.breath(s, mouth, end, actorAt(60, 120), actorAt(350, 120));
    EXPECT_EQ(differing(r.worldImage().ReadPixels(), fresh), 0);
}

TEST_F(BreathDraw, FieldUploadsItsBytes) {
    flowMap m;
    m.reset();
    // Deposits take stage coordinates, while the field has half the resolution: (101, 51) falls in
    // cell (50, 25), which is read back below.
    m.deposit(101, 51, 8, 3, 0.4, 0.9);
    const engine::Image& t = m.upload();
    ASSERT_TRUE(t);
    const base::Image back = t.ReadPixels();
    ASSERT_EQ(back.Width, kFieldColumns);
    ASSERT_EQ(back.Height, kFieldRows);
    EXPECT_EQ(back.Pix, m.pixels);
    // An untouched cell is opaque black, not transparent.
    EXPECT_EQ(back.at(0, 0), (base::RGBA{0, 0, 0, 255}));
    EXPECT_GT(back.at(50, 25).R, 150);
}

// A kept field writes again only the rows that hold matter now or did at its last upload:
// after any run of splashes its texture and bytes are those of a field made for the last.
TEST_F(BreathDraw, KeptFieldUploadsWhatAFreshOneWould) {
    struct blob {
        double x, y, radius, amount;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<blob>> splashes;  // one upload each; the last is compared
    };
    // Each case needs at least one splash list, since the last one is the reference; an empty
    // inner list stands for an upload with no matter. The moves up and down leave old rows behind
    // that the next upload must wipe.
    const Case cases[] = {
        {"the splash moves down the field", {{{100, 20, 10, 3}}, {{300, 200, 12, 2}}}},
        {"the splash moves up the field", {{{300, 240, 12, 2}}, {{60, 30, 8, 4}}}},
        {"a splash, then nothing", {{{240, 135, 20, 3}}, {}}},
        {"nothing, then a splash", {{}, {{240, 135, 20, 3}}}},
        {"two apart, then one between", {{{50, 10, 6, 2}, {400, 260, 6, 2}}, {{200, 130, 6, 1}}}},
        {"three in a row, the last smaller", {{{200, 50, 30, 2}}, {{200, 130, 30, 2}}, {{200, 135, 4, 1}}}},
        {"at the edges", {{{0, 0, 9, 5}, {479, 269, 9, 5}}, {{479, 0, 9, 5}}}},
    };
    for (const auto& c : cases) {
        flowMap kept;
        for (const auto& splash : c.splashes) {
            // The reset comes before each splash, so matter does not add up from one upload to the
            // next. Only the record of the rows written last time may carry over.
            kept.reset();
            for (const blob& b : splash) kept.deposit(b.x, b.y, b.radius, b.amount, 0.4, 0.9);
            kept.upload();
        }
        flowMap fresh;
        fresh.reset();
        for (const blob& b : c.splashes.back()) fresh.deposit(b.x, b.y, b.radius, b.amount, 0.4, 0.9);
        fresh.upload();
        ASSERT_TRUE(kept.texture) << c.name;
        EXPECT_EQ(kept.pixels, fresh.pixels) << c.name;
        EXPECT_EQ(kept.texture.ReadPixels().Pix, fresh.texture.ReadPixels().Pix) << c.name;
        // Cells are compared exactly, field by field. Three-iterator equal reads as many cells
        // from fresh as kept has, so both must be of the same size.
        EXPECT_TRUE(std::equal(kept.cells.begin(), kept.cells.end(), fresh.cells.begin(),
                               [](auto& a, auto& b) { return a.d == b.d && a.e == b.e && a.f == b.f; }))
            << c.name;
    }
}

// The shader alone, with its inputs set by hand, over the whole stage.
struct FlowShader : BreathDraw {
    // Only the arguments vary; clock, age, pressure and hue are fixed so that runs can be
    // compared. The normal points left, back towards the mouth of a jet that flies to the right.
    std::vector<engine::Uniform> inputs(point2 mouth, point2 end, double travel, double phase, double contact,
                                        double arc, double width = 10) {
        return {{"Mouth", {float(mouth.x), float(mouth.y)}}, {"End", {float(end.x), float(end.y)}},
                {"Normal", {-1, 0}}, {"Hue", {0.4f, 0.86f, 1}}, {"Clock", {17}}, {"Travel", {float(travel)}},
                {"Width", {float(width)}}, {"Pressure", {1}}, {"Age", {3}}, {"Phase", {float(phase)}},
                {"Hot", {0}}, {"Arc", {float(arc)}}, {"Contact", {float(contact)}}, {"Mist", {1}},
                {"Actor", {0, 0}}};
    }
    base::Image run(std::vector<engine::Uniform> u, const engine::Image* field = nullptr) {
        engine::Image dst = engine::Image::New(kStageWidth, kStageHeight);
        engine::DrawTrianglesShaderOptions o;
        o.Uniforms = std::move(u);
        o.Images = {field, nullptr, nullptr};
        // Position and source coordinates are the same at each corner, so the shader sees plain
        // stage coordinates. The two triangles share the edge between corners 1 and 2 and cover
        // the stage once.
        const engine::Vertex v[4] = {{0, 0, 0, 0}, {480, 0, 480, 0}, {0, 270, 0, 270}, {480, 270, 480, 270}};
        const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
        dst.DrawTrianglesShader(v, idx, programs().full, o);
        return dst.ReadPixels();
    }
};

TEST_F(FlowShader, NoTravelNoJet) {
    // A travel of 0 may leave a dot within 2 pixels of the mouth. Distances are taken from pixel
    // centres, hence the 0.5.
    const base::Image none = run(inputs({100, 135}, {380, 135}, 0, 0.2, 0, 0));
    const base::Image full = run(inputs({100, 135}, {380, 135}, 1, 0.2, 0, 0));
    for (int y = 0; y < kStageHeight; ++y)
        for (int x = 0; x < kStageWidth; ++x)
            if (none.at(x, y).A) {
                EXPECT_LT(std::hypot(x + 0.5 - 100, y + 0.5 - 135), 2) << x << "," << y;
            }
    EXPECT_GT(full.at(370, 135).A, 100) << "a full flight reaches the end";
}

TEST_F(FlowShader, AtTheEndOnlyTheSplashRemains) {
    flowMap m;
    m.reset();
    for (int k = 0; k < 8; ++k) m.deposit(384, 135, 14, 2, 0.5, 0.8);
    const engine::Image& field = m.upload();
    // Phase 1 with contact on is the end of the breath: the jet is used up and only the field
    // still shows. The limit of 16 below is the deposit radius of 14 plus 2 pixels.
    const base::Image late = run(inputs({100, 135}, {380, 135}, 1, 1, 1, 0), &field);
    ASSERT_GT(covered(late), 30);
    for (int y = 0; y < kStageHeight; ++y)
        for (int x = 0; x < kStageWidth; ++x)
            if (late.at(x, y).A) {
                EXPECT_LT(std::hypot(x + 0.5 - 384, y + 0.5 - 135), 16) << x << "," << y;
            }
}

TEST_F(FlowShader, WithoutContactNothingOutsideTheJetsBox) {
    const point2 mouth{150, 200}, end{330, 150};
    const double width = 12, arc = 25;
    const base::Image img = run(inputs(mouth, end, 1, 0.3, 0, arc, width));
    ASSERT_GT(covered(img), 500);
    // The box is the one around mouth and end, widened by 2.6 widths, and by the arc above and
    // below: 2.6 * 12 = 31.2 gives x from 118.8 to 361.2 and y from 93.8 to 256.2.
    const double x0 = 150 - 2.6 * width, x1 = 330 + 2.6 * width;
    const double y0 = 150 - 2.6 * width - arc, y1 = 200 + 2.6 * width + arc;
    for (int y = 0; y < kStageHeight; ++y)
        for (int x = 0; x < kStageWidth; ++x)
            if (img.at(x, y).A) {
                EXPECT_GE(x + 0.5, x0);
                EXPECT_LE(x + 0.5, x1);
                EXPECT_GE(y + 0.5, y0);
                EXPECT_LE(y + 0.5, y1);
            }
}

TEST_F(FlowShader, ASteepJetFollowsItsArc) {
    // Mostly vertical, bent by a large arc: the jet passes through the arc's top, not
    // along the straight line from mouth to end.
    const point2 mouth{200, 260}, end{260, 80};
    const base::Image img = run(inputs(mouth, end, 1, 0.3, 0, 70, 6));
    // The straight line's middle is (230, 170). Up is towards smaller y, so an arc of 70 puts the
    // top at (230, 100).
    const point2 top{230, 170 - 70}, straight{230, 170};
    EXPECT_GT(img.at(int(top.x), int(top.y)).A, 60);
    EXPECT_EQ(img.at(int(straight.x) + 12, int(straight.y)).A, 0);
}

TEST_F(BreathDraw, WardRisesFromNothing) {
    const animation::Clip c = clipOf("ward", "", 3);
    const motionFrame actor = actorAt(200, 140);
    auto ward = [&](int64_t tick) {
        motionRenderer r;
        r.ward({.Clip = &c, .Tick = tick, .Duration = 48}, {230, 130}, actor);
        return r.worldImage().ReadPixels();
    };
    // The blank picture checks colour as well as alpha, with one step of rounding allowed per
    // channel.
    const base::Image nothing(kStageWidth, kStageHeight);
    EXPECT_EQ(differing(ward(0), nothing, 1), 0) << "the envelope is 0 at the first tick";
    EXPECT_EQ(differing(ward(48), nothing, 1), 0) << "and at the last";
    EXPECT_GT(differing(ward(20), nothing, 1), 300);
}

}  // namespace
}  // namespace kubra::editor
