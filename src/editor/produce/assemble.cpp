/*
 * Builds a scene from one recipe item by layering changes over a source scene and its motion plan.
 * assemble drives the work: it adds the recipe's clips and sequences to the plan, then takes the
 * layer changes one by one, with prepareLayer settling the layer before its motions are touched.
 * The plan holds the motion library during this time and is copied into the manifest only near the
 * end, so the closing checks see the combined result. The order of steps matters, because later
 * ones use the sizes, clips and palettes that earlier ones leave.
 */
#include "editor/produce/assemble.h"

#include <set>

#include "base/text.h"
#include "editor/motion/motion_plan.h"
#include "editor/produce/fitting.h"
#include "editor/viewport/looks.h"
#include "voxel/model_file.h"

namespace kubra::editor {

using base::Error;
using base::Result;

namespace {

using docPtr = std::shared_ptr<const voxel::Document>;

// Decodes pose model files, keeping the item's running total of cells.
Result<std::vector<docPtr>> loadPoses(int64_t clip, const std::vector<std::string>& paths, const inputFiles& files,
                                      int64_t& cells) {
    std::vector<docPtr> out;
    for (const auto& path : paths) {
        // A path listed twice is decoded twice, and its cells count twice towards the total.
        auto it = files.find(path);
        if (it == files.end()) return base::errorf("動作 {} の {}: the file was not read", clip, path);
        auto doc = voxel::Decode(it->second);
        if (!doc) return base::wrap(doc.error(), fmt::format("動作 {} の {}", clip, path));
        cells += int64_t(doc->Cells.size());
        // The caller passes the same counter for every clip and replacement of an item, so the
        // limit covers their sum. A total of exactly 2,400,000 cells still passes.
        if (cells > kMaxRecipePoseCells)
            return base::errorf("追加・差し替えポーズの合計が {} セルを超えました", kMaxRecipePoseCells);
        out.push_back(std::make_shared<const voxel::Document>(std::move(*doc)));
    }
    return out;
}

// Creates the optional clip list on first use, so callers can append to it or walk it without
// testing for its presence.
std::vector<animation::Clip>& clipsOf(animation::Library& lib) {
    if (!lib.Clips) lib.Clips.emplace();
    return *lib.Clips;
}

// Compares revisions pair by pair, so the same poses in another order do not match. Two empty
// lists do.
bool samePoses(const std::vector<voxel::Document>& poses, const std::vector<docPtr>& models) {
    if (poses.size() != models.size()) return false;
    for (size_t i = 0; i < poses.size(); ++i)
        if (poses[i].Revision() != models[i]->Revision()) return false;
    return true;
}

}  // namespace

std::optional<voxel::RGB> parseRGB(std::string_view text) {
    // Only one "#" is removed; a second one fails the length or digit test below.
    if (text.starts_with('#')) text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    uint8_t bytes[3];
    for (size_t i = 0; i < 3; ++i) {
        int v = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = text[2 * i + k];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return std::nullopt;
            // The first digit of a pair is the high one: "8f" gives 8, then 8 * 16 + 15 = 143.
            v = v * 16 + d;
        }
        bytes[i] = uint8_t(v);
    }
    return voxel::RGB{bytes[0], bytes[1], bytes[2]};
}

// Changes palette entries and leaves the cells alone, so every cell that uses an index takes its
// new colour. Entries before a bad one have already been written when the error returns.
Result<void> recolorDocument(voxel::Document& model, const std::map<int64_t, std::string>& colors) {
    for (const auto& [index, text] : colors) {
        const auto rgb = parseRGB(text);
        if (!rgb || index < 0 || index >= int64_t(model.Palette.size()))
            return base::errorf("パレット {} または RGB 色 {} が不正です", index, base::Quote(text));
        model.Palette[size_t(index)] = *rgb;
    }
    return {};
}

