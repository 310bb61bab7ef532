#pragma once
// Time as the device link sees it. The real clock sleeps; the simulated one only advances, so
// tests of long time-outs and trigger waits run at once.
#include <cstdint>

namespace zf {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t nowMs() = 0;
    virtual void sleepMs(std::uint32_t ms) = 0;
    // Short settling delays (the supply needs 1.5 ms): microsecond resolution where the clock
    // has it.
    virtual std::uint64_t nowUs() { return nowMs() * 1000; }
    virtual void sleepUs(std::uint32_t us) { sleepMs((us + 999) / 1000); }
};

class SystemClock : public Clock {
public:
    std::uint64_t nowMs() override;
    void sleepMs(std::uint32_t ms) override;
    std::uint64_t nowUs() override;
    // Spins on the clock: a sleep may overshoot a 1.5 ms delay by far more than it lasts.
    void sleepUs(std::uint32_t us) override;
};

class SimulatedClock : public Clock {
public:
    std::uint64_t nowMs() override { return nowUs_ / 1000; }
    void sleepMs(std::uint32_t ms) override { nowUs_ += std::uint64_t{ms} * 1000; }
    std::uint64_t nowUs() override { return nowUs_; }
    void sleepUs(std::uint32_t us) override { nowUs_ += us; }
    void advance(std::uint64_t ms) { nowUs_ += ms * 1000; }

protected:
    // Moves simulated time forward to us; never backwards.
    void advanceTo(std::uint64_t us) {
        if (us > nowUs_) nowUs_ = us;
    }

private:
    std::uint64_t nowUs_ = 0;
};

// Simulated time for the window: it keeps up with real time, so the simulated controller's
// signals, supplies and clocks move on while the user looks at them, and each wait also passes
// in real time, so a time-out or a trigger wait on the simulator lasts as long as on hardware
// and the progress window can be seen and cancelled.
class PacedSimulatedClock : public SimulatedClock {
public:
    PacedSimulatedClock();
    std::uint64_t nowMs() override { return nowUs() / 1000; }
    std::uint64_t nowUs() override;
    void sleepMs(std::uint32_t ms) override;

private:
    std::uint64_t startUs_;  // real time at construction
};

}  // namespace zf
