#include "decoders/generic_decoders.h"
#include "decoders/clocked_serial_scan.h"
#include "decoders/masked_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decoder_bench.h"
#include "event_lines.h"

namespace zf {
namespace {

constexpr std::uint32_t kSerialSync = 42;
constexpr std::uint32_t kPulseWidth = 48;
constexpr std::uint32_t kParallelBus = 51;

// The members a workbench gives the decoder commands, built small for each test.
struct Bench : DecoderBench {
    explicit Bench(std::uint32_t capacity = kCapacity) : DecoderBench(capacity) {
        settings.showRemarks = 1;
    }
    void param(std::uint32_t index, std::size_t i, std::uint32_t value) {
        entryParam(index, i).value = value;
    }
};

// Samples of all eight channels, written as levels held for a number of samples.
struct Capture {
    std::vector<std::uint8_t> samples;
    std::uint8_t state = 0;

    Capture& set(unsigned channel, int level) {
        if (level)
            state = static_cast<std::uint8_t>(state | 1u << channel);
        else
            state = static_cast<std::uint8_t>(state & ~(1u << channel));
        return *this;
    }
    Capture& hold(std::size_t n) {
        samples.insert(samples.end(), n, state);
        return *this;
    }
};

// --- Serial Sync ---

// Clocked words on CS=0, CLK=1, DI=2, DO=3, first bit first; CS low around each word.
Capture serialWords(const std::vector<std::uint32_t>& di, const std::vector<std::uint32_t>& dout,
                    unsigned bits) {
    Capture c;
    c.set(0, 1).hold(10);
    for (std::size_t w = 0; w < di.size(); ++w) {
        c.set(0, 0).hold(5);
        for (unsigned i = 0; i < bits; ++i) {
            const unsigned shift = bits - 1 - i;
            c.set(2, (di[w] >> shift) & 1u).set(3, (dout[w] >> shift) & 1u).hold(2);
            c.set(1, 1).hold(3).set(1, 0).hold(3);
        }
        c.set(0, 1).hold(10);
    }
    return c;
}

TEST(SerialSyncTest, Words) {
    struct Case {
        const char* what;
        std::uint32_t cs, direction, phase, size;
        bool doEnabled;
        bool hex, dec, ascii, bin;
        std::vector<std::uint32_t> di, dout;
        unsigned sentBits;
        std::string text;
    };
    const Case cases[] = {
        {"one byte a line, hex only",
         1,
         0,
         0,
         8,
         false,
         true,
         false,
         false,
         false,
         {0x41, 0x42},
         {0, 0},
         8,
         " 41 \r\n 42 \r\n"},
        {"hex, dec, ascii: a line end after each word",
         1,
         0,
         0,
         8,
         false,
         true,
         true,
         true,
         false,
         {0x41},
         {0},
         8,
         " 41 065 'A'\r\n"},
        {"least significant bit first",
         1,
         1,
         0,
         8,
         false,
         true,
         false,
         false,
         false,
         {0x82},
         {0},
         8,
         " 41 \r\n"},
        {"both lines, DO after DI",
         1,
         0,
         0,
         8,
         true,
         true,
         false,
         false,
         false,
         {0x41},
         {0x5A},
         8,
         " 41  5A \r\n"},
        {"bits of DI when DO is off",
         1,
         0,
         0,
         4,
         false,
         true,
         false,
         false,
         true,
         {0xA},
         {0},
         4,
         "1010 A \r\n"},
        {"data size 0 reads 1-bit words",
         1,
         0,
         0,
         0,
         false,
         true,
         false,
         false,
         false,
         {1},
         {0},
         1,
         " 1 \r\n"},
        {"data size 40 reads 32-bit words",
         1,
         0,
         0,
         40,
         false,
         true,
         false,
         false,
         false,
         {0x12345678},
         {0},
         32,
         " 12345678 \r\n"},
        {"12-bit words: three digits",
         1,
         0,
         0,
         12,
         false,
         true,
         false,
         false,
         false,
         {0xABC},
         {0},
         12,
         " ABC \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.select(kSerialSync);
        b.param(kSerialSync, 0, c.cs);
        b.param(kSerialSync, 1, c.direction);
        b.param(kSerialSync, 2, c.phase);
        b.param(kSerialSync, 3, c.size);
        b.channels[3].enabled = c.doEnabled;
        b.views(c.hex, c.dec, c.ascii, c.bin);
        b.load(serialWords(c.di, c.dout, c.sentBits).samples);
        EXPECT_EQ(b.run(), c.text);
    }
}

TEST(SerialSyncTest, PhaseChipSelectAndHeader) {
    Bench b;
    b.select(kSerialSync);
    b.channels[3].enabled = 0;
    b.views(true, false, false, false);
    b.settings.decoderShowHeader = 1;
    // DI changes only while the clock is high, so only the falling edge reads it as sent.
    Capture c;
    c.set(0, 1).hold(10).set(0, 0).hold(5);
    for (int i = 7; i >= 0; --i)
        c.set(1, 1).hold(2).set(2, (0xC3 >> i) & 1).hold(2).set(1, 0).hold(3);
    c.set(0, 1).hold(10);
    b.load(c.samples);
    b.param(kSerialSync, 0, 1);
    b.param(kSerialSync, 2, 1);  // Following: DI on the falling edge
    EXPECT_EQ(b.run(), "; Serial Sync. decoder C3 \r\n");

    // With CS off the words run on across CS; a high-active CS discards what a low CS framed.
    struct Case {
        std::uint32_t cs;
        std::string text;
    };
    for (const Case& k : {Case{0, " C3 "}, Case{2, ""}}) {
        Bench o;
        o.select(kSerialSync);
        o.channels[3].enabled = 0;
        o.views(true, false, false, false);
        o.load(c.samples);
        o.param(kSerialSync, 0, k.cs);
        o.param(kSerialSync, 2, 1);
        EXPECT_EQ(o.run(), k.text) << k.cs;
    }
}

TEST(SerialSyncTest, RemarkAtTheFirstClockEdge) {
    Bench b;
    b.select(kSerialSync);
    b.views(true, false, false, false);
    Capture c = serialWords({0x41}, {0x42}, 8);
    b.load(c.samples);
    b.run();
    // CS falls at 10, DI settles 2 samples later, the first rising clock edge is at 17.
    EXPECT_EQ(b.logicBuffer.remarkText(17), " 41   42 ");
}

TEST(SerialSyncTest, PartialWordDroppedByChipSelect) {
    Bench b;
    b.select(kSerialSync);
    b.channels[3].enabled = 0;
    b.views(true, false, false, false);
    b.param(kSerialSync, 0, 1);
    Capture c = serialWords({0x5}, {0}, 3);  // 3 clocks of an 8-bit word
    Capture d = serialWords({0x41}, {0}, 8);
    c.samples.insert(c.samples.end(), d.samples.begin(), d.samples.end());
    b.load(c.samples);
    EXPECT_EQ(b.run(), " 41 \r\n");
}

// --- Pulse width ---

// DATA on channel 0: each bit is a high part and a low part, one period per bit.
Capture pulseBits(const std::vector<int>& bits, bool startHigh, std::size_t lead = 30) {
    Capture c;
    if (!startHigh) c.set(0, 0).hold(lead);
    for (int bit : bits) {
        const std::size_t half = bit ? 60 : 40;
        c.set(0, 1).hold(half).set(0, 0).hold(half);
    }
    c.set(0, 1).hold(20).set(0, 0).hold(50);  // the rising edge that ends the last period
    return c;
}

std::vector<int> bitsOf(std::uint32_t value, unsigned n, bool msbFirst) {
    std::vector<int> out;
    for (unsigned i = 0; i < n; ++i) out.push_back((value >> (msbFirst ? n - 1 - i : i)) & 1u);
    return out;
}

TEST(PulseWidthTest, Directions) {
    struct Case {
        const char* what;
        std::uint32_t direction, size;
        bool startHigh;
        std::vector<int> bits;
        bool hex, ascii, bin;
        std::string text;
    };
    const Case cases[] = {
        {"MSB first", 0, 8, true, bitsOf(0x41, 8, true), true, true, false, " 41H A\r\n"},
        {"LSB first", 1, 8, true, bitsOf(0x41, 8, false), true, true, false, " 41H A\r\n"},
        {"same bits, the other direction", 1, 8, true, bitsOf(0x41, 8, true), true, false, false,
         " 82H\r\n"},
        {"line starting low", 0, 8, false, bitsOf(0x42, 8, true), true, true, false, " 42H B\r\n"},
        {"bits", 0, 4, true, bitsOf(0x9, 4, true), true, false, true, "1001 09H\r\n"},
        {"size 0 is 1", 0, 0, true, {1, 0}, true, false, false, " 01H\r\n 00H\r\n"},
        {"size 99 is 32", 0, 99, true, bitsOf(0x80000001u, 32, true), true, false, false,
         " 80000001H\r\n"},
        {"no view: line ends only", 0, 8, true, bitsOf(0x41, 8, true), false, false, false, "\r\n"},
        // A value wider than a byte has no character (its low byte 00 must not reach the text).
        {"ascii of a 9-bit value", 0, 9, true, bitsOf(0x100, 9, true), true, true, false,
         " 100H\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.select(kPulseWidth);
        b.param(kPulseWidth, 1, c.size);
        b.param(kPulseWidth, 2, c.direction);
        b.views(c.hex, false, c.ascii, c.bin);
        b.load(pulseBits(c.bits, c.startHigh).samples);
        EXPECT_EQ(b.run(), c.text);
    }
}

TEST(PulseWidthTest, HeaderMarksAndShortCapture) {
    Bench b;
    b.select(kPulseWidth);
    b.views(true, false, false, true);
    b.settings.decoderShowHeader = 1;
    b.param(kPulseWidth, 1, 2);
    b.load(pulseBits({1, 0}, true).samples);
    EXPECT_EQ(b.run(), ";Vantix Pulse width decoder\r\n10 02H\r\n");
    // Each bit is marked where its high part ended.
    EXPECT_EQ(b.logicBuffer.getMark(60), '1');
    EXPECT_EQ(b.logicBuffer.getMark(160), '0');

    Bench empty;
    empty.select(kPulseWidth);
    empty.settings.decoderShowHeader = 1;
    empty.load({1, 1, 0, 0, 0});  // last change at 2
    EXPECT_EQ(empty.run(), "");
    EXPECT_EQ(empty.decoders.lastDecoderResult, 1);
}

TEST(PulseWidthTest, WideWidthStaysInsideTheBuffer) {
    Bench b(512);
    b.select(kPulseWidth);
    b.param(kPulseWidth, 0, 0xFFFFFFFFu);  // 3 x width would wrap a 32-bit end
    b.param(kPulseWidth, 1, 1);
    b.views(true, false, false, false);
    b.load(pulseBits({1}, true).samples);
    EXPECT_EQ(b.run(), " 00H\r\n");
}

// --- Parallel bus ---

TEST(ParallelBusTest, ValuesAndViews) {
    struct Case {
        const char* what;
        bool hex, dec, ascii, bin;
        std::string text;
    };
    const Case cases[] = {
        {"hex", true, false, false, false, "41\r\n0A\r\n"},
        {"all views", true, true, true, true, "01000001 41 065 'A'\r\n00001010 0A 010\r\n"},
        {"none", false, false, false, false, "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.select(kParallelBus);
        b.views(c.hex, c.dec, c.ascii, c.bin);
        std::vector<std::uint8_t> s(10, 0x00);
        s.insert(s.end(), 10, 0x41);
        s.insert(s.end(), 10, 0x0A);  // the last change of the buffer is shown too
        b.load(s);
        EXPECT_EQ(b.run(), c.text);
        if (c.hex) {
            EXPECT_EQ(b.logicBuffer.remarkText(10), "41");
        }
    }
}

TEST(ParallelBusTest, MovedChannelHeaderAndRunStart) {
    Bench b;
    b.select(kParallelBus);
    b.views(true, false, false, false);
    b.settings.decoderShowHeader = 1;
    std::vector<std::uint8_t> s(10, 0x00);
    s.insert(s.end(), 10, 0x20);  // channel 5 only
    s.insert(s.end(), 10, 0x01);  // channel 0 only
    s.insert(s.end(), 10, 0x21);
    b.load(s);
    EXPECT_EQ(b.run(), "; Parallel bus decoder\r\n20\r\n01\r\n21\r\n");
    b.decoders.channelTable[0].channel = 5;  // D0 on channel 5, D5 still there too
    EXPECT_EQ(b.run(), "; Parallel bus decoder\r\n21\r\n00\r\n21\r\n");
    // Run from point: changes after the cursor only; a disabled channel reads as low.
    b.decoders.channelTable[0].channel = 0;
    b.channels[5].enabled = 0;
    EXPECT_EQ(b.run(15), "; Parallel bus decoder\r\n01\r\n");
}

// The events of the word decoders: where each bit, pulse and word lies and what it holds.
// Serial Sync words (serialWords: CS low at 10, clock rising at 17 + 8i, falling 3 later, CS
// high again 37 after it fell) come one per line, DO after DI; a deselect ends the clock run.
TEST(WordDecoders, Events) {
    using K = EventKind;
    struct Case {
        const char* name;
        std::uint32_t chip;
        bool bin;
        bool doEnabled;
        std::vector<std::uint8_t> samples;
        std::vector<DecoderEvent> events;
    };
    const std::vector<Case> cases = {
        {"Serial Sync, both lines, bits",
         kSerialSync,
         true,
         true,
         serialWords({0xA}, {0x5}, 4).samples,
         {ev(K::Bit, 17, 17, 1, 0, 1), ev(K::Bit, 20, 20, 0, 0, 1, 0, 1),
          ev(K::Bit, 25, 25, 0, 1, 1), ev(K::Bit, 28, 28, 1, 1, 1, 0, 1),
          ev(K::Bit, 33, 33, 1, 2, 1), ev(K::Bit, 36, 36, 0, 2, 1, 0, 1),
          ev(K::Bit, 41, 41, 0, 3, 1), ev(K::Bit, 44, 44, 1, 3, 1, 0, 1),
          ev(K::Word, 17, 44, 0xA, 17, 4), ev(K::Word, 17, 44, 0x5, 17, 4, 0, 1),
          ev(K::Stop, 47, 47, 0)}},
        {"Serial Sync, DI alone, two words",
         kSerialSync,
         false,
         false,
         serialWords({0xA, 0x3}, {0, 0}, 4).samples,
         {ev(K::Word, 17, 44, 0xA, 17, 4), ev(K::Stop, 47, 47, 0), ev(K::Word, 64, 91, 0x3, 64, 4),
          ev(K::Stop, 94, 94, 0)}},
        // Periods of 120 (a 1) and 80 samples (a 0) against the width of 100, rise to rise.
        {"pulse width",
         kPulseWidth,
         false,
         true,
         pulseBits({1, 0, 1}, true).samples,
         {ev(K::Pulse, 0, 120, 1, 60, 1), ev(K::Pulse, 120, 200, 0, 160, 1),
          ev(K::Pulse, 200, 320, 1, 260, 1), ev(K::Word, 0, 320, 5, 0, 3)}},
        {"parallel bus",
         kParallelBus,
         false,
         true,
         {0, 0, 0, 0x41, 0x41, 0x0A},
         {ev(K::Word, 3, 3, 0x41, 0, 8), ev(K::Word, 5, 5, 0x0A, 0, 8)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bench b;
        b.select(k.chip);
        if (k.chip == kSerialSync) {
            b.param(kSerialSync, 0, 1);
            b.param(kSerialSync, 3, 4);
        } else if (k.chip == kPulseWidth) {
            b.param(kPulseWidth, 1, 3);
        }
        b.channels[3].enabled = k.doEnabled;
        b.views(true, false, false, k.bin);
        b.load(k.samples);
        b.decoders.recordEvents = true;
        const std::string text = b.run();
        EXPECT_EQ(eventLines(b.decoders.events), eventLines(k.events));
        // The same text with the events kept as without.
        b.decoders.recordEvents = false;
        EXPECT_EQ(b.run(), text);
        EXPECT_TRUE(b.decoders.events.empty());
    }
}

TEST(MaskedScanTest, FindsEachChangeAndStopsAtTheEnd) {
    SampleBuffer buf;
    buf.create(100);
    for (std::uint32_t p : {3u, 8u, 9u, 40u, 99u}) buf.setSample(p, 0x10);
    std::vector<std::uint32_t> seen;
    std::uint32_t prev = 0;
    for (std::uint32_t p = nextMaskedChange(buf, 1, 1000, 0x10, 0); p < 100;
         p = nextMaskedChange(buf, p + 1, 1000, 0x10, prev)) {
        prev = buf.getSample(p) & 0x10;
        seen.push_back(p);
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{3, 4, 8, 10, 40, 41, 99}));
    EXPECT_EQ(nextMaskedChange(buf, 0, 1000, 0x01, 0), 100u);  // never past the capacity
    EXPECT_EQ(nextMaskedChange(buf, 150, 1000, 0x10, 0), 150u);
    EXPECT_EQ(nextMaskedChange(buf, 10, 30, 0x10, 0), 30u);
}

// The 16-wide scans against a plain loop, for every stretch of a fixture whose changes sit on
// and beside the block edges, while an unselected channel toggles on every sample. The samples
// sit in an array with only the margin the scans may read past a stretch, so a read beyond it
// shows under the address sanitizer; the margin holds changes the scans must not report.
TEST(MaskedScanTest, BlockScansAgreeWithAPlainLoopForEveryStretch) {
    constexpr std::uint32_t kSize = 80;
    auto samples = std::make_unique<std::uint8_t[]>(kSize + kScanReadsBeyond);
    std::uint8_t level = 0;
    for (std::uint32_t p = 0; p < kSize + kScanReadsBeyond; ++p) {
        for (std::uint32_t edge : {1u, 15u, 16u, 17u, 31u, 33u, 47u, 48u, 63u, 64u, 79u})
            if (p == edge || p >= kSize) level ^= 1;
        samples[p] = static_cast<std::uint8_t>(level | (p & 1) << 1 | 0x80);
    }
    const std::uint8_t* s = samples.get();
    for (std::uint8_t mask : {0x01, 0x03, 0x81}) {
        for (std::uint8_t value : {0x00, 0x01, 0x83}) {
            for (std::uint32_t from = 0; from <= kSize; ++from) {
                for (std::uint32_t to = from; to <= kSize; ++to) {
                    std::uint32_t want = from;
                    while (want < to && (s[want] & mask) == (value & mask)) ++want;
                    ASSERT_EQ(skipUnchanged(s, from, to, mask, value), want)
                        << "mask " << int{mask} << " value " << int{value} << " [" << from << ", "
                        << to << ")";
                }
            }
        }
        for (std::uint32_t first = 0; first < kSize; ++first) {
            for (std::uint32_t last = first; last < kSize; ++last) {
                std::vector<std::uint32_t> want, seen;
                for (std::uint32_t p = first + 1; p <= last; ++p)
                    if ((s[p] ^ s[p - 1]) & mask) want.push_back(p);
                ScanRange range;
                range.samples = s;
                range.first = first;
                range.last = last;
                range.empty = false;
                forEachMaskedChange(range, mask,
                                    [&](std::uint32_t p, std::uint8_t was, std::uint8_t now) {
                                        EXPECT_EQ(was, s[p - 1] & mask);
                                        EXPECT_EQ(now, s[p] & mask);
                                        seen.push_back(p);
                                    });
                ASSERT_EQ(seen, want)
                    << "mask " << int{mask} << " [" << first << ", " << last << "]";
            }
        }
    }
}

}  // namespace
}  // namespace zf
