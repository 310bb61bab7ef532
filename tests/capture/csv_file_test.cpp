// Comma-separated capture export and import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/interchange.h"

namespace zf {
namespace {

// Many imports here run past this starting capacity, so the buffer has to grow.
constexpr std::uint32_t kCap = 4096;

class CsvTest : public ::testing::Test {
protected:
    CsvTest() {
        buf.create(kCap);
        resetChannels(channels);
    }

    // Runs of random length (1..30) with random levels.
    void fillPattern(std::uint32_t length, std::uint32_t seed) {
        // The generator is deterministic per seed, so each rate and channel-count pair replays the
        // same runs. Dropping the low 8 bits avoids the weakest bits of the step below.
        std::uint32_t x = seed * 2654435761u + 7;
        auto rnd = [&x] {
            x = x * 1664525u + 1013904223u;
            return x >> 8;
        };
        std::uint32_t i = 0;
        while (i < length) {
            // rnd() % 30 gives 0..29, so each run is 1..30 samples long. The last run is cut at
            // length.
            const std::uint32_t run = 1 + rnd() % 30;
            const auto v = static_cast<std::uint8_t>(rnd());
            for (std::uint32_t k = 0; k < run && i < length; ++k) buf.setSample(i++, v);
        }
        buf.setRecordLength(length);
    }

    // The whole sample area, including the part past the record, so a failed import that touches
    // anything is caught.
    std::vector<std::uint8_t> sampleArea() const {
        return {buf.sampleData(), buf.sampleData() + buf.areaSize()};
    }

