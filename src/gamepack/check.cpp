/*
 * Opens a game ZIP and accepts it only if its manifest agrees with itself and with the list of
 * entries. OpenReview limits the reader, decodes the manifest, hands it to check and then compares
 * the entry names with the pages. check goes through counts, pages, sprites and tracks, then the
 * direction groups and the totals. That order matters, because sprites index pages and frames
 * index sprites. The first broken rule ends the work with its error.
 */
#include "gamepack/check.h"

#include <map>
#include <set>

namespace kubra::gamepack {

namespace {

bool inRange(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// start ≥ 0, size > 0 and start + size ≤ limit, without forming the sum.
bool spanFits(int64_t start, int64_t size, int64_t limit) {
    // The values come from the file, so start + size could overflow, while limit - start cannot
    // once start lies between 0 and limit. Start 400 and size 100 with limit 480 fail, as 100 >
    // 80.
    return start >= 0 && size > 0 && start <= limit && size <= limit - start;
}

// An absent rectangle passes; checkTrack asks separately for the ones an actor needs.
bool positiveSize(const std::optional<Rect>& r) { return !r || ((*r)[2] > 0 && (*r)[3] > 0); }

}  // namespace

Result<std::string> readEntry(base::zip::Reader& files, std::string_view name, uint64_t limit) {
    // A header that already claims more than the limit is refused before anything is inflated.
    const auto declared = files.DeclaredSize(name);
    if (!files.Has(name) || (declared && *declared > limit))
        return Error("ゲーム用 ZIP のファイルがないか、上限を超えています");
    // The reader stops inflating once an entry passes the limit, whatever its header claims.
    auto bytes = files.Read(name, limit);
    if (!bytes) {
        if (bytes.error().kind() == base::ErrorKind::TooLarge) return Error("ゲーム用 ZIP の内容が大きすぎます");
        return bytes.error();
    }
    return bytes;
}

Result<void> checkTrack(const Track& t, const Manifest& m) {
    // A first frame at tick 0, together with the rising ticks required below, means that each tick
    // of the track is covered by exactly one frame.
    if (!inRange(t.ID, 1, kMaxID) || !inRange(t.Ticks, 1, kMaxTrackTicks) || t.Frames.empty() ||
        t.Frames.front().Tick != 0)
        return Error("トラックの ID・尺・先頭コマが不正です");
    if (!inRange(t.Role, 0, kMaxID) || (t.Role != 0 && !m.Actors.contains(t.Role)))
        return Error("トラックのモデルが不正です");
    const bool actor = t.Role != 0;
    // A track without directions must leave Motion and Direction at 0. In a group, the track with
    // Direction 0 lends its ID as the Motion of all: four variants might share Motion 11 with
    // Direction 0 to 3, and track 11 is then the one with Direction 0.
    if (t.Directions != 0) {
        if (!actor || t.Motion <= 0 || (t.Directions != 4 && t.Directions != 8) ||
            !inRange(t.Direction, 0, t.Directions - 1) || (t.Direction == 0 && t.Motion != t.ID))
            return Error("方向と動作 ID が不正です");
    } else if (t.Motion != 0 || t.Direction != 0) {
        return Error("方向数の設定がありません");
    }
    if (!t.PoseStarts.empty()) {
        if (!actor || !t.Authored || (t.Kind != "walk" && t.Kind != "run") || t.PoseStarts.front() != 0)
            return Error("移動ポーズの先頭または用途が不正です");
        // Starts rise strictly and stay below Ticks: 0, 6, 12 passes for 18 ticks, while 0, 6, 6
        // or a start at 18 fails.
        for (size_t i = 0; i < t.PoseStarts.size(); ++i)
            if ((i > 0 && t.PoseStarts[i] <= t.PoseStarts[i - 1]) || t.PoseStarts[i] >= t.Ticks)
                return Error("移動ポーズの時刻が不正です");
    }
    const int64_t sprites = int64_t(m.Sprites.size());
    for (size_t i = 0; i < t.Frames.size(); ++i) {
        const Frame& f = t.Frames[i];
        if ((i > 0 && f.Tick <= t.Frames[i - 1].Tick) || f.Tick >= t.Ticks || !inRange(f.Sprite, 0, sprites - 1) ||
            f.Pivot != t.Frames.front().Pivot)
            return Error("コマ順・画像番号・原点が不正です");
        if (actor && (!f.Hurt || !f.Ground)) return Error("接地・被弾範囲がありません");
        if (!positiveSize(f.Hit) || !positiveSize(f.Hurt) || !positiveSize(f.Ground))
            return Error("判定範囲の大きさが不正です");
    }
    for (size_t i = 0; i < t.Cues.size(); ++i) {
        const auto& c = t.Cues[i];
        // Cues, unlike frames, may share a tick; they only must not go back in time.
        if ((i > 0 && c.Tick < t.Cues[i - 1].Tick) || !inRange(c.Tick, 0, t.Ticks - 1) || c.Cue.empty())
            return Error("合図の時刻または名前が不正です");
    }
    return {};
}

Result<Report> check(const Manifest& m) {
    const int64_t pages = int64_t(m.Pages.size()), sprites = int64_t(m.Sprites.size());
    if (m.Schema != kSchema || m.Rate != kRate || m.Canvas != std::vector<int64_t>{kScreenWidth, kScreenHeight} ||
        !inRange(pages, 1, kMaxPages) || !inRange(sprites, 1, kMaxSprites) ||
        !inRange(int64_t(m.Tracks.size()), 1, kMaxTracks))
        return Error("ゲーム用 ZIP の形式または個数が不正です");

    Metrics metrics;
    for (int64_t i = 0; i < pages; ++i) {
        const Page& p = m.Pages[size_t(i)];
        if (p.File != PageFile(i) || !inRange(p.Width, 1, kPageSize) || !inRange(p.Height, 1, kPageSize))
            return base::errorf("ページ {} の名前・寸法が不正です", i);
        metrics.AtlasBytes += p.Width * p.Height * 4;
    }
    for (int64_t i = 0; i < sprites; ++i) {
        const Sprite& s = m.Sprites[size_t(i)];
        if (!inRange(s.Page, 0, pages - 1)) return base::errorf("画像 {} のページがありません", i);
        const Page& p = m.Pages[size_t(s.Page)];
        const auto [x, y, w, h] = s.Region;
        // w and h serve both tests because a sprite has the same size on the page and on the
        // screen; only its position differs, Region on the one and Crop on the other.
        if (!spanFits(x, w, p.Width) || !spanFits(y, h, p.Height) || !spanFits(s.Crop[0], w, kScreenWidth) ||
            !spanFits(s.Crop[1], h, kScreenHeight))
            return base::errorf("画像 {} がページまたは画面からはみ出します", i);
    }

    Report report;
    report.Pages = pages;
    std::set<int64_t> ids;
    // Motion id → direction → track; ordered, so the first failing group is always the same.
    std::map<int64_t, std::map<int64_t, const Track*>> groups;
    for (const Track& t : m.Tracks) {
        if (ids.contains(t.ID)) return base::errorf("トラック {} が重複しています", t.ID);
        ids.insert(t.ID);
        // Must come before the loop over the frames below, which uses their sprite indices without
        // another check.
        if (auto r = checkTrack(t, m); !r) return base::prefix(r.error(), fmt::format("トラック {}  /  ", t.ID));
        if (t.Motion != 0 && !groups[t.Motion].emplace(t.Direction, &t).second)
            return base::errorf("動作 {} の向きが重複しています", t.Motion);
        metrics.Ticks += t.Ticks;
        if (t.Role != 0) {
            for (size_t i = 0; i < t.Frames.size(); ++i) {
                const Sprite& s = m.Sprites[size_t(t.Frames[i].Sprite)];
                const bool edge = s.Crop[0] == 0 || s.Crop[1] == 0 || s.Crop[0] + s.Region[2] == kScreenWidth ||
                                  s.Crop[1] + s.Region[3] == kScreenHeight;
                // A frame lasts until the next one or the end of the track: frames at 0 and 3 in a
                // track of 8 ticks count 3 and 5.
                const int64_t end = i + 1 < t.Frames.size() ? t.Frames[i + 1].Tick : t.Ticks;
                if (edge) metrics.EdgeFrames += end - t.Frames[i].Tick;
            }
        }
        report.Tracks.push_back({t.ID, t.Name, t.Kind, t.Role, t.Ticks, t.Motion, t.Direction, t.Directions,
                                 t.Authored});
    }
    // Writers never give more ticks than this; a file that does is not one of ours.
    if (metrics.Ticks > kMaxTotalTicks) return Error("ゲーム用 ZIP の形式または個数が不正です");

    for (const auto& [motion, group] : groups) {
        auto first = group.find(0);
        // Without direction 0 there is nothing to compare with, and the loop breaks before it
        // would dereference the end iterator.
        bool ok = first != group.end();
        for (const auto& [direction, t] : group) {
            if (!ok) break;
            const Track& d0 = *first->second;
            // The directions in a group are distinct and each lies below its track's Directions,
            // so a matching size proves that none is missing: 4 entries with Directions = 4 must
            // be 0, 1, 2 and 3.
            ok = t->Directions == int64_t(group.size()) && t->Role == d0.Role && t->Name == d0.Name &&
                 t->Loop == d0.Loop && t->Kind == d0.Kind && t->Authored == d0.Authored && t->Ticks == d0.Ticks &&
                 t->Cues == d0.Cues && t->PoseStarts == d0.PoseStarts;
        }
        if (!ok) return base::errorf("動作 {} の各方向の内容が揃っていません", motion);
    }

    metrics.Unique = sprites;
    metrics.RawBytes = metrics.Ticks * kFrameBytes;
    // Builder counts these totals while it writes, so a change to how either side counts must be
    // made in both.
    if (metrics != m.Metrics) return Error("ゲーム用 ZIP の集計と実データが一致しません");
    report.Metrics = metrics;
    return report;
}

Result<Review> OpenReview(std::string zipBytes) {
    // Room for the manifest and every page at its cap; each read is capped on its own too.
    const base::zip::Limits limits{.total = kMaxManifestBytes + uint64_t(kMaxPages) * kMaxPageBytes};
    auto files = base::zip::Reader::Open(std::move(zipBytes), limits);
    if (!files) {
        // Names that repeat or escape, and entries that cannot be read plainly, are never
        // members of a game ZIP.
        if (files.error().kind() == base::ErrorKind::Unsafe)
            return Error("ゲーム用 ZIP に重複または余分な項目があります");
        return files.error();
    }
    if (files->Count() > kMaxEntries) return Error("ゲーム用 ZIP に重複または余分な項目があります");
    Review review(std::move(*files));
    const std::string text = TRY(readEntry(review.files_, kManifestName, kMaxManifestBytes));
    // Unknown members are tolerated, so a manifest with additional fields still opens.
    TRY(json::DecodeOne(text, review.manifest_, {.allowUnknownMembers = true}));
    review.report_ = TRY(check(review.manifest_));
    const auto& names = review.files_.Names();
    // The manifest was read above, so it is one of the names. With one name more than there are
    // pages, and the pages matched in order below, there is no room for another entry.
    if (names.size() != review.manifest_.Pages.size() + 1) return Error("ゲーム用 ZIP のページ数が一致しません");
    // Pages come first and in order, so the manifest is the last entry.
    for (size_t i = 0; i < review.manifest_.Pages.size(); ++i) {
        const std::string& file = review.manifest_.Pages[i].File;
        if (names[i] != file) return base::errorf("不足ページ {}", file);
    }
    return review;
}

}  // namespace kubra::gamepack
