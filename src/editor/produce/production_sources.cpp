#include "editor/produce/production_sources.h"

#include <memory>
#include <mutex>

#include "editor/game/set.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/studio.h"
#include "editor/stage/motion_example.h"
#include "editor/viewport/orbit_viewport.h"

namespace kubra::editor {

using base::Result;

Result<std::string> exampleSceneBytes() {
    // The example never changes within a run, and its archive bytes carry no time, so
    // every item that names it gets the same bytes, made once.
    static std::once_flag once;
    static Result<std::string> bytes = base::Error("the example scene was not made");
    std::call_once(once, [] {
        auto scene = motionExample();
        bytes = scene ? scene->encode() : Result<std::string>(scene.error());
    });
    return bytes;
}

Result<sceneArchive> modelSourceScene(const std::string& name, voxel::Document model) {
    auto s = std::make_unique<studio>();
    s->stage.turn = 1;
    s->model.doc = std::make_shared<voxel::Document>(std::move(model));
    s->editing.z = initialSlice(*s->model.doc);
    s->model.base = s->model.doc->Revision();
    s->model.saved = std::make_shared<voxel::Document>(s->model.doc->Clone());
    s->model.path = name;
    s->flipbook.poseFPS = 10;
    // The scene records the viewport's settings, not its pictures: a viewport with the
    // values every new one starts with needs no GPU and gives the scene the window would.
    s->orbit = std::make_unique<orbitViewport>();
    ensureGame(*s);
    return archiveScene(*s);
}

sourceMakers editorSources() {
    sourceMakers m;
    m.example = exampleSceneBytes;
    m.model = modelSourceScene;
    return m;
}

}  // namespace kubra::editor
