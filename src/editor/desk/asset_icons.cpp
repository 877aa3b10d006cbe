/*
 * Keeps rendered asset pictures by id and draws them in the desk's frames. Each drawing call to
 * assetIcon first collects a finished background load, then may start one for its own asset, and
 * draws the picture or a placeholder. Only one load is pending at a time, so several missing icons
 * fill in over successive frames.
 */
#include "editor/desk/asset_icons.h"

#include <thread>

#include "editor/shell/studio.h"
#include "editor/ui/palette.h"
#include "editor/viewport/framing.h"
#include "editor/viewport/orbit_viewport.h"

namespace kubra::editor {

void assetIcons::store(const std::string& id, const orbitViewport* v, const voxel::Document* doc) {
    // Dropping everything at once keeps the cache small and cheap; the visible icons come
    // back one load at a time.
    if (items.size() >= kMaxIcons) items.clear();
    // A failed load or an empty document is cached too, without a picture, so it is not loaded
    // again on each frame.
    assetIcon icon;
    if (doc) icon.size = doc->Size;
    if (doc && !doc->Cells.empty() && v) {
        orbitViewport t = sharingShaders(*v);
        t.line = v->line;
        t.look = 1;
        t.toonMix = 100;
        t.toonCut = 50;
        t.finish = 2;
        t.game = true;
        t.ortho = true;
        t.yaw = -2.02;
        t.pitch = 0.444;
        t.inkWidth = 0;
        t.dirty = true;
        icon.img = thumbnail(t, *doc);
        t.disposeImages();
    }
    items.insert_or_assign(id, std::move(icon));
}

void assetIcons::forget(const std::string& id) {
    // The detached thread keeps its own reference to the queue, so its late result lands where
    // nobody reads it and cannot bring back a stale icon.
    if (!loading.empty() && loading == id) {
        pending.reset();
        loading.clear();
    }
    items.erase(id);
}

void assetIcons::clear() {
    items.clear();
    pending.reset();
    loading.clear();
}

std::array<int64_t, 3> assetIcon(uiFrame& f, studio& s, const kubra::studio::Asset& asset, const Rect& r) {
    assetIcons& icons = s.desk.icons;
    auto cached = [&]() -> const assetIcons::assetIcon* {
        const auto it = icons.items.find(asset.ID);
        return it == icons.items.end() ? nullptr : &it->second;
    };
    // Without a target to draw on, only the known size is reported and no load starts; zeros mean
    // not known yet.
    if (!f.dst) {
        const auto* e = cached();
        return e ? e->size : std::array<int64_t, 3>{};
    }
    if (icons.pending) {
        if (auto result = icons.pending->try_recv()) {
            // The finished load may belong to another asset than the one being drawn, so it is
            // stored under the id it was started for.
            const std::string id = std::move(icons.loading);
            icons.pending.reset();
            icons.loading.clear();
            icons.store(id, s.orbit.get(), *result ? &**result : nullptr);
        }
    }
    if (!cached() && !icons.pending && s.orbit && s.workspace.store) {
        // In batch mode the load runs right here, so the icon is ready in this same frame.
        if (s.outputs.batch) {
            auto doc = s.workspace.store->Load(asset.ID);
            icons.store(asset.ID, s.orbit.get(), doc ? &*doc : nullptr);
        } else {
            // The task owns the store and the queue it uses, so a window that closes while
            // it loads neither waits for it nor leaves it reading freed state.
            auto queue = std::make_shared<iconLoad>(1);
            icons.pending = queue;
            icons.loading = asset.ID;
            std::thread([store = s.workspace.store, queue, id = asset.ID] {
                auto doc = store->Load(id);
                // A failure is sent as well; otherwise pending would stay set and block all later
                // loads.
                queue->send(doc ? std::optional<voxel::Document>(std::move(*doc)) : std::nullopt);
            }).detach();
        }
    }
    // Looked up afresh, since store may have added this icon or emptied the cache.
    const auto* e = cached();
    if (e && e->img) {
        drawScaled(*f.dst, e->img, r, 1);
    } else {
        round(f, inset(r, 6), 4, uiControl);
        frame(f, inset(r, 9), uiEdge);
    }
    return e ? e->size : std::array<int64_t, 3>{};
}

std::string assetDimensions(const std::array<int64_t, 3>& size) {
    if (size[0] == 0 && size[1] == 0 && size[2] == 0) return {};
    return fmt::format("{} × {} × {}", size[0], size[1], size[2]);
}

}  // namespace kubra::editor
