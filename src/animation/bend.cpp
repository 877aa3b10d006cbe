/*
 * Shifts cells sideways by an amount that depends on their slice, and rebuilds the affected pose
 * models. Apply validates the request, clones the clip and walks the key list, interpolating a
 * displacement for each pose between two keys. It hands each displacement to pose, which moves the
 * cells, reconnects the ones that drifted apart and carries the sockets along. Results collect in
 * the clone, which replaces the caller's clip as the last step. The schema functions describe the
 * same arguments for tool callers.
 */
#include "animation/bend.h"

#include <cmath>

#include "animation/rig.h"
#include "base/text.h"

namespace kubra::animation {

using voxel::Document;
using voxel::Pos;

namespace {

// The other two axes of a bent axis, in XYZ order.
constexpr int kOther[3][2] = {{1, 2}, {0, 2}, {0, 1}};

int64_t& coord(Pos& p, int axis) { return axis == 0 ? p.X : axis == 1 ? p.Y : p.Z; }
int64_t coord(const Pos& p, int axis) { return axis == 0 ? p.X : axis == 1 ? p.Y : p.Z; }

}  // namespace

// Expects axis 0 to 2 and Tip different from Root, since span is a divisor; Apply checks both
// before calling.
Result<std::shared_ptr<const Document>> Bend::pose(const Document& model, Sockets& sockets, int axis, double u,
                                                    double v) const {
    Rig rig = NewRig(model);
    const auto& parts = rig.parts();
    auto doc = std::make_shared<Document>(emptyLike(model));
    const auto& size = doc->Size;
    const int a1 = kOther[axis][0], a2 = kOther[axis][1];
    const double span = double(Tip - Root);
    std::vector<Pos> placed(parts.size());
    bool moved = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto& part = parts[i];
        // A Tip below Root makes both differences negative, so the fraction still grows towards
        // the tip: with Root 10 and Tip 2, a cell at 6 gives −4 / −8 = 0.5.
        const double w = Smooth((double(coord(part.at, axis)) - double(Root)) / span);
        Pos p = part.at;
        coord(p, a1) += RoundCells(u * w);
        coord(p, a2) += RoundCells(v * w);
        if (!doc->Cells.inside(p)) return Error("変位が立体の範囲を超えます");
        placed[i] = p;
        doc->Cells.set(p, part.color);
        if (!(p == part.at)) moved = true;
    }
    // The null pointer inside a successful result means "nothing moved"; the sockets are still
    // untouched at this point.
    if (!moved) return std::shared_ptr<const Document>();

    // Cells of one slice share the same weight and shift together, so only links along the bent
    // axis can be pulled apart. Links are one-based indices with 0 for no neighbour. This needs a
    // second pass because the neighbour's new place must already be known.
    for (size_t i = 0; i < parts.size(); ++i) {
        const int32_t link = parts[i].neighbors[size_t(axis)];
        if (link == 0) continue;
        bridge(*doc, placed[i], placed[size_t(link - 1)], parts[i].color);
    }
    // Checked after bridging, which can add cells beyond those of the model.
    if (doc->Cells.size() > kMaxPoseCellsPerPose) return Error("補間後のセル数が上限を超えます");

    for (auto& [name, p] : sockets) {
        const int64_t n = rig.nearest(p);
        if (n < 0) continue;
        const Pos& from = parts[size_t(n)].at;
        const Pos& to = placed[size_t(n)];
        // Adds the whole-cell shift of the nearest cell, so a socket keeps its fraction: 3.5
        // shifted by 2 becomes 5.5.
        p = Point{p.X + double(to.X - from.X), p.Y + double(to.Y - from.Y), p.Z + double(to.Z - from.Z)};
    }
    (void)size;
    // On failure the sockets have already been changed in place; Apply passes a scratch map, so
    // its clip is not affected.
    TRY(checkSockets(sockets, doc->Size, true));
    return std::shared_ptr<const Document>(std::move(doc));
}

