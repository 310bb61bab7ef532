#include "decoders/rs232_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "decoder_bench.h"
#include "event_lines.h"

namespace zf {
namespace {

constexpr std::uint32_t kCapture = DecoderBench::kCapacity;
constexpr std::uint32_t kSerialAsync = 43;
constexpr std::uint32_t kSerialDuplex = 44;

// One line's levels, one per sample, laid out bit by bit at a fractional samples-per-bit so that
// edges fall where a real transmitter's would.
class Wave {
public:
    explicit Wave(double samplesPerBit) : spb_(samplesPerBit) {}

    Wave& hold(bool high, double bitTimes) {
        t_ += bitTimes * spb_;
        const auto until = static_cast<std::size_t>(std::llround(t_));
        while (levels.size() < until) levels.push_back(high ? 1 : 0);
        return *this;
    }
    Wave& idle(double bitTimes) { return hold(true, bitTimes); }
    // One character, data least significant bit first; parity bits are sent as 0.
    Wave& uart(std::uint64_t value, unsigned dataBits = 8, unsigned stopBits = 1,
               bool stopHigh = true, unsigned parityBits = 0) {
        hold(false, 1);
        for (unsigned i = 0; i < dataBits; ++i) hold((value >> i & 1) != 0, 1);
        for (unsigned i = 0; i < parityBits; ++i) hold(false, 1);
        for (unsigned i = 0; i < stopBits; ++i) hold(stopHigh, 1);
        return *this;
    }
    Wave& text(const std::string& s) {
        for (const char c : s) uart(static_cast<unsigned char>(c)).idle(1);
        return *this;
    }

