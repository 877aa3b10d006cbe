/*
 * Runs the workbench from start-up through each tick. The same pass walks the interface twice:
 * without a target it only finds the field, action and hint under the pointer, and with the screen
 * it draws. updateWorkbench makes the first kind of pass and then offers the tick's input to one
 * taker after another, so the order of its branches decides who wins a key or click. Mode and
 * popup changes normally go through setMode and popup, which end the stroke, blur the prompt and
 * forget the old hint. startWorkbench has to come first, since it loads the font and sets the
 * first layout.
 */
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"

#include <algorithm>
#include <filesystem>

#include "base/text.h"
#include "editor/desk/desk_view.h"
#include "editor/desk/flipbook.h"
#include "editor/desk/shelf.h"
#include "editor/game/set.h"
#include "editor/game/set_page.h"
#include "editor/produce/catalog_panel.h"
#include "editor/produce/production_catalog.h"
#include "editor/scene/review_panel.h"
#include "editor/motion/pages.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/edit_rails.h"
#include "editor/shell/footer.h"
#include "editor/shell/header.h"
#include "editor/workspace/agent_dock.h"
#include "editor/workspace/modal.h"
#include "editor/workspace/open_asset.h"
#include "editor/shell/paint.h"
#include "editor/shell/popups.h"
#include "editor/shell/shortcuts.h"
#include "editor/shell/slice_grid.h"
#include "editor/shell/stage.h"
#include "editor/ui/interface_font.h"
#include "editor/ui/palette.h"
#include "editor/viewport/framing.h"
#include "engine/input.h"

namespace kubra::editor {

namespace {

// The QA views this build can show: with or without a GPU viewport.
enum class viewKind { unknown, built, builtGPU };

viewKind classify(std::string_view view) {
    // "compare" and "diorama" are listed here although they need a viewport; startWorkbench still
    // refuses them without one, because viewNeedsGPU names them.
    static const std::string_view built[] = {"",       "model",     "edit",   "front", "compare", "export", "agent",
                                             "workspace", "create", "diorama", "art",   "looks",   "finish"};
    for (auto v : built)
        if (v == view) return viewKind::built;
    if (view == "game" || view == "motion" || view == "review") return viewKind::builtGPU;
    return viewKind::unknown;
}

// Popups that take the whole window: the header does not answer under them.
bool blocksChrome(const studio& s) {
    static const std::string_view names[] = {"scene", "quit", "motion-name", "motion-time", "motion-delete",
                                             "motion-register", "motion-gallery", "sources"};
    // An open modal blocks the header whatever popup is named.
    if (!s.workspace.view.empty()) return true;
    for (auto n : names)
        if (s.bench.popup == n) return true;
    return false;
}

bool freshLeftPress() { return engine::IsMouseButtonJustPressed(engine::MouseButton::Left); }

}  // namespace

// False for "game" and "motion", which are refused without a viewport through classify instead, so
// neither test alone covers the whole set.
bool viewNeedsGPU(std::string_view view) {
    return view == "compare" || view == "diorama" || view == "review";
}

// The rectangles depend on the mode, so a change of mode needs a new layout before the next pass
// reads them.
void layoutStudio(studio& s, int w, int h) { s.layout = studioBounds(w, h, s.bench.mode); }

// Fails on a bad size, a missing font, an unknown view or a GPU view without a viewport. The view
// is checked before any mode, popup or modal is set, so a refused view leaves those untouched.
base::Result<void> startWorkbench(studio& s, std::string_view view, std::string_view size) {
    s.bench.window = TRY(parseWindow(size));
    s.stage.history = -1;
    if (!loadInterfaceFont()) return base::Error("unable to load embedded interface font");
    if (s.orbit) {
        const auto fit = homeFit(*s.model.doc);
        s.orbit->focus = fit.centre;
        s.orbit->fitSpan = fit.span;
    }
    if (s.flipbook.poseFPS == 0) s.flipbook.poseFPS = 10;
    // The error code keeps an unreadable link from throwing; the catalog then stays as it was
    // made.
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && s.catalog) *s.catalog = bundledCatalog(self.string());
    s.ui.setBatch(s.outputs.batch);
    switch (classify(view)) {
    case viewKind::unknown:
        return base::errorf("unknown --smoke-view {}", base::Quote(view));
    case viewKind::builtGPU:
        if (!s.orbit) return base::errorf("view {} requires a GPU", base::Quote(view));
        break;
    case viewKind::built:
        break;
    }
    if (viewNeedsGPU(view) && !s.orbit) return base::errorf("view {} requires a GPU", base::Quote(view));
    if (view == "model") s.bench.mode = 0;
    if (view == "edit" || view == "front") s.bench.mode = 1;
    if (view == "front") setFront(s, true);
    if (view == "compare") {
        s.bench.mode = 0;
        setVersion(s, 2);
    }
    if (view == "diorama") {
        s.bench.mode = 0;
        s.desk.expanded = true;
    }
    if (view == "game") {
        if (!s.game || !s.game->shown) toggleGame(s);
        s.bench.mode = 2;
    }
    if (view == "motion") enterMotion(s);
    if (view == "review") setMode(s, 4);
    if (view == "art") s.bench.mode = 1;
    // The name is set directly because the mode is already settled here. "art" thus ends up as its
    // popup over edit mode.
    if (view == "export" || view == "art" || view == "looks" || view == "finish") s.bench.popup = std::string(view);
    if (view == "agent" || view == "workspace" || view == "create") openModal(s, view == "agent" ? "agent" : "workspace");
    if (view == "create") newForm(s.workspace, "create");
    // Comes after the views above because the layout reads the mode they chose. Each side has its
    // own minimum: 800 by 900 is laid out as 1140 by 900.
    layoutStudio(s, std::max(s.bench.window.first, 1140), std::max(s.bench.window.second, 760));
    return {};
}

