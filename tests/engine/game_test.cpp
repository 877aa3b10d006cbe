/*
 * Runs the engine's real loop with a scripted game and checks how it ends, its tick rate, its
 * input and what it shows. Update gets the tick number, so a test can push SDL events in one tick
 * and check the input state in the next. The loop ends when Update returns an error; Termination()
 * is the one that RunGame reports as success. Other tests compare pixels drawn in the loop with
 * pixels drawn outside it or captured from the window, and check that a run leaves no resources
 * behind.
 */
#include "engine/game.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "engine/input.h"
#include "engine/path.h"
#include "engine/text.h"
#include "headless.h"

namespace kubra::engine {
namespace {

// A game whose update and draw are given by the test.
struct ScriptedGame : Game {
    // Must be set before RunGame, since Update calls it unchecked and an empty std::function
    // throws. draw may be left empty.
    std::function<base::Result<void>(int tick)> update;
    std::function<void(Image&)> draw;
    int ticks = 0, frames = 0;
    // Half the 320 × 200 window of options(), so by default a window pixel is half a logical one.
    int logicalW = 160, logicalH = 100;
    std::pair<int, int> outside;

    // The script sees the count before it is raised: the first tick is 0, and after a run ticks is
    // the number of updates made.
    base::Result<void> Update() override { return update(ticks++); }
    void Draw(Image& screen) override {
        ++frames;
        if (draw) draw(screen);
    }
    std::pair<int, int> Layout(int w, int h) override {
        // Keeps the size the loop passed in, so that a test can compare it with the window's.
        outside = {w, h};
        return {logicalW, logicalH};
    }
};

RunOptions options() { return RunOptions{.Title = "test", .Width = 320, .Height = 200, .Hidden = true}; }

// SDL returns 1 only when the event was queued; 0 means a filter dropped it. A failure here ends
// push alone, and the calling script goes on.
void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

SDL_Event mouseButton(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // In window pixels, as SDL reports them; the loop has to convert them to logical ones.
    e.button.x = x;
    e.button.y = y;
    return e;
}

struct GameTest : ::testing::Test {
    void SetUp() override { kubra::testing::requireGraphics(); }
};

TEST_F(GameTest, TerminationEndsTheLoopWithoutError) {
    ScriptedGame g;
    g.update = [](int tick) -> base::Result<void> {
        if (tick == 5) return Termination();
        return {};
    };
    auto r = RunGame(g, options());
    ASSERT_TRUE(r) << r.error().message();
    // Ticks 0 to 5 ran, the one that returned Termination included.
    EXPECT_EQ(g.ticks, 6);
    EXPECT_GE(g.frames, 1);
    EXPECT_LE(g.frames, 6);  // never more frames than ticks
    EXPECT_EQ(g.outside, (std::pair{320, 200}));
}

TEST_F(GameTest, OtherErrorsEndTheLoopAndAreReturned) {
    ScriptedGame g;
    g.update = [](int tick) -> base::Result<void> {
        if (tick == 1) return base::Error("broken tick");
        return {};
    };
    auto r = RunGame(g, options());
    ASSERT_FALSE(r);
    // The error comes back with its own message, unlike Termination, which leaves the result a
    // success.
    EXPECT_EQ(r.error().message(), "broken tick");
}

TEST_F(GameTest, TicksRunAtTheirRate) {
    ScriptedGame g;
    g.update = [](int tick) -> base::Result<void> {
        if (tick == 30) return Termination();
        return {};
    };
    // The update with tick 30 is the 31st, so 30 steps of 1/60 second, 500 ms, lie between the
    // first and the last. The limit of 450 leaves some slack, and there is no upper limit, so a
    // slow machine does not fail.
    const uint64_t start = SDL_GetTicks64();
    ASSERT_TRUE(RunGame(g, options()));
    // 30 ticks at 60 per second take about half a second, never much less.
    EXPECT_GE(SDL_GetTicks64() - start, 450u);
}

TEST_F(GameTest, PointerButtonsAndWheelArriveInLogicalPixels) {
    ScriptedGame g;  // 320 × 200 window over a 160 × 100 layout: scale 2
    std::vector<std::string> seen;
    g.update = [&](int tick) -> base::Result<void> {
        switch (tick) {
        case 0: {
            SDL_Event m{};
            m.type = SDL_MOUSEMOTION;
            m.motion.x = 100;
            m.motion.y = 60;
            push(m);
            push(mouseButton(true, 100, 60));
            SDL_Event w{};
            w.type = SDL_MOUSEWHEEL;
            w.wheel.preciseY = 1.5f;
            w.wheel.y = 1;
            push(w);
            break;
        }
        case 1: {
            const Point p = CursorPosition();
            // The event's (100, 60) divided by the scale of 2.
            EXPECT_EQ(p, (Point{50, 30}));
            EXPECT_TRUE(IsMouseButtonPressed(MouseButton::Left));
            EXPECT_TRUE(IsMouseButtonJustPressed(MouseButton::Left));
            // The precise amount counts, not the whole step of 1 sent along with it.
            EXPECT_DOUBLE_EQ(Wheel().second, 1.5);
            push(mouseButton(false, 100, 60));
            break;
        }
        case 2:
            EXPECT_FALSE(IsMouseButtonPressed(MouseButton::Left));
            EXPECT_TRUE(IsMouseButtonJustReleased(MouseButton::Left));
            EXPECT_FALSE(IsMouseButtonJustPressed(MouseButton::Left));
            // Wheel movement belongs to a single tick and does not carry over.
            EXPECT_DOUBLE_EQ(Wheel().second, 0);
            // A click that goes down and up within one tick, as tap-to-click sends it.
            push(mouseButton(true, 10, 10));
            push(mouseButton(false, 10, 10));
            break;
        case 3:
            // Pressed and held for this tick, so that every control sees the press ...
            EXPECT_TRUE(IsMouseButtonJustPressed(MouseButton::Left));
            EXPECT_TRUE(IsMouseButtonPressed(MouseButton::Left));
            EXPECT_FALSE(IsMouseButtonJustReleased(MouseButton::Left));
            break;
        case 4:
            // ... and released at the next, with nothing new arriving.
            EXPECT_FALSE(IsMouseButtonPressed(MouseButton::Left));
            EXPECT_TRUE(IsMouseButtonJustReleased(MouseButton::Left));
            EXPECT_FALSE(IsMouseButtonJustPressed(MouseButton::Left));
            break;
        case 5:
            EXPECT_FALSE(IsMouseButtonPressed(MouseButton::Left));
            EXPECT_FALSE(IsMouseButtonJustReleased(MouseButton::Left));
            return Termination();
        }
        return {};
    };
    ASSERT_TRUE(RunGame(g, options()));
    EXPECT_EQ(g.ticks, 6);
}

TEST_F(GameTest, AShortcutWithinOneTickIsHeldForThatTickOnly) {
    auto keyEvent = [](SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        return e;
    };
    // Sends all four events within one tick, the releases in the reverse order of the presses.
    auto shortcut = [&] {
        push(keyEvent(SDL_SCANCODE_LCTRL, true));
        push(keyEvent(SDL_SCANCODE_S, true));
        push(keyEvent(SDL_SCANCODE_S, false));
        push(keyEvent(SDL_SCANCODE_LCTRL, false));
    };
    ScriptedGame g;
    int seen = 0;
    g.update = [&](int tick) -> base::Result<void> {
        switch (tick) {
        case 0: shortcut(); break;
        case 1:
        case 4:
            // The whole shortcut in one tick: Control held while S goes down.
            EXPECT_TRUE(ControlHeld()) << tick;
            EXPECT_TRUE(IsKeyJustPressed(Key::S)) << tick;
            // The duration counts the tick of the press itself, so it starts at 1.
            EXPECT_EQ(KeyPressDuration(Key::S), 1) << tick;
            seen += ControlHeld() && IsKeyJustPressed(Key::S);
            break;
        case 2:
            // The releases held back in the tick before take effect here, for Control as well as
            // S.
            EXPECT_FALSE(ControlHeld());
            EXPECT_FALSE(IsKeyPressed(Key::S));
            EXPECT_TRUE(IsKeyJustReleased(Key::S));
            EXPECT_EQ(KeyPressDuration(Key::S), 0);
            break;
        case 3: shortcut(); break;  // the same again: nothing is left held to swallow it
        case 5: return Termination();
        }
        return {};
    };
    ASSERT_TRUE(RunGame(g, options()));
    // Counts ticks 1 and 4, so the test also fails if the loop ends before the second shortcut is
    // seen.
    EXPECT_EQ(seen, 2);
}

TEST_F(GameTest, KeysTextDropsAndTheFocusedField) {
    ScriptedGame g;
    TextField field;
    g.update = [&](int tick) -> base::Result<void> {
        SDL_Event e{};
        switch (tick) {
        case 0:
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode = SDL_SCANCODE_S;
            push(e);
            // The members of SDL_Event share their storage, so the event is cleared before it is
            // used as another type.
            e = {};
            e.type = SDL_TEXTINPUT;
            std::strcpy(e.text.text, "ab");
            push(e);
            break;
        case 1:
            EXPECT_TRUE(IsKeyPressed(Key::S));
            EXPECT_TRUE(IsKeyJustPressed(Key::S));
            EXPECT_EQ(InputChars(), "ab");  // no field focused: the text is the game's
            // Focus changes who gets the text: "ab" went to InputChars, while what is pushed from
            // here on goes to the field.
            field.Focus();
            e.type = SDL_TEXTEDITING;
            std::strcpy(e.edit.text, "ほぞ");
            push(e);
            break;
        case 2:
            EXPECT_TRUE(field.HandleInput(10, 10));
            EXPECT_TRUE(field.IsComposing());
            // Text being composed shows only in the rendered text; Text() stays empty until the
            // input method commits it.
            EXPECT_EQ(field.TextForRendering(), "ほぞ");
            EXPECT_EQ(field.Text(), "");
            EXPECT_EQ(KeyPressDuration(Key::S), 2);  // held since tick 1
            e.type = SDL_TEXTINPUT;
            std::strcpy(e.text.text, "保存");
            push(e);
            break;
        case 3: {
            EXPECT_TRUE(field.HandleInput(10, 10));
            // The committed text replaces the composition and does not follow it.
            EXPECT_EQ(field.Text(), "保存");
            EXPECT_FALSE(field.IsComposing());
            EXPECT_EQ(InputChars(), "");  // the field took it
            char path[] = "/tmp/日本.kubra";
            e.type = SDL_DROPFILE;
            // SDL hands over a dropped path as memory that the receiver frees with SDL_free, so it
            // must come from SDL's allocator, not from the local array.
            e.drop.file = SDL_strdup(path);
            push(e);
            break;
        }
        case 4:
            EXPECT_EQ(DroppedFiles().size(), 1u);
            // An ASSERT cannot be used in a lambda that returns a value, so the script ends the
            // loop itself before reading an element that may not exist.
            if (DroppedFiles().size() != 1) return Termination();
            EXPECT_EQ(DroppedFiles()[0], "/tmp/日本.kubra");
            field.Blur();
            // Without the focus the field reports that it did not handle the input.
            EXPECT_FALSE(field.HandleInput(0, 0));
            return Termination();
        }
        return {};
    };
    ASSERT_TRUE(RunGame(g, options()));
    EXPECT_TRUE(DroppedFiles().size() <= 1);
}

TEST_F(GameTest, CloseRequestEndsTheLoopUnlessTheGameHandlesIt) {
    for (bool handled : {false, true}) {
        ScriptedGame g;
        bool reported = false;
        // This setting lives outside the game object and outlasts a run, so it is set anew for
        // each case and put back at the end.
        SetWindowClosingHandled(handled);
        g.update = [&](int tick) -> base::Result<void> {
            if (tick == 0) {
                SDL_Event e{};
                e.type = SDL_QUIT;
                push(e);
            }
            if (IsWindowBeingClosed()) reported = true;
            if (tick == 3) return Termination();
            return {};
        };
        ASSERT_TRUE(RunGame(g, options()));
        if (handled) {
            EXPECT_TRUE(reported);
            // Handled, the request is only reported, and the loop goes on through ticks 0 to 3
            // until the script ends it.
            EXPECT_EQ(g.ticks, 4);
        } else {
            // Unhandled, the request pushed in tick 0 ends the loop before a second update.
            EXPECT_EQ(g.ticks, 1) << "the loop ended at the close request";
        }
    }
    SetWindowClosingHandled(false);
}

// What the loop's screen shows is what the same drawing gives off the loop.
void scene(Image& dst) {
    dst.Fill({20, 21, 22, 255});
    // Lies wholly outside a 160 × 100 image, so there it must leave no trace; on the 320 × 200 one
    // it is visible.
    FillRect(dst, MakeRect(200, 120, 300, 180), ColorScale{0.2f, 0.4f, 0.9f, 1});
    // Partly transparent, so blending over the background is compared too.
    FillRect(dst, MakeRect(10, 10, 90, 40), ColorScale{0.9f, 0.5f, 0.2f, 0.8f});
    Path p;
    p.Arc(120, 50, 25, 0, float(2 * M_PI));
    FillPath(dst, p, ColorScale{0.3f, 0.8f, 0.6f, 1});
    const Vertex v[3] = {{20, 90, 0, 0, 1, 0, 0, 1}, {80, 60, 0, 0, 0, 1, 0, 1}, {80, 95, 0, 0, 0, 0, 1, 0.5f}};
    const uint32_t idx[3] = {0, 1, 2};
    dst.DrawTriangles(v, idx, nullptr);
}

TEST_F(GameTest, ScreenPixelsMatchOffLoopDrawing) {
    ScriptedGame g;
    base::Image shot;
    g.update = [&](int tick) -> base::Result<void> {
        if (tick == 2) return Termination();
        return {};
    };
    g.draw = [&](Image& screen) {
        // The game draws on an image of the layout's size, not the window's.
        EXPECT_EQ(screen.Width(), 160);
        EXPECT_EQ(screen.Height(), 100);
        scene(screen);
        // Overwritten by each frame, so the last one drawn is compared.
        shot = screen.ReadPixels();
    };
    ASSERT_TRUE(RunGame(g, options()));
    Image off = Image::New(160, 100);
    scene(off);
    EXPECT_EQ(off.ReadPixels().Pix, shot.Pix);
}

// The window shows the screen image unchanged when it is exactly the layout's size (run
// this under xvfb-run with KUBRA_TEST_WINDOWED=1 to see it hold for a real window).
TEST_F(GameTest, WindowShowsTheScreenPixels) {
    ScriptedGame g;
    // The same size as the window, so the scale is 1 and no pixel is resampled.
    g.logicalW = 320;
    g.logicalH = 200;
    base::Image shot;
    g.update = [&](int tick) -> base::Result<void> {
        if (tick == 2) return Termination();
        return {};
    };
    g.draw = [&](Image& screen) {
        scene(screen);
        shot = screen.ReadPixels();
    };
    // Capturing is a setting outside the game: it has to be on before the loop runs, and it is
    // turned off once the picture has been fetched.
    SetWindowCapture(true);
    RunOptions opts = options();
    opts.Hidden = std::getenv("KUBRA_TEST_WINDOWED") == nullptr;
    ASSERT_TRUE(RunGame(g, opts));
    const base::Image window = LastWindowCapture();
    SetWindowCapture(false);
    // The loop below reads 320 × 200 pixels from both pictures, so a capture of another size must
    // stop the test here.
    ASSERT_EQ(window.Width, 320);
    ASSERT_EQ(window.Height, 200);
    // The window has no alpha of its own: compare colours.
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const auto a = window.at(x, y), b = shot.at(x, y);
            // Only pixels that are opaque in the screen image are compared, and there the colours
            // must be equal, without a tolerance.
            if (b.A == 255 && (a.R != b.R || a.G != b.G || a.B != b.B)) ++differing;
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(GameTest, ReportsBackendAndMonitor) {
    EXPECT_EQ(CurrentGraphicsLibrary(), GraphicsLibrary::OpenGL);
    const char* driver = SDL_GetCurrentVideoDriver();
    // Written to the test report, so that a result can be traced to the driver it ran on. SDL
    // gives null when no video driver is initialised.
    RecordProperty("video_driver", driver ? driver : "none");
    RecordProperty("graphics", GraphicsLibraryName());
    EXPECT_TRUE(GraphicsLibraryName().starts_with("OpenGL ")) << GraphicsLibraryName();
    const auto [w, h] = MonitorSize();
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
}

TEST_F(GameTest, ClipboardKeepsJapaneseText) {
    SetClipboardText("保存しますか？");
    const std::string back = ClipboardText();
    // The off-screen driver keeps the text in the process, as a window system would.
    EXPECT_EQ(back, "保存しますか？");
}

TEST_F(GameTest, LoopReleasesWhatItMade) {
    {
        // The engine's own lasting objects (the white texel of untextured draws) come first.
        Image warm = Image::New(160, 100);
        scene(warm);
        Finish();
    }
    // The image above has been destroyed with its scope, so the count holds what outlasts it and
    // not the image itself.
    const ResourceCounts before = LiveResources();
    ScriptedGame g;
    g.update = [](int tick) -> base::Result<void> {
        if (tick == 3) return Termination();
        return {};
    };
    g.draw = scene;
    ASSERT_TRUE(RunGame(g, options()));
    // Pending work is finished before counting, as it was in the warm-up.
    Finish();
    EXPECT_EQ(LiveResources(), before);
}

}  // namespace
}  // namespace kubra::engine
