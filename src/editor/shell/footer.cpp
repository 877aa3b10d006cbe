/*
 * Draws the bottom bar: one line of text chosen by priority on the left and a status light with a
 * label on the right. footerText takes the first source that has something to say, from the
 * pointer's hint down to the mode's keys. footer does the same for the light, and the state it
 * picks also decides whether a click opens the brief or the save menu.
 */
#include "editor/shell/footer.h"

#include "editor/desk/shelf.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/workbench.h"
#include "editor/workspace/workspace_ui.h"
#include "editor/ui/palette.h"

namespace kubra::editor {

std::string footerText(const studio& s, const uiFrame& f) {
    if (!f.hint.empty()) return f.hint;
    // Popups and panels lie above the footer and draw after it; the tick's input pass has
    // already found their widget under the pointer.
    if (!s.ui.inputHint.empty()) return s.ui.inputHint;
    // The workspace's message waits while one of its views is open, and the lines below get their
    // turn.
    if (!s.workspace.message.empty() && s.workspace.view.empty()) return s.workspace.message;
    if (!s.bench.status.empty()) return s.bench.status;
    switch (s.bench.mode) {
    case 1:
        return "左で彩色    ·    右で消去    ·    ↑ ↓  層移動    ·    ⌘ / Ctrl + ホイールで拡大縮小    ·    Space + ドラッグで移動";
    case 2:
    case 3:
    case 4:
        return "⌘ / Ctrl + 1〜5  画面切替    ·    R  回転    ·    L  シェーダー    ·    I  輪郭";
    default:
        if (s.stage.version == 2) return "境界をドラッグして比較    ·    ←  →  微調整    ·    Esc  戻る";
        if (s.orbit && setOpen(s.game.get(), s.flipbook, s.model))
            return "ドラッグで回転    ·    スクロールで拡大縮小    ·    F  全体表示    ·    小窓をクリックでジオラマを拡大";
        return "ドラッグで回転    ·    スクロールで拡大縮小    ·    F  全体表示";
    }
}

void footer(studio& s, uiFrame& f, const kubra::studio::Brief& brief) {
    const int w = s.layout.w, h = s.layout.h;
    fill(f, MakeRect(0, h - 27, w, h - 26), uiLine);
    text(f, 20, h - 26, w - 244, 25, footerText(s, f), 12, uiTextSoft);

    base::RGBA light = uiTextMuted;
    std::string label = "ローカル MCP  ·  停止中";
    // The unsaved states lead to the save menu, the others to the brief.
    bool toBrief = true;
    // The first match wins, so a model with unsaved changes and a valid draft shows the draft, and
    // the click leads to the brief.
    if (validDraft(s.workspace, s.model, brief)) {
        light = uiAmber;
        label = "提案を確認";
    } else if (s.model.dirty()) {
        light = uiAmber;
        label = "未保存の変更";
        toBrief = false;
    } else if (s.game && (sceneSettingsChanged(s) || (s.game->saved && !s.game->saved->main.empty() &&
                                                       s.game->saved->main != s.model.base))) {
        light = uiAmber;
        label = "セット未保存";
        toBrief = false;
    } else if (s.workspace.agent && !s.workspace.agent->Connection().first.empty()) {
        light = uiGreen;
        label = "ローカル MCP  ·  起動中";
    }
    const Rect area = MakeRect(w - 196, h - 26, w - 20, h);
    // toBrief is captured by value, so the click does what the label of this pass promised.
    auto click = [&s, toBrief] {
        if (toBrief) openDeskBrief(s);
        else popup(s, "save");
    };
    if (f.hit(area, true, click)) {
        round(f, area, 4, uiControlHover);
        // Under the pointer the label turns into the action. Amber states keep theirs, because it
        // already names what the click deals with.
        if (light != uiAmber) label = "エージェントに依頼";
    }
    dot(f, w - 181, h - 13, light, 3);
    text(f, w - 169, h - 26, 156, 25, label, 12, uiTextSoft);
}

}  // namespace kubra::editor
