/*
 * Checks how a packed archive is turned back into pictures and a report. Cases build a small
 * archive from a render callback, pass it to Inspect and compare pixels, regions or error texts
 * with values worked out from that callback. A tick of 0 or more asks for that exact frame, -1
 * asks for a sheet of moments, and track 0 with -1 checks the archive without drawing. Cases for
 * damaged archives take a good one apart, change its entries and pack it again. The multi-page
 * cases share one archive and use a single worker's result as the reference for larger worker
 * counts.
 */
#include "gamepack/sheet.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/png.h"
#include "fixtures.h"

namespace kubra::gamepack {
namespace {

using namespace testing;

// Reports are compared as JSON text, so a difference in any encoded field fails the case. The
// result is dereferenced unchecked, so encoding has to succeed.
std::string encodedReport(const Report& r) { return *json::Encode(r); }

// Drops the labels, for cases that are about the spacing of the ticks alone.
std::vector<int64_t> ticksOf(const std::vector<Moment>& ms) {
    std::vector<int64_t> out;
    for (const auto& m : ms) out.push_back(m.Tick);
    return out;
}

TEST(Moments, SpreadOverTheTrackOrFollowTheCues) {
    Track walk = actorTrack(1, 48);
    // Nine moments at i * 48 / 9, rounded down: i = 4 gives 21 and i = 8 gives 42. A loop stops
    // short of its last tick.
    EXPECT_EQ(ticksOf(moments(walk)), (std::vector<int64_t>{0, 5, 10, 16, 21, 26, 32, 37, 42}));
    Track once = actorTrack(1, 4);
    once.Loop = false;
    // With fewer ticks than moments, each tick appears once and none is repeated.
    EXPECT_EQ(ticksOf(moments(once)), (std::vector<int64_t>{0, 1, 2, 3}));
    Track one = actorTrack(1, 1);
    one.Loop = false;
    EXPECT_EQ(ticksOf(moments(one)), (std::vector<int64_t>{0}));

    // Anticipation 6, release 18, impact 24 and recovery 36 of event 0 are the four phases that
    // count here.
    Track attack = actorTrack(1, 54, "attack", "attack");
    attack.Loop = false;
    // A stray release before the first anticipation, and cues of another event, are skipped.
    attack.Cues = {{.Tick = 2, .Event = 0, .Cue = "release"},  {.Tick = 6, .Event = 0, .Cue = "anticipation"},
                   {.Tick = 10, .Event = 1, .Cue = "release"}, {.Tick = 18, .Event = 0, .Cue = "release"},
                   {.Tick = 24, .Event = 0, .Cue = "impact"},  {.Tick = 36, .Event = 0, .Cue = "recovery"}};
    // HOLD and FLIGHT are the ticks just before a cue: 18 - 1 = 17 and 24 - 1 = 23. END is the
    // last tick, 54 - 1 = 53.
    const std::vector<Moment> nine = {{0, "START"},   {8, "ANTICIPATION"}, {17, "HOLD"},     {18, "RELEASE"}, {23, "FLIGHT"},
                                      {24, "IMPACT"}, {28, "SUSTAIN"},     {36, "RECOVER"},  {53, "END"}};
    EXPECT_EQ(moments(attack), nine);
    attack.Directions = 8;
    // A track with eight directions gets six moments instead of nine, and START moves from tick 0
    // to the anticipation cue at 6.
    const std::vector<Moment> six = {{6, "START"}, {17, "HOLD"}, {18, "RELEASE"}, {24, "IMPACT"}, {36, "RECOVER"}, {53, "END"}};
    EXPECT_EQ(moments(attack), six);
    // Without all four phases in order the track is spread evenly (six for a variant).
    attack.Cues.pop_back();
    // Removing the recovery cue breaks the set of phases. Six moments then fall at i * 53 / 5,
    // rounded down: 10.6 becomes 10 and 31.8 becomes 31. The track does not loop, so its last tick
    // 53 is included.
    EXPECT_EQ(ticksOf(moments(attack)), (std::vector<int64_t>{0, 10, 21, 31, 42, 53}));
}

// Undoes the premultiplication with rounding, so rendered pictures can be compared byte for byte
// with what Inspect returns. A red of 32 at alpha 128 becomes (32 * 255 + 64) / 128 = 64. Alpha 0
// gives colour 0, which also avoids dividing by zero, and the cap at 255 keeps a colour larger
// than its alpha from wrapping.
base::Image straight(const base::Image& premultiplied) {
    base::Image out = premultiplied;
    for (size_t i = 0; i < out.Pix.size(); i += 4) {
        const int a = out.Pix[i + 3];
        for (int c = 0; c < 3; ++c)
            out.Pix[i + c] = a == 0 ? 0 : uint8_t(std::min(255, (out.Pix[i + c] * 255 + a / 2) / a));
    }
    return out;
}

// A walk whose ticks differ in colour and place, with soft edges.
std::pair<base::Image, Placement> softWalk(size_t, int64_t tick) {
    // Position and red both follow the tick, so a frame taken from the wrong tick cannot match.
    // Red is 4 * tick and fits a byte up to tick 63; the longest track drawn with this has 60
    // ticks.
    base::Image img = box(150 + 3 * int(tick), 100, 50, 90, {uint8_t(4 * tick), 90, 200, 255});
    // The top four rows are half transparent, which makes the comparison cover the alpha
    // conversion as well as opaque pixels.
    img.fillRect(150 + 3 * int(tick), 100, 200 + 3 * int(tick), 104, {32, 10, 60, 128});
    return {img, standing()};
}

TEST(Inspect, DrawsTheExactFrameAsRendered) {
    auto built = build(hero(), {actorTrack(1, 20), effectTrack(2, 3)}, softWalk);
    ASSERT_TRUE(built) << built.error().message();
    // The first tick, one in the middle and the last of the 20.
    for (int64_t tick : {0, 7, 19}) {
        auto got = Inspect(built->zip, 1, tick);
        ASSERT_TRUE(got) << got.error().message();
        ASSERT_TRUE(got->Image);
        EXPECT_EQ(got->Image->Pix, straight(softWalk(0, tick).first).Pix) << "tick " << tick;
        ASSERT_EQ(got->Report.Samples.size(), 1u);
        EXPECT_EQ(got->Report.Samples[0].Tick, tick);
        // An exact frame fills the whole 480 × 270 screen, without the margins and header of a
        // sheet cell.
        EXPECT_EQ(got->Report.Samples[0].Region, (std::array<int64_t, 4>{0, 0, 480, 270}));
        EXPECT_EQ(got->Report.Samples[0].Hurt, standing().Hurt);
    }
    // An effect tick with nothing drawn is a transparent screen.
    auto empty = build({}, {effectTrack(1, 2)}, [](size_t, int64_t) { return std::pair{base::Image(480, 270), Placement{}}; });
    ASSERT_TRUE(empty);
    auto blank = Inspect(empty->zip, 1, 0);
    ASSERT_TRUE(blank) << blank.error().message();
    EXPECT_EQ(blank->Image->Pix, base::Image(480, 270).Pix);
}

// Follows one sheet from its overall size down to single pixels. The area U covers the whole
// track, not just the moments shown: the last moment is tick 42, yet the width counts the sweep up
// to tick 47, 3 * 47 + 50 = 191.
TEST(Inspect, LaysOutASheetOfMoments) {
    auto built = build(hero(), {actorTrack(1, 48)}, softWalk);
    ASSERT_TRUE(built) << built.error().message();
    auto got = Inspect(built->zip, 1, -1);
    ASSERT_TRUE(got) << got.error().message();
    // The walk sweeps 3 × 47 pixels: U is 191 × 90, cells 207 × 127 in 3 columns, 3 rows.
    ASSERT_TRUE(got->Image);
    // Each cell is followed by a 3 pixel gap, with one more gap in front: 3 * 210 + 3 = 633 wide
    // and 3 * 130 + 3 = 393 high.
    EXPECT_EQ(got->Image->Width, 3 * (207 + 3) + 3);
    EXPECT_EQ(got->Image->Height, 3 * (127 + 3) + 3);
    ASSERT_EQ(got->Report.Samples.size(), 9u);
    EXPECT_EQ(got->Report.Samples[4].Tick, 21);
    // Sample 4 is the middle cell of the 3 by 3 grid, so it starts one cell and two gaps in: 3 +
    // 207 + 3 = 213 across and 3 + 127 + 3 = 133 down.
    EXPECT_EQ(got->Report.Samples[4].Region, (std::array<int64_t, 4>{213, 133, 207, 127}));
    // Three probes for three backgrounds: the gap at the corner, the picture area of the middle
    // cell just below its 24 header rows, and the header itself one row down.
    EXPECT_EQ(got->Image->at(0, 0), (base::RGBA{11, 15, 23, 255}));
    EXPECT_EQ(got->Image->at(214, 158), (base::RGBA{37, 46, 61, 255}));
    EXPECT_EQ(got->Image->at(214, 134), (base::RGBA{23, 30, 43, 255}));
    // Tick 21 shows the box at screen x 213; U starts at screen x 150, so in the cell at +8.
    const int boxX = 213 + 8 + (150 + 63 - 150), boxY = 133 + 24 + 5;
    // Red is 4 * 21 = 84. Going 20 rows down skips the half transparent strip, and the next probe,
    // one pixel to the left, must already be background.
    EXPECT_EQ(got->Image->at(boxX, boxY + 20), (base::RGBA{84, 90, 200, 255}));
    EXPECT_EQ(got->Image->at(boxX - 1, boxY + 20), (base::RGBA{37, 46, 61, 255}));
}

// Asking for one direction brings the whole group onto the sheet. Rows are moments and columns are
// directions.
TEST(Inspect, PutsDirectionsSideBySide) {
    std::vector<Track> tracks;
    for (int64_t d = 0; d < 8; ++d) {
        Track t = actorTrack(10 + d, 54, "attack", "attack");
        t.Loop = false;
        // The eight tracks have IDs 10 to 17 and share Motion 10; Direction tells them apart.
        t.Motion = 10, t.Direction = d, t.Directions = 8;
        t.Cues = {{.Tick = 6, .Cue = "anticipation"}, {.Tick = 18, .Cue = "release"}, {.Tick = 24, .Cue = "impact"},
                  {.Tick = 36, .Cue = "recovery"}};
        tracks.push_back(t);
    }
    auto built = build(hero(), tracks, [](size_t track, int64_t tick) {
        return std::pair{box(200 + int(track) * 4, 100 + int(tick % 5), 30, 60), standing()};
    });
    ASSERT_TRUE(built) << built.error().message();
    // Track 13 is neither the first nor the last of the group, yet all eight directions are
    // expected in the result.
    auto got = Inspect(built->zip, 13, -1);
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->Report.Samples.size(), 48u) << "six moments of eight directions";
    for (size_t i = 0; i < 48; ++i) {
        // Samples run along a row first, so i % 8 is the direction and i / 8 the moment. Sample 8
        // therefore opens the second row, the HOLD at tick 17.
        EXPECT_EQ(got->Report.Samples[i].Track, 10 + int64_t(i % 8)) << i;
        EXPECT_EQ(got->Report.Samples[i].Region[0], 3 + int64_t(i % 8) * (got->Report.Samples[0].Region[2] + 3)) << i;
    }
    EXPECT_EQ(got->Report.Samples[8].Tick, 17);
    EXPECT_EQ(got->Image->Height, 6 * (got->Report.Samples[0].Region[3] + 3) + 3);
}

TEST(Inspect, RefusesTicksAndTracksOutOfRange) {
    auto built = build(hero(), {actorTrack(1, 60)}, softWalk);
    ASSERT_TRUE(built);
    // In turn: an unknown track, the tick just past the last one (59), a negative tick other than
    // -1, and a tick given without a track.
    for (auto [track, tick] : {std::pair<int64_t, int64_t>{7, -1}, {1, 60}, {1, -2}, {0, 0}}) {
        auto got = Inspect(built->zip, track, tick);
        ASSERT_FALSE(got) << track << " " << tick;
        EXPECT_EQ(got.error().message(), "対象のトラック番号またはコマが範囲外です");
    }
    // Track 0 with tick -1 is valid: no picture and no samples, but the metrics are still filled
    // in.
    auto none = Inspect(built->zip, 0, -1);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->Image);
    EXPECT_TRUE(none->Report.Samples.empty());
    EXPECT_EQ(none->Report.Metrics.Ticks, 60);
}

