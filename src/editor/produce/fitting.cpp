/*
 * Adapts voxel models to their use in a scene by removing baked floor shadows, enlarging grids for
 * motion and hollowing out stages. fitProduction reads the padding that an audit measured, has
 * padLayer enlarge each affected layer, and then audits the scene again. padLayer must move
 * everything that is stored in the layer's coordinates by the same amount: model, poses, sockets
 * and boxes. The other two functions work on models alone and know nothing of the scene.
 */
#include "editor/produce/fitting.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "editor/produce/assemble.h"
#include "editor/produce/scene_audit.h"

namespace kubra::editor {

using base::Error;
using base::Result;

namespace {

constexpr double kMinZoom = 0.2;
// Perspective has the stricter limit, so a layer can be refused there and still fit in parallel
// projection.
constexpr double kMinPerspectiveZoom = 0.56;

double length(const std::array<int64_t, 3>& s) {
    return std::sqrt(double(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]));
}

// Carries over the palette, materials and cells. The new size must have room for every cell after
// the shift.
voxel::Document shifted(const voxel::Document& d, const std::array<int64_t, 3>& size, const std::array<int64_t, 3>& p) {
    voxel::Document out;
    out.Size = size;
    out.Palette = d.Palette;
    out.Materials = d.Materials;
    out.Cells = voxel::CellMap(size);
    for (const auto& [at, c] : d.Cells) out.Cells.set({at.X + p[0], at.Y + p[1], at.Z + p[2]}, c);
    return out;
}

void move(animation::Point& pt, const std::array<int64_t, 3>& p) {
    pt.X += double(p[0]);
    pt.Y += double(p[1]);
    pt.Z += double(p[2]);
}

}  // namespace

Result<void> omitBakedShadow(const std::vector<voxel::Document*>& models, const std::string& color) {
    const auto rgb = parseRGB(color);
    if (!rgb) return Error("床の影には RGB の 6 桁を指定してください");
    std::set<const voxel::Document*> seen;
    for (size_t i = 0; i < models.size(); ++i) {
        voxel::Document& d = *models[i];
        // A document that is listed twice is handled once.
        if (!seen.insert(&d).second) continue;
        // Positions are collected first, because erasing while walking the cells would disturb the
        // iteration.
        std::vector<voxel::Pos> gone;
        for (const auto& [at, c] : d.Cells) {
            if (at.Z != 0) break;  // cells come in ascending Z
            if (size_t(c) < d.Palette.size() && d.Palette[size_t(c)] == *rgb) gone.push_back(at);
        }
        for (const auto& at : gone) d.Cells.erase(at);
        // Only the base model must contain the shadow colour; a pose without it is left as it is.
        // This relies on the caller putting the base model first.
        if (i == 0 && gone.empty()) return base::errorf("基本モデルの Z=0 に指定した影色 {} がありません", color);
        if (d.Cells.empty()) return base::errorf("床の影を除くと姿勢 {} が空になります", i);
    }
    return {};
}

Result<void> padLayer(sceneArchive& scene, size_t layer, std::array<int64_t, 3> padding) {
    sceneManifest& m = scene.manifest;
    layerTransform& l = m.Layers[layer];
    const std::array<int64_t, 3> old = scene.layers[layer].Size;
    std::array<int64_t, 3> size{};
    // Padding is added on both sides while cells move by one padding, so the model stays centred:
    // 32 with a padding of 4 becomes 40, and cell 0 moves to 4.
    for (size_t a = 0; a < 3; ++a) size[a] = old[a] + 2 * padding[a];
    if (std::any_of(size.begin(), size.end(), [](int64_t v) { return v > voxel::kMaxDimension; }))
        return base::errorf("「{}」に必要な寸法 [{} {} {}] は上限 {} を超えます。元の寸法か強さを調整してください", l.Name,
                            size[0], size[1], size[2], voxel::kMaxDimension);
    // Keeps zoom times grid diagonal constant. A cube of 32 at zoom 0.86 that grows to 40 gets
    // 0.688; grown to 52 it gets about 0.53, which only parallel projection accepts. Both checks
    // come before the first write, so a refused layer is unchanged.
    const double zoom = l.Zoom * length(old) / length(size);
    if (zoom < kMinZoom || (!m.Ortho && zoom < kMinPerspectiveZoom))
        return base::errorf("「{}」の投影倍率を保てません。カメラを離すか平行投影にしてください", l.Name);
    l.Zoom = zoom;

    scene.layers[layer] = shifted(scene.layers[layer], size, padding);
    if (int64_t(layer) == m.Main)
        for (auto& pose : scene.poses) pose = shifted(pose, size, padding);
    if (!m.Animation) return {};
    animation::Library& lib = *m.Animation;
    // Maps each old pose to its shifted copy, so poses shared between keys or clips are shifted
    // once and stay shared.
    std::map<const voxel::Document*, std::shared_ptr<const voxel::Document>> moved;
    if (lib.Clips)
        for (auto& c : *lib.Clips) {
            if (c.Role != l.Role) continue;
            for (auto& model : c.Models) {
                auto& to = moved[model.get()];
                if (!to) to = std::make_shared<const voxel::Document>(shifted(*model, size, padding));
                model = to;
            }
            // Sockets and boxes are in grid coordinates. Without the same shift they would no
            // longer sit on the cells they were placed on.
            for (auto& [pose, sockets] : c.PoseSockets)
                for (auto& [name, pt] : sockets) move(pt, padding);
            if (c.Hit) {
                move(c.Hit->Min, padding);
                move(c.Hit->Max, padding);
            }
        }
    if (const animation::Profile* found = lib.ProfileOf(l.Role)) {
        // The library hands out the profile as const, so a clone is edited and stored back under
        // the same role.
        animation::Profile profile = found->Clone();
        for (auto& [name, pt] : profile.Sockets) move(pt, padding);
        for (auto* b : {&profile.Hurt, &profile.Ground})
            if (*b) {
                move((*b)->Min, padding);
                move((*b)->Max, padding);
            }
        lib.SetProfile(l.Role, profile);
    }
    return {};
}

