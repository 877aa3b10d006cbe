/*
 * Draws the prompt dock under the stage and the agent settings in the modal, both from the current
 * brief. stateOf reduces workspace, model and brief to flags; dockStatusOf turns them into the
 * status line and dockActionOf into the main button, testing them in the same order so that the
 * two agree. The dock and the settings edit the same prompt field, so text typed in one shows in
 * the other. Callbacks refer to the studio and copy the ids, items or briefs they need, because
 * those arrive as short-lived references.
 */
#include "editor/workspace/agent_dock.h"

#include "editor/desk/shelf.h"
#include "editor/shell/paint.h"
#include "editor/shell/workbench.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/ui/palette.h"
#include "editor/workspace/art_preset.h"
#include "editor/workspace/modal.h"
#include "editor/workspace/open_asset.h"
#include "fmt/format.h"

namespace kubra::editor {

namespace {

constexpr std::string_view kDefaultPlaceholder = "作りたいモデルや変更したい点を入力…";

void openSettings(studio& s) { openModal(s, "agent"); }

// Looks the asset up afresh, because a brief carries just its id. A failed lookup is reported in
// the status line and leaves the open asset as it is.
void openBriefAsset(studio& s, const std::string& id) {
    auto a = s.workspace.store->Info(id);
    if (!a) {
        tellUser(s.workspace, s.bench.status, a.error().message());
        return;
    }
    openAsset(s, *a);
}

// The dock over a set layer in focus on the desk: it offers to copy the layer into the
// project as an asset of its own to send a brief about.
void layerDock(studio& s, uiFrame& f, const focusedEntry& e) {
    const Rect D = s.layout.dock, P = s.layout.prompt;
    const int a = D.Min.X, b = D.Min.Y, W = D.Dx();
    const bool dirty = s.model.dirty();
    text(f, a + 24, b + 7, W - 146, 34, "エージェント  /  " + e.name, 15, uiText);
    text(f, P.Min.X + 12, P.Min.Y, P.Dx() - 22, P.Dy(),
         dirty ? std::string("Main の変更を保存してから複製してください")
               : "「" + currentProject(s.workspace) + "」に独立した素材を作り、依頼対象として開きます",
         14, uiTextSoft);
    // Captured by value below: e refers to a local of agentDock, which is gone once that function
    // returns.
    const modelItem item{.name = e.name, .doc = e.doc, .layer = e.layer};
    button(f, MakeRect(P.Max.X + 12, P.Min.Y, P.Max.X + 142, P.Max.Y), "複製して開く", controlPrimary, !dirty,
           [&s, item] { copyForBrief(s, item); });
}

}  // namespace

void copyForBrief(studio& s, const modelItem& item) {
    // The button is already disabled while Main is dirty, but that was decided when it was drawn;
    // this tests the state at the click.
    if (s.model.dirty() || !item.layer || !item.doc) return;
    // The focus can move between draw and click. The item then belongs to a model that is no
    // longer in front, and nothing is copied.
    if (focusedModel(s).doc != item.doc) return;
    const auto copy = copyModelItem(s.workspace, s.bench.status, item);
    if (!copy) return;
    openAsset(s, *copy);
    // openAsset returns no result, so the active id tells whether the copy was opened. If not, the
    // copy stays in the project and the brief popup is left out.
    if (s.workspace.active.ID != copy->ID) return;  // the scene popup asks first
    popup(s, "brief");
    s.bench.status = item.name + " を " + copy->Project + " に複製しました";
}

// The flags overlap, so callers must test them in order of precedence: elsewhere implies pending,
// and draft is decided by validDraft apart from the status word.
briefState stateOf(const workspaceUI& w, const mainModel& m, const kubra::studio::Brief& brief) {
    briefState st;
    st.pending = brief.Status == "queued" || brief.Status == "proposed";
    st.draft = validDraft(w, m, brief);
    st.connected = w.agent && !w.agent->Connection().first.empty();
    st.usable = !w.active.ID.empty() && w.active.Scope != "pack";
    st.elsewhere = st.pending && brief.AssetID != w.active.ID;
    return st;
}

// The first matching state wins. Because a valid draft and a brief for another asset are tested
// first, the plain "proposed" branch means a proposal for the active asset that validDraft
// refused. With 12 changed voxels a valid draft gives "提案を確認  ·  12 ボクセル変更" in green.
dockStatus dockStatusOf(const workspaceUI& w, const mainModel& m, const kubra::studio::Brief& brief) {
    const briefState st = stateOf(w, m, brief);
    dockStatus d{"エージェント", uiText, std::string(kDefaultPlaceholder)};
    if (st.draft) d = {fmt::format("提案を確認  ·  {} ボクセル変更", brief.Changed), uiGreen, d.placeholder};
    else if (st.elsewhere) d = {"別の素材に依頼があります", uiAmber, d.placeholder};
    else if (brief.Status == "queued") d = {"外部エージェントの提案待ち", uiAmber, d.placeholder};
    else if (brief.Status == "proposed") d = {"依頼時の版と一致しません", uiAmber, d.placeholder};
    else if (!st.usable)
        d.placeholder = "「" + title(w, m) + "」を「" + currentProject(w) + "」にコピーすると、変更を依頼できます";
    else if (m.dirty()) d.placeholder = "現在の変更を保存すると依頼できます";
    else if (st.connected) d = {"ローカル MCP  ·  起動中", uiGreen, d.placeholder};
    // A pending brief has matched one of the first four branches, which keep the default
    // placeholder, so the prompt that was sent replaces only that default.
    if (st.pending && !brief.Prompt.empty()) d.placeholder = brief.Prompt;
    return d;
}

dockAction dockActionOf(studio& s, const kubra::studio::Brief& brief) {
    const briefState st = stateOf(s.workspace, s.model, brief);
    if (st.draft)
        return {"適用して保存", controlPrimary, !brief.ID.empty() && brief.ID == s.stage.reviewed,
                [&s] { applyBrief(s); }};
    if (st.elsewhere) {
        // The returned callback can outlive the brief reference, so it keeps its own copy of the
        // id.
        const std::string id = brief.AssetID;
        return {"依頼先を開く", controlStandard, true, [&s, id] { openBriefAsset(s, id); }};
    }
    if (st.pending) return {"依頼を確認", controlStandard, true, [&s] { openSettings(s); }};
    if (st.usable && s.model.dirty()) return {"変更を保存", controlPrimary, true, [&s] { save(s); }};
    if (st.usable && st.connected) return {"依頼を送る", controlPrimary, true, [&s] { submitBrief(s.workspace, s.model); }};
    if (st.usable) return {"接続設定", controlPrimary, true, [&s] { openSettings(s); }};
    // Reached when no asset is active or the active one is in the pack, with nothing pending; Main
    // must have no unsaved changes.
    return {"取り込む", controlPrimary, !s.model.dirty(), [&s] { importActive(s); }};
}

void agentDock(studio& s, uiFrame& f, const kubra::studio::Brief& brief) {
    const Rect D = s.layout.dock, P = s.layout.prompt;
    if (D.Empty() || P.Empty()) return;
    const int a = D.Min.X, b = D.Min.Y, c = D.Max.X, W = D.Dx();
    const briefState st = stateOf(s.workspace, s.model, brief);
    round(f, D, 8, uiPanel);
    button(f, MakeRect(c - 112, b + 7, c - 12, b + 40), "MCP 設定", controlQuiet, true, [&s] { openSettings(s); });
    // In mode 0 a focused set layer takes over the dock. A pending brief prevents that, so its
    // discard and main buttons stay within reach.
    if (s.bench.mode == 0 && !st.pending) {
        if (const focusedEntry e = focusedModel(s); e.layer) {
            layerDock(s, f, e);
            return;
        }
    }
    // r and l are the right and left ends of the free part of the top row. Each control drawn
    // there moves one of them: the discard button starts at c - 180, so r becomes c - 188, leaving
    // 8 pixels between.
    int r = c - 118;
    if (st.pending) {
        button(f, MakeRect(c - 180, b + 7, c - 118, b + 40), "破棄", controlDanger, true,
               [&s] { discardBrief(s.workspace, s.stage); });
        r = c - 188;
    }
    int l = a + 12;
    if (s.bench.mode == 1) {
        // The switch is at most 258 wide and shrinks with the dock: W = 900 gives 258, W = 500
        // gives 182 because of W - 318. The label then starts 16 pixels after its right edge.
        const int sw = std::min({W / 2 - 30, 258, W - 318});
        versionSwitch(s, f, {a + 12, b + 8}, {a + 12 + sw, b + 42}, brief);
        l = a + sw + 28;
    }
    if (st.draft) {
        const kubra::studio::Brief copy = brief;
        button(f, MakeRect(r - 92, b + 7, r, b + 40), "変更箇所へ", controlStandard, true,
               [&s, copy] { showNextChange(s, copy); });
        r -= 100;
    }
    const dockStatus status = dockStatusOf(s.workspace, s.model, brief);
    // With 63 pixels or less left, the status is dropped rather than squeezed. Below 180 a draft
    // shows just its count.
    if (r - l > 63) {
        std::string label = status.label;
        if (st.draft && r - l < 180) label = fmt::format("{} 件", brief.Changed);
        dot(f, l + 6, b + 24, status.color, 3);
        text(f, l + 18, b + 7, r - l - 18, 34, label, 13, status.color);
    }
    // An active pack asset is not usable, yet it can still take a prompt when Main has a scene
    // name or a path.
    const bool fileOpen = !s.model.sceneName.empty() || !s.model.path.empty();
    const bool enabled = !st.pending && !s.model.dirty() && !s.workspace.active.ID.empty() && (fileOpen || st.usable);
    input(f, P, s.workspace.prompt, status.placeholder, enabled);
    const dockAction act = dockActionOf(s, brief);
    button(f, MakeRect(P.Max.X + 12, P.Min.Y, P.Max.X + 142, P.Max.Y), act.label, act.kind, act.enabled, act.run);
}

void agentSettings(studio& s, uiFrame& f, const Rect& content, const kubra::studio::Brief& brief) {
    workspaceUI& w = s.workspace;
    const int a = content.Min.X, b = content.Min.Y;
    const briefState st = stateOf(s.workspace, s.model, brief);
    text(f, a, b + 51, 826, 24,
         "外部の MCP エージェントが依頼を読み、変更を提案します。モデルはこのアプリ内では動作しません。", 13,
         uiTextSoft);
    text(f, a, b + 99, 820, 30, "接続設定", 15, uiText);
    button(f, MakeRect(a, b + 138, a + 182, b + 173), st.connected ? "接続を停止" : "ローカル MCP を開始",
           controlStandard, true, [&s] { toggleConnection(s); });
    button(f, MakeRect(a + 193, b + 138, a + 360, b + 173), "接続設定をコピー", controlStandard, st.connected,
           [&w] { copyConfig(w); });
    // w is itself a reference, so capturing it by reference binds to s.workspace and stays valid
    // after this function returns.
    button(f, MakeRect(a + 371, b + 138, a + 525, b + 173), "トークン表示切替", controlStandard, st.connected,
           [&w] { w.revealToken = !w.revealToken; });
    if (!st.connected) {
        text(f, a, b + 185, 810, 31, "停止中  ·  接続が必要なときに開始してください", 13, uiTextSoft);
    } else {
        // connected is true only with a non-null agent, so this branch may dereference it.
        const auto [url, token] = w.agent->Connection();
        text(f, a, b + 183, 845, 25, url, 13, uiGreen);
        text(f, a, b + 209, 847, 23,
             w.revealToken ? token : "設定には一時トークンが含まれます。接続するクライアントだけに渡してください。", 13,
             uiAmber);
    }
    fill(f, MakeRect(a, b + 250, a + 850, b + 251), uiLine);
    text(f, a, b + 266, 695, 36,
         st.elsewhere ? std::string("別の素材への依頼があります") : "依頼先  /  " + title(s.workspace, s.model), 16,
         uiText);
    // Stricter than the dock's test: an open file does not make up for an unusable asset. Typing
    // works without a connection; sending needs one.
    const bool enabled = !st.pending && st.usable && !s.model.dirty();
    std::string placeholder = "依頼を入力";
    if (st.pending) placeholder = brief.Prompt;
    else if (!enabled) placeholder = "保存したプロジェクトまたはライブラリの素材から依頼できます";
    input(f, MakeRect(a, b + 312, a + 849, b + 438), w.prompt, placeholder, enabled);
    if (!st.pending) {
        button(f, MakeRect(a + 664, b + 455, a + 849, b + 495), "依頼を送る", controlPrimary, st.connected && enabled,
               [&s] { submitBrief(s.workspace, s.model); });
        return;
    }
    // From here on a brief is pending. It can be discarded in any state, even when it belongs to
    // another asset.
    button(f, MakeRect(a, b + 455, a + 136, b + 495), "依頼を破棄", controlDanger, true,
           [&s] { discardBrief(s.workspace, s.stage); });
    if (st.draft) {
        text(f, a + 156, b + 455, 410, 40, fmt::format("{} ボクセルの変更が届きました", brief.Changed), 13, uiGreen);
        button(f, MakeRect(a + 664, b + 455, a + 849, b + 495), "提案を比較する", controlPrimary, true,
               [&s] { compareProposal(s); });
    } else {
        text(f, a + 158, b + 455, 628, 40, "依頼中です。対象の素材で提案を確認してください", 13, uiTextSoft);
    }
}

}  // namespace kubra::editor
