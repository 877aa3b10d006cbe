#pragma once
// Opening and checking a game ZIP that comes from outside: entry names and counts, the
// manifest's bounds, every page, sprite and track, the agreement of the direction variants
// of one motion, and the totals recomputed from the data. Nothing the file claims is
// trusted: sizes are bounded before anything is read, and no page is decoded here.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/image.h"
#include "base/zip.h"
#include "gamepack/manifest.h"

namespace kubra::gamepack {

inline constexpr uint64_t kMaxPageBytes = 20u << 20;
inline constexpr size_t kMaxEntries = size_t(kMaxPages) + 1;
inline constexpr int64_t kMaxSprites = 18'000;

struct TrackInfo {
    int64_t ID = 0;
    std::string Name;
    std::string Kind;
    int64_t Role = 0;
    int64_t Ticks = 0;
    int64_t Motion = 0;
    int64_t Direction = 0;
    int64_t Directions = 0;
    bool Authored = false;
    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("id", &TrackInfo::ID),     field("name", &TrackInfo::Name),
                          field("kind", &TrackInfo::Kind), field("role", &TrackInfo::Role),
                          field("ticks", &TrackInfo::Ticks),
                          field("motion", &TrackInfo::Motion, OmitEmpty),
                          field("direction", &TrackInfo::Direction, OmitEmpty),
                          field("directions", &TrackInfo::Directions, OmitEmpty),
                          field("authored", &TrackInfo::Authored, OmitEmpty)};
    }
};

// One drawn cell of a review sheet: which frame it shows and where on the sheet.
struct SampleInfo : Placement {
    int64_t Track = 0;
    int64_t Tick = 0;
    std::array<int64_t, 4> Region{};
    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("track", &SampleInfo::Track),        field("tick", &SampleInfo::Tick),
                          field("region", &SampleInfo::Region),      field("pivot", &SampleInfo::Pivot),
                          field("sockets", &SampleInfo::Sockets, OmitEmpty),
                          field("hurt", &SampleInfo::Hurt, OmitEmpty), field("ground", &SampleInfo::Ground, OmitEmpty),
                          field("hit", &SampleInfo::Hit, OmitEmpty)};
    }
};

struct Report {
    int64_t Pages = 0;
    gamepack::Metrics Metrics;  // recomputed from the data
    std::vector<TrackInfo> Tracks;
    std::vector<SampleInfo> Samples;  // cells of a review sheet
    static constexpr auto jsonFields() {
        return std::tuple{json::field("pages", &Report::Pages), json::field("metrics", &Report::Metrics),
                          json::field("tracks", &Report::Tracks),
                          json::field("samples", &Report::Samples, json::OmitEmpty)};
    }
};

// An opened game ZIP whose manifest passed the check.
class Review {
public:
    const gamepack::Manifest& Manifest() const { return manifest_; }
    const gamepack::Report& Report() const { return report_; }
    // The decoded atlas page, after checking its size against its record.
    Result<base::Image> page(int64_t index);
    // Decodes every page on up to workers threads and hands each to use in page order, on
    // the calling thread; the first failing page ends it with that page's error.
    Result<void> decodePages(size_t workers, const std::function<void(int64_t, const base::Image&)>& use);

private:
    friend Result<Review> OpenReview(std::string zipBytes);
    Review(base::zip::Reader files) : files_(std::move(files)) {}
    base::zip::Reader files_;
    gamepack::Manifest manifest_;
    gamepack::Report report_;
};

// The CPUs this process may run on: how many pages are decoded at once.
size_t pageWorkers();

// Opens the game ZIP held in zipBytes and checks it.
Result<Review> OpenReview(std::string zipBytes);

// The rules of the whole manifest; the report without samples.
Result<Report> check(const Manifest& m);
// The rules of one track.
Result<void> checkTrack(const Track& t, const Manifest& m);
// One entry, read with a byte limit.
Result<std::string> readEntry(base::zip::Reader& files, std::string_view name, uint64_t limit);

}  // namespace kubra::gamepack
