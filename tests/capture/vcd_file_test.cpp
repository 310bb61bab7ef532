// Value change dump export and import, and the raw byte import that shares their commit path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_utils.h"
#include "capture/capture_file.h"
#include "capture/interchange.h"
#include "config/settings.h"
#include "instruments/scope_model.h"
#include "logic/logic_panel_model.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

// Starting capacity of the fixture buffer. Round-trip lengths stay below it (at most 1000 + 37 * 8
// = 1296), while the 20000- and 50000-sample imports go past it so that the buffer has to grow.
constexpr std::uint32_t kCap = 4096;

// A buffer whose storage can be made to run out, to see a failed grow.
class StarvedBuffer : public SampleBuffer {
public:
    using SampleBuffer::SampleBuffer;
    // While true, every allocation made through this buffer returns an empty Bytes, so any grow
    // fails and the old storage stays in place.
    bool starve = false;

protected:
    Bytes allocateBytes(std::size_t count) override {
        return starve ? Bytes() : SampleBuffer::allocateBytes(count);
    }
};

// Each test gets fresh default settings, a buffer of kCap samples and reset channel descriptors.
// The import tests expect the reset names to be C followed by the one-based channel index.
class VcdTest : public ::testing::Test {
protected:
    VcdTest() {
        makeNewSettings(settings);
        buf.create(kCap);
        resetChannels(channels);
    }

    // Runs of random length (1..40) with random levels; sample 1 and the last sample change.
    void fillPattern(SampleBuffer& b, std::uint32_t length, std::uint32_t seed) {
        // Mixes the seed so that each rate, channel count or seed gives a different record. Each
        // draw is a linear congruential step, and the low 8 bits are dropped before use.
        std::uint32_t x = seed * 2654435761u + 1;
        auto rnd = [&x] {
            x = x * 1664525u + 1013904223u;
            return x >> 8;
        };
        std::uint32_t i = 0;
        // 0x5a and 0xa5 differ in all eight bits, so every channel has a change exactly one sample
        // period after time 0.
        b.setSample(i++, 0x5a);
        b.setSample(i++, 0xa5);
        // Random runs fill indexes 2 to length-2. A run is cut short when it reaches the last
        // index, which is set separately below.
        while (i < length - 1) {
            const std::uint32_t run = 1 + rnd() % 40;
            const std::uint8_t v = static_cast<std::uint8_t>(rnd());
            for (std::uint32_t k = 0; k < run && i < length - 1; ++k) b.setSample(i++, v);
        }
        // Taking the complement of the sample before it gives every channel a change at the last
        // sample, so the export's final change falls just before its end stamp.
        b.setSample(length - 1, ~b.getSample(length - 2));
        b.setRecordLength(length);
    }

    // Copies the whole allocated area, not just the recorded part, so the comparisons also catch
    // writes past the record length.
    std::vector<std::uint8_t> sampleArea(const SampleBuffer& b) const {
        return {b.sampleData(), b.sampleData() + b.areaSize()};
    }

    RecorderPlatform platform;
    SettingsRecord settings{};
    StarvedBuffer buf;
    ChannelDescriptors channels{};
};

// Returns the line that begins at the first match of start, or an empty string if there is no
// match. If no newline follows, the npos length makes substr run to the end of the text.
std::string lineWith(const std::string& text, std::string_view start) {
    const auto at = text.find(start);
    if (at == std::string::npos) return {};
    return text.substr(at, text.find('\n', at) - at);
}

// ---------------------------------------------------------------------------------------------
// Export

