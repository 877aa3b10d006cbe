/*
 * Collects SDL events into one static state that the query functions and text fields read. Each
 * beginTick clears what belonged to the previous tick, drains the event queue and then settles
 * presses too short to span a tick, so answers stay the same until the next call, apart from typed
 * text, which a field takes out as it uses it. At most one TextField has the focus, and it alone
 * receives the typed characters and the input method's unfinished text.
 */
#include "engine/input.h"

#include <SDL.h>

#include <array>
#include <cmath>

#include "engine/gpu.h"
#include "engine/input_state.h"

namespace kubra::engine {
namespace {

// The held arrays, durations, pointer position and composition carry over from tick to tick. The
// Down and Up arrays, wheel, characters, dropped files and closing flag describe one tick and are
// reset by beginTick.
struct InputState {
    detail::ScreenMapping mapping;
    int winX = -1, winY = -1;  // last pointer position in window coordinates
    std::array<bool, 3> buttons{}, buttonsDown{}, buttonsUp{};
    std::array<bool, size_t(Key::Count)> keys{}, keysDown{}, keysUp{};
    std::array<int, size_t(Key::Count)> durations{};
    // Went down and up within the last tick: held for that tick, released at the next.
    std::array<bool, 3> buttonsTapped{};
    std::array<bool, size_t(Key::Count)> keysTapped{};
    double wheelX = 0, wheelY = 0;
    std::string chars;
    std::vector<std::string> dropped;
    bool closing = false;
    bool closingHandled = false;
    // Not owned; the field's destructor gives up the focus so this never points at a destroyed
    // field.
    TextField* focused = nullptr;
    std::string composition;
    SDL_Rect imeRect{-1, -1, 0, 0};
};

InputState& st() {
    static InputState s;
    return s;
}

// The IsMouseButton queries index the same arrays by casting MouseButton, so these numbers must
// match that enum's order. Other buttons give -1 and are ignored.
int buttonIndex(uint8_t sdl) {
    switch (sdl) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

// Works on scancodes, which name a key's position and not the letter the user's layout puts there.
// The ranges rely on Key keeping letters, digits 1 to 9 and F1 to F12 in unbroken runs: the
// scancode of D is three past A and gives Key::A + 3.
int keyIndex(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return int(Key::A) + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return int(Key::Digit1) + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return int(Key::F1) + (sc - SDL_SCANCODE_F1);
    switch (sc) {
    // SDL places 0 after 9, so it can't join the digit range above.
    case SDL_SCANCODE_0: return int(Key::Digit0);
    case SDL_SCANCODE_SPACE: return int(Key::Space);
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return int(Key::Enter);
    case SDL_SCANCODE_ESCAPE: return int(Key::Escape);
    case SDL_SCANCODE_BACKSPACE: return int(Key::Backspace);
    case SDL_SCANCODE_DELETE: return int(Key::Delete);
    case SDL_SCANCODE_TAB: return int(Key::Tab);
    case SDL_SCANCODE_LEFT: return int(Key::ArrowLeft);
    case SDL_SCANCODE_RIGHT: return int(Key::ArrowRight);
    case SDL_SCANCODE_UP: return int(Key::ArrowUp);
    case SDL_SCANCODE_DOWN: return int(Key::ArrowDown);
    case SDL_SCANCODE_HOME: return int(Key::Home);
    case SDL_SCANCODE_END: return int(Key::End);
    case SDL_SCANCODE_PAGEUP: return int(Key::PageUp);
    case SDL_SCANCODE_PAGEDOWN: return int(Key::PageDown);
    case SDL_SCANCODE_MINUS: return int(Key::Minus);
    case SDL_SCANCODE_EQUALS: return int(Key::Equal);
    case SDL_SCANCODE_LEFTBRACKET: return int(Key::BracketLeft);
    case SDL_SCANCODE_RIGHTBRACKET: return int(Key::BracketRight);
    case SDL_SCANCODE_COMMA: return int(Key::Comma);
    case SDL_SCANCODE_PERIOD: return int(Key::Period);
    case SDL_SCANCODE_SLASH: return int(Key::Slash);
    case SDL_SCANCODE_SEMICOLON: return int(Key::Semicolon);
    case SDL_SCANCODE_APOSTROPHE: return int(Key::Quote);
    case SDL_SCANCODE_BACKSLASH: return int(Key::Backslash);
    case SDL_SCANCODE_GRAVE: return int(Key::Backquote);
    case SDL_SCANCODE_LSHIFT: return int(Key::ShiftLeft);
    case SDL_SCANCODE_RSHIFT: return int(Key::ShiftRight);
    case SDL_SCANCODE_LCTRL: return int(Key::ControlLeft);
    case SDL_SCANCODE_RCTRL: return int(Key::ControlRight);
    case SDL_SCANCODE_LALT: return int(Key::AltLeft);
    case SDL_SCANCODE_RALT: return int(Key::AltRight);
    case SDL_SCANCODE_LGUI: return int(Key::MetaLeft);
    case SDL_SCANCODE_RGUI: return int(Key::MetaRight);
    default: return -1;
    }
}

}  // namespace

namespace detail {

bool closingHandled() { return st().closingHandled; }

// Returns false when the window was asked to close and the program hasn't said it handles that
// itself.
bool beginTick(const ScreenMapping& m) {
    auto& s = st();
    s.mapping = m;
    s.buttonsDown = {};
    s.buttonsUp = {};
    s.keysDown = {};
    s.keysUp = {};
    s.wheelX = s.wheelY = 0;
    s.chars.clear();
    s.dropped.clear();
    s.closing = false;
    // A press and release within one tick reach every control as a click: held with the
    // press for that tick, then released at this one, whatever else it brings.
    for (size_t b = 0; b < 3; ++b)
        if (s.buttonsTapped[b]) s.buttons[b] = false, s.buttonsUp[b] = true;
    for (size_t k = 0; k < s.keys.size(); ++k)
        if (s.keysTapped[k]) s.keys[k] = false, s.keysUp[k] = true;
    // Cleared before the events are read, since this tick may bring new taps; a flag left set
    // would release the key again on every later tick.
    s.buttonsTapped = {};
    s.keysTapped = {};
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: s.closing = true; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) s.closing = true;
            // Marks the pointer as outside the window, which CursorPosition reports as -1, -1.
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) s.winX = s.winY = -1;
            break;
        case SDL_MOUSEMOTION:
            s.winX = e.motion.x;
            s.winY = e.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int b = buttonIndex(e.button.button);
            // The position comes from the click itself, so it is right even when no motion event
            // came before it. Buttons without an index still move the pointer.
            s.winX = e.button.x;
            s.winY = e.button.y;
            if (b < 0) break;
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                s.buttons[size_t(b)] = true;
                s.buttonsDown[size_t(b)] = true;
            } else {
                s.buttons[size_t(b)] = false;
                s.buttonsUp[size_t(b)] = true;
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            // With flipped (natural) scrolling SDL reports reversed values; the sign turns them
            // back, so the sums have one meaning on every setup.
            const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            s.wheelX += e.wheel.preciseX * flip;
            s.wheelY += e.wheel.preciseY * flip;
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int k = keyIndex(e.key.keysym.scancode);
            if (k < 0) break;
            if (e.type == SDL_KEYDOWN) {
                // Auto-repeat sends more key-down events while a key is held; only the first
                // counts as a fresh press.
                if (!e.key.repeat && !s.keys[size_t(k)]) s.keysDown[size_t(k)] = true;
                s.keys[size_t(k)] = true;
            } else {
                s.keys[size_t(k)] = false;
                s.keysUp[size_t(k)] = true;
            }
            break;
        }
        case SDL_TEXTINPUT:
            // Several text events can arrive in one tick, so they are joined. Committed text ends
            // the composition it came from.
            s.chars += e.text.text;
            s.composition.clear();
            break;
        case SDL_TEXTEDITING:
            s.composition = e.edit.text;
            break;
        case SDL_TEXTEDITING_EXT:
            // SDL hands over this string, so it is copied before being freed; SDL_free accepts
            // null.
            s.composition = e.editExt.text ? e.editExt.text : "";
            SDL_free(e.editExt.text);
            break;
        case SDL_DROPFILE:
            if (e.drop.file) {
                s.dropped.emplace_back(e.drop.file);
                SDL_free(e.drop.file);
            }
            break;
        default: break;
        }
    }
    // A button that went down in this tick but isn't held at its end was tapped. It is shown as
    // held with its release hidden, and the next beginTick reports the release: a quick click
    // reads pressed and just pressed in tick 1, then just released in tick 2. A release followed
    // by a new press ends up held, so it keeps both its Down and Up marks.
    for (size_t b = 0; b < 3; ++b)
        if (s.buttonsDown[b] && !s.buttons[b]) s.buttons[b] = true, s.buttonsUp[b] = false, s.buttonsTapped[b] = true;
    for (size_t k = 0; k < s.keys.size(); ++k) {
        if (s.keysDown[k] && !s.keys[k]) s.keys[k] = true, s.keysUp[k] = false, s.keysTapped[k] = true;
        // Counts the current tick, so a fresh press reads 1. It runs after the tap step, which
        // lets a tapped key count 1 as well before falling back to 0.
        s.durations[k] = s.keys[k] ? s.durations[k] + 1 : 0;
    }
    if (s.closing && !s.closingHandled) return false;
    return true;
}

}  // namespace detail