Result<void> Bend::Apply(Clip& clip, const Profile& profile) const {
    const std::string_view axes = "xyz";
    const size_t axisAt = Axis.size() == 1 ? axes.find(Axis[0]) : std::string_view::npos;
    // Pose 0 has no entry in Models, hence one model fewer than keys; pose n is found at Models[n
    // - 1].
    bool modelsOk = !clip.Models.empty() && clip.Models.size() + 1 == clip.Keys.size();
    for (const auto& m : clip.Models)
        if (!m) modelsOk = false;
    if (clip.Kind != "poses" || !modelsOk || axisAt == std::string_view::npos || Keys.empty())
        return Error("軸と手付けポーズを指定してください");
    const int axis = int(axisAt);

    const int64_t d = clip.Models.front()->Size[size_t(axis)];
    if (Root < 0 || Tip < 0 || Root >= d || Tip >= d || Root == Tip)
        return Error("固定断面と先端はモデル内の異なる座標を指定してください");

    // Starting at −1 makes one comparison reject negative, repeated and descending poses.
    int64_t previous = -1;
    for (const BendKey& k : Keys) {
        // Pose 0 must carry zero offsets because there is no model slot to write a bent version
        // to.
        if (k.Pose <= previous || k.Pose >= int64_t(clip.Keys.size()) || (k.Pose == 0 && (k.U != 0 || k.V != 0)) ||
            k.U < -32 || k.U > 32 || k.V < -32 || k.V > 32)
            return Error("ポーズは昇順、変位は±32以内、先頭の原型は固定です");
        previous = k.Pose;
    }

    Clip copy = clip.Clone();
    bool changed = false;
    for (size_t ki = 0; ki < Keys.size(); ++ki) {
        const BendKey& k = Keys[ki];
        // The first key is its own predecessor, so the loop below runs once, at that key's pose,
        // with its exact offsets. The divisor's minimum of 1 covers this case.
        const BendKey& p = ki == 0 ? k : Keys[ki - 1];
        for (int64_t n = p.Pose; n <= k.Pose; ++n) {
            // The earlier key's pose was already handled when that key was the end of its
            // interval.
            if (ki > 0 && n == p.Pose) continue;
            const double w = Smooth(double(n - p.Pose) / double(std::max<int64_t>(k.Pose - p.Pose, 1)));
            const double u = double(p.U) + double(k.U - p.U) * w;
            const double v = double(p.V) + double(k.V - p.V) * w;
            // Also keeps n = 0 away from the n - 1 index below: its offsets are zero, so it leaves
            // here.
            if (std::fabs(u) < 0.5 && std::fabs(v) < 0.5) continue;

            Sockets sockets;
            for (const auto& [name, at] : profile.Sockets)
                if (name != "origin") sockets[name] = at;
            // Sockets stored for this pose override the profile's, so they are copied second.
            if (auto it = clip.PoseSockets.find(n); it != clip.PoseSockets.end())
                for (const auto& [name, at] : it->second) sockets[name] = at;

            auto bent = pose(*clip.Models[size_t(n - 1)], sockets, axis, u, v);
            if (!bent) return base::wrap(bent.error(), fmt::format("ポーズ {}", n));
            if (!*bent) continue;
            copy.Models[size_t(n - 1)] = *bent;
            if (!sockets.empty()) copy.PoseSockets[n] = sockets;
            changed = true;
        }
    }
    if (!changed) return Error("曲げる範囲に移動するセルがありません");
    clip = std::move(copy);
    return {};
}

const std::vector<BendMemberText>& BendDescriptions() {
    static const std::vector<BendMemberText> texts = {
        {"axis", "Slice axis x, y or z. Offsets are on the other two axes in XYZ order."},
        {"root", "Fixed slice coordinate in voxels."},
        {"tip", "Slice at full displacement. May be less than root."},
        {"keys",
         "Ascending pose indices. Offsets are relative to the selected take; outside this interval poses are "
         "unchanged."},
    };
    return texts;
}

json::Value BendSchema() {
    using json::Value;
    auto described = [](std::string type, std::string_view name) {
        Value v = Value::object({{"type", Value::string(std::move(type))}});
        // A name without an entry in the table yields a schema without a description, not an
        // error.
        for (const auto& t : BendDescriptions())
            if (t.Name == name) v.set("description", Value::string(std::string(t.Description)));
        return v;
    };
    auto integer = [] { return Value::object({{"type", Value::string("integer")}}); };
    Value key = Value::object({
        {"type", Value::string("object")},
        {"properties", Value::object({{"pose", integer()}, {"u", integer()}, {"v", integer()}})},
        {"required", Value::array({Value::string("pose"), Value::string("u"), Value::string("v")})},
    });
    Value keys = described("array", "keys");
    keys.set("items", std::move(key));
    return Value::object({
        {"type", Value::string("object")},
        {"properties", Value::object({{"axis", described("string", "axis")},
                                      {"root", described("integer", "root")},
                                      {"tip", described("integer", "tip")},
                                      {"keys", std::move(keys)}})},
        {"required", Value::array({Value::string("axis"), Value::string("root"), Value::string("tip"),
                                   Value::string("keys")})},
    });
}

}  // namespace kubra::animation