TEST(Inspect, ChecksEveryPageEvenWithoutAPicture) {
    auto built = build(hero(), {actorTrack(1, 6)}, softWalk);
    ASSERT_TRUE(built);
    Manifest m = built->manifest;
    m.Pages[0].Width += 2;
    // The byte count is kept in step with the widened page, so the manifest agrees with itself and
    // only the PNG contradicts it.
    m.Metrics.AtlasBytes = m.Pages[0].Width * m.Pages[0].Height * 4;
    auto got = Inspect(withManifest(built->zip, encoded(m)), 0, -1);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "atlas/000.png の寸法が一致しません");

    auto es = entries(built->zip);
    // Pages come first in the archive, so entry 0 is atlas/000.png. Half a file makes decoding
    // fail, and the message then starts with the page name followed by the decoder's reason.
    es[0].second.resize(es[0].second.size() / 2);
    got = Inspect(zipOf(es), 0, -1);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message().rfind("atlas/000.png  /  ", 0), 0u) << got.error().message();
}

// 57 ticks of different full-screen sprites: three pages (28, 28 and 1 sprites). The
// pictures are nearly empty, so the pages are quick to write and to read.
const Built& threePages() {
    // Built on first use and then shared, so the cases that use it must work on copies.
    static const Built built = [] {
        auto got = build(hero(), {actorTrack(1, 57)}, [](size_t, int64_t tick) {
            base::Image img(480, 270);
            // Two opposite corner pixels stretch the drawn area to the full screen, and the third
            // pixel moves with the tick so that no two pictures are equal. Without either, the
            // sprites would be smaller or could be shared, and three pages would not fill up.
            img.set(0, 0, {90, 90, 90, 255});
            img.set(479, 269, {90, 90, 90, 255});
            img.set(int(1 + tick), 100, {200, uint8_t(tick * 4), 40, 255});
            return std::pair{img, standing()};
        });
        EXPECT_TRUE(got) << got.error().message();
        return *got;
    }();
    return built;
}

