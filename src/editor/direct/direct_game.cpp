// The game view's header names kubra::studio, so it comes before the window's studio record.
#include "editor/game/game_view.h"
#include "editor/direct/direct_game.h"

#include <algorithm>

#include "editor/direct/motion_director.h"
#include "editor/shell/studio.h"
#include "editor/stage/stage_compose.h"
#include "editor/stage/stage_studio.h"

namespace kubra::editor {

bool shotQueue::send(directShot shot, std::stop_token stop) {
    std::unique_lock lock(mu_);
    if (!cv_.wait(lock, stop, [&] { return !offered_; })) return false;
    offered_ = std::move(shot);
    const uint64_t ticket = ++offers_;
    cv_.notify_all();
    if (cv_.wait(lock, stop, [&] { return taken_ >= ticket; })) return true;
    // Given up before the window took it: take it back.
    if (taken_ < ticket) {
        offered_.reset();
        --offers_;
        cv_.notify_all();
        return false;
    }
    return true;
}

std::optional<directShot> shotQueue::take() { return takeUntil({}); }

std::optional<directShot> shotQueue::takeUntil(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_until(lock, until, [&] { return offered_.has_value(); })) return std::nullopt;
    std::optional<directShot> shot = std::move(offered_);
    offered_.reset();
    ++taken_;
    cv_.notify_all();
    return shot;
}

base::Result<void> directGame::Update() {
    auto ended = done.try_recv();
    if (!ended) return {};
    if (*ended) return **ended;
    return engine::Termination();
}

void directGame::Draw(engine::Image& screen) {
    auto shot = shots.take();
    if (!shot) return;  // the last composed frame stays on the screen
    // A caller asks for its next frame as soon as it has the last one: a shot that comes
    // within a tick of the last reply is served at once, so a frame costs its composition
    // and not a tick. After a display frame's time the loop goes on (events, the server's end).
    using clock = std::chrono::steady_clock;
    const auto tick = std::chrono::microseconds(1'000'000 / kDirectTicksPerSecond);
    const auto stop = clock::now() + std::chrono::microseconds(1'000'000 / 60);
    for (;;) {
        engine::Image picture = compose(*shot, s_);
        ++composed_;
        // The reply has room for one; a caller that gave up has let go of it.
        shot->reply->send(picture.ReadPixels());
        const auto now = clock::now();
        if (now < stop) shot = shots.takeUntil(std::min(stop, now + tick));
        else shot.reset();
        if (!shot) {
            screen.DrawImage(picture);
            return;
        }
    }
}

base::Result<base::Image> directGame::render(std::stop_token stop, std::shared_ptr<const animation::Library> book,
                                             int64_t id, int64_t tick) {
    auto reply = std::make_shared<base::Chan<base::Image>>(1);
    if (!shots.send({std::move(book), id, tick, reply}, stop)) return cancelledError();
    std::stop_callback wake(stop, [reply] { reply->close(); });
    auto frame = reply->recv();
    if (!frame) return cancelledError();
    return std::move(*frame);
}

engine::Image compose(const directShot& shot, studio& s) {
    if (!s.stageRender) s.stageRender = std::make_shared<motionStage>();
    s.game->motion.book = shot.book;
    const stageSource src{.game = s.game.get(), .edited = s.model.doc, .edges = s.edges.settings, .book = shot.book};
    if (const animation::Sequence* seq = shot.book->Sequence(shot.id)) {
        composeSequence(s.stageRender->renderer, src, *seq, shot.tick);
    } else if (const animation::Clip* clip = shot.book->Clip(shot.id)) {
        animation::Sample sample;
        sample.Clip = clip;
        sample.Source = clip->Role;
        sample.Target = clip->Role;
        sample.Tick = shot.tick;
        sample.Duration = clip->Ticks;
        composeTimeline(s.stageRender->renderer, src, {sample}, clip->Role, nullptr, shot.tick);
    }
    return s.game->scene;
}

}  // namespace kubra::editor