    SampleBuffer buf;
    ChannelDescriptors channels{};
};

// Removes the second column ("sample") from every line.
std::string withoutSampleColumn(const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        const std::size_t a = line.find(',');
        const std::size_t b = line.find(',', a + 1);
        out += line.substr(0, a) + line.substr(b) + "\n";
        pos = end + 1;
    }
    return out;
}

// At three channels, 0xf9 masks to 1, the same as the sample before it, so rows appear only at
// indices 0, 2 and 4, plus the last index 6. Bit 0 is the first channel column. A name with a
// comma or quotes has them replaced by '_', and an empty name becomes C3.
TEST_F(CsvTest, ExportWritesOneRowPerChangeAndTheLastSample) {
    channels[0].name = "SDA line";
    channels[1].name = "a,\"b\"";
    channels[2].name = "";
    for (std::uint8_t v : {0, 0, 1, 0xf9, 3, 3, 3}) {
        buf.setSample(buf.recordLength(), v);
        buf.setRecordLength(buf.recordLength() + 1);
    }
    EXPECT_EQ(exportCsv(buf, channels, 3, 2000000),
              "time_s,sample,SDA line,a__b_,C3\n"
              "0,0,0,0,0\n"
              "1e-06,2,1,0,0\n"
              "2e-06,4,1,1,0\n"
              "3e-06,6,1,1,0\n");
    // At 1000, index 2 is 0.002 s. A rate of 0 gives no output at all.
    buf.setRecordLength(3);  // the last sample is a change: no extra row
    EXPECT_EQ(exportCsv(buf, channels, 1, 1000), "time_s,sample,SDA line\n0,0,0\n0.002,2,1\n");
    EXPECT_EQ(exportCsv(buf, channels, 1, 0), "");
}

TEST_F(CsvTest, RoundTripKeepsSamplesNamesAndLength) {
    // The rates include ones whose sample period is not a whole number of microseconds and the
    // largest 32-bit rate, to test rounding from time back to an index.
    for (std::uint32_t rate : {1000000u, 3000000u, 10000u, 2700000u, 4294967295u}) {
        for (std::uint32_t count = 1; count <= 8; ++count) {
            for (bool bySample : {true, false}) {
                SCOPED_TRACE(testing::Message() << "rate " << rate << " channels " << count
                                                << (bySample ? " by sample" : " by time"));
                // The record outgrows the 256-sample buffer the import starts with.
                const std::uint32_t length = 2000 + 11 * count;
                fillPattern(length, rate ^ count);
                resetChannels(channels);
                channels[0].name = "first signal";
                std::string text = exportCsv(buf, channels, count, rate);
                // Without the sample column, every index must be recovered from time_s and the
                // rate.
                if (!bySample) text = withoutSampleColumn(text);

                SampleBuffer back;
                back.create(256);
                ChannelDescriptors names{};
                resetChannels(names);
                const InterchangeResult r = importCsv(text, rate, 100000, back, names);
                ASSERT_TRUE(r.ok) << r.error;
                EXPECT_EQ(r.length, length);
                EXPECT_EQ(r.channelCount, count);
                // Export writes only count channels, so only those bits can come back.
                const auto mask = static_cast<std::uint8_t>((1u << count) - 1);
                std::uint32_t wrong = 0;
                for (std::uint32_t i = 0; i < length; ++i)
                    wrong += back.getSample(i) != (buf.getSample(i) & mask);
                EXPECT_EQ(wrong, 0u);
                // A position past the capacity still reads the record's last sample, so the import
                // fills the tail too.
                EXPECT_EQ(back.getSample(back.capacity() + 1023), buf.getSample(length - 1) & mask);
                EXPECT_EQ(names[0].name, "first signal");
            }
        }
    }
}

TEST_F(CsvTest, ImportsHandWrittenForms) {
    struct Case {
        const char* name;
        std::uint32_t rate;
        const char* text;
        std::vector<std::uint8_t> samples;
        std::vector<std::string> names;
    };
    // Each record ends at the last row's index plus one, and each row's level holds until the next
    // row. The case-5 row at 1e-06 s (index 1 at 1 MHz) lands at its sample column's index 2, so
    // the sample column takes precedence over time. A time between instants, such as 0.0015 s at
    // 1000 Hz, goes to the next index, 2.
    const Case cases[] = {
        {"CRLF, comments, blank lines, spaces, quoted names",
         1000,
         "# made by hand\r\n\r\n TIME_S , Sample , \"clk\" , data\r\n"
         "0, 0, 1, 0\r\n  # a comment row\r\n0.002, 2, 0, 1\r\n0.004,4,0,1\r\n",
         {1, 1, 2, 2, 2},
         {"clk", "data"}},
        {"sample column only, rows repeating an index: the last wins",
         0,
         "sample,a\n0,1\n3,0\n3,1\n5,1\n",
         {1, 1, 1, 1, 1, 1},
         {"a"}},
        {"a channel named like a position column",
         1000,
         "sample,time_s,sample\n0,0,1\n1,0.001,0\n",
         {1, 0},
         {"sample"}},
        {"time only, between sample instants: the next sample",
         1000,
         "time_s,a\n0,0\n0.0015,1\n0.003,1\n",
         {0, 0, 1, 1},
         {"a"}},
        {"first row after 0: earlier samples are low; empty name",
         1000000,
         "time_s,sample,,x\n1e-06,2,1,1\n",
         {0, 0, 3},
         {"C1", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetChannels(channels);
        const InterchangeResult r = importCsv(c.text, c.rate, 100000, buf, channels);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.length, c.samples.size());
        EXPECT_EQ(buf.recordLength(), r.length);
        for (std::uint32_t i = 0; i < r.length; ++i) EXPECT_EQ(buf.getSample(i), c.samples[i]) << i;
        ASSERT_EQ(r.channelCount, c.names.size());
        for (std::size_t ch = 0; ch < c.names.size(); ++ch)
            EXPECT_EQ(channels[ch].name, c.names[ch]);
        // Channels past those imported keep their reset names.
        EXPECT_EQ(channels[7].name, "C8");
    }
}

TEST_F(CsvTest, MalformedFilesFailWithLineAndLeaveCaptureAlone) {
    struct Case {
        std::string text;
        std::uint32_t rate;
        const char* error;
    };
    // Only a prefix of each error is compared, so a message may add detail. For example, the huge
    // index case does not quote its text.
    const Case cases[] = {
        {"", 1000, "line 1: missing header line"},
        {"# only a comment\n\n", 1000, "line 2: missing header line"},
        {"time_s,sample,a\n", 1000, "line 1: no samples"},
        {"a,b\n0,1\n", 1000, "line 1: the header needs a time_s or sample column first"},
        {"time_s,sample\n0,0\n", 1000, "line 1: no channel columns"},
        {"sample,a,b,c,d,e,f,g,h,i\n", 1000, "line 1: too many columns"},
        {"time_s,sample,a,b,c,d,e,f,g,h,i\n", 1000, "line 1: too many columns"},
        {"sample,a\n0,1\n1,1,0\n", 1000, "line 3: expected 2 fields"},
        {"sample,a\n0,1\n1\n", 1000, "line 3: expected 2 fields"},
        {"sample,a\n0,2\n", 1000, "line 2: expected 0 or 1 for 'a', got '2'"},
        {"sample,a\n0,\n", 1000, "line 2: expected 0 or 1 for 'a', got ''"},
        {"sample,a\n5,1\n4,1\n", 1000, "line 3: sample index goes backwards"},
        {"sample,a\n1.5,1\n", 1000, "line 2: bad sample index '1.5'"},
        {"sample,a\n-1,1\n", 1000, "line 2: bad sample index '-1'"},
        {"sample,a\n99999999999999999999999,1\n", 1000, "line 2: bad sample index"},
        {"time_s,a\n0.5,1\n0.25,1\n", 1000, "line 3: time goes backwards"},
        {"time_s,a\nabc,1\n", 1000, "line 2: bad time 'abc'"},
        {"time_s,a\n-0.5,1\n", 1000, "line 2: bad time '-0.5'"},
        {"time_s,a\nnan,1\n", 1000, "line 2: bad time 'nan'"},
        {"time_s,a\ninf,1\n", 1000, "line 2: bad time 'inf'"},
        {"time_s,a\n1e999,1\n", 1000, "line 2: bad time '1e999'"},
        {"time_s,a\n0,1\n", 0, "line 2: the sample rate must not be 0"},
        {"sample,a\n0,1\n" + std::string(5000, ' ') + "\n", 1000, "line 3: line too long"},
        {std::string("sample,a\n0,\0\n", 13), 1000, "line 2: expected 0 or 1 for 'a', got '?'"},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(testing::Message() << "case " << n << ": " << cases[n].text.substr(0, 40));
        // Refilled for every case, so each failure is checked against a fresh capture.
        fillPattern(300, 5);
        channels[0].name = "kept";
        const auto before = sampleArea();
        const InterchangeResult r = importCsv(cases[n].text, cases[n].rate, 1000, buf, channels);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.substr(0, std::string_view(cases[n].error).size()), cases[n].error)
            << r.error;
        EXPECT_EQ(buf.recordLength(), 300u);
        EXPECT_TRUE(sampleArea() == before);
        EXPECT_EQ(channels[0].name, "kept");
    }
}

TEST_F(CsvTest, ATextChangedBetweenThePassesEmptiesTheRecord) {
    // The first pass accepts the text; before the second, its last row changes (as a file
    // rewritten by another program would). The samples are half overwritten by then: the
    // record must not stand as the old capture.
    fillPattern(300, 5);
    std::string text = "sample,a\n0,1\n9,0\n";
    int passes = 0;
    const TextDone done = [&](std::string_view) {
        // The callback runs after each pass. After the first, it turns the "0" in "9,0\n" into
        // "1".
        if (++passes == 1) text[text.size() - 2] = '1';
    };
    const InterchangeResult r = importCsv(text, 0, 1000, buf, channels, LongerText::Cut, done);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "the file changed while it was read");
    // The record is emptied rather than left half overwritten.
    EXPECT_EQ(buf.recordLength(), 0u);
}

