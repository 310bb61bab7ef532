// The capture edits on plain buffers: no Workbench, no data directory, no start-up.
#include "capture/buffer_edits.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"

namespace zf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Pattern = std::function<std::uint8_t(std::uint32_t)>;

// Values repeat only every 251 positions, so a sample that was moved can be told apart from its
// neighbours.
std::uint8_t mod251(std::uint32_t i) { return static_cast<std::uint8_t>(i % 251); }
// Samples 1..100 at positions 0..99: the last change is at 99.
std::uint8_t ramp(std::uint32_t i) { return static_cast<std::uint8_t>(i < 100 ? i + 1 : 100); }

// Each test gets a fresh SampleBuffer that keeps remarks and holds 32768 samples; expectations
// such as capacity 32768 and last index 32767 rest on that size.
class BufferEditsTest : public ::testing::Test {
protected:
    BufferEditsTest() {
        buf.setKeepRemarks(true);
        buf.create(32768);
    }

    // Samples pattern(0 .. length-1), the last one repeated to the end as a loaded file has it.
    static void setRecord(SampleBuffer& b, std::uint32_t length, const Pattern& pattern) {
        // extendLast repeats sample length-1 up to the end of the buffer, as the tail checks in
        // the remove and compress tests expect, and only then is the record length set.
        for (std::uint32_t i = 0; i < length; ++i) b.setSample(i, pattern(i));
        b.extendLast(length);
        b.setRecordLength(length);
    }
    void setRecord(std::uint32_t length, const Pattern& pattern) {
        setRecord(buf, length, pattern);
    }
    // The whole buffer from one pattern, guard area untouched.
    void setWholeBuffer(const Pattern& pattern) {
        // Sets no record length; tests that need one set it themselves or check what the edit
        // derives from lastChange.
        for (std::uint32_t i = 0; i < buf.capacity(); ++i) buf.setSample(i, pattern(i));
    }
    Bytes samples(std::uint32_t from, std::uint32_t n) const {
        // Reads the raw bytes through sampleData, so from plus n must not pass the end of the
        // storage.
        return Bytes(buf.sampleData() + from, buf.sampleData() + from + n);
    }
    Bytes wholeBuffer() const { return samples(0, buf.capacity()); }
    // Positions whose remark byte is set.
    std::vector<std::uint32_t> remarkBytes() const {
        std::vector<std::uint32_t> out;
        // Scans all of areaSize, not just the record, so remark bytes left behind anywhere are
        // caught. A remark takes one byte per character from its position on: "tail" at 85 fills
        // 85 to 88.
        for (std::uint32_t p = 0; p < buf.areaSize(); ++p)
            if (buf.remarkData()[p] != 0) out.push_back(p);
        return out;
    }

    SampleBuffer buf;
};

// ---------------------------------------------------------------------------------------------
// Selections, remove and crop

TEST_F(BufferEditsTest, SelectionsCoveringNoSampleOfTheRecordGiveNoRange) {
    // Selections are {shown, start, end} with -1 for an unset end; selectionInRecord gives a
    // half-open range cut to the record length, so 900..5000 becomes 900..1000.
    setRecord(1000, mod251);
    struct Case {
        const char* name;
        Selection sel;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> range;
    };
    const Case cases[] = {
        {"not shown", {false, 10, 20}, std::nullopt},
        {"start unset", {true, -1, 20}, std::nullopt},
        {"both unset", {true, -1, -1}, std::nullopt},
        {"empty 10..10", {true, 10, 10}, std::nullopt},
        {"reversed", {true, 200, 100}, std::nullopt},
        {"beyond the record", {true, 1200, 1300}, std::nullopt},
        {"starting at the end", {true, 1000, 1001}, std::nullopt},
        {"inside", {true, 100, 200}, std::pair{100u, 200u}},
        {"reaching past the record: cut at its end", {true, 900, 5000}, std::pair{900u, 1000u}},
    };
    for (const Case& c : cases) {
        const auto r = selectionInRecord(buf, c.sel);
        ASSERT_EQ(r.has_value(), c.range.has_value()) << c.name;
        if (r) {
            EXPECT_EQ(std::pair(r->start, r->end), *c.range) << c.name;
        }
        // Crop refuses the same selections, except that with none shown it trims the record.
        if (!c.sel.shown || c.range) continue;
        // Only shown selections that give no range reach this point; crop must return Unchanged
        // and leave every byte as it was.
        const Bytes before = wholeBuffer();
        EXPECT_EQ(cropRecord(buf, c.sel), EditStatus::Unchanged) << c.name;
        EXPECT_EQ(buf.recordLength(), 1000u) << c.name;
        EXPECT_EQ(wholeBuffer(), before) << c.name;
    }
}

