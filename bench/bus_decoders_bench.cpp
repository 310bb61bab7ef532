// The CAN, VAN, line-code and generic word decoders over full 32768-sample captures packed with
// traffic they decode, through the run frame as the Run command calls it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoder_bench.h"
#include "window_run.h"

#include "config/settings.h"

namespace zf {
namespace {

constexpr std::uint32_t kSamples = DecoderBench::kCapacity;
constexpr std::uint32_t kRate = DecoderBench::kRate;

constexpr std::uint32_t kSerialSync = 42;
constexpr std::uint32_t kManchester = 45;
constexpr std::uint32_t kBiPhase = 46;
constexpr std::uint32_t kPulseWidth = 48;
constexpr std::uint32_t kCan = 49;
constexpr std::uint32_t kVan = 50;
constexpr std::uint32_t kParallelBus = 51;

using Bits = std::vector<int>;
using Samples = std::vector<std::uint8_t>;

struct Bench : DecoderBench {
    // sparse: the samples as bursts in a long, mostly idle capture.
    Bench(std::uint32_t chip, const Samples& samples, bool sparse = false)
        : DecoderBench(sparse ? kSparseSamples : kSamples) {
        settings.viewHex = 1;
        load(sparse ? sparseCapture(samples, kSparseSamples) : samples);
        select(chip);
    }
    // events: the run keeps its events too; window: and builds the Logic page's rows from them.
    void measure(benchmark::State& state, bool events = false, bool window = false) {
        decoders.recordEvents = events || window;
        std::string out;
        for (auto _ : state) {
            out = frame();
            benchmark::DoNotOptimize(out.data());
            if (window) buildWindowRun(*this);
        }
        state.SetItemsProcessed(state.iterations() * logicBuffer.capacity());
        state.counters["text_bytes"] = static_cast<double>(out.size());
    }
};

Bits msb(std::uint64_t value, unsigned n) {
    Bits b;
    for (unsigned i = 0; i < n; ++i) b.push_back(static_cast<int>((value >> (n - 1 - i)) & 1u));
    return b;
}

void append(Bits& a, const Bits& b) { a.insert(a.end(), b.begin(), b.end()); }

std::uint32_t crc15(const Bits& bits, std::uint32_t generator, std::uint32_t reg) {
    for (int bit : bits) {
        const std::uint32_t feedback = static_cast<std::uint32_t>(bit) ^ ((reg >> 14) & 1u);
        reg = (reg << 1) & 0x7FFFu;
        if (feedback) reg ^= generator;
    }
    return reg;
}

// Bits at perBit samples each on channel 0, repeated until the capture is full.
Samples fill(const Bits& pattern, std::size_t perBit) {
    Samples s;
    while (s.size() < kSamples)
        for (int bit : pattern) s.insert(s.end(), perBit, static_cast<std::uint8_t>(bit));
    s.resize(kSamples);
    return s;
}

// Standard CAN data frames with 8 data bytes, stuffed, at 5 samples per bit.
Samples canCapture() {
    Bits content = Bits{0};
    append(content, msb(0x123, 11));
    append(content, Bits{0, 0, 0});
    append(content, msb(8, 4));
    for (int i = 0; i < 8; ++i) append(content, msb(0x11u * static_cast<unsigned>(i), 8));
    append(content, msb(crc15(content, 0x4599, 0), 15));
    Bits wire = Bits(3, 1);
    append(wire, canStuff(content));
    append(wire, Bits{1, 0, 1});
    append(wire, Bits(7, 1));
    return fill(wire, 5);
}

// VAN frames with 8 data bytes at 4 samples per time slot.
Samples vanCapture() {
    Bits data = msb(0x123, 12);
    append(data, msb(0x8, 4));
    for (int i = 0; i < 8; ++i) append(data, msb(0x21u * static_cast<unsigned>(i), 8));
    append(data, msb(crc15(data, 0x0F9D, 0x7FFF) ^ 0x7FFF, 15));
    data.push_back(0);
    Bits slots = Bits(8, 1);
    append(slots, Bits{0, 0, 0, 0, 1, 1, 1, 1, 0, 1});
    for (std::size_t i = 0; i < data.size(); i += 4) {
        slots.insert(slots.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                     data.begin() + static_cast<std::ptrdiff_t>(i + 4));
        slots.push_back(i + 4 == data.size() ? data[i + 3] : !data[i + 3]);
    }
    append(slots, Bits{1, 0});
    return fill(slots, 4);
}

// Manchester text at 4 samples per half cell (a 1 goes low to high).
Samples manchesterCapture() {
    Bits halves = Bits(8, 0);
    const std::string text = "Manchester coded text, byte after byte. ";
    for (unsigned char c : "A" + text) {
        for (int i = 0; i < 8; ++i) {
            const int bit = (c >> i) & 1;
            halves.push_back(!bit);
            halves.push_back(bit);
        }
    }
    return fill(halves, 4);
}

// Bi-Phase bytes at 4 samples per half cell, frames separated by gaps.
Samples biPhaseCapture() {
    Bits halves = Bits(16, 0);
    int level = 0;
    for (unsigned c = 0; c < 16; ++c) {
        const unsigned byte = 0x55u + 7 * c;
        for (int i = 0; i < 8; ++i) {
            level ^= 1;
            halves.push_back(level);
            if (!((byte >> i) & 1)) level ^= 1;
            halves.push_back(level);
        }
    }
    halves.push_back(level ^ 1);
    Samples s = fill(halves, 4);
    return s;
}

// Clocked bytes: CS=0 low around each byte, CLK=1 at 4 samples a period, DI=2, DO=3.
Samples serialSyncCapture() {
    Samples s;
    unsigned value = 0;
    while (s.size() < kSamples) {
        s.insert(s.end(), 2, 0x01);
        for (int i = 7; i >= 0; --i) {
            const std::uint8_t data =
                static_cast<std::uint8_t>(((value >> i) & 1) << 2 | ((~value >> i) & 1) << 3);
            s.insert(s.end(), 2, data);
            s.insert(s.end(), 2, static_cast<std::uint8_t>(data | 0x02));
        }
        s.insert(s.end(), 2, 0x00);
        s.insert(s.end(), 2, 0x01);
        value = (value + 37) & 0xFF;
    }
    s.resize(kSamples);
    return s;
}

// Pulse-width bits: periods of 8 (0) and 12 (1) samples against a width of 10.
Samples pulseWidthCapture() {
    Samples s;
    unsigned value = 0x5A;
    while (s.size() < kSamples) {
        const bool bit = value & 1;
        value = value >> 1 | (value & 1) << 7;
        const std::size_t half = bit ? 6 : 4;
        s.insert(s.end(), half, 1);
        s.insert(s.end(), half, 0);
    }
    s.resize(kSamples);
    return s;
}

// A bus value changing every 4 samples.
Samples parallelCapture() {
    Samples s;
    for (std::uint32_t i = 0; s.size() < kSamples; ++i)
        s.insert(s.end(), 4, static_cast<std::uint8_t>(i * 37 + 11));
    s.resize(kSamples);
    return s;
}

void BM_Can(benchmark::State& state) {
    Bench b(kCan, canCapture());
    b.param(0, 200000);
    b.measure(state);
}
BENCHMARK(BM_Can);

void BM_CanMeasuredRate(benchmark::State& state) {
    Bench b(kCan, canCapture());
    b.measure(state);
}
BENCHMARK(BM_CanMeasuredRate);

void BM_Van(benchmark::State& state) {
    Bench b(kVan, vanCapture());
    b.param(0, 250000);
    b.measure(state);
}
BENCHMARK(BM_Van);

void BM_Manchester(benchmark::State& state) {
    Bench b(kManchester, manchesterCapture());
    b.param(0, kRate / 4);
    b.measure(state);
}
BENCHMARK(BM_Manchester);

void BM_BiPhase(benchmark::State& state) {
    Bench b(kBiPhase, biPhaseCapture());
    b.param(0, kRate / 8);
    b.measure(state);
}
BENCHMARK(BM_BiPhase);

void BM_SerialSync(benchmark::State& state) {
    Bench b(kSerialSync, serialSyncCapture());
    b.param(0, 1);
    b.measure(state);
}
BENCHMARK(BM_SerialSync);

void BM_PulseWidth(benchmark::State& state) {
    Bench b(kPulseWidth, pulseWidthCapture());
    b.param(0, 10);
    b.measure(state);
}
BENCHMARK(BM_PulseWidth);

void BM_ParallelBus(benchmark::State& state) {
    Bench b(kParallelBus, parallelCapture());
    b.measure(state);
}
BENCHMARK(BM_ParallelBus);

// The same runs with the events kept: CAN (a field event for a dozen bits) and the parallel bus
// (an event for every change, the most events a decoder makes).
void BM_DecodeEventsCan(benchmark::State& state) {
    Bench b(kCan, canCapture());
    b.param(0, 200000);
    b.measure(state, true);
}
BENCHMARK(BM_DecodeEventsCan)->Name("BM_DecodeEvents/CAN");

void BM_DecodeEventsParallelBus(benchmark::State& state) {
    Bench b(kParallelBus, parallelCapture());
    b.measure(state, true);
}
BENCHMARK(BM_DecodeEventsParallelBus)->Name("BM_DecodeEvents/ParallelBus");

// CAN and Serial Sync as the window decodes them (events kept, rows built), and the rows alone.
void BM_DecodeEventsSerialSync(benchmark::State& state) {
    Bench b(kSerialSync, serialSyncCapture());
    b.param(0, 1);
    b.measure(state, true);
}
BENCHMARK(BM_DecodeEventsSerialSync)->Name("BM_DecodeEvents/SerialSync");

void BM_DecodeWindowCan(benchmark::State& state) {
    Bench b(kCan, canCapture());
    b.param(0, 200000);
    b.measure(state, true, true);
}
BENCHMARK(BM_DecodeWindowCan)->Name("BM_DecodeWindow/CAN");

void BM_DecodeWindowSerialSync(benchmark::State& state) {
    Bench b(kSerialSync, serialSyncCapture());
    b.param(0, 1);
    b.measure(state, true, true);
}
BENCHMARK(BM_DecodeWindowSerialSync)->Name("BM_DecodeWindow/SerialSync");

void BM_WindowRunCan(benchmark::State& state) {
    Bench b(kCan, canCapture());
    b.param(0, 200000);
    benchWindowRun(state, b);
}
BENCHMARK(BM_WindowRunCan)->Name("BM_WindowRun/CAN");

void BM_WindowRunSerialSync(benchmark::State& state) {
    Bench b(kSerialSync, serialSyncCapture());
    b.param(0, 1);
    benchWindowRun(state, b);
}
BENCHMARK(BM_WindowRunSerialSync)->Name("BM_WindowRun/SerialSync");

// Every decoder of this file over a long capture with bursts of the traffic above and long idle
// stretches between them.
void registerSparse() {
    struct Sparse {
        const char* name;
        std::uint32_t chip;
        Samples (*capture)();
        std::uint32_t param0;  // the entry's first parameter; 0 leaves it
    };
    static const Sparse kRuns[] = {
        {"CAN", kCan, canCapture, 200000},
        {"VAN", kVan, vanCapture, 250000},
        {"Manchester", kManchester, manchesterCapture, kRate / 4},
        {"BiPhase", kBiPhase, biPhaseCapture, kRate / 8},
        {"SerialSync", kSerialSync, serialSyncCapture, 1},
        {"PulseWidth", kPulseWidth, pulseWidthCapture, 10},
        {"ParallelBus", kParallelBus, parallelCapture, 0},
    };
    for (const Sparse& r : kRuns)
        benchmark::RegisterBenchmark((std::string("BM_Sparse/") + r.name).c_str(),
                                     [&r](benchmark::State& state) {
                                         Bench b(r.chip, r.capture(), true);
                                         if (r.param0 != 0) b.param(0, r.param0);
                                         b.measure(state);
                                     });
}

const bool sparseRegistered = (registerSparse(), true);

}  // namespace
}  // namespace zf