TEST_F(CsvTest, ImportGrowsBufferAndCutsAtMaxSamples) {
    const char* text = "sample,a\n0,1\n5000,0\n9999,1\n";
    // Index 9999 gives length 10000, beyond the 4096-sample capacity, so the import grows the
    // buffer.
    InterchangeResult r = importCsv(text, 0, 100000, buf, channels);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.length, 10000u);
    EXPECT_FALSE(r.truncated);
    EXPECT_GE(buf.capacity(), 10000u);
    EXPECT_EQ(buf.getSample(4999), 1);
    EXPECT_EQ(buf.getSample(5000), 0);
    EXPECT_EQ(buf.getSample(9999), 1);

    // Cut at 6000, the row at 5000 still applies, so sample 5999 is 0.
    r = importCsv(text, 0, 6000, buf, channels);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.length, 6000u);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(buf.getSample(5999), 0);

    // Asked to refuse a longer text, the import takes nothing of it.
    buf.setSample(3, 0x55);
    const auto before = sampleArea();
    r = importCsv(text, 0, 6000, buf, channels, LongerText::Refuse);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.truncated);
    // The record length and area stay those of the previous import.
    EXPECT_EQ(buf.recordLength(), 6000u);
    EXPECT_TRUE(sampleArea() == before);

    // A time far beyond any record is cut, not overflowed.
    r = importCsv("time_s,a\n0,1\n1e300,0\n", 4000000000u, 50, buf, channels);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.length, 50u);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(buf.getSample(49), 1);

    // So is the largest sample index a row can name (its length would wrap to 0).
    r = importCsv("sample,a\n0,1\n18446744073709551615,0\n", 0, 50, buf, channels);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.length, 50u);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(buf.getSample(49), 1);
}

}  // namespace
}  // namespace zf