// Unset fields keep the scene's values. Names are looked up first, so an unknown one is reported
// here; an error can leave the settings before it already changed.
Result<void> apply(const productionStyle& style, sceneArchive& scene) {
    sceneManifest& m = scene.manifest;
    if (!style.Light.empty()) {
        const auto i = findName(kLightNames, style.Light);
        if (!i) return base::errorf("不明な光源 {}", base::Quote(style.Light));
        m.Light = *i;
    }
    if (!style.Finish.empty()) {
        const auto i = findName(kFinishNames, style.Finish);
        if (!i) return base::errorf("不明な仕上げ {}", base::Quote(style.Finish));
        m.Finish = *i;
    }
    if (!style.Outline.empty()) {
        const auto i = outlineIndex(style.Outline);
        if (!i) return base::errorf("不明な輪郭 {}", base::Quote(style.Outline));
        // Light and finish are stored as indexes, but the outline is stored as text, taken from
        // the enum value that the lookup found.
        m.Outline = std::string(kubra::studio::String(static_cast<kubra::studio::Outline>(*i)));
    }
    // These fields are optionals, so a recipe can set 0 or false explicitly and still be told
    // apart from one that says nothing.
    if (style.ToonMix) m.ToonMix = *style.ToonMix;
    if (style.ToonShadow) m.ToonShadow = *style.ToonShadow;
    if (style.Yaw) m.Yaw = *style.Yaw;
    if (style.Pitch) m.Pitch = *style.Pitch;
    if (style.Ortho) m.Ortho = *style.Ortho;
    return {};
}

Result<size_t> prepareLayer(sceneArchive& scene, const std::string* modelBytes, const layerRecipe& change) {
    sceneManifest& m = scene.manifest;
    std::optional<size_t> found;
    for (size_t i = 0; i < m.Layers.size(); ++i)
        if (m.Layers[i].Role == change.Role) {
            found = i;
            break;
        }
    // The equality rejects two cases at once: adding a role that already has a layer, and changing
    // a role that has none.
    if (change.Role < 1 || change.Role > kMaxRole || found.has_value() == change.Add)
        return base::errorf("対象レイヤー {} の ID と追加指定を確認してください", change.Role);
    size_t index = found.value_or(0);
    if (change.Add) {
        // At most three layers may exist before the addition, which makes four with the new one. A
        // new layer has no earlier model to fall back on, so the bytes are required.
        if (m.Layers.size() > 3 || !modelBytes)
            return base::errorf("追加にはモデルが必要です。舞台を含めて {} 枚までです", kMaxLayers);
        layerTransform t;
        t.Role = change.Role;
        t.Stage = change.Stage;
        t.Name = fmt::format("Model {}", change.Role);
        t.Offset = {0, 0};
        t.Zoom = 0.86;
        t.Ink = 1;
        if (change.Stage) {
            for (const auto& l : m.Layers)
                if (l.Stage) return Error("舞台は 1 枚までです");
            m.Layers.insert(m.Layers.begin(), t);
            // The empty document keeps scene.layers parallel to the manifest's layers, since both
            // are read with the same index. The decoded model replaces it below.
            scene.layers.insert(scene.layers.begin(), voxel::Document{});
            // The stage goes in at the front and pushes every other layer up by one, so both
            // stored indexes must follow: a Main of 0 becomes 1 and still means the same
            // performer.
            ++m.Main;
            ++m.Selected;
            index = 0;
        } else {
            m.Layers.push_back(t);
            scene.layers.emplace_back();
            index = m.Layers.size() - 1;
        }
    } else if (change.Stage && !m.Layers[index].Stage) {
        return Error("既存の演者を舞台へ変更できません");
    }
    // Taken only after the insertions above, which can move the vector's elements. From here new
    // and existing layers are treated alike, so the recipe's values override the defaults of a new
    // one.
    layerTransform& l = m.Layers[index];
    if (!change.Name.empty()) {
        if (!animation::ValidName(change.Name)) return base::errorf("レイヤー名 {} が不正です", base::Quote(change.Name));
        l.Name = change.Name;
    }
    if (change.Zoom) l.Zoom = *change.Zoom;
    if (change.Offset) {
        if (change.Offset->size() != 2) return Error("配置の offset には X と Y の 2 値を指定してください");
        l.Offset = {(*change.Offset)[0], (*change.Offset)[1]};
    }
    if (change.Ink) l.Ink = *change.Ink;
    if (modelBytes) {
        voxel::Document doc = TRY(voxel::Decode(*modelBytes));
        // A replacement must keep the size, because the clips, sockets and poses of the layer are
        // laid out in its grid. An added layer has only the empty placeholder, so it is not
        // compared.
        if (!change.Add && doc.Size != scene.layers[index].Size) return Error("差し替え元と差し替え先の寸法が違います");
        scene.layers[index] = std::move(doc);
    }
    return index;
}

