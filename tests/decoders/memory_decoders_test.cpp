#include "decoders/memory_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "decoder_bench.h"
#include "event_lines.h"

namespace zf {
namespace {

// Catalogue indexes.
constexpr std::uint32_t k25C010 = 11;
constexpr std::uint32_t k25C040 = 13;
constexpr std::uint32_t k25C080 = 14;
constexpr std::uint32_t k25C1024 = 21;
constexpr std::uint32_t kM35080 = 23;
constexpr std::uint32_t k93C06x16 = 24;
constexpr std::uint32_t k93C46x16 = 25;
constexpr std::uint32_t k93C46x8 = 32;
constexpr std::uint32_t kCxk101x = 37;
constexpr std::uint32_t kSda2506 = 38;
constexpr std::uint32_t kS2100 = 39;
constexpr std::uint32_t kS2444 = 40;
constexpr std::uint32_t kBpCeramic = 41;
constexpr std::uint32_t kSle4432 = 52;

// Default channels of the four-wire chips: CS, CLK, DI, DO on C1..C4.
constexpr std::uint8_t kCs = 1, kClk = 2, kDi = 4, kDo = 8;

// A capture built signal by signal, `half` samples per clock phase.
struct Wave {
    std::vector<std::uint8_t> s;
    std::uint8_t lv = 0;
    std::uint8_t clk = kClk;
    int half = 3;
    std::vector<std::uint32_t> edges;  // rising clock positions

