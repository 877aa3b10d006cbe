/*
 * Draws a review sheet or one exact frame of a track from a game ZIP. Inspect opens the archive,
 * layout fixes the image size and every cell from the manifest alone, and decodePages then passes
 * the pages in order to drawPage, which copies the sprites lying on each. That way a page can be
 * dropped as soon as it has been drawn. Cells point into the manifest's tracks and frames, so the
 * manifest must outlive the Layout.
 */
#include "gamepack/sheet.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/label_font.h"
#include "base/png.h"
#include "base/png_fast.h"

namespace kubra::gamepack {

namespace {

constexpr base::RGBA kBackground{11, 15, 23, 255};
constexpr base::RGBA kCell{37, 46, 61, 255};
constexpr base::RGBA kBand{23, 30, 43, 255};
constexpr base::RGBA kTickText{130, 219, 212, 255};
constexpr base::RGBA kNameText{226, 230, 240, 255};
constexpr int64_t kMargin = 3;
constexpr int64_t kBandHeight = 24;
// Runs clockwise from east in steps of 45°. A four-way track uses every second entry: direction 1
// of 4 gives 1·8/4 = 2, "S".
constexpr const char* kCompass[8] = {"E", "SE", "S", "SW", "W", "NW", "N", "NE"};

bool variant(const Track& t) { return t.Directions == 4 || t.Directions == 8; }

// Width and height of a PNG from its header, before anything is decoded.
bool pngSize(std::string_view png, int64_t& width, int64_t& height) {
    static constexpr std::string_view signature = "\x89PNG\r\n\x1a\n";
    // IHDR comes first in a PNG: after 8 signature bytes, 4 of length and 4 of type, the width is
    // at 16 and the height at 20, so 24 bytes are needed.
    if (png.size() < 24 || png.substr(0, 8) != signature || png.substr(12, 4) != "IHDR") return false;
    auto be32 = [&](size_t at) {
        // The uint8_t step stops bytes above 127 from being sign-extended where char is signed.
        return (int64_t(uint8_t(png[at])) << 24) | (int64_t(uint8_t(png[at + 1])) << 16) |
               (int64_t(uint8_t(png[at + 2])) << 8) | int64_t(uint8_t(png[at + 3]));
    };
    width = be32(16);
    height = be32(20);
    return true;
}

}  // namespace

namespace {

// A page's bytes as read from the archive, checked against its record and decoded.
Result<base::Image> decodePage(const Page& p, Result<std::string> bytes) {
    if (!bytes) return base::prefix(bytes.error(), p.File + "  /  ");
    int64_t w = 0, h = 0;
    // The header is compared with the record first, so a page of the wrong size is refused before
    // any pixels are decoded.
    if (!pngSize(*bytes, w, h) || w != p.Width || h != p.Height) return base::errorf("{} の寸法が一致しません", p.File);
    auto img = base::DecodePNGFast(*bytes, p.Width * p.Height);
    if (!img) return base::prefix(img.error(), p.File + "  /  ");
    if (img->Width != p.Width || img->Height != p.Height) return base::errorf("{} の寸法が一致しません", p.File);
    return img;
}

}  // namespace

Result<base::Image> Review::page(int64_t index) {
    if (index < 0 || index >= int64_t(manifest_.Pages.size())) return base::errorf("不足ページ {}", PageFile(index));
    const Page& p = manifest_.Pages[size_t(index)];
    return decodePage(p, readEntry(files_, p.File, kMaxPageBytes));
}

size_t pageWorkers() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the CPUs the calling thread may run on, which can be fewer than the machine has.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return size_t(std::max(1, CPU_COUNT(&set)));
}

