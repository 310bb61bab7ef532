// Random lines through the decoders: each family over a few hundred seeds (the
// benchmark target runs many more).
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "decoder_properties.h"

namespace zf {
namespace {

using Check = std::string (*)(std::uint32_t);

// ZFTOOL_PROPERTY_SEEDS raises the number of seeds of a local run.
std::uint32_t seeds() {
    const char* env = std::getenv("ZFTOOL_PROPERTY_SEEDS");
    const long n = env ? std::atol(env) : 0;
    return n > 0 ? static_cast<std::uint32_t>(n) : 300;
}

void checkSeeds(Check check, std::uint32_t count) {
    int failures = 0;
    for (std::uint32_t seed = 1; seed <= count && failures < 3; ++seed) {
        const std::string problem = check(seed);
        if (!problem.empty()) {
            ADD_FAILURE() << problem;
            ++failures;
        }
    }
}

TEST(DecoderProperty, Rs232) { checkSeeds(property::rs232, seeds()); }
TEST(DecoderProperty, OneWire) { checkSeeds(property::oneWire, seeds()); }
TEST(DecoderProperty, Can) { checkSeeds(property::can, seeds()); }
TEST(DecoderProperty, Manchester) { checkSeeds(property::manchester, seeds()); }
TEST(DecoderProperty, BiPhase) { checkSeeds(property::biPhase, seeds()); }
TEST(DecoderProperty, I2c) { checkSeeds(property::i2c, seeds()); }
TEST(DecoderProperty, Eeprom24) { checkSeeds(property::eeprom24, seeds()); }
TEST(DecoderProperty, Eeprom25) { checkSeeds(property::eeprom25, seeds()); }
TEST(DecoderProperty, Microwire93) { checkSeeds(property::microwire93, seeds()); }
TEST(DecoderProperty, SerialSync) { checkSeeds(property::serialSync, seeds()); }
TEST(DecoderProperty, Van) { checkSeeds(property::van, seeds()); }
TEST(DecoderProperty, Cxk101x) { checkSeeds(property::cxk101x, seeds()); }
TEST(DecoderProperty, Sda2506) { checkSeeds(property::sda2506, seeds()); }
TEST(DecoderProperty, S2100) { checkSeeds(property::s2100, seeds()); }
TEST(DecoderProperty, S2444) { checkSeeds(property::s2444, seeds()); }
TEST(DecoderProperty, Sle4432) { checkSeeds(property::sle4432, seeds()); }
TEST(DecoderProperty, PulseWidth) { checkSeeds(property::pulseWidth, seeds()); }
TEST(DecoderProperty, ParallelBus) { checkSeeds(property::parallelBus, seeds()); }

// Seeds that found a fault, kept whatever number of seeds a run checks: reads running past the
// end of the memory array (24Cxxx 1, 25Cxxx 1, 93Cxx 2 and 7, S2100 1), a VAN frame of 28 bytes
// (VAN 1), a 1-Wire slot at 100 kHz made a sample longer by the generator's rounding (1-Wire
// 753), CXK101X lines made of another device's clocks while CS was high (CXK101X 2), and an
// SLE4432 write whose byte never reached the dump (SLE4432 1).
TEST(DecoderProperty, SeedsThatFoundFaults) {
    const std::pair<Check, std::uint32_t> cases[] = {
        {property::eeprom24, 1},    {property::eeprom25, 1}, {property::microwire93, 2},
        {property::microwire93, 7}, {property::van, 1},      {property::oneWire, 753},
        {property::s2100, 1},       {property::cxk101x, 2},  {property::sle4432, 1},
    };
    for (const auto& [check, seed] : cases) EXPECT_EQ(check(seed), "");
}

}  // namespace
}  // namespace zf
