/*
 * Checks a library against the sizes of the models it refers to and stops at the first broken rule
 * with a message for the user. Profiles and clips are checked before sequences, so resolving
 * events works on clips already known to be valid. One shared pass serves both entry points: one
 * demands that the stored event times match the resolved ones, the other accepts a difference and
 * writes the resolved times back. Pose models are checked separately, since they need the
 * documents themselves.
 */
#include "animation/library.h"

#include <cmath>
#include <set>

#include "base/text.h"

namespace kubra::animation {

namespace {

using Size = std::array<int64_t, 3>;

// An unknown role gets size zero, which leaves only the point (0, 0, 0) inside and makes every
// region invalid.
Size sizeOf(const Roles& roles, int64_t role) {
    auto it = roles.find(role);
    return it == roles.end() ? Size{0, 0, 0} : it->second;
}

// The upper bound is inclusive, because these are points and not cells: in a model 16 wide, X = 16
// is its far face.
bool inside(const Point& p, const Size& s) {
    // Comparisons written so that NaN fails them.
    auto ok = [](double v, int64_t max) { return v >= 0 && v <= double(max); };
    return ok(p.X, s[0]) && ok(p.Y, s[1]) && ok(p.Z, s[2]);
}

// Strict comparison on each axis rejects flat or inverted boxes.
bool validRegion(const Point& min, const Point& max, const Size& s) {
    return inside(min, s) && inside(max, s) && min.X < max.X && min.Y < max.Y && min.Z < max.Z;
}


Result<void> checkProfile(const Profile& p, const Size& size) {
    if ((p.Hurt && !validRegion(p.Hurt->Min, p.Hurt->Max, size)) ||
        (p.Ground && !validRegion(p.Ground->Min, p.Ground->Max, size)))
        return Error("接地・被弾範囲はモデル内で最小位置と最大位置を指定してください");
    std::set<std::string> seen;
    // Each contact must name a registered socket other than the origin, and only once. Membership
    // is tested here; names and positions are left to checkSockets at the end.
    for (const auto& c : p.Contacts) {
        if (!p.Sockets.contains(c) || c == "origin" || seen.contains(c))
            return Error(fmt::format("接地する足裏 {} はモデルに登録した接続点を重複なく指定してください", base::Quote(c)));
        seen.insert(c);
    }
    return checkSockets(p.Sockets, size, false);
}

bool isActionKind(std::string_view kind) { return PresetOf(kind).Channel == "action"; }

// Optional settings left at their defaults pass untouched; a set value is accepted only on the
// kinds that use it. The caller adds the clip's name to the error.
Result<void> checkClipRules(const Clip& c, const Size& size) {
    const std::string& k = c.Kind;
    if (!c.Medium.empty() && (k != "breath" || (c.Medium != "frost" && c.Medium != "flame" && c.Medium != "water")))
        return Error("ブレスの物性は frost、flame、water から選んでください");
    if (c.Lean != 0 && ((k != "guard" && k != "attack") || c.Lean < -30 || c.Lean > 30))
        return Error("前傾は防御・攻撃に身長の±30%以内で指定してください");
    if (c.Arc != 0 && ((k != "bolt" && k != "breath") || c.Arc < -90 || c.Arc > 90))
        return Error("軌道の高さは光の軌跡・ブレスに±90px以内で指定してください");
    if (!c.Action.empty() && (k != "poses" || !isActionKind(c.Action) || c.Action == "poses"))
        return Error("ゲーム用の動作名はポーズ列だけに、待機や歩きなどの動作から指定してください");
    if (!c.Axis.empty() && ((c.Axis != "x" && c.Axis != "y") || c.Role == 0))
        return Error("動作の正面は X または Y 軸を選んでください");
    if (!c.Emit.empty() && ((k != "light" && k != "bolt" && k != "breath" && k != "ward") || !ValidName(c.Emit)))
        return Error("発生点は照り返し・光の軌跡・ブレス・結界で指定してください");
    if (!c.Receive.empty() && ((k != "bolt" && k != "breath" && k != "burst") || !ValidName(c.Receive)))
        return Error("着弾点は光の軌跡・ブレス・衝撃で指定してください");
    // The negated comparison also rejects NaN, which would pass a plain > 1024 test.
    if (c.Travel && (c.Role == 0 || !(std::abs(*c.Travel) <= 1024)))
        return Error("移動量はモデルの動作に ±1024 以内で指定してください");
    if (c.Hit && (c.Role == 0 || !validRegion(c.Hit->Min, c.Hit->Max, size) || c.Hit->Start < 0 ||
                  c.Hit->Start >= c.Hit->End || c.Hit->End > c.Ticks))
        return Error("攻撃判定の範囲または有効時間が不正です");
    for (const auto& [pose, sockets] : c.PoseSockets) {
        // Pose numbers index Keys, so a clip without keys cannot have pose sockets at all.
        if (pose < 0 || pose >= int64_t(c.Keys.size())) return Error("接続点のポーズ番号が不正です");
        TRY(checkSockets(sockets, size, true));
    }
    return {};
}

// The checks shared by Validate and Resolve; returns the resolved events of each sequence.
Result<std::vector<std::vector<Event>>> check(const Library& lib, const Roles& roles, bool exact) {
    const auto& clips = lib.ClipList();
    const auto& sequences = lib.SequenceList();
    if (clips.size() > kMaxClips || sequences.size() > kMaxSequences)
        return Error(fmt::format("動作と効果は計 {} 本、演出は {} 本までです", kMaxClips, kMaxSequences));

    for (const auto& [role, profile] : lib.Profiles) {
        if (role < 1 || !roles.contains(role)) return Error("接続点のモデルが見つかりません");
        TRY(checkProfile(profile, roles.at(role)));
    }

    std::set<int64_t> ids;
    // Clips and sequences share one set of IDs, while names need only be unique among sequences or
    // among clips of the same role. A role of −1 selects the sequences. The ID test comes first
    // because the name search skips entries with the same ID.
    auto checkIdentity = [&](int64_t id, const std::string& name, int64_t role) -> Result<void> {
        if (id < 1 || id > kMaxID || ids.contains(id)) return Error("動作・効果・演出の ID が不正です");
        ids.insert(id);
        if (!ValidName(name)) return Error("名前は 1〜32 文字で入力してください");
        bool clash = false;
        if (role < 0) {
            for (const auto& s : sequences) clash = clash || (s.ID != id && s.Name == name);
        } else {
            for (const auto& c : clips) clash = clash || (c.Role == role && c.ID != id && c.Name == name);
        }
        if (clash) return Error(fmt::format("「{}」はすでに使われています", name));
        return {};
    };

    int64_t extraPoses = 0;
    for (const auto& c : clips) {
        TRY(checkIdentity(c.ID, c.Name, c.Role));
        const Preset preset = PresetOf(c.Kind);
        const bool action = preset.Channel == "action";
        // Action clips need a known model; every other kind must have role 0 and gets its models
        // from the event instead.
        if (preset.Kind.empty() || (action && (c.Role < 1 || !roles.contains(c.Role))) || (!action && c.Role != 0))
            return Error(fmt::format("「{}」の種類またはモデルが不正です", c.Name));
        if (c.Ticks < 1 || c.Ticks > kMaxTicks || c.Power < 10 || c.Power > 200 || c.Hue < 0 || c.Hue > 3)
            return Error(fmt::format("「{}」の長さ・強さ・色を確認してください", c.Name));
        if (!c.Keys.empty() && c.Kind != "poses") return Error("ポーズ列専用のコマ情報です");
        if (auto r = checkClipRules(c, sizeOf(roles, c.Role)); !r)
            return base::prefix(r.error(), fmt::format("「{}」", c.Name));
        if (c.Kind == "poses") {
            const int64_t k = int64_t(c.Keys.size());
            if (k < 2 || k > 32) return Error("ポーズ列は 2〜32 コマで作成してください");
            // One tick per key is the least that Retime can share out. The keys' own ticks need
            // not add up to the clip's, since playback scales them.
            if (c.Ticks < k) return Error(fmt::format("「{}」は {} コマ以上にしてください", c.Name, k));
            for (const auto& key : c.Keys) {
                if (!key.Cue.empty() && key.Cue != "anticipation" && key.Cue != "release" && key.Cue != "impact" &&
                    key.Cue != "recovery")
                    return Error("ポーズの合図が不正です");
                if (key.Ticks < 1 || key.Ticks > kMaxTicks) return Error("ポーズの長さが不正です");
            }
            // The first key needs no extra pose, so five keys count as four; CheckModels expects
            // the same number of models.
            extraPoses += k - 1;
        }
    }
    if (extraPoses > kMaxExtraPoses) return Error(fmt::format("登録できる追加ポーズは合計 {} 個までです", kMaxExtraPoses));

    std::vector<std::vector<Event>> resolved;
    resolved.reserve(sequences.size());
    for (const auto& seq : sequences) {
        TRY(checkIdentity(seq.ID, seq.Name, -1));
        static const std::vector<Event> none;
        const auto& events = seq.Events ? *seq.Events : none;
        if (events.size() > kMaxEvents) return Error(fmt::format("演出 1 本につき配置は {} 件までです", kMaxEvents));
        auto r = ResolveEvents(events, lib);
        if (!r) return base::prefix(r.error(), fmt::format("「{}」", seq.Name));
        const std::vector<Event>& out = *r;
        for (size_t i = 0; i < out.size(); ++i) {
            const Event& e = out[i];
            const int number = int(i) + 1;
            // Resolved events keep the order of the stored ones, so equal indices are compared.
            if (exact && (e.Start != events[i].Start || e.Length != events[i].Length))
                return Error(fmt::format("「{}」の配置 {} が合図と一致しません", seq.Name, number));
            const Clip* c = lib.Clip(e.Clip);
            if (!c) return Error(fmt::format("「{}」が参照する素材が見つかりません", seq.Name));
            if (e.Move && !c->CanTravel())
                return Error(fmt::format("「{}」の配置 {} をその場に戻すか、「{}」に移動量を指定してください", seq.Name,
                                         number, c->Name));
            const bool sourced = c->Role == 0;
            // An event of a model's own clip must leave source and target at 0, as the clip's role
            // already names the model. An effect needs both, and each must be a known role.
            if ((!sourced && (e.Source != 0 || e.Target != 0)) ||
                (sourced && (e.Source < 1 || e.Target < 1 || !roles.contains(e.Source) || !roles.contains(e.Target))))
                return Error(fmt::format("「{}」の発生元または対象が不正です", c->Name));
            if (sourced) {
                if (!lib.HasSocket(e.Source, c->Emit))
                    return Error(fmt::format("「{}」の発生元に接続点 {} がありません", c->Name, base::Quote(c->Emit)));
                if (!lib.HasSocket(e.Target, c->Receive))
                    return Error(fmt::format("「{}」の対象に接続点 {} がありません", c->Name, base::Quote(c->Receive)));
            }
            // Only a negative result is an error: 0 means the breath follows no release. The
            // resolved times are passed in, because stored ones may still be out of date.
            if (c->Kind == "breath" && lib.BreathImpact(out, *c, e) < 0)
                return Error(fmt::format("「{}」は放出から命中までを含む長さで配置してください", c->Name));
            // Resolution has bounded start and length, so the end cannot overflow here.
            if (e.Start < 0 || e.Start >= kMaxTicks || e.Length < 0 || e.Length > kMaxTicks || e.End(*c) > kMaxTicks)
                return Error("演出は 0〜60 秒の範囲に収めてください");
            const Lane lane = c->Lane();
            const int64_t end = e.End(*c);
            // Looking only at earlier events tests each pair once. Spans are half-open, so 0 to 10
            // and 10 to 15 may share a lane, while a start at 9 fails. Muted events are not
            // exempt.
            for (size_t j = 0; j < i; ++j) {
                const Clip* oc = lib.Clip(out[j].Clip);
                if (!oc || oc->Lane() != lane) continue;
                if (e.Start < out[j].End(*oc) && out[j].Start < end)
                    return Error(fmt::format("「{}」で {} と {} が重なります", seq.Name, oc->Name, c->Name));
            }
        }
        // out and e refer into *r, so the move has to come after their last use.
        resolved.push_back(std::move(*r));
    }
    return resolved;
}

}  // namespace

// With pose set, "origin" is refused, because poses share the model's origin; a profile may define
// it.
Result<void> checkSockets(const Sockets& sockets, const std::array<int64_t, 3>& size, bool pose) {
    if (sockets.size() > kMaxSockets) return Error("接続点は 16 個までです");
    for (const auto& [name, p] : sockets)
        if (!ValidName(name) || !inside(p, size) || (pose && name == "origin"))
            return Error(fmt::format("接続点 {} の名前または位置が不正です。原点はモデル共通です", base::Quote(name)));
    return {};
}

Result<void> Library::Validate(const Roles& roles) const {
    TRY(check(*this, roles, true));
    return {};
}

Result<void> Library::Resolve(const Roles& roles) {
    // The whole library is checked before anything is written, so a failure leaves every event as
    // it was. Afterwards only Start and Length change. The result has one entry per sequence,
    // empty for a sequence without events, which keeps the indices aligned.
    auto resolved = TRY(check(*this, roles, false));
    if (!Sequences) return {};
    for (size_t s = 0; s < Sequences->size(); ++s) {
        auto& seq = (*Sequences)[s];
        if (!seq.Events) continue;
        for (size_t i = 0; i < seq.Events->size(); ++i) {
            (*seq.Events)[i].Start = resolved[s][i].Start;
            (*seq.Events)[i].Length = resolved[s][i].Length;
        }
    }
    return {};
}

Result<void> Library::CheckModels(const Roles& roles) const {
    int64_t cells = 0;
    for (const auto& c : ClipList()) {
        // Clips with fewer than two keys must have no models.
        const size_t expected = c.Keys.size() >= 2 ? c.Keys.size() - 1 : 0;
        if (c.Models.size() != expected) return Error("ポーズ列のモデル数が一致しません");
        const Size size = sizeOf(roles, c.Role);
        for (const auto& m : c.Models) {
            if (!m || m->Size != size) return Error(fmt::format("「{}」のポーズとモデルの寸法が一致しません", c.Name));
            cells += int64_t(m->Cells.size());
            // The sum runs across all clips and is tested after each model, so the limit applies
            // to the library as a whole.
            if (cells > kMaxPoseCells) return Error("ポーズ列のセル数が上限を超えています");
        }
    }
    return {};
}

}  // namespace kubra::animation
