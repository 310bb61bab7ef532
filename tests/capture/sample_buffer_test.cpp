/*
 * Tests SampleBuffer, which holds one byte of eight channel bits per sample position in a sample
 * array, plus a parallel remark array of NUL-ended texts. Each array is capacity plus kGuardBytes
 * long. Most tests run against a fresh 64-position buffer. They check that writers clip at the
 * capacity, that reads beyond it return the last sample or nothing, and that the keep and drop
 * remark options gate the remark writers. They also cover how packed 1-, 2- and 4-bit images
 * expand and pack, that both change counters move on exactly the changing calls, and that a buffer
 * without storage survives every call.
 */
#include "capture/sample_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zf {
namespace {

// Small enough that remark texts easily run past the capacity into the guard bytes.
constexpr std::uint32_t kCap = 64;
constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// A buffer whose storage runs out after a given number of allocations.
class StarvedBuffer : public SampleBuffer {
public:
    using SampleBuffer::SampleBuffer;
    // A positive value counts down once per allocation, and the allocation that finds it at zero
    // fails.
    int allocationsLeft = -1;  // -1: never runs out

protected:
    // A null result makes create, grow and expandPacked report OutOfMemory, as the tests below
    // expect.
    Bytes allocateBytes(std::size_t count) override {
        if (allocationsLeft == 0) return nullptr;
        if (allocationsLeft > 0) --allocationsLeft;
        return SampleBuffer::allocateBytes(count);
    }
};

class SampleBufferTest : public ::testing::Test {
protected:
    // A fresh 64-position buffer for every test, so no state leaks between tests.
    void SetUp() override { buf.create(kCap); }

    void showRemarks(bool on) { buf.setKeepRemarks(on); }

    // Samples 1, 2, 3, ... at positions 0 .. capacity-1; the guard area left as it is.
    void fillCounting() {
        // Samples are i + 1 rather than i, so a position that was copied or filled can be told
        // from one that was cleared to zero.
        for (std::uint32_t i = 0; i < buf.capacity(); ++i) buf.setSample(i, i + 1);
    }

    // Both area readers span the whole area, the guard bytes included, so comparisons also catch
    // writes beyond the capacity.
    std::vector<std::uint8_t> sampleArea() const {
        return {buf.sampleData(), buf.sampleData() + buf.areaSize()};
    }
    std::vector<std::uint8_t> remarkArea() const {
        return {buf.remarkData(), buf.remarkData() + buf.areaSize()};
    }

    SampleBuffer buf;
};

// ---------------------------------------------------------------------------------------------
// Creation and storage

TEST_F(SampleBufferTest, CreateResetsFieldsOfAReusedBuffer) {
    buf.setMask(3);
    buf.setRecordLength(40);
    buf.dataBits = 4;
    buf.setSample(5, 9);
    // Create on a buffer that is already in use must restore every default: mask 255, record
    // length 0, 8 data bits and a zeroed sample array.
    EXPECT_EQ(buf.create(32), BufferResult::Done);
    EXPECT_EQ(buf.capacity(), 32u);
    EXPECT_EQ(buf.channelMask, 255u);
    EXPECT_EQ(buf.recordLength(), 0u);
    EXPECT_EQ(buf.dataBits, 8u);
    EXPECT_EQ(buf.getSample(5), 0);
}

TEST_F(SampleBufferTest, ClearAllAndClearRemarksKeepTheirExtents) {
    std::memset(buf.writableSamples(), 0xAA, buf.areaSize());
    std::memset(buf.writableRemarks(), 0xAA, buf.areaSize());
    buf.clearRemarks();
    EXPECT_EQ(buf.getSample(0), 0xAA);  // samples untouched
    // clearRemarks stops at kCap + 1024 inclusive, so the byte after it keeps its 0xAA.
    EXPECT_EQ(buf.remarkData()[kCap + 1024], 0);
    EXPECT_EQ(buf.remarkData()[kCap + 1025], 0xAA);

    buf.clearAll();
    auto s = sampleArea();
    auto r = remarkArea();
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The two arrays have different cleared extents: samples up to kCap + 1274 and remarks up
        // to kCap + 1025, both exclusive. The bytes after those extents keep their 0xAA.
        EXPECT_EQ(s[i], i < kCap + 1274 ? 0 : 0xAA) << "sample byte " << i;
        EXPECT_EQ(r[i], i < kCap + 1025 ? 0 : 0xAA) << "remark byte " << i;
    }
}

// Long stretches are cleared by handing whole pages back: the bytes around them, and the extents,
// must come out as with a plain clear.
TEST(SampleBufferStorage, ClearingALargeBufferKeepsTheExtents) {
    constexpr std::uint32_t kLarge = (3u << 20) + 12345;  // large pages; not whole small pages
    SampleBuffer big;
    ASSERT_EQ(big.create(kLarge), BufferResult::Done);
    std::memset(big.writableSamples(), 0xAA, big.areaSize());
    std::memset(big.writableRemarks(), 0xAA, big.areaSize());
    big.clearAll();
    for (const std::size_t i :
         {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
          std::size_t{kLarge / 2}, std::size_t{kLarge + 1023}, std::size_t{kLarge + 1024},
          std::size_t{kLarge + 1273}, std::size_t{kLarge + 1274}, big.areaSize() - 1}) {
        // The probes sit at the first page boundary, in the middle, and on both sides of each
        // cleared extent's end.
        EXPECT_EQ(big.sampleData()[i], i < kLarge + 1274 ? 0 : 0xAA) << "sample byte " << i;
        EXPECT_EQ(big.remarkData()[i], i < kLarge + 1025 ? 0 : 0xAA) << "remark byte " << i;
    }
    // Counts every zero, so a page handed back in the middle that failed to read as zero would
    // also be caught.
    EXPECT_EQ(std::count(big.sampleData(), big.sampleData() + kLarge + 1274, 0),
              static_cast<std::ptrdiff_t>(kLarge + 1274));
    // A cleared stretch takes writes again.
    big.setSample(kLarge / 2, 7);
    EXPECT_EQ(big.getSample(kLarge / 2), 7);
}

