#pragma once
// A scene or asset the user asked to open while Main had unsaved edits: kept until the
// question is answered.
#include <optional>
#include <string>

#include "editor/scene/scene_archive.h"
#include "studio/workspace.h"

namespace kubra::editor {

struct sceneSwitch {
    std::optional<sceneArchive> archive;
    std::optional<kubra::studio::Asset> asset;
    std::string title, project;
    bool demo = false, motion = false, production = false;
};

}  // namespace kubra::editor
