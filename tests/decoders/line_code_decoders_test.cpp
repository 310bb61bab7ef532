#include "decoders/line_code_decoders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_bench.h"
#include "event_lines.h"

namespace zf {
namespace {

constexpr std::uint32_t kManchester = 45;
constexpr std::uint32_t kBiPhase = 46;
constexpr std::uint32_t kRate = DecoderBench::kRate;

struct Bench : SelectedBench {
    using SelectedBench::SelectedBench;
    void baudRate(std::uint32_t value) { param(0, value); }
};

using Levels = std::vector<std::uint8_t>;

void hold(Levels& s, int level, std::size_t n) {
    s.insert(s.end(), n, static_cast<std::uint8_t>(level));
}

std::vector<int> lsbBits(const std::string& bytes) {
    std::vector<int> bits;
    for (unsigned char c : bytes)
        for (int i = 0; i < 8; ++i) bits.push_back((c >> i) & 1);
    return bits;
}

// --- Manchester ---

// Cells of 2 x half samples after an idle low line: a 1 goes low to high, a 0 high to low. A
// closing 1 and the fall after it end the last byte's last cell with an edge.
Levels manchester(const std::vector<int>& bits, std::size_t half, std::size_t lead = 100) {
    Levels s;
    hold(s, 0, lead);
    for (int bit : bits) {
        hold(s, !bit, half);
        hold(s, bit, half);
    }
    hold(s, 0, half);
    hold(s, 1, half);
    hold(s, 0, 10);
    return s;
}

TEST(ManchesterTest, Bytes) {
    struct Case {
        const char* what;
        bool hex, dec, ascii, bin;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"hex", true, false, false, false, "Ae", "41H \r\n65H \r\n"},
        {"all views (the closing 1 shows as a bit)", true, true, true, true, "A",
         "10000010 41H  65 'A' \r\n1"},
        {"ascii alone breaks lines only after CR or LF", false, false, true, false, "Ab\r\ncd",
         "Ab\r\n\r\ncd"},
        {"no view: a line end per byte", false, false, false, false, "Ab", "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b(kManchester);
        b.baudRate(kRate / 50);  // half cells of 50 samples
        b.views(c.hex, c.dec, c.ascii, c.bin);
        b.load(manchester(lsbBits(c.bytes), 50));
        EXPECT_EQ(b.run(), c.text);
    }
}

TEST(ManchesterTest, MeasuredRate) {
    Bench b(kManchester);
    b.settings.decoderShowHeader = 1;
    b.load(manchester(lsbBits("A quick brown fox"), 52));
    EXPECT_EQ(b.run(),
              "; Manchester decoder\r\n; Sample 1000000Hz\r\n; Baudrate 19230\r\n"
              "41H \r\n20H \r\n71H \r\n75H \r\n69H \r\n63H \r\n6BH \r\n20H \r\n62H \r\n72H \r\n"
              "6FH \r\n77H \r\n6EH \r\n20H \r\n66H \r\n6FH \r\n78H \r\n");
}

TEST(ManchesterTest, MissingMidCellTransition) {
    // After 'A' the line stays low for three cells: one "?". A rest that long lies between two
    // frames, so the next frame starts as the run did: its first rise is the middle of a 1.
    Levels s = manchester(lsbBits("A"), 50);
    s.resize(s.size() - 110);  // drop the closing 1
    hold(s, 0, 300);
    Levels tail = manchester(lsbBits("C"), 50, 0);
    s.insert(s.end(), tail.begin(), tail.end());
    Bench b(kManchester);
    b.baudRate(kRate / 50);
    b.load(s);
    EXPECT_EQ(b.run(), "41H \r\n?43H \r\n");

    // Inside a frame a cell without its transition is followed by a resynchronisation on the
    // next edge, which is a cell start when the line rested for less than the gap.
    Levels broken = manchester(lsbBits("A"), 50);
    broken.resize(broken.size() - 110);
    hold(broken, 0, 100);  // one cell without a transition
    Levels rest = manchester(lsbBits("B"), 50, 0);
    broken.insert(broken.end(), rest.begin(), rest.end());
    b.load(broken);
    EXPECT_EQ(b.run(), "41H \r\n?42H \r\n");
}

TEST(ManchesterTest, FramesSeparatedByIdleGaps) {
    // Every frame of a run decodes, whatever its bits, when each starts with a 1 after a rest.
    Levels s;
    const std::string frames[] = {"\x01\x80", "\x03\x10\xFF", "\x55\xAA"};
    for (const std::string& f : frames) {
        const Levels one = manchester(lsbBits(f), 50, 700);
        s.insert(s.end(), one.begin(), one.end());
    }
    Bench b(kManchester);
    b.baudRate(kRate / 50);
    b.load(s);
    EXPECT_EQ(b.run(), "01H \r\n80H \r\n?03H \r\n10H \r\nFFH \r\n?55H \r\nAAH \r\n");
}

TEST(ManchesterTest, NothingToDecode) {
    struct Case {
        const char* what;
        Levels levels;
        std::uint32_t baud;
        std::string text;
        int result;
    };
    Levels quiet(19, 0);
    quiet.push_back(1);
    Levels rises(30, 0);
    rises.push_back(1);
    const Case cases[] = {
        {"last change before 20", quiet, 0, "", 1},
        {"rate above the sample rate", manchester(lsbBits("A"), 50), 2 * kRate,
         "; Manchester decoder\r\n", 0},
        {"a line that never falls again", rises, 0, "; Manchester decoder\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b(kManchester);
        b.settings.decoderShowHeader = 1;
        b.baudRate(c.baud);
        b.load(c.levels);
        EXPECT_EQ(b.run(), c.text);
        EXPECT_EQ(b.decoders.lastDecoderResult, c.result);
    }
}

// --- Bi-Phase ---

// Cells of 2 x half samples after an idle low line: the level changes at every cell start, and a
// 0 changes it in the middle too. A final change closes the last cell.
struct BiPhaseLine {
    Levels s;
    int level = 0;

    explicit BiPhaseLine(std::size_t lead = 100) { hold(s, 0, lead); }
    BiPhaseLine& bits(const std::vector<int>& bits, std::size_t half) {
        for (int bit : bits) {
            level ^= 1;
            if (bit) {
                hold(s, level, 2 * half);
            } else {
                hold(s, level, half);
                level ^= 1;
                hold(s, level, half);
            }
        }
        return *this;
    }
    BiPhaseLine& toggle(std::size_t n) {
        level ^= 1;
        hold(s, level, n);
        return *this;
    }
};

TEST(BiPhaseTest, Bytes) {
    struct Case {
        const char* what;
        Levels levels;
        bool bin;
        std::string text;
    };
    const std::vector<int> b55 = lsbBits("\x55");
    std::vector<int> twelve = b55;
    twelve.insert(twelve.end(), {1, 1, 0, 1});
    const Case cases[] = {
        {"bytes on a line until a gap",
         BiPhaseLine()
             .bits(lsbBits("\x55\xA5"), 50)
             .toggle(400)
             .bits(lsbBits("\x33"), 50)
             .toggle(100)
             .s,
         false, "55 A5 \r\n33 "},
        {"a gap flushes a partial byte after the line end",
         BiPhaseLine().bits(twelve, 50).toggle(400).bits(lsbBits("\x33"), 50).toggle(100).s, false,
         "55 \r\n0B 33 "},
        {"a pending half cell before a gap is a 0",
         BiPhaseLine().bits({1}, 50).toggle(50).toggle(400).bits(lsbBits("\x33"), 50).toggle(100).s,
         false, "\r\n01 33 "},
        {"bits", BiPhaseLine().bits(b55, 50).toggle(100).s, true, "10101010 55 "},
        {"a glitch, then a gap",
         BiPhaseLine().bits(b55, 50).toggle(5).toggle(400).bits(b55, 50).toggle(100).s, false,
         "55 ?\r\n\r\n55 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b(kBiPhase);
        b.baudRate(kRate / 100);  // cells of 100 samples
        b.views(true, false, false, c.bin);
        b.load(c.levels);
        EXPECT_EQ(b.run(), c.text);
    }
}

TEST(BiPhaseTest, RemarksHeaderAndMeasuredRate) {
    const Levels s = BiPhaseLine().bits(lsbBits("\x55\xA5"), 50).toggle(100).s;
    for (std::uint32_t baud : {10000u, 0u}) {
        Bench b(kBiPhase);
        b.settings.decoderShowHeader = 1;
        b.baudRate(baud);
        b.load(s);
        EXPECT_EQ(b.run(),
                  "; Bi-Phase decoder\r\n; Sample 1000000Hz\r\n; Baudrate 10000\r\n\r\n55 A5 ");
        // The first cell (a 1) starts at 100, the second (a 0) at 200.
        EXPECT_EQ(b.logicBuffer.remarkText(150), "1");
        EXPECT_EQ(b.logicBuffer.remarkText(200), "|");
        EXPECT_EQ(b.logicBuffer.remarkText(250), "0");
        EXPECT_EQ(b.logicBuffer.remarkText(300), "|");
    }
}

TEST(BiPhaseTest, AnyRateStaysInsideTheBuffer) {
    const Levels s = BiPhaseLine().bits(lsbBits("\x55"), 50).toggle(100).s;
    struct Case {
        std::uint32_t baud;
        std::string text;
    };
    // Rate 1: half cells of 500000 samples, far longer than the buffer, so every edge is short.
    const Case cases[] = {{1, "?\r\n"}, {kRate, ""}, {2 * kRate, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        Bench b(kBiPhase, 4096);
        b.baudRate(c.baud);
        b.load(s);
        const std::string text = b.run();
        EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        EXPECT_EQ(b.decoders.lastDecoderResult, 0);
    }
}

TEST(LineCodeTest, SharedBaudRate) {
    Bench b(kManchester);
    b.baudRate(4800);
    const ChipEntry& biPhase = b.decoders.catalogue.entries[kBiPhase];
    EXPECT_EQ(b.decoders.catalogue.paramsOf(biPhase)[0].value, 4800u);
}

// The events of both line codes: each bit where it was read, each byte from its first bit to its
// last, the violations where the code broke.
TEST(LineCodes, Events) {
    using K = EventKind;
    // Manchester, half cells of 10 samples after a low lead of 100: the first rise at 110 is the
    // middle of a 1, each cell is read at its three-quarter point, 115 + 20i. The closing 1 of
    // the fixture starts a byte that never ends.
    std::vector<DecoderEvent> manchesterBits;
    const std::vector<int> a = lsbBits("A");
    for (std::uint32_t i = 0; i < 8; ++i)
        manchesterBits.push_back(
            ev(K::Bit, 115 + 20 * i, 115 + 20 * i, static_cast<std::uint32_t>(a[i]), i, 1));
    manchesterBits.push_back(ev(K::Byte, 115, 255, 0x41, 0, 8));
    manchesterBits.push_back(ev(K::Bit, 275, 275, 1, 0, 1));
    // A cell without its mid-cell change at 260..279, then 'B' from 280.
    Levels broken = manchester(lsbBits("A"), 10);
    broken.resize(broken.size() - 30);
    hold(broken, 0, 20);
    const Levels b = manchester(lsbBits("B"), 10, 0);
    broken.insert(broken.end(), b.begin(), b.end());
    // Bi-Phase cells of 100 from 100: a 1's label in the middle of its cell, the bar at its end;
    // a 0 changes in the middle. After 0x55 come 1, 1, 0, 1, a glitch and a gap.
    std::vector<int> twelve = lsbBits("\x55");
    twelve.insert(twelve.end(), {1, 1, 0, 1});
    std::vector<DecoderEvent> biPhase;
    for (std::uint32_t i = 0; i < 12; ++i)
        biPhase.push_back(ev(K::Bit, 150 + 100 * i, 200 + 100 * i,
                             static_cast<std::uint32_t>(twelve[i]), 150 + 100 * i, 1));
    biPhase.insert(biPhase.begin() + 8, ev(K::Byte, 150, 900, 0x55, 0, 8));
    biPhase.push_back(ev(K::Violation, 1305, 1305, 0));
    biPhase.push_back(ev(K::Gap, 1305, 1705, 0));
    biPhase.push_back(ev(K::Byte, 950, 1305, 0x0B, 0, 4, kEventIncomplete));

    struct Case {
        const char* name;
        std::uint32_t chip;
        std::uint32_t halfBit;
        bool bin;
        Levels levels;
        std::vector<DecoderEvent> events;
    };
    const std::vector<Case> cases = {
        {"Manchester bits", kManchester, 10, true, manchester(lsbBits("A"), 10), manchesterBits},
        {"Manchester lost step",
         kManchester,
         10,
         false,
         broken,
         {ev(K::Byte, 115, 255, 0x41, 0, 8), ev(K::Violation, 275, 275, 0),
          ev(K::Byte, 295, 435, 0x42, 0, 8)}},
        {"Bi-Phase", kBiPhase, 50, false,
         BiPhaseLine().bits(twelve, 50).toggle(5).toggle(400).toggle(100).s, biPhase},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bench bench(k.chip);
        // Manchester's rate counts half cells, Bi-Phase's whole cells.
        bench.baudRate(k.chip == kManchester ? kRate / k.halfBit : kRate / (2 * k.halfBit));
        bench.views(true, false, false, k.bin);
        bench.load(k.levels);
        bench.decoders.recordEvents = true;
        const std::string text = bench.run();
        EXPECT_EQ(eventLines(bench.decoders.events), eventLines(k.events));
        bench.decoders.recordEvents = false;
        EXPECT_EQ(bench.run(), text);
    }
}

}  // namespace
}  // namespace zf
