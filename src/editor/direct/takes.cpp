/*
 * Builds three comparable versions of a motion and picks one of them by score. compareTakes keeps
 * the base as the first take, then sends two ideas through variant, which clones the base's
 * library, edits the clone, resolves and checks it, and has describeTake measure the result. A
 * failed idea ends the comparison with its error. chooseTake is a separate later step that needs
 * the takes and their reviews in the same order.
 */
#include "editor/direct/takes.h"

#include <algorithm>
#include <set>

#include "base/text.h"

namespace kubra::editor {

using animation::Clip;
using animation::Library;
using base::Error;
using base::Result;

// Compares the encoded forms first, then the models, which count as equal when they are the same
// object or have equal revisions. A clip that can't be encoded counts as different.
bool sameClip(const Clip& a, const Clip& b) {
    if (a.Models.size() != b.Models.size()) return false;
    auto ja = json::Encode(a), jb = json::Encode(b);
    if (!ja || !jb || *ja != *jb) return false;
    for (size_t i = 0; i < a.Models.size(); ++i) {
        const auto& ma = a.Models[i];
        const auto& mb = b.Models[i];
        if (ma == mb) continue;
        if (!ma || !mb || ma->Revision() != mb->Revision()) return false;
    }
    return true;
}

bool sameClips(const std::vector<Clip>& a, const std::vector<Clip>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameClip(a[i], b[i])) return false;
    return true;
}

namespace {

// The five moments of the contact sheet: spread evenly, or gathered around the first
// impact with its own wind-up and settling.
std::vector<int64_t> sampleTicks(int64_t duration, const std::vector<animation::Marker>& markers) {
    const int64_t e = duration - 1;
    // With 61 ticks e is 60 and the samples are 0, 15, 30, 45, 60. A single tick gives five zeros,
    // which still fill the five columns.
    std::vector<int64_t> samples = {0, e / 4, e / 2, 3 * e / 4, e};
    const auto impact = std::find_if(markers.begin(), markers.end(), [](const auto& m) { return m.Cue == "impact"; });
    if (impact == markers.end()) return samples;
    const int64_t t = impact->Tick;
    // Defaults for an event without release or recovery markers: an impact at 30 gives 18, 29, 30,
    // 36 and e, when e is at least 36.
    int64_t first = std::max<int64_t>(t - 12, 0), second = std::max<int64_t>(t - 1, 0), fourth = std::min(t + 6, e);
    for (const auto& m : markers) {
        if (m.Event != impact->Event) continue;
        // A release at 24 moves the first two samples to 23 and 24. Of several at or before the
        // impact, the last one listed ahead of the recovery wins.
        if (m.Cue == "release" && m.Tick <= t) {
            first = std::max<int64_t>(m.Tick - 1, 0);
            second = m.Tick;
        } else if (m.Cue == "recovery" && m.Tick > t) {
            fourth = m.Tick;
            break;
        }
    }
    return {first, second, t, fourth, e};
}

// Changes the clip in place, and an error may come after the timing is already changed, so the
// clip must belong to a copy that is dropped on failure. Ticks of 0 mean no change.
Result<void> editClip(Clip& clip, const takeEdit& edit, const Library& copy) {
    if (edit.ticks < 0 || edit.ticks > animation::kMaxTicks) return Error("再生時間が範囲外です");
    if (edit.holds) {
        if (edit.ticks != 0 || edit.holds->size() != clip.Keys.size() || clip.Kind != "poses")
            return Error("各ポーズの長さだけを指定してください");
        for (int64_t h : *edit.holds)
            if (h < 1 || h > animation::kMaxTicks) return Error("ポーズの長さが範囲外です");
        for (size_t i = 0; i < edit.holds->size(); ++i) clip.SetHold(i, (*edit.holds)[i]);
    } else if (edit.ticks != 0) {
        if (edit.ticks < int64_t(clip.Keys.size())) return Error("ポーズ数より短くできません");
        clip.Retime(edit.ticks);
    }
    if (edit.bend) {
        static const animation::Profile none;
        const animation::Profile* profile = copy.ProfileOf(clip.Role);
        if (auto r = edit.bend->Apply(clip, profile ? *profile : none); !r) return Error(r.error().message());
    }
    if (!edit.medium.empty()) clip.Medium = edit.medium;
    // lean, arc and hue are optional, so an explicit 0 is applied; for medium and power the empty
    // or zero value means unchanged.
    if (edit.lean) clip.Lean = *edit.lean;
    if (edit.arc) clip.Arc = *edit.arc;
    if (edit.power != 0) clip.Power = edit.power;
    if (edit.hue) clip.Hue = *edit.hue;
    return {};
}

}  // namespace

Result<takeInfo> describeTake(std::shared_ptr<const Library> library, int64_t id, std::string intent) {
    takeInfo take;
    take.intent = std::move(intent);
    if (const animation::Sequence* seq = library->Sequence(id)) {
        if (seq->Events) take.events = *seq->Events;
        for (const auto& e : take.events) {
            const Clip* c = library->Clip(e.Clip);
            // An event's own length wins over its clip's: start 10, length 0 and a 24-tick clip
            // end at 34. Muted events count here too, although they add no clip below.
            const int64_t end = e.Start + (e.Length > 0 ? e.Length : c ? c->Ticks : 0);
            take.duration = std::max(take.duration, end);
        }
    } else if (const Clip* c = library->Clip(id); c && c->Role != 0) {
        animation::Event one;
        one.Clip = c->ID;
        take.events = {one};
        take.duration = c->Ticks;
    } else {
        return Error("演出またはモデルの動作を指定してください");
    }
    if (take.duration < 1 || take.duration > kMaxTakeTicks) return Error("比較は 1〜360 tick の動作・演出に対応します");
    std::set<int64_t> seen;
    for (const auto& e : take.events) {
        if (e.Muted || seen.contains(e.Clip)) continue;
        if (const Clip* c = library->Clip(e.Clip)) {
            seen.insert(e.Clip);
            take.clips.push_back(c->Clone());
        }
    }
    if (take.clips.empty()) return Error("再生できるクリップがありません");
    take.markers = library->Markers(take.events);
    take.samples = sampleTicks(take.duration, take.markers);
    take.book = std::move(library);
    return take;
}

