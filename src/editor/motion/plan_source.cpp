#include "editor/motion/plan_source.h"

#include <memory>

#include "base/files.h"
#include "editor/game/set.h"
#include "editor/motion/motion_plan.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/studio.h"
#include "editor/stage/motion_example.h"
#include "editor/viewport/orbit_viewport.h"

namespace kubra::editor {

base::Result<sceneArchive> planSource(const std::string& path) {
    if (path.empty()) return motionExample();
    const std::string ext = planExtension(path);
    if (ext == ".kubscene") {
        std::string bytes = TRY(readSceneFile(path));
        return readScene(std::move(bytes));
    }
    if (ext != ".kubra" && ext != ".json") return base::Error("入力は .kubscene、.kubra、.json のいずれかです");
    auto built = TRY(newStudio(path));
    studio& s = *built;
    s.flipbook.poseFPS = 10;
    // The scene records the viewport's settings, not its pictures: a viewport with the
    // values every new one starts with gives the same scene, and so the same plan, on a
    // machine without a GPU or a display as on one with them.
    s.orbit = std::make_unique<orbitViewport>();
    ensureGame(s);
    return archiveScene(s);
}

}  // namespace kubra::editor