    std::vector<std::uint8_t> levels;

private:
    double spb_;
    double t_ = 0;
};

struct Bench : DecoderBench {
    Bench() { settings.viewHex = 1; }
    std::uint32_t& param(ParamListId list, std::size_t i) {
        return decoders.catalogue.paramList(list)[i].value;
    }
    // Puts the wave on a channel; the rest of the buffer keeps the wave's last level, so the
    // last change of the capture is the wave's last edge.
    void put(const Wave& w, unsigned channel) { putLine(w.levels, channel); }
};

struct Views {
    bool hex = true, dec = false, ascii = false, bin = false;
};

void setViews(Bench& b, Views v) {
    b.settings.viewHex = v.hex;
    b.settings.viewDec = v.dec;
    b.settings.viewAscii = v.ascii;
    b.settings.viewBin = v.bin;
}

using ParamSet = std::vector<std::pair<std::size_t, std::uint32_t>>;

// A missing stop bit: start, eight data bits, and the stop bit held low before the line rises.
Wave& noStop(Wave& w, std::uint32_t value) { return w.uart(value, 8, 1, false); }

TEST(Rs232DecoderTest, Characters) {
    struct Case {
        const char* name;
        double samplesPerBit;
        std::function<void(Wave&)> build;
        ParamSet params;  // list p3: 0 BaudRate, 1 Data Size, 2 Stop, 3 Parity, 4 Direction,
                          // 5 Timeout, 6 Inversion, 7 Detect STOP
        Views views;
        bool header;
        const char* expected;
    };
    const Case cases[] = {
        {"configured rate, hex only: one line", 1e6 / 9600,
         [](Wave& w) { w.idle(3).uart(0x41).idle(2).uart(0x42).idle(2); },
         {{0, 9600}}, {}, false, ";Baudrate=9600\r\n41 42 "},
        {"header", 100, [](Wave& w) { w.idle(3).uart(0x41).idle(2); }, {{0, 10000}}, {}, true,
         "; RS232 decoder\r\n;Baudrate=10000\r\n41 "},
        {"measured rate", 100,
         [](Wave& w) {
             w.idle(5);
             for (int i = 0; i < 4; ++i) w.uart(0x55).idle(1);
             w.idle(2);
         },
         {}, {}, false, ";Baudrate=10000\r\n55 55 55 55 "},
        {"MSB first reverses", 100, [](Wave& w) { w.idle(3).uart(0x41).idle(2); },
         {{0, 10000}, {4, 0}}, {}, false, ";Baudrate=10000\r\n82 "},
        {"inversion", 100, [](Wave& w) { w.idle(3).uart(0x41).idle(2); },
         {{0, 10000}, {6, 1}}, {}, false, ";Baudrate=10000\r\nBE "},
        {"inversion, then reversal", 100, [](Wave& w) { w.idle(3).uart(0x41).idle(2); },
         {{0, 10000}, {6, 1}, {4, 0}}, {}, false, ";Baudrate=10000\r\n7D "},
        {"hex and decimal: a line per character", 100,
         [](Wave& w) { w.idle(3).uart(0x41).idle(2).uart(0x0A).idle(2); }, {{0, 10000}},
         {true, true, false, false}, false, ";Baudrate=10000\r\n41  65 \r\n0A  10 \r\n"},
        {"ASCII only: line ends after CR and LF", 100,
         [](Wave& w) { w.idle(3).text("Hello\r\n").text("ok"); }, {{0, 10000}},
         {false, false, true, false}, false, ";Baudrate=10000\r\nHello.\r\n.\r\nok"},
        {"break, then the next character", 100,
         [](Wave& w) { w.idle(3); noStop(w, 0).idle(3).uart(0x41).idle(2); }, {{0, 10000}}, {},
         false, ";Baudrate=10000\r\n[BREAK] \n41 "},
        {"break with line ends", 100,
         [](Wave& w) { w.idle(3); noStop(w, 0).idle(3).uart(0x41).idle(2); }, {{0, 10000}},
         {true, true, false, false}, false, ";Baudrate=10000\r\n[BREAK] \n\r\n41  65 \r\n"},
        {"long break released mid-frame", 100,
         [](Wave& w) { w.idle(3).hold(false, 25).idle(10).uart(0x41).idle(2); }, {{0, 10000}},
         {}, false, ";Baudrate=10000\r\n[BREAK] \n[BREAK] \nF0 41 "},
        {"missing stop", 100,
         [](Wave& w) { w.idle(3); noStop(w, 0x41).idle(3).uart(0x42).idle(2); }, {{0, 10000}},
         {}, false, ";Baudrate=10000\r\n41  [NO STOP!]42 "},
        {"missing stop, Detect STOP off", 100,
         [](Wave& w) { w.idle(3); noStop(w, 0x41).idle(3).uart(0x42).idle(2); },
         {{0, 10000}, {7, 0}}, {}, false, ";Baudrate=10000\r\n41 42 "},
        {"missing stop is inverted and reversed", 100,
         [](Wave& w) { w.idle(3); noStop(w, 0x41).idle(3); }, {{0, 10000}, {6, 1}, {4, 0}}, {},
         false, ";Baudrate=10000\r\n7D  [NO STOP!]"},
        {"timeout breaks the hex line", 100,
         [](Wave& w) { w.idle(3).uart(0x41).idle(25).uart(0x42).idle(15).uart(0x43).idle(2); },
         {{0, 10000}, {5, 2}}, {}, false, ";Baudrate=10000\r\n41 \r\n42 43 "},
        {"bits in the Bin view", 100, [](Wave& w) { w.idle(3).uart(0x41).idle(2); },
         {{0, 10000}}, {false, false, false, true}, false,
         ";Baudrate=10000\r\n0 10000010 1 \r\n"},
        {"39-bit frame", 100, [](Wave& w) { w.idle(3).uart(0xDEADBEEF, 32, 3, true, 3).idle(2); },
         {{0, 10000}, {1, 32}, {2, 3}, {3, 3}}, {}, false, ";Baudrate=10000\r\nDEADBEEF "},
        {"data size beyond 32 is 32", 100,
         [](Wave& w) { w.idle(3).uart(0xDEADBEEF, 32, 3, true, 3).idle(2); },
         {{0, 10000}, {1, 1000}, {2, 99}, {3, 7}}, {}, false, ";Baudrate=10000\r\nDEADBEEF "},
        {"7 data bits, 2 stop bits, parity", 100,
         [](Wave& w) { w.idle(3).uart(0x5A, 7, 2, true, 1).idle(2); },
         {{0, 10000}, {1, 7}, {2, 2}, {3, 1}}, {}, false, ";Baudrate=10000\r\n5A "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        Wave w(c.samplesPerBit);
        c.build(w);
        b.put(w, 0);
        for (const auto& [i, v] : c.params) b.param(ParamListId::P3, i) = v;
        setViews(b, c.views);
        b.settings.decoderShowHeader = c.header;
        b.select(kSerialAsync);
        EXPECT_EQ(b.run(), c.expected);
        EXPECT_EQ(b.decoders.lastDecoderResult, 0);
    }
}

TEST(Rs232DecoderTest, MeasuredRateAt9600) {
    Bench b;
    Wave w(1e6 / 9600);
    w.idle(4).text("UUUUUU");
    b.put(w, 0);
    b.select(kSerialAsync);
    const std::string out = b.run();
    ASSERT_EQ(out.rfind(";Baudrate=", 0), 0u) << out;
    const long baud = std::strtol(out.c_str() + 10, nullptr, 10);
    EXPECT_GE(baud, 9500);
    EXPECT_LE(baud, 9700);
    EXPECT_NE(out.find("\r\n55 55 55 55 55 55 "), std::string::npos) << out;
}

TEST(Rs232DecoderTest, BitTimeEstimation) {
    struct Case {
        const char* name;
        std::function<void(Wave&)> build;
        float expected;
    };
    const Case cases[] = {
        // Pulses of one, two and three bits: the longer ones are no single bit.
        {"single bits among longer pulses", [](Wave& w) {
             w.idle(2);
             for (int i = 0; i < 12; ++i) w.uart(0x55).uart(0x00).idle(1).uart(0x33).idle(1);
         }, 100.0f},
        {"never low", [](Wave& w) { w.idle(200); }, 1.0f},
        {"starts low, then one pulse",
         [](Wave& w) { w.hold(false, 3).idle(2).hold(false, 1).idle(2); }, 100.0f},
        // Fewer than seven pulses: the running average of the accepted ones.
        {"few pulses: the running average", [](Wave& w) {
             w.idle(2).hold(false, 1).idle(1).hold(false, 1.2).idle(1);
         }, 110.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        Wave w(100);
        c.build(w);
        b.put(w, 0);
        b.logicBuffer.setSample(kCapture - 1, b.logicBuffer.getSample(kCapture - 1) ^ 0x80);
        const std::uint32_t end = b.logicBuffer.lastChange();
        EXPECT_FLOAT_EQ(estimateBitTime(b.logicBuffer, 0, end, 1), c.expected);
    }

    // Only glitches of one sample: nothing is accepted.
    Bench b;
    for (std::uint32_t p = 0; p < 400; ++p) b.logicBuffer.setSample(p, p % 50 == 25 ? 0 : 1);
    EXPECT_FLOAT_EQ(estimateBitTime(b.logicBuffer, 0, 399, 1), 0.0f);
    // A start at or beyond the end, and an end beyond the buffer.
    EXPECT_FLOAT_EQ(estimateBitTime(b.logicBuffer, 500, 400, 1), 1.0f);
    EXPECT_FLOAT_EQ(estimateBitTime(b.logicBuffer, 0, 0xFFFFFFFF, 1), 0.0f);
}

TEST(Rs232DecoderTest, NothingToDecode) {
    struct Case {
        const char* name;
        std::function<void(Bench&)> build;
        std::uint32_t runStart;
        int result;
        const char* expected;
    };
    const Case cases[] = {
        {"empty capture", [](Bench&) {}, 0, 1, ""},
        {"fewer than 20 positions to the last change",
         [](Bench& b) { b.logicBuffer.setSample(18, 1); }, 0, 1, ""},
        {"start at the last change", [](Bench& b) {
             for (std::uint32_t p = 100; p < kCapture; ++p) b.logicBuffer.setSample(p, 1);
         }, 100, 1, ""},
        {"20 positions: header and rate", [](Bench& b) {
             for (std::uint32_t p = 0; p < 20; ++p) b.logicBuffer.setSample(p, 1);
         }, 0, 0, "; RS232 decoder\r\n;Baudrate=1000000\r\n"},
        {"line never low: one sample per bit", [](Bench& b) {
             for (std::uint32_t p = 0; p < kCapture; ++p)
                 b.logicBuffer.setSample(p, p >= 300 ? 9 : 1);
         }, 0, 0, "; RS232 decoder\r\n;Baudrate=1000000\r\n"},
        {"measured below one sample: header only", [](Bench& b) {
             for (std::uint32_t p = 0; p < 1000; ++p)
                 b.logicBuffer.setSample(p, p % 50 == 25 ? 0 : 1);
             for (std::uint32_t p = 1000; p < kCapture; ++p) b.logicBuffer.setSample(p, 1);
         }, 0, 0, "; RS232 decoder\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        c.build(b);
        b.settings.decoderShowHeader = 1;
        b.select(kSerialAsync);
        EXPECT_EQ(b.run(c.runStart), c.expected);
        EXPECT_EQ(b.decoders.lastDecoderResult, c.result);
    }
}

TEST(Rs232DecoderTest, RunFromPoint) {
    Bench b;
    Wave w(100);
    w.idle(3).uart(0x41).idle(2).uart(0x42).idle(2);
    b.put(w, 0);
    b.param(ParamListId::P3, 0) = 10000;
    b.select(kSerialAsync);
    // From the idle gap between the two characters only the second is seen.
    EXPECT_EQ(b.run(1350), ";Baudrate=10000\r\n42 ");
    // The scan begins two positions early: a start edge there is taken, and with the timeout on
    // it does not count as a pause since the start.
    b.param(ParamListId::P3, 5) = 1;
    EXPECT_EQ(b.run(301), ";Baudrate=10000\r\n41 42 ");
}

TEST(Rs232DecoderTest, Remarks) {
    Bench b;
    b.settings.showRemarks = 1;
    Wave w(100);
    w.idle(2).uart(0x41).idle(2).uart(0x42).idle(2);  // starts at 200 and 1400
    b.put(w, 0);
    b.param(ParamListId::P3, 0) = 10000;
    b.select(kSerialAsync);
    b.run();
    // Each value four bit times before its stop bit's sampling point.
    EXPECT_EQ(b.logicBuffer.remarkText(200 + 950 - 400), "41");
    EXPECT_EQ(b.logicBuffer.remarkText(1400 + 950 - 400), "42");

    // An occupied place moves the remark on to the first free pair of positions (remarks kept
    // between runs).
    b.settings.showRemarks = 0;
    b.logicBuffer.clearRemarks();
    b.logicBuffer.formatRemark(750, "xy");
    b.run();
    EXPECT_EQ(b.logicBuffer.remarkText(752), "41");
    b.settings.showRemarks = 1;

    // A crowded area (hidden remarks pile up over runs): no place near the character, no remark
    // far from it.
    b.settings.showRemarks = 0;
    b.logicBuffer.clearRemarks();
    for (std::uint32_t p = 0; p < 1200; ++p) b.logicBuffer.formatRemark(p, "x");
    b.run();
    EXPECT_EQ(b.logicBuffer.remarkText(1201), "");
    EXPECT_EQ(b.logicBuffer.remarkText(1950), "42");
    b.settings.showRemarks = 1;

    // Bin: "S" after the start edge and each bit after the start as a mark; no value remarks.
    b.settings.viewBin = 1;
    b.run();
    EXPECT_EQ(b.logicBuffer.remarkText(201), "S");
    EXPECT_EQ(b.logicBuffer.getMark(350), '1');
    EXPECT_EQ(b.logicBuffer.getMark(450), '0');
    EXPECT_EQ(b.logicBuffer.getMark(1150), '1');  // the stop bit
    EXPECT_EQ(b.logicBuffer.remarkText(750), "0");  // a bit mark, no value remark beside it
}

// A script engine standing in for a script that names BASE SERIAL.
struct EventLog {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> events;  // value, position
    std::uint32_t value = 0;
};

TEST(Rs232DecoderTest, BaseDecoderHandsCharactersToTheScript) {
    Bench b;
    ChipEntry script;
    script.group = 6;
    script.name = "Script";
    script.scriptFile = "s.hpl";
    b.decoders.catalogue.entries.push_back(script);
    EventLog log;
    b.decoders.script.load = [&b](const ChipEntry&) {
        b.decoders.baseDecoder = 2;
        return 0;
    };
    b.decoders.script.setRegister = [&log](ScriptRegister r, std::uint32_t v) {
        if (r == ScriptRegister::Value) log.value = v;
    };
    b.decoders.script.run = [&log](int section, std::uint32_t pos) {
        if (section == kSectionFirstUser) log.events.emplace_back(log.value, pos);
        return 0;
    };
    Wave w(100);
    w.idle(2).uart(0x41).idle(2);  // 200..1200
    noStop(w, 0x43).idle(3);       // 1400..2400, never handed over
    w.uart(0x42).idle(2);          // 2700..
    b.put(w, 0);
    b.param(ParamListId::P3, 0) = 10000;
    b.param(ParamListId::P3, 4) = 0;  // MSB first: values are reversed before the hand-over
    b.settings.decoderShowHeader = 1;
    b.settings.viewBin = 1;
    b.settings.showRemarks = 1;
    b.select(kBuiltInEntryCount);
    ASSERT_EQ(b.decoders.baseDecoder, 2);
    EXPECT_EQ(b.run(), "");
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{0x82, 1150},
                                                                           {0x42, 3650}};
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(b.logicBuffer.remarksEnd(), 0u);
}

TEST(Rs232DecoderTest, HostileParametersAndCaptures) {
    const std::vector<std::uint32_t> values = {0, 1, 2, 7, 33, 0x7FFFFFFF, 0xFFFFFFFF};
    std::uint32_t seed = 12345;
    auto rnd = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int round = 0; round < 40; ++round) {
        Bench b;
        for (std::uint32_t p = 0; p < kCapture; ++p) {
            if (round % 2 == 0 && rnd() % 7 != 0) continue;  // sparse or dense noise
            b.logicBuffer.setSample(p, rnd() & 0xFF);
        }
        for (std::size_t i = 0; i < 8; ++i)
            b.param(ParamListId::P3, i) = values[rnd() % values.size()];
        for (std::size_t i = 0; i < 4; ++i)
            b.param(ParamListId::P4, i) = values[rnd() % values.size()];
        b.settings.logicRate = round % 3 == 0 ? 0xFFFFFFFF : 1000000;
        b.settings.bufferSize = round % 4 == 0 ? 0xFFFFFFFF : kCapture;
        b.settings.viewBin = round % 5 == 0;
        b.settings.showRemarks = 1;
        b.select(round % 2 == 0 ? kSerialAsync : kSerialDuplex);
        b.decoders.channelTable[0].channel = round % 6 == 0 ? 12 : 0;
        b.run(round % 7 == 0 ? kCapture - 30 : 0);
        EXPECT_LE(b.decoders.lastDecoderResult, 1);
    }
}

TEST(Rs232DuplexTest, Lines) {
    struct Case {
        const char* name;
        std::function<void(Wave&, Wave&)> build;
        ParamSet params;  // list p4: 0 BaudRate, 1 Data Size, 2 Stop Bits, 3 Parity Bits
        Views views;
        std::function<void(Bench&)> setup;
        const char* expected;
    };
    // RX1 sends A and C, RX2 answers B in between.
    auto dialogue = [](Wave& a, Wave& b) {
        a.idle(3).uart(0x41).idle(12).idle(12).uart(0x43).idle(2);
        b.idle(3).idle(12).uart(0x42).idle(12).idle(12);
    };
    const Case cases[] = {
        {"a line per change of line", dialogue, {{0, 10000}}, {}, nullptr,
         ";Baudrate=10000\r\n\r\nC1: 41 \r\nC2: 42 \r\nC1: 43 "},
        {"named lines, line ends", dialogue, {{0, 10000}}, {true, true, false, false},
         [](Bench& b) {
             b.channels[0].name = "RX1";
             b.channels[1].name = "RX2";
         },
         ";Baudrate=10000\r\n\r\nRX1: 41  65 \r\n\r\nRX2: 42  66 \r\n\r\nRX1: 43  67 \r\n"},
        {"RX2 disabled", dialogue, {{0, 10000}}, {}, [](Bench& b) { b.channels[1].enabled = 0; },
         ";Baudrate=10000\r\n\r\nC1: 41 43 "},
        {"rate measured on RX2 when RX1 is silent",
         [](Wave& a, Wave& b) {
             a.idle(60);
             b.idle(3).uart(0x55).idle(1).uart(0x55).idle(1).uart(0x55).idle(2);
         },
         {}, {}, nullptr, ";Baudrate=10000\r\n\r\nC2: 55 55 55 "},
        {"missing stop waits for the line to rise",
         [](Wave& a, Wave& b) {
             a.idle(3);
             noStop(a, 0x41).hold(false, 14).idle(3).uart(0x42).idle(2);
             b.idle(40);
         },
         {{0, 10000}}, {}, nullptr, ";Baudrate=10000\r\n\r\nC1: [NO STOP!]\r\n41  [NO STOP!]42 "},
        {"break",
         [](Wave& a, Wave& b) {
             a.idle(3);
             noStop(a, 0).idle(3).uart(0x42).idle(2);
             b.idle(30);
         },
         {{0, 10000}}, {}, nullptr, ";Baudrate=10000\r\n\r\nC1: [NO STOP!]\r\n[BREAK] \n42 "},
        {"no stop bits: a final 0 is data",
         [](Wave& a, Wave& b) {
             a.idle(3).uart(0x41, 8, 0).idle(3).uart(0x42, 8, 0).idle(3);
             b.idle(30);
         },
         {{0, 10000}, {2, 0}}, {}, nullptr, ";Baudrate=10000\r\n\r\nC1: 41 42 "},
        {"bits in the Bin view", dialogue, {{0, 10000}}, {false, false, false, true}, nullptr,
         ";Baudrate=10000\r\n\r\nC1: 0 10000010 1 \r\n\r\nC2: 0 01000010 1 \r\n"
         "\r\nC1: 0 11000010 1 \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        Wave a(100), r(100);
        c.build(a, r);
        b.put(a, 0);
        b.put(r, 1);
        for (const auto& [i, v] : c.params) b.param(ParamListId::P4, i) = v;
        setViews(b, c.views);
        if (c.setup) c.setup(b);
        b.select(kSerialDuplex);
        EXPECT_EQ(b.run(), c.expected);
    }
}

// Both lines busy at once, the second half a bit behind the first, then both starting on the
// same sample: each line's bits stay with its own character, the first line shown first.
TEST(Rs232DuplexTest, BothLinesAtOnce) {
    Bench b;
    Wave a(100), r(100);
    a.idle(3).uart(0x41).uart(0x0F).idle(3).uart(0x33).idle(3);
    r.idle(3.5).uart(0x42).uart(0xF0).idle(2.5).uart(0xCC).idle(3);
    b.put(a, 0);
    b.put(r, 1);
    b.param(ParamListId::P4, 0) = 10000;
    setViews(b, {false, false, false, true});
    b.select(kSerialDuplex);
    EXPECT_EQ(b.run(),
              ";Baudrate=10000\r\n\r\nC1: 0 10000010 1 \r\n\r\nC2: 0 01000010 1 \r\n"
              "\r\nC1: 0 11110000 1 \r\n\r\nC2: 0 00001111 1 \r\n"
              "\r\nC1: 0 11001100 1 \r\n\r\nC2: 0 00110011 1 \r\n");
}

TEST(Rs232DuplexTest, HeaderAndTooLittle) {
    Bench b;
    b.settings.decoderShowHeader = 1;
    b.select(kSerialDuplex);
    b.logicBuffer.setSample(10, 2);
    EXPECT_EQ(b.run(), "");
    EXPECT_EQ(b.decoders.lastDecoderResult, 1);

    Wave a(100), r(100);
    a.idle(3).uart(0x31).idle(3);
    r.idle(10);
    b.put(a, 0);
    b.put(r, 1);
    b.param(ParamListId::P4, 0) = 10000;
    EXPECT_EQ(b.run(), "; RS232 duplex decoder\r\n;Baudrate=10000\r\n\r\nC1: 31 ");
    EXPECT_EQ(b.decoders.lastDecoderResult, 0);
}

TEST(Rs232DecoderTest, RecordingStartingInsideACharacter) {
    // The recording begins in the middle of a character, line low: nothing is framed until the
    // line is back at its stop level, so the next characters decode whole.
    Wave w(104.1666);
    w.uart(0x80).idle(3).text("AB");
    const std::size_t cut = 400;  // inside the data bits, which are low here
    std::vector<std::uint8_t> levels(w.levels.begin() + cut, w.levels.end());
    ASSERT_EQ(levels[0], 0);
    for (std::uint32_t baud : {9600u, 0u}) {
        SCOPED_TRACE(baud);
        Bench b;
        b.param(ParamListId::P3, 0) = baud;
        b.putLine(levels, 0);
        b.select(kSerialAsync);
        const std::string out = b.run();
        EXPECT_EQ(out.substr(out.find("\r\n") + 2), "41 42 ");
    }
    // The duplex decoder waits the same way on each line.
    Bench d;
    d.param(ParamListId::P4, 0) = 9600;
    d.putLine(levels, 0);
    d.putLine({1}, 1);
    d.select(kSerialDuplex);
    EXPECT_EQ(d.run(), ";Baudrate=9600\r\n\r\nC1: 41 42 ");
}

// The events of both serial decoders at 10 samples a bit: a start edge, each bit read in the
// middle of its bit time (the start bit is place 0), the character from its start edge to its
// stop bit, labelled from four bit times back; a gap where the timeout breaks the line, a lost
// stop bit as a framing error; the duplex decoder's characters carry their line as row.
TEST(SerialDecoders, Events) {
    using K = EventKind;
    std::vector<DecoderEvent> bits = {ev(K::Start, 20, 20, 0)};
    for (std::uint32_t i = 0; i < 10; ++i) {
        const std::uint32_t frame = 0x41u << 1 | 1u << 9;  // start 0, data, stop 1
        bits.push_back(ev(K::Bit, 25 + 10 * i, 25 + 10 * i, frame >> i & 1u, i, 8));
    }
    bits.push_back(ev(K::Character, 20, 115, 0x41, 75, 8));
    struct Case {
        const char* name;
        std::uint32_t chip;
        ParamSet params;
        bool bin;
        std::function<void(Wave&, Wave&)> build;
        std::vector<DecoderEvent> events;
    };
    const std::vector<Case> cases = {
        {"bits",
         kSerialAsync,
         {{0, 100000}},
         true,
         [](Wave& a, Wave&) { a.idle(2).uart(0x41).idle(2); },
         bits},
        {"gap and framing error",
         kSerialAsync,
         {{0, 100000}, {5, 1}},  // a timeout of one character: 100 samples
         false,
         [](Wave& a, Wave&) {
             a.idle(2).uart(0x41).idle(20);
             noStop(a, 0x55).idle(2);
         },
         {ev(K::Start, 20, 20, 0), ev(K::Character, 20, 115, 0x41, 75, 8), ev(K::Gap, 110, 320, 0),
          ev(K::Start, 320, 320, 0), ev(K::Character, 320, 415, 0x55, 375, 8, kEventFramingError)}},
        {"duplex",
         kSerialDuplex,
         {{0, 100000}},
         false,
         [](Wave& a, Wave& b) {
             a.idle(2).uart(0x41).idle(20);
             b.idle(15).uart(0x42).idle(2);
         },
         {ev(K::Character, 20, 115, 0x41, 75, 8), ev(K::Character, 150, 245, 0x42, 205, 8, 0, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        Wave a(10), r(10);
        c.build(a, r);
        b.put(a, 0);
        b.put(r, 1);
        const ParamListId list = c.chip == kSerialAsync ? ParamListId::P3 : ParamListId::P4;
        for (const auto& [i, v] : c.params) b.param(list, i) = v;
        setViews(b, {true, false, false, c.bin});
        b.select(c.chip);
        b.decoders.recordEvents = true;
        const std::string text = b.run();
        EXPECT_EQ(eventLines(b.decoders.events), eventLines(c.events));
        b.decoders.recordEvents = false;
        EXPECT_EQ(b.run(), text);
    }
}

}  // namespace
}  // namespace zf
