/*
 * Draws the modal over the workbench: asset management with its tabs, pages and forms, or the
 * agent settings, as the workspace's view says. modalFrame draws the frame: it paints the
 * workbench beneath or reuses a stored picture of it, then draws the panel's contents on top.
 * Button callbacks change the shared workspace state, which the next drawing reads. Many of their
 * failures go into the workspace message at the foot of the panel, and since switchTab clears that
 * message, a new one must be set after it.
 */
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/workspace/modal.h"
#include "editor/shell/stage.h"

#include <algorithm>

#include "base/text.h"
#include "editor/desk/asset_icons.h"
#include "editor/desk/flipbook.h"
#include "editor/game/set.h"
#include "base/utf8.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/palette.h"
#include "editor/workspace/agent_dock.h"
#include "editor/workspace/art_preset.h"
#include "editor/workspace/open_asset.h"
#include "fmt/format.h"

namespace kubra::editor {

namespace {

// Less the inset of 24 on each side, the contents are 898 - 48 = 850 wide. The fixed offsets up to
// g + 850 below rely on this.
constexpr int kPanelW = 898, kPanelH = 590;
// Counted in code points, not bytes. The message in createItem spells the limit out and has to
// change with it.
constexpr size_t kMaxName = 80;

std::string tabLabel(std::string_view tab) {
    if (tab == "library") return "ライブラリ";
    if (tab == "pack") return "パック";
    return "プロジェクト";
}

// The agent view is tested first because bench.mode still holds the mode of the workbench beneath.
std::string modalTitle(const studio& s) {
    if (s.workspace.view == "agent") return "エージェント  /  ローカル MCP";
    if (s.bench.mode == 3)
        return "素材管理  /  ポーズを追加  ·  " + poseTargetOf(s.game.get(), s.model, s.workspace).name;
    if (s.bench.mode == 2) return "素材管理  /  レイヤーを追加";
    return "素材管理";
}

// The project after the current one in sorted order, the first after the last.
std::string nextProject(const studio& s) {
    // A copy is sorted, so the workspace's own order stays as it is. With b, a and c the steps go
    // a, b, c and back to a; a current name that is not in the list also leads to the first.
    std::vector<std::string> projects = s.workspace.projects;
    std::sort(projects.begin(), projects.end());
    if (projects.empty()) return currentProject(s.workspace);
    const auto at = std::find(projects.begin(), projects.end(), currentProject(s.workspace));
    if (at == projects.end() || at + 1 == projects.end()) return projects.front();
    return *(at + 1);
}

void addButton(studio& s, uiFrame& f, const Rect& r, const kubra::studio::Asset& a,
               const std::array<int64_t, 3>& size) {
    const addChoice c = addChoiceOf(s, a, size);
    // The asset is copied into the callback, which must not point into a list that can change
    // before the click.
    button(f, r, c.label, controlStandard, c.enabled, [&s, a] { addFromWorkspace(s, a); });
}

// v already includes the row's offset of 50, so the 46-pixel plates lie 4 apart. While adding, the
// name shrinks from 285 to 167 and the dimensions end at g + 343, just before the add button at g
// + 348.
void assetRow(studio& s, uiFrame& f, int g, int v, const kubra::studio::Asset& a) {
    const bool adding = s.bench.mode == 2 || s.bench.mode == 3;
    round(f, MakeRect(g, v + 131, g + 850, v + 177), 6, uiWell);
    // Drawing the icon also yields the model's size, which the add button and the dimensions need,
    // so it comes first.
    const std::array<int64_t, 3> size = assetIcon(f, s, a, MakeRect(g + 7, v + 133, g + 49, v + 175));
    if (adding) addButton(s, f, MakeRect(g + 348, v + 138, g + 458, v + 170), a, size);
    const int width = adding ? 167 : 285;
    name(f, g + 57, v + 131, width, 46, a.Name, a.ID == s.workspace.active.ID ? uiAmber : uiMark);
    text(f, g + width + 64, v + 131, 112, 46, assetDimensions(size), 12, uiTextSoft);
    button(f, MakeRect(g + 466, v + 138, g + 542, v + 170), "開く", controlStandard, true,
           [&s, a] { openAsset(s, a); });
    // No copy is offered into the scope the asset is already in; a pack asset gets both buttons.
    if (a.Scope != "project")
        button(f, MakeRect(g + 550, v + 138, g + 694, v + 170), "プロジェクトへ複製", controlQuiet, true,
               [&s, a] { copyAsset(s, a, "project"); });
    if (a.Scope != "library")
        button(f, MakeRect(g + 696, v + 138, g + 838, v + 170), "ライブラリへ複製", controlQuiet, true,
               [&s, a] { copyAsset(s, a, "library"); });
}

bool onMotionPage(const gameView* game) { return game && game->motion.selection.page != pageNone; }

// A large rounded plate as two fills and four corner discs: the same pixels as one
// rounded mask of the whole size, at a fraction of the software renderer's cost.
void plate(uiFrame& f, const Rect& r, int radius, base::RGBA color) {
    const int x = r.Min.X, y = r.Min.Y, w = r.Dx(), h = r.Dy();
    // The fills overlap each other and the corner discs, so the colour should be opaque: a
    // translucent one would be laid on twice there.
    const int d = 2 * radius;
    fill(f, MakeRect(x + radius, y, x + w - radius, y + h), color);
    fill(f, MakeRect(x, y + radius, x + w, y + h - radius), color);
    for (auto [cx, cy] : {std::pair{x, y}, {x + w - d, y}, {x, y + h - d}, {x + w - d, y + h - d}})
        round(f, MakeRect(cx, cy, cx + d, cy + d), radius, color);
}

// The shade over the window around the panel, drawn once per pixel: the panel covers the
// rest except its four corners.
void shade(uiFrame& f, int W, int H, const Rect& panel, int radius) {
    const base::RGBA c{uiShade.R, uiShade.G, uiShade.B, 187};
    const int x0 = panel.Min.X, y0 = panel.Min.Y, x1 = panel.Max.X, y1 = panel.Max.Y;
    // The top and bottom strips span the whole width and the side strips fill just the height
    // between them, so no pixel is shaded twice. The squares at the end shade what shows outside
    // the panel's rounded corners.
    fill(f, MakeRect(0, 0, W, y0), c);
    fill(f, MakeRect(0, y1, W, H), c);
    fill(f, MakeRect(0, y0, x0, y1), c);
    fill(f, MakeRect(x1, y0, W, y1), c);
    for (auto [cx, cy] : {std::pair{x0, y0}, {x1 - radius, y0}, {x0, y1 - radius}, {x1 - radius, y1 - radius}})
        fill(f, MakeRect(cx, cy, cx + radius, cy + radius), c);
}

}  // namespace

// On a motion page this is the actor cast in the selected role. With no such actor, or off that
// page, it is Main, with a size of zero when no document is open.
poseTarget poseTargetOf(const gameView* g, const mainModel& m, const workspaceUI& w) {
    if (onMotionPage(g)) {
        const motionCast cast = castOf(g, m, w);
        if (const motionActor* a = cast.actor(g->motion.selection.role)) return {a->name, a->size};
    }
    return {title(w, m), m.doc ? m.doc->Size : std::array<int64_t, 3>{}};
}

// Decides both the label and whether adding is possible; outside mode 3 only the number of layers
// counts. For a pose the frame limit comes before the size, so a full list says so even while
// icons load. For a 32×32×32 target, a 32×32×16 asset is refused for its dimensions.
addChoice addChoiceOf(const studio& s, const kubra::studio::Asset& asset, const std::array<int64_t, 3>& size) {
    if (s.bench.mode != 3) return {"レイヤー追加", s.game && s.game->layers.size() < kMaxSetLayers};
    if (poseFrameCount(s.game.get(), s.flipbook) >= int64_t(kMaxFrames)) return {"上限 32 コマ", false};
    // A size of zero means no model has been measured. An icon entry for the id then marks it as
    // unreadable, and no entry means it is still loading. Past this line the size is not zero, so
    // it cannot match an empty target.
    if (size == std::array<int64_t, 3>{}) return {s.desk.icons.items.contains(asset.ID) ? "読込不可" : "読込中", false};
    if (size == poseTargetOf(s.game.get(), s.model, s.workspace).size) return {"ポーズ追加", true};
    return {"寸法が違います", false};
}

// Off the motion page Main counts as the first frame, so three poses give four. On it the clip's
// keys are the frames, and a missing clip or a list about to be started counts as one.
int64_t poseFrameCount(const gameView* game, const poseList& list) {
    if (!onMotionPage(game)) return 1 + int64_t(list.poses.size());
    const motionDesk& d = game->motion;
    const animation::Clip* c = d.selectedClip();
    if (!c || d.newPoseList) return 1;
    return int64_t(c->Keys.size());
}

void addFromWorkspace(studio& s, const kubra::studio::Asset& asset) {
    workspaceUI& w = s.workspace;
    auto doc = w.store->Load(asset.ID);
    if (!doc) {
        w.message = doc.error().message();
        return;
    }
    // Each way of adding leaves its outcome here, so one test below handles them all. On failure
    // the modal stays open with the reason and another asset can be tried.
    base::Result<void> added;
    if (s.bench.mode == 3) {
        if (onMotionPage(s.game.get())) added = motionView(s).appendMotionPose(*doc);
        else added = addPose(s.flipbook, s.model, std::make_shared<voxel::Document>(std::move(*doc)));
    } else if (!s.game) {
        added = base::Error("セットが開いていません");
    } else {
        added = s.game->add(asset.Name, *doc);
        // Done only after the set has accepted the layer, so a refused one leaves nothing behind.
        if (added) projectLayer(s.game.get(), s.model, asset);
    }
    if (!added) {
        w.message = added.error().message();
        return;
    }
    closeModal(w);
    s.bench.status = asset.Name + (s.bench.mode == 3 ? " をポーズに追加しました" : " をレイヤーに追加しました");
}

// Encodes the document and imports the bytes as a new asset of the current project, without
// opening it. An item without a document gives an empty result and no message, while a failed
// encode or import writes the status.
std::optional<kubra::studio::Asset> copyModelItem(workspaceUI& w, std::string& status, const modelItem& item) {
    if (!item.doc) return std::nullopt;
    auto bytes = item.doc->Encode();
    if (!bytes) {
        status = bytes.error().message();
        return std::nullopt;
    }
    auto asset = w.store->ImportProjectAsset(currentProject(w), item.name, *bytes);
    if (!asset) {
        status = asset.error().message();
        return std::nullopt;
    }
    return *asset;
}

void copyLayerAsset(workspaceUI& w, std::string& status, const modelItem& item) {
    if (!copyModelItem(w, status, item)) return;
    // Shows the project tab and resets the list's refresh, so that the new copy appears there.
    switchTab(w, "project");
    status = currentProject(w) + " に " + item.name + " を複製しました";
}

void copySelectedLayer(const gameView* game, workspaceUI& w, std::string& status) {
    // The selected index can lie past the end of the layers, for instance when there are none.
    if (!game || game->selected >= game->layers.size()) return;
    const gameLayer& l = game->layers[game->selected];
    // A layer whose view is Main's is left out: it shows the open model itself.
    if (l.view == game->main || !l.doc) return;
    copyLayerAsset(w, status, {.name = l.name, .doc = l.doc, .layer = l.view.get()});
}

// Rounds up to pages of five, with at least one: 0 and 5 assets give 1 page, 6 give 2.
int64_t pageCount(size_t assets) { return std::max<int64_t>(1, (int64_t(assets) + 4) / 5); }

// Resets what belonged to the old tab. Without page = 0, a shorter list could open on a page past
// its end. The message is cleared as well, so callers write theirs afterwards.
void switchTab(workspaceUI& w, const std::string& tab) {
    w.tab = tab;
    w.page = 0;
    w.message.clear();
    w.form.clear();
    w.input.Blur();
    w.assetRefresh = 0;
}

void newForm(workspaceUI& w, const std::string& kind) {
    w.form = kind;
    // 32 is just the starting value; a side chosen earlier is kept for the next form.
    if (w.side == 0) w.side = 32;
    w.input.SetTextAndSelection("", 0, 0);
    w.input.Focus();
}

void createItem(studio& s) {
    workspaceUI& w = s.workspace;
    // Trimmed before counting, so a name of nothing but spaces is refused as empty.
    const std::string name(base::TrimSpace(w.input.Text()));
    const size_t runes = base::RuneCount(name);
    if (runes == 0 || runes > kMaxName) {
        w.message = "名前は 1〜80 文字で入力してください";
        return;
    }
    if (w.form == "project") {
        if (auto r = w.store->CreateProject(name); !r) {
            w.message = r.error().message();
            return;
        }
        // Chosen before switchTab, so that the tab opens on the new project.
        w.projectName = name;
        switchTab(w, "project");
        w.message = "プロジェクトを作成しました";
        return;
    }
    if (w.form != "create") return;
    // Tested before anything is created, because the new asset is opened right away and would take
    // the place of unsaved edits.
    if (s.model.dirty()) {
        w.message = "編集中の素材を保存してから作成してください";
        return;
    }
    auto made = w.store->NewSizedProjectAsset(currentProject(w), name, w.side);
    if (!made) {
        w.message = made.error().message();
        return;
    }
    switchTab(w, "project");
    setMode(s, 1);
    openAsset(s, *made);
}

void copyAsset(studio& s, const kubra::studio::Asset& asset, const std::string& scope) {
    workspaceUI& w = s.workspace;
    std::string project;
    if (scope == "project") {
        // Only a project copy is opened, so only that needs Main saved. A copy to the library
        // leaves Main open, and the project name passed on stays empty.
        if (s.model.dirty()) {
            w.message = "現在の編集を保存してから追加してください";
            return;
        }
        project = currentProject(w);
    }
    auto copy = w.store->Copy(asset.ID, scope, project);
    if (!copy) {
        w.message = copy.error().message();
        return;
    }
    if (scope == "project") {
        switchTab(w, "project");
        openAsset(s, *copy);
    } else {
        w.message = "ライブラリに独立したコピーを作成しました";
    }
}

void workspace(studio& s, uiFrame& f, const Rect& content) {
    workspaceUI& w = s.workspace;
    const int g = content.Min.X, h = content.Min.Y;
    static const std::string tabs[] = {"project", "library", "pack"};
    for (int i = 0; i < 3; ++i) {
        const std::string& t = tabs[i];
        button(f, MakeRect(g + 128 * i, h + 54, g + 128 * i + 122, h + 88), tabLabel(t),
               w.tab == t ? controlSelected : controlUnselected, true, [&w, t] { switchTab(w, t); });
    }
    const std::string project = currentProject(w);
    std::string line;
    if (w.tab == "project") {
        button(f, MakeRect(g + 566, h + 54, g + 850, h + 88), project + "    >", controlStandard,
               s.workspace.projects.size() > 1, [&s] {
                   // The new name must be set before switchTab, which returns to the first page
                   // and has the list refreshed for it.
                   s.workspace.projectName = nextProject(s);
                   switchTab(s.workspace, "project");
               });
        line = project + "    /    .kubra・.json をドロップしてコピーを追加";
    } else if (w.tab == "pack") {
        line = "ローカルに同梱された読み取り専用の素材です";
    } else {
        line = "プロジェクトにコピーして、別々に編集できます";
    }
    text(f, g, h + 97, 840, 24, line, 13, uiTextSoft);

    const auto& assets = s.workspace.assets;
    if (assets.empty()) text(f, g, h + 146, 700, 38, "まだ素材がありません", 14, uiTextMuted);
    for (int i = 0; i < 5; ++i) {
        // Pages count from 0, so page 2 shows assets 10 to 14. The loop ends early on a page that
        // is not full.
        const size_t at = size_t(5 * w.page + i);
        if (at >= assets.size()) break;
        assetRow(s, f, g, h + 50 * i, assets[at]);
    }

    const int row = h + 398;
    button(f, MakeRect(g, row, g + 134, h + 433), "＋ 新規素材", controlStandard, true,
           [&w] { newForm(w, "create"); });
    button(f, MakeRect(g + 142, row, g + 308, h + 433), "＋ 新規プロジェクト", controlStandard, true,
           [&w] { newForm(w, "project"); });
    button(f, MakeRect(g + 722, row, g + 754, h + 433), "<", controlStandard, w.page > 0,
           [&w] { --w.page; });
    text(f, g + 763, row, 54, 35, fmt::format("{} / {}", w.page + 1, pageCount(assets.size())), 12, uiTextSoft);
    // Enabled when the next page has a first asset. With 11 assets, page 1 tests 10 < 11 and may
    // go on, while page 2 tests 15 and may not, which agrees with pageCount giving 3.
    button(f, MakeRect(g + 818, row, g + 850, h + 433), ">", controlStandard,
           size_t(5 * (w.page + 1)) < assets.size(), [&w] { ++w.page; });

    if (w.form == "create") {
        text(f, g + 332, row, 75, 35, "一辺の長さ", 13, uiTextSoft);
        static const int sides[] = {16, 32, 48, 96, 128};
        for (int i = 0; i < 5; ++i) {
            const int side = sides[i];
            button(f, MakeRect(g + 414 + 54 * i, h + 399, g + 464 + 54 * i, h + 432), std::to_string(side),
                   w.side == side ? controlSelected : controlUnselected, true, [&w, side] {
                       w.side = side;
                       // Gives the focus back to the name field, so typing can go on after a side
                       // is picked.
                       w.input.Focus();
                   });
        }
    }
    if (!w.form.empty()) {
        const std::string placeholder =
            w.form == "project" ? std::string("新しいプロジェクトの名前") : "新しい素材の名前  /  " + project;
        input(f, MakeRect(g, h + 455, g + 603, h + 497), w.input, placeholder, true);
        button(f, MakeRect(g + 616, h + 455, g + 723, h + 497), "作成", controlPrimary, true,
               [&s] { createItem(s); });
        button(f, MakeRect(g + 731, h + 455, g + 850, h + 497), "キャンセル", controlQuiet, true, [&w] {
            w.input.Blur();
            w.form.clear();
        });
    }
}

Rect panelRect(const studio& s) {
    // Centred in the window: 1280×800 puts the corner at 191, 105.
    const int x = (s.layout.w - kPanelW) / 2, y = (s.layout.h - kPanelH) / 2;
    return MakeRect(x, y, x + kPanelW, y + kPanelH);
}

void backdrop(studio& s, uiFrame& f) {
    const Rect panel = panelRect(s);
    shade(f, s.layout.w, s.layout.h, panel, 10);
    plate(f, panel, 10, uiLine);
    // Inset by one pixel with a radius smaller by one, so the plate beneath shows as an even
    // border, around the corners too.
    plate(f, inset(panel, 1), 9, uiPanel);
}

// Kept apart from backdrop because the contents are drawn anew each frame, while the shade and
// plate may come from the stored picture.
void body(studio& s, uiFrame& f, const kubra::studio::Brief& brief) {
    workspaceUI& w = s.workspace;
    const Rect content = inset(panelRect(s), 24);
    const int x0 = content.Min.X, y0 = content.Min.Y, x1 = content.Max.X, y1 = content.Max.Y;
    text(f, x0, y0, 560, 36, modalTitle(s), 20, uiText);
    if (w.view != "agent" && s.bench.mode == 3)
        text(f, x0 + 563, y0, 190, 36, assetDimensions(poseTargetOf(s.game.get(), s.model, s.workspace).size), 13,
             uiTextSoft);
    button(f, MakeRect(x1 - 84, y0, x1, y0 + 32), "閉じる", controlQuiet, true, [&s] { closeModal(s.workspace); });
    if (w.view == "workspace") workspace(s, f, content);
    else agentSettings(s, f, content, brief);
    text(f, x0, y1 - 22, x1 - x0, 26, w.message, 13, uiAmber);
}

void modal(studio& s, uiFrame& f, const kubra::studio::Brief& brief) {
    if (s.workspace.view.empty()) return;
    backdrop(s, f);
    body(s, f, brief);
}

// Everything the workbench under the modal is drawn from, apart from the model (whose
// identity and viewport are checked on their own).
std::string underlayKey(studio& s, const kubra::studio::Brief& brief) {
    // Whatever can change the look of the workbench has to be part of this key or of the stage
    // test in modalFrame. A value left out would leave an old picture under the modal.
    const workspaceUI& w = s.workspace;
    const auto [url, token] = w.agent ? w.agent->Connection() : std::pair<std::string, std::string>{};
    return fmt::format("{}x{} m{} v{} d{} {} {} |{}|{}|{}|{}|{}|{}|{}|{}|{}", s.layout.w, s.layout.h, s.bench.mode,
                       s.stage.version, s.model.dirty(), static_cast<const void*>(s.model.doc.get()), s.editing.z, s.bench.status, url,
                       brief.ID, brief.Status, brief.Changed, brief.Base, w.active.ID, w.prompt.Text(),
                       s.ui.inputHint);
}

// No hover is still fading and no caret blinks beneath.
bool settled(const studio& s) {
    const interfaceMotion& m = s.ui.uiMotion;
    // A focused prompt has a blinking caret, so no single picture of it would stay right.
    if (s.workspace.prompt.IsFocused()) return false;
    if (!m.hover) return true;
    for (const auto& [key, cue] : *m.hover)
        if (m.now - cue.at < kHoverFadeNs) return false;
    return true;
}

void modalFrame(studio& s, uiFrame& f, const kubra::studio::Brief& brief, const std::function<void()>& content) {
    workspaceUI& w = s.workspace;
    // Without a target image there is nothing to store, and without a view there is no modal to
    // put on top, so everything is drawn directly.
    if (!f.dst || w.view.empty()) {
        content();
        // Lifted only after the workbench is drawn, so the block applies to the workbench and not
        // to the modal's own controls.
        f.blocked = false;
        modal(s, f, brief);
        return;
    }
    const std::string key = underlayKey(s, brief);
    // The key names the document but not whether the stage has caught up with it. A view or
    // preview still waiting to be redrawn therefore rules the stored picture out.
    const bool stageCurrent = !s.orbit || (!s.orbit->dirty && !s.stage.previewDirty && s.stage.currentDoc == s.model.doc.get());
    const Rect screen = f.dst->Bounds();
    if (stageCurrent && key == w.underlayKey && w.underlay && w.underlay.Bounds() == screen) {
        // Copy mode replaces the pixels instead of blending with the last frame. content() does
        // not run on this path, which is where the time is saved.
        f.dst->DrawImage(w.underlay, {.Mode = engine::Blend::Copy});
    } else {
        content();
        backdrop(s, f);
        // Dropped before the settled test, so an older picture cannot return after a frame taken
        // in mid-fade. A real key contains fixed characters and thus never equals the empty one.
        w.underlayKey.clear();
        if (settled(s)) {
            // The image is allocated again only when the screen size has changed.
            if (!w.underlay || w.underlay.Bounds() != screen) w.underlay = engine::Image::New(screen.Dx(), screen.Dy());
            w.underlay.DrawImage(*f.dst, {.Mode = engine::Blend::Copy});
            // This key was made before content() ran. If content() changes a value in it, the next
            // frame's key differs and the workbench is drawn again.
            w.underlayKey = key;
        }
    }
    f.blocked = false;
    body(s, f, brief);
}

}  // namespace kubra::editor
