#pragma once
// The director window: a 480 × 270 stage that renders, on the engine's loop, the frames the
// tool thread asks for. The two threads meet only through the shot hand-over and the
// server's final result.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "animation/library.h"
#include "base/channel.h"
#include "base/image.h"
#include "base/result.h"
#include "engine/game.h"

namespace kubra::editor {

struct studio;

// The director window's loop rate. A drawn frame goes on serving shots while each comes
// within a tick of the last, so a board renders as fast as its frames compose; the window
// shows the last of them.
inline constexpr int kDirectTicksPerSecond = 240;

// One frame asked of the window. The shot shares ownership of its library, so a call that
// gave up never leaves the window drawing from freed memory.
struct directShot {
    std::shared_ptr<const animation::Library> book;
    int64_t id = 0;
    int64_t tick = 0;
    std::shared_ptr<base::Chan<base::Image>> reply;  // room for one: the window never waits on it
};

// An unbuffered hand-over of shots whose waiting sender wakes as soon as its stop token is
// requested (a channel's send only gives up at a deadline).
class shotQueue {
public:
    // Waits until the window took the shot; false when `stop` came first (nothing handed over).
    bool send(directShot shot, std::stop_token stop);
    // The shot a sender offers now, if any.
    std::optional<directShot> take();
    // The shot a sender offers before `until`, if any.
    std::optional<directShot> takeUntil(std::chrono::steady_clock::time_point until);

private:
    std::mutex mu_;
    std::condition_variable_any cv_;
    std::optional<directShot> offered_;
    uint64_t offers_ = 0, taken_ = 0;
};

class directGame : public engine::Game {
public:
    explicit directGame(studio& s) : s_(s) {}

    base::Result<void> Update() override;
    void Draw(engine::Image& screen) override;
    std::pair<int, int> Layout(int, int) override { return {480, 270}; }

    // Called on the tool thread: hands the shot to the window and waits for its frame.
    base::Result<base::Image> render(std::stop_token stop, std::shared_ptr<const animation::Library> book, int64_t id,
                                     int64_t tick);

    shotQueue shots;
    base::Chan<std::optional<base::Error>> done{1};  // the server's end: an error, or none

    // Frames composed so far.
    int64_t composed() const { return composed_; }

private:
    studio& s_;
    int64_t composed_ = 0;
};

// Composes the shot's sequence at its tick, or its actor clip alone, into the set's scene.
engine::Image compose(const directShot& shot, studio& s);

}  // namespace kubra::editor
