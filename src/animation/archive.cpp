/*
 * Turns a motion library into ZIP entries and back, and moves one role's clips between libraries.
 * WriteEntries and ReadEntries work on an archive that the caller opened and that may hold other
 * entries; Pack and Unpack wrap them for a lone motion set, whose model is role 1. Settings travel
 * in one JSON manifest, and each pose model has an entry of its own. Extract renumbers a role to 1
 * to build such a set, and Merge maps it back onto a role of the receiving library.
 */
#include "animation/library.h"

#include "base/zip.h"
#include "voxel/model_file.h"

namespace kubra::animation {

namespace {

constexpr std::string_view kManifestEntry = "animation.json";
constexpr std::string_view kSchema = "kubra-motion/v1";

struct Manifest {
    std::string Schema;
    int64_t Rate = 0;
    std::map<int64_t, Profile> Profiles;
    std::optional<std::vector<Clip>> Clips;
    std::optional<std::vector<Sequence>> Sequences;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("schema", &Manifest::Schema), json::field("rate", &Manifest::Rate),
                          json::field("profiles", &Manifest::Profiles, json::OmitEmpty),
                          json::field("clips", &Manifest::Clips), json::field("sequences", &Manifest::Sequences)};
    }
};

// A motion set keeps the pose models of a single model whose size the caller knows.
Roles setRoles(std::array<int64_t, 3> size) { return Roles{{1, size}}; }

}  // namespace

// The widths are minimums: clip 12, pose 1 gives poses/000012-01.json, and longer numbers simply
// widen the name. WriteEntries and ReadEntries both find poses by this name, so changing it makes
// existing archives unreadable.
std::string PoseEntryName(int64_t clip, int64_t pose) { return fmt::format("poses/{:06d}-{:02d}.json", clip, pose); }

Result<void> Library::WriteEntries(base::zip::Writer& zip, const Roles& roles) const {
    TRY(Validate(roles));
    TRY(CheckModels(roles));
    const Manifest m{std::string(kSchema), kTicksPerSecond, Profiles, Clips, Sequences};
    std::string manifest = TRY(json::Encode(m));
    if (manifest.size() > kMaxManifestBytes) return Error("演出設定が大きすぎます");
    // Encode every pose first, so that a failing model leaves the writer untouched.
    std::vector<std::pair<std::string, std::string>> poses;
    // Models[0] is the pose of the clip's second key and is stored as pose 1, because the first
    // key shows the base model.
    for (const auto& c : ClipList())
        for (size_t n = 0; n < c.Models.size(); ++n)
            poses.emplace_back(PoseEntryName(c.ID, int64_t(n) + 1), TRY(c.Models[n]->Encode()));
    TRY(zip.Add(kManifestEntry, std::move(manifest)));
    for (auto& [name, bytes] : poses) TRY(zip.Add(name, std::move(bytes)));
    return {};
}

// ownEntries is the number of entries the caller's archive holds besides the manifest and the
// poses.
Result<Library> ReadEntries(base::zip::Reader& zip, const Roles& roles, size_t ownEntries) {
    auto bytes = zip.Read(kManifestEntry, kMaxManifestBytes);
    if (!bytes) {
        if (bytes.error().is(base::ErrorKind::TooLarge)) return Error("演出設定が大きすぎます");
        return bytes.error();
    }
    Manifest m;
    json::Decoder d(*bytes, {});
    TRY(d.readValue(m));
    if (!d.atEnd() || m.Schema != kSchema || m.Rate != kTicksPerSecond) return Error("未対応の演出形式です");
    Library lib{std::move(m.Profiles), std::move(m.Clips), std::move(m.Sequences)};
    // Validation comes first because the clips' keys decide below how many entries to expect and
    // which to read.
    TRY(lib.Validate(roles));

    // With 3 own entries and clips of 4 and 1 keys, 3 + 1 + 3 = 7 entries must be present. An
    // exact match refuses stray entries as well as absent ones.
    uint64_t expected = uint64_t(ownEntries) + 1;
    for (const auto& c : lib.ClipList())
        if (c.Keys.size() > 1) expected += c.Keys.size() - 1;
    if (zip.Count() != expected) return Error("演出ファイルの数が一致しません");

    // The cell total runs over all clips, so many small poses cannot add up past the limit
    // unnoticed.
    int64_t cells = 0;
    if (lib.Clips)
        for (auto& c : *lib.Clips) {
            auto it = roles.find(c.Role);
            // A role without a known size gets 0×0×0, which the pose's size must then equal.
            const std::array<int64_t, 3> size = it == roles.end() ? std::array<int64_t, 3>{0, 0, 0} : it->second;
            for (size_t n = 1; n < c.Keys.size(); ++n) {
                const std::string pose = TRY(zip.Read(PoseEntryName(c.ID, int64_t(n)), voxel::kMaxModelBytes));
                voxel::Document doc = TRY(voxel::Decode(pose));
                cells += int64_t(doc.Cells.size());
                if (cells > kMaxPoseCells || doc.Size != size) return Error("ポーズの寸法または総セル数が不正です");
                c.Models.push_back(std::make_shared<const voxel::Document>(std::move(doc)));
            }
        }
    return lib;
}

Result<std::string> Pack(const Library& lib, std::array<int64_t, 3> size) {
    if (!lib.SequenceList().empty()) return Error("演出の保存にはシーン一式を選んでください");
    base::zip::Writer zip;
    TRY(lib.WriteEntries(zip, setRoles(size)));
    return zip.Finish();
}

Result<Library> Unpack(std::string_view bytes, std::array<int64_t, 3> size) {
    if (bytes.size() > kMaxMotionSetBytes) return Error("動作集が大きすぎます");
    auto zip = TRY(base::zip::Reader::Open(std::string(bytes)));
    Library lib = TRY(ReadEntries(zip, setRoles(size), 0));
    if (!lib.SequenceList().empty()) return Error("動作集に演出は含められません");
    return lib;
}

// Clip IDs are kept and sequences are left behind. The test role >= 1 keeps role-less clips from
// becoming role 1; they come along unchanged only when effects is set. Clips stays unset when
// nothing matches.
Library Library::Extract(int64_t role, bool effects) const {
    Library out;
    if (const Profile* p = ProfileOf(role); p && !p->Empty()) out.Profiles[1] = p->Clone();
    std::vector<animation::Clip> clips;
    for (const auto& c : ClipList()) {
        if (role >= 1 && c.Role == role) {
            animation::Clip copy = c.Clone();
            copy.Role = 1;
            clips.push_back(std::move(copy));
        } else if (effects && c.Role == 0) {
            clips.push_back(c.Clone());
        }
    }
    if (!clips.empty()) out.Clips = std::move(clips);
    return out;
}

// A profile the role already has wins over the set's. Returns the ID given to the first added
// clip, or 0 when the set has none.
int64_t Library::Merge(const Library& set, int64_t role) {
    if (const Profile* p = set.ProfileOf(1); p && !Profiles.contains(role)) SetProfile(role, *p);
    int64_t first = 0;
    for (const auto& c : set.ClipList()) {
        animation::Clip copy = c.Clone();
        if (copy.Role != 0) copy.Role = role;
        // The name is made unique within the final role, so the role must be set before this. Each
        // copy is added before the next one asks for its name and ID.
        copy.Name = UniqueName(copy.Role, copy.Name);
        copy.ID = NextID();
        if (first == 0) first = copy.ID;
        if (!Clips) Clips.emplace();
        Clips->push_back(std::move(copy));
    }
    return first;
}

}  // namespace kubra::animation
