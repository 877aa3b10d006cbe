/*
 * Connects the window to the asset store and the agent: opening and closing the modal, saving
 * Main, importing dropped files, and carrying a brief from prompt to applied proposal. Main's
 * `doc`, `saved` and `base` are the shared state behind all of this, and a save, an import or a
 * proposal is tied to them through the dirty check or the base revision. A brief is queued by
 * submitBrief, checked by validDraft while it is shown, and then ends in applyBrief or
 * discardBrief. openWorkspace has to come first, since the other operations do little or nothing
 * without a store or agent.
 */
#include "editor/workspace/workspace_ui.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/files.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "base/utf8.h"
#include "editor/shell/game_request.h"
#include "editor/shell/paint.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/workspace/open_asset.h"
#include "studio/agent.h"
#include "voxel/model_file.h"

namespace kubra::editor {

base::Result<void> openWorkspace(workspaceUI& w, const std::string& path) {
    std::string root = path;
    if (root.empty()) root = TRY(kubra::studio::Workspace::DefaultRoot());
    w.store = TRY(kubra::studio::Workspace::Open(root));
    w.agent = std::make_shared<kubra::studio::Agent>(w.store);
    w.tab = "project";
    return {};
}

void openModal(studio& s, const std::string& view) {
    workspaceUI& w = s.workspace;
    if (!w.store) return;
    w.view = view;
    s.workspace.assetRefresh = 0;
    s.bench.popup.clear();
    s.editing.stopGesture();
    if (s.orbit) s.orbit->dragging = false;
    w.prompt.Blur();
    w.form.clear();
    w.message.clear();
    w.page = 0;
    if (view == "agent") w.revealToken = false;
}

// Also wipes the message line, so an outcome that should outlast the modal belongs in the status
// line or must be set after this call. Dropping the underlay and its key makes the next modal
// start from a fresh picture.
void closeModal(workspaceUI& w) {
    w.input.Blur();
    w.prompt.Blur();
    w.message.clear();
    w.view.clear();
    w.form.clear();
    w.revealToken = false;
    w.underlay = engine::Image();
    w.underlayKey.clear();
}

void tellUser(workspaceUI& w, std::string& status, std::string text) {
    if (w.view.empty()) status = std::move(text);
    else w.message = std::move(text);
}

bool refusePackAsset(const workspaceUI& w, std::string& status) {
    if (w.active.ID.empty() || w.active.Scope != "pack") return false;
    status = "パック原本は読み取り専用です。制作かライブラリに複製してください";
    return true;
}

void settleSave(mainModel& m, std::string& status, const base::Result<void>& saved) {
    if (!saved) {
        status = "保存できませんでした  " + saved.error().message();
        base::LogLine(status);  // also where a script or a terminal sees it
        return;
    }
    // Base and saved copy move together, and only on success: after a failed save the next attempt
    // is still checked against the old revision, and the edits still count as unsaved.
    m.base = m.doc->Revision();
    m.saved = std::make_shared<voxel::Document>(m.doc->Clone());
    status = "保存しました";
}

bool saveAsset(workspaceUI& w, mainModel& m, std::string& status) {
    if (!w.store || w.active.ID.empty()) return false;
    // A refused pack original also returns true below, so the caller does not fall back to saving
    // a file.
    if (!refusePackAsset(w, status)) settleSave(m, status, w.store->Save(w.active.ID, *m.doc, m.base));
    return true;
}

bool validDraft(const workspaceUI& w, const mainModel& m, const kubra::studio::Brief& brief) {
    // The proposal must belong to the open asset and start from the revision Main is based on,
    // with no edits since. Otherwise applying it would overwrite work it never took into account.
    return brief.Status == "proposed" && brief.Preview && w.store && !w.active.ID.empty() &&
           brief.AssetID == w.active.ID && brief.Base == m.base && !m.dirty();
}

const std::vector<engine::Rect>& changedLayers(sliceEditing& e, const workspaceUI& w, const mainModel& m,
                                               const kubra::studio::Brief& brief) {
    proposalLayers& pl = e.changes;
    if (!validDraft(w, m, brief) || !m.saved) {
        pl = {};
        return pl.regions;
    }
    // The regions are kept for as long as both documents are the same objects, so a change has to
    // arrive as a new document, as settleSave and applyBrief do it. The caller gets a reference
    // into `e.changes`, which the next call may rewrite.
    if (pl.before == m.saved && pl.after == brief.Preview) return pl.regions;
    pl.before = m.saved;
    pl.after = brief.Preview;
    const voxel::Document& before = *m.saved;
    const voxel::Document& after = *brief.Preview;
    const int64_t Z = m.doc->Size[2];
    pl.regions.assign(size_t(Z), engine::Rect{});
    auto widen = [&](const voxel::Pos& p) {
        if (p.Z < 0 || p.Z >= Z) return;
        engine::Rect& r = pl.regions[size_t(p.Z)];
        // The maximum is exclusive, so one cell covers one unit. Cells (2,3) and (5,4) on a layer
        // give the region from (2,3) to (6,5).
        const engine::Rect cell = engine::MakeRect(int(p.X), int(p.Y), int(p.X + 1), int(p.Y + 1));
        if (r.Empty()) {
            r = cell;
            return;
        }
        r = engine::MakeRect(std::min(r.Min.X, cell.Min.X), std::min(r.Min.Y, cell.Min.Y),
                             std::max(r.Max.X, cell.Max.X), std::max(r.Max.Y, cell.Max.Y));
    };
    for (const auto& [p, c] : before.Cells) {
        // Catches removed cells, cells with another material index, and cells whose index is the
        // same but whose material differs. The index test comes first, so `after.Materials` is
        // read only with an index that `after` uses itself.
        const auto other = after.Cells.get(p);
        if (!other || *other != c || before.Materials[size_t(c)] != after.Materials[size_t(c)]) widen(p);
    }
    // The first pass cannot see cells that exist only in the proposal, so added ones are collected
    // here.
    for (const auto& [p, c] : after.Cells)
        if (!before.Cells.contains(p)) widen(p);
    return pl.regions;
}

bool importDropped(studio& s, const std::vector<std::string>& files) {
    namespace fs = std::filesystem;
    workspaceUI& w = s.workspace;
    if (files.empty() || !w.store) return false;
    // Checked before anything is imported: openAsset would end in a refusal on unsaved edits and
    // leave a new asset in the store that was never opened.
    if (s.model.dirty()) {
        w.message = "編集を保存するか、元に戻してから取り込んでください";
        return true;
    }
    std::error_code ec;
    if (files.size() != 1 || !fs::is_regular_file(fs::path(files[0]), ec)) {
        w.message = "対応する .kubra または .json を 1 つずつドロップしてください";
        return true;
    }
    const fs::path file(files[0]);
    const std::string name = file.filename().string();
    // Splits at the last dot: "a.b.KUBRA" gives the extension ".KUBRA", accepted whatever its
    // case, and the asset name "a.b". A name without a dot has an empty extension and is refused
    // below, so `dot` is a real position when the name is cut.
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (!base::EqualFold(ext, ".kubra") && !base::EqualFold(ext, ".json")) {
        w.message = "Kubra 形式の .kubra または .json をドロップしてください";
        return true;
    }
    // One byte past the model cap is enough for the decoder to refuse an oversized file,
    // and never more is read into memory.
    auto bytes = base::ReadFileLimited(file.string(), voxel::kMaxModelBytes + 1);
    if (!bytes) {
        w.message = "ドロップされたファイルを開けません";
        return true;
    }
    auto added = w.store->ImportProjectAsset(currentProject(w), name.substr(0, dot), *bytes);
    if (!added) {
        w.message = "取り込めませんでした  " + added.error().message();
        return true;
    }
    openAsset(s, *added);
    s.bench.status = added->Name + " を独立した素材として取り込みました";
    return true;
}

void submitBrief(workspaceUI& w, mainModel& m) {
    if (w.active.ID.empty() || w.active.Scope == "pack") {
        w.message = "プロジェクトかライブラリの素材を開いてください";
        return;
    }
    if (m.dirty()) {
        w.message = "依頼前に変更を保存してください";
        return;
    }
    if (!w.agent || w.agent->Connection().first.empty()) {
        w.message = "MCP 設定から接続を開始してください";
        return;
    }
    const std::string_view prompt = base::TrimSpace(w.prompt.Text());
    // The limit counts characters, not bytes: three kana take nine bytes in UTF-8 but count as 3.
    // Exactly 1 and exactly 3,000 are both accepted.
    const size_t runes = base::RuneCount(prompt);
    if (runes < 1 || runes > kMaxWindowPrompt) {
        w.message = "1〜3,000 文字で依頼を入力してください";
        return;
    }
    if (auto r = w.agent->Queue(w.active.ID, prompt); !r) {
        w.message = r.error().message();
        return;
    }
    w.prompt.Blur();
    w.message = "外部エージェントが取得できる状態になりました";
}

void applyBrief(studio& s) {
    workspaceUI& w = s.workspace;
    if (!w.agent) return;
    const kubra::studio::Brief brief = w.agent->Current();
    // Only the proposal whose ID the stage recorded as reviewed may be applied, so one that
    // arrived later is refused until it has been shown.
    if (!validDraft(w, s.model, brief) || brief.ID != s.stage.reviewed) {
        w.message = "対象モデルを開き、提案を確認してから適用してください";
        return;
    }
    // The agent lets go of the proposal once it is saved; the editor keeps its own copies.
    const std::shared_ptr<const voxel::Document> proposal = brief.Preview;
    if (auto r = w.agent->Apply(); !r) {
        w.message = r.error().message();
        return;
    }
    // Nothing in the editor has changed before this point, so a failed Apply leaves Main alone.
    // Labels and documents are pushed and trimmed in pairs, because entry n of one list describes
    // entry n of the other.
    s.model.undoLabels.push_back("提案を適用");
    s.stage.history = -1;
    s.model.undo.push_back(s.model.doc);
    if (s.model.undo.size() > kMaxUndo) {
        s.model.undo.erase(s.model.undo.begin());
        s.model.undoLabels.erase(s.model.undoLabels.begin());
    }
    s.model.doc = std::make_shared<voxel::Document>(proposal->Clone());
    s.model.saved = std::make_shared<voxel::Document>(proposal->Clone());
    // The revision the store now holds, so the next save is checked against the applied proposal
    // and not the model before it.
    s.model.base = brief.Result;
    s.invalidateModel();
    s.editing.frontDoc.reset();
    s.stage.reviewed.clear();
    s.bench.status = "提案を適用して保存しました";
    w.prompt.SetTextAndSelection("", 0, 0);
    w.message.clear();
    closeModal(w);
}

void discardBrief(workspaceUI& w, stageState& stage) {
    if (!w.agent) return;
    w.agent->Discard();
    stage.reviewed.clear();
    stage.version = 0;
    w.message = "依頼と提案を破棄しました";
}

base::Result<void> stopConnection(studio& s) {
    workspaceUI& w = s.workspace;
    if (!w.agent) return {};
    // A tool call that waits for a picture holds the server's stop; the loop that would
    // draw it is this one, so refuse the waiting pictures before waiting for the calls.
    const std::shared_ptr<shotChannel> waiting = s.agentShots;
    if (waiting) waiting->close();
    s.agentShots = std::make_shared<shotChannel>();
    // Noted before the stop, so that a hook is put back only where there was one. It is made after
    // the new channel is in place, and also when the stop failed.
    const bool rendered = bool(w.agent->RenderGame);
    auto stopped = w.agent->Stop();
    if (rendered) w.agent->RenderGame = gameRequestHook(s);
    return stopped;
}

void toggleConnection(studio& s) {
    workspaceUI& w = s.workspace;
    if (!w.agent) return;
    if (!w.agent->Connection().first.empty()) {
        if (auto r = stopConnection(s); !r) {
            w.message = r.error().message();
            return;
        }
        w.revealToken = false;
    } else if (auto r = w.agent->Start(); !r) {
        w.message = r.error().message();
        return;
    }
    w.message = "接続設定を更新しました";
}

std::string clientConfig(std::string_view url, std::string_view token) {
    // Written out by hand so that the bytes stay exactly these: members in this order,
    // two-space indentation, no final newline. The address and token are ours and
    // need no escaping, but are quoted through the encoder all the same.
    std::string bearer, address;
    base::json::AppendQuoted(bearer, "Bearer " + std::string(token));
    base::json::AppendQuoted(address, url);
    // Both values already carry their own quotes from the encoder, so the text around them adds
    // none.
    return "{\n"
           "  \"mcpServers\": {\n"
           "    \"kubra\": {\n"
           "      \"headers\": {\n"
           "        \"Authorization\": " + bearer + "\n"
           "      },\n"
           "      \"type\": \"http\",\n"
           "      \"url\": " + address + "\n"
           "    }\n"
           "  }\n"
           "}";
}

base::Result<void> copyToClipboard(const std::string& text) {
    // The engine's own clipboard: no outside program ever sees the token.
    if (!engine::SetClipboardText(text)) return base::Error("no working clipboard provider");
    return {};
}

void copyConfig(workspaceUI& w) {
    if (!w.agent) return;
    const auto [url, token] = w.agent->Connection();
    if (url.empty() || token.empty()) return;
    w.message = copyToClipboard(clientConfig(url, token)) ? "一時トークンを含む設定をコピーしました"
                                                          : "クリップボードにコピーできませんでした";
}

void handleField(engine::TextField& field, const engine::Rect& bounds) {
    if (field.HandleInput(bounds.Min.X, bounds.Max.Y)) return;
    if (!engine::IsKeyJustPressed(engine::Key::Backspace)) return;
    const std::string& text = field.Text();
    int start = field.SelectionStart(), end = field.SelectionEnd();
    if (start == end) {
        // At the start of the text there is nothing to delete. Otherwise the second offset from
        // the end is where the last character begins: for "aé" with the caret at 3 the offsets are
        // 0, 1, 3, and both bytes of "é" go.
        if (start <= 0) return;
        // Back over one whole UTF-8 sequence.
        start = int(base::RuneOffsets(text.substr(0, size_t(end))).rbegin()[1]);
    }
    // With a selection only the selected bytes go: "abcd" with 1 to 3 selected becomes "ad", and
    // the caret lands at 1.
    std::string next = text.substr(0, size_t(start)) + text.substr(size_t(end));
    field.SetTextAndSelection(std::move(next), start, start);
}

void compareProposal(studio& s) {
    closeModal(s.workspace);
    setMode(s, 0);
    if (s.orbit) s.stage.version = 2;
}

}  // namespace kubra::editor
