// Game ZIPs come from outside: opening, checking and drawing them must never crash, and
// whatever passes the check must draw. An input that starts like a ZIP is the whole file;
// any other input is taken as the manifest of a ZIP whose one atlas page is the page of
// a small built game ZIP, so the fuzzer reaches the rules of the manifest quickly.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/zip.h"
#include "gamepack/builder.h"
#include "gamepack/sheet.h"

namespace {

using namespace kubra;

// The page of an actor walking for 8 ticks in 4 directions, with a 2-tick effect.
const std::string& fixturePage() {
    static const std::string page = [] {
        std::vector<gamepack::Track> tracks;
        for (int64_t d = 0; d < 4; ++d) {
            gamepack::Track t;
            t.ID = 10 + d, t.Motion = 10, t.Direction = d, t.Directions = 4, t.Role = 1;
            t.Kind = "walk", t.Name = "walk", t.Ticks = 8, t.Loop = true;
            tracks.push_back(t);
        }
        gamepack::Track fx;
        fx.ID = 2, fx.Kind = "burst", fx.Name = "burst", fx.Ticks = 2;
        tracks.push_back(fx);
        std::map<int64_t, gamepack::Actor> actors{{1, {.Name = "hero"}}};
        base::zip::Writer w;
        auto b = gamepack::Builder::New(w, actors, tracks);
        if (!b) std::abort();
        for (size_t i = 0; i < tracks.size(); ++i)
            for (int64_t tick = 0; tick < tracks[i].Ticks; ++tick) {
                base::Image img(480, 270);
                img.fillRect(100 + int(tick) * 3 + int(i), 80, 120 + int(tick) * 3, 130, {200, 40, uint8_t(tick * 20), 255});
                gamepack::Placement p{.Pivot = {110, 130}, .Hurt = gamepack::Rect{-5, -40, 10, 40},
                                      .Ground = gamepack::Rect{-5, -2, 10, 2}};
                if (!b->Add(img, p)) std::abort();
            }
        if (!b->Finish()) std::abort();
        auto zip = base::zip::Reader::Open(*w.Finish());
        return *zip->Read("atlas/000.png", 1 << 24);
    }();
    return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string zip;
    if (input.starts_with("PK")) {
        zip = std::move(input);
    } else {
        base::zip::Writer w;
        if (!w.Add("atlas/000.png", fixturePage(), base::zip::Method::Store)) std::abort();
        if (!w.Add("game.json", input)) std::abort();
        zip = *w.Finish();
    }
    auto review = gamepack::OpenReview(zip);
    if (!review) return 0;
    const auto& m = review->Manifest();
    if (m.Tracks.empty() || review->Report().Tracks.size() != m.Tracks.size()) std::abort();
    const int64_t id = m.Tracks.front().ID;
    auto exact = gamepack::Inspect(zip, id, 0);
    if (exact && (!exact->Image || exact->Report.Samples.size() != 1)) std::abort();
    auto sheet = gamepack::Inspect(zip, id, -1);
    if (sheet && !sheet->Image) std::abort();
    return 0;
}
