#pragma once
// Writes the rendered frames of a set of tracks into a game ZIP: each tick's picture is cut
// to its visible rectangle, identical pictures are stored once on 2048 × 2048 atlas pages,
// and "game.json" lists the tracks with their frames. Used from one thread.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/image.h"
#include "base/zip.h"
#include "gamepack/manifest.h"

namespace kubra::gamepack {

// The key under which the builder finds an earlier sprite with the same bytes (bounds and
// pixels): XXH3-128 of them. A hit is confirmed byte by byte before the sprite is reused, and
// the key is never stored.
struct SpriteKey {
    uint64_t Low = 0, High = 0;
    friend bool operator==(const SpriteKey&, const SpriteKey&) = default;
};
SpriteKey spriteKey(std::string_view bytes);
using SpriteKeyFunction = SpriteKey (*)(std::string_view bytes);

class Builder {
public:
    // Checks the tracks (given without frames) against the actors. The builder adds its
    // entries to the archive; the caller finishes the archive after Finish.
    static Result<Builder> New(base::zip::EntryWriter& archive, std::map<int64_t, Actor> actors, std::vector<Track> tracks);

    // One rendered tick: a 480 × 270 picture with premultiplied alpha, as the stage renders
    // it. Called once per tick, track by track in list order.
    Result<void> Add(const base::Image& frame, const Placement& placement);

    // The travel and advance of the track that the next Add belongs to; the stage measures
    // them on a track's first frame.
    Result<void> SetTravel(double travel, const Pixel& advance);

    // Writes the last page and "game.json". Every later call fails.
    Result<void> Finish();

    const gamepack::Manifest& Manifest() const { return manifest_; }

    // Tests only: another key function, so that different sprites can share one key.
    void useSpriteKey(SpriteKeyFunction key) { key_ = key; }

private:
    Builder() = default;
    Result<int64_t> spriteFor(const base::Image& frame, int left, int top, int right, int bottom);
    Result<void> writePage();

    base::zip::EntryWriter* archive_ = nullptr;
    gamepack::Manifest manifest_;
    std::vector<uint8_t> page_;  // straight alpha; outside the used part always transparent
    bool hasPage_ = false;
    int64_t x_ = 0, y_ = 0, row_ = 0, w_ = 0, h_ = 0;
    struct KeyHash {
        size_t operator()(const SpriteKey& k) const { return size_t(k.Low); }
    };
    std::unordered_multimap<SpriteKey, int64_t, KeyHash> known_;  // sprite key → index
    SpriteKeyFunction key_ = spriteKey;
    // A key hit on the current page is confirmed against the sprite's pixels as rendered,
    // kept here where the page holds them; one on a written page against its SHA-256,
    // taken when the page was written.
    std::vector<uint8_t> rendered_;
    int64_t firstOnPage_ = 0;
    std::vector<std::string> written_;  // SHA-256 of each sprite on a written page
    // digest: the SHA-256 of bytes, taken on first need.
    bool sameSprite(int64_t index, std::string_view bytes, std::string& digest);
    void sealPage();
    size_t track_ = 0;
    int64_t local_ = 0;
    bool done_ = false;
    std::string scratch_;
};

}  // namespace kubra::gamepack
