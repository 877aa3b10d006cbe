#pragma once
// Small rendered icons of workspace assets for the lists that show them. Documents come
// from the workspace on a background task, one at a time; rendering and the cache stay on
// the loop.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/channel.h"
#include "editor/ui/frame.h"
#include "engine/image.h"
#include "studio/workspace.h"
#include "voxel/document.h"

namespace kubra::editor {

struct studio;
struct orbitViewport;

// The result of one background load: the document, or none when it failed.
using iconLoad = base::Chan<std::optional<voxel::Document>>;

struct assetIcons {
    struct assetIcon {
        engine::Image img;              // 96 × 96; none when the load failed or the model is empty
        std::array<int64_t, 3> size{};  // zero when nothing was loaded
    };
    static constexpr size_t kMaxIcons = 48;

    std::map<std::string, assetIcon> items;
    std::shared_ptr<iconLoad> pending;  // the load in flight, room for its one result
    std::string loading;                // the asset that load is for

    // Renders (with v's shaders) and caches the icon of a loaded document, or caches a
    // placeholder without one; a full cache is emptied first.
    void store(const std::string& id, const orbitViewport* v, const voxel::Document* doc);
    // Drops an asset's icon, and the result of its load when it is in flight.
    void forget(const std::string& id);
    // Releases every icon and drops the load in flight.
    void clear();
};

// Draws the asset's icon (a placeholder until it is cached) and returns its model size,
// zero while not cached. The draw pass starts at most one load, and only when none is in
// flight; a batch run loads and renders at once.
std::array<int64_t, 3> assetIcon(uiFrame& f, studio& s, const kubra::studio::Asset& asset, const Rect& r);

// "X × Y × Z", or empty text for an all-zero size.
std::string assetDimensions(const std::array<int64_t, 3>& size);

}  // namespace kubra::editor
