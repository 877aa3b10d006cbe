#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/geometry.h"

namespace kubra::engine {

enum class MouseButton { Left, Right, Middle };

enum class Key {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Space, Enter, Escape, Backspace, Delete, Tab,
    ArrowLeft, ArrowRight, ArrowUp, ArrowDown, Home, End, PageUp, PageDown,
    Minus, Equal, BracketLeft, BracketRight, Comma, Period, Slash, Semicolon, Quote, Backslash, Backquote,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, MetaLeft, MetaRight,
    Count
};

// Input state as of the current tick. Positions are in logical pixels of the layout.
Point CursorPosition();
bool IsMouseButtonPressed(MouseButton b);
// Went down (or up) since the previous tick. A press and release within one tick count as
// held and just pressed for that tick, and as just released (no longer held) for the next.
bool IsMouseButtonJustPressed(MouseButton b);
bool IsMouseButtonJustReleased(MouseButton b);
// Wheel movement during this tick (x right, y up).
std::pair<double, double> Wheel();

bool IsKeyPressed(Key k);
bool IsKeyJustPressed(Key k);
bool IsKeyJustReleased(Key k);
// Either Shift, Control, Alt or Meta key held.
bool ShiftHeld();
bool ControlHeld();
bool AltHeld();
bool MetaHeld();
// How many ticks the key has been held, 0 when up.
int KeyPressDuration(Key k);

// Gathers the window's pending events into a new tick's input state, as the loop does
// before each update; for tools and tests that drive input without running the loop.
// Window and logical pixels are taken to be the same.
void ReadPendingInput();

// Text committed during this tick while no text field took it.
const std::string& InputChars();

// Files dropped on the window during this tick, as UTF-8 paths.
const std::vector<std::string>& DroppedFiles();

// The user asked to close the window during this tick (only reported while closing is
// handled by the game; otherwise a close request ends the loop).
bool IsWindowBeingClosed();
void SetWindowClosingHandled(bool handled);

std::string ClipboardText();
// False when the system clipboard refused the text.
bool SetClipboardText(const std::string& text);

// The size of the monitor that holds the window (the desktop mode) in logical pixels.
std::pair<int, int> MonitorSize();

// A single-line text-input field that works with the platform's input method. It owns
// its text, its selection (byte offsets) and the uncommitted composition. At most one
// field is focused at a time.
class TextField {
public:
    TextField() = default;
    ~TextField();
    TextField(const TextField&) = delete;
    TextField& operator=(const TextField&) = delete;

    void Focus();
    void Blur();
    bool IsFocused() const;

    const std::string& Text() const { return text_; }
    void SetTextAndSelection(std::string text, int start, int end);
    int SelectionStart() const { return selStart_; }
    int SelectionEnd() const { return selEnd_; }
    // The text with the uncommitted composition in place of the selection.
    std::string TextForRendering() const;
    bool IsComposing() const { return !composition_.empty(); }
    int UncommittedTextLength() const { return int(composition_.size()); }

    // Takes this tick's text input when focused: committed text replaces the selection,
    // the composition is shown in place. The input method's candidate window is placed
    // at (x, y). Returns true when the field took input (typing or composing), so the
    // caller leaves the keys alone.
    bool HandleInput(int x, int y);

private:
    std::string text_;
    int selStart_ = 0, selEnd_ = 0;
    std::string composition_;
};

}  // namespace kubra::engine