// Without a viewport only modes 0 and 1 can be entered, and mode 3 also needs a set. A refused
// switch returns before anything is touched, so the stroke and the popup survive it.
void setMode(studio& s, int mode) {
    if (!s.orbit && mode > 1) return;
    if (mode == 3 && !s.game) return;
    s.editing.stopGesture();
    s.workspace.prompt.Blur();
    s.bench.popup.clear();
    s.ui.inputHint.clear();
    if (mode != 0) leaveDesk(s.desk);
    // The set's panel leads back to the motion pages once they were shown.
    if (s.bench.mode == 3 && mode != 3 && motionPageShown(s.bench.mode, s.game.get()))
        s.game->motion.shownPage = s.game->motion.selection.page;
    // Only a viewport still in its desk state is framed afresh for editing; otherwise the user's
    // camera is kept.
    if (mode == 1 && s.orbit && s.orbit->desk) {
        s.orbit->desk = false;
        s.orbit->offset = {};
        frameHome(*s.orbit, *s.model.doc);
    }
    if (mode == 3) {
        // The motion pages open on the banks of the set's layers and a selection that fits
        // the set as it is now. Banks that replace the library belong to the scene as
        // opened, unless the set had changed before.
        gameView& g = *s.game;
        g.motion.previewLoop.reset();
        // Must be read before the banks are loaded, as loading may itself change the settings and
        // would then look like the user's edit.
        const bool changed = sceneSettingsChanged(s);
        if (motionView(s).loadActionBanks() > 0 && !changed) rememberScene(s);
        g.motion.normalize(castOf(s.game.get(), s.model, s.workspace));
    }
    // Assigned this late because the test for leaving the motion pages above needs the old mode.
    s.bench.mode = mode;
    // Zero lies before any current time, so the next refreshAssets reloads at once instead of
    // waiting out its second.
    s.workspace.assetRefresh = 0;
    layoutStudio(s, s.layout.w, s.layout.h);
}

