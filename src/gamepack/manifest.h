#pragma once
// The records of a game ZIP: atlas pages "atlas/000.png", "atlas/001.png", … first, then
// "game.json", the compact manifest that lists the actors, the tracks with their frames,
// the pages and the sprites cut from them.
//
// Time runs at 60 ticks a second; every frame is a picture of the 480 × 270 screen.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "animation/library.h"
#include "base/json.h"

namespace kubra::gamepack {

using base::Error;
using base::Result;
namespace json = base::json;

inline constexpr std::string_view kSchema = "kubra-game/v1";
inline constexpr int64_t kRate = 60;
inline constexpr int64_t kScreenWidth = 480;
inline constexpr int64_t kScreenHeight = 270;
inline constexpr int64_t kFrameBytes = kScreenWidth * kScreenHeight * 4;  // one raw screen
inline constexpr int64_t kPageSize = 2048;
inline constexpr int64_t kMaxPages = 128;
inline constexpr int64_t kMaxTotalTicks = 18'000;
inline constexpr int64_t kMaxTrackTicks = 3600;
inline constexpr int64_t kMaxTracks = 768;
inline constexpr int64_t kMaxID = 999'999;
inline constexpr size_t kMaxManifestBytes = 16u << 20;
inline constexpr std::string_view kManifestName = "game.json";

// A point on the screen in pixels: [x, y].
using Pixel = std::array<double, 2>;
// A rectangle in pixels: [x, y, width, height].
using Rect = std::array<double, 4>;

// Where the actor stands in one frame and what it offers the game there. Sockets, hurt,
// ground and hit are relative to the pivot; the pivot is in absolute screen pixels.
struct Placement {
    Pixel Pivot{};
    std::map<std::string, Pixel> Sockets;
    std::optional<Rect> Hurt;
    std::optional<Rect> Ground;
    std::optional<Rect> Hit;
    friend bool operator==(const Placement&, const Placement&) = default;
};

// A picture shown from its tick until the next frame's tick (or the track's end).
struct Frame : Placement {
    int64_t Tick = 0;
    int64_t Sprite = 0;

    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("tick", &Frame::Tick),          field("sprite", &Frame::Sprite),
                          field("pivot", &Frame::Pivot),        field("sockets", &Frame::Sockets, OmitEmpty),
                          field("hurt", &Frame::Hurt, OmitEmpty), field("ground", &Frame::Ground, OmitEmpty),
                          field("hit", &Frame::Hit, OmitEmpty)};
    }
};

// One motion of one actor in one direction, or one sequence.
struct Track {
    int64_t ID = 0;
    int64_t Motion = 0;      // shared by the direction variants of one motion
    bool Authored = false;   // a pose list of hand-made poses
    int64_t Direction = 0;   // 0..Directions−1, turned by k·360°/Directions
    int64_t Directions = 0;  // 4 or 8 for direction variants, else 0
    int64_t Role = 0;        // 0: no actor
    std::string Kind;
    std::string Name;
    int64_t Ticks = 0;
    bool Loop = false;
    std::vector<animation::Marker> Cues;
    std::vector<animation::Event> Events;
    double Travel = 0;
    Pixel Advance{};
    std::vector<int64_t> PoseStarts;
    std::vector<Frame> Frames;

    static constexpr auto jsonFields() {
        using json::field;
        using json::OmitEmpty;
        return std::tuple{field("id", &Track::ID),
                          field("motion", &Track::Motion, OmitEmpty),
                          field("authored", &Track::Authored, OmitEmpty),
                          field("direction", &Track::Direction, OmitEmpty),
                          field("directions", &Track::Directions, OmitEmpty),
                          field("role", &Track::Role),
                          field("kind", &Track::Kind),
                          field("name", &Track::Name),
                          field("ticks", &Track::Ticks),
                          field("loop", &Track::Loop),
                          field("cues", &Track::Cues, OmitEmpty),
                          field("events", &Track::Events, OmitEmpty),
                          field("travel", &Track::Travel, OmitEmpty),
                          field("advance", &Track::Advance),
                          field("pose_starts", &Track::PoseStarts, OmitEmpty),
                          field("frames", &Track::Frames)};
    }
};

struct Page {
    std::string File;
    int64_t Width = 0;
    int64_t Height = 0;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("file", &Page::File), json::field("width", &Page::Width),
                          json::field("height", &Page::Height)};
    }
};

// A picture on an atlas page and where its top-left pixel sits on the screen.
struct Sprite {
    int64_t Page = 0;
    std::array<int64_t, 4> Region{};  // x, y, width, height on the page
    std::array<int64_t, 2> Crop{};    // x, y on the screen
    static constexpr auto jsonFields() {
        return std::tuple{json::field("page", &Sprite::Page), json::field("region", &Sprite::Region),
                          json::field("crop", &Sprite::Crop)};
    }
};

struct Metrics {
    int64_t Ticks = 0;       // over all tracks
    int64_t Unique = 0;      // sprites
    int64_t RawBytes = 0;    // ticks × one raw screen
    int64_t AtlasBytes = 0;  // pages' width × height × 4
    int64_t EdgeFrames = 0;  // ticks of actor tracks whose picture touches the screen border
    static constexpr auto jsonFields() {
        return std::tuple{json::field("ticks", &Metrics::Ticks), json::field("unique", &Metrics::Unique),
                          json::field("raw_bytes", &Metrics::RawBytes),
                          json::field("atlas_bytes", &Metrics::AtlasBytes),
                          json::field("edge_frames", &Metrics::EdgeFrames)};
    }
    friend bool operator==(const Metrics&, const Metrics&) = default;
};

struct Actor {
    std::string Name;
    std::string Revision;  // of the actor's model
    animation::Profile Profile;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("name", &Actor::Name), json::field("revision", &Actor::Revision),
                          json::field("profile", &Actor::Profile)};
    }
};

struct Manifest {
    std::string Schema;
    int64_t Rate = 0;
    std::vector<int64_t> Canvas;
    std::map<int64_t, Actor> Actors;
    std::vector<Track> Tracks;
    std::vector<Page> Pages;
    std::vector<Sprite> Sprites;
    gamepack::Metrics Metrics;

    static constexpr auto jsonFields() {
        using json::field;
        return std::tuple{field("schema", &Manifest::Schema), field("rate", &Manifest::Rate),
                          field("canvas", &Manifest::Canvas), field("actors", &Manifest::Actors),
                          field("tracks", &Manifest::Tracks), field("pages", &Manifest::Pages),
                          field("sprites", &Manifest::Sprites), field("metrics", &Manifest::Metrics)};
    }
};

// "atlas/%03d.png".
std::string PageFile(int64_t index);

}  // namespace kubra::gamepack