    explicit Wave(std::uint8_t idle = 0, std::uint8_t clock = kClk) : lv(idle), clk(clock) {
        hold();
    }
    std::uint32_t pos() const { return static_cast<std::uint32_t>(s.size()); }
    void hold(int k = 1) { s.insert(s.end(), static_cast<std::size_t>(half * k), lv); }
    void set(std::uint8_t bit, bool on) {
        if (bit == clk && on && !(lv & bit)) edges.push_back(pos());
        lv = on ? (lv | bit) : (lv & ~bit);
    }
    // Data set while the clock is low, kept through the high phase and the falling edge.
    void clock(std::uint8_t dataBit, bool data, std::uint8_t outBit = 0, bool out = false) {
        set(dataBit, data);
        if (outBit) set(outBit, out);
        hold();
        set(clk, true);
        hold();
        set(clk, false);
        hold();
    }
    // n bits of di (and dout on DO) most significant first.
    void bits(std::uint32_t di, int n, std::uint32_t dout = 0) {
        for (int i = n - 1; i >= 0; --i) clock(kDi, (di >> i) & 1, kDo, (dout >> i) & 1);
    }
    // n bits least significant first on one line.
    void bitsLsb(std::uint8_t line, std::uint32_t v, int n, std::uint8_t clockOther = 0) {
        for (int i = 0; i < n; ++i) clock(line, (v >> i) & 1, clockOther, false);
    }
};

struct Bench : DecoderBench {
    Bench() { settings.viewHex = 1; }
    // The capture, then its last level to the end of the buffer, where C8 (no signal of these
    // decoders) changes once: the scan stops before the last change, and this keeps every
    // change of the capture itself inside the scan.
    void load(const std::vector<std::uint8_t>& samples) {
        DecoderBench::load(samples);
        const std::uint32_t last = logicBuffer.capacity() - 1;
        logicBuffer.setSample(last, logicBuffer.getSample(last) ^ 0x80);
    }
    std::string run(std::uint32_t chip) {
        select(chip);
        int result = -1;
        std::string out = frame(&result);
        EXPECT_EQ(result, 0);
        return out;
    }
};

std::string expectedDump(std::uint32_t count, bool words,
                         const std::map<std::uint32_t, std::uint32_t>& seen) {
    std::string out;
    char cell[16];
    const std::uint32_t perLine = words ? 8 : 16;
    for (std::uint32_t a = 0; a < count; ++a) {
        if (a % perLine == 0) {
            std::snprintf(cell, sizeof cell, "%05X:", a);
            out += cell;
        }
        const auto it = seen.find(a);
        if (it == seen.end()) out += words ? " ----" : " --";
        else if (words) std::snprintf(cell, sizeof cell, " %04X", it->second), out += cell;
        else std::snprintf(cell, sizeof cell, " %02X", it->second), out += cell;
        if (a % perLine == perLine - 1) out += "\r\n";
    }
    return out;
}

// --- 25Cxxx ---

// CS low around each frame; each field is (DI, DO) clocked most significant first.
Wave spiWave(const std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>& frames,
             const std::vector<std::vector<int>>& widths) {
    Wave w(kCs);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        w.set(kCs, false);
        w.hold();
        for (std::size_t i = 0; i < frames[f].size(); ++i)
            w.bits(frames[f][i].first, widths[f][i], frames[f][i].second);
        w.set(kCs, true);
        w.hold(2);
    }
    return w;
}

TEST(Eeprom25Decoder, Commands) {
    using Fields = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // DI, DO
    struct Case {
        const char* name;
        std::uint32_t chip;
        const char* views;
        Fields fields;
        std::vector<int> widths;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"WREN", k25C080, "h", {{0x06, 0}}, {8}, "WREN\r\n"},
        {"RDSR", k25C080, "h", {{0x05, 0}, {0, 0x83}}, {8, 8}, "RDSR  83\r\n"},
        {"WRSR", k25C080, "h", {{0x01, 0}, {0x8C, 0}}, {8, 8}, "WRSR  8C\r\n"},
        {"READ",
         k25C080,
         "h",
         {{0x03, 0}, {0x0010, 0}, {0, 0x41}, {0, 0x42}},
         {8, 16, 8, 8},
         "READ  0010,41 \r\nREAD  0011,42  ;>\r\n"},
        {"WRITE",
         k25C080,
         "h",
         {{0x02, 0}, {0x0010, 0}, {0x55, 0}},
         {8, 16, 8},
         "WRITE 0010,55 \r\n"},
        {"WRITE hex dec",
         k25C080,
         "hd",
         {{0x02, 0}, {0x0010, 0}, {0x55, 0}, {0x41, 0}},
         {8, 16, 8, 8},
         "WRITE 0010,55  85 \r\nWRITE 0011,41  65  ;>\r\n"},
        // Instruction bit 3 is address bit 8 on the 8-bit-address chips.
        {"25C040 A8",
         k25C040,
         "h",
         {{0x0B, 0}, {0x20, 0}, {0, 0x99}},
         {8, 8, 8},
         "READ  0120,99 \r\n"},
        {"25C080 ignores bit 3",
         k25C080,
         "h",
         {{0x0B, 0}, {0x0020, 0}, {0, 0x99}},
         {8, 16, 8},
         "READ  0020,99 \r\n"},
        // The address counter rolls over at the end of the array (128 bytes here).
        {"READ past the end",
         k25C010,
         "h",
         {{0x03, 0}, {0x7F, 0}, {0, 0x41}, {0, 0x42}},
         {8, 8, 8, 8},
         "READ  007F,41 \r\nREAD  0000,42  ;>\r\n"},
        {"25C1024 24-bit address",
         k25C1024,
         "h",
         {{0x03, 0}, {0x012345, 0}, {0, 0x5A}},
         {8, 24, 8},
         "READ  12345,5A \r\n"},
        {"unknown", k25C080, "h", {{0x07, 0}}, {8}, "?\r\n"},
        {"unknown 0", k25C080, "h", {{0x00, 0}}, {8}, "?\r\n"},
        {"WRINC",
         kM35080,
         "h",
         {{0x07, 0}, {0x10, 0}, {0x55, 0}, {0x56, 0}},
         {8, 8, 8, 8},
         "WRINC 0010,55 \r\nWRINC 0011,56  ;>\r\n"},
        {"M35080 READ",
         kM35080,
         "h",
         {{0x03, 0}, {0x0123, 0}, {0, 0x77}},
         {8, 16, 8},
         "READ  0123,77 \r\n"},
        // CS going inactive inside the address: the command is marked incomplete.
        {"incomplete address", k25C080, "h", {{0x03, 0}, {0x1, 4}}, {8, 4}, "READ  ?\r\n"},
        {"incomplete status", k25C080, "h", {{0x05, 0}, {0, 3}}, {8, 3}, "RDSR  ?\r\n"},
        {"incomplete data",
         k25C080,
         "h",
         {{0x02, 0}, {0x10, 0}, {0x5, 0}},
         {8, 16, 3},
         "WRITE 0010 ?\r\n"},
        // ...but not inside a further data byte.
        {"cut further byte",
         k25C080,
         "h",
         {{0x03, 0}, {0x10, 0}, {0, 0x41}, {0, 1}},
         {8, 16, 8, 3},
         "READ  0010,41 \r\n"},
        {"bin",
         k25C040,
         "hb",
         {{0x02, 0}, {0x20, 0}, {0x55, 0}},
         {8, 8, 8},
         "00000010 WRITE00100000  00200010001000100010 ,55 \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        const std::string v = c.views;
        b.settings.viewDec = v.find('d') != std::string::npos;
        b.settings.viewBin = v.find('b') != std::string::npos;
        Wave w = spiWave({c.fields}, {c.widths});
        b.load(w.s);
        EXPECT_EQ(b.run(c.chip), c.text);
    }
}

TEST(Eeprom25Decoder, HeaderRemarksAndDump) {
    Bench b;
    b.settings.decoderShowHeader = 1;
    b.settings.showRemarks = 1;
    Wave w = spiWave({{{0x0B, 0}, {0x20, 0}, {0, 0x99}, {0, 0x9A}}, {{0x06, 0}}}, {{8, 8, 8, 8}, {8}});
    b.load(w.s);
    EXPECT_EQ(b.run(k25C040), "; 25cXXX decoder\r\nREAD  0120,99 \r\nREAD  0121,9A  ;>\r\nWREN\r\n");
    const SampleBuffer& buf = b.logicBuffer;
    EXPECT_EQ(buf.remarkText(w.edges[0]), "READ ");
    EXPECT_EQ(buf.remarkText(w.edges[8]), "120");  // 512-byte chip: three digits
    EXPECT_EQ(buf.remarkText(w.edges[16]), "99");
    EXPECT_EQ(buf.remarkText(w.edges[24]), "9A");

    b.settings.decoderDumpView = 1;
    EXPECT_EQ(b.run(k25C040), expectedDump(512, false, {{0x120, 0x99}, {0x121, 0x9A}}));
    b.load(spiWave({{{0x06, 0}}}, {{8}}).s);
    EXPECT_EQ(b.run(k25C040), "");
}

// --- 93Cxx ---

// CS high around: start bit, opcode, address, then data bits on DI (write) or DO (read).
Wave microwire(std::uint32_t opcode, std::uint32_t address, int addressBits, std::uint32_t di,
               std::uint32_t dout, int dataBits, bool dataOnDi = false) {
    Wave w;
    w.set(kCs, true);
    w.hold();
    w.clock(kDi, true);  // start bit
    w.bits(opcode, 2);
    w.bits(address, addressBits);
    if (dataOnDi) w.bits(dout, dataBits);
    else w.bits(di, dataBits, dout);
    w.set(kCs, false);
    w.hold(2);
    return w;
}

TEST(Microwire93Decoder, Commands) {
    struct Case {
        const char* name;
        std::uint32_t chip;
        Wave wave;
        std::string text;
        bool doDisabled = false;
    };
    std::vector<Case> cases = {
        {"READ x16", k93C46x16, microwire(2, 0x05, 6, 0, 0x1234, 16), "READ  005,1234 \r\n"},
        {"WRITE x16", k93C46x16, microwire(1, 0x05, 6, 0xABCD, 0, 16), "WRITE 005,ABCD \r\n"},
        {"ERASE x16", k93C46x16, microwire(3, 0x3F, 6, 0, 0, 0), "ERASE 03F\r\n"},
        {"READ x8", k93C46x8, microwire(2, 0x7F, 7, 0, 0xA5, 8), "READ  07F,A5 \r\n"},
        {"EWEN", k93C46x8, microwire(0, 0x60, 7, 0, 0, 0), "EWEN\r\n"},
        {"ERAL", k93C46x8, microwire(0, 0x40, 7, 0, 0, 0), "ERAL\r\n"},
        {"EWDS", k93C46x8, microwire(0, 0x00, 7, 0, 0, 0), "EWDS\r\n"},
        {"WRAL", k93C46x8, microwire(0, 0x20, 7, 0x55, 0, 8), "WRAL ,55 \r\n"},
        {"BP.Ceramic", kBpCeramic, microwire(2, 0x81, 8, 0, 0xBEEF, 16), "READ  081,BEEF \r\n"},
        // Without a DO channel the answer is read from DI.
        {"DO disabled", k93C46x16, microwire(2, 0x05, 6, 0, 0x1234, 16, true),
         "READ  005,1234 \r\n", true},
    };
    // Clocks after the command and before CS goes low are ignored; a new start bit needs CS low.
    Wave tail = microwire(2, 0x05, 6, 0, 0x1234, 16);
    tail.s.resize(tail.s.size() - 6);  // CS still high
    tail.lv |= kCs;
    tail.bits(0xFF, 8);
    tail.set(kCs, false);
    tail.hold();
    cases.push_back({"ignored tail", k93C46x16, tail, "READ  005,1234 \r\n"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        if (c.doDisabled) b.channels[3].enabled = 0;
        b.load(c.wave.s);
        EXPECT_EQ(b.run(c.chip), c.text);
    }
}

TEST(Microwire93Decoder, HeaderEndsAtTheFirstCommand) {
    Bench b;
    b.settings.decoderShowHeader = 1;
    b.load(microwire(2, 0x05, 6, 0, 0x1234, 16).s);
    EXPECT_EQ(b.run(k93C46x16), "; 93cXX decoder\r\nREAD  005,1234 \r\n");
    // Any change with CS low ends the line, even one on a channel that is no signal.
    Wave idle;
    idle.set(0x20, true);
    idle.hold();
    b.load(idle.s);
    EXPECT_EQ(b.run(k93C46x16), "; 93cXX decoder\r\n");
    b.channels[5].enabled = 0;
    EXPECT_EQ(b.run(k93C46x16), "; 93cXX decoder");
}

TEST(Microwire93Decoder, RemarksAndDump) {
    Bench b;
    b.settings.showRemarks = 1;
    Wave w = microwire(2, 0x05, 6, 0, 0x1234, 16);
    b.load(w.s);
    b.run(k93C46x16);
    // Edges: start bit 0, opcode 1-2, address 3-8, data 9-24.
    EXPECT_EQ(b.logicBuffer.remarkText(w.edges[0]), "READ ");
    EXPECT_EQ(b.logicBuffer.remarkText(w.edges[6]), "005");
    EXPECT_EQ(b.logicBuffer.remarkText(w.edges[17]), "1234");

    Wave two = microwire(2, 0x05, 6, 0, 0x1234, 16);
    const Wave write = microwire(1, 0x3F, 6, 0xABCD, 0, 16);
    two.s.insert(two.s.end(), write.s.begin(), write.s.end());
    b.settings.decoderDumpView = 1;
    b.load(two.s);
    const std::string dump = b.run(k93C46x16);
    EXPECT_EQ(dump, expectedDump(64, true, {{5, 0x1234}, {0x3F, 0xABCD}}));
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 8);
}

TEST(Microwire93Decoder, SequentialRead) {
    // While CS stays high and the clock runs, the chip sends the following words: each is a READ
    // line of its own with its address (wrapping at the end of the chip) and goes into the dump.
    struct Case {
        const char* name;
        std::uint32_t chip;
        std::uint32_t address;
        int addressBits;
        int dataBits;
        std::vector<std::uint32_t> words;
        std::string text;
        std::map<std::uint32_t, std::uint32_t> dump;
    };
    const Case cases[] = {
        {"x16 wraps at the last word",
         k93C46x16,
         0x3E,
         6,
         16,
         {0x1234, 0x5678, 0x9ABC},
         "READ  03E,1234 \r\nREAD  03F,5678 \r\nREAD  000,9ABC \r\n",
         {{0x3E, 0x1234}, {0x3F, 0x5678}, {0, 0x9ABC}}},
        {"x8",
         k93C46x8,
         0x10,
         7,
         8,
         {0x41, 0x42},
         "READ  010,41 \r\nREAD  011,42 \r\n",
         {{0x10, 0x41}, {0x11, 0x42}}},
        // Six address bits but 16 words: the chip wraps after its last word, not at 0x3F.
        {"93C06 x16 wraps at its 16th word",
         k93C06x16,
         0x0F,
         6,
         16,
         {0x1111, 0x2222},
         "READ  00F,1111 \r\nREAD  000,2222 \r\n",
         {{0x0F, 0x1111}, {0, 0x2222}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wave w;
        w.set(kCs, true);
        w.hold();
        w.clock(kDi, true);  // start bit
        w.bits(2, 2);
        w.bits(c.address, c.addressBits);
        for (std::uint32_t word : c.words) w.bits(0, c.dataBits, word);
        w.bits(0, c.dataBits / 2, 0xFFFF);  // half a word more: CS goes low inside it
        w.set(kCs, false);
        w.hold(2);
        // Then an ordinary command: the sequence ends with CS.
        const Wave write = microwire(1, 0x01, c.addressBits, 0x00AA, 0, c.dataBits);
        w.s.insert(w.s.end(), write.s.begin(), write.s.end());
        Bench b;
        b.load(w.s);
        const std::string writeLine = c.dataBits == 16 ? "WRITE 001,00AA \r\n" : "WRITE 001,AA \r\n";
        EXPECT_EQ(b.run(c.chip), c.text + writeLine);
        b.settings.decoderDumpView = 1;
        std::map<std::uint32_t, std::uint32_t> dump = c.dump;
        dump[1] = 0xAA;
        const std::uint32_t cells = b.decoders.catalogue.entries[c.chip].size / (c.dataBits / 8);
        EXPECT_EQ(b.run(c.chip), expectedDump(cells, c.dataBits == 16, dump));
    }
}

// --- CXK101X ---

TEST(Cxk101xDecoder, Commands) {
    using Fields = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    struct Case {
        const char* name;
        Fields fields;  // address, command, value
        std::string text;
        bool doDisabled = false;
    };
    const std::vector<Case> cases = {
        {"READ", {{0x10, 0}, {0xA0, 0}, {0, 0x41}}, "READ  10,41\r\n"},
        {"READ without DO", {{0x10, 0}, {0xA0, 0}, {0x42, 0}}, "READ  10,42\r\n", true},
        {"WRITE", {{0x10, 0}, {0x20, 0}, {0x55, 0xFF}}, "WRITE 10,55\r\n"},
        {"ALDW", {{0x11, 0}, {0x40, 0}, {0x66, 0}}, "ALDW  11,66\r\n"},
        {"unknown", {{0x11, 0}, {0x80, 0}, {0x66, 0}}, "? 11,66\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.settings.decoderShowHeader = 1;
        if (c.doDisabled) b.channels[3].enabled = 0;
        b.load(spiWave({c.fields}, {{8, 8, 8}}).s);
        EXPECT_EQ(b.run(kCxk101x), "; CXK101X decoder\r\n" + c.text);
    }
    // CS falling restarts the byte count.
    Bench b;
    Wave w(kCs);
    w.set(kCs, false);
    w.bits(0x3, 5);
    w.set(kCs, true);
    w.hold();
    const Wave good = spiWave({{{0x10, 0}, {0x20, 0}, {0x55, 0}}}, {{8, 8, 8}});
    w.s.insert(w.s.end(), good.s.begin(), good.s.end());
    b.settings.decoderDumpView = 1;
    b.load(w.s);
    EXPECT_EQ(b.run(kCxk101x), expectedDump(256, false, {{0x10, 0x55}}));
}

// With CS high the chip is not selected: clocks for another device on the bus make no line,
// however many there are.
TEST(Cxk101xDecoder, ClocksWhileNotSelectedAreIgnored) {
    Wave w(kCs);
    w.bits(0x10A055, 24);
    w.hold();
    const Wave frame = spiWave({{{0x11, 0}, {0x20, 0}, {0x66, 0}}}, {{8, 8, 8}});
    w.s.insert(w.s.end(), frame.s.begin(), frame.s.end());
    Bench b;
    b.load(w.s);
    EXPECT_EQ(b.run(kCxk101x), "WRITE 11,66\r\n");
}

// --- SDA2506 ---

constexpr std::uint8_t kC = 1, kD = 2, kCe = 4;

TEST(Sda2506Decoder, Frames) {
    auto command = [](Wave& w, std::uint32_t v, int n) {
        w.set(kCe, true);
        w.hold();
        w.bitsLsb(kD, v, n);
        w.set(kCe, false);
        w.hold();
    };
    // The first clock of a read-out is dropped; the level after the last one is bit 7.
    auto readOut = [](Wave& w, std::uint8_t v) {
        w.clock(kD, true);
        w.bitsLsb(kD, v, 7);
        w.set(kD, (v >> 7) & 1);
        w.hold();
        w.set(kCe, true);
        w.hold();
        w.set(kCe, false);
        w.set(kD, false);
        w.hold();
    };
    struct Case {
        const char* name;
        void (*build)(Wave&, decltype(command)&, decltype(readOut)&);
        std::string text;
    };
    const std::vector<Case> cases = {
        {"write", [](Wave& w, auto& cmd, auto&) { cmd(w, 0x05A5, 16); }, "WRITE 05,A5\r\n"},
        {"erase", [](Wave& w, auto& cmd, auto&) { cmd(w, 0x85, 8); }, "ERASE 05\r\n"},
        {"twelve clocks keep the last eight", [](Wave& w, auto& cmd, auto&) { cmd(w, 0x85A, 12); },
         "ERASE 05\r\n"},
        {"read", [](Wave& w, auto& cmd, auto& rd) { cmd(w, 0x05, 8); rd(w, 0xC3); },
         "READ  05,C3\r\n"},
        {"short frame dropped", [](Wave& w, auto& cmd, auto&) { cmd(w, 0x05, 7); }, ""},
        {"long frame dropped", [](Wave& w, auto& cmd, auto&) { cmd(w, 0x05, 17); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.settings.decoderShowHeader = 1;
        Wave w(0, kC);
        c.build(w, command, readOut);
        b.load(w.s);
        EXPECT_EQ(b.run(kSda2506), "; SDA2506 decoder\r\n" + c.text);
    }
}

TEST(Sda2506Decoder, CaptureEndingInsideAFrameAndDump) {
    // CE never falls: the last examined position ends the frame.
    Wave w(0, kC);
    w.set(kCe, true);
    w.hold();
    w.bitsLsb(kD, 0x0711, 16);
    Bench b;
    b.load(w.s);
    EXPECT_EQ(b.run(kSda2506), "WRITE 07,11\r\n");
    b.settings.decoderDumpView = 1;
    EXPECT_EQ(b.run(kSda2506), expectedDump(128, false, {{7, 0x11}}));
}

// --- S2100 ---

TEST(S2100Decoder, ResetAndReads) {
    constexpr std::uint8_t cs = 1, clk = 2, dout = 4, rst = 8;
    Wave w(0, clk);
    // Bit 0 of the first byte is on DO as RST rises; seven clocks bring the rest.
    const std::uint8_t first = 0xA5, second = 0x3C;
    w.set(dout, first & 1);
    w.hold();
    w.set(rst, true);
    w.hold();
    for (int i = 1; i < 8; ++i) w.clock(dout, (first >> i) & 1);
    w.bitsLsb(dout, second, 8);
    // CS high starts the address over.
    w.set(cs, true);
    w.hold();
    w.set(cs, false);
    w.hold();
    w.bitsLsb(dout, 0x77, 8);
    w.hold();
    Bench b;
    b.settings.decoderShowHeader = 1;
    b.load(w.s);
    EXPECT_EQ(b.run(kS2100),
              "; S2100 decoder\r\nRESET\r\nREAD 00,A5\r\nREAD 01,3C\r\nREAD 00,77\r\n");
    b.settings.decoderDumpView = 1;
    EXPECT_EQ(b.run(kS2100), expectedDump(8, false, {{0, 0x77}, {1, 0x3C}}));
}

// The address counter rolls over at the end of the chip's eight bytes.
TEST(S2100Decoder, ReadPastTheEndWraps) {
    constexpr std::uint8_t clk = 2, dout = 4, rst = 8;
    Wave w(0, clk);
    w.set(rst, true);
    w.hold();
    for (std::uint32_t v = 0x10; v < 0x1A; ++v) w.bitsLsb(dout, v, 8);
    w.hold();
    Bench b;
    b.load(w.s);
    std::string text;
    char line[32];
    for (std::uint32_t k = 0; k < 10; ++k) {
        std::snprintf(line, sizeof line, "READ %02X,%02X\r\n", k % 8, 0x10 + k);
        text += line;
    }
    EXPECT_EQ(b.run(kS2100), text);
    b.settings.decoderDumpView = 1;
    EXPECT_EQ(b.run(kS2100), expectedDump(8, false,
                                          {{0, 0x18},
                                           {1, 0x19},
                                           {2, 0x12},
                                           {3, 0x13},
                                           {4, 0x14},
                                           {5, 0x15},
                                           {6, 0x16},
                                           {7, 0x17}}));
}

// --- S2444 ---

TEST(S2444Decoder, Commands) {
    auto frame = [](std::uint32_t address, std::uint32_t cmd, std::uint32_t di, std::uint32_t dout,
                    int dataBits) {
        Wave w;
        w.set(kCs, true);
        w.hold();
        w.clock(kDi, true);  // start bit
        w.bits(address, 4);
        w.bits(cmd, 3);
        for (int i = 0; i < dataBits; ++i) w.clock(kDi, (di >> i) & 1, kDo, (dout >> i) & 1);
        w.set(kCs, false);
        w.hold(2);
        return w;
    };
    struct Case {
        const char* name;
        Wave wave;
        std::string text;
        std::map<std::uint32_t, std::uint32_t> dump;
    };
    const std::vector<Case> cases = {
        // Data go least significant first; a read's first answer bit is bit 1.
        {"WRITE", frame(5, 3, 0x1234, 0, 16), "\r\nWRITE 05,1234", {{5, 0x1234}}},
        {"READ", frame(6, 6, 0, 0x1234 >> 1, 16), "\r\nREAD 06,1234", {{6, 0x1234}}},
        {"READ code 7", frame(7, 7, 0, 0xABCD >> 1, 16), "\r\nREAD 07,ABCC", {{7, 0xABCC}}},
        {"RCL", frame(1, 5, 0, 0, 0), "\r\nRCL", {}},
        {"WREN", frame(0, 4, 0, 0, 0), "\r\nWREN", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.settings.decoderShowHeader = 1;
        b.load(c.wave.s);
        EXPECT_EQ(b.run(kS2444), "; Seiko S2444 decoder" + c.text);
        b.settings.decoderDumpView = 1;
        EXPECT_EQ(b.run(kS2444), c.dump.empty() ? "" : expectedDump(16, true, c.dump));
    }
}

// --- SLE4432/42 ---

constexpr std::uint8_t kSleClk = 1, kSleData = 2, kSleRst = 4;

Wave sleSession(std::vector<std::uint8_t> command, std::vector<std::uint8_t> answer) {
    Wave w(0, kSleClk);
    w.set(kSleRst, true);
    w.hold();
    w.set(kSleClk, true);
    w.hold();
    w.set(kSleClk, false);
    w.hold();
    w.set(kSleRst, false);
    w.hold();
    // START: DATA falls while CLK is high.
    w.set(kSleData, true);
    w.hold();
    w.set(kSleClk, true);
    w.hold();
    w.set(kSleData, false);
    w.hold();
    w.set(kSleClk, false);
    w.hold();
    for (std::uint8_t v : command) w.bitsLsb(kSleData, v, 8);
    // STOP: DATA rises while CLK is high.
    w.set(kSleData, false);
    w.hold();
    w.set(kSleClk, true);
    w.hold();
    w.set(kSleData, true);
    w.hold();
    w.set(kSleClk, false);
    w.hold();
    for (std::uint8_t v : answer) w.bitsLsb(kSleData, v, 8);
    w.hold();
    return w;
}

TEST(Sle4432Decoder, SessionTextAndDump) {
    struct Case {
        const char* views;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"h", "; Vantix SLE4432 decoder\r\n\r\nRESET\r\nS 30 10 00 P\r\n41 42 43 "},
        {"hd",
         "; Vantix SLE4432 decoder\r\n\r\nRESET\r\n START\r\n30 \r\n10 \r\n00 \r\n STOP\r\n41 \r\n"
         "42 \r\n43 \r\n"},
        {"hb",
         "; Vantix SLE4432 decoder\r\n\r\nRESET\r\n1 START\r\n00001100 30 \r\n00001000 10 \r\n"
         "00000000 00 \r\n0 STOP\r\n10000010 41 \r\n01000010 42 \r\n11000010 43 \r\n"},
    };
    const Wave w = sleSession({0x30, 0x10, 0x00}, {0x41, 0x42, 0x43});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.views);
        Bench b;
        b.settings.decoderShowHeader = 1;
        b.settings.viewDec = std::string(c.views).find('d') != std::string::npos;
        b.settings.viewBin = std::string(c.views).find('b') != std::string::npos;
        b.load(w.s);
        EXPECT_EQ(b.run(kSle4432), c.text);
    }
    // The command byte is not stored; from the fourth byte on, bytes go to the address byte's
    // address and on.
    Bench b;
    b.settings.decoderDumpView = 1;
    b.load(w.s);
    EXPECT_EQ(b.run(kSle4432),
              expectedDump(256, false, {{0x10, 0x41}, {0x11, 0x42}, {0x12, 0x43}}));
    b.load(sleSession({0x31, 0x10, 0x00}, {0x41}).s);  // not a read or write command
    EXPECT_EQ(b.run(kSle4432), "");
}

// A write command's third byte is what the card stores at the address; the clocks of its
// processing that follow (DATA held low) are no data.
TEST(Sle4432Decoder, WriteStoresTheWrittenByte) {
    Bench b;
    b.load(sleSession({0x38, 0x10, 0x5A}, {0x00, 0x00}).s);
    EXPECT_EQ(b.run(kSle4432), "RESET\r\nS 38 10 5A P\r\n00 00 ");
    b.settings.decoderDumpView = 1;
    EXPECT_EQ(b.run(kSle4432), expectedDump(256, false, {{0x10, 0x5A}}));
}

// --- events ---

// One fixture per chip family and the events its decoder hands the formatter, in order, with
// the samples they span; keeping the events leaves the text as it was.
TEST(MemoryDecoders, Events) {
    struct Case {
        const char* name;
        std::uint32_t chip;
        std::vector<std::uint8_t> samples;
        std::vector<DecoderEvent> events;
    };
    using K = EventKind;
    // A condition at one sample.
    auto at = [](EventKind kind, std::uint32_t p, std::uint8_t flags = 0) {
        return ev(kind, p, p, 0, 0, 0, flags);
    };
    std::vector<Case> cases;
    {
        // 25C080 (16 address bits): WREN; READ of two bytes at 0010; RDSR; a READ cut short.
        Wave w(kCs);
        std::vector<std::uint32_t> rise;  // where CS goes high
        auto frame = [&](const std::vector<std::array<std::uint32_t, 3>>& fields) {
            w.set(kCs, false);
            w.hold();
            for (const auto& f : fields) w.bits(f[0], static_cast<int>(f[1]), f[2]);
            rise.push_back(w.pos());
            w.set(kCs, true);
            w.hold(2);
        };
        frame({{0x06, 8, 0}});
        frame({{0x03, 8, 0}, {0x0010, 16, 0}, {0, 8, 0x41}, {0, 8, 0x42}});
        frame({{0x05, 8, 0}, {0, 8, 0x83}});
        frame({{0x03, 8, 0}, {0, 4, 0}});
        const auto& e = w.edges;
        cases.push_back(
            {"25C080",
             k25C080,
             w.s,
             {ev(K::Command, e[0], e[7], 6, 6, 8), at(K::Stop, rise[0]),
              ev(K::Command, e[8], e[15], 3, 3, 8), ev(K::Address, e[16], e[31], 0x10, 0, 16),
              ev(K::Read, e[32], e[39], 0x41, 0x10, 8), ev(K::Read, e[40], e[47], 0x42, 0x11, 8),
              at(K::Stop, rise[1]), ev(K::Command, e[48], e[55], 5, 5, 8),
              ev(K::Byte, e[56], e[63], 0x83, e[56], 8), at(K::Stop, rise[2]),
              ev(K::Command, e[64], e[71], 3, 3, 8), at(K::Stop, rise[3], kEventIncomplete)}});
    }
    {
        // 93C46 x16 (6 address bits): a READ at 05 going on to 06; EWEN. Labels go on the middle
        // clock of the address and of each word.
        Wave w;
        std::vector<std::uint32_t> low;  // where CS goes low
        auto command = [&](std::uint32_t opcode, std::uint32_t address) {
            w.set(kCs, true);
            w.hold();
            w.clock(kDi, true);
            w.bits(opcode, 2);
            w.bits(address, 6);
        };
        auto deselect = [&] {
            low.push_back(w.pos());
            w.set(kCs, false);
            w.hold(2);
        };
        command(2, 0x05);
        w.bits(0, 16, 0x1234);
        w.bits(0, 16, 0x5678);
        deselect();
        command(0, 0x30);
        deselect();
        const auto& e = w.edges;
        cases.push_back(
            {"93C46 x16",
             k93C46x16,
             w.s,
             {ev(K::Start, e[0], e[0], 1, 0, 1), ev(K::Command, e[0], e[2], 2, 0, 2),
              ev(K::Address, e[6], e[8], 5, 0, 16), ev(K::Read, e[17], e[24], 0x1234, 5, 16),
              ev(K::Read, e[33], e[40], 0x5678, 6, 16), at(K::Stop, low[0]),
              ev(K::Start, e[41], e[41], 1, 0, 1), ev(K::Command, e[47], e[49], 0, 3, 2),
              at(K::Stop, low[1])}});
    }
    {
        const Wave w = spiWave({{{0x10, 0}, {0xA0, 0}, {0, 0x41}}}, {{8, 8, 8}});
        const auto& e = w.edges;
        cases.push_back(
            {"CXK101X",
             kCxk101x,
             w.s,
             {ev(K::Command, e[0], e[23], 5, 0x10, 3), ev(K::Read, e[0], e[23], 0x41, 0x10, 8)}});
    }
    {
        // SDA2506: a READ at 05 and its read-out, then a WRITE; each frame from the change of CE
        // that began it to the one that ended it.
        Wave w(0, kC);
        std::vector<std::uint32_t> ce;  // each change of CE
        auto setCe = [&](bool on) {
            ce.push_back(w.pos());
            w.set(kCe, on);
            w.hold();
        };
        setCe(true);
        w.bitsLsb(kD, 0x05, 8);
        setCe(false);
        w.clock(kD, true);
        w.bitsLsb(kD, 0xC3, 7);
        w.set(kD, true);
        w.hold();
        setCe(true);
        setCe(false);
        setCe(true);
        w.bitsLsb(kD, 0x07A5, 16);
        setCe(false);
        cases.push_back(
            {"SDA2506",
             kSda2506,
             w.s,
             {ev(K::Command, ce[0], ce[1], 5, 5, 8), ev(K::Read, ce[1], ce[2], 0xC3, 5, 8),
              ev(K::Write, ce[4], ce[5], 0xA5, 7, 8)}});
    }
    {
        // S2100: bit 0 of the first byte comes with the reset.
        constexpr std::uint8_t clk = 2, dout = 4, rst = 8;
        Wave w(0, clk);
        w.set(dout, true);
        w.hold();
        const std::uint32_t reset = w.pos();
        w.set(rst, true);
        w.hold();
        for (int i = 1; i < 8; ++i) w.clock(dout, (0xA5 >> i) & 1);
        w.bitsLsb(dout, 0x3C, 8);
        const auto& e = w.edges;
        cases.push_back({"S2100",
                         kS2100,
                         w.s,
                         {at(K::Reset, reset), ev(K::Read, reset, e[6], 0xA5, 0, 8),
                          ev(K::Read, e[7], e[14], 0x3C, 1, 8)}});
    }
    {
        // S2444: start bit, address 5, WRITE, 16 data bits least significant first.
        Wave w;
        w.set(kCs, true);
        w.hold();
        w.clock(kDi, true);
        w.bits(5, 4);
        w.bits(3, 3);
        for (int i = 0; i < 16; ++i) w.clock(kDi, (0x1234 >> i) & 1);
        w.set(kCs, false);
        w.hold(2);
        const auto& e = w.edges;
        cases.push_back(
            {"S2444",
             kS2444,
             w.s,
             {ev(K::Command, e[5], e[7], 3, 5, 3), ev(K::Write, e[8], e[23], 0x1234, 5, 16)}});
    }
    {
        // SLE4432: RESET, START, read command 30 at 10, STOP, two bytes from the card. Each
        // condition comes a clock phase after the clock edge before it.
        const Wave w = sleSession({0x30, 0x10, 0x00}, {0x41, 0x42});
        const auto& e = w.edges;
        cases.push_back(
            {"SLE4432",
             kSle4432,
             w.s,
             {at(K::Reset, e[0] + 6), at(K::Start, e[1] + 3),
              ev(K::Command, e[2], e[9], 0x30, 0, 8), ev(K::Byte, e[10], e[17], 0x10, e[10], 8),
              ev(K::Byte, e[18], e[25], 0x00, e[18], 8), at(K::Stop, e[26] + 3),
              ev(K::Byte, e[27], e[34], 0x41, e[27], 8), ev(K::Read, e[27], e[34], 0x41, 0x10, 8),
              ev(K::Byte, e[35], e[42], 0x42, e[35], 8),
              ev(K::Read, e[35], e[42], 0x42, 0x11, 8)}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.load(c.samples);
        b.decoders.recordEvents = true;
        const std::string text = b.run(c.chip);
        EXPECT_EQ(eventLines(b.decoders.events), eventLines(c.events));
        b.decoders.recordEvents = false;
        EXPECT_EQ(b.run(c.chip), text);
        EXPECT_TRUE(b.decoders.events.empty());
    }
}

// --- hostile input ---

// Noise captures with broken channel tables, odd geometries and run positions: no read or write
// leaves the buffer, the dump image or a name table (the sanitizer build checks), and every
// decoder ends.
TEST(MemoryDecoders, HostileInputs) {
    std::uint32_t seed = 777;
    auto rnd = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    const std::uint32_t chips[] = {k25C010, k25C040, k25C1024, kM35080, k93C46x16, k93C46x8,
                                   kCxk101x, kSda2506, kS2100,  kS2444,  kBpCeramic, kSle4432};
    const std::uint32_t widths[] = {0, 1, 2, 3, 7, 8, 16, 31, 32, 33, 64, 0xFFFFFFFF};
    const std::int32_t channelChoices[] = {0, 1, 2, 3, 7, -1, 8, 1000};
    for (int round = 0; round < 96; ++round) {
        Bench b;
        std::vector<std::uint8_t> noise(32768);
        const std::uint32_t density = 1 + rnd() % 8;
        std::uint8_t v = 0;
        for (auto& s : noise) {
            if (rnd() % density == 0) v = static_cast<std::uint8_t>(rnd());
            s = v;
        }
        b.load(noise);
        b.settings.viewBin = round & 1;
        b.settings.viewDec = (round >> 1) & 1;
        b.settings.showRemarks = 1;
        b.settings.decoderShowHeader = 1;
        b.settings.decoderDumpView = (round >> 2) & 1;
        if (round % 5 == 0) b.channels[3].enabled = 0;
        const std::uint32_t chip = chips[round % std::size(chips)];
        ChipEntry& entry = b.decoders.catalogue.entries[chip];
        if (round % 3 != 0) {
            entry.addressBits = widths[rnd() % std::size(widths)];
            entry.dataWidth = widths[rnd() % std::size(widths)];
        }
        b.settings.chipIndex = chip;
        DecoderEnv env = decoderEnv(b);
        prepareDecoder(env);
        for (std::size_t k = 0; k < 4; ++k)
            if (rnd() % 3 == 0) b.decoders.channelTable[k].channel = channelChoices[rnd() % 8];
        b.decoders.run.runStart = rnd() % 4 == 0 ? 0xFFFFFFFF : rnd() % 40000;
        std::string out;
        SCOPED_TRACE(testing::Message() << "round " << round << " chip " << chip);
        EXPECT_EQ(runDecoderFrame(env, out, kSectionRead, 1), 0);
        EXPECT_LT(out.size(), std::size_t{8} << 20);
    }
}

TEST(MemoryDecoders, EmptyCapturesGiveHeadersOnly) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {k25C040, "; 25cXXX decoder\r\n"},      {k93C46x16, "; 93cXX decoder"},
        {kCxk101x, "; CXK101X decoder\r\n"},    {kSda2506, "; SDA2506 decoder\r\n"},
        {kS2100, "; S2100 decoder\r\n"},        {kS2444, "; Seiko S2444 decoder"},
        {kSle4432, "; Vantix SLE4432 decoder\r\n"},
    };
    for (const auto& [chip, header] : cases) {
        Bench b;
        b.settings.decoderShowHeader = 1;
        EXPECT_EQ(b.run(chip), header);
        b.logicBuffer.release();
        EXPECT_EQ(b.run(chip), header);
    }
}

}  // namespace
}  // namespace zf