void popup(studio& s, const std::string& name) {
    // Needs both the old and the new name, so it runs before the popup is replaced.
    motionPopupChanged(s.bench.popup, s.workspace, s.game.get(), s.gallery.get(), name);
    // Leaving the results panel cancels its waiting loads.
    if (s.bench.popup == "production" && name != "production" && s.catalog) s.catalog->release();
    s.editing.stopGesture();
    s.workspace.prompt.Blur();
    s.bench.popup = name;
    // The hint found under the pointer belonged to what lay there before.
    s.ui.inputHint.clear();
}

// Returns early unless the workspace modal, edit mode or the desk's shelf is there to show the
// lists. The time is in nanoseconds: a reload at t holds off the next one until t + 1'000'000'000.
void refreshAssets(studio& s) {
    const bool modal = s.workspace.view == "workspace";
    // The desk's shelf lists the active project's assets while no set is open.
    const bool shelf =
        s.bench.mode == 0 && s.workspace.active.Scope == "project" && !setOpen(s.game.get(), s.flipbook, s.model);
    if (!modal && s.bench.mode != 1 && !shelf) return;
    const uiTime now = wallClock();
    if (now < s.workspace.assetRefresh) return;
    s.workspace.assets = refreshContent(s.workspace);
    if (shelf) refreshShelf(s.desk, s.workspace);
    if (modal && s.workspace.store) s.workspace.projects = s.workspace.store->Projects();
    s.workspace.assetRefresh = now + 1'000'000'000;
}

uiFrame studioFrame(studio& s, engine::Image* target) {
    const bool held = engine::IsMouseButtonPressed(engine::MouseButton::Left);
    return newFrame(s.ui, target, engine::CursorPosition(), held);
}

void workbenchPass(studio& s, uiFrame& f) {
    const bool modal = !s.workspace.view.empty();
    const bool drawing = f.dst != nullptr;
    const kubra::studio::Brief brief = s.workspace.agent ? s.workspace.agent->Current() : kubra::studio::Brief{};
    f.blocked = blocksChrome(s);
    // The drawing pass always shows the header, while the hit-testing pass skips it when blocked,
    // so nothing in it can be clicked.
    if (drawing || !f.blocked) chrome(s, f);
    // Stricter than for the header: any popup blocks the content. Under "looks", for example, the
    // header still answers but the content does not.
    f.blocked = modal || !s.bench.popup.empty();
    auto content = [&] {
        if (s.bench.mode != 0) editToolbar(s, f);
        if (s.bench.mode == 0) deskPass(s, f, brief);
        if (drawing && s.bench.mode == 1) drawStage(s, f, brief);
        // Mode 3 shows the motion pages; the pose list (page 0) stays on the set's panel.
        if (motionPageShown(s.bench.mode, s.game.get())) motionPanel(s, f);
        else if (s.bench.mode == 2 || s.bench.mode == 3) gamePanel(s, f);
        if (s.bench.mode == 4) reviewPanel(s, f);
        if (s.bench.mode == 1) editRails(s, f, brief);
        // In mode 0 the dock holds the desk's shelf; the brief's popup shows the agent dock
        // over it.
        if (s.bench.mode == 1 || s.bench.mode == 4) agentDock(s, f, brief);
        footer(s, f, brief);
    };
    if (modal && drawing) {
        modalFrame(s, f, brief, content);
        return;
    }
    if (drawing || !f.blocked) content();
    // Lifted again so that the modal or popup itself can answer the pointer. The modal function is
    // called by its full name because the local flag hides it.
    f.blocked = false;
    if (modal) ::kubra::editor::modal(s, f, brief);
    else if (!s.bench.popup.empty()) popupPanel(s, f);
}