TEST_F(VcdTest, ExportWritesHeaderChangesAndEnd) {
    channels[0].name = "SDA line";
    channels[1].name = "";
    channels[2].name = "x$end";
    // Appends six samples one at a time, so the record length becomes 6 and the dump ends at stamp
    // #6.
    for (std::uint8_t v : {0, 1, 1, 3, 3, 0b101}) {
        buf.setSample(buf.recordLength(), v);
        buf.setRecordLength(buf.recordLength() + 1);
    }
    buf.setSample(6, 0xff);  // beyond the record: not written

    // With 3 channels at 1 MHz, the changes trace as follows. Sample 1 sets bit 0, giving #1 1!.
    // Sample 3 sets bit 1, giving #3 1". Sample 5 (0b101) clears bit 1 and sets bit 2, giving #5
    // 0" 1#. The name "SDA line" has its space replaced by an underscore, the empty name becomes
    // C2, and the '$' in "x$end" becomes an underscore.
    const std::string text = exportVcd(buf, channels, 3, 1000000);
    const std::string body = text.substr(text.find("$timescale"));
    EXPECT_EQ(body,
              "$timescale 1 us $end\n"
              "$scope module zftool $end\n"
              "$var wire 1 ! SDA_line $end\n"
              "$var wire 1 \" C2 $end\n"
              "$var wire 1 # x_end $end\n"
              "$upscope $end\n"
              "$enddefinitions $end\n"
              "#0\n$dumpvars\n0!\n0\"\n0#\n$end\n"
              "#1\n1!\n"
              "#3\n1\"\n"
              "#5\n0\"\n1#\n"
              "#6\n");
}

TEST_F(VcdTest, ExportTimeUnitIsCoarsestWholeOne) {
    struct Case {
        std::uint32_t rate;
        const char* timescale;
        const char* firstChange;  // time stamp of sample 1
    };
    // The unit is the largest whole power-of-ten step that divides the period. At 2.5 MHz the
    // period is 400 ns, giving a 100 ns unit, so sample 1 is at #4. At 4 MHz the period is 250 ns,
    // giving 10 ns and #25. At 3 MHz no such unit divides 333.33 ns, so the export uses 1 ps with
    // stamps rounded to the nearest unit. At 2.7 MHz, 370370.37 ps gives #370370, and at the
    // largest rate 232.8 ps gives #233.
    const Case cases[] = {
        {1000000, "$timescale 1 us $end", "#1"},       {10000, "$timescale 100 us $end", "#1"},
        {2500000, "$timescale 100 ns $end", "#4"},     {4000000, "$timescale 10 ns $end", "#25"},
        {50, "$timescale 10 ms $end", "#2"},           {1, "$timescale 1 s $end", "#1"},
        {3000000, "$timescale 1 ps $end", "#333333"},  {2700000, "$timescale 1 ps $end", "#370370"},
        {4294967295u, "$timescale 1 ps $end", "#233"},
    };
    // Only sample 1 differs, so the first stamp after the $dumpvars block belongs to sample 1.
    buf.setSample(1, 1);
    buf.setRecordLength(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string text = exportVcd(buf, channels, 1, c.rate);
        EXPECT_EQ(lineWith(text, "$timescale"), c.timescale);
        // Searches past the $dumpvars block for its closing $end. Adding 5 skips "$end\n" and
        // lands on that first stamp.
        const auto at = text.find("$end\n#", text.find("$dumpvars"));
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(lineWith(text.substr(at + 5), "#"), c.firstChange);
    }
    // A rate of 0 gives no period and no time unit, so the export returns an empty string.
    EXPECT_EQ(exportVcd(buf, channels, 1, 0), "");
}

