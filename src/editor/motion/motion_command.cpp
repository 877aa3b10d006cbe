/*
 * Builds a motion plan from a source scene, changes it on request and prints it. The plan takes in
 * an edited JSON plan first, then a preset, and is then checked against the model sizes of the
 * scene's actors. Only after that is the optional file written from it, and the text goes to the
 * stream last. TRY leaves at the first error, so a failed check produces neither.
 */
#include "editor/motion/motion_command.h"

#include <cstdio>

#include "base/flags.h"
#include "gamepack/export_file.h"
#include "editor/motion/motion_plan.h"
#include "editor/motion/plan_source.h"

namespace kubra::editor {

using base::Error;
using base::Result;

namespace {

// The models of the scene's actors by role; a scene raised from v1 has its roles by now.
animation::Roles actorRoles(const sceneArchive& scene) {
    animation::Roles roles;
    const auto& layers = scene.manifest.Layers;
    // Manifest entry i describes layer i, so the walk ends with the shorter list. If two actors
    // share a role, the later one's size stays.
    for (size_t i = 0; i < layers.size() && i < scene.layers.size(); ++i)
        if (!layers[i].Stage) roles[layers[i].Role] = scene.layers[i].Size;
    return roles;
}

Result<void> writeOut(const std::string& path, sceneArchive& scene, const motionPlan& p, int64_t role,
                      const animation::Roles& roles) {
    const std::string ext = planExtension(path);
    std::string bytes;
    if (ext == ".kubmotion") {
        const animation::Library set = p.library().Extract(role, true);
        if (set.ClipList().empty()) return Error("指定モデルの動作と共通効果がありません");
        // The lookup cannot miss, because motionCommand has already refused a role that is not in
        // roles.
        bytes = TRY(animation::Pack(set, roles.at(role)));
    } else if (ext == ".kubscene") {
        // The archive gets its own copy of the plan's library, and the source's resume point is
        // dropped with the library it pointed into.
        scene.manifest.Animation = p.library().Clone();
        scene.manifest.Resume.reset();
        bytes = TRY(scene.encode());
    } else {
        return Error("保存先は .kubscene または .kubmotion です");
    }
    return gamepack::writeNewExport(path, [&](gamepack::exportFile& f) { return f.Write(bytes); });
}

}  // namespace

Result<void> motionCommand(const std::vector<std::string>& args, std::ostream& out) {
    base::FlagSet fs("kubra-editor motion");
    fs.SetOutput([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stderr); });
    std::string* file = fs.String("file", "", "source .kubscene, .kubra or .json");
    bool* example = fs.Bool("example", false, "use the built-in Rediz scene");
    std::string* planPath = fs.String("plan", "", "validate a JSON motion plan for this exact source");
    std::string* preset = fs.String("preset", "", "add character, effects or a preset kind such as flicker");
    bool* variants = fs.Bool("variants", false, "append variants even when a preset already exists");
    int64_t* roleFlag = fs.Int("role", 0, "model ID for presets and .kubmotion (default Main)");
    std::string* outPath = fs.String("out", "", "also create a new .kubscene or .kubmotion");
    TRY(fs.Parse(args));
    // Exactly one source is accepted: with neither given both sides are true, with both given both
    // are false, and either case is refused.
    if (!fs.Args().empty() || file->empty() == !*example)
        return Error("motion には --file または --example の一方を指定してください");
    if (*variants && preset->empty()) return Error("--variants には --preset が必要です");

    sceneArchive scene = TRY(planSource(*example ? std::string() : *file));
    motionPlan p = TRY(plan(scene));

    sceneManifest& m = scene.manifest;
    if (m.Schema == kSceneV1) {
        m.Schema = std::string(kSceneV2);
        // Layers get the roles 1, 2, 3 and so on from their order. This must precede the default
        // role and actorRoles below, which read them.
        for (size_t i = 0; i < m.Layers.size(); ++i) m.Layers[i].Role = int64_t(i) + 1;
    }
    int64_t role = *roleFlag;
    if (role == 0 && m.Main >= 0 && size_t(m.Main) < m.Layers.size()) role = m.Layers[size_t(m.Main)].Role;
    const animation::Roles roles = actorRoles(scene);
    if (!roles.contains(role)) return Error("指定されたモデルは演者ではありません");

    if (!planPath->empty()) TRY(p.read(*planPath));
    if (!preset->empty()) TRY(p.addPreset(*preset, role, *variants));
    TRY(p.Resolve(roles));
    TRY(p.CheckModels(roles));
    // The text is made before the file is written, so a plan that cannot be printed leaves no file
    // behind.
    const std::string text = TRY(p.print());

    if (!outPath->empty()) TRY(writeOut(*outPath, scene, p, role, roles));
    out << text;
    out.flush();
    if (!out) return Error("write the motion plan: the output refused it");
    return {};
}

}  // namespace kubra::editor
