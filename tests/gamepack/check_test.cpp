/*
 * Checks what the game ZIP reader refuses, and with which message, by starting from input that
 * passes and breaking it in a chosen way. The OpenReview tests work on whole archives, with the
 * manifest changed and encoded again or the entries rebuilt and renamed. The Check tests leave the
 * ZIP out and pass a manifest straight to check. Exact texts are compared, so a case must not
 * disturb anything that is judged earlier, or another message comes first. The passing samples are
 * kept in statics, and tests change copies of them.
 */
#include "gamepack/check.h"

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "support/raw_zip.h"

namespace kubra::gamepack {
namespace {

using namespace testing;

// An actor walking for 12 ticks and an effect of 5 ticks.
const Built& sample() {
    // Built on first use and shared by the tests. The reference is const, so a test has to copy
    // the manifest before it changes anything.
    static const Built b = *build(hero(), {actorTrack(1, 12), effectTrack(2, 5)}, walking);
    return b;
}

// Renames entries in place (names of equal length), for names no writer would write.
std::string renamed(std::string zip, std::string_view from, std::string_view to) {
    // A ZIP holds a name twice, in the local header and in the central directory, and the loop
    // changes both. Equal lengths keep the stored offsets right. The new name must not contain the
    // old one, or the search would find it again without end.
    for (size_t at; (at = zip.find(from)) != std::string::npos;) zip.replace(at, from.size(), to);
    return zip;
}

// Turns success into a plain string too, so a table can list accepted and refused input side by
// side.
std::string messageOf(const std::string& zip) {
    auto r = OpenReview(zip);
    return r ? std::string("ok") : r.error().message();
}

TEST(OpenReview, RefusesBrokenManifests) {
    constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* name;
        // Receives a fresh copy of the passing manifest, so no case sees the change of another.
        std::function<void(Manifest&)> change;
        std::string message;
    };
    // Many cases sit one step past a limit. A cue at tick 12 is too late for a track of 12 ticks,
    // whose last is 11. Frame 2 moved to tick 1 meets frame 1, so frame ticks must rise strictly,
    // while two cues may share a tick. With x at kHuge - 5, adding the width of 40 would overflow
    // int64_t, so the refusal cannot rest on a plain sum.
    const Case cases[] = {
        {"other schema", [](Manifest& m) { m.Schema = "kubra-game/v2"; }, "ゲーム用 ZIP の形式または個数が不正です"},
        {"other rate", [](Manifest& m) { m.Rate = 30; }, "ゲーム用 ZIP の形式または個数が不正です"},
        {"canvas of three numbers", [](Manifest& m) { m.Canvas.push_back(1); }, "ゲーム用 ZIP の形式または個数が不正です"},
        {"no sprites", [](Manifest& m) { m.Sprites.clear(); }, "ゲーム用 ZIP の形式または個数が不正です"},
        {"page name unpadded", [](Manifest& m) { m.Pages[0].File = "atlas/0.png"; }, "ページ 0 の名前・寸法が不正です"},
        {"page too wide", [](Manifest& m) { m.Pages[0].Width = 2049; }, "ページ 0 の名前・寸法が不正です"},
        {"sprite on a missing page", [](Manifest& m) { m.Sprites[3].Page = 1; }, "画像 3 のページがありません"},
        {"sprite past the page", [](Manifest& m) { m.Sprites[0].Region[0] = m.Pages[0].Width; },
         "画像 0 がページまたは画面からはみ出します"},
        {"sprite sum overflows", [](Manifest& m) { m.Sprites[0].Region[0] = kHuge - 5; },
         "画像 0 がページまたは画面からはみ出します"},
        {"sprite size overflows", [](Manifest& m) { m.Sprites[0].Region[3] = kHuge; },
         "画像 0 がページまたは画面からはみ出します"},
        {"crop sum overflows", [](Manifest& m) { m.Sprites[1].Crop[1] = kHuge; },
         "画像 1 がページまたは画面からはみ出します"},
        {"crop ends at 481", [](Manifest& m) { m.Sprites[1].Crop[0] = 481 - m.Sprites[1].Region[2]; },
         "画像 1 がページまたは画面からはみ出します"},
        {"negative crop", [](Manifest& m) { m.Sprites[1].Crop[0] = -1; }, "画像 1 がページまたは画面からはみ出します"},
        {"repeated track id", [](Manifest& m) { m.Tracks[1].ID = 1; }, "トラック 1 が重複しています"},
        {"track of no ticks", [](Manifest& m) { m.Tracks[0].Ticks = 0; }, "トラック 1  /  トラックの ID・尺・先頭コマが不正です"},
        {"first frame late", [](Manifest& m) { m.Tracks[1].Frames[0].Tick = 1; },
         "トラック 2  /  トラックの ID・尺・先頭コマが不正です"},
        {"unknown actor", [](Manifest& m) { m.Tracks[0].Role = 9; }, "トラック 1  /  トラックのモデルが不正です"},
        {"frame on a missing sprite", [](Manifest& m) { m.Tracks[0].Frames[4].Sprite = int64_t(m.Sprites.size()); },
         "トラック 1  /  コマ順・画像番号・原点が不正です"},
        {"frame tick repeated", [](Manifest& m) { m.Tracks[0].Frames[2].Tick = 1; },
         "トラック 1  /  コマ順・画像番号・原点が不正です"},
        {"pivot moves", [](Manifest& m) { m.Tracks[0].Frames[5].Pivot[1] += 1; },
         "トラック 1  /  コマ順・画像番号・原点が不正です"},
        {"actor without hurt", [](Manifest& m) { m.Tracks[0].Frames[3].Hurt.reset(); },
         "トラック 1  /  接地・被弾範囲がありません"},
        {"flat hit", [](Manifest& m) { m.Tracks[0].Frames[3].Hit = Rect{0, 0, 0, 4}; },
         "トラック 1  /  判定範囲の大きさが不正です"},
        {"directions without motion", [](Manifest& m) { m.Tracks[0].Directions = 8; },
         "トラック 1  /  方向と動作 ID が不正です"},
        {"effect in directions",
         [](Manifest& m) { m.Tracks[1].Directions = 4, m.Tracks[1].Motion = 2; }, "トラック 2  /  方向と動作 ID が不正です"},
        {"motion without directions", [](Manifest& m) { m.Tracks[0].Motion = 1; }, "トラック 1  /  方向数の設定がありません"},
        {"pose starts of a generated walk", [](Manifest& m) { m.Tracks[0].PoseStarts = {0, 6}; },
         "トラック 1  /  移動ポーズの先頭または用途が不正です"},
        {"pose starts repeat",
         [](Manifest& m) { m.Tracks[0].Authored = true, m.Tracks[0].PoseStarts = {0, 6, 6}; },
         "トラック 1  /  移動ポーズの時刻が不正です"},
        {"cue past the end", [](Manifest& m) { m.Tracks[0].Cues = {{.Tick = 12, .Cue = "impact"}}; },
         "トラック 1  /  合図の時刻または名前が不正です"},
        {"cues going back",
         [](Manifest& m) { m.Tracks[0].Cues = {{.Tick = 5, .Cue = "release"}, {.Tick = 4, .Cue = "impact"}}; },
         "トラック 1  /  合図の時刻または名前が不正です"},
        {"edge count off by one", [](Manifest& m) { m.Metrics.EdgeFrames += 1; }, "ゲーム用 ZIP の集計と実データが一致しません"},
        {"atlas bytes off", [](Manifest& m) { m.Metrics.AtlasBytes -= 4; }, "ゲーム用 ZIP の集計と実データが一致しません"},
        {"cues at one tick", [](Manifest& m) { m.Tracks[0].Cues = {{.Tick = 4, .Cue = "release"}, {.Tick = 4, .Cue = "impact"}}; },
         "ok"},
    };
    // If the unchanged sample were refused, the refusals below would prove nothing about their
    // changes.
    ASSERT_EQ(messageOf(sample().zip), "ok");
    for (const auto& c : cases) {
        Manifest m = sample().manifest;
        c.change(m);
        EXPECT_EQ(messageOf(withManifest(sample().zip, encoded(m))), c.message) << c.name;
    }
}

TEST(OpenReview, CountsEdgeTicksOfActorsByFrameLength) {
    // The actor's last frame lasts one tick; a sprite that ends exactly at the right border
    // is on the screen and touches its edge.
    Manifest m = sample().manifest;
    // Frame 11 starts at tick 11 and has no successor, so its length comes from the end of the
    // track: 12 − 11 = 1.
    Sprite& s = m.Sprites[size_t(m.Tracks[0].Frames[11].Sprite)];
    // Left edge plus width is now 480, the furthest a sprite may reach; the table above refuses
    // 481.
    s.Crop[0] = 480 - s.Region[2];
    // The stored count is still the old one. The reader counts again from frames and crops, so the
    // new edge tick shows up as a mismatch.
    EXPECT_EQ(messageOf(withManifest(sample().zip, encoded(m))), "ゲーム用 ZIP の集計と実データが一致しません");
    m.Metrics.EdgeFrames += 1;
    EXPECT_EQ(messageOf(withManifest(sample().zip, encoded(m))), "ok");
}

TEST(OpenReview, IgnoresUnknownManifestMembers) {
    std::string text = encoded(sample().manifest);
    // Position 1 is just behind the opening brace, and the trailing comma joins the added text to
    // the first real member.
    text.insert(1, R"("comment":"made by hand","tracks_extra":[1,2],)");
    EXPECT_EQ(messageOf(withManifest(sample().zip, text)), "ok");
}

TEST(OpenReview, RefusesBrokenArchives) {
    const auto es = entries(sample().zip);
    ASSERT_EQ(es.size(), 2u);
    const auto& page = es[0];
    const auto& manifest = es[1];
    std::string many = encoded(sample().manifest);
    struct Case {
        const char* name;
        std::string zip;
        std::string message;
    };
    // One page, 128 fillers and the manifest make 130 entries, one more than 128 pages and a
    // manifest. The fillers are not PNGs, yet the expected message is about surplus entries, so
    // the count is settled before page data matters.
    std::vector<std::pair<std::string, std::string>> crowd = {page};
    for (int i = 1; i < 129; ++i) crowd.push_back({PageFile(i), "x"});
    crowd.push_back(manifest);
    // The case with the manifest first holds the right two entries in the wrong order and is
    // reported as a missing page, so a page has to stand in its place ahead of the manifest. In
    // the path case zz/ and ../ are equally long, as renamed needs. Text after the manifest's
    // closing brace is refused, not ignored.
    const Case cases[] = {
        {"manifest missing", zipOf({page}), "ゲーム用 ZIP のファイルがないか、上限を超えています"},
        {"manifest first", zipOf({manifest, page}), "不足ページ atlas/000.png"},
        {"page under another name", zipOf({{"atlas/007.png", page.second}, manifest}), "不足ページ atlas/000.png"},
        {"page not referenced", zipOf({page, {"atlas/001.png", page.second}, manifest}), "ゲーム用 ZIP のページ数が一致しません"},
        {"unknown member", zipOf({page, manifest, {"notes.txt", "hello"}}), "ゲーム用 ZIP のページ数が一致しません"},
        {"130 entries", zipOf(crowd), "ゲーム用 ZIP に重複または余分な項目があります"},
        {"path escape", renamed(zipOf({page, manifest, {"zz/game.json", "x"}}), "zz/game.json", "../game.json"),
         "ゲーム用 ZIP に重複または余分な項目があります"},
        {"second JSON value", zipOf({page, {"game.json", manifest.second + " {}"}}), "expected one JSON value"},
        {"not JSON", zipOf({page, {"game.json", "PK"}}), ""},
        {"not a ZIP", "game.json", ""},
    };
    for (const auto& c : cases) {
        const std::string got = messageOf(c.zip);
        // These cases fix only that the input is refused, not the wording.
        if (c.message.empty()) EXPECT_NE(got, "ok") << c.name;
        else EXPECT_EQ(got, c.message) << c.name;
    }
}

TEST(OpenReview, RefusesRepeatedNames) {
    // A writer never repeats a name; rename one entry in place to get such a file.
    const auto es = entries(sample().zip);
    // The placeholder differs from the real page name in one character, so the writer takes it.
    // The rename then makes the two names equal in the finished bytes.
    const std::string zip = renamed(zipOf({es[0], {"atlas/00X.png", "x"}, es[1]}), "atlas/00X.png", "atlas/000.png");
    EXPECT_EQ(messageOf(zip), "ゲーム用 ZIP に重複または余分な項目があります");
}

TEST(OpenReview, RefusesAManifestOverItsCap) {
    const auto es = entries(sample().zip);
    std::string text = encoded(sample().manifest);
    // The padding alone is 16 MiB. It goes in as an unknown member, which the reader would
    // otherwise skip, so that size is the only thing wrong.
    text.insert(1, "\"pad\":\"" + std::string(16u << 20, 'x') + "\",");
    // Its header says how large it is: refused on that claim, as a missing one would be.
    base::zip::Writer w;
    ASSERT_TRUE(w.Add(es[0].first, es[0].second, base::zip::Method::Store));
    // Deflate shrinks the long run of one letter to very little, so the cap has to apply to the
    // unpacked size.
    ASSERT_TRUE(w.Add("game.json", text, base::zip::Method::Deflate));
    EXPECT_EQ(messageOf(*w.Finish()), "ゲーム用 ZIP のファイルがないか、上限を超えています");
    // A header that claims a small size is caught while inflating.
    const std::string lying = kubra::testing::RawZip({{.name = es[0].first, .data = es[0].second},
                                      {.name = "game.json", .data = text, .deflate = true, .declaredSize = 100}});
    // The header claims 100 bytes, which passes the first test, so the limit has to be applied
    // again to the bytes that come out. The different message tells which of the two stopped it.
    EXPECT_EQ(messageOf(lying), "ゲーム用 ZIP の内容が大きすぎます");
}

// Eight direction variants of one motion, each a still picture of 60 ticks.
Manifest eightWays(int64_t motion = 10, int64_t count = 8, int64_t directions = 8) {
    // Keeps each result under its three arguments. Callers get the manifest by value, so changing
    // theirs does not spoil the stored one.
    static std::map<std::array<int64_t, 3>, Manifest> made;
    if (auto it = made.find({motion, count, directions}); it != made.end()) return it->second;
    std::vector<Track> tracks;
    for (int64_t d = 0; d < count; ++d) {
        // IDs run up from the motion number, 10–17 for motion 10, so the variant for direction 0
        // has the motion's own number as its ID.
        Track t = actorTrack(motion + d, 60, "attack", "attack");
        t.Motion = motion;
        t.Direction = d;
        t.Directions = directions;
        t.Loop = false;
        tracks.push_back(t);
    }
    auto built = build(hero(), tracks, [](size_t track, int64_t) {
        // Moving the box one pixel for each track gives every direction its own crop, and so its
        // own sprite.
        return std::pair{box(200 + int(track), 100, 30, 60), standing()};
    });
    EXPECT_TRUE(built) << built.error().message();
    return made[{motion, count, directions}] = built->manifest;
}

std::string checked(const Manifest& m) {
    // Runs the manifest rules alone, with no archive or page data behind them.
    auto r = check(m);
    return r ? std::string("ok") : r.error().message();
}

TEST(Check, DirectionVariantsMustAgree) {
    EXPECT_EQ(checked(eightWays()), "ok");
    Manifest shorter = eightWays();
    shorter.Tracks[3].Ticks = 59;
    // Takes one tick and its raw screen out of the totals, so the summary still adds up and only
    // the variants disagree. The boxes stay clear of the border, hence no edge ticks.
    shorter.Metrics.Ticks -= 1, shorter.Metrics.RawBytes -= 518'400, shorter.Metrics.EdgeFrames = 0;
    EXPECT_EQ(checked(shorter), "動作 10 の各方向の内容が揃っていません");
    // Four tracks, each claiming to be one of eight directions.
    EXPECT_EQ(checked(eightWays(10, 4, 8)), "動作 10 の各方向の内容が揃っていません");
    Manifest renamed = eightWays();
    renamed.Tracks[5].Name = "kick";
    EXPECT_EQ(checked(renamed), "動作 10 の各方向の内容が揃っていません");
    Manifest twice = eightWays();
    // Direction 2 now appears twice and direction 4 not at all; the repeat is what gets reported.
    twice.Tracks[4].Direction = 2;
    EXPECT_EQ(checked(twice), "動作 10 の向きが重複しています");
    Manifest headless = eightWays();
    // The totals still include the lost track, yet the message is about the motion, so the groups
    // are judged before the totals.
    headless.Tracks.erase(headless.Tracks.begin());
    EXPECT_EQ(checked(headless), "動作 10 の各方向の内容が揃っていません") << "no direction 0";
}

TEST(Check, ReportsTheLowestFailingMotion) {
    // Two broken groups, the higher id first in the file: the message always names the lower.
    Manifest a = eightWays(20), b = eightWays(10);
    // One odd name breaks each group. Their IDs, 20–27 and 10–17, do not meet, so joining the
    // lists repeats none.
    a.Tracks[2].Name = "other";
    b.Tracks[6].Name = "other";
    Manifest m = a;
    m.Tracks.insert(m.Tracks.end(), b.Tracks.begin(), b.Tracks.end());
    // The frames taken from b count into b's own sprite list. Pointing every frame at one shared
    // sprite makes the joined manifest consistent again.
    m.Sprites = {a.Sprites[0]};
    for (auto& t : m.Tracks)
        for (auto& f : t.Frames) f.Sprite = 0;
    // 16 tracks of 60 ticks make 960. The atlas size needs no change, because the page list is
    // still that of a.
    m.Metrics.Ticks = 960, m.Metrics.RawBytes = 960 * 518'400, m.Metrics.Unique = 1;
    EXPECT_EQ(checked(m), "動作 10 の各方向の内容が揃っていません");
}

TEST(Check, RefusesMoreTicksThanAGameZIPHolds) {
    auto built = build({}, {effectTrack(1, 1)}, [](size_t, int64_t) { return std::pair{box(0, 0, 4, 4), Placement{}}; });
    ASSERT_TRUE(built);
    auto withTracks = [&](int64_t n) {
        Manifest m = built->manifest;
        // The single frame starts at tick 0, so it covers the longer track as it stands.
        m.Tracks[0].Ticks = 3600;
        for (int64_t id = 2; id <= n; ++id) {
            // push_back may take an element of its own vector, even when it has to reallocate.
            m.Tracks.push_back(m.Tracks[0]);
            m.Tracks.back().ID = id;
        }
        // The totals follow the track count, so that a refusal can only come from the limit.
        m.Metrics.Ticks = 3600 * n;
        m.Metrics.RawBytes = 3600 * n * 518'400;
        return m;
    };
    // 5 × 3600 = 18,000 is the limit itself; 6 × 3600 = 21,600 is past it.
    EXPECT_EQ(checked(withTracks(5)), "ok");
    EXPECT_EQ(checked(withTracks(6)), "ゲーム用 ZIP の形式または個数が不正です");
}

}  // namespace
}  // namespace kubra::gamepack