TEST_F(VcdTest, ExportOfEmptyRecordHasDefinitionsOnly) {
    buf.setRecordLength(0);
    const std::string text = exportVcd(buf, channels, 2, 1000000);
    EXPECT_NE(text.find("$enddefinitions $end\n"), std::string::npos);
    // Without any '#', the dump has neither the time-0 $dumpvars block nor an end stamp.
    EXPECT_EQ(text.find('#'), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Round trips

TEST_F(VcdTest, RoundTripKeepsEverySampleForEachRateAndChannelCount) {
    const std::uint32_t rates[] = {1000000, 3000000, 10000, 2700000, 4294967295u, 1, 5000000};
    for (std::uint32_t rate : rates) {
        for (std::uint32_t count = 1; count <= 8; ++count) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << " channels " << count);
            const std::uint32_t length = 1000 + 37 * count;
            fillPattern(buf, length, rate + count);
            resetChannels(channels);
            // Names only the highest exported channel, so the test checks both a sanitised name
            // and a default name that comes back through the file.
            channels[count - 1].name = "my signal";
            const std::string text = exportVcd(buf, channels, count, rate);

            RecorderPlatform p2;
            SampleBuffer back;
            back.create(kCap);
            ChannelDescriptors names{};
            resetChannels(names);
            const InterchangeResult r = importVcd(text, rate, kCap, back, names);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.length, length);
            EXPECT_EQ(back.recordLength(), length);
            EXPECT_EQ(r.channelCount, count);
            EXPECT_FALSE(r.truncated);
            // Bits above the exported channel count are not in the dump, so the imported samples
            // are compared against the original with those bits masked off.
            const std::uint8_t mask = static_cast<std::uint8_t>((1u << count) - 1);
            std::uint32_t wrong = 0;
            for (std::uint32_t i = 0; i < length; ++i)
                wrong += (back.getSample(i) != (buf.getSample(i) & mask));
            EXPECT_EQ(wrong, 0u);
            // The tail repeats the last sample.
            EXPECT_EQ(back.getSample(kCap + 1023), buf.getSample(length - 1) & mask);
            EXPECT_EQ(names[count - 1].name, "my_signal");
            if (count > 1) {
                EXPECT_EQ(names[0].name, "C1");
            }
        }
    }
}

TEST_F(VcdTest, RoundTripOfOneSampleAndOfConstantRecord) {
    for (std::uint32_t length : {1u, 2u, 500u}) {
        SCOPED_TRACE(length);
        // A constant record has no changes after time 0. Its length comes back from the end stamp
        // alone; at 3 MHz that stamp is on the 1 ps unit.
        for (std::uint32_t i = 0; i < length; ++i) buf.setSample(i, 0x03);
        buf.setRecordLength(length);
        const std::string text = exportVcd(buf, channels, 2, 3000000);
        SampleBuffer back;
        // A 16-sample buffer is too small for the 500-sample record, so the import has to grow it.
        // The maxSamples of 100000 allows that.
        back.create(16);
        const InterchangeResult r = importVcd(text, 3000000, 100000, back, channels);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.length, length);
        EXPECT_EQ(back.getSample(0), 0x03);
        EXPECT_EQ(back.getSample(length - 1), 0x03);
    }
}

TEST_F(VcdTest, RoundTripWithoutARateGivesBackRateAndSamples) {
    // Every rate the logic and scope panels record at, and the fastest one; records whose
    // changes all fall on even samples (the rate is not simply the finest step between changes).
    std::vector<std::uint32_t> rates(kLogicRates.begin(), kLogicRates.end());
    rates.insert(rates.end(), kScopeRates.begin(), kScopeRates.end());
    rates.push_back(kLogicRateMax);
    for (std::uint32_t rate : rates) {
        for (bool evenOnly : {false, true}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << (evenOnly ? " even" : ""));
            const std::uint32_t length = 1001;
            fillPattern(buf, length, rate);
            // Copies each even sample into the odd one after it, so every change lands on an even
            // sample. With 1001 samples the end stamp falls at an odd number of periods.
            if (evenOnly) {
                for (std::uint32_t i = 1; i < length; i += 2) buf.setSample(i, buf.getSample(i - 1));
            }
            const std::string text = exportVcd(buf, channels, 8, rate);
            RecorderPlatform p2;
            SampleBuffer back;
            back.create(kCap);
            ChannelDescriptors names{};
            // A rate of 0 asks the import to work out the rate from the time stamps.
            const InterchangeResult r = importVcd(text, 0, kCap, back, names);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.rate, rate);
            ASSERT_EQ(r.length, length);
            std::uint32_t wrong = 0;
            for (std::uint32_t i = 0; i < length; ++i) wrong += back.getSample(i) != buf.getSample(i);
            EXPECT_EQ(wrong, 0u);
        }
    }
}