// The hit-testing pass runs first, so the field and action used below belong to this tick's layout
// and not to the last drawn one.
void updateWorkbench(studio& s) {
    refreshAssets(s);
    uiFrame f = studioFrame(s, nullptr);
    workbenchPass(s, f);
    s.ui.inputHint = f.hint;
    const bool press = freshLeftPress();
    // A time-line drag takes the pointer; Cmd/Ctrl shortcuts (undo) still reach the table.
    if (updateMotionDrag(s)) {
        if (engine::MetaHeld() || engine::ControlHeld()) shortcut(s);
        return;
    }
    if (f.field) {
        if (motionPopupKeys(s)) return;
        if (engine::IsKeyJustPressed(engine::Key::Escape)) {
            f.field->Blur();
            return;
        }
        handleField(*f.field, f.bounds);
        // Without a click the tick ends here, which keeps typed letters from acting as shortcuts.
        // A click goes on, so one press can both leave the field and trigger a button.
        if (!press) return;
        if (!f.bounds.Contains(engine::CursorPosition())) f.field->Blur();
    }
    if (s.edges.drag != 0) {
        if (engine::IsMouseButtonPressed(engine::MouseButton::Left)) dragSetting(s, engine::CursorPosition().X);
        else s.edges.drag = 0;
        return;
    }
    if (press && f.over && f.action) {
        s.editing.stopGesture();
        // Cleared before the action runs, so a message that the action sets stays visible.
        s.workspace.message.clear();
        f.action();
        // What lay under the pointer may be gone; the next pass finds what is there now.
        s.ui.inputHint.clear();
        return;
    }
    if (!s.workspace.view.empty()) {
        if (engine::IsKeyJustPressed(engine::Key::Escape)) closeModal(s.workspace);
        else if (s.workspace.view == "workspace" && s.workspace.tab == "project") importDropped(s, engine::DroppedFiles());
        return;
    }
    if (!s.bench.popup.empty()) {
        if (s.bench.popup == "projects" && dropCatalog(s, engine::DroppedFiles())) return;
        if (s.bench.popup == "projects" && dropScene(s, engine::DroppedFiles())) return;
        if (s.bench.popup == "production" && updateProduction(s)) return;
        // A click on a part of the popup that has no action leaves it open; only a click that hits
        // nothing closes it.
        if (engine::IsKeyJustPressed(engine::Key::Escape) || (press && !f.over)) popup(s, "");
        else galleryKeys(s);
        return;
    }
    if (updateDesk(s)) return;
    updatePlayback(s);
    if (s.stage.version != 0 && !s.stage.wipe.focused && engine::IsKeyJustPressed(engine::Key::Escape)) {
        setVersion(s, 0);
        s.stage.history = -1;
        return;
    }
    if (dropScene(s, engine::DroppedFiles())) return;
    // Comes before shortcuts and painting, so a pointer move that pans the grid does not also
    // paint cells.
    if (s.bench.mode == 1 && navigateGrid(s, engine::CursorPosition())) return;
    if (shortcut(s)) return;
    if (s.bench.mode == 1 && importDropped(s, engine::DroppedFiles())) return;
    if (s.bench.mode == 1) updatePaint(s);
    if ((s.bench.mode == 2 || s.bench.mode == 3) && !motionPageShown(s.bench.mode, s.game.get()))
        updatePlayer(s, engine::DroppedFiles());
    if (s.orbit && (s.bench.mode == 0 || s.bench.mode == 1)) {
        // On the desk, a widget under the pointer keeps input from the viewport. The drag flag is
        // cleared only once the button is up, so a drag that merely crosses a widget can continue;
        // a wipe being dragged passes through.
        if (s.bench.mode == 0 && f.over && !s.stage.wipe.dragging) {
            if (!engine::IsMouseButtonPressed(engine::MouseButton::Left)) s.orbit->dragging = false;
            return;
        }
        if (s.stage.version == 2 && s.stage.wipe.update(s.layout.stage)) return;
        s.orbit->input(s.layout.stage);
    }
}

}  // namespace kubra::editor
