/*
 * Turns placements that start or end on another placement's cues into fixed ticks. Run first looks
 * up clips and IDs, then visits the events depth-first. A visit resolves its links through
 * resolveLink, which visits the target first, so chains settle from their far end whatever the
 * list order. The first error ends the run.
 */
#include "animation/library.h"

#include <unordered_map>

#include "base/text.h"

namespace kubra::animation {

namespace {

// Meeting an InProgress event again during a visit means its links lead back to itself.
enum class State { Unvisited, InProgress, Done };

class Resolution {
public:
    // Works on its own copy of the events but keeps a reference to the library, which must outlive
    // the object.
    Resolution(std::vector<Event> events, const Library& lib) : events_(std::move(events)), lib_(lib) {}

    Result<std::vector<Event>> Run() {
        clips_.resize(events_.size());
        state_.assign(events_.size(), State::Unvisited);
        cues_.resize(events_.size());
        for (size_t i = 0; i < events_.size(); ++i) {
            const Event& e = events_[i];
            clips_[i] = lib_.Clip(e.Clip);
            if (!clips_[i]) return Error("が参照する素材が見つかりません");
            // An ID of 0 is never registered, so such a placement cannot be followed; several
            // events may share it.
            if (e.ID != 0) {
                if (e.ID < 0 || e.ID > kMaxID || ids_.contains(e.ID))
                    return Error("の配置 ID が不正または重複しています");
                ids_.emplace(e.ID, i);
            }
        }
        // Needs the complete ID table, because a link may point to an event later in the list.
        for (size_t i = 0; i < events_.size(); ++i) TRY(visit(i));
        return std::move(events_);
    }

private:
    Result<void> visit(size_t i) {
        if (state_[i] == State::InProgress) return Error("の合図が循環しています");
        if (state_[i] == State::Done) return {};
        state_[i] = State::InProgress;
        if (events_[i].Follow) {
            const CueLink link = *events_[i].Follow;
            events_[i].Start = TRY(resolveLink(link));
        }
        Event& e = events_[i];
        if (e.Start < 0 || e.Start >= kMaxTicks) return Error("の開始は 0〜60 秒の範囲に収めてください");
        if (e.Until) {
            const CueLink link = *e.Until;
            const int64_t u = TRY(resolveLink(link));
            Event& again = events_[i];
            if (again.Start >= u)
                return Error(fmt::format("の「{}」の終了が開始より後になるよう合図を選んでください", clips_[i]->Name));
            // The end cue fixes the length, replacing a stored one: start 100 and end 160 give 60.
            // Start must already be resolved here.
            again.Length = u - again.Start;
        }
        const Event& done = events_[i];
        // Each operand is in range before the sum is taken, so a stored value near the
        // integer limits cannot overflow.
        const int64_t span = done.Length > 0 ? done.Length : clips_[i]->Ticks;
        if (done.Length < 0 || done.Length > kMaxTicks || span < 0 || span > kMaxTicks ||
            done.Start + span > kMaxTicks)
            return Error("の配置は 0〜60 秒の範囲に収めてください");
        state_[i] = State::Done;
        return {};
    }

    // Occurrence counts from 0. Bounding the offset by kMaxTicks keeps the final addition small.
    Result<int64_t> resolveLink(const CueLink& link) {
        auto it = ids_.find(link.Event);
        if (it == ids_.end() || link.Offset < -kMaxTicks || link.Offset > kMaxTicks || link.Occurrence < 0)
            return Error("の追従先・合図の回数・ずれを確認してください");
        const size_t t = it->second;
        // The target's start and length must be final before its cues are read, which is also why
        // the table can be cached for later links.
        TRY(visit(t));
        auto& table = cues_[t];
        if (!table) {
            table.emplace();
            Event target = events_[t];
            // Clearing the flag on the copy makes the cues the same whether or not the target is
            // muted.
            target.Muted = false;
            const int64_t end = target.End(*clips_[t]);
            (*table)["start"].push_back(target.Start);
            (*table)["end"].push_back(end);
            // Markers are appended after the two built-in cues, so occurrence 0 of "start" stays
            // the placement's own start even if a marker has that name.
            for (const auto& m : lib_.Markers({target})) (*table)[m.Cue].push_back(m.Tick);
        }
        auto found = table->find(link.Cue);
        const uint64_t count = found == table->end() ? 0 : found->second.size();
        if (uint64_t(link.Occurrence) >= count)
            return Error(fmt::format("の「{}」に追従先の合図 {} がありません", clips_[t]->Name, base::Quote(link.Cue)));
        return found->second[size_t(link.Occurrence)] + link.Offset;
    }

    std::vector<Event> events_;
    const Library& lib_;
    std::vector<const Clip*> clips_;
    std::vector<State> state_;
    std::unordered_map<int64_t, size_t> ids_;
    std::vector<std::optional<std::map<std::string, std::vector<int64_t>>>> cues_;
};

}  // namespace

Result<std::vector<Event>> ResolveEvents(const std::vector<Event>& events, const Library& lib) {
    return Resolution(events, lib).Run();
}

}  // namespace kubra::animation