// Removing 100..200 from 1000 samples takes out 100: position 100 now holds the old 200, the old
// 999 lands at 899 and the tail from 900 repeats it.
TEST_F(BufferEditsTest, RemoveTakesTheRangeOutAndMovesTheTailDown) {
    setRecord(1000, mod251);
    removeRange(buf, {100, 200});
    EXPECT_EQ(buf.recordLength(), 900u);
    EXPECT_EQ(buf.getSample(100), mod251(200));
    EXPECT_EQ(buf.getSample(99), mod251(99));
    EXPECT_EQ(buf.getSample(899), mod251(999));
    EXPECT_EQ(buf.getSample(900), mod251(999));  // the tail repeats the new last sample
    // The last sample of the record can be removed like any other.
    removeRange(buf, {800, 900});
    EXPECT_EQ(buf.recordLength(), 800u);
    EXPECT_EQ(buf.getSample(800), buf.getSample(799));
}

// The remark at 95 moves down by the 10 removed samples to 85, and no bytes stay at 95 to 98.
TEST_F(BufferEditsTest, RemoveAndCropLeaveNoRemarksBehindTheRecord) {
    setRecord(100, mod251);
    buf.setRemark(95, "tail");
    removeRange(buf, {10, 20});
    EXPECT_EQ(buf.remarkText(85), "tail");
    EXPECT_EQ(remarkBytes(), (std::vector<std::uint32_t>{85, 86, 87, 88}));

    buf.clearRemarks();
    setRecord(100, mod251);
    buf.setRemark(15, "in");
    buf.setRemark(60, "out");
    // Cropping to 10..20 moves the remark at 15 to 5, where "in" takes 5 and 6; "out" at 60 lies
    // outside the selection and goes.
    ASSERT_EQ(cropRecord(buf, {true, 10, 20}), EditStatus::Done);
    EXPECT_EQ(buf.remarkText(5), "in");
    EXPECT_EQ(remarkBytes(), (std::vector<std::uint32_t>{5, 6}));
}

// Old samples 10 to 19 move to 0 to 9, and position 10 repeats the new last sample, the old 19.
TEST_F(BufferEditsTest, CropKeepsOnlyTheSelection) {
    setRecord(1000, mod251);
    ASSERT_EQ(cropRecord(buf, {true, 10, 20}), EditStatus::Done);
    EXPECT_EQ(buf.recordLength(), 10u);
    for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(buf.getSample(i), mod251(10 + i));
    EXPECT_EQ(buf.getSample(10), mod251(19));
}

// Values climb 0 to 29 and stay 30 from position 30 on, so the last change is at 30 and the
// trimmed length is 31, although the record claimed 1000.
TEST_F(BufferEditsTest, CropWithoutSelectionTrimsToTheLastChange) {
    setRecord(40, [](std::uint32_t i) { return static_cast<std::uint8_t>(i < 30 ? i : 30); });
    buf.setRecordLength(1000);
    ASSERT_EQ(cropRecord(buf, {}), EditStatus::Done);
    EXPECT_EQ(buf.recordLength(), 31u);
}

// ---------------------------------------------------------------------------------------------
// Copy and paste

TEST_F(BufferEditsTest, CopyTakesTheRangeOrPacksTheEnabledChannels) {
    setRecord(4, [](std::uint32_t i) { return static_cast<std::uint8_t>(0xF0 | i * 5 / 2); });
    // samples 0xF0, 0xF2, 0xF5, 0xF7: channel 1 -> bit 0, channel 3 -> bit 1
    EXPECT_EQ(copyRange(buf, {0, 4}, 0b101), (Bytes{0b00, 0b00, 0b11, 0b11}));
    // Mask 255 copies the samples as they are; the range 1..3 is half-open, giving two samples.
    EXPECT_EQ(copyRange(buf, {1, 3}, 255), (Bytes{0xF2, 0xF5}));
    EXPECT_EQ(buf.channelMask, 255u);  // the buffer's own mask is left alone
    // An empty range and a range past the capacity both give nullopt.
    EXPECT_EQ(copyRange(buf, {5, 5}, 255), std::nullopt);
    EXPECT_EQ(copyRange(buf, {0, 40000}, 255), std::nullopt);
}

