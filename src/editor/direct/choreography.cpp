/*
 * Turns the clips of a take into two opposite sets of edits, one for each sign, and leaves the
 * clips themselves alone. choreography picks the edit by the clip's kind: a shifted lean, a
 * shifted arc, or a bend that poseIdea fits to the model's size, the profile's sockets and the
 * cells that would move. Leans and arcs are clamped, while a clip whose bend has no room goes
 * without an edit.
 */
#include "editor/direct/choreography.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kubra::editor {

namespace {

int64_t coordinate(const voxel::Pos& p, int axis) { return axis == 0 ? p.X : axis == 1 ? p.Y : p.Z; }
double coordinate(const animation::Point& p, int axis) { return axis == 0 ? p.X : axis == 1 ? p.Y : p.Z; }

}  // namespace

std::optional<animation::Bend> poseIdea(const animation::Sockets& sockets, int64_t sign, const animation::Clip& clip) {
    const int64_t n = int64_t(clip.Keys.size());
    if (n < 3 || clip.Models.empty() || !clip.Models.front()) return std::nullopt;
    // The peak is the first inner pose cued "release", or else the middle one: five keys without
    // the cue give pose 2.
    int64_t m = (n - 1) / 2;
    for (int64_t i = 1; i < n - 1; ++i)
        if (clip.Keys[size_t(i)].Cue == "release") {
            m = i;
            break;
        }
    const auto size = clip.Models.front()->Size;
    int bendAxis = 2;
    int moveAxis = clip.Axis == "y" ? 1 : 0;
    int64_t root = size[2] / 8, tip = size[2] / 2;
    const auto mouth = sockets.find("mouth"), back = sockets.find("back");
    if (mouth != sockets.end() && back != sockets.end()) {
        const auto& mp = mouth->second;
        const auto& bp = back->second;
        const int a = std::abs(bp.Y - mp.Y) > std::abs(bp.X - mp.X) ? 1 : 0;
        // With back at x 4 and mouth at x 20, root becomes 8 and tip 16, a quarter in from either
        // end, and the body moves along z. Closer sockets keep the defaults taken from the model's
        // depth.
        if (std::abs(coordinate(bp, a) - coordinate(mp, a)) >= 6) {
            bendAxis = a;
            moveAxis = 2;
            root = int64_t(0.75 * coordinate(bp, a) + 0.25 * coordinate(mp, a));
            tip = int64_t(0.25 * coordinate(bp, a) + 0.75 * coordinate(mp, a));
        }
    }
    if (root == tip) return std::nullopt;
    int64_t d = sign;
    if (moveAxis == 2) d = -d;
    if (clip.Reverse) d = -d;
    const int64_t extent = size[size_t(moveAxis)];
    int64_t l = std::clamp<int64_t>(extent / 9, 1, 8);
    // Poses 1 .. n-2 are the models 0 .. n-3.
    for (int64_t pose = 1; pose <= n - 2 && size_t(pose - 1) < clip.Models.size(); ++pose) {
        const auto& model = clip.Models[size_t(pose - 1)];
        if (!model) continue;
        for (const auto& [p, colour] : model->Cells) {
            (void)colour;
            // Cells at the root, or on the side away from the tip, do not limit the reach.
            if ((tip - root) * (coordinate(p, bendAxis) - root) <= 0) continue;
            const int64_t q = coordinate(p, moveAxis);
            // Both directions must fit, because the keys swing to -l and +l: with an extent of 32,
            // a cell at 30 leaves 1, and a cell at 0 or 31 rules the bend out.
            l = std::min({l, q, extent - q - 1});
            if (l <= 0) return std::nullopt;
        }
    }
    animation::Bend bend;
    bend.Axis = std::string(1, char('x' + bendAxis));
    bend.Root = root;
    bend.Tip = tip;
    auto key = [&](int64_t pose, int64_t offset) {
        animation::BendKey k;
        k.Pose = pose;
        if (moveAxis == 0) k.U = offset;
        else k.V = offset;
        bend.Keys.push_back(k);
    };
    key(0, 0);
    // The counter-swing sits one pose before the peak. With m at 1 it would land on pose 0, which
    // already has its key.
    if (m > 1) key(m - 1, -d * l);
    key(m, d * l);
    key(n - 1, 0);
    return bend;
}

std::array<takeIdea, 2> choreography(const takeInfo& take) {
    std::array<takeIdea, 2> ideas = {takeIdea{"前へ踏み込み低く放つ", {}}, takeIdea{"体を引き弧を描いて放つ", {}}};
    const int64_t signs[] = {1, -1};
    for (size_t i = 0; i < 2; ++i) {
        const int64_t sign = signs[i];
        for (const auto& clip : take.clips) {
            takeEdit edit;
            edit.clip = clip.ID;
            if (clip.Kind == "attack" || clip.Kind == "guard") {
                // A lean of 25 becomes 30 in the first idea, held by the clamp, and 15 in the
                // second.
                edit.lean = std::clamp<int64_t>(clip.Lean + 10 * sign, -30, 30);
            } else if (clip.Kind == "bolt" || clip.Kind == "breath") {
                edit.arc = std::clamp<int64_t>(clip.Arc - 12 * sign, -90, 90);
            } else if (clip.Kind == "poses") {
                static const animation::Sockets none;
                const animation::Profile* profile = take.book ? take.book->ProfileOf(clip.Role) : nullptr;
                auto bend = poseIdea(profile ? profile->Sockets : none, sign, clip);
                if (!bend) continue;
                edit.bend = std::move(*bend);
            } else {
                continue;
            }
            ideas[i].edits.push_back(std::move(edit));
        }
    }
    return ideas;
}

}  // namespace kubra::editor
