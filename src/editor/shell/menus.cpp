/*
 * Draws the header's drop-down menus and the history popup, and turns their rows into actions on
 * the studio. Each menu is rebuilt from the studio's current state on every call: the state
 * decides which rows appear, which are enabled and what their callbacks do. A bounds function
 * gives each panel's rectangle from the same state, so its fixed heights must agree with the rows
 * that the drawing function lays out. openProjects has to load the project list before the
 * projects menu can show it. Callbacks hold the studio by reference, so it must outlive the frame.
 */
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/shell/menus.h"

#include <algorithm>

#include "base/log.h"
#include "editor/desk/shelf.h"
#include "editor/game/exports.h"
#include "editor/game/set.h"
#include "editor/motion/pages.h"
#include "editor/produce/catalog_panel.h"
#include "editor/produce/production_catalog.h"
#include "editor/publish/posting_studio.h"
#include "editor/scene/scene_sources.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/header.h"
#include "editor/shell/paint.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/stage/motion_example.h"
#include "editor/stage/stage_studio.h"
#include "editor/ui/icons.h"
#include "editor/ui/palette.h"
#include "editor/workspace/modal.h"
#include "editor/workspace/open_asset.h"
#include "editor/workspace/workspace_ui.h"

namespace kubra::editor {

namespace {

// Screens and panels that the menus lead to but that this build does not have yet. A row
// whose target is missing here is drawn grey and does nothing; each becomes live by naming
// its function.
struct laterTargets {
    void (*motionMode)(studio&) = nullptr;      // the motion pages
    void (*review)(studio&) = nullptr;          // the review screen (mode 4)
    void (*sourceUpdates)(studio&) = nullptr;   // the linked sources' updates and uses
    void (*copyLayer)(studio&) = nullptr;       // a set layer copied into the project
    void (*motionBank)(studio&) = nullptr;      // the motion pages' bank and export popup
    void (*production)(studio&) = nullptr;      // the production catalog
    int (*productionResults)(const studio&) = nullptr;  // how many results the catalog holds
};
void reviewMode(studio& s) { setMode(s, 4); }
void sourceUpdates(studio& s) {
    // A failure shows up only as the status text; nothing else is changed here.
    if (auto r = openSources(s); !r) s.bench.status = r.error().message();
}
void motionBank(studio& s) { popup(s, "motion-bank"); }
// The battle example the program carries, as an unsaved copy with no title and no project.
void openBattleExample(studio& s) {
    // If the example cannot be built, the message goes to the status and the open set is left as
    // it is.
    auto scene = motionExample();
    if (!scene) {
        s.bench.status = scene.error().message();
        return;
    }
    offerScene(s, std::move(*scene), "", "", false, false, false);
}
void copyFocusedLayer(studio& s) {
    const focusedEntry item = focusedModel(s);
    copyLayerAsset(s.workspace, s.bench.status, {.name = item.name, .doc = item.doc, .layer = item.layer});
}
// A catalog that was never created counts as zero results, which also hides its row in the
// projects menu.
int catalogRows(const studio& s) { return s.catalog ? int(s.catalog->rows.size()) : 0; }
// All targets are named here, so the tests against kLater in the menus pass, and a row's state
// rests on its other conditions, such as the GPU.
constexpr laterTargets kLater{.motionMode = enterMotion,
                              .review = reviewMode,
                              .sourceUpdates = sourceUpdates,
                              .copyLayer = copyFocusedLayer,
                              .motionBank = motionBank,
                              .production = openCatalog,
                              .productionResults = catalogRows};

// Returns an empty function for a missing target, so callers must pair it with a disabled row.
// Otherwise the result keeps the target pointer by value and the studio by reference.
std::function<void()> later(studio& s, void (*target)(studio&)) {
    if (!target) return nullptr;
    return [&s, target] { target(s); };
}

int productionResults(const studio& s) { return kLater.productionResults ? kLater.productionResults(s) : 0; }

// Brings Main into focus on the desk without the diorama.
void focusMain(studio& s) {
    openPreview(s, false);
    chooseModel(s, modelItem{title(s.workspace, s.model), s.model.doc, nullptr, s.workspace.active});
}

bool sceneOpen(const studio& s) { return !s.model.sceneName.empty(); }

// The project whose set is open, when the open set came from one.
bool setFrom(const studio& s, const std::string& project) {
    // The test for an empty name comes first, because a set that came from no project has an empty
    // origin and would otherwise match.
    return !project.empty() && s.desk.origin.project == project && s.game != nullptr;
}

}  // namespace

// Lays the icon, label and shortcut over a button without text of its own, so the whole row is the
// click area while its parts are placed here. The button is added even when the frame has no dst;
// only the label is skipped then.
void menuRow(uiFrame& f, Point min, Point max, std::string_view iconName, std::string_view label,
             std::string_view shortcut, bool selected, bool enabled, std::function<void()> action) {
    const Rect r = MakeRect(min.X, min.Y, max.X, max.Y);
    const int h = r.Dy();
    base::RGBA color = uiText;
    if (selected) {
        round(f, r, 4, uiSelected);
        color = uiAmber;
    }
    // Comes after the selected case on purpose: a selected but disabled row keeps its background
    // and loses the amber text.
    if (!enabled) color = uiTextMuted;
    button(f, r, "", controlQuiet, enabled, std::move(action));
    icon(f, iconName, r.Min.X + 11, r.Min.Y + (h - 18) / 2, 18, color);
    // The label starts 43 pixels in. Without a shortcut it ends 11 pixels before the right edge;
    // with one it ends 83 before it, 7 short of the shortcut's start at 76.
    const int width = r.Dx() - (shortcut.empty() ? 54 : 126);
    if (f.dst) name(f, r.Min.X + 43, r.Min.Y, width, h, label, color);
    if (!shortcut.empty()) text(f, r.Max.X - 76, r.Min.Y, 73, h, shortcut, 12, uiTextSoft);
}

Rect toolsMenuBounds(const studio& s) {
    const int x = header(s.layout).brand.Min.X;
    // Fits the 14 rows of toolsMenu: they start at 61 in steps of 37, so the last one ends at 61 +
    // 13 * 37 + 36 = 578, and 8 pixels remain below. Another row needs 37 more.
    return MakeRect(x, 53, x + 300, 586);
}

Rect projectsMenuBounds(const studio& s) {
    const int x0 = header(s.layout).projects.Min.X;
    const int count = int(s.workspace.projects.size());
    // Eight projects a page, rounded up, with at least one page even for an empty list. The studio
    // is const here, so the page is clamped locally in the same way as projectsMenu clamps and
    // stores it.
    const int pages = std::max(1, (count + 7) / 8);
    const int page = std::clamp(s.desk.projectPage, 0, pages - 1);
    const int n = std::clamp(count - page * 8, 0, 8);
    const int extra = productionResults(s) > 0 ? 40 : 0;
    // Follows the rows of projectsMenu at 40 pixels each. Ten projects on their second page leave
    // n = 2, so without results the panel ends at 315 + 80 = 395; the results row adds another 40.
    return MakeRect(x0, 53, x0 + 340, 315 + 40 * n + extra);
}

Rect saveMenuBounds(const studio& s) {
    const int x1 = header(s.layout).save.Max.X;
    // The two entries of saveMenu end at 225, and the extra row shown with a set ends at 271; both
    // cases leave 10 pixels below.
    return MakeRect(x1 - 354, 53, x1, s.game ? 281 : 235);
}

void toolsMenu(studio& s, uiFrame& f) {
    const Rect panel = toolsMenuBounds(s);
    menuFrame(f, panel.Min, panel.Max);
    const bool gpu = bool(s.orbit);
    // The row undoes edits of Main, so it is greyed while another model has the focus, even if
    // Main has steps to undo.
    const bool undoable = !s.model.undo.empty() && !otherModelFocused(s);
    struct row {
        std::string_view icon, label, shortcut;
        bool enabled;
        std::function<void()> action;
    };
    const row rows[] = {
        {"MessageSquare", "エージェントに依頼", "", true, [&s] { openDeskBrief(s); }},
        {"FolderOpen", "素材を管理", "", true, [&s] { openModal(s, "workspace"); }},
        {"Pencil", "断面編集  /  Main", "⌘ / Ctrl 2", true, [&s] { setMode(s, 1); }},
        {"Layers", "セット編集", "⌘ / Ctrl 3", gpu,
         [&s] {
             // toggleGame is called only when no set is shown; with one on screen the row goes
             // straight to mode 2.
             if (!s.game || !s.game->shown) toggleGame(s);
             setMode(s, 2);
         }},
        {"Clock3", "モーション", "⌘ / Ctrl 4", gpu && kLater.motionMode, later(s, kLater.motionMode)},
        {"Eye", "検品  /  Main", "⌘ / Ctrl 5", gpu && kLater.review, later(s, kLater.review)},
        {"Gamepad2", "戦闘作例をモーションで開く", "", gpu, [&s] { openBattleExample(s); }},
        {"SlidersHorizontal", "仕上げ  /  Main", "", gpu,
         [&s] {
             // The popup is for Main, so the focus moves there before it opens.
             focusMain(s);
             popup(s, "finish");
         }},
        {"Undo2", "元に戻す  /  Main", "⌘ / Ctrl Z", undoable, [&s] { undoEdit(s); }},
        {"Clock3", "制作履歴  /  Main", "", true,
         [&s] {
             focusMain(s);
             popup(s, "history");
         }},
        {"Save", "保存先を選ぶ", "", true, [&s] { popup(s, "save"); }},
        {"Download", "書き出し", "", true, [&s] { popup(s, "export"); }},
        {"Layers", "素材の更新と使用先", "", gpu && kLater.sourceUpdates, later(s, kLater.sourceUpdates)},
        {"Gamepad2", "作品管理・掲載", "ブラウザ", true, [&s] { openPostingStudio(s.model, s.bench.status); }},
    };
    const int x = panel.Min.X;
    int y = 61;
    for (const row& r : rows) {
        // Copied because the rows are locals of this call, and the callback may run after it has
        // returned.
        auto act = r.action;
        menuRow(f, {x + 8, y}, {x + 292, y + 36}, r.icon, r.label, r.shortcut, false, r.enabled,
                [&s, act] {
                    // The menu closes before the action runs. In the other order, rows that open a
                    // popup themselves, such as save or export, would have it closed again at
                    // once.
                    popup(s, "");
                    act();
                });
        y += 37;
    }
}

void projectsMenu(studio& s, uiFrame& f) {
    const Rect panel = projectsMenuBounds(s);
    menuFrame(f, panel.Min, panel.Max);
    const int x0 = panel.Min.X;
    const bool gpu = bool(s.orbit);
    const auto& projects = s.workspace.projects;
    const int count = int(projects.size());
    const int pages = std::max(1, (count + 7) / 8);
    // Stores the clamped page, since the list may have become shorter since the page was chosen.
    // The arrows below change it by one without a check of their own and rely on being disabled at
    // the ends.
    s.desk.projectPage = std::clamp(s.desk.projectPage, 0, pages - 1);
    const int page = s.desk.projectPage;
    // Example: with 10 projects, page 1 starts at index 8 and shows 2 rows.
    const int first = page * 8, n = std::clamp(count - first, 0, 8);
    text(f, x0 + 20, 62, 156, 28, "プロジェクト", 13, uiTextSoft);
    if (pages > 1) {
        iconButton(f, MakeRect(x0 + 216, 59, x0 + 248, 91), "ChevronLeft", "", uiText, page > 0,
                   [&s] { --s.desk.projectPage; });
        text(f, x0 + 253, 62, 52, 28, std::to_string(page + 1) + " / " + std::to_string(pages), 12, uiTextSoft);
        iconButton(f, MakeRect(x0 + 297, 59, x0 + 329, 91), "ChevronRight", "", uiText, page + 1 < pages,
                   [&s] { ++s.desk.projectPage; });
    }
    // A project counts as having a set only if its entry exists and is not empty; a lookup with
    // find avoids adding entries to the map.
    auto hasSet = [&s](const std::string& p) {
        auto it = s.workspace.sets.find(p);
        return it != s.workspace.sets.end() && !it->second.empty();
    };
    bool anySet = false;
    // Looks only at the projects of this page. One with a set is enough to narrow all its project
    // rows to 240 pixels, which keeps the column of set buttons aligned; otherwise they take the
    // full 324.
    for (int i = 0; i < n; ++i) anySet = anySet || hasSet(projects[size_t(first + i)]);
    const auto& active = s.workspace.active;
    int y = 96;
    for (int i = 0; i < n; ++i, y += 40) {
        // A copy rather than a reference, because the callbacks keep the name while openProjects
        // may clear and refill the list.
        const std::string project = projects[size_t(first + i)];
        const bool current = active.Scope == "project" && active.Project == project;
        const auto counted = s.desk.counts.find(project);
        // A project without an entry in the counts is shown with 0.
        const int assets = counted == s.desk.counts.end() ? 0 : counted->second;
        menuRow(f, {x0 + 8, y}, {anySet ? x0 + 248 : x0 + 332, y + 39}, current ? "Check" : "Folder", project,
                std::to_string(assets) + " 素材", current, true, [&s, project] { chooseProject(s, project); });
        // The step to the next row sits in the loop header, so skipping the button does not
        // disturb the layout.
        if (!hasSet(project)) continue;
        const int bx = x0 + 252;
        button(f, MakeRect(bx, y + 4, x0 + 332, y + 35), "", controlStandard, gpu,
               [&s, project] { openProjectSet(s, project); });
        // The missing GPU is tested first, so even the project whose set is open is greyed when
        // the button is disabled.
        const base::RGBA ink = !gpu ? uiTextMuted : setFrom(s, project) ? uiAmber : uiText;
        icon(f, "Layers", bx + 9, y + 12, 16, ink);
        text(f, bx + 31, y, 48, 39, "セット", 13, ink);
    }
    const auto& origin = s.desk.origin;
    const bool shown = s.game != nullptr;
    menuRow(f, {x0 + 8, y}, {x0 + 332, y + 39}, "Gamepad2", "暁の渡り場", "作例", shown && origin.demo, gpu,
            [&s] { openDemo(s); });
    y += 40;
    menuRow(f, {x0 + 8, y}, {x0 + 332, y + 39}, "Clock3", "燐光の一撃", "演出作例", shown && origin.motion, gpu,
            [&s] { openMotionExample(s); });
    // This condition must match the one for `extra` in projectsMenuBounds, or the panel and its
    // rows differ by 40 pixels.
    if (const int results = productionResults(s); results > 0) {
        y += 40;
        menuRow(f, {x0 + 8, y}, {x0 + 332, y + 39}, "Layers", "制作結果", std::to_string(results) + " 件",
                shown && origin.production, gpu && kLater.production, later(s, kLater.production));
    }
    // o: the top of the last of those rows.
    const int o = y;
    // The rest hangs from that row. With two projects and no results o is 216: the divider lies at
    // 263, the rows start at 271 and 311, and the hint ends at 378, inside the panel's end at 395.
    fill(f, MakeRect(x0 + 18, o + 47, x0 + 322, o + 48), uiLine);
    menuRow(f, {x0 + 8, o + 55}, {x0 + 332, o + 94}, "FolderOpen", "素材を管理", "", false, true, [&s] {
        popup(s, "");
        openModal(s, "workspace");
        switchTab(s.workspace, "project");
    });
    menuRow(f, {x0 + 8, o + 95}, {x0 + 332, o + 134}, "Plus", "新規プロジェクト", "", false, true, [&s] {
        popup(s, "");
        openModal(s, "workspace");
        switchTab(s.workspace, "project");
        // Called last, once the modal is open and its project tab chosen, so the form belongs to
        // that tab.
        newForm(s.workspace, "project");
    });
    text(f, x0 + 19, o + 138, 305, 24, ".kubscene または制作結果フォルダをドロップ", 12, uiTextSoft);
}

// Offers two entries in either branch: saving the whole scene, and one that depends on the mode
// and focus. saveMenuBounds counts on exactly two.
void saveMenu(studio& s, uiFrame& f) {
    const Rect panel = saveMenuBounds(s);
    menuFrame(f, panel.Min, panel.Max);
    const int x1 = panel.Max.X;
    // Sits at a fixed height below the two entries, the second of which ends at 225. Its condition
    // is the one by which saveMenuBounds makes the panel taller.
    if (s.game)
        menuRow(f, {x1 - 346, 232}, {x1 - 8, 271}, "Layers", "素材の更新と使用先", "", false, bool(kLater.sourceUpdates),
                later(s, kLater.sourceUpdates));
    struct entry {
        std::string_view icon;
        std::string title, shortcut, detail;
        bool enabled;
        std::function<void()> action;
    };
    std::vector<entry> entries;
    const gameView* g = s.game.get();
    // The motion entries need both mode 3 and an open page; mode 3 without a set or page gets the
    // general entries.
    if (s.bench.mode == 3 && g && g->motion.selection.page != pageNone) {
        entries.push_back({"Layers", "シーン一式を保存", "⌘ / Ctrl S", "全モデル、動作、効果、演出を .kubscene に保存", true,
                           [&s] { saveScene(s); }});
        if (g->motion.selection.page == pageSequences) {
            // The export needs a selected sequence that is longer than zero.
            const bool length = g->motion.selectedSequence() && g->motion.length() > 0;
            entries.push_back({"Download", "ゲーム用の書き出し", "", "選択した演出を透過 PNG 連番と JSON に保存", length,
                               [&s] { popup(s, "export"); }});
        } else {
            entries.push_back({"Box", "動作集と保存先", "", "モデルに登録するか .kubmotion で持ち出す",
                               g->motion.selectedClip() != nullptr && kLater.motionBank, later(s, kLater.motionBank)});
        }
    } else {
        if (otherModelFocused(s)) {
            entries.push_back({"Box", "選択素材を複製", "", focusedModel(s).name + "  →  " + currentProject(s.workspace),
                               bool(kLater.copyLayer), later(s, kLater.copyLayer)});
        } else {
            const bool scene = sceneOpen(s);
            const auto& active = s.workspace.active;
            // A model from a pack does not count as a saved asset, so without a path or scene its
            // entry stays disabled.
            const bool asset = !active.ID.empty() && active.Scope != "pack";
            std::string detail = scene ? title(s.workspace, s.model) + "  →  " + currentProject(s.workspace)
                                       : title(s.workspace, s.model);
            // This is the exact opposite of the enabled condition below, so the hint stands in for
            // the title just when the entry is grey. Change the two together.
            if (s.model.path.empty() && !asset && !scene) detail = "制作素材を開くと保存できます";
            entries.push_back({"Box", scene ? "Main を素材に複製" : "モデルを保存", "⌘ / Ctrl S", detail,
                               scene || !s.model.path.empty() || asset, [&s] { save(s); }});
        }
        entries.push_back({"Layers", "シーン一式を保存", "⌘ / Ctrl Shift S",
                           g ? "配置・照明・モーションを .kubscene に保存" : "ジオラマを開くと保存できます", g != nullptr,
                           [&s] { saveScene(s); }});
    }
    int y = 63;
    // The entries start at 63 and 149, each 76 high, with a gap of 10; the divider at 144 splits
    // that gap.
    for (size_t i = 0; i < entries.size(); ++i, y += 86) {
        const entry& e = entries[i];
        if (i == 1) fill(f, MakeRect(x1 - 336, y - 5, x1 - 18, y - 4), uiLine);
        auto act = e.action;
        const Rect r = MakeRect(x1 - 346, y, x1 - 8, y + 76);
        button(f, r, "", controlQuiet, e.enabled, [&s, act] {
            popup(s, "");
            act();
        });
        const base::RGBA main = e.enabled ? uiText : uiTextMuted, soft = e.enabled ? uiTextSoft : uiTextMuted;
        icon(f, e.icon, x1 - 335, y + 14, 18, main);
        text(f, x1 - 304, y + 6, 174, 34, e.title, 14, main);
        if (!e.shortcut.empty()) text(f, x1 - 127, y + 6, 115, 34, e.shortcut, 12, soft);
        // The detail line is 338 - 52 = 286 wide and so ends 18 pixels before the panel's edge,
        // level with the divider.
        text(f, x1 - 304, y + 37, r.Dx() - 52, 29, e.detail, 12, soft);
    }
}

// Works as a switch: a call while the menu is open only closes it. Otherwise the lists are
// reloaded on each opening.
void openProjects(studio& s) {
    if (s.bench.popup == "projects") {
        popup(s, "");
        return;
    }
    // Cleared first, so that without a store the menu shows no projects instead of old ones. If
    // the view preferences cannot be read, the sets stay empty and no set buttons appear.
    s.workspace.projects.clear();
    s.workspace.sets.clear();
    if (auto& store = s.workspace.store) {
        s.workspace.projects = store->Projects();
        refreshShelf(s.desk, s.workspace);
        if (auto prefs = store->ViewPrefs()) s.workspace.sets = prefs->Sets;
    }
    // The project of the open set goes before that of the active asset when choosing the page to
    // show.
    std::string current = s.desk.origin.project;
    if (current.empty() && s.workspace.active.Scope == "project") current = s.workspace.active.Project;
    const auto at = std::find(s.workspace.projects.begin(), s.workspace.projects.end(), current);
    // Opens on the page that holds the current project: index 10 gives 10 / 8 = page 1. A project
    // not in the list, or none, gives the first page.
    s.desk.projectPage = at == s.workspace.projects.end() ? 0 : int(at - s.workspace.projects.begin()) / 8;
    popup(s, "projects");
}

void historyPopup(studio& s, uiFrame& f) {
    const Rect d = s.layout.dock;
    // Registers the whole dock as a hit area without an action before the history bar and the
    // close button add their own.
    f.hit(d, true, nullptr);
    fill(f, d, uiPanel);
    historyBar(s, f, d.Min.Y);
    button(f, MakeRect(s.layout.w - 146, d.Max.Y - 50, s.layout.w - 21, d.Max.Y - 16), "閉じる", controlStandard, true,
           [&s] { popup(s, ""); });
}

}  // namespace kubra::editor
