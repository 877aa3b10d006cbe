/*
 * Draws the strip above the desk's picture: a caption, a name and the tools that fit what is
 * shown. modelHeading chooses between two rows by s.desk.expanded; the enlarged diorama gets a
 * title, the look picker and a way into set editing, while a focused model gets its caption from
 * modelCaption and its buttons from modelTools. The buttons' actions are lambdas over the studio,
 * so a press changes the viewport or the studio state directly.
 */
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/shell/model_tools.h"

#include "editor/desk/flipbook.h"
#include "editor/game/set.h"
#include "editor/shell/header.h"
#include "editor/shell/iso_preview.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/icons.h"
#include "editor/ui/palette.h"
#include "editor/workspace/workspace_ui.h"

namespace kubra::editor {

// The first match wins. A valid draft at a stage version other than 1 comes before the set, and
// the set comes before the workspace scope. A layer is known as the set's stage by comparing
// pointers, not names.
std::string modelCaption(studio& s, const focusedEntry& item, const kubra::studio::Brief& brief) {
    if (!item.layer && s.stage.version != 1 && validDraft(s.workspace, s.model, brief)) return "提案プレビュー";
    if (setOpen(s.game.get(), s.flipbook, s.model)) {
        if (!item.layer) return "Main";
        if (s.game && item.layer == s.game->stage.get()) return "舞台";
        return "セットの素材";
    }
    if (s.workspace.active.Scope == "project" && !s.workspace.active.ID.empty()) return "プロジェクトの素材";
    return scopeName(s);
}

void modelHeading(studio& s, uiFrame& f, const focusedEntry& item, const deskLayout& d,
                  const kubra::studio::Brief& brief) {
    if (s.desk.expanded) {
        std::string name = mainScope(s) + "  /  " + title(s.workspace, s.model);
        if (motionShown(s.game.get())) name = s.game->motion.title();
        contextTitle(f, d.shader.Min.X - 124, "ジオラマ  /  プレビュー", name);
        text(f, d.shader.Min.X - 112, 72, 110, 32, "セットの表示", 13, uiTextSoft);
        lookPicker(s, f, d.shader.Min, d.shader.Max);
        button(f, d.apply, "セット編集", controlStandard, true, [&s] {
            // The guard keeps a set that is already shown from being toggled before the mode
            // changes.
            if (!s.game || !s.game->shown) toggleGame(s);
            setMode(s, 2);
        });
        return;
    }
    contextTitle(f, d.projection.Min.X, modelCaption(s, item, brief), item.name);
    modelTools(s, f, item, d);
}

void modelTools(studio& s, uiFrame& f, const focusedEntry& item, const deskLayout& d) {
    // The document and the layout are captured by value, so refit does not depend on the item and
    // d references after this call.
    auto refit = [&s, doc = item.doc, d] { setupModelCamera(s, doc, true, d); };
    button(f, d.rotate, "回転  R", controlQuiet, true, [&s, refit] {
        rotatePreview(s);
        refit();
    });
    // Without an orbit viewport, turning is the one tool left; the rest of the row dereferences
    // s.orbit.
    if (!s.orbit) {
        text(f, d.shader.Min.X, 72, 144, 32, "CPU 等角投影", 13, uiTextSoft);
        return;
    }
    orbitViewport& v = *s.orbit;
    if (button(f, d.projection, v.orthographic() ? "平行投影" : "透視投影", controlQuiet, true, [&v, refit] {
            // Negates the projection the viewport reports, not the stored ortho flag, so a press
            // flips what the label shows.
            v.ortho = !v.orthographic();
            v.manualProjection = true;
            v.dirty = true;
            refit();
        }))
        f.hint = "投影方式を切り替え";
    const bool grid = !v.hideGrid;
    if (grid) round(f, d.grid, 4, uiSelected);
    iconButton(f, d.grid, "Grid3x3", "グリッドの表示切り替え", grid ? uiText : uiTextSoft, true, [&v] {
        v.hideGrid = !v.hideGrid;
        v.dirty = true;
    });
    button(f, d.fit, "全体  F", controlQuiet, true, refit);
    button(f, d.compare, "比較", s.stage.version == 2 ? controlSelected : controlUnselected, true,
           [&s] { toggleCompare(s); });
    fill(f, MakeRect(d.shader.Min.X - 93, 76, d.shader.Min.X - 92, 100), uiLine);
    text(f, d.shader.Min.X - 76, 72, 73, 32, "シェーダー", 13, uiTextSoft);
    lookPicker(s, f, d.shader.Min, d.shader.Max);
    const bool set = setOpen(s.game.get(), s.flipbook, s.model);
    // v.look is the look on trial and this is the adopted one: the set's main look while the set
    // is open, else the desk's. When both are equal there is nothing to adopt and the button is
    // disabled.
    const int applied = set && s.game ? int(s.game->main->look) : s.desk.acceptedLook;
    if (applied == v.look) {
        button(f, d.apply, "採用済み", controlStandard, false, nullptr);
        return;
    }
    if (button(f, d.apply, set ? "セットに採用" : "採用する", controlPrimary, true, [&s] { applyDeskLook(s); }))
        f.hint = set ? "このシェーダーをセット全体に反映" : "シェーダーを素材に採用";
}

}  // namespace kubra::editor
