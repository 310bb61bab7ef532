// Random lines through the self-clocked decoders: each family over a few hundred seeds (the
// benchmark target runs many more).
#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
}  // namespace zf
