/*
 * Readings of the real clock come from the steady clock. The paced simulated clock pulls its
 * simulated time up to the real time elapsed since its construction on each reading, so a lead
 * built up by simulated sleeps is kept and time never moves backwards.
 */
#include "device/clock.h"

#include <chrono>
#include <thread>

namespace zf {

std::uint64_t SystemClock::nowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::sleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint64_t SystemClock::nowUs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::sleepUs(std::uint32_t us) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    while (std::chrono::steady_clock::now() < end) {
    }
}

namespace {

// A fresh real clock on each call; every reading shares the steady clock's epoch, so the
// difference of two readings is elapsed real time.
std::uint64_t realUs() { return SystemClock().nowUs(); }

}  // namespace

PacedSimulatedClock::PacedSimulatedClock() : startUs_(realUs()) {}

std::uint64_t PacedSimulatedClock::nowUs() {
    // Real microseconds since construction; advanceTo ignores this when simulated sleeps have
    // already gone further.
    advanceTo(realUs() - startUs_);
    return SimulatedClock::nowUs();
}

void PacedSimulatedClock::sleepMs(std::uint32_t ms) {
    // The simulated advance comes before the real wait, so the simulated time is ahead by the
    // whole sleep even before real time catches up.
    SimulatedClock::sleepMs(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace zf