Result<assembled> assemble(const productionItem& item, const inputFiles& files, const sourceMakers& makers) {
    // Gives null both for an empty path and for one that is not among the files, so optional
    // inputs can be tested with a plain if.
    auto fileOf = [&](const std::string& path) -> const std::string* {
        if (path.empty()) return nullptr;
        auto it = files.find(path);
        return it == files.end() ? nullptr : &it->second;
    };
    const std::string* sourceBytes = fileOf(item.Source);
    if (!sourceBytes) return Error("元素材が読み込まれていません");
    sceneArchive scene = TRY(productionScene(item.Source, *sourceBytes, makers));

    motionPlan p = TRY(plan(scene));
    // The decoded plan is applied on top of the one derived from the scene, before the recipe adds
    // anything to it.
    if (const std::string* planBytes = fileOf(item.Plan)) TRY(p.decode(*planBytes));

    sceneManifest& m = scene.manifest;
    // The layer changes below find their layers by role, so a scene of the first schema gets roles
    // from its layer order: index 0 becomes role 1.
    if (m.Schema == kSceneV1) {
        for (size_t i = 0; i < m.Layers.size(); ++i) m.Layers[i].Role = int64_t(i) + 1;
        m.Schema = std::string(kSceneV2);
    }
    if (!item.Look.empty()) {
        const auto i = lookIndex(item.Look);
        if (!i) return base::errorf("不明なルック {}", base::Quote(item.Look));
        m.Look = std::string(kLookNames[size_t(*i)]);
    }
    if (item.Style) TRY(apply(*item.Style, scene));

    m.Resume.reset();
    // Counted after the saved plan is in, so its clips do not count as added by the recipe.
    const size_t before = p.ClipList().size();

    // Clips of the recipe.
    int64_t poseCells = 0;
    std::set<int64_t> recipeClips;
    for (const auto& added : item.Clips) {
        // The cast drops the recipe's own fields, such as the file list, and clones just the clip.
        animation::Clip c = static_cast<const animation::Clip&>(added).Clone();
        if (c.Power == 0) c.Power = 100;
        const animation::Preset preset = animation::PresetOf(c.Kind);
        if (c.Ticks == 0) {
            // A clip made of poses lasts as long as its keys together: keys of 4, 6 and 4 ticks
            // give 14. Other kinds take the length of their preset.
            if (c.Kind == "poses")
                for (const auto& k : c.Keys) c.Ticks += k.Ticks;
            else
                c.Ticks = preset.Ticks;
        }
        if (c.Name.empty()) c.Name = std::string(preset.Label);
        c.Models = TRY(loadPoses(c.ID, added.Files, files, poseCells));
        // Remembered so that PoseModels below cannot replace the poses of a clip that this same
        // recipe has just supplied.
        recipeClips.insert(c.ID);
        clipsOf(p).push_back(std::move(c));
    }

    // The recipe's sequences come first.
    if (!item.Sequences.empty()) {
        // The list is built apart and moved in last, because the loop still reads the plan's old
        // sequences.
        std::vector<animation::Sequence> seqs = item.Sequences;
        for (const auto& s : p.SequenceList()) seqs.push_back(s);
        p.Sequences = std::move(seqs);
    }

    std::set<int64_t> changed;
    for (const auto& change : item.Layers) {
        if (!changed.insert(change.Role).second) return base::errorf("対象レイヤー {} が重複しています", change.Role);
        // Runs before anything that depends on the grid, such as unpacking a bank, which needs the
        // size of the model now in place.
        const size_t index = TRY(prepareLayer(scene, fileOf(change.Model), change));
        const int64_t role = change.Role;
        if (!change.Forward.empty() && change.Forward != "+x" && change.Forward != "-x" && change.Forward != "+y" &&
            change.Forward != "-y")
            return base::errorf("正面 {} は +x / -x / +y / -y のいずれかにしてください", base::Quote(change.Forward));
        const bool stage = m.Layers[index].Stage;
        if (stage && (!change.Presets.empty() || !change.Bank.empty() || change.Profile || change.FitMotion ||
                      !change.PoseModels.empty() || !change.Forward.empty() || !change.BakedShadow.empty()))
            return Error("舞台に動作や接続点は登録できません");
        if (change.TrimInterior) {
            if (!stage) return Error("内部セルの削減は静止した舞台だけに指定してください");
            scene.layers[index] = trimStage(scene.layers[index]);
        }
        if (const std::string* bank = fileOf(change.Bank)) {
            const animation::Library set = TRY(animation::Unpack(*bank, scene.layers[index].Size));
            TRY(p.CompleteBank(set, role));
        }
        if (change.Profile) p.SetProfile(role, *change.Profile);
        const bool isMain = int64_t(index) == m.Main;
        for (const auto& [clipID, paths] : change.PoseModels) {
            animation::Clip* c = p.Clip(clipID);
            // Only a pose clip that was there before the recipe, belongs to this role and has the
            // same number of poses can be replaced; its keys then still refer to poses that exist.
            if (!c || recipeClips.contains(clipID) || c->Role != role || c->Kind != "poses" ||
                c->Models.size() != paths.size())
                return base::errorf("動作 {} の既存モデル・ポーズ数が一致しません", clipID);
            std::vector<docPtr> models = TRY(loadPoses(clipID, paths, files, poseCells));
            // Main's poses are also held in the scene. When they are the ones this clip used, they
            // are replaced too, so this test must come before the clip's models are overwritten.
            if (isMain && samePoses(scene.poses, c->Models)) {
                scene.poses.clear();
                for (const auto& d : models) scene.poses.push_back(*d);
            }
            c->Models = std::move(models);
        }
        // Presets are added before the loop over the clips, so facing, shadow and colour changes
        // reach their clips as well.
        for (const auto& name : change.Presets) TRY(p.addPreset(name, role, false));

        // The layer's models: its own, Main's pose list, then every pose of its clips.
        const bool change_models = !change.BakedShadow.empty() || !change.Colors.empty();
        // The layer's own model must stay first, because omitBakedShadow treats index 0 as the
        // base model. The pointers stay valid since neither scene vector changes size below.
        std::vector<voxel::Document*> models = {&scene.layers[index]};
        if (isMain)
            for (auto& pose : scene.poses) models.push_back(&pose);
        std::vector<std::shared_ptr<voxel::Document>> owned;
        std::map<const voxel::Document*, std::shared_ptr<voxel::Document>> copies;
        for (auto& c : clipsOf(p)) {
            if (c.Role != role) continue;
            if (!change.Forward.empty()) c.SetFacing(change.Forward);
            if (!change_models) continue;
            for (auto& model : c.Models) {
                // Clip models are const and may be shared, so they are cloned before editing. The
                // map makes one clone per distinct model, and poses that shared a document go on
                // sharing it.
                auto& copy = copies[model.get()];
                if (!copy) {
                    copy = std::make_shared<voxel::Document>(model->Clone());
                    models.push_back(copy.get());
                }
                model = copy;
            }
        }
        // The shadow is found by its palette colour, so it must go before recolouring, which could
        // change that very entry.
        if (!change.BakedShadow.empty()) TRY(omitBakedShadow(models, change.BakedShadow));
        if (!change.Colors.empty())
            for (voxel::Document* d : models) TRY(recolorDocument(*d, change.Colors));
    }

    m.Animation = p.library().Clone();
    TRY(m.validate());
    // Only performers are listed. Clips are then checked against the final size of the layer that
    // has their role.
    animation::Roles roles;
    for (size_t i = 0; i < m.Layers.size() && i < scene.layers.size(); ++i)
        if (!m.Layers[i].Stage) roles[m.Layers[i].Role] = scene.layers[i].Size;
    TRY(m.Animation->Resolve(roles));
    TRY(m.Animation->CheckModels(roles));
    assembled out;
    // Read before the scene is moved out, because m refers to the manifest inside it.
    out.added = int64_t(m.Animation->ClipList().size()) - int64_t(before);
    out.scene = std::move(scene);
    return out;
}

}  // namespace kubra::editor
