// HPL interpreter: raw instruction speed on a register-heavy loop, and an I2C decoder written in
// HPL (a READ section, one pass per sample) over a 4 M-sample capture, with and without the
// shortcut over runs of equal samples.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hpl_run_fixture.h"

namespace zf {
namespace {

// 3 x 4 M loop passes of 7 instructions each.
constexpr const char* kLoopScript =
    "[INIT]\nR1=0x400000\nLOOP(R1){\nR2=+3\nR3=^R2\nR3?>100{\nR4=+1\n}\nR5=R2\nR5=&0xFF\n}\n";

void BM_HplInstructions(benchmark::State& state) {
    test::RunBench b(64);
    if (b.compile(kLoopScript) != 0) state.SkipWithError("compile failed");
    std::uint64_t executed = 0;
    for (auto _ : state) {
        const std::uint64_t before = b.machine().executed;
        benchmark::DoNotOptimize(b.run(kSectionInit));
        executed += b.machine().executed - before;
    }
    state.counters["instr/s"] =
        benchmark::Counter(static_cast<double>(executed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HplInstructions)->Unit(benchmark::kMillisecond);

std::string i2cScript() {
    std::ifstream in(std::string(ZFTOOL_HPL_SCRIPTS) + "/i2c_decoder.hpl", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// 4 M samples of I2C at 100 kHz recorded at 2 MHz (10 samples a half clock): writes of 16 bytes.
std::vector<std::uint8_t> i2cCapture(std::size_t n) {
    std::vector<std::uint8_t> s;
    s.reserve(n);
    const auto put = [&](int scl, int sda, int k = 10) {
        for (int i = 0; i < k; ++i) s.push_back(static_cast<std::uint8_t>(scl | sda << 1));
    };
    std::uint8_t v = 0;
    while (s.size() + 4000 < n) {
        put(1, 1, 40);
        put(1, 0);
        put(0, 0);
        for (int byte = 0; byte < 16; ++byte, v = static_cast<std::uint8_t>(v * 13 + 7)) {
            for (int bit = 7; bit >= -1; --bit) {
                const int sda = bit >= 0 ? (v >> bit) & 1 : 0;
                put(0, sda);
                put(1, sda);
            }
        }
        put(0, 0);
        put(1, 0);
        put(1, 1, 40);
    }
    s.resize(n, 3);
    return s;
}

void BM_HplI2cDecoderInRead(benchmark::State& state) {
    const std::size_t n = 4u << 20;
    test::RunBench b(static_cast<std::uint32_t>(n));
    b.samples(i2cCapture(n));
    if (b.compile(i2cScript()) != 0) state.SkipWithError("compile failed");
    b.machine().equalRunShortcut = state.range(0) != 0;
    b.decoders.output.maxTextBytes = std::size_t{1} << 28;
    for (auto _ : state) {
        b.decoders.output.decoderResetOutput(1);
        b.decoders.script.beginRun();
        benchmark::DoNotOptimize(b.decoders.script.runScript(kSectionRead, 0));
        b.decoders.script.endRun();
    }
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["text"] = static_cast<double>(b.decoders.output.length());
}
BENCHMARK(BM_HplI2cDecoderInRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zf
