/*
 * Decides how the window closes, opens projects and sets, and dispatches the open popup to its
 * panel. The popup's name in `s.bench.popup` is the shared state: a request writes it, popupPanel
 * picks the panel by it, and the handlers clear it. Closing runs from requestClose through the
 * quit panel to saveBeforeClose, and ends when `s.bench.quit` becomes true. Sets reach
 * openSceneCopyAs as bytes, either from the program itself or from a file opened by lastSetFile.
 */
#include "editor/shell/close_flow.h"

#include "editor/shell/studio.h"
#include "editor/ui/control_face.h"

#include "editor/motion/pages.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "editor/game/exports.h"
#include "editor/produce/catalog_panel.h"
#include "editor/shell/menus.h"
#include "editor/shell/workbench.h"
#include "editor/workspace/modal.h"
#include "editor/workspace/open_asset.h"
#include "editor/scene/scene_studio.h"
#include "editor/scene/source_panel.h"
#include "editor/shell/paint.h"
#include "editor/workspace/agent_dock.h"
#include "editor/shell/popups.h"
#include "editor/ui/palette.h"
#include "studio/side_files.h"

// Two symbols mark the first byte and the one past the last; C linkage keeps their names unmangled
// so that the linker can match them.
extern "C" const unsigned char kubra_demo_scene[], kubra_demo_scene_end[];