TEST_F(VcdTest, RateInferredFromTheTimeStamps) {
    struct Case {
        const char* name;
        const char* text;
        std::uint32_t rate;
        std::uint32_t length;
    };
    // Worked examples. In case 1 the stamps 8000, 12000, 20000 and 24000 ns share the step 4000
    // ns, which gives 250 kHz, and 24000 / 4000 = 6 samples. In case 3 the stamps lie near
    // multiples of 333333.33 ps, giving 3 MHz, and #3333333 gives 10 samples. In case 5 a 1 ps
    // step would exceed the cap, so the rate is 1 GHz, a 1000 ps period, and #4000 gives 4
    // samples.
    const Case cases[] = {
        {"common divisor of the stamps, not the unit",
         "$timescale 1 ns $end $var wire 1 ! a $end $enddefinitions $end "
         "#0 0! #8000 1! #12000 0! #20000 1! #24000\n",
         250000, 6},
        {"a unit coarser than one sample: one sample per unit",
         "$timescale 10 us $end $var wire 1 ! a $end $enddefinitions $end #0 0! #3 1! #4 0! #6\n",
         100000, 6},
        {"stamps rounded to the unit lie close to multiples of the period",
         "$timescale 1 ps $end $var wire 1 ! a $end $enddefinitions $end "
         "#0 0! #333333 1! #666667 0! #1333333 1! #3333333\n",
         3000000, 10},
        {"no stamp after 0: one sample",
         "$timescale 1 us $end $var wire 1 ! a $end $enddefinitions $end #0 1!\n", 1000000, 1},
        {"at most 1 GHz", "$timescale 1 ps $end $var wire 1 ! a $end $enddefinitions $end "
         "#0 0! #1 1! #3000 0! #4000\n", 1000000000, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InterchangeResult r = importVcd(c.text, 0, 100000, buf, channels);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.rate, c.rate);
        EXPECT_EQ(r.length, c.length);
    }
    // A rate given by the user wins; a text that is no dump keeps its error.
    const InterchangeResult given = importVcd(cases[0].text, 1000000, 100000, buf, channels);
    EXPECT_EQ(given.rate, 1000000u);
    EXPECT_EQ(given.length, 24u);
    const InterchangeResult bad = importVcd("$timescale 1 ns $end #0", 0, 100000, buf, channels);
    EXPECT_FALSE(bad.ok);
    // rfind with start position 0 matches only at the start, so this checks that the message
    // begins with the line prefix.
    EXPECT_EQ(bad.error.rfind("line 1:", 0), 0u) << bad.error;
}

// ---------------------------------------------------------------------------------------------
// Dumps written by other tools

// A record given as (count, value) runs.
std::vector<std::uint8_t> runs(std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> list) {
    std::vector<std::uint8_t> out;
    // Appends count copies of value for each pair, in order.
    for (const auto& [count, value] : list) out.insert(out.end(), count, value);
    return out;
}

struct ImportCase {
    const char* name;
    std::uint32_t rate;
    const char* text;
    std::vector<std::uint8_t> samples;  // the whole record
    std::vector<std::string> names;
};

