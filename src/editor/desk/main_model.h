#pragma once
// Main: the open model's document, the file and revision it came from, its saved copy and
// its undo history.
#include <memory>
#include <string>
#include <vector>

#include "voxel/document.h"

namespace kubra::editor {

struct mainModel {
    std::shared_ptr<voxel::Document> doc;  // Main
    std::string path;                      // Main's resolved file; empty for the sample, assets and scenes
    std::string sceneName;                 // Main's layer name while a scene is open
    std::string base;                      // Main's revision when opened or last saved
    std::shared_ptr<voxel::Document> saved;  // deep copy of Main as opened or last saved
    std::vector<std::shared_ptr<voxel::Document>> undo;  // oldest first, at most 24
    std::vector<std::string> undoLabels;

    // True when Main differs from its saved copy.
    bool dirty() const;
    // Forgets the cached comparison of dirty(): Main's cells may have changed in place.
    void forgetComparison();

private:
    // The cell comparison of dirty(), cached for one pair of documents; keeping it changes
    // no answer, so a const Main can still be asked.
    mutable const voxel::Document* dirtyDoc_ = nullptr;
    mutable const voxel::Document* dirtySaved_ = nullptr;
    mutable bool localEdits_ = false;
};

}  // namespace kubra::editor
