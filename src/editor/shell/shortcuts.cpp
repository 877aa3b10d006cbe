/*
 * Maps key presses to studio actions, with the order of the tests deciding which action a shared
 * key gets. shortcut hands over to commandShortcut while Command or Control is held; otherwise it
 * tries the motion page, the enlarged diorama, the general keys and last those that need a
 * viewport. The result says whether the key was used. Many branches depend on s.bench.mode, so a
 * new key has to be placed with the earlier tests in mind.
 */
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/shell/shortcuts.h"

#include <algorithm>

#include "editor/desk/flipbook.h"
#include "editor/desk/shelf.h"
#include "editor/game/exports.h"
#include "editor/motion/pages.h"
#include "editor/game/set.h"
#include "editor/shell/header.h"
#include "editor/shell/iso_preview.h"
#include "editor/shell/paint.h"
#include "editor/shell/stage.h"
#include "editor/shell/workbench.h"
#include "editor/viewport/looks.h"
#include "engine/input.h"

namespace kubra::editor {

namespace {

using engine::Key;

constexpr std::string_view kStyleNames[] = {"なし", "均一線", "墨筆", "ボクセル", "素材色"};

bool pressed(Key k) { return engine::IsKeyJustPressed(k); }

bool commandShortcut(studio& s) {
    const bool shift = engine::ShiftHeld();
    // The tests run from the narrowest context to the widest: motion page, whole scene, focused
    // layer, then Main. Moving the plain save or undo higher would make it act on Main while
    // something else is being edited. Every path returns true, so a key pressed with Command or
    // Control does not reach the plain keys in shortcut.
    if (pressed(Key::Z) && motionPageShown(s.bench.mode, s.game.get())) {
        motionView(s).motionUndo(shift);
        return true;
    }
    if (pressed(Key::S) && motionPageShown(s.bench.mode, s.game.get())) {
        saveScene(s);
        return true;
    }
    if (pressed(Key::S) && shift) {
        if (s.game) saveScene(s);
        else s.bench.status = "ジオラマを開くとシーン一式を保存できます";
        return true;
    }
    // On the desk with a set layer in focus, saving asks where and undo points back to Main.
    const bool layerFocused = otherModelFocused(s);
    if (pressed(Key::S) && layerFocused) {
        popup(s, "save");
        return true;
    }
    if (pressed(Key::Z) && layerFocused) {
        s.bench.status =
            "元に戻す操作は Main が対象です。下の一覧で " + title(s.workspace, s.model) + " を選択してください";
        return true;
    }
    if (pressed(Key::S)) {
        save(s);
        return true;
    }
    if (pressed(Key::Z)) {
        undoEdit(s);
        return true;
    }
    if (pressed(Key::D) && s.orbit) {
        openPreview(s, true);
        return true;
    }
    if (pressed(Key::Digit1)) openPreview(s, false);
    if (pressed(Key::Digit2)) setMode(s, 1);
    if (pressed(Key::Digit3) && s.orbit) {
        // The set is toggled only when it is not shown yet; the mode change follows in either
        // case.
        if (!s.game || !s.game->shown) toggleGame(s);
        setMode(s, 2);
    }
    if (pressed(Key::Digit4)) enterMotion(s);
    if (pressed(Key::Digit5) && s.orbit) setMode(s, 4);
    return true;
}

}  // namespace

std::string outlineStatus(int style, int look) {
    if (style != 0) return "輪郭  /  " + std::string(kStyleNames[std::clamp(style, 0, 4)]);
    // A look outside the table counts as having no outline of its own, which is style 0.
    const int automatic = look >= 0 && look < int(kLooks.size()) ? int(kLooks[size_t(look)].Auto) : 0;
    return "自動  /  " + std::string(kStyleNames[automatic]);
}

bool shortcut(studio& s) {
    if (engine::MetaHeld() || engine::ControlHeld()) return commandShortcut(s);
    const bool shift = engine::ShiftHeld();
    // True only when s.game exists, so the tests below that include it may dereference s.game.
    const bool motionPage = s.game && s.game->motion.selection.page != pageNone;
    // This has to precede the pose stepping below, which uses the same arrows: in the enlarged
    // diorama an open motion page gets them first.
    if ((pressed(Key::ArrowLeft) || pressed(Key::ArrowRight)) && motionPage &&
        (s.bench.mode == 3 || (s.bench.mode == 0 && s.desk.expanded))) {
        // Shift makes the step six ticks, so Shift with the left arrow moves by -6.
        const int64_t step = (pressed(Key::ArrowLeft) ? -1 : 1) * (shift ? 6 : 1);
        motionView(s).motionSeek(s.game->motion.selection.tick + step);
        return true;
    }
    if ((pressed(Key::Backspace) || pressed(Key::Delete)) && s.bench.mode == 3 && motionPage &&
        s.game->motion.selection.page == pageSequences) {
        motionView(s).removeEvent();
        return true;
    }
    // The enlarged diorama steps through the pose list, stopping playback.
    if ((pressed(Key::ArrowLeft) || pressed(Key::ArrowRight)) && s.bench.mode == 0 && s.desk.expanded) {
        selectFrame(s.flipbook, s.flipbook.poseIndex + (pressed(Key::ArrowLeft) ? -1 : 1));
        return true;
    }
    if (pressed(Key::Space) && s.bench.mode == 0) return true;
    // G goes between the desk and the set.
    if (pressed(Key::G)) {
        // G leaves for the desk from mode 2 and above while the set is shown. Elsewhere it opens
        // the set, provided there is an orbit viewport, and the key counts as used even when
        // nothing happens.
        if (s.game && s.game->shown && s.bench.mode >= 2) {
            setMode(s, 0);
        } else if (s.orbit) {
            if (!s.game || !s.game->shown) toggleGame(s);
            setMode(s, 2);
        }
        return true;
    }
    if (pressed(Key::R) && s.bench.mode != 4) {
        rotatePreview(s);
        return true;
    }
    if (pressed(Key::ArrowUp) || pressed(Key::PageUp)) {
        // The front view has no current slice to move, but the key still counts as used.
        if (!s.editing.frontPaint) s.slice(s.editing.z + 1);
        return true;
    }
    if (pressed(Key::ArrowDown) || pressed(Key::PageDown)) {
        if (!s.editing.frontPaint) s.slice(s.editing.z - 1);
        return true;
    }
    if (pressed(Key::BracketLeft) || pressed(Key::BracketRight)) {
        s.pagePalette(pressed(Key::BracketLeft) ? -12 : 12);
        return true;
    }
    // The keys below count as unused when there is no orbit viewport, including M, although it
    // edits the model.
    if (!s.orbit) return false;
    auto& v = *viewportInUse(s);
    if (pressed(Key::L)) {
        // Adding 15 modulo 16 is one step back without a negative remainder: Shift on look 0 gives
        // 15.
        v.setLook((v.look + (shift ? 15 : 1)) % 16);
        return true;
    }
    if (pressed(Key::M)) {
        if (s.bench.mode != 0 && s.model.doc) {
            const int64_t slot = s.editing.swatch;
            // A swatch with no entry in Materials counts as material 0, so the first press gives
            // it 1.
            const int now = slot >= 0 && size_t(slot) < s.model.doc->Materials.size() ? int(s.model.doc->Materials[size_t(slot)]) : 0;
            // Adding 5 modulo 6 steps back, so Shift on material 0 gives 5. Both directions stay
            // within the range changeMaterial accepts.
            changeMaterial(s, (now + (shift ? 5 : 1)) % 6);
        }
        return true;
    }
    if (pressed(Key::I)) {
        v.setOutline((v.line + (shift ? 4 : 1)) % 5);
        // The status is built after setOutline, so it names the new style, or the look's own when
        // the cycle returns to 0.
        s.bench.status = outlineStatus(v.line, v.look);
        return true;
    }
    return false;
}

}  // namespace kubra::editor
