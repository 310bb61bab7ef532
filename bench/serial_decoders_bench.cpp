// The asynchronous serial and 1-Wire decoders over full, busy captures, run through the decoder
// run frame as the Run command does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder_bench.h"
#include "window_run.h"

#include "config/settings.h"

namespace zf {
namespace {

constexpr std::uint32_t kSamples = DecoderBench::kCapacity;

// Levels of one line at a fractional number of samples per time unit.
struct Wave {
    explicit Wave(double samplesPerUnit) : perUnit(samplesPerUnit) {}

    double perUnit;
    double t = 0;
    std::vector<std::uint8_t> levels;

    void hold(bool high, double units) {
        t += units * perUnit;
        const auto until = static_cast<std::size_t>(std::llround(t));
        while (levels.size() < until) levels.push_back(high ? 1 : 0);
    }
    void uart(unsigned value) {
        hold(false, 1);
        for (int i = 0; i < 8; ++i) hold((value >> i & 1) != 0, 1);
        hold(true, 1);
    }
    void oneWireByte(unsigned value) {
        for (int i = 0; i < 8; ++i) {
            if (value >> i & 1) {
                hold(false, 6);
                hold(true, 64);
            } else {
                hold(false, 60);
                hold(true, 10);
            }
        }
    }
};

struct Capture : DecoderBench {
    // sparse: each line's levels come in bursts over a long, mostly idle capture.
    explicit Capture(std::uint32_t chip, bool sparse = false)
        : DecoderBench(sparse ? kSparseSamples : kSamples), sparse_(sparse) {
        settings.viewHex = 1;
        settings.viewDec = 1;
        select(chip);
    }
    // Each wave ORs its line into the capture; past its end the line idles high.
    void put(const Wave& w, unsigned channel) {
        std::vector<std::uint8_t> levels = w.levels;
        levels.resize(kSamples, 1);
        if (sparse_) levels = sparseCapture(levels, kSparseSamples);
        for (std::uint32_t p = 0; p < logicBuffer.capacity(); ++p) {
            const std::uint8_t level = levels[p];
            logicBuffer.setSample(p, logicBuffer.getSample(p) | level << channel);
        }
    }
    // events: the run keeps its events too; window: and builds the Logic page's rows from them.
    void run(benchmark::State& state, bool events = false, bool window = false) {
        decoders.recordEvents = events || window;
        std::size_t chars = 0;
        for (auto _ : state) {
            const std::string out = DecoderBench::run(0);
            chars = out.size();
            benchmark::DoNotOptimize(out.data());
            if (window) buildWindowRun(*this);
        }
        state.counters["text_bytes"] = static_cast<double>(chars);
        state.SetItemsProcessed(state.iterations() * logicBuffer.capacity());
    }
    bool sparse_;
};

// 115200 bit/s recorded at 1 MHz (8.7 samples a bit), characters back to back.
Wave busyUart(unsigned seed) {
    Wave w(1e6 / 115200);
    w.hold(true, 2);
    unsigned c = seed;
    while (w.levels.size() < kSamples) {
        w.uart(c & 0xFF);
        c = (c * 1103515245u + 12345u) >> 8;
    }
    return w;
}

// Argument: the configured baud rate, 0 to measure it.
void BM_Rs232(benchmark::State& state) {
    Capture c(43);
    c.put(busyUart(7), 0);
    c.decoders.catalogue.paramList(ParamListId::P3)[0].value =
        static_cast<std::uint32_t>(state.range(0));
    c.run(state);
}
BENCHMARK(BM_Rs232)->Arg(115200)->Arg(0);

// BM_Rs232/115200 with the events kept.
void BM_DecodeEventsRs232(benchmark::State& state) {
    Capture c(43);
    c.put(busyUart(7), 0);
    c.decoders.catalogue.paramList(ParamListId::P3)[0].value = 115200;
    c.run(state, true);
}
BENCHMARK(BM_DecodeEventsRs232)->Name("BM_DecodeEvents/RS232");

// ... as the window decodes it (events kept, rows built), and the rows alone.
void BM_DecodeWindowRs232(benchmark::State& state) {
    Capture c(43);
    c.put(busyUart(7), 0);
    c.decoders.catalogue.paramList(ParamListId::P3)[0].value = 115200;
    c.run(state, true, true);
}
BENCHMARK(BM_DecodeWindowRs232)->Name("BM_DecodeWindow/RS232");

void BM_WindowRunRs232(benchmark::State& state) {
    Capture c(43);
    c.put(busyUart(7), 0);
    c.decoders.catalogue.paramList(ParamListId::P3)[0].value = 115200;
    benchWindowRun(state, c);
}
BENCHMARK(BM_WindowRunRs232)->Name("BM_WindowRun/RS232");

// Argument 1: both lines busy at once (twice the work per sample); 0: request and answer
// taking turns, each line idle while the other talks.
void BM_Rs232Duplex(benchmark::State& state) {
    Capture c(44);
    if (state.range(0) != 0) {
        c.put(busyUart(7), 0);
        c.put(busyUart(99), 1);
    } else {
        Wave a(1e6 / 115200), b(1e6 / 115200);
        unsigned v = 7;
        while (a.levels.size() < kSamples) {
            for (int i = 0; i < 8; ++i, v = (v * 1103515245u + 12345u) >> 8) {
                a.uart(v & 0xFF);
                b.hold(true, 10);
            }
            for (int i = 0; i < 8; ++i, v = (v * 1103515245u + 12345u) >> 8) {
                b.uart(v & 0xFF);
                a.hold(true, 10);
            }
        }
        c.put(a, 0);
        c.put(b, 1);
    }
    c.decoders.catalogue.paramList(ParamListId::P4)[0].value = 115200;
    c.run(state);
}
BENCHMARK(BM_Rs232Duplex)->Arg(0)->Arg(1);

// A reset with presence, then bytes slot after slot, at 1 MHz.
Wave oneWireTraffic() {
    Wave w(1.0);
    w.hold(true, 100);
    unsigned v = 0xCC;
    while (w.levels.size() < kSamples) {
        if ((v & 0x1F) == 0) {
            w.hold(false, 500);
            w.hold(true, 30);
            w.hold(false, 120);
            w.hold(true, 300);
        }
        w.oneWireByte(v & 0xFF);
        v = (v * 1103515245u + 12345u) >> 8;
    }
    return w;
}

void BM_OneWire(benchmark::State& state) {
    Capture c(47);
    c.put(oneWireTraffic(), 0);
    c.run(state);
}
BENCHMARK(BM_OneWire);

// The same traffic in bursts over a long, mostly idle capture (the duplex line with both lines
// busy in each burst).
void BM_SparseRs232(benchmark::State& state) {
    Capture c(43, true);
    c.put(busyUart(7), 0);
    c.decoders.catalogue.paramList(ParamListId::P3)[0].value = 115200;
    c.run(state);
}
BENCHMARK(BM_SparseRs232)->Name("BM_Sparse/RS232");

void BM_SparseRs232Duplex(benchmark::State& state) {
    Capture c(44, true);
    c.put(busyUart(7), 0);
    c.put(busyUart(99), 1);
    c.decoders.catalogue.paramList(ParamListId::P4)[0].value = 115200;
    c.run(state);
}
BENCHMARK(BM_SparseRs232Duplex)->Name("BM_Sparse/RS232Duplex");

void BM_SparseOneWire(benchmark::State& state) {
    Capture c(47, true);
    c.put(oneWireTraffic(), 0);
    c.run(state);
}
BENCHMARK(BM_SparseOneWire)->Name("BM_Sparse/OneWire");

}  // namespace
}  // namespace zf
