#pragma once
// Channels between threads. Capacity 0 is an unbuffered hand-over: a send completes only
// when a receiver has taken the value. Capacity N buffers up to N values.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace kubra::base {

template <typename T>
class Chan {
public:
    using Clock = std::chrono::steady_clock;

    explicit Chan(size_t capacity = 0) : capacity_(capacity) {}
    Chan(const Chan&) = delete;
    Chan& operator=(const Chan&) = delete;

    // Blocks until the value is taken (unbuffered) or queued; false when the channel closed.
    bool send(T v) { return sendUntil(std::move(v), Clock::time_point::max()); }

    // As send, giving up at the deadline; false when the value was not delivered.
    bool sendUntil(T v, Clock::time_point deadline) {
        std::unique_lock lock(mu_);
        auto room = [&] { return closed_ || items_.size() < std::max<size_t>(capacity_, 1); };
        if (!waitUntil(lock, deadline, room) || closed_) return false;
        items_.push_back(std::move(v));
        const uint64_t ticket = ++sent_;
        cv_.notify_all();
        if (capacity_ > 0) return true;
        // Unbuffered: wait for a receiver to take this value.
        auto taken = [&] { return taken_ >= ticket || closed_; };
        if (waitUntil(lock, deadline, taken) && taken_ >= ticket) return true;
        // Not taken in time (or closed): take it back.
        if (taken_ < ticket && !items_.empty()) {
            items_.pop_back();
            --sent_;
            cv_.notify_all();
        }
        return false;
    }

    // Blocks for a value; nothing once the channel is closed and empty.
    std::optional<T> recv() { return recvUntil(Clock::time_point::max()); }

    std::optional<T> recvUntil(Clock::time_point deadline) {
        std::unique_lock lock(mu_);
        if (!waitUntil(lock, deadline, [&] { return !items_.empty() || closed_; })) return std::nullopt;
        return takeLocked();
    }

    // A value if one is ready now (for an unbuffered channel: a sender is waiting).
    std::optional<T> try_recv() {
        std::unique_lock lock(mu_);
        return takeLocked();
    }

    // Wakes every waiter; later sends fail, receives drain what is buffered.
    void close() {
        std::lock_guard lock(mu_);
        closed_ = true;
        cv_.notify_all();
    }

private:
    // Every change of state wakes all waiters; each checks its own condition.
    template <typename Pred>
    bool waitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, Pred pred) {
        while (!pred()) {
            if (deadline == Clock::time_point::max()) cv_.wait(lock);
            else if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) return pred();
        }
        return true;
    }

    std::optional<T> takeLocked() {
        if (items_.empty()) return std::nullopt;
        T v = std::move(items_.front());
        items_.pop_front();
        ++taken_;
        cv_.notify_all();
        return v;
    }

    size_t capacity_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<T> items_;
    uint64_t sent_ = 0, taken_ = 0;
    bool closed_ = false;
};

}  // namespace kubra::base
