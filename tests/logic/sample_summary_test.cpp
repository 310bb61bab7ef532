/*
 * Checks SampleSummary's OR and AND fold over a half-open byte range [s, e) against a plain
 * byte-by-byte loop. Each test builds the summary from an array and then hands the same array back
 * to fold. fold gives identity results until build has run, and clear undoes build. The sizes and
 * ranges sit on and beside multiples of 64.
 */
#include "logic/sample_summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace zf {
namespace {

// Reference result. OR starts at 0 and AND at 0xFF, their identities, so an empty range [s, s)
// leaves exactly those values.
void directFold(const std::vector<std::uint8_t>& d, std::uint32_t s, std::uint32_t e,
                std::uint8_t& orv, std::uint8_t& andv) {
    orv = 0;
    andv = 0xFF;
    for (std::uint32_t p = s; p < e; ++p) {
        orv |= d[p];
        andv &= d[p];
    }
}

// Mostly steady bytes with rare single-byte glitches, so a fold that skips or doubles a block
// gives a different answer.
std::vector<std::uint8_t> glitchy(std::uint32_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> d(n, 0x5A);
    // The loop flips n / 500 + 1 bits, three for n = 1000, and two may land on the same byte. The
    // n > 0 test keeps rng() % n off a zero size.
    for (std::uint32_t i = 0; n > 0 && i < n / 500 + 1; ++i)
        d[rng() % n] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    return d;
}

TEST(SampleSummary, FoldEqualsTheSamplesFold) {
    const std::uint32_t sizes[] = {0, 1, 63, 64, 65, 1000, 4096, 100'003};
    for (const std::uint32_t n : sizes) {
        // Seeding with n gives each size the same data on every run.
        const std::vector<std::uint8_t> d = glitchy(n, n);
        SampleSummary sum;
        sum.build(d.data(), n);
        EXPECT_TRUE(sum.built());
        EXPECT_EQ(sum.count(), n);
        std::mt19937 rng(7);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges = {
            {0, n}, {0, 64}, {64, 128}, {63, 129}, {1, n}, {n / 2, n}};
        for (int i = 0; i < 300 && n > 0; ++i) {
            const std::uint32_t a = rng() % n;
            // The end runs from a + 1 up to n, so every random range is non-empty and lies inside
            // the data.
            ranges.push_back({a, a + 1 + rng() % (n - a)});
        }
        for (auto [s, e] : ranges) {
            // Skips fixed ranges that a small size can't hold, such as {64, 128} when n = 63, and
            // all of them when n = 0.
            if (e > n || s >= e) continue;
            std::uint8_t o1 = 0, a1 = 0, o2 = 0, a2 = 0;
            sum.fold(d.data(), s, e, o1, a1);
            directFold(d, s, e, o2, a2);
            ASSERT_EQ(o1, o2) << n << " [" << s << ", " << e << ")";
            ASSERT_EQ(a1, a2) << n << " [" << s << ", " << e << ")";
        }
    }
}

TEST(SampleSummary, EmptyRangesAndRangesPastTheEnd) {
    const std::vector<std::uint8_t> d = glitchy(1000, 3);
    SampleSummary sum;
    // Nonzero starting values show that fold writes the identities even when nothing has been
    // built.
    std::uint8_t o = 1, a = 0;
    sum.fold(d.data(), 0, 10, o, a);  // nothing built: nothing folded
    EXPECT_EQ(o, 0);
    EXPECT_EQ(a, 0xFF);
    sum.build(d.data(), 1000);
    sum.fold(d.data(), 500, 500, o, a);
    EXPECT_EQ(o, 0);
    EXPECT_EQ(a, 0xFF);
    std::uint8_t o2 = 0, a2 = 0;
    // The end of 5000 is past the 1000 summarised bytes, so the expected result is the fold of
    // [900, 1000).
    sum.fold(d.data(), 900, 5000, o, a);  // held to the summarised count
    directFold(d, 900, 1000, o2, a2);
    EXPECT_EQ(o, o2);
    EXPECT_EQ(a, a2);
    sum.clear();
    EXPECT_FALSE(sum.built());
}

}  // namespace
}  // namespace zf
