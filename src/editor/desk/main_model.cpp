/*
 * Tells whether the open model differs from its saved copy, remembering the cell comparison for
 * one pair of document addresses until forgetComparison clears them.
 */
#include "editor/desk/main_model.h"

namespace kubra::editor {

bool mainModel::dirty() const {
    // Without a saved copy to compare with, the model counts as changed.
    if (!saved || !doc) return true;
    const voxel::Document& a = *doc;
    const voxel::Document& b = *saved;
    if (a.Size != b.Size || a.Palette != b.Palette || a.Materials != b.Materials) return true;
    if (dirtyDoc_ != doc.get() || dirtySaved_ != saved.get()) {
        dirtyDoc_ = doc.get();
        dirtySaved_ = saved.get();
        localEdits_ = !(a.Cells == b.Cells);
    }
    return localEdits_;
}

void mainModel::forgetComparison() {
    dirtyDoc_ = nullptr;
    dirtySaved_ = nullptr;
}

}  // namespace kubra::editor