TEST_F(VcdTest, ImportsDumpsOfOtherTools) {
    // Worked example for case 1. At 1 MHz the sample instants are every 100 units of 10 ns, and x
    // and z read as 0. clk, declared twice under the same identifier, is bit 0, and data[0..3] are
    // bits 1 to 4. At #200 (sample 2), clk has risen at #150 and b1010 has set data[1] and
    // data[3], giving 0x01 | 0x04 | 0x10 = 0x15. The z at #250 clears bit 0 from sample 3 on. The
    // x values at #600 give 0. At #700, 1! and b1 give 0x03. The bare end stamp #1000 makes 10
    // samples.
    const ImportCase cases[] = {
        {"vectors, x/z, aliases, nested scopes, dump blocks, 10 ns onto 1 MHz",
         1000000,
         "$date today $end\n"
         "$version some simulator 1.0 $end\n"
         "$comment two\n lines $end\n"
         "$timescale 10ns $end\n"
         "$scope module top $end\n"
         "$var wire 1 ! clk $end\n"
         "$scope module sub $end\n"
         "$var reg 4 \"# data [3:0] $end\n"
         "$var wire 1 ! clk $end\n"
         "$upscope $end\n"
         "$upscope $end\n"
         "$enddefinitions $end\n"
         "#0\n$dumpvars\nx!\nbxxxx \"#\n$end\n"
         "#150\n1!\n"
         "#200\nb1010 \"#\n"
         "#250\nz!\n"
         "$comment between changes $end\n"
         "#600\n$dumpoff\nx!\nbx \"#\n$end\n"
         "#700\n$dumpon\n1!\nb1 \"#\n$end\n"
         "#1000\n",
         {0x00, 0x00, 0x15, 0x14, 0x14, 0x14, 0x00, 0x03, 0x03, 0x03},
         {"clk", "data[0]", "data[1]", "data[2]", "data[3]"}},
        {"a pulse between two sample instants is not seen",
         1000000,
         "$timescale 1 ns $end $var wire 1 a sig $end $enddefinitions $end\n"
         "#0 0a #100 1a #200 0a #1000 1a\n",
         {0, 1},
         {"sig"}},
        {"a change at the last time stamp gets its sample",
         1000000,
         "$timescale 1us $end $var wire 1 ! a $end $enddefinitions $end #0 0! #5 1!\n",
         {0, 0, 0, 0, 0, 1},
         {"a"}},
        {"changes before the first stamp count from time 0; descending range",
         1000,
         "$timescale 1 ms $end $var wire 2 % v [4:5] $end $enddefinitions $end\n"
         "b10 % #3 B01 % #4\n",
         {2, 2, 2, 1},
         {"v[5]", "v[4]"}},
        {"a unit coarser than the sample period: instants round to the unit",
         3000000,
         "$timescale 1 us $end $var wire 1 ! a $end $enddefinitions $end #0 0! #1 1! #2\n",
         {0, 0, 1, 1, 1},
         {"a"}},
        {"real variables are passed over; bit selects name the channel",
         1000,
         "$timescale 100 ms $end\n$var real 64 r temp $end\n$var wire 1 q bus [7] $end\n"
         "$enddefinitions $end\n#0 r1.5 r 1q #1 r-2e3 r 0q #2\n",
         runs({{50, 1}, {100, 0}}),
         {"bus[7]"}},
    };
    // Channel names are reset before each case so that channels the dump lacks can be checked for
    // their default names.
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetChannels(channels);
        // A bare end stamp gives stamp / period samples, while a change on the last stamp adds one
        // more. Case 2 gives 2 samples and case 3 gives 6.
        const InterchangeResult r = importVcd(c.text, c.rate, 100000, buf, channels);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.length, c.samples.size());
        for (std::uint32_t i = 0; i < r.length; ++i) EXPECT_EQ(buf.getSample(i), c.samples[i]) << i;
        EXPECT_EQ(buf.recordLength(), r.length);
        ASSERT_EQ(r.channelCount, c.names.size());
        for (std::size_t ch = 0; ch < c.names.size(); ++ch)
            EXPECT_EQ(channels[ch].name, c.names[ch]);
        EXPECT_EQ(channels[7].name, "C8");  // channels the file lacks keep their names
    }
}

// ---------------------------------------------------------------------------------------------
// Rejected dumps