TEST(Inspect, DecodesPagesSideBySideWithTheSameResult) {
    const Built& built = threePages();
    // With fewer pages the worker counts below would prove little.
    ASSERT_EQ(built.manifest.Pages.size(), 3u);
    auto serial = Inspect(built.zip, 1, -1, 1);
    ASSERT_TRUE(serial) << serial.error().message();
    // Counts below, equal to and far above the number of pages.
    for (size_t workers : {2u, 3u, 16u}) {
        auto got = Inspect(built.zip, 1, -1, workers);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(encodedReport(got->Report), encodedReport(serial->Report)) << workers << " workers";
        ASSERT_TRUE(got->Image && serial->Image);
        EXPECT_EQ(got->Image->Pix, serial->Image->Pix) << workers << " workers";
    }
}

// Workers may hit errors in any order, but the message must be that of the lowest broken page, the
// same one a single worker reports.
TEST(Inspect, GivesTheFirstBrokenPagesErrorForAnyNumberOfWorkers) {
    const Built& built = threePages();
    const auto good = entries(built.zip);
    // A valid PNG of the wrong size, so it fails on its dimensions and not on decoding.
    const std::string small = *base::EncodePNG(base::Image(4, 4));
    auto truncate = [](std::string& png) { png.resize(png.size() / 2); };
    // Starts at byte 60, past the PNG signature and the header chunk, which end at byte 33. The
    // size still reads correctly and the failure comes later, from the image data.
    auto scramble = [](std::string& png) {
        for (size_t i = 60; i < 160 && i < png.size(); ++i) png[i] = char(png[i] ^ 0x5a);
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<std::pair<std::string, std::string>>&)> breakPages;
        std::string error;  // the whole message, or its start when it ends with "  /  "
    };
    // Entries 0 to 2 are the three pages. Text that is not a PNG at all is reported as a size
    // mismatch, while a truncated file gets as far as decoding.
    const Case cases[] = {
        {"a truncated middle page", [&](auto& es) { truncate(es[1].second); }, "atlas/001.png  /  "},
        {"a middle page of another size", [&](auto& es) { es[1].second = small; }, "atlas/001.png の寸法が一致しません"},
        {"a later page failing at once behind a slower one",
         [&](auto& es) {
             truncate(es[1].second);
             es[2].second = "not a png";
         },
         "atlas/001.png  /  "},
        {"a damaged first page and a broken last one",
         [&](auto& es) {
             scramble(es[0].second);
             es[2].second = small;
         },
         "atlas/000.png  /  "},
        {"only the last page broken", [&](auto& es) { es[2].second = "not a png"; }, "atlas/002.png の寸法が一致しません"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, since breakPages edits the entries in place.
        auto es = good;
        c.breakPages(es);
        const std::string zip = zipOf(es);
        auto serial = Inspect(zip, 1, -1, 1);
        ASSERT_FALSE(serial) << c.what;
        const std::string& message = serial.error().message();
        // A trailing separator marks a message whose decoder text is not pinned, so only its start
        // is compared.
        if (c.error.ends_with("  /  "))
            EXPECT_TRUE(message.starts_with(c.error)) << c.what << ": " << message;
        else
            EXPECT_EQ(message, c.error) << c.what;
        for (size_t workers : {2u, 3u, 16u}) {
            auto got = Inspect(zip, 1, -1, workers);
            ASSERT_FALSE(got) << c.what << ", " << workers << " workers";
            EXPECT_EQ(got.error().message(), message) << c.what << ", " << workers << " workers";
        }
    }
}

// The pivot at x 970 lies more than two screen widths (960) out. Building accepts it; the refusal
// comes from layout, and only when a sheet is asked for.
TEST(Layout, RefusesPivotsFarOffTheScreen) {
    auto built = build(hero(), {actorTrack(1, 2)}, [](size_t, int64_t) {
        Placement p = standing(970, 100);
        return std::pair{box(10, 10, 5, 5), p};
    });
    ASSERT_TRUE(built);
    auto l = layout(built->manifest, 1, -1);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().message(), "原点が画面から離れすぎています");
    EXPECT_TRUE(layout(built->manifest, 1, 0)) << "the exact frame needs no pivot";
}

}  // namespace
}  // namespace kubra::gamepack