// Dropping remarks keeps every writer off the remark area, decoders' labels included.
TEST_F(SampleBufferTest, DroppedRemarksAreNeverWritten) {
    showRemarks(true);
    // Drop is stronger than the keep option: formatRemark and writeRemark, which ignore keep, are
    // stopped here too.
    buf.setDropRemarks(true);
    buf.setMark(3, 'x');
    buf.setRemark(5, "no");
    buf.formatRemark(9, "%02X", 0x41);
    buf.writeRemark(12, "no");
    EXPECT_EQ(buf.remarksEnd(), 0u);
    buf.setDropRemarks(false);
    buf.formatRemark(9, "%02X", 0x41);
    EXPECT_EQ(buf.remarkText(9), "41");
}

// allocationsLeft: 0 = the sample array fails, 1 = the remark array fails.
class CreateFailureTest : public ::testing::TestWithParam<int> {};

TEST_P(CreateFailureTest, LeavesAnEmptyBufferThatEveryCheckedOperationSurvives) {
    StarvedBuffer buf;
    buf.setKeepRemarks(true);
    // The parameter chooses which of the two allocations in create fails. Both cases must end with
    // no storage at all, not with half of it.
    buf.allocationsLeft = GetParam();
    EXPECT_EQ(buf.create(kCap), BufferResult::OutOfMemory);
    EXPECT_FALSE(buf.hasStorage());
    EXPECT_EQ(buf.capacity(), 0u);
    EXPECT_EQ(buf.sampleData(), nullptr);
    EXPECT_EQ(buf.remarkData(), nullptr);

    // Start-up still sets the record length of a buffer it could not get.
    buf.setRecordLength(32768);
    const std::uint8_t data[4] = {1, 2, 3, 4};
    std::uint8_t out[8] = {};
    buf.clearAll();
    buf.extendLast(0);
    buf.setBit(0, 0, 1);
    buf.scatterBits(0, 1);
    buf.setMark(0, 'x');
    buf.setRemark(0, "text");
    buf.formatRemark(0, "%d", 5);
    buf.writeRemark(0, "5");
    buf.copyWithin(0, 1, 2);
    buf.writeSamples(0, data, sizeof data);
    buf.reverse(10);
    // Each read on the storage-less buffer returns zero or an empty text rather than touching a
    // null array.
    EXPECT_EQ(buf.getBit(5, 0), 0);
    EXPECT_EQ(buf.gatherBits(0), 0u);
    EXPECT_EQ(buf.getMark(0), 0);
    EXPECT_EQ(buf.remarkText(0), "");
    EXPECT_EQ(buf.remarkStart(0), 0u);
    EXPECT_EQ(buf.remarksEnd(), 0u);
    EXPECT_EQ(buf.expandPacked(2, 0).count, 0u);
    EXPECT_EQ(buf.pack(2, 8, out), 0u);
    EXPECT_EQ(buf.packTo(8, 0, 8, out).count, 0u);
    EXPECT_EQ(buf.lastChange(), 0u);
    EXPECT_EQ(buf.changingChannels(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EitherArray, CreateFailureTest, ::testing::Values(0, 1));

TEST_F(SampleBufferTest, ReleaseLeavesNoCapacityBehind) {
    // Release must drop the capacity together with the arrays, because every writer's bounds check
    // is made against the capacity.
    buf.release();
    EXPECT_EQ(buf.sampleData(), nullptr);
    EXPECT_EQ(buf.remarkData(), nullptr);
    EXPECT_EQ(buf.capacity(), 0u);
    showRemarks(true);
    buf.setRemark(0, "x");  // would write through a freed array if capacity had stayed
    buf.extendLast(0);
    EXPECT_EQ(buf.remarkText(0), "");
}

TEST_F(SampleBufferTest, RecordLengthNeverPassesTheCapacity) {
    // The steps run in order on one buffer, so each expected length depends on the steps before
    // it.
    const struct {
        const char* step;
        std::function<void()> run;
        std::uint32_t length;
    } steps[] = {
        {"inside", [&] { buf.setRecordLength(40); }, 40},
        {"the capacity", [&] { buf.setRecordLength(kCap); }, kCap},
        {"beyond", [&] { buf.setRecordLength(kCap + 1); }, kCap},
        {"far beyond", [&] { buf.setRecordLength(kMax32); }, kCap},
        {"grown", [&] { ASSERT_EQ(buf.grow(2 * kCap), BufferResult::Done); }, kCap},
        {"beyond the grown", [&] { buf.setRecordLength(kMax32); }, 2 * kCap},
        {"created again", [&] { buf.create(kCap); }, 0},
        {"released",
         [&] {
             buf.setRecordLength(10);
             buf.release();
         },
         0},
        {"without storage", [&] { buf.setRecordLength(10); }, 0},
    };
    // Grow keeps the record length at 64; only the later set can use the new capacity of 128.
    // Create and release both reset the length to zero.
    for (const auto& s : steps) {
        s.run();
        EXPECT_EQ(buf.recordLength(), s.length) << s.step;
    }
}

// Views redraw from the change count, so every operation that changes the arrays, the record
// length or the storage moves it, and reading never does. The sample count moves with all of
// them but the remarks' own: decoded events stay valid while it stands.
TEST_F(SampleBufferTest, EveryChangeMovesTheChangeCount) {
    // Keep is on so that the remark writers really write and therefore really change the count.
    showRemarks(true);
    std::uint8_t out[64];
    const struct {
        const char* op;
        std::function<void()> run;
        bool changes;
        bool samples = true;
    } ops[] = {
        {"setSample", [&] { buf.setSample(3, 1); }, true},
        {"setBit", [&] { buf.setBit(3, 2, 1); }, true},
        {"scatterBits", [&] { buf.scatterBits(3, 1); }, true},
        {"setMark", [&] { buf.setMark(3, 'x'); }, true, false},
        {"setRemark", [&] { buf.setRemark(3, "ab"); }, true, false},
        {"formatRemark", [&] { buf.formatRemark(3, "%d", 7); }, true, false},
        {"writeRemark", [&] { buf.writeRemark(3, "7"); }, true, false},
        {"copyWithin", [&] { buf.copyWithin(0, 8, 4); }, true},
        {"writeSamples", [&] { buf.writeSamples(0, out, 4); }, true},
        {"extendLast", [&] { buf.extendLast(10); }, true},
        {"reverse", [&] { buf.reverse(10); }, true},
        {"expandPacked", [&] { buf.expandPacked(4, 8); }, true},
        {"writableSamples", [&] { buf.writableSamples()[0] = 9; }, true},
        {"writableRemarks", [&] { buf.writableRemarks()[0] = 9; }, true, false},
        {"setRecordLength", [&] { buf.setRecordLength(20); }, true},
        {"same record length", [&] { buf.setRecordLength(20); }, false, false},
        {"clearRemarks", [&] { buf.clearRemarks(); }, true, false},
        {"clearAll", [&] { buf.clearAll(); }, true},
        {"grow", [&] { ASSERT_EQ(buf.grow(2 * kCap), BufferResult::Done); }, true},
        {"reads",
         [&] {
             (void)buf.getSample(3);
             (void)buf.getBit(3, 0);
             (void)buf.gatherBits(3);
             (void)buf.remarkText(3);
             (void)buf.lastChange();
             (void)buf.changingChannels();
             (void)buf.pack(4, 8, out);
         },
         false, false},
        {"release", [&] { buf.release(); }, true},
        {"create", [&] { buf.create(kCap); }, true},
    };
    for (const auto& o : ops) {
        // Both counters are compared on every step: changeCount for any change, and
        // sampleChangeCount for everything except the remark-only writers.
        const std::uint64_t before = buf.changeCount();
        const std::uint64_t samplesBefore = buf.sampleChangeCount();
        o.run();
        // Setting the same record length twice moves neither counter, so only a real change of
        // value counts.
        EXPECT_EQ(buf.changeCount() != before, o.changes) << o.op;
        EXPECT_EQ(buf.sampleChangeCount() != samplesBefore, o.samples) << o.op;
    }
}

TEST_F(SampleBufferTest, GrowKeepsBothArraysAndZeroesTheNewPart) {
    std::memset(buf.writableSamples(), 0x55, buf.areaSize());
    std::memset(buf.writableRemarks(), 0x66, buf.areaSize());
    // The old area includes its guard bytes, which now sit inside the grown capacity and still
    // hold the old fill.
    const std::size_t oldArea = buf.areaSize();

    ASSERT_EQ(buf.grow(128), BufferResult::Done);
    EXPECT_EQ(buf.capacity(), 128u);
    EXPECT_EQ(buf.areaSize(), 128u + SampleBuffer::kGuardBytes);
    auto s = sampleArea();
    auto r = remarkArea();
    for (std::size_t i = 0; i < s.size(); ++i) {
        // With a capacity of 128, the bytes from 64 + kGuardBytes onward are the new part and must
        // be zero in both arrays.
        EXPECT_EQ(s[i], i < oldArea ? 0x55 : 0) << "sample byte " << i;
        EXPECT_EQ(r[i], i < oldArea ? 0x66 : 0) << "remark byte " << i;
    }
}

TEST_F(SampleBufferTest, GrowToNoMoreThanTheCapacityChangesNothing) {
    const std::uint8_t* before = buf.sampleData();
    // A request at or below the capacity keeps the same array, which the unchanged data pointer
    // proves.
    EXPECT_EQ(buf.grow(kCap), BufferResult::Done);
    EXPECT_EQ(buf.grow(1), BufferResult::Done);
    EXPECT_EQ(buf.sampleData(), before);
    EXPECT_EQ(buf.capacity(), kCap);
}

// allocationsLeft after create: 0 = the new sample array fails, 1 = the new remark array fails.
class GrowFailureTest : public ::testing::TestWithParam<int> {};

TEST_P(GrowFailureTest, KeepsThePreviousArraysAndCapacity) {
    StarvedBuffer buf;
    buf.create(kCap);
    buf.setSample(10, 0x42);
    const std::uint8_t* samples = buf.sampleData();
    const std::uint8_t* remarks = buf.remarkData();

    // The counter is armed only after create succeeds, so 0 makes the new sample array fail and 1
    // makes the new remark array fail.
    buf.allocationsLeft = GetParam();
    EXPECT_EQ(buf.grow(4096), BufferResult::OutOfMemory);
    EXPECT_EQ(buf.capacity(), kCap);
    EXPECT_EQ(buf.sampleData(), samples);
    EXPECT_EQ(buf.remarkData(), remarks);
    // The old contents are still readable, so a failed grow frees nothing.
    EXPECT_EQ(buf.getSample(10), 0x42);
}

INSTANTIATE_TEST_SUITE_P(EitherArray, GrowFailureTest, ::testing::Values(0, 1));

TEST_F(SampleBufferTest, SetChannelsLimitsTheCountToEight) {
    struct Case {
        std::uint32_t n;
        std::uint32_t result;
        bool refused;
    };
    const Case cases[] = {
        {0, 0, false}, {4, 4, false}, {8, 8, false}, {9, 8, true}, {kMax32, 8, true}};
    for (const auto& c : cases) {
        // Counts above eight are clamped to 8 and flagged as refused, while dataBits stays at 8 in
        // every case.
        const ChannelsResult r = buf.setChannels(c.n);
        EXPECT_EQ(r.count, c.result) << c.n;
        EXPECT_EQ(r.refused, c.refused) << c.n;
        EXPECT_EQ(buf.dataBits, 8u);
    }
}

// ---------------------------------------------------------------------------------------------
// Bits, gather and scatter

TEST_F(SampleBufferTest, GetBitReadsTheLastSampleForPositionsBeyondTheCapacity) {
    buf.setSample(0, 0b01);
    buf.setSample(kCap - 1, 0b10);
    buf.setSample(kCap, 0xFF);  // guard bytes must not be what is read
    buf.setSample(kCap + 5, 0x00);
    struct Case {
        std::uint32_t p;
        unsigned ch;
        int bit;
    };
    // A position at or past the capacity reads sample kCap - 1, which is 0b10: channel 0 gives 0
    // and channel 1 gives 1, never the 0xFF guard byte. Channels 8 and 32 lie outside the byte and
    // read as 0.
    const Case cases[] = {{0, 0, 1},        {0, 1, 0},      {kCap - 1, 1, 1}, {kCap, 0, 0},
                          {kCap + 5, 1, 1}, {kMax32, 1, 1}, {0, 8, 0},        {0, 32, 0}};
    for (const auto& c : cases) EXPECT_EQ(buf.getBit(c.p, c.ch), c.bit) << c.p << "/" << c.ch;
}

TEST_F(SampleBufferTest, SetBitChangesOnlyItsChannel) {
    buf.setSample(3, 0b1010'0101);
    // A nonzero value such as 7 sets the bit: channel 1 of 0b1010'0101 gives 0b1010'0111.
    buf.setBit(3, 1, 7);
    EXPECT_EQ(buf.getSample(3), 0b1010'0111);
    buf.setBit(3, 7, 0);
    EXPECT_EQ(buf.getSample(3), 0b0010'0111);
    buf.setBit(3, 8, 1);  // no such channel
    EXPECT_EQ(buf.getSample(3), 0b0010'0111);
    // The position is one past the last area byte, so this checks that the call neither crashes
    // nor writes.
    buf.setBit(static_cast<std::uint32_t>(buf.areaSize()), 0, 1);  // outside the arrays: ignored
}

TEST_F(SampleBufferTest, ScatterBitsWritesUnselectedChannelsAsZero) {
    buf.setSample(7, 0xFF);
    buf.setMask(0b1010);
    // Value bit 0 goes to channel bit 1 and value bit 1 to channel bit 3. Every other channel is
    // cleared even though the sample was 0xFF.
    buf.scatterBits(7, 0b11);
    EXPECT_EQ(buf.getSample(7), 0b1010);
}

TEST_F(SampleBufferTest, GatherBitsPacksSelectedChannelsLowestFirst) {
    buf.setSample(2, 0b1000'0100);
    buf.setMask(0b1010'0100);  // channels 3, 6, 8 -> bits 0, 1, 2
    // The mask selects bits 2, 5 and 7 of 1000'0100, which hold 1, 0 and 1, and these pack as
    // 0b101.
    EXPECT_EQ(buf.gatherBits(2), 0b101u);
    buf.setMask(0x1FF);  // bits above the 8 channels select nothing
    // Bit 8 of the mask has no channel, so the result is the whole sample byte.
    EXPECT_EQ(buf.gatherBits(2), 0b1000'0100u);
}

TEST_F(SampleBufferTest, GatherUndoesScatterForEveryMaskAndValue) {
    for (std::uint32_t mask = 0; mask < 256; ++mask) {
        buf.setMask(mask);
        // Gather can give back only as many value bits as the mask selects. For example, mask
        // 0b1010 has width 2, so v = 0b111 comes back as 0b11.
        const std::uint32_t width = static_cast<std::uint32_t>(std::popcount(mask));
        for (std::uint32_t v = 0; v < 256; ++v) {
            buf.scatterBits(0, v);
            ASSERT_EQ(buf.getSample(0) & ~mask, 0u) << mask << "/" << v;
            // Both checks hold for all 256 × 256 pairs: nothing lands outside the mask, and the
            // low width bits come back unchanged.
            ASSERT_EQ(buf.gatherBits(0), v & ((1u << width) - 1)) << mask << "/" << v;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Remarks

class RemarkOptionTest : public SampleBufferTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RemarkOptionTest, OnlyTheDecoderWritersIgnoreTheOption) {
    // With keep off, setMark and setRemark do nothing, while formatRemark and writeRemark still
    // write.
    const bool shown = GetParam();
    showRemarks(shown);
    buf.setMark(3, 'x');
    buf.setRemark(10, "AB");
    buf.formatRemark(20, "%02X=%s", 5u, "ok");
    buf.writeRemark(30, "C");
    EXPECT_EQ(buf.getMark(3), shown ? 'x' : 0);
    EXPECT_EQ(buf.remarkText(10), shown ? "AB" : "");
    EXPECT_EQ(buf.remarkText(20), "05=ok");
    EXPECT_EQ(buf.remarkText(30), "C");
}

INSTANTIATE_TEST_SUITE_P(ShowRemarks, RemarkOptionTest, ::testing::Bool());

TEST_F(SampleBufferTest, RemarksBeyondTheCapacityAreNeitherReadNorWritten) {
    showRemarks(true);
    // Position kCap + 1 is past the capacity, so all four writers must leave its bytes at zero.
    buf.setMark(kCap + 1, 'x');
    buf.setRemark(kCap + 1, "no");
    buf.formatRemark(kCap + 1, "%s", "no");
    buf.writeRemark(kCap + 1, "no");
    EXPECT_EQ(buf.remarkData()[kCap + 1], 0);
    EXPECT_EQ(buf.remarkData()[kCap + 2], 0);
    // Position kCap is the last one that takes a text, and "end" spills into the guard bytes.
    buf.setRemark(kCap, "end");  // the last position still takes a text
    EXPECT_EQ(buf.remarkText(kCap), "end");
    // The guard byte at kCap + 1 now holds 'n', yet getMark reads 0 there, because reads past the
    // capacity return nothing.
    EXPECT_EQ(buf.getMark(kCap + 1), 0);
    EXPECT_EQ(buf.remarkText(kCap + 1), "");
    EXPECT_EQ(buf.remarkStart(kCap + 1), 0u);
}

TEST_F(SampleBufferTest, RemarkStartFindsTheFirstCharacterOfTheText) {
    showRemarks(true);
    buf.setRemark(0, "XY");
    buf.setRemark(10, "ABC");
    struct Case {
        std::uint32_t p;
        std::uint32_t start;
    };
    // "XY" covers 0–1 and "ABC" covers 10–12. Position 12 goes back to 10, and position 13, the
    // NUL, is its own start. Position 9, which is empty, is also its own start.
    const Case cases[] = {{1, 0}, {0, 0}, {12, 10}, {10, 10}, {13, 13}, {9, 9}, {kCap, kCap}};
    for (const auto& c : cases) EXPECT_EQ(buf.remarkStart(c.p), c.start) << c.p;
}

TEST_F(SampleBufferTest, RemarksEndIsOnePastTheLastTextByteUpToTheCapacity) {
    EXPECT_EQ(buf.remarksEnd(), 0u);
    showRemarks(true);
    buf.setRemark(0, "AB");
    buf.setRemark(30, "C");
    // "C" at 30 is the last text byte, so the end is 31.
    EXPECT_EQ(buf.remarksEnd(), 31u);
    buf.writableRemarks()[kCap + 1] = 'z';  // beyond the capacity: not counted
    EXPECT_EQ(buf.remarksEnd(), 31u);
    buf.setMark(kCap, 'e');
    // A mark at the last position kCap gives the largest possible end, kCap + 1.
    EXPECT_EQ(buf.remarksEnd(), kCap + 1);
}

// A long text is cut at the end of the remark area and still ends with a NUL there.
class RemarkCutTest : public SampleBufferTest,
                      public ::testing::WithParamInterface<std::tuple<bool, std::uint32_t>> {};

TEST_P(RemarkCutTest, KeepsTheTextInsideTheArea) {
    const auto [formatted, p] = GetParam();
    showRemarks(true);
    const std::string longText(5000, 'x');
    if (formatted) {
        buf.formatRemark(p, "%s", longText.c_str());
    } else {
        buf.setRemark(p, longText);
    }
    // The text fills every byte from p up to the second-last byte of the area. For p = 40 that is
    // areaSize − 41 characters, with the last byte kept for the NUL.
    const std::size_t room = buf.areaSize() - p - 1;
    EXPECT_EQ(buf.remarkText(p), std::string(room, 'x'));
    EXPECT_EQ(buf.remarkData()[buf.areaSize() - 1], 0);
}

INSTANTIATE_TEST_SUITE_P(SetAndFormat, RemarkCutTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(0u, 40u, kCap)));

TEST_F(SampleBufferTest, SetRemarkStopsAtAnEmbeddedNul) {
    showRemarks(true);
    // The length-5 view holds "AB", a NUL and "CD". Only "AB" is stored, so position 8, where 'D'
    // would have gone, stays empty.
    buf.setRemark(5, std::string_view("AB\0CD", 5));
    EXPECT_EQ(buf.remarkText(5), "AB");
    EXPECT_EQ(buf.getMark(8), 0);
}

// ---------------------------------------------------------------------------------------------
// Block operations

TEST_F(SampleBufferTest, CopyWithinCutsAtTheEndOfBothRanges) {
    struct Case {
        const char* name;
        std::uint32_t dst, src, n;
        std::uint32_t changedAt;              // first position expected to change
        std::vector<std::uint8_t> changedTo;  // its new values (samples are 1-based counts)
    };
    // Copies clip to whichever of the destination or source reaches the capacity first. For the
    // largest count, 64 − 30 = 34 samples (21 … 54) are copied, and src + n must not wrap around.
    // Overlapping copies keep the source values.
    const Case cases[] = {
        {"down", 0, 4, 4, 0, {5, 6, 7, 8}},
        {"overlapping up", 2, 0, 4, 2, {1, 2, 3, 4}},
        {"cut by destination", 60, 0, 10, 60, {1, 2, 3, 4}},
        {"cut by source", 0, 60, 10, 0, {61, 62, 63, 64}},
        {"destination at capacity", kCap, 0, 1, 0, {}},
        {"source at capacity", 0, kCap, 4, 0, {}},
        {"source far beyond", 0, kMax32, kMax32, 0, {}},
        {"largest count", 30, 20, kMax32, 30, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                               33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
                                               45, 46, 47, 48, 49, 50, 51, 52, 53, 54}},
    };
    for (const auto& c : cases) {
        buf.clearAll();
        fillCounting();
        auto expected = sampleArea();
        // Each case starts from the counting pattern, so the expected area is that pattern with
        // only the copied run replaced.
        std::copy(c.changedTo.begin(), c.changedTo.end(), expected.begin() + c.changedAt);
        buf.copyWithin(c.dst, c.src, c.n);
        EXPECT_EQ(sampleArea(), expected) << c.name;
    }
}

TEST_F(SampleBufferTest, CopyWithinMovesRemarksOnlyWhileShown) {
    for (bool shown : {false, true}) {
        buf.clearAll();
        showRemarks(true);
        buf.setRemark(8, "R");
        showRemarks(shown);
        // Copying the two positions from 8 moves "R" to position 0 only while remarks are kept.
        buf.copyWithin(0, 8, 2);
        EXPECT_EQ(buf.remarkText(0), shown ? "R" : "") << shown;
    }
}

TEST_F(SampleBufferTest, WriteSamplesIsCutAtTheCapacity) {
    const std::uint8_t data[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    struct Case {
        const char* name;
        std::uint32_t p;
        const std::uint8_t* data;
        std::size_t n;
        std::size_t written;
    };
    const Case cases[] = {{"inside", 10, data, 3, 3},
                          {"cut", kCap - 4, data, 8, 4},
                          {"at capacity", kCap, data, 8, 0},
                          {"far beyond", kMax32, data, 8, 0},
                          {"no data", 0, nullptr, 8, 0}};
    for (const auto& c : cases) {
        buf.clearAll();
        auto expected = sampleArea();
        // The min keeps the iterator inside the vector for positions far past the capacity, where
        // nothing is written.
        std::copy(data, data + c.written, expected.begin() + std::min(c.p, kCap));
        buf.writeSamples(c.p, c.data, c.n);
        EXPECT_EQ(sampleArea(), expected) << c.name;
    }
}

TEST_F(SampleBufferTest, WriteSamplesClearsTheWrittenRemarksOnlyWhileShown) {
    const std::uint8_t data[3] = {1, 2, 3};
    for (bool shown : {false, true}) {
        buf.clearAll();
        showRemarks(true);
        buf.setRemark(10, "ABCDE");
        showRemarks(shown);
        // "ABCDE" covers positions 10–14. Writing three samples at 11 clears the remarks at 11–13
        // while keep is on, which leaves "A" at 10 and "E" at 14.
        buf.writeSamples(std::uint32_t{11}, data);
        EXPECT_EQ(buf.remarkText(10), shown ? "A" : "ABCDE") << shown;
        EXPECT_EQ(buf.remarkText(14), "E") << shown;
    }
}

TEST_F(SampleBufferTest, ExtendLastFillsThroughTheGuardArea) {
    struct Case {
        std::uint32_t p;
        std::uint32_t fillFrom;  // kMax32: nothing changes
        std::uint8_t value;
    };
    // The fill value is the sample before p, or sample 0 when p is 0. For p = 5 that is sample 4,
    // which holds 5. The fill runs from p to kCap + 1024 exclusive, and at p = kCap + 1 nothing
    // changes.
    const Case cases[] = {{0, 0, 1}, {5, 5, 5}, {kCap, kCap, kCap}, {kCap + 1, kMax32, 0}};
    for (const auto& c : cases) {
        std::memset(buf.writableSamples(), 0xEE, buf.areaSize());
        fillCounting();
        auto expected = sampleArea();
        if (c.fillFrom != kMax32) {
            std::fill(expected.begin() + c.fillFrom, expected.begin() + kCap + 1024, c.value);
        }
        buf.extendLast(c.p);
        EXPECT_EQ(sampleArea(), expected) << c.p;
    }
}

TEST_F(SampleBufferTest, ReverseStaysInsideTheCapture) {
    fillCounting();
    buf.setSample(kCap, 0xEE);
    // Only the first five samples are reversed; sample 5 keeps its value 6.
    buf.reverse(5);
    EXPECT_EQ(std::vector<std::uint8_t>(buf.sampleData(), buf.sampleData() + 6),
              (std::vector<std::uint8_t>{5, 4, 3, 2, 1, 6}));
    // The whole 64-sample capture is reversed, so the old sample 63 (64) moves to 0 and the old
    // sample 4 (1) moves to 59.
    buf.reverse(kCap + 100);  // more than the buffer holds: the whole capture
    EXPECT_EQ(buf.getSample(0), kCap);
    EXPECT_EQ(buf.getSample(kCap - 5), 1);
    EXPECT_EQ(buf.getSample(kCap), 0xEE);
}

// ---------------------------------------------------------------------------------------------
// Packed images

TEST_F(SampleBufferTest, ExpandPackedTwoBitsRepeatsTheLastExpandedValue) {
    std::memset(buf.writableSamples(), 0xEE, buf.areaSize());
    // Two-bit fields are read from the low bits up: 0xE4 gives 0,1,2,3 and 0x1B gives 3,2,1,0.
    // 0x02 gives 2,0,0,0.
    const std::uint8_t packed[] = {0xE4, 0x1B, 0x02};
    buf.writeSamples(0, packed, sizeof packed);

    // Ten samples come from 2.5 bytes, yet all of the last byte is written, so positions 10 and 11
    // also receive its zeros.
    const BlockResult r = buf.expandPacked(2, 10);
    EXPECT_EQ(r.status, BufferResult::Done);
    EXPECT_EQ(r.count, 10u);
    std::vector<std::uint8_t> expected(buf.areaSize(), 0);
    const std::uint8_t head[] = {0, 1, 2, 3, 3, 2, 1, 0, 2, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), expected.begin());
    // After the last decoded sample, zeros run to kCap + 1024. The bytes beyond keep their 0xEE
    // fill.
    std::fill(expected.begin() + kCap + 1024, expected.end(), 0xEE);
    EXPECT_EQ(sampleArea(), expected);
}

TEST_F(SampleBufferTest, ExpandPackedOneAndFourBits) {
    struct Case {
        unsigned w;
        std::uint32_t n;
        std::vector<std::uint8_t> packed;
        std::vector<std::uint8_t> head;  // expanded samples of the whole last byte
    };
    // At 1 bit, 0xA5 gives 1,0,1,0,0,1,0,1 and 0x01 gives 1 followed by seven zeros. At 4 bits,
    // 0x21 gives 1,2 and 0xF3 gives 3,15.
    const Case cases[] = {
        {1, 9, {0xA5, 0x01}, {1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {4, 3, {0x21, 0xF3}, {1, 2, 3, 15}},
    };
    for (const auto& c : cases) {
        buf.clearAll();
        buf.writeSamples(0, c.packed);
        EXPECT_EQ(buf.expandPacked(c.w, c.n).count, c.n);
        for (std::size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(buf.getSample(i), c.head[i]);
        // The last sample of the whole last byte is repeated up to kCap + 1023: 0 for the 1-bit
        // case and 15 for the 4-bit case.
        EXPECT_EQ(buf.getSample(kCap + 1023), c.head.back()) << c.w;
    }
}

TEST_F(SampleBufferTest, ExpandPackedIntoASmallerBufferSaysBufferTooSmall) {
    fillCounting();
    const auto before = sampleArea();
    // kCap + 1 samples do not fit in the buffer, so the call refuses before touching anything.
    EXPECT_EQ(buf.expandPacked(2, kCap + 1).status, BufferResult::TooSmall);
    EXPECT_EQ(sampleArea(), before);
}

TEST(SampleBufferStorage, ExpandPackedWithoutTemporaryStorageChangesNothing) {
    StarvedBuffer buf;
    buf.create(kCap);
    buf.setSample(0, 0xE4);
    // Only the allocation made inside expandPacked is starved, since create has already succeeded.
    buf.allocationsLeft = 0;
    EXPECT_EQ(buf.expandPacked(2, 4).status, BufferResult::OutOfMemory);
    EXPECT_EQ(buf.getSample(0), 0xE4);
}

TEST_F(SampleBufferTest, ExpandPackedRefusesWidthsWithoutWholeSamplesPerByte) {
    fillCounting();
    const auto before = sampleArea();
    // Widths that do not divide 8, and those of 8 or more, return count 0 with status Done rather
    // than an error.
    for (unsigned w : {0u, 3u, 5u, 16u, 1000u}) {
        const BlockResult r = buf.expandPacked(w, 10);
        EXPECT_EQ(r.count, 0u) << w;
        EXPECT_EQ(r.status, BufferResult::Done) << w;
    }
    EXPECT_EQ(sampleArea(), before);
}

TEST_F(SampleBufferTest, ExpandIfPackedChoosesByWidthAndFlag) {
    struct Case {
        unsigned w, flag;
        std::uint32_t n, result;
        bool expands;
    };
    // Case outcomes: a count of 0, width 0, flag 2, width 3 and width 16 all give 0. Width 8
    // returns n as it stands. Width 2 with flag 1 and width 4 with flag 0 expand.
    const Case cases[] = {{2, 0, 0, 0, false},   {0, 0, 10, 0, false}, {2, 2, 10, 0, false},
                          {8, 0, 10, 10, false}, {2, 1, 10, 10, true}, {4, 0, 10, 10, true},
                          {3, 0, 10, 0, false},  {16, 0, 10, 0, false}};
    for (const auto& c : cases) {
        buf.clearAll();
        buf.setSample(0, 0xE4);
        EXPECT_EQ(buf.expandIfPacked(c.w, c.flag, c.n).count, c.result) << c.w << "/" << c.flag;
        // When it expands, 0xE4 decodes to a first sample of 0 at width 2, and to 4, its low
        // nibble, at width 4.
        EXPECT_EQ(buf.getSample(0), c.expands ? (c.w == 2 ? 0 : 4) : 0xE4) << c.w << "/" << c.flag;
    }
}

TEST_F(SampleBufferTest, PackFourBitsTakesTheFillPastTheCount) {
    const std::uint8_t samples[] = {0x0A, 0x05, 0x0F, 0x37};
    buf.writeSamples(0, samples, sizeof samples);
    std::uint8_t out[3] = {0xEE, 0xEE, 0xEE};
    // Three samples need two bytes. The high nibble of the second byte takes the fourth sample,
    // 0x37, and only its low nibble, 7, is kept, which gives 0x7F.
    EXPECT_EQ(buf.pack(4, 3, out), 2u);
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(out[1], 0x7F);
    EXPECT_EQ(out[2], 0xEE);
}

TEST_F(SampleBufferTest, PackThenExpandGivesTheSamplesBack) {
    constexpr std::uint32_t n = 13;  // not a whole number of bytes for any width
    for (unsigned w : {1u, 2u, 4u}) {
        const unsigned m = (1u << w) - 1;
        buf.clearAll();
        for (std::uint32_t i = 0; i < n; ++i) buf.setSample(i, (i * 7 + 3) & m);
        std::vector<std::uint8_t> packed(n);
        const std::uint32_t bytes = buf.pack(w, n, packed);
        // Bytes come to ceil(13 / (8 / w)): 2 at 1 bit, 4 at 2 bits and 7 at 4 bits.
        EXPECT_EQ(bytes, (n + 8 / w - 1) / (8 / w)) << w;
        buf.clearAll();
        buf.writeSamples(0, packed.data(), bytes);
        EXPECT_EQ(buf.expandPacked(w, n).count, n);
        for (std::uint32_t i = 0; i < n; ++i) EXPECT_EQ(buf.getSample(i), (i * 7 + 3) & m) << w;
    }
}

TEST_F(SampleBufferTest, PackWritesNoMoreThanTheOutputHolds) {
    fillCounting();
    std::uint8_t out[3] = {0xEE, 0xEE, 0xEE};
    // Sixty-four 1-bit samples would need eight bytes, but the span holds two, so exactly two are
    // written.
    EXPECT_EQ(buf.pack(1, 64, std::span<std::uint8_t>(out, 2)), 2u);
    EXPECT_EQ(out[2], 0xEE);
    // A count beyond the capacity packs only the capture.
    std::vector<std::uint8_t> big(4096, 0xEE);
    // The count is cut to the 64-sample capture, which at 2 bits per sample is 16 bytes.
    EXPECT_EQ(buf.pack(2, kMax32, big), kCap / 4);
    EXPECT_EQ(big[kCap / 4], 0xEE);
}

TEST_F(SampleBufferTest, PackToChoosesByWidthAndFlag) {
    fillCounting();
    struct Case {
        const char* name;
        unsigned w, flag;
        std::uint32_t n;
        bool missingOut;
        std::uint32_t result;
        bool missing;  // reported as OutOfMemory
    };
    // Only an empty output is reported as OutOfMemory. Width 8 copies the samples directly, capped
    // at the capacity. Two bits pack 10 samples into 3 bytes, while a set flag and width 3 both
    // give 0.
    const Case cases[] = {{"no samples", 8, 0, 0, false, 0, false},
                          {"flag set", 8, 1, 10, false, 0, false},
                          {"no output", 8, 0, 10, true, 0, true},
                          {"bytes", 8, 0, 10, false, 10, false},
                          {"bytes beyond capacity", 8, 0, kMax32, false, kCap, false},
                          {"two bits", 2, 0, 10, false, 3, false},
                          {"three bits", 3, 0, 10, false, 0, false}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(256, 0);
        std::span<std::uint8_t> target = c.missingOut ? std::span<std::uint8_t>() : out;
        const BlockResult r = buf.packTo(c.w, c.flag, c.n, target);
        EXPECT_EQ(r.count, c.result) << c.name;
        EXPECT_EQ(r.status, c.missing ? BufferResult::OutOfMemory : BufferResult::Done) << c.name;
        // With counting samples, a byte copy of n samples starts at 1, ends at n and leaves out[n]
        // at zero.
        if (c.w == 8 && c.result > 0) {
            EXPECT_EQ(out[0], 1) << c.name;
            EXPECT_EQ(out[c.result - 1], c.result) << c.name;
            EXPECT_EQ(out[c.result], 0) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Scans

TEST_F(SampleBufferTest, LastChangeFindsTheLaterOfTwoChangesAtEveryPosition) {
    for (std::uint32_t q = 1; q < kCap; ++q) {
        std::memset(buf.writableSamples(), 0x5A, kCap);
        // The sample array holds 0x5A up to q and 0x5B from q on. For q ≥ 2, position q − 1 also
        // holds 0x5C, so there are changes at both q − 1 and q, and the result must be the later
        // one.
        std::memset(buf.writableSamples() + q, 0x5B, kCap - q);
        if (q >= 2) buf.setSample(q - 1, 0x5C);  // an earlier change right before it
        buf.setSample(kCap, 0x00);               // the guard area is not compared
        // The zero at the guard byte kCap differs from the last sample but is not compared.
        ASSERT_EQ(buf.lastChange(), q);
    }
    std::memset(buf.writableSamples(), 0x5A, kCap);
    // A constant capture has no change, which is reported as 0.
    EXPECT_EQ(buf.lastChange(), 0u);
}

TEST_F(SampleBufferTest, LastMaskedChangeIgnoresUnselectedChannels) {
    for (std::uint32_t i = 20; i < kCap; ++i) buf.setSample(i, 0x01);  // C1 rises at 20
    for (std::uint32_t i = 40; i < kCap; ++i) buf.setSample(i, 0x81);  // C8 rises at 40
    struct Case {
        std::uint32_t mask, position;
    };
    // Mask 0x7E selects neither channel that changes, so the result is 0. Mask 0x101 keeps only
    // bit 0 in range, which gives 20. lastChange ignores the mask and reports 40.
    const Case cases[] = {{0xFF, 40}, {0x01, 20}, {0x80, 40}, {0x7E, 0}, {0x00, 0}, {0x101, 20}};
    for (const auto& c : cases) {
        buf.setMask(c.mask);
        EXPECT_EQ(buf.lastMaskedChange(), c.position) << c.mask;
    }
    EXPECT_EQ(buf.lastChange(), 40u);
}

TEST(SampleBufferScan, ChangingChannels) {
    SampleBuffer buf;
    buf.create(1024);
    struct Case {
        const char* name;
        std::uint32_t length, mask;
        std::vector<std::pair<std::uint32_t, std::uint8_t>> changes;  // from position on, value
        std::uint32_t result;
    };
    // Each change value holds from its position to the end. With a record length of 13, bit 5
    // changes at position 12 and is counted, but the change of bit 0 at 13 lies outside the
    // record. The 600-sample case puts its changes at 300 and at 599, the last position in the
    // record.
    const Case cases[] = {
        {"C1 toggles, C2 stays high", 6, 0xFF, {{0, 0b10}, {1, 0b11}, {2, 0b10}, {3, 0b11}}, 0b01},
        {"empty record", 0, 0xFF, {{0, 0}, {1, 0xFF}}, 0},
        {"unselected channel", 6, 0xFE, {{0, 0b10}, {1, 0b11}}, 0},
        {"change past the record", 13, 0xFF, {{0, 0x10}, {12, 0x30}, {13, 0x31}}, 0x20},
        {"changes in a later block and in the tail",
         600,
         0xFF,
         {{0, 0x80}, {300, 0x88}, {599, 0x8C}},
         0x0C},
        {"all toggle early", 1000, 0xFF, {{0, 0x00}, {1, 0xFF}, {2, 0x00}}, 0xFF},
        {"all toggle early, some unselected", 1000, 0x0F, {{0, 0x00}, {1, 0xFF}, {2, 0x00}}, 0x0F},
    };
    for (const auto& c : cases) {
        buf.clearAll();
        for (const auto& [from, value] : c.changes) {
            // Every change is written through to the capacity, so the samples stay constant after
            // the last change.
            for (std::uint32_t i = from; i < buf.capacity(); ++i) buf.setSample(i, value);
        }
        buf.setRecordLength(c.length);
        buf.setMask(c.mask);
        EXPECT_EQ(buf.changingChannels(), c.result) << c.name;
    }
}

TEST_F(SampleBufferTest, ChangingChannelsReadsNoFurtherThanTheCapacity) {
    std::memset(buf.writableSamples(), 0x01, kCap);
    // The guard bytes differ from the constant samples, and the record length, cut to the
    // capacity, must stop the scan before them.
    std::memset(buf.writableSamples() + kCap, 0xFE, SampleBuffer::kGuardBytes);
    buf.setRecordLength(100000);
    EXPECT_EQ(buf.changingChannels(), 0u);
}

}  // namespace
}  // namespace zf
