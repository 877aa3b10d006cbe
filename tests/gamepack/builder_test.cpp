/*
 * Drives the atlas builder with scripted pictures and checks the archive, manifest and error texts
 * that come out. Many tests hand the build fixture a lambda that returns a picture and a placement
 * for a track index and a tick. The others call Builder::New, then Add for each tick, then Finish
 * themselves, to reach the sprite key hook or a refused call. The builder's Finish has to come
 * before the writer's, since the last entries still go into that writer. Several archives are also
 * passed to OpenReview, which ties what the builder writes to what the reader accepts.
 */
#include "gamepack/builder.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/png.h"
#include "gamepack/check.h"
#include "fixtures.h"

namespace kubra::gamepack {
namespace {

using namespace testing;

// Finds the page by the name PageFile gives, not by its position, so it does not depend on the
// order of the entries.
base::Image pageOf(const std::string& zip, int64_t index) {
    for (const auto& [name, data] : entries(zip))
        if (name == PageFile(index)) return *base::DecodePNG(data);
    // ADD_FAILURE records the failure without leaving the function. A fatal assertion is no choice
    // here, because gtest allows those only in functions that return void.
    ADD_FAILURE() << "no page " << index;
    return {};
}

TEST(Builder, WritesPagesFirstAndACompactManifestLast) {
    auto built = build(hero(), {actorTrack(1, 12), effectTrack(2, 5)}, walking);
    ASSERT_TRUE(built) << built.error().message();
    const auto es = entries(built->zip);
    ASSERT_EQ(es.size(), 2u);
    EXPECT_EQ(es[0].first, "atlas/000.png");
    EXPECT_EQ(es[1].first, "game.json");
    EXPECT_EQ(es[1].second, encoded(built->manifest)) << "the manifest is the compact encoding, no newline";
    EXPECT_EQ(es[1].second.back(), '}');

    const Manifest& m = built->manifest;
    EXPECT_EQ(m.Schema, "kubra-game/v1");
    // 12 actor ticks plus 5 effect ticks.
    EXPECT_EQ(m.Metrics.Ticks, 17);
    // A raw tick is a whole 480 × 270 screen at 4 bytes a pixel, which is 518,400 bytes.
    EXPECT_EQ(m.Metrics.RawBytes, 17 * 518'400);
    EXPECT_EQ(m.Metrics.Unique, int64_t(m.Sprites.size()));
    ASSERT_EQ(m.Pages.size(), 1u);
    // This counts the decoded page with its margins, not the length of the PNG.
    EXPECT_EQ(m.Metrics.AtlasBytes, m.Pages[0].Width * m.Pages[0].Height * 4);
    // Every walking tick moves the picture: 12 sprites and 12 frames.
    EXPECT_EQ(m.Tracks[0].Frames.size(), 12u);
    // Crop is where the trimmed picture stood on the screen. Region is x, y, width and height on
    // the page, and starts at 1 because the page keeps a margin of one pixel.
    EXPECT_EQ(m.Sprites[0].Crop, (std::array<int64_t, 2>{100, 120}));
    EXPECT_EQ(m.Sprites[0].Region, (std::array<int64_t, 4>{1, 1, 40, 80}));
    // Left edge 1, width 40 and a gap of 2 put the next sprite at 43.
    EXPECT_EQ(m.Sprites[1].Region, (std::array<int64_t, 4>{43, 1, 40, 80})) << "sprites lie two pixels apart";

    auto review = OpenReview(built->zip);
    ASSERT_TRUE(review) << review.error().message();
    EXPECT_EQ(review->Report().Metrics, m.Metrics);
    EXPECT_EQ(review->Report().Tracks.size(), 2u);
}

TEST(Builder, IdenticalTicksShareOneSpriteAndOneFrame) {
    Track still = actorTrack(1, 60, "idle", "idle");
    // The lambda ignores both arguments, so all 60 ticks are equal in picture and placement and
    // one frame can stand for the whole track.
    auto built = build(hero(), {still}, [](size_t, int64_t) { return std::pair{box(200, 100, 30, 90), standing()}; });
    ASSERT_TRUE(built) << built.error().message();
    ASSERT_EQ(built->manifest.Sprites.size(), 1u);
    ASSERT_EQ(built->manifest.Tracks[0].Frames.size(), 1u);
    EXPECT_EQ(built->manifest.Tracks[0].Frames[0].Tick, 0);
    // A frame names the tick it starts at, not how long it lasts, so the total has to come from
    // the track's length.
    EXPECT_EQ(built->manifest.Metrics.Ticks, 60);
}

// Every sprite under one key: only a byte compare tells them apart.
SpriteKey sameKey(std::string_view) { return {7, 7}; }

TEST(Builder, SpritesSharingAKeyStayApartAndMatchOnlyTheirOwnBytes) {
    // Pictures with the same bounds that differ in one pixel. On one page: two pictures in
    // turn. Across pages: 30 full-screen pictures (a page holds 28), then the first and the
    // last again, so that a hit on a written page must be told apart too.
    auto corners = [](int n) {
        // The two grey corners hold the bounds at 480 × 270 whatever n is, so trimming cannot tell
        // the pictures apart. Only the third pixel depends on n, in both column and green value;
        // with n up to 29 the green reaches 232 and still fits a byte.
        base::Image img(480, 270);
        img.set(0, 0, {90, 90, 90, 255});
        img.set(479, 269, {90, 90, 90, 255});
        img.set(1 + n, 100, {200, uint8_t(n * 8), 40, 255});
        return img;
    };
    struct Case {
        const char* what;
        int64_t ticks;
        std::function<base::Image(int64_t)> picture;
        std::vector<int64_t> sprites;  // the sprite of each frame
        size_t pages;
    };
    const Case cases[] = {
        {"one page", 5,
         [](int64_t tick) {
             base::Image img = box(50, 60, 30, 40);
             // Column 65, row 80 lies inside the box (columns 50–79, rows 60–99), so the bytes
             // change while the trimmed size and position stay the same.
             if (tick % 2) img.set(65, 80, {40, 200, 40, 255});
             return img;
         },
         {0, 1, 0, 1, 0}, 1},
        {"two pages", 32, [&](int64_t tick) { return corners(tick < 30 ? int(tick) : tick == 30 ? 0 : 29); },
         [] {
             // Ticks 0–29 each bring a new picture. Tick 30 shows picture 0 again, stored on the
             // first page, and tick 31 picture 29, stored on the second, since pictures 0–27 fill
             // the first.
             std::vector<int64_t> v;
             for (int64_t i = 0; i < 30; ++i) v.push_back(i);
             v.push_back(0);
             v.push_back(29);
             return v;
         }(),
         2},
    };
    for (const Case& c : cases) {
        auto run = [&](bool forced) -> Built {
            base::zip::Writer w;
            auto b = Builder::New(w, hero(), {actorTrack(1, c.ticks)});
            EXPECT_TRUE(b);
            // The key function has to be swapped before the first Add, or sprites stored earlier
            // would lie under keys that the new function does not give.
            if (forced) b->useSpriteKey(sameKey);
            for (int64_t t = 0; t < c.ticks; ++t) EXPECT_TRUE(b->Add(c.picture(t), standing()));
            EXPECT_TRUE(b->Finish());
            // Braced initialisers run from left to right, so the writer is closed before the
            // manifest is copied out.
            return {*w.Finish(), b->Manifest()};
        };
        const Built forced = run(true), plain = run(false);
        EXPECT_EQ(forced.manifest.Pages.size(), c.pages) << c.what;
        const auto& frames = forced.manifest.Tracks[0].Frames;
        std::vector<int64_t> got;
        // Neighbouring ticks never show the same picture here, so every tick opens a frame and the
        // list has one entry for each tick.
        for (const Frame& f : frames) got.push_back(f.Sprite);
        EXPECT_EQ(got, c.sprites) << c.what;
        // The key decides nothing about the result: the archive is the same byte for byte.
        EXPECT_EQ(forced.zip, plain.zip) << c.what;
    }
}

TEST(Builder, ReusesSpritesAcrossTracksAndSplitsFramesOnPlacement) {
    // Ticks alternate between two pictures; the second track moves its hand socket at tick 2.
    auto render = [](size_t track, int64_t tick) {
        Placement p = standing();
        // The lambda gets the track's index in the list, counted from 0, so 1 means the track with
        // ID 2.
        if (track == 1 && tick >= 2) p.Sockets["hand"] = {13, -30};
        return std::pair{tick % 2 ? box(10, 10, 20, 20) : box(300, 50, 60, 60), p};
    };
    auto built = build(hero(), {actorTrack(1, 4), actorTrack(2, 4, "run", "run")}, render);
    ASSERT_TRUE(built) << built.error().message();
    const Manifest& m = built->manifest;
    EXPECT_EQ(m.Sprites.size(), 2u);
    ASSERT_EQ(m.Tracks[1].Frames.size(), 4u);
    // Tick 2 shows the even picture, which the first track already stored at its tick 0. The
    // second track points at that sprite instead of adding its own.
    EXPECT_EQ(m.Tracks[1].Frames[2].Sprite, m.Tracks[0].Frames[0].Sprite);
    EXPECT_EQ(m.Tracks[1].Frames[2].Sockets.at("hand"), (Pixel{13, -30}));
    // The same picture elsewhere on the screen is another sprite.
    auto moved = build(hero(), {actorTrack(1, 2)}, [](size_t, int64_t tick) {
        // The left edge is 10, then 11. The trimmed pixels are equal, but the crop differs, and it
        // is stored with the sprite.
        return std::pair{box(10 + int(tick), 10, 20, 20), standing()};
    });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->manifest.Sprites.size(), 2u);
}

TEST(Builder, SameInputGivesTheSameBytes) {
    auto a = build(hero(), {actorTrack(1, 30), effectTrack(2, 10)}, walking);
    auto b = build(hero(), {actorTrack(1, 30), effectTrack(2, 10)}, walking);
    ASSERT_TRUE(a && b);
    // Comparing whole archives also catches differences outside the pixels, such as entry order or
    // timestamps.
    EXPECT_EQ(a->zip, b->zip);
}

TEST(Builder, StoresStraightAlphaOnThePage) {
    // Premultiplied red 64 at alpha 128 is straight red 128; alpha 0 stays clear.
    auto built = build({}, {effectTrack(1, 1)}, [](size_t, int64_t) {
        base::Image img = box(5, 5, 3, 1, {64, 10, 255, 128});
        // Clearing the middle pixel leaves the trimmed width at 3, with a transparent pixel
        // between two visible ones.
        img.set(6, 5, {0, 0, 0, 0});
        return std::pair{img, Placement{.Pivot = {240, 135}}};
    });
    ASSERT_TRUE(built) << built.error().message();
    const base::Image page = pageOf(built->zip, 0);
    // Screen pixel (5, 5) lands at (1, 1) on the page. Dividing out the alpha gives 10 × 255 / 128
    // ≈ 19.9 for green, stored as 20, and 255 × 255 / 128 ≈ 508 for blue, which is capped at 255.
    EXPECT_EQ(page.at(1, 1), (base::RGBA{128, 20, 255, 128}));
    EXPECT_EQ(page.at(2, 1), (base::RGBA{0, 0, 0, 0}));
    EXPECT_EQ(page.at(3, 1), (base::RGBA{128, 20, 255, 128}));
}

TEST(Builder, EmptyTicksOfEffectsStoreOnePixelAndOfActorsFail) {
    // A fully transparent screen has no bounds to trim to, so one pixel at crop (0, 0) takes its
    // place, and the three equal ticks share it.
    auto effect = build({}, {effectTrack(1, 3)}, [](size_t, int64_t) { return std::pair{base::Image(480, 270), Placement{}}; });
    ASSERT_TRUE(effect) << effect.error().message();
    ASSERT_EQ(effect->manifest.Sprites.size(), 1u);
    EXPECT_EQ(effect->manifest.Sprites[0].Region, (std::array<int64_t, 4>{1, 1, 1, 1}));
    EXPECT_EQ(effect->manifest.Sprites[0].Crop, (std::array<int64_t, 2>{0, 0}));
    EXPECT_TRUE(OpenReview(effect->zip));

    auto actor = build(hero(), {actorTrack(1, 5, "歩き")}, [](size_t, int64_t tick) {
        // Only tick 3 is blank. The message has to name the track and that tick, counted from 0.
        return std::pair{tick == 3 ? base::Image(480, 270) : box(10, 10, 5, 5), standing()};
    });
    ASSERT_FALSE(actor);
    EXPECT_EQ(actor.error().message(), "「歩き」の 3 コマ目にモデルがありません");
}

TEST(Builder, CountsTicksThatTouchTheScreenBorder) {
    auto built = build(hero(), {actorTrack(1, 4), effectTrack(2, 2)}, [](size_t track, int64_t tick) {
        // The actor's box stands at x = 100, 0, 440, 100, so ticks 1 and 2 touch the left and
        // right borders and give 2. The effect stays at x = 0 for both its ticks and would raise
        // the count to 4 if it were included.
        const int x = tick == 1 ? 0 : tick == 2 ? 440 : 100;  // 440 + 40 reaches column 479
        return std::pair{box(track == 1 ? 0 : x, 100, 40, 40), standing()};
    });
    ASSERT_TRUE(built) << built.error().message();
    EXPECT_EQ(built->manifest.Metrics.EdgeFrames, 2) << "effect tracks never count";
    EXPECT_TRUE(OpenReview(built->zip));
}

TEST(Builder, FullScreenSpritesFillPagesOfTwentyEight) {
    // 29 different full-screen pictures: four a shelf, seven shelves a page.
    auto built = build({}, {effectTrack(1, 29)}, [](size_t, int64_t tick) {
        // Blue carries the tick, so the 29 pictures differ in their bytes but not in size.
        base::Image img = box(0, 0, 480, 270, {0, 0, uint8_t(tick), 255});
        return std::pair{img, Placement{.Pivot = {240, 135}}};
    });
    ASSERT_TRUE(built) << built.error().message();
    const Manifest& m = built->manifest;
    ASSERT_EQ(m.Pages.size(), 2u);
    // Four widths, three gaps of 2 and a margin of 1 on both sides: 1920 + 6 + 2 = 1928. The
    // height follows in the same way: 7 × 270 + 6 × 2 + 2 = 1904.
    EXPECT_EQ(m.Pages[0].Width, 1928);
    EXPECT_EQ(m.Pages[0].Height, 1904);
    // Sprite 4 opens the second shelf, at 1 + 270 + 2 = 273.
    EXPECT_EQ(m.Sprites[4].Region, (std::array<int64_t, 4>{1, 273, 480, 270}));
    EXPECT_EQ(m.Sprites[27].Page, 0);
    EXPECT_EQ(m.Sprites[28].Page, 1);
    EXPECT_EQ(m.Pages[1].Width, 482);
    EXPECT_TRUE(OpenReview(built->zip));
}

TEST(Builder, ANewPageStartsTransparent) {
    // Page 0 is filled with opaque screens. Page 1 gets one more screen and then a ring whose
    // hole and gutter lie where page 0 had opaque pixels.
    auto built = build({}, {effectTrack(1, 30)}, [](size_t, int64_t tick) {
        // Ticks 0–27 fill page 0 and tick 28 goes to page 1. Red carries the tick, so that no
        // screen is taken for a repeat.
        if (tick < 29) return std::pair{box(0, 0, 480, 270, {uint8_t(tick), 0, 0, 255}), Placement{}};
        base::Image ring = box(0, 0, 10, 10, {0, 255, 0, 255});
        ring.fillRect(3, 3, 7, 7, {});
        return std::pair{ring, Placement{}};
    });
    ASSERT_TRUE(built) << built.error().message();
    ASSERT_EQ(built->manifest.Sprites[29].Region, (std::array<int64_t, 4>{483, 1, 10, 10}));
    const base::Image page = pageOf(built->zip, 1);
    // The ring ends the page: 483 + 10 + 1 = 494. The height follows the taller screen, 270 + 2.
    ASSERT_EQ(page.Width, 494);
    ASSERT_EQ(page.Height, 272);
    EXPECT_EQ(page.at(483, 1), (base::RGBA{0, 255, 0, 255}));
    // This is the ring's own pixel (5, 4). On page 0 the second screen covers columns 483–962, so
    // the three spots tested here were opaque there.
    EXPECT_EQ(page.at(488, 5).A, 0) << "the ring's hole carries a pixel of the previous page";
    EXPECT_EQ(page.at(493, 5).A, 0) << "the gutter carries a pixel of the previous page";
    EXPECT_EQ(page.at(483, 20).A, 0) << "below the ring carries a pixel of the previous page";
}

TEST(Builder, RefusesBadTracks) {
    struct Case {
        const char* name;
        std::vector<Track> tracks;
        const char* message;
    };
    Track framed = actorTrack(1, 4);
    // The builder makes the frames itself, so a track that arrives with some is refused.
    framed.Frames.push_back({});
    Track stranger = actorTrack(1, 4);
    stranger.Role = 2;
    std::vector<Track> over, full;
    // 5 × 3600 is exactly the total of 18,000. One tick more has to come as a sixth track, because
    // 3600 is also the limit for a single track and would be reported first.
    for (int64_t i = 1; i <= 5; ++i) full.push_back(effectTrack(i, 3600));
    over = full;
    over.push_back(effectTrack(6, 1));
    const Case cases[] = {
        {"id 0", {effectTrack(0, 4)}, "ゲーム用の動作・演出が不正です"},
        {"repeated id", {effectTrack(3, 4), effectTrack(3, 4)}, "ゲーム用の動作・演出が不正です"},
        {"no ticks", {effectTrack(1, 0)}, "ゲーム用の動作・演出が不正です"},
        {"too long", {effectTrack(1, 3601)}, "ゲーム用の動作・演出が不正です"},
        {"frames given", {framed}, "ゲーム用の動作・演出が不正です"},
        {"unknown actor", {stranger}, "ゲーム用のモデルが見つかりません"},
        {"no tracks", {}, "ゲーム用 ZIP は合計 1〜18000 コマで出力してください"},
        {"18,001 ticks", over, "ゲーム用 ZIP は合計 1〜18000 コマで出力してください"},
    };
    for (const auto& c : cases) {
        base::zip::Writer w;
        auto b = Builder::New(w, hero(), c.tracks);
        ASSERT_FALSE(b) << c.name;
        EXPECT_EQ(b.error().message(), c.message) << c.name;
    }
    base::zip::Writer w;
    EXPECT_TRUE(Builder::New(w, hero(), full)) << "18,000 ticks are allowed";
}

TEST(Builder, RefusesCallsOutOfOrder) {
    base::zip::Writer w;
    auto b = Builder::New(w, hero(), {actorTrack(1, 2)});
    ASSERT_TRUE(b);
    const base::Image wide(481, 270);
    // A refused picture must not use up a tick: the track has two, and two good Adds still fit
    // after these calls.
    EXPECT_EQ(b->Add(wide, standing()).error().message(), "描画サイズが不正です");
    EXPECT_EQ(b->Add(base::Image(), standing()).error().message(), "描画サイズが不正です");
    ASSERT_TRUE(b->Add(box(1, 1, 3, 3), standing()));
    // An early Finish fails but leaves the builder open, as the Add after it shows.
    EXPECT_EQ(b->Finish().error().message(), "ゲーム用の出力コマ数が一致しません");
    ASSERT_TRUE(b->Add(box(1, 1, 3, 3), standing()));
    EXPECT_EQ(b->Add(box(1, 1, 3, 3), standing()).error().message(), "ゲーム用コマが多すぎます");
    ASSERT_TRUE(b->Finish());
    EXPECT_EQ(b->Finish().error().message(), "ゲーム用の出力コマ数が一致しません");
    EXPECT_EQ(b->Add(box(1, 1, 3, 3), standing()).error().message(), "ゲーム用コマが多すぎます");
    // One page and the manifest: the refused second Finish added no further entry.
    EXPECT_EQ(w.Count(), 2u);
}

TEST(Builder, StopsBeforeA129thPage) {
    // 28 full-screen sprites fill a page; 128 × 28 of them fill every page there may be.
    // Only the corners are drawn, which keeps the pages cheap to compress.
    constexpr int64_t kFull = 128 * 28;
    auto corners = [](int64_t n) {
        base::Image img(480, 270);
        // Spreading n over red and green keeps all the pictures apart, where a single byte would
        // repeat after 256. Colouring all four corners holds the bounds at the full screen.
        const base::RGBA c{uint8_t(n), uint8_t(n >> 8), 7, 255};
        img.set(0, 0, c), img.set(479, 0, c), img.set(0, 269, c), img.set(479, 269, c);
        return img;
    };
    std::vector<Track> tracks;
    // 2 × 1793 = 3586 ticks: 3584 for new pictures, one for the repeat and one for the picture
    // that would need another page. With fewer, the last Add would fail for want of ticks instead.
    for (int64_t i = 0; i < 2; ++i) tracks.push_back(effectTrack(i + 1, 1793));
    base::zip::Writer w;
    auto b = Builder::New(w, {}, tracks);
    ASSERT_TRUE(b);
    for (int64_t n = 0; n < kFull; ++n) ASSERT_TRUE(b->Add(corners(n), {})) << n;
    ASSERT_TRUE(b->Add(corners(0), {})) << "a known picture needs no page";
    auto r = b->Add(corners(kFull), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "アトラスが 128 枚を超えます。演出を分けてください");

    base::zip::Writer w2;
    // 1793 + 1792 = 3585 ticks, which 3584 new pictures and one repeat use up exactly, as Finish
    // demands. This fixes the limit from the other side: page 128 itself is allowed.
    auto exact = Builder::New(w2, {}, {effectTrack(1, 1793), effectTrack(2, 1792)});
    ASSERT_TRUE(exact);
    for (int64_t n = 0; n < kFull; ++n) ASSERT_TRUE(exact->Add(corners(n), {})) << n;
    ASSERT_TRUE(exact->Add(corners(5), {}));
    ASSERT_TRUE(exact->Finish());
    EXPECT_EQ(exact->Manifest().Pages.size(), 128u);
    EXPECT_TRUE(OpenReview(*w2.Finish())) << "128 full pages are a valid game ZIP";
}

}  // namespace
}  // namespace kubra::gamepack
