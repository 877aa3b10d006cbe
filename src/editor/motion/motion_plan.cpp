/*
 * Turns a scene's animation library into a text document and takes an edited copy back. plan fixes
 * the identity of the source (digest, rate, actors) beside a clone of the library. decode parses
 * into a separate document, compares that identity and moves only the library part across, so a
 * refused text leaves the receiver as it was. addPreset changes the same library in place, and
 * print writes whatever state results.
 */
#include "editor/motion/motion_plan.h"

#include <algorithm>
#include <cctype>

#include "base/digest.h"
#include "base/files.h"
#include "base/text.h"
#include "editor/motion/motion_presets.h"

namespace kubra::editor {

namespace {

const Error& mismatch() {
    static const Error e("元のシーン、モデル、再生速度が演出案と一致しません");
    return e;
}

// A plan always lists its clips and sequences, even when there are none.
void completeLists(animation::Library& lib) {
    if (!lib.Clips) lib.Clips.emplace();
    if (!lib.Sequences) lib.Sequences.emplace();
}

const std::vector<animation::Kind> kCharacterKinds = {"idle", "walk", "run", "attack", "guard", "knockback"};
const std::vector<animation::Kind> kEffectKinds = {"bolt", "burst", "light", "zoom", "shake", "cutin"};

}  // namespace

// The result keeps its dot, and a dot in a directory name does not count: "a.b/Plan.JSON" gives
// ".json", "a.b/plan" gives nothing.
std::string planExtension(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(last.substr(dot));
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

Result<motionPlan> plan(const sceneArchive& scene) {
    const std::string bytes = TRY(scene.encode());
    motionPlan p;
    p.Schema = std::string(kPlanSchema);
    p.Base = base::Sha256Hex(bytes);
    p.Rate = animation::kTicksPerSecond;
    if (scene.manifest.Animation) static_cast<animation::Library&>(p) = scene.manifest.Animation->Clone();
    completeLists(p);
    const auto& layers = scene.manifest.Layers;
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].Stage) continue;
        // A layer without a role takes its place in the full layer list, stage layers included:
        // with a stage at index 0, a role-less layer at index 1 becomes role 2.
        const int64_t role = layers[i].Role != 0 ? layers[i].Role : int64_t(i) + 1;
        const auto size = i < scene.layers.size() ? scene.layers[i].Size : std::array<int64_t, 3>{};
        p.Actors.push_back({role, layers[i].Name, size});
    }
    return p;
}

Result<void> motionPlan::read(const std::string& path) {
    const std::string bytes = TRY(base::ReadFileLimited(path, kMaxPlanBytes + 1));
    return decode(bytes);
}

Result<void> motionPlan::decode(std::string_view bytes) {
    if (bytes.size() > kMaxPlanBytes) return Error("演出案は 2 MiB 以内にしてください", base::ErrorKind::TooLarge);
    motionPlan doc;
    base::json::Decoder d(bytes, {.allowUnknownMembers = false});
    TRY(d.readValue(doc));
    if (!d.atEnd()) return mismatch();
    if (doc.Schema != Schema || doc.Base != Base || doc.Rate != Rate || doc.Actors != Actors) return mismatch();
    for (auto& c : doc.ClipList()) {
        if (c.Kind != "poses") continue;
        // Clip looks in the receiver, so a pose list may be edited or dropped, but not added,
        // given an unknown ID or moved to another role.
        const animation::Clip* own = Clip(c.ID);
        if (!own || own->Kind != "poses" || own->Role != c.Role)
            return Error("既存ポーズ列の ID とモデルは維持してください");
    }
    // The pose models are not part of the text: each pose list keeps the source's.
    completeLists(doc);
    // The check above guarantees that Clip finds each of these IDs. The lookup must come before
    // the move below, which replaces the receiver's clips.
    for (auto& c : *doc.Clips)
        if (c.Kind == "poses") c.Models = Clip(c.ID)->Models;
    static_cast<animation::Library&>(*this) = std::move(static_cast<animation::Library&>(doc));
    return {};
}

Result<void> motionPlan::addPreset(std::string_view name, int64_t role, bool variants) {
    std::vector<animation::Kind> kinds;
    if (name == "character") {
        kinds = kCharacterKinds;
    } else if (name == "effects") {
        kinds = kEffectKinds;
    } else if (name != "poses" && !animation::PresetOf(name).Kind.empty()) {
        kinds = {std::string(name)};
    } else {
        return Error("未対応のプリセット " + base::Quote(name));
    }
    if (!variants) kinds = MissingKinds(role, kinds);
    completeLists(*this);
    for (const auto& kind : kinds) {
        // Each clip is added before the next is built, because presetClip takes the ID and the
        // unique name from the library as it stands.
        animation::Clip c = presetClip(*this, kind, role);
        Clips->push_back(std::move(c));
    }
    return {};
}

Result<std::string> motionPlan::print() const {
    std::string text = TRY(base::json::EncodeIndent(*this, "  "));
    text += '\n';
    return text;
}

}  // namespace kubra::editor