fitResult fitProduction(sceneArchive& scene, const std::vector<layerRecipe>& changes, animation::Audit& report) {
    fitResult out;
    paddingMap padded;
    for (const auto& change : changes) {
        if (!change.FitMotion) continue;
        std::array<int64_t, 3> need{};
        for (const auto& mc : report.Motions)
            if (mc.Role == change.Role)
                for (size_t a = 0; a < 3; ++a) need[a] = std::max(need[a], mc.Padding[a]);
        if (need == std::array<int64_t, 3>{}) continue;
        std::optional<size_t> layer;
        for (size_t i = 0; i < scene.manifest.Layers.size(); ++i)
            if (scene.manifest.Layers[i].Role == change.Role) {
                layer = i;
                break;
            }
        if (!layer) {
            out.error = base::errorf("余白を追加するモデル {} がありません", change.Role);
            return out;
        }
        if (auto r = padLayer(scene, *layer, need); !r) {
            out.error = r.error();
            return out;
        }
        padded[change.Role] = need;
    }
    // With nothing padded, the caller's report still describes the scene and no second audit is
    // needed.
    if (padded.empty()) return out;
    auto fresh = audit(scene);
    if (!fresh) {
        out.error = fresh.error();
        return out;
    }
    report = std::move(*fresh);
    // Set before the last check, so the padding and the new report are available even when that
    // check reports an error.
    out.padding = padded;
    for (const auto& mc : report.Motions)
        if (padded.contains(mc.Role) && mc.PeakClamped > 0) {
            out.error = base::errorf("余白調整後も動作 {} に枠外のセルが残ります。動きの強さを確認してください", mc.Clip);
            break;
        }
    return out;
}

// Removes the cells that lie deeper than n from any empty space and keeps a shell n cells thick,
// also around inner cavities. A solid cube of 96 gives n = 96 / 24 + 1 = 5 and loses an inner cube
// of 86.
voxel::Document trimStage(const voxel::Document& model) {
    const auto& s = model.Size;
    const int64_t largest = std::max({s[0], s[1], s[2]});
    const int64_t smallest = std::min({s[0], s[1], s[2]});
    const int64_t n = std::clamp<int64_t>(largest / 24, 2, 5) + 1;
    // With a side of 2 * n or less, every cell is within n of the outside, so there is nothing to
    // remove.
    if (smallest <= 2 * n) return model;
    // A grid with one empty cell on every side, so that the faces of the model's grid
    // count as empty space.
    const int64_t gx = s[0] + 2, gy = s[1] + 2, gz = s[2] + 2;
    const size_t volume = size_t(gx * gy * gz);
    auto at = [&](int64_t x, int64_t y, int64_t z) { return size_t(x + gx * (y + gy * z)); };
    // The loops below skip the outer border, which stays 0 in both buffers. Swapping them
    // therefore keeps the empty margin.
    std::vector<uint8_t> mark(volume, 0), tmp(volume, 0);
    for (const auto& [p, c] : model.Cells) mark[at(p.X + 1, p.Y + 1, p.Z + 1)] = 1;
    // One pass of the 3×3×3 block is three passes of three cells, one per axis.
    const int64_t strides[3] = {1, gx, gx * gy};
    for (int64_t pass = 0; pass < n; ++pass) {
        for (int a = 0; a < 3; ++a) {
            const int64_t st = strides[a];
            bool any = false;
            for (int64_t z = 1; z < gz - 1; ++z)
                for (int64_t y = 1; y < gy - 1; ++y) {
                    size_t i = at(1, y, z);
                    for (int64_t x = 1; x < gx - 1; ++x, ++i) {
                        // A cell survives only if it and both neighbours along this axis are still
                        // marked, so each full pass peels one layer off the marked region.
                        const uint8_t v = mark[i] & mark[size_t(int64_t(i) - st)] & mark[size_t(int64_t(i) + st)];
                        tmp[i] = v;
                        any |= v != 0;
                    }
                }
            std::swap(mark, tmp);
            // Nothing is left deep enough, so further passes cannot change that and the model is
            // returned whole.
            if (!any) return model;
        }
    }
    voxel::Document out = model;
    // Walks the original while erasing from the copy, so the iteration is not disturbed.
    for (const auto& [p, c] : model.Cells)
        if (mark[at(p.X + 1, p.Y + 1, p.Z + 1)]) out.Cells.erase(p);
    return out;
}

}  // namespace kubra::editor