namespace kubra::editor {

// A repeated request while the question is open changes nothing. A dirty model with a scene name
// is judged by sceneChanged alone. The kind of change is kept in quitScene, so the panel's text
// and the save that follows agree on what is being saved.
void requestClose(studio& s) {
    if (s.bench.popup == "quit") return;
    const bool scene = sceneChanged(s);
    if (scene || (s.model.dirty() && s.model.sceneName.empty())) {
        s.workspace.view.clear();
        s.workspace.message.clear();
        s.bench.quitScene = scene;
        s.editing.stopGesture();
        s.bench.popup = "quit";
        return;
    }
    s.bench.quit = true;
}

// The popup closes before the save, so after a failed save the window stays open without the
// question. The scene branch takes its outcome from writeSceneCopy; the model branch asks dirty()
// again after save.
void saveBeforeClose(studio& s) {
    s.bench.popup.clear();
    if (s.bench.quitScene) {
        s.bench.quit = writeSceneCopy(s);
        return;
    }
    save(s);
    s.bench.quit = !s.model.dirty();
}

base::Result<base::RegularFile> lastSetFile(const std::string& name) {
    if (!kubra::studio::ValidSetName(name)) return base::Error("invalid set filename");
    const auto folder = exportsFolder();
    if (!folder) return base::Error("set file not available");
    const int root = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return base::Error("set file not available");
    // Zeroing matters: openat2 refuses a non-zero mode when no file is being created. O_NONBLOCK
    // keeps the open from waiting on a FIFO, which the regular file check then turns down.
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // The name is resolved relative to the folder's descriptor, so the kernel applies the beneath
    // and no-symlink rules during the lookup itself, with no gap between a check and the open.
    const int fd = int(::syscall(SYS_openat2, root, name.c_str(), &how, sizeof how));
    ::close(root);
    if (fd < 0) return base::Error("set file not available");
    auto file = base::CheckRegularFile(fd, name);
    if (!file) return base::Error("set file not available");
    return file;
}

namespace {

// The asset a project opens on: the one opened last there, else its first in index order.
std::optional<kubra::studio::Asset> projectAsset(const kubra::studio::Workspace& store, const std::string& project) {
    // Missing preferences are not an error, only a reason to skip the first search. A remembered
    // ID that is no longer in the list also falls through to the first project asset.
    const auto prefs = store.ViewPrefs();
    const auto assets = store.List();
    if (prefs)
        if (auto it = prefs->Recent.find(project); it != prefs->Recent.end())
            for (const auto& a : assets)
                if (a.Scope == "project" && a.Project == project && a.ID == it->second) return a;
    for (const auto& a : assets)
        if (a.Scope == "project" && a.Project == project) return a;
    return std::nullopt;
}

bool listed(const kubra::studio::Workspace& store, const std::string& project) {
    const auto projects = store.Projects();
    return std::find(projects.begin(), projects.end(), project) != projects.end();
}

}  // namespace

// The checks run before any change to the project or model, so a refusal leaves both as they were
// and only closes the popup and sets a message.
void chooseProject(studio& s, const std::string& project) {
    popup(s, "");
    auto& w = s.workspace;
    if (!w.store || !listed(*w.store, project)) {
        w.message = "プロジェクトが見つかりません";
        return;
    }
    if (s.model.dirty()) {
        w.message = "未保存の編集があります。保存するか元に戻してから切り替えてください";
        return;
    }
    if (auto asset = projectAsset(*w.store, project)) {
        // When the active asset already belongs to the project, only the name is updated and
        // nothing is reopened, even if another asset was the recent one.
        if (w.active.Scope == "project" && w.active.Project == project) w.projectName = project;
        else openAsset(s, *asset);
        return;
    }
    w.projectName = project;
    openModal(s, "workspace");
    switchTab(s.workspace, "project");
    w.message = "最初の素材を作成するか、.kubra をドロップしてください";
}

// The view points into the program's own image and stays valid for the whole run; openDemo copies
// it because openSceneCopyAs takes an owned string.
std::string_view demoArchive() {
    return {reinterpret_cast<const char*>(kubra_demo_scene), size_t(kubra_demo_scene_end - kubra_demo_scene)};
}

void openDemo(studio& s) {
    popup(s, "");
    openSceneCopyAs(s, std::string(demoArchive()), "暁の渡り場", "", true, false, false);
}

void openProjectSet(studio& s, const std::string& project) {
    popup(s, "");
    auto& w = s.workspace;
    if (!w.store) {
        s.bench.status = "プロジェクトの表示設定を確認できません";
        return;
    }
    const auto prefs = w.store->ViewPrefs();
    if (!prefs || !listed(*w.store, project)) {
        s.bench.status = "プロジェクトの表示設定を確認できません";
        return;
    }
    const auto it = prefs->Sets.find(project);
    // A project with no recorded set passes an empty name, which goes through the same name check
    // as a recorded one. A file error is carried into bytes, so one test covers both opening and
    // reading.
    auto file = lastSetFile(it == prefs->Sets.end() ? std::string() : it->second);
    auto bytes = file ? readSceneFile(*file) : base::Result<std::string>(file.error());
    if (!bytes) {
        s.bench.status = "前回のセットが見つかりません。.kubscene をドロップして開けます";
        return;
    }
    openSceneCopyAs(s, std::move(*bytes), project + " / セット", project, false, false, false);
}

void menuFrame(uiFrame& f, Point min, Point max, const Rect& keep) {
    const Rect r = MakeRect(min.X, min.Y, max.X, max.Y);
    // The hit area is registered before the test for a drawing target, so the panel also blocks
    // clicks in a pass that draws nothing.
    f.hit(r, true, nullptr);
    if (!f.dst) return;
    base::RGBA shadow = uiShade;
    shadow.A = 82;
    const auto layer = [&f, &keep](const Rect& p, int radius, base::RGBA color) {
        roundedAround(*f.dst, p.Min.X, p.Min.Y, p.Dx(), p.Dy(), radius, color, keep);
    };
    // Painted from the outside in: a shadow 6 px larger, the edge colour at full size, then the
    // body inset by 1 px, which leaves a one-pixel border. The radii 10, 8 and 7 shrink along with
    // the rectangles.
    layer(MakeRect(r.Min.X - 6, r.Min.Y - 6, r.Max.X + 6, r.Max.Y + 6), 10, shadow);
    layer(r, 8, uiEdge);
    layer(MakeRect(r.Min.X + 1, r.Min.Y + 1, r.Max.X - 1, r.Max.Y - 1), 7, uiPanel);
}

namespace {

void quitPopup(studio& s, uiFrame& f) {
    const int w = s.layout.w, h = s.layout.h;
    const int I = (w - 508) / 2, H = (h - 172) / 2;
    const int J = I + 508, G = H + 172;
    menuFrame(f, {I, H}, {J, G});
    const int u = I + 16, t = H + 13, inner = J - I - 32;
    const bool scene = s.bench.quitScene;
    text(f, u, t, inner, 24, "Kubra を終了しますか？", 17, uiText);
    text(f, u, H + 51, inner, 20, scene ? "シーンに未保存の変更があります。" : "モデルに未保存の編集があります。", 14, uiText);
    text(f, u, H + 79, inner, 20,
         scene ? "Main の編集、配置とモーションを新しい .kubscene に保存できます。" : "開いている素材に変更を保存できます。", 13,
         uiTextSoft);
    button(f, MakeRect(I + 16, H + 117, I + 132, H + 151), "キャンセル", controlQuiet, true,
           [&s] { s.bench.popup.clear(); });
    button(f, MakeRect(I + 143, H + 117, I + 293, H + 151), "保存せず終了", controlDanger, true,
           [&s] { s.bench.quit = true; });
    // A scene can be saved as a new file in any case. A model needs a scene name, a path or an
    // active asset outside the "pack" scope; otherwise the save button is disabled.
    const bool canSave = scene || !s.model.sceneName.empty() || !s.model.path.empty() ||
                         (!s.workspace.active.ID.empty() && s.workspace.active.Scope != "pack");
    button(f, MakeRect(I + 304, H + 117, I + 491, H + 151), scene ? "シーンを保存して終了" : "保存して終了", controlPrimary,
           canSave, [&s] { saveBeforeClose(s); });
}

}  // namespace

void popupPanel(studio& s, uiFrame& f) {
    // This is a reference to the live popup name, so a handler that clears it changes it here too.
    // Returning straight after each panel keeps the later comparisons from seeing the new value.
    const std::string& name = s.bench.popup;
    if (name == "quit") {
        quitPopup(s, f);
        return;
    }
    if (name.starts_with("motion-")) {
        motionPopup(s, f, name);
        return;
    }
    if (name == kUpdatePopup) {
        const Rect r = updateMenuFrame(s.layout.w, s.layout.h);
        menuFrame(f, r.Min, r.Max);
        updateMenu(f, s.updatePanel, updateMenuContent(s.layout.w, s.layout.h), [&s] { s.bench.popup.clear(); },
                   [&s] { startUpdate(s.updatePanel, s.model.dirty()); });
        return;
    }
    if (name == "scene") {
        scenePopup(s, f);
        return;
    }
    if (name == "production") {
        productionMenu(s, f);
        return;
    }
    if (name == "sources") {
        sourceMenu(s, f);
        return;
    }
    if (name == "export") {
        exportPopup(s, f);
        return;
    }
    if (name == "brief") {
        // Over the dock's place: the dock with the brief, and nothing beneath answers.
        const Rect d = s.layout.dock;
        f.hit(d, true, nullptr);
        fill(f, d, uiPanel);
        const kubra::studio::Brief brief = s.workspace.agent ? s.workspace.agent->Current() : kubra::studio::Brief{};
        agentDock(s, f, brief);
        return;
    }
    if (name == "art") {
        artPopup(s, f);
        return;
    }
    if (name == "looks") {
        looksPopup(s, f);
        return;
    }
    if (name == "finish") {
        finishPopup(s, f);
        return;
    }
    if (name == "tools") {
        toolsMenu(s, f);
        return;
    }
    if (name == "projects") {
        projectsMenu(s, f);
        return;
    }
    if (name == "save") {
        saveMenu(s, f);
        return;
    }
    if (name == "history") {
        historyPopup(s, f);
        return;
    }
    // A name that matched no branch gets an empty 342 by 342 panel, 20 px from the right edge.
    menuFrame(f, {s.layout.w - 362, 109}, {s.layout.w - 20, 451});
}

}  // namespace kubra::editor
