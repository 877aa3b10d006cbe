/*
 * Turns pointer movement into voxel edits and carries Main through undo, saving and upload.
 * updatePaint tracks the buttons and passes pairs of cells to paint, which walks the line between
 * them, applies the edits in one batch and records one undo snapshot per stroke. changeMaterial
 * pushes onto the same undo stack and undoEdit pops from it; the documents and their labels sit in
 * two parallel vectors that must grow and shrink together. The cells painted since the last upload
 * collect in s.editing, and uploadMain uses them to avoid sending the whole model.
 */
#include "editor/shell/paint.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/shell/slice_grid.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/workspace/workspace_ui.h"
#include "engine/input.h"

namespace kubra::editor {
namespace {

// Every cell of the line from a to b, both ends included, in Bresenham's integer steps.
template <class Visit>
void walkLine(engine::Point a, engine::Point b, Visit visit) {
    // err weighs the steps along x against those along y, and a diagonal step takes both branches.
    // From (0,0) to (3,1), err starts at 2 and the cells are (0,0), (1,0), (2,1), (3,1). Equal
    // ends visit one cell.
    const int dx = std::abs(b.X - a.X), dy = std::abs(b.Y - a.Y);
    const int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
    int err = dx - dy;
    int x = a.X, y = a.Y;
    for (;;) {
        visit(x, y);
        if (x == b.X && y == b.Y) return;
        const int e = 2 * err;
        if (e >= -dy) {
            err -= dy;
            x += sx;
        }
        if (e <= dx) {
            err += dx;
            y += sy;
        }
    }
}

std::string strokeLabel(const studio& s) {
    if (s.editing.frontPaint) return "正面を彩色";
    // Layers count from 0 in the state and from 1 in the label, so z 4 reads as Z 5.
    return "Z " + std::to_string(s.editing.z + 1) + (s.editing.erase ? " を消去" : " を彩色");
}

}  // namespace

void paint(studio& s, engine::Point from, engine::Point to) {
    if (!s.model.doc) return;
    if (refusePackAsset(s.workspace, s.bench.status)) return;
    // The front view recolours the surface it shows; it never takes cells away.
    if (s.editing.frontPaint && s.editing.erase) return;
    const std::string kind = s.editing.erase ? "erase" : "set";
    // Must run before the walk, which reads frontFace for each column inside the model.
    if (s.editing.frontPaint) ensureFrontFace(s);

    const voxel::Document& d = *s.model.doc;
    const int64_t X = d.Size[0], Z = d.Size[2];
    std::vector<voxel::Op> ops;
    walkLine(from, to, [&](int x, int y) {
        if (!s.editing.frontPaint) {
            ops.push_back({.Kind = kind, .At = {x, y, s.editing.z}, .Color = s.editing.swatch});
            return;
        }
        // In the front view the cell is the column (x, z); its frontmost cell takes the colour.
        if (x < 0 || y < 0 || x >= X || y >= Z) return;
        // The table has X entries per row: with X = 16, column (3, 2) is entry 3 + 16 * 2 = 35. A
        // negative depth marks a column that gets no edit.
        const int64_t fy = s.editing.frontFace[size_t(x + X * y)];
        if (fy >= 0) ops.push_back({.Kind = "set", .At = {x, fy, y}, .Color = s.editing.swatch});
    });
    if (ops.empty()) return;

    std::shared_ptr<voxel::Document> snapshot;
    // The copy has to be taken before Apply changes the document in place. It is taken while the
    // stroke has changed nothing yet, so a whole drag undoes in one step.
    if (!s.editing.stroke) snapshot = std::make_shared<voxel::Document>(s.model.doc->Clone());
    auto changed = s.model.doc->Apply(ops);
    if (!changed) {
        s.bench.status = "編集できませんでした  " + changed.error().message();
        return;
    }
    // A segment that changes no cell drops its snapshot and leaves stroke false, so the next
    // segment takes a fresh one and no empty undo step appears.
    if (*changed == 0) return;
    if (snapshot) {
        s.model.undo.push_back(std::move(snapshot));
        s.model.undoLabels.push_back(strokeLabel(s));
        s.stage.history = -1;
        while (s.model.undo.size() > kMaxUndo) s.model.undo.erase(s.model.undo.begin());
        while (s.model.undoLabels.size() > kMaxUndo) s.model.undoLabels.erase(s.model.undoLabels.begin());
        s.editing.stroke = true;
    }
    // Painting is the one change the viewport can take cell by cell.
    s.invalidatePainted(ops);
    s.bench.status = s.model.undoLabels.empty() ? std::string() : s.model.undoLabels.back();
}

void updatePaint(studio& s) {
    using engine::MouseButton;
    const engine::Point p = engine::CursorPosition();
    const bool left = engine::IsMouseButtonPressed(MouseButton::Left);
    const bool right = engine::IsMouseButtonPressed(MouseButton::Right);
    const gridHit cell = gridCell(s, p.X, p.Y);
    // A press decides two things for the stroke: whether it began on the grid, and whether it
    // erases. Letting go of Shift halfway does not turn erasing into painting.
    if (engine::IsMouseButtonJustPressed(MouseButton::Left) || engine::IsMouseButtonJustPressed(MouseButton::Right)) {
        s.editing.pointerStroke = cell.ok;
        s.editing.erase = right || engine::ShiftHeld();
    }
    // Releasing both buttons ends the stroke, so the next press gets its own undo snapshot.
    if (!left && !right) {
        s.editing.stroke = false;
        s.editing.lastValid = false;
        s.editing.pointerStroke = false;
        return;
    }
    if (!cell.ok || !s.editing.pointerStroke) {
        // The line starts again where the pointer comes back onto the grid.
        s.editing.lastValid = false;
        return;
    }
    const engine::Point here{int(cell.column), int(cell.row)};
    const engine::Point last{int(s.editing.last.X), int(s.editing.last.Y)};
    // The first cell is painted as a line of length one. After that the line runs from the
    // previous cell, so a fast pointer leaves no gaps, and a pointer resting on one cell makes no
    // edits.
    if (!s.editing.lastValid) paint(s, here, here);
    else if (!(last == here)) paint(s, last, here);
    s.editing.last = {here.X, here.Y, 0};
    s.editing.lastValid = true;
}

void changeMaterial(studio& s, int material) {
    if (!s.model.doc) return;
    if (!s.workspace.active.ID.empty() && s.workspace.active.Scope == "pack") {
        s.bench.status = "パックの素材をプロジェクトに複製してから編集してください";
        return;
    }
    const int64_t slot = s.editing.swatch;
    // Choosing the material the entry already has must not add an undo step.
    if (slot >= 0 && size_t(slot) < s.model.doc->Materials.size() && int(s.model.doc->Materials[size_t(slot)]) == material) return;
    // The edit runs on a copy, so a refused change leaves the live document and the undo stack
    // untouched.
    auto changed = std::make_shared<voxel::Document>(s.model.doc->Clone());
    const std::string name =
        material >= 0 && material < 6 ? std::string(voxel::String(voxel::Material(material))) : "invalid";
    const voxel::Op op{.Material = name, .Kind = "material", .Color = slot};
    if (auto r = changed->Apply(std::span(&op, 1)); !r) {
        s.bench.status = r.error().message();
        return;
    }
    // The old document itself becomes the snapshot. s.model.doc is empty from here until the
    // changed copy moves in below, so nothing between may read it.
    s.model.undo.push_back(std::move(s.model.doc));
    s.model.undoLabels.push_back("材質を変更");
    while (s.model.undo.size() > kMaxUndo) s.model.undo.erase(s.model.undo.begin());
    while (s.model.undoLabels.size() > kMaxUndo) s.model.undoLabels.erase(s.model.undoLabels.begin());
    s.stage.history = -1;
    s.model.doc = std::move(changed);
    s.invalidateModel();
    s.editing.stopGesture();
    // Only looks 7–15 show materials.
    if (s.orbit && s.orbit->look < 7) s.orbit->setLook(7);
    if (!s.model.doc->MaterialNames()) {
        s.bench.status = "すべての材質を matte に戻しました   ·   保存形式 kubra/v1";
        return;
    }
    s.bench.status = "色 " + std::to_string(slot + 1) + " の材質を " + name + " に変更しました   ·   保存形式 kubra/v2";
}

void undoEdit(studio& s) {
    if (s.model.undo.empty()) return;
    // The label has to be read before the pops below remove it.
    const std::string label = s.model.undoLabels.empty() ? std::string() : s.model.undoLabels.back();
    s.bench.status = label + " を元に戻しました";
    s.model.doc = std::move(s.model.undo.back());
    s.model.undo.pop_back();
    if (!s.model.undoLabels.empty()) s.model.undoLabels.pop_back();
    s.invalidateModel();
    s.editing.stopGesture();
}

void save(studio& s) {
    if (!s.model.doc) return;
    // The destinations are tried in order: a scene's model is imported, then saveAsset may take
    // the model, and only then is the file path used.
    if (!s.model.sceneName.empty()) {
        // A scene's model is saved as an independent copy in the workspace.
        importActive(s);
        return;
    }
    if (saveAsset(s.workspace, s.model, s.bench.status)) return;
    if (s.model.path.empty()) {
        s.bench.status = "サンプルをプロジェクトに取り込んでから保存してください";
        return;
    }
    // A file that was swapped for a link, or moved behind one, since it was opened is not
    // the file the editor read: leave it alone.
    char resolved[PATH_MAX];
    // realpath also fails when the file is gone, so a deleted file is refused too. The comparison
    // requires s.model.path to be stored in its resolved form.
    if (!::realpath(s.model.path.c_str(), resolved) || s.model.path != resolved) {
        s.bench.status = "開いたファイルと保存先が一致しないため保存を中止しました";
        return;
    }
    settleSave(s.model, s.bench.status, s.model.doc->SaveIf(s.model.path, s.model.base));
}

void uploadMain(studio& s, orbitViewport& v) {
    if (!s.model.doc) return;
    // The cell-by-cell upload needs paintedOnly and the viewport's agreement; if either is
    // missing, the whole model goes up. Afterwards the list is empty and the flag is set, so
    // tracking starts anew from what the viewport now holds.
    if (!(s.editing.paintedOnly && v.uploadChanged(*s.model.doc, s.editing.paintedCells))) v.upload(*s.model.doc);
    s.editing.paintedCells.clear();
    s.editing.paintedOnly = true;
}

}  // namespace kubra::editor
