#pragma once
// Small game ZIPs built from boxes on the screen, and ways to take them apart and put
// them together again for the checker's cases.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/zip.h"
#include "gamepack/builder.h"

namespace kubra::gamepack::testing {

// A transparent screen with a box of one premultiplied colour.
inline base::Image box(int x, int y, int w, int h, base::RGBA c = {200, 40, 40, 255}) {
    base::Image img(480, 270);
    img.fillRect(x, y, x + w, y + h, c);
    return img;
}

inline Placement standing(double x = 240, double y = 200) {
    Placement p;
    p.Pivot = {x, y};
    p.Sockets = {{"hand", {12.5, -30}}};
    p.Hurt = Rect{-10, -40, 20, 40};
    p.Ground = Rect{-8, -2, 16, 4};
    return p;
}

inline std::map<int64_t, Actor> hero() {
    Actor a;
    a.Name = "hero";
    a.Revision = std::string(64, 'a');
    a.Profile.Sockets = {{"hand", {3, 0, 5}}};
    return {{1, a}};
}

inline Track actorTrack(int64_t id, int64_t ticks, std::string name = "walk", std::string kind = "walk") {
    Track t;
    t.ID = id;
    t.Role = 1;
    t.Kind = std::move(kind);
    t.Name = std::move(name);
    t.Ticks = ticks;
    t.Loop = true;
    return t;
}

inline Track effectTrack(int64_t id, int64_t ticks, std::string name = "burst") {
    Track t;
    t.ID = id;
    t.Kind = "burst";
    t.Name = std::move(name);
    t.Ticks = ticks;
    return t;
}

// Picture and placement of one tick of one track (index into the list).
using Render = std::function<std::pair<base::Image, Placement>(size_t track, int64_t tick)>;

// A box that walks one pixel a tick.
inline std::pair<base::Image, Placement> walking(size_t track, int64_t tick) {
    return {box(100 + int(tick) + int(track) * 7, 120, 40, 80), standing()};
}

struct Built {
    std::string zip;
    Manifest manifest;
};

inline Result<Built> build(std::map<int64_t, Actor> actors, std::vector<Track> tracks, const Render& render) {
    base::zip::Writer w;
    auto b = TRY(Builder::New(w, std::move(actors), tracks));
    for (size_t i = 0; i < tracks.size(); ++i)
        for (int64_t t = 0; t < tracks[i].Ticks; ++t) {
            auto [img, place] = render(i, t);
            TRY(b.Add(img, place));
        }
    TRY(b.Finish());
    return Built{TRY(w.Finish()), b.Manifest()};
}

// The entries of an archive in order.
inline std::vector<std::pair<std::string, std::string>> entries(const std::string& zip) {
    auto r = base::zip::Reader::Open(zip);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    std::vector<std::pair<std::string, std::string>> out;
    if (!r) return out;
    const auto names = r->Names();
    for (const auto& n : names) out.emplace_back(n, *r->Read(n, 64u << 20));
    return out;
}

inline std::string zipOf(const std::vector<std::pair<std::string, std::string>>& es) {
    base::zip::Writer w;
    for (const auto& [name, data] : es) EXPECT_TRUE(w.Add(name, data, base::zip::Method::Store)) << name;
    return *w.Finish();
}

// The same archive with its manifest replaced.
inline std::string withManifest(const std::string& zip, const std::string& manifest) {
    auto es = entries(zip);
    for (auto& [name, data] : es)
        if (name == kManifestName) data = manifest;
    return zipOf(es);
}

inline std::string encoded(const Manifest& m) { return *json::Encode(m); }

}  // namespace kubra::gamepack::testing