TEST_F(VcdTest, MalformedDumpsFailWithLineAndLeaveCaptureAlone) {
    const std::string head = "$timescale 1 ns $end\n$var wire 1 ! a $end\n$enddefinitions $end\n";
    const std::string nineBits = [] {
        std::string t;
        for (char id = 'a'; id < 'a' + 9; ++id)
            t += "$var wire 1 " + std::string(1, id) + " s $end\n";
        return t + "$enddefinitions $end\n";
    }();
    struct Case {
        std::string text;
        const char* error;  // expected start of the message
    };
    const Case cases[] = {
        {"", "line 1: missing $enddefinitions"},
        {"$timescale 1 ns $end $enddefinitions $end #0", "line 1: no signals declared"},
        {nineBits, "line 9: too many signals"},
        {"$var wire 9 ! bus $end", "line 1: too many signals"},
        {"$var wire 4 ! a $end\n$var wire 5 \" b $end", "line 2: too many signals"},
        {"$var integer 32 ! n $end", "line 1: too many signals"},
        {"$var wire 0 ! a $end", "line 1: bad signal size '0'"},
        {"$var wire one ! a $end", "line 1: bad signal size 'one'"},
        {"$var wire 1 ! $end", "line 1: incomplete $var"},
        {"$var wire 1 ! a", "line 1: missing $end after $var"},
        {"$var wire 1 ! a $end $var wire 2 ! a $end", "line 1: identifier '!' declared twice"},
        {"$var wire 1 " + std::string(65, 'i') + " a $end", "line 1: identifier too long"},
        {"$comment never closed", "line 1: missing $end after $comment"},
        {"$timescale 3 ns $end", "line 1: unsupported time scale '3ns'"},
        {"$timescale 1 min $end", "line 1: unsupported time scale '1min'"},
        {"$timescale $end", "line 1: unsupported time scale ''"},
        {"$upscope $end", "line 1: $upscope without $scope"},
        {"garbage", "line 1: unexpected 'garbage' in the declarations"},
        {head + "#0\n1?\n", "line 5: unknown identifier '?'"},
        {head + "#10\n1!\n#5\n", "line 6: time goes backwards at '#5'"},
        {head + "#\n", "line 4: bad time stamp '#'"},
        {head + "#12a\n", "line 4: bad time stamp '#12a'"},
        {head + "#99999999999999999999999\n", "line 4: bad time stamp"},
        {head + "#-1\n", "line 4: bad time stamp '#-1'"},
        {head + "2!\n", "line 4: unexpected '2!'"},
        {head + "1\n", "line 4: missing identifier after '1'"},
        {head + "b11 !\n", "line 4: value wider than signal '!'"},
        {head + "b1", "line 4: missing identifier after 'b1'"},
        {head + "b !\n", "line 4: empty vector value"},
        {head + "b2 !\n", "line 4: bad value 'b2'"},
        {head + "r1.5 !\n", "line 4: non-logic value for signal '!'"},
        {"$var wire 2 ! v $end $enddefinitions $end 1!", "line 1: scalar value for vector"},
        {"$var real 64 ! t $end $var wire 1 \" a $end $enddefinitions $end 1!",
         "line 1: logic value for non-logic signal"},
        {head + "$end\n", "line 4: unexpected $end"},
        {head + "$dumpvars 1!\n", "line 4: missing $end"},
        {head + "$dumpvars #5 $end\n", "line 4: time stamp inside a $dump block"},
        {head + "$dumpvars $dumpall $end\n", "line 4: unexpected '$dumpall'"},
        {head + "$var wire 1 \" b $end\n", "line 4: unexpected '$var'"},
        {head + "hello\n", "line 4: unexpected 'hello'"},
        {head, "line 3: no samples"},
        {head + std::string(5000, 'x'), "line 4: token too long"},
        {head +
             [] {
                 std::string t;
                 for (int i = 0; i < 30000; ++i) t += "0! ";
                 return t;
             }(),
         "line 4: line too long"},
        {std::string("$var wire 1 \0\x01 a\xff $end $enddefinitions $end \x7f", 45),
         "line 1: unexpected '?'"},
    };
    // Every malformed text starts from the same 300-sample capture and a custom channel name. The
    // checks below require that a failed parse changes neither.
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(testing::Message() << "case " << n << ": " << cases[n].text.substr(0, 60));
        fillPattern(buf, 300, 7);
        channels[0].name = "kept";
        // Taken after the refill, so only bytes the import itself might write can cause a
        // difference.
        const auto before = sampleArea(buf);
        const InterchangeResult r = importVcd(cases[n].text, 1000000, 100000, buf, channels);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.substr(0, std::string_view(cases[n].error).size()), cases[n].error)
            << r.error;
        EXPECT_EQ(buf.recordLength(), 300u);
        EXPECT_EQ(buf.capacity(), kCap);
        EXPECT_TRUE(sampleArea(buf) == before);
        EXPECT_EQ(channels[0].name, "kept");
    }
}

