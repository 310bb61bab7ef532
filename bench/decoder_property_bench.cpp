// The decoder property checks over many more seeds than the unit tests run: each iteration
// checks a fresh block of seeds and the run fails at the first seed whose line does not decode
// to the data it was made from.
#include <benchmark/benchmark.h>

#include "decoder_properties.h"

namespace zf {
namespace {

constexpr std::uint32_t kSeedsPerIteration = 100;

template <std::string (*Check)(std::uint32_t)>
void propertySeeds(benchmark::State& state) {
    std::uint32_t seed = 1000000;  // past the seeds of the unit tests
    for (auto _ : state) {
        for (std::uint32_t k = 0; k < kSeedsPerIteration; ++k, ++seed) {
            const std::string problem = Check(seed);
            if (!problem.empty()) {
                state.SkipWithError(problem.c_str());
                return;
            }
        }
    }
    state.counters["seeds"] = static_cast<double>(seed - 1000000);
}

BENCHMARK(propertySeeds<property::rs232>)->Name("property/rs232")->Iterations(100);
BENCHMARK(propertySeeds<property::oneWire>)->Name("property/onewire")->Iterations(100);
BENCHMARK(propertySeeds<property::can>)->Name("property/can")->Iterations(100);
BENCHMARK(propertySeeds<property::manchester>)->Name("property/manchester")->Iterations(100);
BENCHMARK(propertySeeds<property::biPhase>)->Name("property/biphase")->Iterations(100);
BENCHMARK(propertySeeds<property::i2c>)->Name("property/i2c")->Iterations(100);
BENCHMARK(propertySeeds<property::eeprom24>)->Name("property/24cxxx")->Iterations(100);
BENCHMARK(propertySeeds<property::eeprom25>)->Name("property/25cxxx")->Iterations(100);
BENCHMARK(propertySeeds<property::microwire93>)->Name("property/93cxx")->Iterations(100);
BENCHMARK(propertySeeds<property::serialSync>)->Name("property/serialsync")->Iterations(100);
BENCHMARK(propertySeeds<property::van>)->Name("property/van")->Iterations(100);
BENCHMARK(propertySeeds<property::cxk101x>)->Name("property/cxk101x")->Iterations(100);
BENCHMARK(propertySeeds<property::sda2506>)->Name("property/sda2506")->Iterations(100);
BENCHMARK(propertySeeds<property::s2100>)->Name("property/s2100")->Iterations(100);
BENCHMARK(propertySeeds<property::s2444>)->Name("property/s2444")->Iterations(100);
BENCHMARK(propertySeeds<property::sle4432>)->Name("property/sle4432")->Iterations(100);
BENCHMARK(propertySeeds<property::pulseWidth>)->Name("property/pulsewidth")->Iterations(100);
BENCHMARK(propertySeeds<property::parallelBus>)->Name("property/parallelbus")->Iterations(100);

}  // namespace
}  // namespace zf
