/*
 * Checks each role's model at rest, then samples its clips pose by pose and compares every pose
 * with that rest shape. AuditModels validates the library, builds one rig per role when its first
 * clip needs it, and calls auditSpan for the clip's own length. It calls auditSpan again for each
 * event length that could show other poses, and keeps those results per clip so that equal lengths
 * are sampled once. Findings pass through a filter that lets each code through once per span.
 */
#include "animation/audit.h"

#include <cmath>
#include <set>
#include <unordered_set>

#include "animation/rig.h"

namespace kubra::animation {

using voxel::Document;

namespace {

struct SpanResult {
    std::vector<Issue> issues;
    MotionCheck check;
};

// These kinds are expected to move their feet: they get the contact checks and are spared the
// foot_shift finding.
bool walking(const std::string& gameKind) { return gameKind == "walk" || gameKind == "run"; }

int64_t keyTotal(const Clip& clip) {
    int64_t total = 0;
    for (const Key& k : clip.Keys) total += k.Ticks;
    return total;
}

// True when every key of the pose list keeps at least one tick in a run of l ticks.
bool keysKeepTicks(const Clip& clip, int64_t l) {
    const int64_t total = keyTotal(clip);
    if (total <= 0) return false;
    int64_t c = 0, previous = 0;
    // A key's run ends at its cumulative share of l, rounded up, which matches the sampling in
    // auditSpan. Keys of 1, 1 and 2 ticks in a run of 3 end at 1, 2 and 3, so all are seen; in a
    // run of 2 they end at 1, 1 and 2, so the second key never shows.
    for (const Key& k : clip.Keys) {
        c += k.Ticks;
        const int64_t boundary = (l * c + total - 1) / total;
        if (boundary <= previous) return false;
        previous = boundary;
    }
    return true;
}

// True when a span of s ticks shows the same poses as the clip's own run.
bool sameSpan(int64_t s, const Clip& clip) {
    if (s == clip.Ticks) return true;
    // A loop played for at least one full round has shown everything; a shorter one is cut off and
    // needs its own audit.
    if (clip.Loop) return s >= clip.Ticks;
    if (clip.Kind == "poses") return keysKeepTicks(clip, clip.Ticks) && keysKeepTicks(clip, s);
    // From 24 ticks up, auditSpan visits the same 24 phases whatever the length, so spans of 30
    // and 90 ticks need no second look. Below that some phases drop out.
    return clip.Ticks >= 24 && s >= 24;
}

// The key of a pose list that holds the position, or 0 past the last key.
int64_t keyHolding(const Clip& clip, int64_t position) {
    // With keys of 4, 2 and 6 ticks, position 5 leaves 1 after the first key, which is under 2, so
    // key 1 holds it.
    for (size_t i = 0; i < clip.Keys.size(); ++i) {
        if (position < clip.Keys[i].Ticks) return int64_t(i);
        position -= clip.Keys[i].Ticks;
    }
    return 0;
}

// n is how many ticks are sampled, while clip.Ticks sets the pace. They differ only for a loop cut
// short by an event; for other clips the caller sets Ticks to the span first.
SpanResult auditSpan(const Document& model, Rig& rig, int64_t n, const Profile& profile, const ShapeSummary& rest,
                     const Clip& clip, int64_t role) {
    SpanResult r;
    MotionCheck& check = r.check;
    check.Role = role;
    check.Clip = clip.ID;
    check.Kind = clip.GameKind();

    std::set<std::string> seen;
    auto report = [&](int64_t tick, const std::string& code, const std::string& detail) {
        // Only the first finding of each code is kept, with the tick where it appeared, so a fault
        // lasting many poses yields one issue.
        if (!seen.insert(code).second) return;
        r.issues.push_back(Issue{role, clip.ID, tick, code, detail, 0});
    };

    if (clip.Kind == "attack" || clip.Kind == "poses") {
        bool applies = check.Kind == "attack";
        for (const Key& k : clip.Keys)
            if (k.Cue == "release" || k.Cue == "impact") applies = true;
        if (applies) {
            // A library holding just this clip, with one event of n ticks, lets Markers decide
            // which cues fall inside the span. Having either cue on a key makes both required.
            Library alone;
            alone.Clips = std::vector<Clip>{clip};
            Event e;
            e.Clip = clip.ID;
            e.Length = n;
            bool release = false, impact = false;
            for (const Marker& m : alone.Markers({e})) {
                release = release || m.Cue == "release";
                impact = impact || m.Cue == "impact";
            }
            if (!release || !impact) report(0, "cue_missing", "放出または命中が再生区間にありません");
        }
    }

    const bool poses = clip.Kind == "poses";
    std::optional<FootContact> feet;
    if (!profile.Contacts.empty() && walking(check.Kind)) feet.emplace(profile);

    // The minimum of 1 keeps the divisions below defined for a clip without ticks.
    const int64_t ticks = std::max<int64_t>(clip.Ticks, 1);
    const int64_t steps = std::min<int64_t>(ticks, 24);
    const int64_t total = poses ? keyTotal(clip) : 0;
    std::unordered_set<uint64_t> fingerprints;
    int64_t previous = -1;
    for (int64_t i = 0; i < n; ++i) {
        // Integer division maps ticks to held poses: with 60 ticks and 24 steps, ticks 0 to 2 give
        // step 0 and tick 3 gives step 1. Position lists use the keys' own tick total instead, so
        // they stretch or shrink with the clip.
        const int64_t h = poses ? keyHolding(clip, i * total / ticks) : i * steps / ticks;
        if (h == previous) continue;
        previous = h;
        ++check.Samples;

        // pose and poseSockets only point at their data. held and moved own the deformed results
        // and must live until the end of the iteration.
        std::shared_ptr<const Document> held;
        const Document* pose = nullptr;
        const Sockets* poseSockets = nullptr;
        std::optional<Sockets> moved;
        if (poses) {
            // Key 0 is the base model and key h uses Models[h - 1]. A key without a model leaves
            // pose null and is reported as empty below.
            if (h == 0)
                pose = &model;
            else if (size_t(h - 1) < clip.Models.size())
                pose = clip.Models[size_t(h - 1)].get();
            if (auto it = clip.PoseSockets.find(h); it != clip.PoseSockets.end()) poseSockets = &it->second;
        } else {
            DeformedPose d = rig.Deform(clip, double(h) / double(steps), feet ? &profile.Sockets : nullptr);
            const PoseStats& st = d.Stats;
            check.PeakClamped = std::max(check.PeakClamped, st.Clamped);
            for (int a = 0; a < 3; ++a) check.Padding[size_t(a)] = std::max(check.Padding[size_t(a)], st.Padding[size_t(a)]);
            check.PeakCollapsed = std::max(check.PeakCollapsed, st.Collapsed);
            check.PeakBridged = std::max(check.PeakBridged, st.Bridged);
            if (st.Fallback) report(i, "cell_limit", "補間後のセル数が上限を超えたため元の姿勢を表示します");
            if (st.Clamped != 0) report(i, "clamped", "外縁に押し戻されたセルがあります。余白と強さを確認してください");
            held = d.Doc;
            pose = held.get();
            moved = std::move(d.Sockets);
            if (moved) poseSockets = &*moved;
        }

        if (pose && !pose->Cells.empty()) {
            const ShapeSummary shape = Shape(*pose);
            if (feet) feet->observe(i, rest.Floor, *pose, poseSockets, report);
            fingerprints.insert(shape.Fingerprint);
            check.MaxParts = std::max(check.MaxParts, shape.Pieces);
            // The comparison is with the model at rest, so a model that is already in pieces is
            // not reported again for each pose.
            if (shape.Pieces > rest.Pieces) report(i, "split", "元の立体より面でつながる塊が増えています");
            if (shape.Floor != rest.Floor) report(i, "floor", "接地面の高さが変わっています");
            const double dx = shape.FootX - rest.FootX, dy = shape.FootY - rest.FootY;
            const double shift = std::sqrt(dx * dx + dy * dy);
            // Only the stored maximum is rounded. A shift of 0.5004 is kept as 0.5 but still
            // exceeds the limit tested below.
            check.MaxFootShift = std::max(check.MaxFootShift, Round3(shift));
            if (!walking(check.Kind) && shift > 0.5) report(i, "foot_shift", "接地位置が 0.5 セルを超えて動きました");
        } else {
            report(i, "empty", "空の姿勢があります");
        }
    }

    check.Distinct = int64_t(fingerprints.size());
    if (feet) feet->evaluate(n, rig.height(), clip, check, report);

    // A loop cut short may rightly show few poses, so the two checks below need a full run.
    const bool full = !clip.Loop || n >= clip.Ticks;
    if (full && check.Distinct <= 1 && clip.Ticks > 1)
        report(0, "static", "異なる姿勢が見つかりません。強さ・材質・余白を確認してください");
    // Keys of 1, 1 and 2 ticks squeezed into 2 ticks are sampled at positions 0 and 2, giving 2
    // samples for 3 keys.
    if (full && poses && check.Samples != int64_t(clip.Keys.size()))
        report(0, "skipped_pose", "短縮により表示されない姿勢があります");
    return r;
}

}  // namespace

// An empty model stops the audit before validation, since the rest shape is the measure for every
// pose.
Result<Audit> AuditModels(const Library& lib, const RoleModels& models) {
    Roles roles;
    for (const auto& [role, model] : models) {
        if (!model || model->Cells.empty()) return Error(fmt::format("モデル {} は空です", role));
        roles[role] = model->Size;
    }
    if (roles.empty()) return Error("評価するモデルがありません");
    TRY(lib.Validate(roles));
    TRY(lib.CheckModels(roles));

    Audit audit;
    // Stands in for a role without a profile. It has no contacts, so the feet are not watched.
    static const Profile none;
    for (const auto& [role, model] : models) {
        const ShapeSummary rest = Shape(*model);
        ModelCheck mc;
        mc.Role = role;
        mc.Revision = model->Revision();
        mc.Size = model->Size;
        mc.Cells = int64_t(model->Cells.size());
        mc.Components = rest.Pieces;
        auto [hints, count] = voxel::SurfaceSummary(*model, 32);
        mc.Hints = std::move(hints);
        mc.HintCount = count;
        audit.Models.push_back(std::move(mc));
        if (rest.Pieces > 1)
            audit.Issues.push_back(Issue{role, 0, 0, "disconnected",
                                         fmt::format("基本モデルが {} 個の塊に分かれています。浮いた部品や独立した小物を確認してください",
                                                     rest.Pieces),
                                         0});
        if (count > 0)
            audit.Issues.push_back(
                Issue{role, 0, 0, "surface", "孤立色やくぼみの候補。模様や目を含む場合は検品で確認してください", 0});

        const Profile* found = lib.ProfileOf(role);
        const Profile& profile = found ? *found : none;
        std::optional<Rig> rig;
        for (const Clip& clip : lib.ClipList()) {
            if (clip.Role != role) continue;
            if (!rig) rig = NewRig(model);
            SpanResult own = auditSpan(*model, *rig, clip.Ticks, profile, rest, clip, role);
            MotionCheck check = own.check;
            std::vector<Issue> findings = std::move(own.issues);

            // Results by span length, for this clip only. They carry ticks relative to the span's
            // start.
            std::map<int64_t, SpanResult> spans;
            for (const Sequence& seq : lib.SequenceList()) {
                if (!seq.Events) continue;
                for (const Event& e : *seq.Events) {
                    if (e.Clip != clip.ID || e.Muted) continue;
                    const int64_t span = e.End(clip) - e.Start;
                    if (sameSpan(span, clip)) continue;
                    auto it = spans.find(span);
                    if (it == spans.end()) {
                        Clip placed = clip.Clone();
                        // A clip that does not loop is fitted to the event's length, while a loop
                        // keeps its pace and is simply cut off.
                        if (!clip.Loop) placed.Ticks = span;
                        SpanResult r = auditSpan(*model, *rig, span, profile, rest, placed, role);
                        audit.Samples += r.check.Samples;
                        // Only padding and clamping take the worst value of all spans; the other
                        // figures in Motions describe the clip's own run.
                        for (int a = 0; a < 3; ++a)
                            check.Padding[size_t(a)] = std::max(check.Padding[size_t(a)], r.check.Padding[size_t(a)]);
                        check.PeakClamped = std::max(check.PeakClamped, r.check.PeakClamped);
                        it = spans.emplace(span, std::move(r)).first;
                    }
                    // Copied because later events of the same length reuse the cached issues. A
                    // finding at tick 5 becomes 105 for an event starting at 100 and 305 for one
                    // starting at 300.
                    for (Issue issue : it->second.issues) {
                        issue.Tick += e.Start;
                        issue.Sequence = seq.ID;
                        findings.push_back(std::move(issue));
                    }
                }
            }
            audit.Motions.push_back(check);
            for (Issue& issue : findings) audit.Issues.push_back(std::move(issue));
            audit.Samples += check.Samples;
            audit.Ticks += clip.Ticks;
        }
    }
    // Ticks adds each audited clip's length once and then the duration of every sequence.
    for (const Sequence& seq : lib.SequenceList()) audit.Ticks += lib.Duration(seq);
    return audit;
}

}  // namespace kubra::animation