TEST_F(VcdTest, RejectsZeroRoom) {
    const char* text = "$var wire 1 ! a $end $enddefinitions $end #0 1!";
    // Zero room is rejected whether the rate is given or inferred, and the empty fixture record
    // stays empty.
    EXPECT_EQ(importVcd(text, 1000, 0, buf, channels).error, "no room for samples");
    EXPECT_EQ(importVcd(text, 0, 0, buf, channels).error, "no room for samples");
    EXPECT_EQ(buf.recordLength(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Room for the record

TEST_F(VcdTest, ImportGrowsBufferAndCutsAtMaxSamples) {
    // At 1 MHz with a 1 us unit, the end stamp #20000 asks for 20000 samples, which is more than
    // kCap.
    const std::string text =
        "$timescale 1 us $end $var wire 1 ! a $end $enddefinitions $end\n"
        "#0 1! #6000 0! #9999 1! #20000\n";
    // Remarks are kept on purpose, so that the check below shows the import clears them anyway.
    buf.setKeepRemarks(true);
    buf.setRemark(5, "old");
    InterchangeResult r = importVcd(text, 1000000, 100000, buf, channels);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.length, 20000u);
    EXPECT_FALSE(r.truncated);
    EXPECT_GE(buf.capacity(), 20000u);
    EXPECT_EQ(buf.getSample(5999), 1);
    EXPECT_EQ(buf.getSample(6000), 0);
    EXPECT_EQ(buf.getSample(9999), 1);
    EXPECT_EQ(buf.getSample(buf.capacity() + 1023), 1);
    EXPECT_EQ(buf.getMark(5), 0);  // remarks of the replaced capture are gone

    // With maxSamples 8000 the record stops between the fall at 6000 and the rise at 9999, so its
    // last sample is 0.
    r = importVcd(text, 1000000, 8000, buf, channels);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.length, 8000u);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(buf.recordLength(), 8000u);
    EXPECT_EQ(buf.getSample(7999), 0);

    // Asked to refuse a longer text, the import takes nothing of it.
    buf.setSample(3, 0x55);
    const auto before = sampleArea(buf);
    // Refusing a longer text fails but still reports the truncation and the rate, and it leaves
    // the previous capture intact.
    r = importVcd(text, 1000000, 8000, buf, channels, LongerText::Refuse);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.rate, 1000000u);
    EXPECT_EQ(buf.recordLength(), 8000u);
    EXPECT_TRUE(sampleArea(buf) == before);
}

