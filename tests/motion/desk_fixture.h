#pragma once
// A desk over a two-actor set, with the studio fields the operations report into.
#include <memory>
#include <ostream>
#include <string>

#include "animation/fixtures.h"
#include "base/json.h"
#include "editor/motion/motion_studio.h"

namespace kubra::editor {
inline void PrintTo(const motionSelection& s, std::ostream* os) {
    *os << "{page " << s.page << " role " << s.role << " source " << s.source << " target " << s.target << " clip "
        << s.clip << " effect " << s.effect << " sequence " << s.sequence << " event " << s.event << " tick " << s.tick
        << "}";
}
}  // namespace kubra::editor

namespace kubra::editor::testing {

using namespace kubra::animation::testing;

inline const std::array<int64_t, 3> kActorSize{8, 8, 16};

struct deskFixture {
    motionDesk desk;
    std::string status, popup;
    bool playing = false;
    motionCast cast{{{1, kActorSize, "Main"}, {2, kActorSize, "Rival"}}};
    motionPoses poses;

    motionStudio studio() {
        return motionStudio{.desk = desk, .cast = cast, .status = status, .playing = playing, .popup = popup,
                            .poses = poses};
    }
    void take(animation::Library lib) { desk.book = std::make_shared<const animation::Library>(std::move(lib)); }
    const animation::Library& lib() const { return desk.library(); }
};

inline std::string jsonOf(const animation::Library& lib) { return *base::json::Encode(lib); }

// Clips 1 "待機" (idle, role 1), 2 "攻撃" (attack, role 1), 3 "光の軌跡" (bolt, effect)
// and sequence 4 placing the attack at 0 and the bolt from 1 to 2 at 60.
inline animation::Library smallLibrary() {
    animation::Library lib;
    lib.Clips = {MakeClip(1, "待機", "idle", 1), MakeClip(2, "攻撃", "attack", 1), MakeClip(3, "光の軌跡", "bolt", 0)};
    lib.Sequences = {MakeSequence(4, "開幕", {Place(2, 0, 0, 1), PlaceEffect(3, 60, 1, 2)})};
    (*lib.Sequences)[0].Events->at(1).ID = 2;
    return lib;
}

}  // namespace kubra::editor::testing