Result<void> Review::decodePages(size_t workers, const std::function<void(int64_t, const base::Image&)>& use) {
    const int64_t n = int64_t(manifest_.Pages.size());
    // Without pages this gives 0, and the serial path below returns success at once.
    workers = std::min(workers, size_t(n));
    if (workers <= 1) {
        for (int64_t i = 0; i < n; ++i) use(i, TRY(page(i)));
        return {};
    }
    // Workers take the pages in order and decode them side by side; the caller's thread hands
    // them on in page order. At most twice as many pages as workers are held at a time, and
    // no page after a failed one is started, so the first failing page gives the error.
    const int64_t window = int64_t(workers) * 2;
    // Guards next, handed, failed, stop and done. The archive has its own mutex, so a slow read
    // doesn't hold up threads that only need this state.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::optional<Result<base::Image>>> done(static_cast<size_t>(n));
    int64_t next = 0, handed = 0, failed = n;
    bool stop = false;
    std::mutex archive;  // the archive reader is used by one thread at a time
    auto work = [&] {
        std::unique_lock lock(mu);
        for (;;) {
            // With 4 workers the window is 8: pages 0 to 7 may start at once, but page 8 waits
            // until page 0 has been handed on and handed is 1.
            cv.wait(lock, [&] { return stop || next >= std::min(n, failed) || next < handed + window; });
            if (stop || next >= std::min(n, failed)) return;
            const int64_t i = next++;
            lock.unlock();
            const Page& p = manifest_.Pages[size_t(i)];
            Result<std::string> bytes = [&] {
                std::lock_guard read(archive);
                return readEntry(files_, p.File, kMaxPageBytes);
            }();
            Result<base::Image> img = decodePage(p, std::move(bytes));
            lock.lock();
            // A later page can fail first. If page 5 fails and then page 3, failed drops to 3;
            // pages 0 to 2 were taken earlier, so they still get their results.
            if (!img) failed = std::min(failed, i);
            done[size_t(i)] = std::move(img);
            cv.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (size_t w = 0; w < workers; ++w) pool.emplace_back(work);
    Result<void> out;
    for (int64_t i = 0; i < n; ++i) {
        std::unique_lock lock(mu);
        // This wait ends because pages are taken in order: every page up to the first failing one
        // has been started and will fill its slot, and the loop stops there.
        cv.wait(lock, [&] { return done[size_t(i)].has_value(); });
        Result<base::Image> img = std::move(*done[size_t(i)]);
        done[size_t(i)].reset();
        lock.unlock();
        if (!img) {
            out = img.error();
            break;
        }
        // Runs without the lock, so workers go on decoding meanwhile. Calls never overlap, so use
        // needs no locking of its own against them.
        use(i, *img);
        lock.lock();
        // The window moves only after use has returned, so the image being used still counts as
        // held.
        handed = i + 1;
        cv.notify_all();
    }
    {
        std::lock_guard lock(mu);
        // Setting this under the mutex keeps a worker from missing it between testing its
        // condition and going to sleep.
        stop = true;
    }
    cv.notify_all();
    // The workers use this function's locals by reference, so all must have ended before it
    // returns.
    for (auto& t : pool) t.join();
    return out;
}

std::vector<Moment> moments(const Track& t) {
    // The first anticipation picks the event whose cues are followed; its four phases must
    // come in order, each later than the one before.
    int64_t event = -1;
    std::vector<int64_t> found;
    for (const auto& c : t.Cues) {
        if (found.size() == 4) break;
        if (event < 0) {
            if (c.Cue != "anticipation") continue;
            event = c.Event;
        }
        // Only the next expected phase of the chosen event is accepted. Others are skipped without
        // ending the search, so a later cue can still fit.
        if (c.Event != event || c.Cue != animation::kCues[found.size()]) continue;
        if (!found.empty() && c.Tick <= found.back()) continue;
        found.push_back(c.Tick);
    }
    const bool dirs = t.Directions >= 2;
    if (found.size() == 4) {
        const int64_t A = found[0], R = found[1], I = found[2], C = found[3];
        // Cues at 12, 24, 40 and 58 in a track of 80 ticks give the moments 0, 14, 23, 24, 39, 40,
        // 46, 58 and 79.
        if (!dirs)
            return {{0, "START"},      {A + (R - A) / 6, "ANTICIPATION"}, {R - 1, "HOLD"},
                    {R, "RELEASE"},    {I - 1, "FLIGHT"},                 {I, "IMPACT"},
                    {I + (C - I) / 3, "SUSTAIN"}, {C, "RECOVER"},        {t.Ticks - 1, "END"}};
        return {{A, "START"}, {R - 1, "HOLD"}, {R, "RELEASE"}, {I, "IMPACT"}, {C, "RECOVER"}, {t.Ticks - 1, "END"}};
    }
    const int64_t n = std::min<int64_t>(t.Ticks, dirs ? 6 : 9);
    std::vector<Moment> out;
    // A loop leaves out its end, which would repeat the start: 60 ticks in 9 steps give 0, 6, 13
    // up to 53. Otherwise the last tick is included: 0, 7, 14 up to 59. The max avoids dividing by
    // zero when n is 1.
    for (int64_t j = 0; j < n; ++j)
        out.push_back({t.Loop ? t.Ticks * j / n : (t.Ticks - 1) * j / std::max<int64_t>(n - 1, 1), ""});
    return out;
}

Result<Layout> layout(const Manifest& m, int64_t trackID, int64_t tick) {
    Layout l;
    if (trackID == 0 && tick == -1) return l;
    const Track* track = nullptr;
    for (const auto& t : m.Tracks)
        if (t.ID == trackID) track = &t;
    if (!track || tick < -1 || tick >= track->Ticks) return Error("対象のトラック番号またはコマが範囲外です");

    l.Exact = tick >= 0;
    std::vector<Moment> ms;
    std::vector<const Track*> variants;
    std::vector<std::array<int64_t, 2>> pivots;
    int64_t uLeft = 0, uTop = 0, uWidth = kScreenWidth, uHeight = kScreenHeight;
    int64_t columns = 1, cellW = kScreenWidth, cellH = kScreenHeight, margin = 0, band = 0;
    if (l.Exact) {
        ms = {{tick, ""}};
        variants = {track};
        pivots = {{0, 0}};
        l.Image = base::Image(int(kScreenWidth), int(kScreenHeight));
    } else {
        ms = moments(*track);
        if (variant(*track)) {
            variants.assign(size_t(track->Directions), nullptr);
            for (const auto& t : m.Tracks)
                if (t.Motion == track->Motion && t.Direction >= 0 && t.Direction < track->Directions)
                    variants[size_t(t.Direction)] = &t;
            // The drawing loop dereferences every entry, so each direction needs its track.
            for (const Track* v : variants)
                if (!v) return Error("対象のトラック番号またはコマが範囲外です");
        } else {
            variants = {track};
        }
        const bool actor = track->Role != 0;
        if (actor) {
            int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            bool any = false;
            for (const Track* v : variants) {
                // Each variant is aligned by the pivot of its first frame, not of each frame, so
                // movement within the track stays visible. The box around all sprites, relative to
                // those pivots, sets one cell size for the sheet.
                const Pixel p = v->Frames.front().Pivot;
                // The negated comparisons also refuse NaN, which llround could not convert.
                if (!(std::abs(p[0]) <= 960) || !(std::abs(p[1]) <= 540)) return Error("原点が画面から離れすぎています");
                const std::array<int64_t, 2> pivot{std::llround(p[0]), std::llround(p[1])};
                pivots.push_back(pivot);
                for (const auto& f : v->Frames) {
                    const Sprite& s = m.Sprites[size_t(f.Sprite)];
                    const int64_t sx = s.Crop[0] - pivot[0], sy = s.Crop[1] - pivot[1];
                    if (!any) {
                        x0 = sx, y0 = sy, x1 = sx + s.Region[2], y1 = sy + s.Region[3];
                        any = true;
                    }
                    x0 = std::min(x0, sx);
                    y0 = std::min(y0, sy);
                    x1 = std::max(x1, sx + s.Region[2]);
                    y1 = std::max(y1, sy + s.Region[3]);
                }
            }
            uLeft = x0, uTop = y0, uWidth = x1 - x0, uHeight = y1 - y0;
            if (uWidth > 960 || uHeight > 540) return Error("各方向の原点が離れすぎています");
            cellW = std::max<int64_t>(uWidth + 16, 148);
            cellH = uHeight + 37;
        } else {
            pivots.assign(variants.size(), {0, 0});
            cellW = 480;
            cellH = 294;
        }
        // With direction variants a row holds one moment in every direction, because the loop
        // below runs through the directions innermost.
        columns = variant(*track) ? track->Directions : std::min<int64_t>(int64_t(ms.size()), 3);
        margin = kMargin;
        band = kBandHeight;
        const int64_t cells = int64_t(ms.size() * variants.size());
        const int64_t rows = (cells + columns - 1) / columns;
        l.Image = base::Image(int(columns * (cellW + margin) + margin), int(rows * (cellH + margin) + margin),
                              kBackground);
    }

    int64_t n = 0;
    for (const Moment& moment : ms) {
        for (size_t d = 0; d < variants.size(); ++d, ++n) {
            const Track& v = *variants[d];
            const int64_t col = n % columns, row = n / columns;
            const int64_t x = margin + col * (cellW + margin), y = margin + row * (cellH + margin);
            if (!l.Exact) {
                l.Image->fillRect(int(x), int(y), int(x + cellW), int(y + cellH), kCell);
                l.Image->fillRect(int(x), int(y), int(x + cellW), int(y + band), kBand);
                base::DrawLabel(*l.Image, int(x + 8), int(y + 16), fmt::format("{:04d}f", moment.Tick), kTickText);
                std::string name = moment.Name;
                if (variant(v)) name = fmt::format("{:<2}  {}", kCompass[v.Direction * 8 / v.Directions], moment.Name);
                base::DrawLabel(*l.Image, int(x + 56), int(y + 16), name, kNameText);
            }
            // The frame showing at the moment: the last one that starts no later.
            auto it = std::upper_bound(v.Frames.begin(), v.Frames.end(), moment.Tick,
                                       [](int64_t tick, const Frame& f) { return tick < f.Tick; });
            // For frames at 0, 6 and 12 and moment 8, upper_bound finds 12 and the step back gives
            // 6. Frames must be sorted by tick, and the first must not start after the moment.
            const Frame& f = *std::prev(it);
            const Sprite& s = m.Sprites[size_t(f.Sprite)];
            Cell c;
            c.Track = &v;
            c.Frame = &f;
            c.Tick = moment.Tick;
            c.Region = {x, y, cellW, cellH};
            // Centres the common box in the cell and keeps the sprite's place in it. With cellW
            // 148, uWidth 100, uLeft −30, pivot 240 and crop 215, the sprite starts at x + 24 + 30
            // − 240 + 215 = x + 29. For an exact frame everything cancels out and the crop
            // position remains.
            c.X = x + (cellW - uWidth) / 2 - uLeft - pivots[d][0] + s.Crop[0];
            c.Y = y + band + (cellH - band - uHeight) / 2 - uTop - pivots[d][1] + s.Crop[1];
            l.Cells.push_back(c);
        }
    }
    return l;
}

void drawPage(Layout& l, const Manifest& m, int64_t page, const base::Image& pageImage) {
    if (!l.Image) return;
    base::Image& img = *l.Image;
    for (const Cell& c : l.Cells) {
        const Sprite& s = m.Sprites[size_t(c.Frame->Sprite)];
        if (s.Page != page) continue;
        const auto [sx, sy, sw, sh] = s.Region;
        for (int64_t r = 0; r < sh; ++r)
            for (int64_t q = 0; q < sw; ++q) {
                const int64_t px = sx + q, py = sy + r;
                if (!pageImage.inside(int(px), int(py))) continue;
                const base::RGBA color = pageImage.at(int(px), int(py));
                // An exact frame keeps the sprite's own alpha; on a sheet the sprite is blended
                // over the cell colour.
                if (l.Exact) img.set(int(c.X + q), int(c.Y + r), color);
                else img.blend(int(c.X + q), int(c.Y + r), color);
            }
    }
}

Result<Inspection> Inspect(std::string zipBytes, int64_t track, int64_t tick, size_t workers) {
    Review review = TRY(OpenReview(std::move(zipBytes)));
    // Comes before the decoding, so a bad track or tick is reported without decoding any page.
    Layout l = TRY(layout(review.Manifest(), track, tick));
    // Every page is decoded and checked, also when no picture was asked for.
    TRY(review.decodePages(workers, [&](int64_t i, const base::Image& page) { drawPage(l, review.Manifest(), i, page); }));
    Inspection out;
    out.Report = review.Report();
    for (const Cell& c : l.Cells) {
        SampleInfo s;
        // Copies only the Placement part of the frame. The sample's tick is the requested moment,
        // which may be later than the frame's start.
        static_cast<Placement&>(s) = *c.Frame;
        s.Track = c.Track->ID;
        s.Tick = c.Tick;
        s.Region = c.Region;
        out.Report.Samples.push_back(std::move(s));
    }
    out.Image = std::move(l.Image);
    return out;
}

}  // namespace kubra::gamepack
