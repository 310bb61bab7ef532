// The I2C and serial-memory decoders over dense 32768-sample captures of traffic they decode
// (two samples per clock phase), through the run frame as the Run command uses it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoder_bench.h"
#include "window_run.h"

#include "config/settings.h"

namespace zf {
namespace {

constexpr std::uint32_t kSamples = DecoderBench::kCapacity;

struct Wave {
    std::vector<std::uint8_t> s;
    std::uint8_t lv = 0;
    std::uint8_t clk = 2;
    void hold() { s.insert(s.end(), 2, lv); }
    void set(std::uint8_t bit, bool on) { lv = on ? (lv | bit) : (lv & ~bit); }
    void clock(std::uint8_t line, bool v, std::uint8_t other = 0, bool w = false) {
        set(line, v);
        if (other) set(other, w);
        hold();
        set(clk, true);
        hold();
        set(clk, false);
        hold();
    }
    void msb(std::uint32_t v, int n, std::uint8_t line = 4, std::uint32_t out = 0) {
        for (int i = n - 1; i >= 0; --i) clock(line, (v >> i) & 1, 8, (out >> i) & 1);
    }
    void lsb(std::uint32_t v, int n, std::uint8_t line) {
        for (int i = 0; i < n; ++i) clock(line, (v >> i) & 1);
    }
};

// I2C on C1/C2: transfers of a control byte, an address and four data bytes.
void i2cTraffic(Wave& w, std::uint32_t k) {
    constexpr std::uint8_t scl = 1, sda = 2;
    w.clk = scl;
    w.set(sda, true);
    w.hold();
    w.set(scl, true);
    w.hold();
    w.set(sda, false);  // START
    w.hold();
    w.set(scl, false);
    w.hold();
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(0xA0 | (k & 1)),
                                  static_cast<std::uint8_t>(k * 16), 0x55, 0xAA, 0x12, 0x34};
    for (std::uint8_t b : bytes) {
        for (int i = 7; i >= 0; --i) w.clock(sda, (b >> i) & 1);
        w.clock(sda, false);
    }
    w.set(sda, false);
    w.hold();
    w.set(scl, true);
    w.hold();
    w.set(sda, true);  // STOP
    w.hold();
}

// CS low around an SPI read: instruction, 16 address bits, four bytes on DO.
void spiRead(Wave& w, std::uint32_t k, std::uint32_t instruction, int addressBits) {
    w.set(1, false);
    w.hold();
    w.msb(instruction, 8);
    w.msb(k * 4, addressBits);
    w.msb(0, 32, 4, 0x41424344u + k);
    w.set(1, true);
    w.hold();
}

void microwireRead(Wave& w, std::uint32_t k) {
    w.set(1, true);
    w.hold();
    w.clock(4, true);
    w.msb(2, 2);
    w.msb(k & 0x3F, 6);
    w.msb(0, 16, 4, 0x1234 + k);
    w.set(1, false);
    w.hold();
}

void cxkRead(Wave& w, std::uint32_t k) {
    w.set(1, false);
    w.hold();
    w.msb(k & 0xFF, 8);
    w.msb(0xA0, 8);
    w.msb(0, 8, 4, k);
    w.set(1, true);
    w.hold();
}

void sdaWrite(Wave& w, std::uint32_t k) {
    w.clk = 1;
    if (k == 0) w.lv = 0;
    w.set(4, true);
    w.hold();
    w.lsb(((k & 0x7F) << 8) | (k & 0xFF), 16, 2);
    w.set(4, false);
    w.hold();
}

void s2100Read(Wave& w, std::uint32_t k) {
    if (k == 0) {
        w.set(1, false);  // CS active
        w.set(8, true);   // RST ends the reset once
        w.hold();
    }
    w.lsb(k, 8, 4);
}

void s2444Read(Wave& w, std::uint32_t k) {
    w.set(1, true);
    w.hold();
    w.clock(4, true);
    w.msb(k & 0xF, 4);
    w.msb(6, 3);
    for (int i = 0; i < 16; ++i) w.clock(4, false, 8, (k >> i) & 1);
    w.set(1, false);
    w.hold();
}

void sleSession(Wave& w, std::uint32_t k) {
    w.clk = 1;
    if (k == 0) {
        w.lv = 0;
        w.hold();
        w.set(4, true);
        w.hold();
        w.set(4, false);
        w.hold();
        w.lsb(0x30, 8, 2);  // read from address 0
        w.lsb(0x00, 16, 2);
    }
    w.lsb(0x41 + (k & 0x1F), 8, 2);
}

struct Setup {
    std::uint32_t chip;
    std::function<void(Wave&, std::uint32_t)> frame;
};

// events: the run also keeps its typed events, as the annotation rows and the export want them.
// sparse: the traffic in bursts over a long, mostly idle capture. window: the run keeps its
// events and the Logic page's rows are built from them; rowsAlone: only that last step is timed.
enum class Window { No, Decode, RowsAlone };
void runBench(benchmark::State& state, const Setup& setup, bool dump, bool events = false,
              bool sparse = false, Window window = Window::No) {
    DecoderBench b(sparse ? kSparseSamples : kSamples);
    b.settings.viewHex = 1;
    b.decoders.recordEvents = events || window != Window::No;
    b.settings.decoderDumpView = dump;

    Wave w;
    w.lv = 1;  // CS inactive for the SPI chips
    for (std::uint32_t k = 0; w.s.size() < kSamples; ++k) setup.frame(w, k);
    w.s.resize(kSamples);
    if (sparse) w.s = sparseCapture(w.s, kSparseSamples);
    w.s.back() ^= 0x80;  // a last change beyond the traffic
    b.logicBuffer.writeSamples(0, w.s);

    b.select(setup.chip);
    if (window == Window::RowsAlone) return benchWindowRun(state, b);
    std::size_t length = 0;
    for (auto _ : state) {
        const std::string out = b.frame();
        length = out.size();
        benchmark::DoNotOptimize(out.data());
        if (window == Window::Decode) buildWindowRun(b);
    }
    if (length == 0) state.SkipWithError("the capture decoded to nothing");
    if (events) state.counters["events"] = static_cast<double>(b.decoders.events.size());
    state.SetItemsProcessed(state.iterations() * b.logicBuffer.capacity());
}

void registerAll() {
    const std::pair<const char*, Setup> setups[] = {
        {"I2C", {0, i2cTraffic}},
        {"24C02", {2, i2cTraffic}},
        {"25C080", {14, [](Wave& w, std::uint32_t k) { spiRead(w, k, 0x03, 16); }}},
        {"M35080", {23, [](Wave& w, std::uint32_t k) { spiRead(w, k, 0x07, 8); }}},
        {"93C46x16", {25, microwireRead}},
        {"CXK101X", {37, cxkRead}},
        {"SDA2506", {38, sdaWrite}},
        {"S2100", {39, s2100Read}},
        {"S2444", {40, s2444Read}},
        {"SLE4432", {52, sleSession}},
    };
    for (const auto& [name, entry] : setups) {
        // Clang 14 cannot capture a structured binding, so the lambdas capture a plain copy.
        const Setup setup = entry;
        benchmark::RegisterBenchmark((std::string("BM_Decode/") + name).c_str(),
                                     [setup](benchmark::State& s) { runBench(s, setup, false); });
        // The same run with the events kept.
        benchmark::RegisterBenchmark(
            (std::string("BM_DecodeEvents/") + name).c_str(),
            [setup](benchmark::State& s) { runBench(s, setup, false, true); });
        if (setup.chip == 0 || setup.chip == 2) {  // I2C and a memory on it: as the window
            benchmark::RegisterBenchmark((std::string("BM_DecodeWindow/") + name).c_str(),
                                         [setup](benchmark::State& s) {
                                             runBench(s, setup, false, true, false, Window::Decode);
                                         });
            benchmark::RegisterBenchmark(
                (std::string("BM_WindowRun/") + name).c_str(), [setup](benchmark::State& s) {
                    runBench(s, setup, false, true, false, Window::RowsAlone);
                });
        }
        benchmark::RegisterBenchmark(
            (std::string("BM_Sparse/") + name).c_str(),
            [setup](benchmark::State& s) { runBench(s, setup, false, false, true); });
        if (setup.chip == 0) continue;  // no memory: Dump View would be text mode
        benchmark::RegisterBenchmark((std::string("BM_DecodeDump/") + name).c_str(),
                                     [setup](benchmark::State& s) { runBench(s, setup, true); });
    }
}

const bool registered = (registerAll(), true);

}  // namespace
}  // namespace zf