// A dump read from a mapping whose pages each pass lets go as it moves on (as the command line
// reads one) gives the same capture as the text in memory: pages given back are read again.
TEST_F(VcdTest, ImportFromAMappingReleasedBehindEachPass) {
    std::string text = "$timescale 1 us $end $var wire 1 ! a $end $enddefinitions $end\n";
    // About 20 MiB of stamps, 7 us apart, with the value pattern 0, 1, 1. The text is large enough
    // to be handed on in many blocks.
    for (std::uint32_t t = 0; text.size() < (20u << 20); t += 7)
        text += "#" + std::to_string(t) + "\n" + ((t / 7) % 3 ? "1!" : "0!") + "\n";
    test::TempDir dir;
    ASSERT_TRUE(writeFileAtomic(dir.file("long.vcd"), text.data(), text.size()));
    const FileView view = viewFileBytes(dir.file("long.vcd"), 0);
    ASSERT_EQ(view.bytes().size(), text.size());
    const std::string_view mapped(reinterpret_cast<const char*>(view.bytes().data()), text.size());

    std::size_t parts = 0;
    std::size_t bytes = 0;
    // The callback receives each block once a pass is done with it, and gives the mapped pages of
    // that block back. A later pass has to read those pages again from the file.
    const TextDone done = [&](std::string_view part) {
        ++parts;
        bytes += part.size();
        view.release({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
    };
    const InterchangeResult r =
        importVcd(mapped, 0, 10000000, buf, channels, LongerText::Refuse, done);
    ASSERT_TRUE(r.ok) << r.error;
    // Every pass (the check, then the writing) hands on the whole text, in blocks.
    EXPECT_EQ(bytes % text.size(), 0u);
    EXPECT_GE(bytes / text.size(), 2u);
    EXPECT_GE(parts, 6u);
    // With starve left false, this buffer behaves like a plain SampleBuffer. The in-memory import
    // here has no callback and serves as the reference.
    StarvedBuffer again;
    ChannelDescriptors names{};
    const InterchangeResult whole = importVcd(text, 0, 10000000, again, names);
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(r.rate, whole.rate);
    ASSERT_EQ(r.length, whole.length);
    EXPECT_TRUE(std::equal(buf.sampleData(), buf.sampleData() + r.length, again.sampleData()));
    EXPECT_FALSE(view.damaged());
}

TEST_F(VcdTest, MissingTimescaleMeansNanoseconds) {
    // With no $timescale the unit is 1 ns. At 1 MHz, #2000 is sample 2 and #3000 ends the record
    // at 3 samples.
    const InterchangeResult r =
        importVcd("$var wire 1 ! a $end $enddefinitions $end #0 0! #2000 1! #3000", 1000000, 100,
                  buf, channels);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.length, 3u);
    EXPECT_EQ(buf.getSample(1), 0);
    EXPECT_EQ(buf.getSample(2), 1);
}

TEST_F(VcdTest, FailedGrowReportsErrorAndKeepsCapture) {
    fillPattern(buf, 100, 3);
    const auto before = sampleArea(buf);
    // The 50000 samples this import needs exceed kCap, so it must grow. Starving makes that grow
    // fail before any of the old capture is replaced.
    buf.starve = true;
    const InterchangeResult r =
        importVcd("$timescale 1 us $end $var wire 1 ! a $end $enddefinitions $end #0 1! #50000",
                  1000000, 100000, buf, channels);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "not enough memory for 50000 samples");
    EXPECT_EQ(r.buffer, BufferResult::OutOfMemory);
    EXPECT_EQ(buf.capacity(), kCap);
    EXPECT_EQ(buf.recordLength(), 100u);
    EXPECT_TRUE(sampleArea(buf) == before);
}

TEST_F(VcdTest, ImportRawTakesBytesUpToMaxSamples) {
    const std::vector<std::uint8_t> bytes = {0x01, 0x80, 0xff, 0x10};
    // Each byte becomes one sample. Reading at index kCap, past the record, returns the last byte.
    InterchangeResult r = importRaw(bytes, buf, 100);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.length, 4u);
    EXPECT_FALSE(r.truncated);
    EXPECT_EQ(buf.getSample(1), 0x80);
    EXPECT_EQ(buf.getSample(kCap), 0x10);

    // With maxSamples 3 the last byte is dropped, and reading past the record returns the last
    // byte kept.
    r = importRaw(bytes, buf, 3);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.length, 3u);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(buf.getSample(3), 0xff);

    const std::vector<std::uint8_t> big(kCap + 10, 0x42);
    // A raw import longer than the capacity grows the buffer to exactly the byte count.
    r = importRaw(big, buf, 1000000);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(buf.capacity(), kCap + 10);
    EXPECT_EQ(buf.recordLength(), kCap + 10);

    // An empty input fails and leaves the previous record length as it was.
    r = importRaw({}, buf, 100);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "no samples");
    EXPECT_EQ(buf.recordLength(), kCap + 10);
}

}  // namespace
}  // namespace zf
