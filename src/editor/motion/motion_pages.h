#pragma once
// What the motion pages work out without drawing anything: the lanes of the score, ticks on
// a tick area, the pose key under the playhead, the entry of times, and the resting tick of
// a gallery card. The desk's operations that the pages add are members of motionStudio.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/motion/motion_studio.h"

namespace kubra::editor {

inline constexpr std::string_view kTimeRefused = "0〜60 秒で指定してください。長さは 1 コマ以上です";

// The score's lanes: one action lane per actor of the cast (Main's first), then, for the
// selected sequence, one lane per effect channel it uses, in the order portrait, camera,
// lighting, path, hit, with the role of the first event on that channel.
std::vector<animation::Lane> motionLanes(const motionDesk& desk, const motionCast& cast);

// A tick's x over a tick area from left to right that shows n ticks, and back (clamped to
// 0..n − 1). A length below 2 counts as 1.
int tickX(int left, int right, int64_t tick, int64_t n);
int64_t xTick(int left, int right, int x, int64_t n);

// The end of an event: its start plus its own length, or its clip's when it has none.
int64_t eventEnd(const animation::Library& lib, const animation::Event& e);

// The index of the pose key under the playhead, for the first sample of the desk; 0 when
// there is none.
int64_t keyUnderPlayhead(const motionDesk& desk);

// Ticks of a time entry: "1.25", "1.25秒" or "15f" (any case, spaces around). A start may
// be 0; a length must be at least one tick. None when refused.
std::optional<int64_t> readMotionTime(std::string_view text, bool start);

// The tick a gallery card shows while the pointer is elsewhere.
int64_t restingTick(const animation::Clip& clip);

// The ten standard clips' kinds.
const std::vector<animation::Kind>& essentialKinds();
const std::vector<animation::Kind>& effectKinds();

}  // namespace kubra::editor
