/*
 * Checks the channel that hands values between threads, first without a buffer and then with one.
 * Helper threads play the other side and are joined before each test ends. The short sleeps only
 * give a thread time to block, and the results must hold in either order.
 */
#include "base/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kubra::base {
namespace {

using namespace std::chrono_literals;

TEST(Chan, UnbufferedSendWaitsForTheReceiver) {
    Chan<int> ch;
    EXPECT_FALSE(ch.try_recv()) << "nothing is offered yet";
    std::atomic<bool> delivered{false};
    std::thread sender([&] {
        EXPECT_TRUE(ch.send(7));
        delivered = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(delivered) << "an unbuffered send returned before anyone took the value";
    EXPECT_EQ(ch.recv(), 7);
    // The flag is set after send returns, possibly later than recv here, so only the join makes
    // the last check certain.
    sender.join();
    EXPECT_TRUE(delivered);
}

TEST(Chan, TryReceiveTakesAWaitingSenderOnly) {
    Chan<int> ch;
    std::thread sender([&] { ch.send(1); });
    std::optional<int> got;
    // Polls because the sender may not have started yet.
    for (int i = 0; i < 500 && !got; ++i) {
        got = ch.try_recv();
        if (!got) std::this_thread::sleep_for(1ms);
    }
    sender.join();
    EXPECT_EQ(got, 1);
}

TEST(Chan, AnUntakenSendGivesUpAtItsDeadlineAndIsWithdrawn) {
    Chan<int> ch;
    EXPECT_FALSE(ch.sendUntil(3, Chan<int>::Clock::now() + 10ms));
    EXPECT_FALSE(ch.try_recv()) << "a withdrawn value was still delivered";
    EXPECT_FALSE(ch.recvUntil(Chan<int>::Clock::now() + 5ms));
}

TEST(Chan, BufferedAndClosed) {
    Chan<int> ch(2);
    EXPECT_TRUE(ch.send(1));
    EXPECT_TRUE(ch.send(2));
    EXPECT_FALSE(ch.sendUntil(3, Chan<int>::Clock::now() + 5ms)) << "the buffer holds two";
    // Closing refuses new values, but the two already buffered are still delivered before recv
    // reports the end.
    ch.close();
    EXPECT_FALSE(ch.send(4));
    EXPECT_EQ(ch.recv(), 1);
    EXPECT_EQ(ch.recv(), 2);
    EXPECT_FALSE(ch.recv());

    Chan<int> waiting;
    std::thread receiver([&] { EXPECT_FALSE(waiting.recv()); });
    std::this_thread::sleep_for(5ms);
    waiting.close();
    receiver.join();
}

}  // namespace
}  // namespace kubra::base
