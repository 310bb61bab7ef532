#pragma once
// What the window adds to a decoder run: the run keeps its typed events, and the Logic page then
// builds its annotation rows from them (a DecodedRun: a label per event, the rows, an index per
// row). The decoder benchmarks measure their captures with text alone, with the events kept, as
// the window decodes (events and the DecodedRun), and the DecodedRun step alone.
#include <benchmark/benchmark.h>

#include "decoder_bench.h"
#include "logic/decoded_events.h"

namespace zf {

// The DecodedRun the Logic page builds after a run (it copies the run's events as here).
inline DecodedRun windowRun(const DecoderBench& b) {
    const ChipEntry* entry = b.decoders.catalogue.entry(b.settings.chipIndex);
    const SettingsRecord& s = b.settings;
    return DecodedRun(entry ? entry->name : std::string(),
                      eventSourceKind(b.decoders.baseDecoder,
                                      entry ? entry->decoder : DecoderKind::None),
                      b.decoders.run.sampleRate, b.decoders.events, b.decoders.eventTextEnds,
                      EventViews{s.viewHex != 0, s.viewDec != 0, s.viewAscii != 0, s.viewBin != 0});
}

// After a run the window decoded: its DecodedRun, built and dropped.
inline void buildWindowRun(const DecoderBench& b) {
    const DecodedRun run = windowRun(b);
    benchmark::DoNotOptimize(run.laneCount());
}

// The DecodedRun step alone, over the events of one run made before the timing starts.
inline void benchWindowRun(benchmark::State& state, DecoderBench& b) {
    b.decoders.recordEvents = true;
    b.decoders.run.runStart = 0;
    const std::string out = b.frame();
    if (b.decoders.events.empty()) state.SkipWithError("the run kept no events");
    for (auto _ : state) buildWindowRun(b);
    state.counters["events"] = static_cast<double>(b.decoders.events.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(b.decoders.events.size()));
}

}  // namespace zf
