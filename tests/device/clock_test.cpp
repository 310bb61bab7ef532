#include "device/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zf {
namespace {

TEST(SimulatedClock, MovesOnlyWhenTold) {
    SimulatedClock c;
    EXPECT_EQ(c.nowUs(), 0u);
    c.sleepMs(6000);
    c.sleepUs(1500);
    EXPECT_EQ(c.nowMs(), 6001u);
    EXPECT_EQ(c.nowUs(), 6001500u);
}

// The window's simulated time keeps up with real time between waits (so supplies settle and
// signals move while nobody waits), and never runs backwards.
TEST(PacedSimulatedClock, KeepsUpWithRealTimeAndIsMonotonic) {
    PacedSimulatedClock c;
    const std::uint64_t t0 = c.nowUs();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint64_t t1 = c.nowUs();
    EXPECT_GE(t1 - t0, 30000u);
    c.sleepMs(5);
    EXPECT_GE(c.nowUs(), t1 + 5000);
    std::uint64_t last = c.nowUs();
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = c.nowUs();
        ASSERT_GE(now, last);
        last = now;
    }
    EXPECT_EQ(c.nowMs(), c.nowUs() / 1000);
}

}  // namespace
}  // namespace zf
