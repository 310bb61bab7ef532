#include "base/format.h"

#include <gtest/gtest.h>

#include <vector>

namespace zf {
namespace {

TEST(FormatDuration, Table) {
    struct Case {
        std::uint32_t count, rate;
        const char* text;
    };
    const Case cases[] = {
        {0, 1000000, "0"},
        {1500, 1000000, "1.50 ms"},
        {250, 1000000, "250.00 us"},
        {1, 1000000, "1.00 us"},
        {999, 1000000000, "999.00 ns"},
        {5, 2, "2.50 s"},
        {3, 0, "3.00 s"},                   // a rate of 0 counts as 1 Hz
        {4000000000u, 1, "4000000.76 ks"},  // ks is the last unit; the float step shows
        {100, 3, "33.33 s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDuration(c.count, c.rate), c.text) << c.count << "@" << c.rate;
}

TEST(FormatRate, Table) {
    EXPECT_EQ(formatRate(250, 1000000), "4000.00 Hz");
    EXPECT_EQ(formatRate(3, 1000), "333.33 Hz");
    EXPECT_EQ(formatRate(0, 1000000), "0");  // an empty selection has no frequency
}

TEST(FormatFrequency, Table) {
    struct Case {
        std::uint32_t hz;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 Hz"},          {999, "999 Hz"},      {1000, "1.0 kHz"},     {999999, "1000.0 kHz"},
        {1000000, "1.0 MHz"}, {2500000, "2.5 MHz"}, {16000000, "16.0 MHz"}};
    for (const Case& c : cases) EXPECT_EQ(formatFrequency(c.hz), c.text) << c.hz;
}

TEST(NearestIndex, Table) {
    struct Case {
        std::vector<std::uint32_t> table;
        std::uint32_t value;
        std::size_t index;
    };
    const Case cases[] = {
        {{2, 4, 8, 0}, 6, 1},  // tie between 4 and 8 goes to the earlier entry
        {{2, 4, 8, 0}, 8, 2},
        {{2, 4, 8, 0}, 100, 2},
        {{2, 4, 8, 0}, 0, 0},
        {{0, 5}, 5, 0},  // the list ends at its first 0
        {{}, 7, 0},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 8},  // no more than 9 entries are read
        {{4000000000u, 1}, 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(nearestIndex(c.table, c.value), c.index);
}

TEST(FormatText, CutsAt16KiB) {
    const std::string big(20000, 'x');
    EXPECT_EQ(formatText("%s", big.c_str()).size(), 16383u);
    EXPECT_EQ(formatText("%u-%s", 7u, "a"), "7-a");
}

}  // namespace
}  // namespace zf
