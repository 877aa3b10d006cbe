/*
 * Turns the studio's commands on clips, sequences and placed events into edits of the animation
 * library. Nearly every command first checks the current selection, then hands a lambda to
 * changeMotion, which runs it on a copy of the library and of the selection and publishes both
 * only when the result passes its checks. The lambdas therefore look objects up again by ID in the
 * copy and do not reuse pointers into the published library. Success messages are written after
 * changeMotion returns, because it clears the status line when it succeeds.
 */
#include <fmt/format.h>

#include "base/text.h"
#include "editor/motion/motion_presets.h"
#include "editor/motion/motion_studio.h"

namespace kubra::editor {

using animation::Clip;
using animation::Event;
using animation::Library;
using animation::Sequence;

namespace {

// The list is optional in the library, so it is created on first use. The reference allows
// push_back straight into the library being edited.
std::vector<Clip>& clipsOf(Library& lib) {
    if (!lib.Clips) lib.Clips.emplace();
    return *lib.Clips;
}

std::vector<Sequence>& sequencesOf(Library& lib) {
    if (!lib.Sequences) lib.Sequences.emplace();
    return *lib.Sequences;
}

std::vector<Event>& eventsOf(Sequence& seq) {
    if (!seq.Events) seq.Events.emplace();
    return *seq.Events;
}

// A clip's facing follows its role's: reversed for the "-" facings, on the y axis for "±y".
void faceAsRole(const Library& lib, Clip& c) {
    const std::string facing = lib.Facing(c.Role);
    c.Reverse = facing.starts_with("-");
    c.Axis = facing.ends_with("y") ? "y" : "";
}

// The new clips start from this: only the strength is set.
Clip templateClip() {
    Clip c;
    c.Power = 100;
    return c;
}

// Shows a clip on its page from tick 0.
void selectClip(motionSelection& sel, const Clip& c) {
    // Role 0 marks an effect, so such a clip goes to the effects page; the choice remembered for
    // the other page stays untouched. Only IDs are stored, so the clip may move in memory
    // afterwards.
    sel.tick = 0;
    if (c.Role != 0) {
        sel.role = c.Role;
        sel.clip = c.ID;
        sel.page = pageMotions;
    } else {
        sel.effect = c.ID;
        sel.page = pageEffects;
    }
}

// Selects the new sequence with no event chosen and the playhead at 0. The returned reference
// points into the vector and lasts only until the next sequence is added.
Sequence& appendSequence(Library& lib, motionSelection& sel) {
    Sequence seq;
    seq.ID = lib.NextID();
    seq.Name = lib.UniqueName(-1, "新しい演出");
    seq.Events.emplace();
    sequencesOf(lib).push_back(std::move(seq));
    sel.page = pageSequences;
    sel.sequence = lib.Sequences->back().ID;
    sel.event = -1;
    sel.tick = 0;
    return lib.Sequences->back();
}

// Returns null when the sequence is gone, has no event list, or the index is out of range; -1 is
// how the selection says that no event is chosen.
Event* eventAt(Library& lib, const motionSelection& sel) {
    Sequence* seq = lib.Sequence(sel.sequence);
    if (!seq || !seq->Events || sel.event < 0 || sel.event >= int64_t(seq->Events->size())) return nullptr;
    return &(*seq->Events)[size_t(sel.event)];
}

}  // namespace

void motionStudio::createClips(const std::vector<animation::Kind>& kinds) {
    if (kinds.empty()) return;
    // A poses clip is built from the pose timeline, so without a single model the whole request is
    // refused before the library is touched.
    if (std::ranges::find(kinds, "poses") != kinds.end() && poses.models.empty()) {
        status = "先に「ポーズ」で 2 コマ以上の動きを作ってください";
        return;
    }
    const int64_t mainRole = cast.actors.empty() ? 0 : cast.actors.front().role;
    const motionPoses& timeline = poses;
    const bool applied = changeMotion([&](Library& lib, motionSelection& sel) {
        for (size_t k = 0; k < kinds.size(); ++k) {
            // Poses belong to the first actor whatever role is selected, while the other presets
            // are asked for with the selected role.
            Clip c = presetClip(lib, kinds[k], kinds[k] == "poses" ? mainRole : sel.role);
            if (c.Kind == "poses") {
                // Frame i ends at 60 × (holds up to i) / F ticks, rounded half up.
                const int64_t fps = timeline.fps > 0 ? timeline.fps : 10;
                // Frame 0 has no model of its own, so n models serve at most n + 1 frames. With 3
                // models and 6 frames, 4 frames are used.
                const size_t frames = std::min(timeline.models.size() + 1, timeline.frames.size());
                int64_t sum = 0, previous = 0;
                c.Keys.clear();
                for (size_t i = 0; i < frames; ++i) {
                    sum += std::max<int64_t>(timeline.frames[i].hold, 1);
                    // Rounding the running total, not each hold, keeps errors from adding up. At 8
                    // fps two holds of 1 end at ticks 8 and 15, so the keys get 8 and 7 ticks,
                    // where rounding each alone would give 16 in total.
                    const int64_t end = (60 * sum + fps / 2) / fps;
                    c.Keys.push_back({end - previous, timeline.frames[i].cue});
                    previous = end;
                }
                c.Ticks = previous;
                // The clip keeps copies of its own: the studio goes on editing its poses.
                for (size_t i = 0; i + 1 < frames; ++i)
                    c.Models.push_back(std::make_shared<const voxel::Document>(*timeline.models[i]));
            }
            clipsOf(lib).push_back(std::move(c));
            // With several kinds the first new clip is the one shown; the rest are just added.
            if (k == 0) selectClip(sel, lib.Clips->back());
        }
    });
    // On refusal changeMotion has already put its reason in the status line, and the popup stays
    // open.
    if (!applied) return;
    popup.clear();
    status = fmt::format("{} 本を追加しました。名前や長さを変更して使えます", kinds.size());
}

base::Result<void> motionStudio::appendMotionPose(const voxel::Document& doc) {
    if (desk.selection.page != pageMotions) return base::Error("「動作」で対象を選んでポーズを追加してください");
    const std::array<int64_t, 3> size = roleSize(desk.selection.role);
    // An unknown role has the size 0, 0, 0, so the model must match the selected actor exactly.
    if (doc.Size != size)
        return base::Error(
            fmt::format("選択中のモデルと同じ寸法 [{} {} {}] の立体を指定してください", size[0], size[1], size[2]));
    auto pose = std::make_shared<const voxel::Document>(doc);
    const bool fresh = desk.newPoseList;
    const bool applied = changeMotion([&](Library& lib, motionSelection& sel) {
        // The pose goes onto the selected clip only when that is a poses clip and no new list was
        // asked for. Otherwise a new clip is made first.
        Clip* c = fresh ? nullptr : lib.Clip(sel.clip);
        if (!c || c->Kind != "poses") {
            Clip made = templateClip();
            made.ID = lib.NextID();
            made.Kind = "poses";
            made.Role = sel.role;
            // The first key carries no model. The common code below then adds the second key with
            // the given pose, so a new clip ends with 2 keys, 1 model and 12 ticks.
            made.Keys = {{6, ""}};
            made.Ticks = 6;
            faceAsRole(lib, made);
            made.Name = lib.UniqueName(made.Role, animation::PresetOf("poses").Label);
            clipsOf(lib).push_back(std::move(made));
            // The local clip has been moved from, so work goes on with the stored one.
            c = &lib.Clips->back();
            selectClip(sel, *c);
        }
        c->Retime(c->Ticks);
        // The old length is the tick at which the added pose begins, so it must be read before the
        // length grows by 6.
        sel.tick = c->Ticks;
        c->Keys.push_back({6, ""});
        c->Models.push_back(pose);
        c->Ticks += 6;
    });
    if (!applied) return base::Error(desk.errorText);
    return {};
}

void motionStudio::changeClip(const std::function<void(Clip&)>& fn) {
    const Clip* shown = desk.selectedClip();
    if (!shown) return;
    // Only the ID crosses into the edit: the shown pointer belongs to the published library, and
    // the edit must change the clip in the copy.
    const int64_t id = shown->ID;
    changeMotion([&](Library& lib, motionSelection&) {
        if (Clip* c = lib.Clip(id)) fn(*c);
    });
}

void motionStudio::newSequence() {
    if (changeMotion([](Library& lib, motionSelection& sel) { appendSequence(lib, sel); })) popup.clear();
}

void motionStudio::addEvent(int64_t clip) {
    if (!desk.library().Clip(clip)) return;
    const bool applied = changeMotion([&](Library& lib, motionSelection& sel) {
        // Must be read before appendSequence, which switches the page to sequences and would make
        // this true every time.
        const bool onSequences = sel.page == pageSequences;
        Sequence* seq = lib.Sequence(sel.sequence);
        if (!seq) seq = &appendSequence(lib, sel);
        const Clip& c = *lib.Clip(clip);
        Event e;
        e.Clip = clip;
        // An effect has no role of its own, so the event names who it starts from and who it is
        // aimed at. Kinds that use no target get the source in both places.
        if (c.Role == 0) {
            e.Source = sel.source;
            e.Target = animation::UsesTarget(c.Kind) ? sel.target : sel.source;
        }
        e.ID = seq->NextEventID();
        // On the sequences page the event goes to the playhead; from another page it is added at
        // the end of the sequence.
        e.Start = onSequences ? sel.tick : lib.Duration(*seq);
        e = lib.Place(*seq, e);
        eventsOf(*seq).push_back(e);
        sel.page = pageSequences;
        sel.event = int64_t(seq->Events->size()) - 1;
        // Taken from the event that Place returned, so the playhead matches what was stored.
        sel.tick = e.Start;
    });
    if (!applied) return;
    popup.clear();
    status = "配置しました。バーをドラッグして移動、右端で長さを調整できます";
}

// Returns false both when no event is selected and when the changed library is refused. The
// callback only sets the fields it wants; switching off travel and re-basing links happens here by
// comparing with the event before the edit.
bool motionStudio::changeEvent(const std::function<void(Event&)>& fn) {
    if (!desk.selectedEvent()) return false;
    return changeMotion([&](Library& lib, motionSelection& sel) {
        Event* e = eventAt(lib, sel);
        const Event before = *e;
        fn(*e);
        // Looked at only when the clip was swapped: an event keeps travelling only if its new clip
        // can.
        if (e->Clip != before.Clip)
            if (const Clip* c = lib.Clip(e->Clip); c && !c->CanTravel()) e->Move = false;
        // Links are replaced, never changed in place, and re-based so that the links give
        // back the start and end the edit chose.
        if (e->Start != before.Start) {
            sel.tick = e->Start;
            // Moving the start from 30 to 40 turns an offset of 5 into 15.
            if (e->Follow) {
                animation::CueLink moved = *e->Follow;
                moved.Offset += e->Start - before.Start;
                e->Follow = moved;
            }
        }
        if (e->Until) {
            // Length 0 means the clip's own length, so there is no chosen end left for the link to
            // hold.
            if (e->Length == 0) {
                e->Until.reset();
            } else {
                animation::CueLink moved = *e->Until;
                // The shift is that of the end, not of the start. Going from start 10, length 20
                // to start 14, length 16 leaves the end at 30 and the offset unchanged.
                moved.Offset += (e->Start + e->Length) - (before.Start + before.Length);
                e->Until = moved;
            }
        }
    });
}

void motionStudio::repeatEvent() {
    if (!desk.selectedEvent()) return;
    changeMotion([&](Library& lib, motionSelection& sel) {
        Sequence& seq = *lib.Sequence(sel.sequence);
        // A copy by value, since the push_back below may move the events in memory.
        Event copy = (*seq.Events)[size_t(sel.event)];
        const Clip* c = lib.Clip(copy.Clip);
        copy.ID = seq.NextEventID();
        // The repeat is placed by its own start, right after the original, so it must not keep the
        // original's links.
        copy.Follow.reset();
        copy.Until.reset();
        copy.Start = c ? copy.End(*c) : copy.Start + copy.Length;
        copy = lib.Place(seq, copy);
        seq.Events->push_back(copy);
        sel.event = int64_t(seq.Events->size()) - 1;
        sel.tick = copy.Start;
    });
}

void motionStudio::removeEvent() {
    if (!desk.selectedEvent()) return;
    int released = 0;
    const bool applied = changeMotion([&](Library& lib, motionSelection& sel) {
        // The number of links released is carried out of the edit, because the status can only be
        // set once changeMotion has cleared it.
        released = lib.Sequence(sel.sequence)->RemoveEvent(size_t(sel.event));
        sel.event = -1;
    });
    if (applied && released > 0)
        status = fmt::format("削除した配置への追従 {} 件を解除し、現在の時刻を保ちました", released);
}

void motionStudio::duplicateMotion() {
    if (desk.selection.page == pageSequences) {
        if (!desk.selectedSequence()) return;
        changeMotion([](Library& lib, motionSelection& sel) {
            Sequence copy = *lib.Sequence(sel.sequence);
            copy.ID = lib.NextID();
            copy.Name = lib.UniqueName(-1, copy.Name);
            copy.Events = copy.CopyEvents();
            sequencesOf(lib).push_back(std::move(copy));
            sel.sequence = lib.Sequences->back().ID;
        });
        return;
    }
    const Clip* shown = desk.selectedClip();
    if (!shown) return;
    const int64_t id = shown->ID;
    changeMotion([&](Library& lib, motionSelection& sel) {
        // Looked up and cloned before push_back, which may move the clips. The copy gets a new ID,
        // so events go on using the original.
        Clip copy = lib.Clip(id)->Clone();
        copy.ID = lib.NextID();
        copy.Name = lib.UniqueName(copy.Role, copy.Name);
        clipsOf(lib).push_back(std::move(copy));
        selectClip(sel, lib.Clips->back());
    });
}

void motionStudio::deleteMotion() {
    const bool sequences = desk.selection.page == pageSequences;
    int64_t id = 0;
    if (sequences) {
        const Sequence* seq = desk.selectedSequence();
        if (!seq) return;
        id = seq->ID;
    } else {
        const Clip* c = desk.selectedClip();
        if (!c) return;
        // A clip still placed in a sequence is not deleted, as its events refer to it by ID.
        // Sequences need no such check here.
        if (desk.library().Uses(c->ID) > 0) {
            status = "演出で使用中です。先に配置を外してください";
            return;
        }
        id = c->ID;
    }
    const bool applied = changeMotion([&](Library& lib, motionSelection& sel) {
        if (sequences)
            std::erase_if(*lib.Sequences, [&](const Sequence& s) { return s.ID == id; });
        else
            std::erase_if(*lib.Clips, [&](const Clip& c) { return c.ID == id; });
        sel.tick = 0;
    });
    if (!applied) return;
    popup.clear();
    status = "削除しました。⌘ / Ctrl Z で元に戻せます";
}

void motionStudio::renameMotion(std::string_view text) {
    const bool sequences = desk.selection.page == pageSequences;
    // 0 stands for no selection and ends the command below.
    const int64_t id = sequences ? (desk.selectedSequence() ? desk.selection.sequence : 0)
                                 : (desk.selectedClip() ? desk.selectedClip()->ID : 0);
    if (id == 0) return;
    const std::string name(base::TrimSpace(text));
    const bool applied = changeMotion([&](Library& lib, motionSelection&) {
        if (sequences)
            lib.Sequence(id)->Name = name;
        else
            lib.Clip(id)->Name = name;
    });
    if (applied) popup.clear();
}

}  // namespace kubra::editor