// This is a full tick: marks from the previous one are dropped, and the default mapping applies
// until the next beginTick. The close result is ignored, though IsWindowBeingClosed still shows
// it.
void ReadPendingInput() { detail::beginTick({}); }

Point CursorPosition() {
    const auto& s = st();
    if (s.winX < 0 || s.winY < 0) return {-1, -1};
    // Floor rather than truncation keeps points left of or above the picture negative: with offset
    // 100 and scale 2, window x 99 gives -0.5 and so -1, where a cast would give 0.
    return {int(std::floor((s.winX - s.mapping.offsetX) / s.mapping.scale)),
            int(std::floor((s.winY - s.mapping.offsetY) / s.mapping.scale))};
}

bool IsMouseButtonPressed(MouseButton b) { return st().buttons[size_t(b)]; }
bool IsMouseButtonJustPressed(MouseButton b) { return st().buttonsDown[size_t(b)]; }
bool IsMouseButtonJustReleased(MouseButton b) { return st().buttonsUp[size_t(b)]; }
std::pair<double, double> Wheel() { return {st().wheelX, st().wheelY}; }

// The bound check lets Key::Count stand for no key: it reads as not pressed instead of indexing
// past the array.
bool IsKeyPressed(Key k) { return k < Key::Count && st().keys[size_t(k)]; }
bool IsKeyJustPressed(Key k) { return k < Key::Count && st().keysDown[size_t(k)]; }
bool IsKeyJustReleased(Key k) { return k < Key::Count && st().keysUp[size_t(k)]; }
int KeyPressDuration(Key k) { return k < Key::Count ? st().durations[size_t(k)] : 0; }
bool ShiftHeld() { return IsKeyPressed(Key::ShiftLeft) || IsKeyPressed(Key::ShiftRight); }
bool ControlHeld() { return IsKeyPressed(Key::ControlLeft) || IsKeyPressed(Key::ControlRight); }
bool AltHeld() { return IsKeyPressed(Key::AltLeft) || IsKeyPressed(Key::AltRight); }
bool MetaHeld() { return IsKeyPressed(Key::MetaLeft) || IsKeyPressed(Key::MetaRight); }

