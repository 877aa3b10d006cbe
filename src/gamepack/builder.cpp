/*
 * Packs a stream of rendered ticks into atlas pages and a manifest. Add finds a tick's visible
 * rectangle, spriteFor turns it into a sprite index by reusing an equal sprite or packing a new
 * one, and a run of equal ticks becomes one frame. The cursor track_ and local_ says which tick
 * comes next. Two buffers share the same coordinates: page_ holds what gets encoded, rendered_ the
 * unconverted pixels for comparison. writePage sends a full page to the archive and empties the
 * buffer for the next; Finish flushes the last page and then adds the manifest.
 */
#include "gamepack/builder.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <xxhash.h>

#include "base/digest.h"
#include "base/png_fast.h"

namespace kubra::gamepack {

SpriteKey spriteKey(std::string_view bytes) {
    const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
    return {h.low64, h.high64};
}

// check compares page names with this same function. Index 7 gives "atlas/007.png".
std::string PageFile(int64_t index) { return fmt::format("atlas/{:03d}.png", index); }

namespace {

// Straight alpha from premultiplied: c·255/a rounded, for every colour c and alpha a.
struct Unpremultiply {
    // Indexed by alpha first. With a = 128, c = 64 gives (16320 + 64) / 128 = 128, while c = 200
    // would give 398 and is clamped to 255. Row 0 is not filled, because spriteFor skips pixels
    // with alpha 0.
    uint8_t table[256][256];
    Unpremultiply() {
        for (int a = 1; a < 256; ++a)
            for (int c = 0; c < 256; ++c) table[a][c] = uint8_t(std::min(255, (c * 255 + a / 2) / a));
    }
};
const Unpremultiply& unpremultiply() {
    static const Unpremultiply t;
    return t;
}

// The smallest rectangle holding every pixel whose alpha is not 0; false when there is none.
bool visibleBounds(const base::Image& img, int& left, int& top, int& right, int& bottom) {
    const int w = img.Width, h = img.Height;
    const uint8_t* pix = img.Pix.data();
    auto rowVisible = [&](int y) {
        const uint8_t* p = pix + size_t(y) * size_t(w) * 4 + 3;
        for (int x = 0; x < w; ++x)
            if (p[size_t(x) * 4]) return true;
        return false;
    };
    top = 0;
    while (top < h && !rowVisible(top)) ++top;
    // top has run to h by now, which is why Add resets the bounds after a false result. Past this
    // line a visible row exists, so the loop for bottom needs no lower limit.
    if (top == h) return false;
    bottom = h;
    while (!rowVisible(bottom - 1)) --bottom;
    // Each row is searched only outside the columns already covered. After a row visible from 10
    // to 20, left is 10 and right is 21, so later rows look at columns 0 to 9 and from 21 up.
    left = w;
    right = 0;
    for (int y = top; y < bottom; ++y) {
        const uint8_t* p = pix + size_t(y) * size_t(w) * 4 + 3;
        for (int x = 0; x < left; ++x)
            if (p[size_t(x) * 4]) {
                left = x;
                break;
            }
        for (int x = w - 1; x >= right; --x)
            if (p[size_t(x) * 4]) {
                right = x + 1;
                break;
            }
    }
    return true;
}

}  // namespace

Result<Builder> Builder::New(base::zip::EntryWriter& archive, std::map<int64_t, Actor> actors, std::vector<Track> tracks) {
    std::set<int64_t> ids;
    int64_t total = 0;
    for (const auto& t : tracks) {
        if (t.ID <= 0 || ids.contains(t.ID) || t.Ticks < 1 || t.Ticks > kMaxTrackTicks || !t.Frames.empty())
            return Error("ゲーム用の動作・演出が不正です");
        ids.insert(t.ID);
        if (t.Role != 0 && !actors.contains(t.Role)) return Error("ゲーム用のモデルが見つかりません");
        total += t.Ticks;
    }
    if (total < 1 || total > kMaxTotalTicks)
        return base::errorf("ゲーム用 ZIP は合計 1〜{} コマで出力してください", kMaxTotalTicks);
    Builder b;
    // Only a pointer is kept, so the archive must outlive the calls that write to it.
    b.archive_ = &archive;
    b.manifest_.Schema = std::string(kSchema);
    b.manifest_.Rate = kRate;
    b.manifest_.Canvas = {kScreenWidth, kScreenHeight};
    b.manifest_.Actors = std::move(actors);
    b.manifest_.Tracks = std::move(tracks);
    return b;
}

Result<void> Builder::Add(const base::Image& frame, const Placement& placement) {
    if (done_ || track_ >= manifest_.Tracks.size()) return Error("ゲーム用コマが多すぎます");
    if (frame.Width != kScreenWidth || frame.Height != kScreenHeight || frame.Pix.size() != size_t(kFrameBytes))
        return Error("描画サイズが不正です");
    Track& track = manifest_.Tracks[track_];
    const bool actor = track.Role != 0;
    int left = 0, top = 0, right = 1, bottom = 1;
    if (!visibleBounds(frame, left, top, right, bottom)) {
        if (actor) return base::errorf("「{}」の {} コマ目にモデルがありません", track.Name, local_);
        // On a track without an actor an empty tick becomes a 1 × 1 transparent sprite at the
        // screen's corner, so its frame still has a valid sprite index.
        left = top = 0;
        right = bottom = 1;
    }
    // Counted per tick, before equal ticks are merged; check reaches the same number by weighting
    // each frame with its length.
    if (actor && (left == 0 || top == 0 || right == kScreenWidth || bottom == kScreenHeight))
        ++manifest_.Metrics.EdgeFrames;
    const int64_t sprite = TRY(spriteFor(frame, left, top, right, bottom));

    // Only the previous frame is compared. If ticks 0 to 2 are equal and 3 differs, frames are
    // stored at 0 and 3; a picture that returns later gets a new frame with the old sprite index.
    const bool same = !track.Frames.empty() && track.Frames.back().Sprite == sprite &&
                      static_cast<const Placement&>(track.Frames.back()) == placement;
    if (!same) {
        Frame f;
        static_cast<Placement&>(f) = placement;
        f.Tick = local_;
        f.Sprite = sprite;
        track.Frames.push_back(std::move(f));
    }
    ++local_;
    ++manifest_.Metrics.Ticks;
    if (local_ == track.Ticks) {
        ++track_;
        local_ = 0;
    }
    return {};
}

Result<int64_t> Builder::spriteFor(const base::Image& frame, int left, int top, int right, int bottom) {
    const int sw = right - left, sh = bottom - top;
    const size_t rowBytes = size_t(sw) * 4;
    const uint8_t* pix = frame.Pix.data();
    auto src = [&](int row) { return pix + (size_t(top + row) * size_t(kScreenWidth) + size_t(left)) * 4; };

    // The key covers the bounds and the pixels as rendered: the same picture at another
    // screen position is another sprite.
    scratch_.resize(8 + rowBytes * size_t(sh));
    // Each bound takes two bytes, low byte first, because 480 does not fit in one: it becomes
    // 0xe0, 0x01. sealPage and sameSprite depend on this layout.
    const int bounds[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i) {
        scratch_[size_t(2 * i)] = char(bounds[i] & 0xff);
        scratch_[size_t(2 * i + 1)] = char((bounds[i] >> 8) & 0xff);
    }
    for (int r = 0; r < sh; ++r) std::memcpy(scratch_.data() + 8 + rowBytes * size_t(r), src(r), rowBytes);
    const SpriteKey key = key_(scratch_);
    // Only the same bytes make the same sprite, whatever the keys say.
    std::string digest;
    // Different sprites may share a key, so all candidates are tried. digest lives outside the
    // loop so that the hash is computed at most once per call.
    for (auto [it, end] = known_.equal_range(key); it != end; ++it)
        if (sameSprite(it->second, scratch_, digest)) return it->second;

    // Sprites fill shelves from left to right, each with a transparent border of 1 pixel on all
    // sides, hence the 2. With x_ = 1900 and sw = 150 the sum 2052 passes 2048, so a new shelf
    // starts below the tallest sprite of this one.
    if (x_ + sw + 2 > kPageSize) {
        x_ = 0;
        y_ += row_;
        row_ = 0;
    }
    // Tested after the wrap, which may have moved y_. writePage puts the position back at the
    // corner, where a sprite fits because it is no larger than the screen.
    if (y_ + sh + 2 > kPageSize) TRY(writePage());
    // The page being filled is not in Pages yet, so the size is its index. It has to be read after
    // writePage, which appends one.
    if (int64_t(manifest_.Pages.size()) >= kMaxPages)
        return base::errorf("アトラスが {} 枚を超えます。演出を分けてください", kMaxPages);
    if (!hasPage_) {
        if (page_.empty()) page_.assign(size_t(kPageSize * kPageSize * 4), 0);
        // Not cleared between pages, since it is read only inside the regions of sprites on the
        // current page.
        if (rendered_.empty()) rendered_.resize(page_.size());
        hasPage_ = true;
    }
    for (int r = 0; r < sh; ++r)
        std::memcpy(rendered_.data() + ((size_t(y_) + 1 + size_t(r)) * size_t(kPageSize) + size_t(x_) + 1) * 4,
                    scratch_.data() + 8 + rowBytes * size_t(r), rowBytes);

    const auto& un = unpremultiply().table;
    for (int r = 0; r < sh; ++r) {
        const uint8_t* s = src(r);
        uint8_t* d = page_.data() + ((size_t(y_) + 1 + size_t(r)) * size_t(kPageSize) + size_t(x_) + 1) * 4;
        for (int c = 0; c < sw; ++c, s += 4, d += 4) {
            // Opaque pixels are the same in both alpha forms. Pixels with alpha 0 stay as the
            // cleared page has them, so any colour they carry never reaches the atlas, though it
            // does count when sprites are compared.
            const uint8_t a = s[3];
            if (a == 255) {
                std::memcpy(d, s, 4);
            } else if (a != 0) {
                d[0] = un[a][s[0]];
                d[1] = un[a][s[1]];
                d[2] = un[a][s[2]];
                d[3] = a;
            }
        }
    }

    Sprite sprite;
    sprite.Page = int64_t(manifest_.Pages.size());
    sprite.Region = {x_ + 1, y_ + 1, sw, sh};
    sprite.Crop = {left, top};
    x_ += sw + 2;
    row_ = std::max(row_, int64_t(sh) + 2);
    w_ = std::max(w_, x_);
    h_ = std::max(h_, y_ + sh + 2);
    const int64_t index = int64_t(manifest_.Sprites.size());
    manifest_.Sprites.push_back(sprite);
    known_.emplace(key, index);
    return index;
}

bool Builder::sameSprite(int64_t index, std::string_view bytes, std::string& digest) {
    if (index < firstOnPage_) {
        if (digest.empty()) digest = base::Sha256Hex(bytes);
        return written_[size_t(index)] == digest;
    }
    const Sprite& s = manifest_.Sprites[size_t(index)];
    const int bounds[4] = {int(s.Crop[0]), int(s.Crop[1]), int(s.Crop[0] + s.Region[2]), int(s.Crop[1] + s.Region[3])};
    for (int i = 0; i < 4; ++i)
        if (uint8_t(bytes[size_t(2 * i)]) != (bounds[i] & 0xff) || uint8_t(bytes[size_t(2 * i + 1)]) != ((bounds[i] >> 8) & 0xff))
            return false;
    const size_t rowBytes = size_t(s.Region[2]) * 4;
    if (bytes.size() != 8 + rowBytes * size_t(s.Region[3])) return false;
    for (int64_t r = 0; r < s.Region[3]; ++r) {
        const uint8_t* kept = rendered_.data() + ((size_t(s.Region[1] + r)) * size_t(kPageSize) + size_t(s.Region[0])) * 4;
        if (std::memcmp(kept, bytes.data() + 8 + rowBytes * size_t(r), rowBytes) != 0) return false;
    }
    return true;
}

// Before a full page leaves, its sprites get the digest that later hits are confirmed by.
void Builder::sealPage() {
    const int64_t end = int64_t(manifest_.Sprites.size());
    written_.resize(size_t(end));
    // Finish sets done_ before it calls writePage, and no Add can succeed after that, so the last
    // page's digests are not needed and stay empty.
    if (!done_) {
        std::string bytes;
        for (int64_t i = firstOnPage_; i < end; ++i) {
            const Sprite& s = manifest_.Sprites[size_t(i)];
            const size_t rowBytes = size_t(s.Region[2]) * 4;
            bytes.resize(8 + rowBytes * size_t(s.Region[3]));
            // These bytes must be rebuilt exactly as spriteFor lays them out, or a repeated
            // picture would no longer match its digest.
            const int64_t bounds[4] = {s.Crop[0], s.Crop[1], s.Crop[0] + s.Region[2], s.Crop[1] + s.Region[3]};
            for (int k = 0; k < 4; ++k) {
                bytes[size_t(2 * k)] = char(bounds[k] & 0xff);
                bytes[size_t(2 * k + 1)] = char((bounds[k] >> 8) & 0xff);
            }
            for (int64_t r = 0; r < s.Region[3]; ++r)
                std::memcpy(bytes.data() + 8 + rowBytes * size_t(r),
                            rendered_.data() + (size_t(s.Region[1] + r) * size_t(kPageSize) + size_t(s.Region[0])) * 4,
                            rowBytes);
            written_[size_t(i)] = base::Sha256Hex(bytes);
        }
    }
    firstOnPage_ = end;
}

Result<void> Builder::writePage() {
    if (!hasPage_) return {};
    sealPage();
    const int64_t index = int64_t(manifest_.Pages.size());
    // Only the used w_ × h_ corner is encoded, but its rows lie a full page width apart in memory.
    auto png = TRY(base::EncodePNGFast(page_.data(), int(w_), int(h_), size_t(kPageSize) * 4));
    TRY(archive_->Add(PageFile(index), std::move(png), base::zip::Method::Store));
    manifest_.Pages.push_back({PageFile(index), w_, h_});
    manifest_.Metrics.AtlasBytes += w_ * h_ * 4;
    // The next page starts transparent: only the used part was ever drawn on.
    for (int64_t y = 0; y < h_; ++y)
        std::memset(page_.data() + size_t(y) * size_t(kPageSize) * 4, 0, size_t(w_) * 4);
    hasPage_ = false;
    x_ = y_ = row_ = w_ = h_ = 0;
    return {};
}

Result<void> Builder::Finish() {
    if (done_ || track_ < manifest_.Tracks.size()) return Error("ゲーム用の出力コマ数が一致しません");
    done_ = true;
    TRY(writePage());
    manifest_.Metrics.Unique = int64_t(manifest_.Sprites.size());
    manifest_.Metrics.RawBytes = manifest_.Metrics.Ticks * kFrameBytes;
    auto text = TRY(json::Encode(manifest_));
    if (text.size() > kMaxManifestBytes) return Error("ゲーム用の設定が 16 MiB を超えます");
    // Added after the last page, because OpenReview expects the pages first.
    TRY(archive_->Add(kManifestName, std::move(text), base::zip::Method::Deflate));
    return {};
}

// Has to come before the Add of the track's last tick, since that call already moves the cursor to
// the next track.
Result<void> Builder::SetTravel(double travel, const Pixel& advance) {
    if (done_ || track_ >= manifest_.Tracks.size()) return Error("ゲーム用コマが多すぎます");
    manifest_.Tracks[track_].Travel = travel;
    manifest_.Tracks[track_].Advance = advance;
    return {};
}

}  // namespace kubra::gamepack
