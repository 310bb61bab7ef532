// Masked scans over a full-size capture: what the decoders and the edit commands run before they
// touch a sample.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "capture/sample_buffer.h"

namespace zf {
namespace {

constexpr std::uint32_t kSamples = 32768;

struct Capture {
    SampleBuffer buf;

    Capture() {
        buf.create(kSamples);
        buf.setRecordLength(kSamples);
    }
};

// Worst case for the backward scan: the only change of the selected channels is at position 1,
// while an unselected channel toggles on every sample.
void BM_LastMaskedChange(benchmark::State& state) {
    Capture c;
    for (std::uint32_t i = 0; i < kSamples; ++i) c.buf.setSample(i, (i & 1) << 7 | (i >= 1));
    c.buf.setMask(0x7F);
    for (auto _ : state) benchmark::DoNotOptimize(c.buf.lastMaskedChange());
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_LastMaskedChange);

// Worst case for the early stop: one selected channel never changes, so the whole record is read.
void BM_ChangingChannels(benchmark::State& state) {
    Capture c;
    for (std::uint32_t i = 0; i < kSamples; ++i) c.buf.setSample(i, 0x80 | (i * 37 >> 3 & 0x3F));
    for (auto _ : state) benchmark::DoNotOptimize(c.buf.changingChannels());
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_ChangingChannels);

// A decoder reading its signals as one small number per sample; argument: the channel mask.
void BM_GatherBitsLoop(benchmark::State& state) {
    Capture c;
    for (std::uint32_t i = 0; i < kSamples; ++i) c.buf.setSample(i, i * 2654435761u >> 24);
    c.buf.setMask(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::uint32_t i = 0; i < kSamples; ++i) sum += c.buf.gatherBits(i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_GatherBitsLoop)->Arg(0x03)->Arg(0x0F)->Arg(0xFF);

}  // namespace
}  // namespace zf