const std::string& InputChars() { return st().chars; }
const std::vector<std::string>& DroppedFiles() { return st().dropped; }
bool IsWindowBeingClosed() { return st().closing; }
void SetWindowClosingHandled(bool handled) { st().closingHandled = handled; }

std::string ClipboardText() {
    // The clipboard belongs to SDL's video subsystem, so before that is started there is no text
    // to give.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return {};
    char* t = SDL_GetClipboardText();
    std::string out = t ? t : "";
    SDL_free(t);
    return out;
}

bool SetClipboardText(const std::string& text) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    return SDL_SetClipboardText(text.c_str()) == 0;
}

std::pair<int, int> MonitorSize() {
    if (!detail::window()) {
        // The monitor is found through the window, so one is made, still hidden, if none exists
        // yet.
        if (!detail::ensureContext()) return {0, 0};
    }
    SDL_DisplayMode mode{};
    // SDL returns a negative index on failure; the first display is used then.
    const int index = std::max(0, SDL_GetWindowDisplayIndex(detail::window()));
    if (SDL_GetDesktopDisplayMode(index, &mode) != 0) return {0, 0};
    return {mode.w, mode.h};
}

TextField::~TextField() {
    if (st().focused == this) Blur();
}

// The previous field is blurred first, so it drops its unfinished text and none of it carries
// over. Characters already typed in this tick are kept and go to the newly focused field.
void TextField::Focus() {
    auto& s = st();
    if (s.focused == this) return;
    if (s.focused) s.focused->Blur();
    s.focused = this;
    s.composition.clear();
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
}

void TextField::Blur() {
    auto& s = st();
    // A field without the focus must not clear the state of the one that has it.
    if (s.focused != this) return;
    s.focused = nullptr;
    s.composition.clear();
    composition_.clear();
}

bool TextField::IsFocused() const { return st().focused == this; }

// Positions are byte offsets in either order, sorted and clamped to the text: 9 and 2 on "hello"
// select 2 to 5.
void TextField::SetTextAndSelection(std::string text, int start, int end) {
    text_ = std::move(text);
    const int n = int(text_.size());
    selStart_ = std::clamp(std::min(start, end), 0, n);
    selEnd_ = std::clamp(std::max(start, end), 0, n);
}

// Shows the composition in place of the selection without changing the stored text: "hello" with 1
// to 3 selected and composition "X" reads "hXlo".
std::string TextField::TextForRendering() const {
    if (composition_.empty()) return text_;
    return text_.substr(0, size_t(selStart_)) + composition_ + text_.substr(size_t(selEnd_));
}

// Call it after beginTick has read the events. True means that text was inserted or a composition
// is in progress, so the caller can tell the field is using the keyboard.
bool TextField::HandleInput(int x, int y) {
    auto& s = st();
    if (s.focused != this) return false;
    // SDL is told where to place the input method's window only when the spot changes.
    if (s.imeRect.x != x || s.imeRect.y != y) {
        s.imeRect = {x, y, 1, 1};
        SDL_SetTextInputRect(&s.imeRect);
    }
    bool took = false;
    if (!s.chars.empty()) {
        text_ = text_.substr(0, size_t(selStart_)) + s.chars + text_.substr(size_t(selEnd_));
        // The caret lands after the inserted bytes: "ab" typed over 1 to 3 of "hello" gives
        // "hablo" with the caret at 3.
        selStart_ = selEnd_ = selStart_ + int(s.chars.size());
        // Emptied so that a second call in the same tick doesn't insert the characters again;
        // InputChars is empty from here on too.
        s.chars.clear();
        took = true;
    }
    composition_ = s.composition;
    return took || !composition_.empty();
}

}  // namespace kubra::engine