// The block's low bits go to the enabled channels in order, and channels outside the mask become
// 0: block value 2 puts its bit 1 on channel 3 and gives 0b100, although every sample was 0xFF
// before.
TEST_F(BufferEditsTest, PasteSpreadsBitsOntoTheEnabledChannels) {
    setWholeBuffer([](std::uint32_t) { return 0xFF; });
    buf.setRecordLength(1000);
    Bytes block(10);
    for (std::uint32_t i = 0; i < 10; ++i) block[i] = static_cast<std::uint8_t>(i & 3);
    // placed is the half-open range written, 50..60 for 10 samples.
    const auto placed = pasteSamples(buf, 50, block, 0b101).placed;
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->start, 50u);
    EXPECT_EQ(placed->end, 60u);
    const std::uint8_t expected[4] = {0b000, 0b001, 0b100, 0b101};
    for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(buf.getSample(50 + i), expected[i & 3]) << i;
    EXPECT_EQ(buf.getSample(49), 0xFF);
    EXPECT_EQ(buf.getSample(60), 0xFF);
}

TEST_F(BufferEditsTest, PastePlacesWhatFits) {
    struct Case {
        const char* name;
        std::uint32_t at;
        std::size_t size;
        std::optional<std::uint32_t> end;
        std::uint32_t capacity;
    };
    // The growing case must stay last: the fixture's buffer is reused across cases, and the
    // earlier ones expect a capacity of 32768. Pasting 500000 samples at 30000 would reach 530000,
    // yet the buffer grows only to 524288 and the paste is cut there.
    const Case cases[] = {
        {"empty block", 10, 0, std::nullopt, 32768},
        {"at the capacity", 32768, 3, std::nullopt, 32768},
        {"beyond the capacity", 40000, 3, std::nullopt, 32768},
        {"near the end: cut at the capacity", 32760, 20, 32768u, 32768},
        {"reaching the grow limit: the buffer grows", 30000, 500000, 524288u, 524288},
    };
    for (const Case& c : cases) {
        // The record is reset for every case, since a paste that was placed changed it.
        setRecord(1000, [](std::uint32_t) { return 0; });
        const Bytes before = wholeBuffer();
        const auto placed = pasteSamples(buf, c.at, Bytes(c.size, 0x5A), 255).placed;
        EXPECT_EQ(buf.capacity(), c.capacity) << c.name;
        EXPECT_LE(buf.recordLength(), buf.capacity()) << c.name;
        if (!c.end) {
            EXPECT_FALSE(placed) << c.name;
            EXPECT_EQ(wholeBuffer(), before) << c.name;
            EXPECT_EQ(buf.recordLength(), 1000u) << c.name;
            continue;
        }
        ASSERT_TRUE(placed) << c.name;
        EXPECT_EQ(placed->end, *c.end) << c.name;
        // The sample just before the paste keeps the record's 0, and the first and last positions
        // written hold the block's 0x5A.
        EXPECT_EQ(buf.getSample(c.at - 1), 0) << c.name;
        EXPECT_EQ(buf.getSample(c.at), 0x5A) << c.name;
        EXPECT_EQ(buf.getSample(*c.end - 1), 0x5A) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Invert and the fills

TEST_F(BufferEditsTest, InvertAndClockWorkOnTheirMaskOnly) {
    setWholeBuffer([](std::uint32_t i) { return static_cast<std::uint8_t>(i < 100 ? i : 0); });
    // Only bits 0 and 5 flip, over the whole buffer and not just a record: position 3 becomes 3 ^
    // 0x21 = 0x22, and past 100 the zeros become 0x21.
    ASSERT_EQ(invertSamples(buf, 0x21), EditStatus::Done);
    for (std::uint32_t i : {0u, 1u, 99u, 100u, 32767u})
        EXPECT_EQ(buf.getSample(i), (i < 100 ? i : 0) ^ 0x21) << i;
    // After the edit the record length is derived from the last change in the buffer.
    EXPECT_EQ(buf.recordLength(), buf.lastChange() + 1);

    setWholeBuffer([](std::uint32_t) { return 0xA5; });
    // Bit 1 is the clock: clear at even positions and set at odd ones for the first 1000 samples,
    // so 0xA5 becomes 0xA7 at odd positions, and position 1000 is left alone.
    ASSERT_EQ(fillClockSamples(buf, 0b10, 1000), EditStatus::Done);
    for (std::uint32_t i : {0u, 1u, 2u, 998u, 999u})
        EXPECT_EQ(buf.getSample(i), (i & 1) ? 0xA7 : 0xA5) << i;
    EXPECT_EQ(buf.getSample(1000), 0xA5);
    EXPECT_EQ(buf.recordLength(), buf.lastChange() + 1);
    // A length beyond the buffer stops at its end.
    EXPECT_EQ(fillClockSamples(buf, 1, 100000), EditStatus::Done);
}

TEST_F(BufferEditsTest, FillCounterCountsOnTheEnabledChannels) {
    setWholeBuffer([](std::uint32_t) { return 0b0111'0100; });
    // Enabled channels are bits 0, 1, 3 and 7; the count's bits 0 to 3 go to them in order. For i
    // = 12 (0b1100) bit 2 goes to bit 3 and bit 3 to bit 7, giving 0b0111'0100 | 0b1000'1000.
    ASSERT_EQ(fillCounterSamples(buf, 0b1000'1011, 256), EditStatus::Done);
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint8_t want = static_cast<std::uint8_t>(0b0111'0100 | (i & 1) | (i & 2) |
                                                            ((i & 4) << 1) | ((i & 8) << 4));
        EXPECT_EQ(buf.getSample(i), want) << i;
    }
    // The record covers the 256 counted samples, and the tail repeats the last of them, as
    // position 300 shows.
    EXPECT_EQ(buf.recordLength(), 256u);
    EXPECT_EQ(buf.getSample(300), buf.getSample(255));
}

// ---------------------------------------------------------------------------------------------
// Expand and compress

TEST_F(BufferEditsTest, ExpandDoublesEverySample) {
    setRecord(11, [](std::uint32_t i) { return static_cast<std::uint8_t>(i + 1); });
    // The two checks of each pair show every sample written twice in a row: 11 samples become 22.
    ASSERT_EQ(expandSamples(buf, 0xFF, false), EditStatus::Done);
    EXPECT_EQ(buf.recordLength(), 22u);
    for (std::uint32_t k = 0; k <= 10; ++k) {
        EXPECT_EQ(buf.getSample(2 * k), k + 1) << k;
        EXPECT_EQ(buf.getSample(2 * k + 1), k + 1) << k;
    }
}

// Doubling 20001 samples would need 40002 positions, more than the 32768 the buffer holds, so the
// edit asks first and changes nothing. With permission the first 16384 samples are doubled; the
// last pair holds sample 16383.
TEST_F(BufferEditsTest, ExpandOfALongRecordAsksFirstAndDoublesWhatFitsWhenAllowed) {
    setRecord(20001, [](std::uint32_t i) { return static_cast<std::uint8_t>(i); });
    const Bytes before = wholeBuffer();
    EXPECT_EQ(expandSamples(buf, 0xFF, false), EditStatus::AskFirst);
    EXPECT_EQ(wholeBuffer(), before);
    EXPECT_EQ(buf.recordLength(), 20001u);
    ASSERT_EQ(expandSamples(buf, 0xFF, true), EditStatus::Done);
    EXPECT_EQ(buf.recordLength(), 32768u);
    EXPECT_EQ(buf.getSample(32766), static_cast<std::uint8_t>(16383));
    EXPECT_EQ(buf.getSample(32767), static_cast<std::uint8_t>(16383));
}

// A remark moves with its sample to twice its position: 1 goes to 2 and 4 to 8, where "BCD" fills
// 8, 9 and 10.
TEST_F(BufferEditsTest, ExpandMovesRemarksWithTheirSamples) {
    setRecord(11, [](std::uint32_t i) { return static_cast<std::uint8_t>(i + 1); });
    buf.setRemark(1, "A");
    buf.setRemark(4, "BCD");
    ASSERT_EQ(expandSamples(buf, 0xFF, false), EditStatus::Done);
    EXPECT_EQ(buf.remarkText(2), "A");
    EXPECT_EQ(buf.remarkText(8), "BCD");
    // Nothing is left at the old places.
    EXPECT_EQ(remarkBytes(), (std::vector<std::uint32_t>{2, 8, 9, 10}));
}

TEST_F(BufferEditsTest, CompressShortensRunsAndKeepsEveryChange) {
    struct Case {
        const char* name;
        Bytes record;
        Bytes expected;
    };
    // Alternating samples and a single change keep their length; runs of equal samples get
    // shorter, yet each change in value survives.
    const Case cases[] = {
        {"12 equal", Bytes(12, 7), Bytes(7, 7)},
        {"alternating", {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 0, 1, 0, 1}},
        {"two runs", {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1}},
        {"single change", {4, 9}, {4, 9}},
    };
    for (const Case& c : cases) {
        setRecord(static_cast<std::uint32_t>(c.record.size()),
                  [&](std::uint32_t i) { return c.record[i]; });
        ASSERT_EQ(compressSamples(buf), EditStatus::Done) << c.name;
        EXPECT_EQ(buf.recordLength(), c.expected.size()) << c.name;
        EXPECT_EQ(samples(0, buf.recordLength()), c.expected) << c.name;
        // The freed positions hold the last sample.
        for (std::size_t i = c.expected.size(); i < c.record.size(); ++i)
            EXPECT_EQ(buf.getSample(static_cast<std::uint32_t>(i)), c.expected.back()) << c.name;
    }
}

// One sample leaves nothing to shorten, so the status is Unchanged and the length stays 1.
TEST_F(BufferEditsTest, CompressOfARecordTooShortToShortenDoesNothing) {
    setRecord(1, [](std::uint32_t) { return 3; });
    EXPECT_EQ(compressSamples(buf), EditStatus::Unchanged);
    EXPECT_EQ(buf.recordLength(), 1u);
}

// Samples are runs of three (i / 3). The remarks at 2 and 4 land on 1 and 3, still apart, and "Z"
// at 30000, far past the record, is moved below 30000. Three one-character remarks leave exactly
// three remark bytes, so none is copied twice.
TEST_F(BufferEditsTest, CompressKeepsRemarksApartAndLeavesNoCopies) {
    setRecord(1000, [](std::uint32_t i) { return static_cast<std::uint8_t>(i / 3); });
    buf.setRemark(2, "A");
    buf.setRemark(4, "B");
    buf.setRemark(30000, "Z");
    ASSERT_EQ(compressSamples(buf), EditStatus::Done);
    EXPECT_EQ(buf.remarkText(1), "A");
    EXPECT_EQ(buf.remarkText(3), "B");
    const auto left = remarkBytes();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(buf.remarkText(left[2]), "Z");
    EXPECT_LT(left[2], 30000u);
}

// ---------------------------------------------------------------------------------------------
// Resample

TEST_F(BufferEditsTest, ResampleStretchesOrShrinksTheRecord) {
    // factor is newRate / oldRate; each new position i should hold the ramp sample at floor(i /
    // factor), and past the new length the tail repeats the last sample.
    struct Case {
        const char* name;
        std::uint32_t oldRate, newRate;
        std::uint32_t length;
        double factor;
    };
    const Case cases[] = {
        {"x2", 1000000, 2000000, 202, 2.0},
        {"x0.5", 1000000, 500000, 52, 0.5},
    };
    for (const Case& c : cases) {
        // The record is reset for every case, since each resample changed the last one.
        setRecord(100, ramp);
        ASSERT_EQ(resampleSamples(buf, c.oldRate, c.newRate, false), EditStatus::Done) << c.name;
        EXPECT_EQ(buf.recordLength(), c.length) << c.name;
        for (std::uint32_t i = 0; i < c.length; ++i) {
            const auto from = static_cast<std::uint32_t>(i / c.factor);
            ASSERT_EQ(buf.getSample(i), ramp(from)) << c.name << " at " << i;
        }
        EXPECT_EQ(buf.getSample(c.length + 5), buf.getSample(c.length - 1)) << c.name;
    }
}

TEST_F(BufferEditsTest, ResampleKeepsTheDurationOfTheRecord) {
    // 100 samples at 1 MHz last 100 us; after resampling to 250 kHz the record still spans them.
    setRecord(100, ramp);
    // The duration counts up to the last change: (99 + 1) / 1 MHz = 100 us before, and about 25
    // samples at 250 kHz after, within one new sample period.
    const double before = double(buf.lastChange() + 1) / 1000000;
    ASSERT_EQ(resampleSamples(buf, 1000000, 250000, false), EditStatus::Done);
    const double after = double(buf.lastChange() + 1) / 250000;
    EXPECT_NEAR(after, before, 1.0 / 250000);
}

TEST_F(BufferEditsTest, ResampleRefusals) {
    struct Case {
        const char* name;
        std::uint32_t oldRate, newRate;
    };
    // A zero rate, equal rates, and a factor of 1/1000 on 100 samples (a tenth of a sample) are
    // refused even when allowed to lose samples.
    const Case cases[] = {{"same rate", 1000000, 1000000},
                          {"new rate 0", 1000000, 0},
                          {"old rate 0", 0, 1000000},
                          {"less than one sample left", 1000000, 1000}};
    for (const Case& c : cases) {
        setRecord(100, ramp);
        const Bytes before = wholeBuffer();
        EXPECT_EQ(resampleSamples(buf, c.oldRate, c.newRate, true), EditStatus::Unchanged)
            << c.name;
        EXPECT_EQ(wholeBuffer(), before) << c.name;
        EXPECT_EQ(buf.recordLength(), 100u) << c.name;
    }
}

TEST_F(BufferEditsTest, ResampleNeverReadsPastTheBuffer) {
    // A change at the very last position and a factor of 1/10000: the sources of the new
    // positions lie far beyond the buffer and its guard area.
    setWholeBuffer([](std::uint32_t i) { return static_cast<std::uint8_t>(i / 10000 + 1); });
    // Values 1 to 4 come from i / 10000, and the very last position is a different value that must
    // survive.
    buf.setSample(32767, 0xEE);
    // The factor is 1000 / 10000000 = 1/10000, so the 32768 positions shrink to a handful, and the
    // change at 32767 is kept as the fifth sample.
    ASSERT_EQ(resampleSamples(buf, 10000000, 1000, false), EditStatus::Done);
    EXPECT_EQ(buf.recordLength(), 5u);
    EXPECT_EQ(samples(0, 5), (Bytes{1, 2, 3, 4, 0xEE}));
}

TEST_F(BufferEditsTest, ResampleBeyondTheBufferAsksFirstAndKeepsWhatFitsWhenAllowed) {
    struct Case {
        const char* name;
        std::uint32_t oldRate, newRate;
        EditStatus allowed;
        std::uint32_t length;
    };
    // At factors 2 and 100 the 20001 samples do not fit, so the edit asks first and, when allowed,
    // keeps what fits.
    const Case cases[] = {
        {"truncates", 1000000, 2000000, EditStatus::Done, 32768},
        {"truncates a large factor", 50000, 5000000, EditStatus::Done, 32602},
        // Even one sample would become more than the buffer holds.
        {"a factor beyond the buffer", 1, 100000, EditStatus::Unchanged, 20001},
    };
    for (const Case& c : cases) {
        // The record is reset for every case, since the allowed resample changed it.
        setRecord(20001, [](std::uint32_t i) { return static_cast<std::uint8_t>(i); });
        const Bytes before = wholeBuffer();
        EXPECT_EQ(resampleSamples(buf, c.oldRate, c.newRate, false), EditStatus::AskFirst)
            << c.name;
        EXPECT_EQ(wholeBuffer(), before) << c.name;
        // With permission the two fitting cases are Done and the last is still Unchanged, keeping
        // its 20001 samples.
        EXPECT_EQ(resampleSamples(buf, c.oldRate, c.newRate, true), c.allowed) << c.name;
        EXPECT_EQ(buf.recordLength(), c.length) << c.name;
        EXPECT_LE(buf.recordLength(), buf.capacity()) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Join and append

class JoinAppendTest : public BufferEditsTest {
protected:
    // A second buffer stands for a loaded capture file, made with remarks kept like the main one.
    JoinAppendTest() {
        file.setKeepRemarks(true);
        file.create(kEditLength);
    }
    // A loaded capture file: its samples, the last one repeated to the end.
    std::uint32_t load(const Bytes& content) {
        // load clears the file buffer first, so nothing from an earlier case is left, and returns
        // the sample count that the join and append calls take as the file's length.
        file.clearAll();
        setRecord(file, static_cast<std::uint32_t>(content.size()),
                  [&](std::uint32_t i) { return content[i]; });
        return static_cast<std::uint32_t>(content.size());
    }
    SampleBuffer file;
};

TEST_F(JoinAppendTest, JoinMergesTheFileIntoTheChannelsKept) {
    struct Case {
        const char* name;
        std::uint32_t recordLength;
        std::uint32_t length;
    };
    // The resulting length is the longer of record and file, cut at the capacity: 10 against 20
    // gives 20, 30 gives 30 with the file's last sample repeated, 100000 gives 32768.
    const Case cases[] = {
        {"file longer than the record", 10, 20},
        {"record longer than the file: the file's last sample runs on", 30, 30},
        {"record claiming more than the buffer holds", 100000, 32768},
    };
    Bytes content(20);
    // File samples have bits 0 and 1 clear, so a joined sample is 0x03 from the kept channels ORed
    // with the file's sample.
    for (std::uint32_t i = 0; i < 20; ++i) content[i] = static_cast<std::uint8_t>((i + 1) << 2);
    for (const Case& c : cases) {
        setWholeBuffer([](std::uint32_t) { return 0xFF; });
        buf.setRecordLength(c.recordLength);
        ASSERT_EQ(joinSamples(buf, file, load(content), 0b11), EditStatus::Done) << c.name;
        EXPECT_EQ(buf.recordLength(), c.length) << c.name;
        for (std::uint32_t i = 0; i < c.length; ++i) {
            const std::uint8_t from = content[std::min<std::uint32_t>(i, 19)];
            ASSERT_EQ(buf.getSample(i), 0x03 | from) << c.name << " at " << i;
        }
        // The tail check needs a position past the record, which does not exist when the record
        // fills the buffer.
        if (c.length < buf.capacity()) {
            EXPECT_EQ(buf.getSample(c.length), buf.getSample(c.length - 1)) << c.name;
        }
    }
}

TEST_F(JoinAppendTest, JoinKeepsARecordLongerThanTheStandardLength) {
    // A large paste or a long file may have grown the buffer; the file's last sample runs on
    // to the end of the record.
    ASSERT_EQ(buf.grow(65536), BufferResult::Done);
    // The 40000-sample record lies beyond the standard 32768 positions, which the join must not
    // cut.
    setRecord(40000, [](std::uint32_t) { return 0; });
    ASSERT_EQ(joinSamples(buf, file, load({0x10, 0x20}), 255), EditStatus::Done);
    EXPECT_EQ(buf.recordLength(), 40000u);
    EXPECT_EQ(buf.getSample(32767), 0x20);
    EXPECT_EQ(buf.getSample(39999), 0x20);
}

TEST_F(JoinAppendTest, AppendPutsTheFileAfterTheRecord) {
    setRecord(10, [](std::uint32_t i) { return static_cast<std::uint8_t>(i + 1); });
    // Five file samples follow the ten of the record, giving 15; positions 15 and 16 repeat the
    // file's last sample 0xA4.
    ASSERT_EQ(appendSamples(buf, file, load({0xA0, 0xA1, 0xA2, 0xA3, 0xA4})), EditStatus::Done);
    EXPECT_EQ(buf.recordLength(), 15u);
    EXPECT_EQ(samples(8, 9), (Bytes{9, 10, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA4, 0xA4}));
}

TEST_F(JoinAppendTest, AppendBeyondTheStandardLengthIsCut) {
    struct Case {
        const char* name;
        std::uint32_t capacity, recordLength, length;
    };
    // In the grown case the record already exceeds the standard length, so nothing of the file is
    // added, yet the status is still DoneShortened.
    const Case cases[] = {
        {"standard buffer", 32768, 32760, 32768},
        // A record already longer than the standard length is never shortened.
        {"grown buffer, long record", 65536, 40000, 40000},
    };
    Bytes content(20);
    for (std::uint32_t i = 0; i < 20; ++i) content[i] = static_cast<std::uint8_t>(0x40 + i);
    for (const Case& c : cases) {
        // The grow happens in the second case, and the buffer stays grown afterwards, as the first
        // case assumes it has not.
        if (buf.capacity() < c.capacity) {
            ASSERT_EQ(buf.grow(c.capacity), BufferResult::Done);
        }
        setRecord(c.recordLength, [](std::uint32_t) { return 1; });
        ASSERT_EQ(appendSamples(buf, file, load(content)), EditStatus::DoneShortened) << c.name;
        EXPECT_EQ(buf.recordLength(), c.length) << c.name;
        // The number of file samples expected after the record: 8 for the standard buffer (32768 -
        // 32760), 0 for the grown one.
        const std::uint32_t kept = std::min(c.length - c.recordLength, 20u);
        for (std::uint32_t i = 0; i < c.recordLength; ++i)
            ASSERT_EQ(buf.getSample(i), 1) << c.name << " at " << i;
        for (std::uint32_t i = 0; i < kept; ++i)
            ASSERT_EQ(buf.getSample(c.recordLength + i), 0x40 + i) << c.name << " at " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Transposition

TEST_F(BufferEditsTest, TransposeMovesChannels) {
    using Map = std::array<std::uint8_t, 8>;
    // map[k] is the 1-based channel that channel k + 1 moves to; 0 or a value outside 1..8 leaves
    // that bit where it is. With {9, 1, ..., 200}, 0b1000'0011 keeps bits 0 and 7 and moves bit 1
    // onto bit 0, giving 0b1000'0001.
    struct Case {
        const char* name;
        Map map;
        std::uint8_t in, out;
    };
    const Case cases[] = {
        {"swap 1 and 2", {2, 1, 3, 4, 5, 6, 7, 8}, 0b0000'0101, 0b0000'0110},
        {"swap keeps both", {2, 1, 3, 4, 5, 6, 7, 8}, 0b0000'0011, 0b0000'0011},
        {"rotate", {2, 3, 4, 5, 6, 7, 8, 1}, 0b1000'0001, 0b0000'0011},
        {"two onto one", {3, 2, 3, 4, 5, 6, 7, 8}, 0b0000'0001, 0b0000'0100},
        {"unset entries stay put", {2, 0, 0, 0, 0, 0, 0, 0}, 0b1111'1111, 0b1111'1110},
        {"unset entry keeps its bit", {0, 0, 0, 0, 0, 0, 0, 0}, 0b0100'0001, 0b0100'0001},
        {"out of range stays put", {9, 1, 3, 4, 5, 6, 7, 200}, 0b1000'0011, 0b1000'0001},
    };
    for (const Case& c : cases) {
        // Even positions hold 0 and odd ones the input, so checking 0, 1 and 32767 shows the whole
        // buffer was transposed and zeros stayed zeros.
        setWholeBuffer([&](std::uint32_t i) { return i % 2 ? c.in : 0; });
        ASSERT_EQ(transposeSamples(buf, c.map), EditStatus::Done) << c.name;
        EXPECT_EQ(buf.getSample(0), 0) << c.name;
        EXPECT_EQ(buf.getSample(1), c.out) << c.name;
        EXPECT_EQ(buf.getSample(32767), c.out) << c.name;
    }
}

// transpositionStartMap returns the identity unless the first two stored entries are both set;
// past those, an entry outside 1..8 shows the channel's own number.
TEST(TranspositionStartMap, IdentityUnlessTheMapWasSet) {
    using Map = std::array<std::uint8_t, 8>;
    struct Case {
        const char* name;
        Map stored, expected;
    };
    const Map identity{1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {"never set", {}, identity},
        {"first entry unset", {0, 1, 3, 4, 5, 6, 7, 8}, identity},
        {"second entry unset", {2, 0, 3, 4, 5, 6, 7, 8}, identity},
        {"set", {2, 1, 3, 4, 5, 6, 7, 8}, {2, 1, 3, 4, 5, 6, 7, 8}},
        {"later gaps show the channel in place",
         {2, 1, 0, 9, 5, 6, 7, 255},
         {2, 1, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        // s is value-initialised, so channelMap starts all zero before the case's eight entries
        // are copied in.
        SettingsRecord s{};
        std::copy(c.stored.begin(), c.stored.end(), s.channelMap);
        EXPECT_EQ(transpositionStartMap(s), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace zf