Result<takeInfo> variant(const std::string& intent, const std::vector<takeEdit>& edits, int64_t id,
                         const animation::Roles& roles, const takeInfo& base) {
    if (base::TrimSpace(intent).empty() || edits.empty()) return Error("比較の狙いと変更が必要です");
    auto copy = std::make_shared<Library>(base.book->Clone());
    // Each edit uses up its clip's ID, so a second edit of the same clip fails, as does one for a
    // clip the base doesn't list.
    std::set<int64_t> editable;
    for (const auto& c : base.clips) editable.insert(c.ID);
    for (const auto& edit : edits) {
        Clip* clip = copy->Clip(edit.clip);
        if (!clip || !editable.erase(edit.clip)) return Error("対象外または重複したクリップです");
        if (auto r = editClip(*clip, edit, *copy); !r) return r.error();
    }
    // Runs after all edits, so that the library is judged in its final state, and before the take
    // is described from it.
    if (auto r = copy->Resolve(roles); !r) return base::wrap(r.error(), "候補 " + intent);
    if (auto r = copy->CheckModels(roles); !r) return r.error();
    return describeTake(std::move(copy), id, intent);
}

std::vector<takeIdea> autoIdeas(bool sequenceMode, const takeInfo& base) {
    const int64_t factors[] = {75, 125};
    const char* clipIntents[] = {"短い動作", "長い動作"};
    const char* sequenceIntents[] = {"効果を抑えて動作を見せる", "効果を強めて衝撃を見せる"};
    std::vector<takeIdea> ideas;
    for (int i = 0; i < 2; ++i) {
        takeIdea idea{sequenceMode ? sequenceIntents[i] : clipIntents[i], {}};
        for (const auto& c : base.clips) {
            takeEdit edit;
            edit.clip = c.ID;
            if (!sequenceMode) {
                // A 40-tick clip becomes 30 or 50. Integer division takes 1 tick to 0 at 75
                // percent, which the clamp lifts back to 1.
                edit.ticks = std::clamp<int64_t>(factors[i] * c.Ticks / 100, 1, kMaxTakeTicks);
            } else if (c.Role == 0) {
                edit.power = std::clamp<int64_t>(factors[i] * c.Power / 100, 10, 200);
            } else {
                // In a sequence, clips with a role keep their strength. An idea left without edits
                // is later refused by variant.
                continue;
            }
            idea.edits.push_back(std::move(edit));
        }
        ideas.push_back(std::move(idea));
    }
    return ideas;
}

Result<std::vector<takeInfo>> compareTakes(const std::vector<takeIdea>& given, int64_t id,
                                           const animation::Roles& roles, const takeInfo& base) {
    const std::vector<takeIdea> ideas = given.empty() ? autoIdeas(base.book->Sequence(id) != nullptr, base) : given;
    if (ideas.size() != 2) return Error("別案を2件指定してください");
    std::vector<takeInfo> takes = {base};
    for (const auto& idea : ideas) {
        auto take = variant(idea.intent, idea.edits, id, roles, base);
        if (!take) return take.error();
        // Compared with the base and any earlier idea by clips alone; a different intent doesn't
        // make a take distinct.
        for (const auto& earlier : takes)
            if (sameClips(take->clips, earlier.clips)) return Error("同一案です。変更内容を見直してください");
        take->edits = idea.edits;
        takes.push_back(std::move(*take));
    }
    return takes;
}

Result<takeChoice> chooseTake(const std::vector<takeInfo>& takes, const std::vector<takeReview>& reviews) {
    if (reviews.size() != 3 || takes.size() != 3) return Error("A・B・C の批評が必要です");
    for (size_t i = 0; i < 3; ++i) {
        const takeReview& r = reviews[i];
        const int64_t lo = std::min({r.intent, r.clarity, r.timing});
        const int64_t hi = std::max({r.intent, r.clarity, r.timing});
        if (lo < 1 || hi > 5 || r.tick < 0 || r.tick >= takes[i].duration || base::TrimSpace(r.critique).empty())
            return base::errorf("{} の採点・時刻・批評を確認してください", char('A' + i));
    }
    takeChoice best;
    int64_t bestSum = 0;
    for (size_t i = 0; i < 3; ++i) {
        const takeReview& r = reviews[i];
        const int64_t m = std::min({r.intent, r.clarity, r.timing});
        const int64_t s = r.intent + r.clarity + r.timing;
        // Scores 4, 4, 4 beat 5, 5, 3: the sum of 13 is higher, but the minimum is 3. Strict
        // comparisons keep the earlier take on a tie.
        if (i == 0 || m > best.minimum || (m == best.minimum && s > bestSum)) {
            best = {i, m};
            bestSum = s;
        }
    }
    return best;
}

}  // namespace kubra::editor
