#include "decoders/onewire_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "decoder_bench.h"
#include "event_lines.h"

namespace zf {
namespace {

constexpr std::uint32_t kCapture = DecoderBench::kCapacity;
constexpr std::uint32_t kDallas = 47;

// The data line timed in microseconds at a given sample rate; it idles high.
class Line {
public:
    explicit Line(double sampleRate) : perUs_(sampleRate / 1e6) {}

    Line& hold(bool high, double us) {
        t_ += us * perUs_;
        const auto until = static_cast<std::size_t>(std::llround(t_));
        while (levels.size() < until) levels.push_back(high ? 1 : 0);
        return *this;
    }
    Line& high(double us) { return hold(true, us); }
    Line& low(double us) { return hold(false, us); }
    // Reset pulse, the device's presence pulse after waitUs, and the recovery time.
    Line& reset(double presenceUs = 120, double waitUs = 30) {
        return low(500).high(waitUs).low(presenceUs).high(300);
    }
    // A write-1 slot holds the line low briefly, a write-0 slot most of the slot.
    Line& bit(bool one) { return one ? low(6).high(64) : low(60).high(10); }
    Line& byte(unsigned value) {
        for (int i = 0; i < 8; ++i) bit((value >> i & 1) != 0);
        return *this;
    }

    std::vector<std::uint8_t> levels;

private:
    double perUs_;
    double t_ = 0;
};

struct Bench : DecoderBench {
    Bench() {
        settings.viewHex = 1;
        select(kDallas);
    }
    // The line on channel 1, held at its last level to the end of the buffer.
    void put(const Line& line) { putLine(line.levels, 0); }
};

TEST(OneWireDecoderTest, Decoding) {
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::function<void(Line&)> build;
        bool hex, ascii, bin, header;
        int result;
        const char* expected;
    };
    const Case cases[] = {
        {"reset, presence, skip ROM, convert", 1000000,
         [](Line& l) { l.high(100).reset().byte(0xCC).byte(0x44).high(100); }, true, false,
         false, false, 0, "\r\nRESET\r\nPRESENCE\r\n CC\r\n 44\r\n"},
        {"header", 1000000, [](Line& l) { l.high(100).reset().byte(0x33).high(100); }, true,
         false, false, true, 0,
         "; Vantix DALLAS 1-WIRE decoder\r\n\r\nRESET\r\nPRESENCE\r\n 33\r\n"},
        {"lowest usable rate", 100000,
         [](Line& l) { l.high(100).reset().byte(0xCC).byte(0x44).high(100); }, true, false,
         false, false, 0, "\r\nRESET\r\nPRESENCE\r\n CC\r\n 44\r\n"},
        {"highest rate", 2700000,
         [](Line& l) { l.high(100).reset().byte(0xF0).high(100); }, true, false, false, false,
         0, "\r\nRESET\r\nPRESENCE\r\n F0\r\n"},
        {"hex and ASCII", 1000000, [](Line& l) { l.high(100).byte(0x41).byte(0x0A).high(100); },
         true, true, false, false, 0, " 41 A\r\n 0A\r\n"},
        {"bits only", 1000000, [](Line& l) { l.high(100).byte(0xCC).high(100); }, false, false,
         true, false, 0, "00110011\r\n"},
        {"bits and hex", 1000000, [](Line& l) { l.high(100).byte(0xCC).high(100); }, true,
         false, true, false, 0, "00110011 CC\r\n"},
        {"a 100 us slot fits nothing", 1000000,
         [](Line& l) { l.high(100).reset().low(100).high(20).byte(0x44).high(100); }, true,
         false, false, false, 0, "\r\nRESET\r\nPRESENCE\r\n?\r\n 44\r\n"},
        {"presence too short, then bytes", 1000000,
         [](Line& l) { l.high(100).reset(20).high(100).byte(0xCC).high(100); }, true, false,
         false, false, 0, "\r\nRESET\r\n?\r\n CC\r\n"},
        {"presence too late is no presence", 1000000,
         [](Line& l) { l.high(100).reset(120, 70).byte(0x55).high(100); }, true, false, false,
         false, 0, "\r\nRESET\r\n?\r\n 55\r\n"},
        {"a reset while presence is awaited", 1000000,
         [](Line& l) { l.high(100).low(500).high(30).low(500).high(100); }, true, false, false,
         false, 0, "\r\nRESET\r\n?\r\n"},
        // Read slots of a busy device (it holds each slot low), with a 1 us spike in the
        // recovery of every slot: the spikes come sooner than any slot can and add no bit.
        {"spikes inside slots", 1000000,
         [](Line& l) {
             l.high(100).byte(0x44);
             for (int i = 0; i < 8; ++i) l.low(30).high(10).low(1).high(29);
             l.byte(0x55).high(100);
         },
         true, false, false, false, 0, " 44\r\n 00\r\n 55\r\n"},
        {"a reset right after a slot is no spike", 1000000,
         [](Line& l) { l.high(100).byte(0xCC).low(6).high(20).reset().byte(0x44).high(100); },
         true, false, false, false, 0, " CC\r\n\r\nRESET\r\nPRESENCE\r\n 44\r\n"},
        {"sample rate too low", 99999, [](Line& l) { l.high(100).reset().byte(0xCC); }, true,
         false, false, false, 1, "Error: Sample Speed too low\r\n"},
        {"sample rate too low, with header", 50000, [](Line& l) { l.high(100).reset(); }, true,
         false, false, true, 1,
         "; Vantix DALLAS 1-WIRE decoder\r\nError: Sample Speed too low\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.settings.logicRate = c.rate;
        Line line(c.rate);
        c.build(line);
        b.put(line);
        b.settings.viewHex = c.hex;
        b.settings.viewAscii = c.ascii;
        b.settings.viewBin = c.bin;
        b.settings.decoderShowHeader = c.header;
        EXPECT_EQ(b.run(), c.expected);
        EXPECT_EQ(b.decoders.lastDecoderResult, c.result);
    }
}

TEST(OneWireDecoderTest, Remarks) {
    Bench b;
    b.settings.showRemarks = 1;
    Line line(1e6);
    line.high(100).reset().byte(0xCC).high(100).low(100).high(100);
    b.put(line);
    b.run();
    EXPECT_EQ(b.logicBuffer.remarkText(350), "R");  // the middle of the reset pulse
    // The byte three samples before the rise that ends its last slot (1540 + 6).
    EXPECT_EQ(b.logicBuffer.remarkText(1543), "CCH");

    b.settings.viewBin = 1;
    b.run();
    EXPECT_EQ(b.logicBuffer.remarkText(1546), "1");
    EXPECT_EQ(b.logicBuffer.remarkText(1110), "0");  // first slot: 1050 + 60
    EXPECT_EQ(b.logicBuffer.remarkText(1543), "");
    EXPECT_EQ(b.logicBuffer.remarkText(1810), "?");  // the 100 us slot
}

TEST(OneWireDecoderTest, Boundaries) {
    // A slot at the very end of the buffer, a start at the end, a disabled data channel.
    Bench b;
    Line line(1e6);
    line.high(kCapture - 50).low(6).high(20).low(60);
    b.put(line);
    b.logicBuffer.setSample(kCapture - 1, 1);
    EXPECT_EQ(b.run(), "");
    EXPECT_EQ(b.run(kCapture), "");
    Line bytes(1e6);
    bytes.high(100).byte(0x41).high(100);
    b.put(bytes);
    EXPECT_EQ(b.run(), " 41\r\n");
    b.channels[0].enabled = 0;
    EXPECT_EQ(b.run(), "");
    EXPECT_EQ(b.decoders.lastDecoderResult, 0);
}

TEST(OneWireDecoderTest, HostileCaptures) {
    std::uint32_t seed = 99;
    auto rnd = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    const std::uint32_t rates[] = {100000, 1000000, 0xFFFFFFFF};
    for (int round = 0; round < 24; ++round) {
        Bench b;
        std::uint8_t v = 0;
        for (std::uint32_t p = 0; p < kCapture; ++p) {
            if (rnd() % (round % 2 ? 3 : 90) == 0) v = static_cast<std::uint8_t>(rnd());
            b.logicBuffer.setSample(p, v);
        }
        b.settings.logicRate = rates[round % 3];
        b.settings.viewBin = round % 4 == 0;
        b.settings.viewAscii = 1;
        b.settings.showRemarks = 1;
        b.decoders.channelTable[0].channel = round % 5 == 0 ? -4 : 0;
        b.run(round % 6 == 0 ? kCapture - 3 : 0);
        EXPECT_EQ(b.decoders.lastDecoderResult, 0);
    }
}

// The events of the 1-Wire decoder: reset and presence pulses from fall to rise, each slot's bit,
// each byte from its first slot's fall to its last slot's rise, labelled three samples before
// that. After a reset the first byte is a ROM command; after Skip ROM (CC) a function command
// follows. A byte seen without a reset before it is plain data.
TEST(OneWireDecoderTest, Events) {
    using K = EventKind;
    struct Case {
        const char* name;
        bool bin;
        std::function<void(Line&)> build;
        std::vector<DecoderEvent> events;
    };
    // 0x41 from 100, slots of 70 us: a 1 rises after 6 us, a 0 after 60.
    std::vector<DecoderEvent> bits;
    for (std::uint32_t i = 0; i < 8; ++i) {
        const std::uint32_t one = (0x41u >> i) & 1u;
        bits.push_back(ev(K::Bit, 100 + 70 * i, 100 + 70 * i + (one ? 6 : 60), one, i, 1));
    }
    bits.push_back(ev(K::Byte, 100, 650, 0x41, 647, 8));
    const std::vector<Case> cases = {
        {"reset, commands, a pulse that fits no slot",
         false,
         [](Line& l) { l.high(100).reset().byte(0xCC).byte(0x44).high(100).low(100).high(100); },
         {ev(K::Reset, 100, 600, 0), ev(K::Presence, 630, 750, 0),
          ev(K::Command, 1050, 1546, 0xCC, 1543, 8), ev(K::Command, 1610, 2160, 0x44, 2157, 8),
          ev(K::Violation, 2370, 2370, 0)}},
        {"bits of a data byte", true, [](Line& l) { l.high(100).byte(0x41).high(100); }, bits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        Line line(1e6);
        c.build(line);
        b.put(line);
        b.settings.viewBin = c.bin;
        b.decoders.recordEvents = true;
        const std::string text = b.run();
        EXPECT_EQ(eventLines(b.decoders.events), eventLines(c.events));
        b.decoders.recordEvents = false;
        EXPECT_EQ(b.run(), text);
    }
}

}  // namespace
}  // namespace zf
