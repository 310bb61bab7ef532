/*
 * Checks the simulated signal scenarios by sampling levelsAt and walking nextChangeAfter: every
 * scenario repeats with its period and announces each change, then I2C, UART, SPI, CAN and 1-Wire
 * traffic is decoded bit by bit from the eight line levels and compared with the constants it
 * should carry, and the counter is read directly. Small decoders here, fed by edges and
 * sampleGrid, do the work; one test records I2C through the simulated controller instead of asking
 * the scenario.
 */
#include "device/sim/scenarios.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "device/sim/sim_test_host.h"

namespace zf {
namespace {

using namespace sim_traffic;

// Every scenario but idle is expected to be a TimelineScenario; a failed cast is recorded as a
// failure and yields period 0.
std::uint64_t periodOf(const Scenario& s) {
    const auto* t = dynamic_cast<const TimelineScenario*>(&s);
    EXPECT_NE(t, nullptr);
    return t ? t->periodNs() : 0;
}

struct Edge {
    std::uint64_t t;
    std::uint8_t before;
    std::uint8_t after;
};

// Every change of the lines in mask during [from, to).
std::vector<Edge> edges(const Scenario& s, std::uint8_t mask, std::uint64_t from,
                        std::uint64_t to) {
    std::vector<Edge> out;
    std::uint8_t cur = s.levelsAt(from);
    // cur follows every change, even ones outside mask, so before always holds the levels just
    // before t.
    for (std::uint64_t t = s.nextChangeAfter(from); t < to; t = s.nextChangeAfter(t)) {
        const std::uint8_t next = s.levelsAt(t);
        if ((next ^ cur) & mask) out.push_back({t, cur, next});
        cur = next;
    }
    return out;
}

std::string hex(std::uint8_t b) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b);
    return buf;
}

TEST(Scenarios, RepeatWithTheirPeriodAndReportEveryChange) {
    for (std::string_view name : scenarioNames()) {
        SCOPED_TRACE(std::string(name));
        auto s = makeScenario(name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name(), name);
        if (name == "idle") {
            // The one scenario without traffic: nothing ever changes.
            EXPECT_EQ(s->nextChangeAfter(0), Scenario::kNever);
            EXPECT_EQ(s->levelsAt(123456789), s->levelsAt(0));
            continue;
        }
        const std::uint64_t period = periodOf(*s);
        ASSERT_GT(period, 0u);
        // Sampled on a fine grid, levels only change where nextChangeAfter says.
        const std::uint64_t step = 500;
        std::uint64_t nextChange = s->nextChangeAfter(3 * period - 7);
        std::uint8_t prev = s->levelsAt(3 * period - 7);
        for (std::uint64_t t = 3 * period - 7 + step; t < 4 * period + 1000; t += step) {
            const std::uint8_t cur = s->levelsAt(t);
            EXPECT_EQ(cur, s->levelsAt(t - 3 * period));
            if (cur != prev) {
                // A change seen between two samples must have been announced inside (t - step, t];
                // a change that reverts within one step can't be seen, so only this direction is
                // checked.
                ASSERT_LE(nextChange, t);
                ASSERT_GT(nextChange, t - step);
            }
            while (nextChange <= t) nextChange = s->nextChangeAfter(nextChange);
            prev = cur;
        }
    }
}

TEST(Scenarios, TimelineWrapsToItsFirstChange) {
    TimelineScenario s("t", {{0, 0x01}, {10, 0x03}}, 100);
    EXPECT_EQ(s.levelsAt(5), 0x01);
    EXPECT_EQ(s.levelsAt(10), 0x03);
    EXPECT_EQ(s.levelsAt(105), 0x01);
    EXPECT_EQ(s.nextChangeAfter(10), 100u);  // back to 0x01 at the wrap
    EXPECT_EQ(s.nextChangeAfter(100), 110u);
    TimelineScenario flat("f", {{0, 0x5A}}, 100);
    EXPECT_EQ(flat.nextChangeAfter(0), Scenario::kNever);
    TimelineScenario same("s", {{0, 0x01}, {10, 0x03}, {20, 0x01}}, 100);
    EXPECT_EQ(same.nextChangeAfter(20), 110u);  // the wrap is no change here
}

// ---- I2C ------------------------------------------------------------------------------------

// Tokens "S", "P" and bytes "A0+" (ACK) / "A0-" (NACK), read from SCL = bit 0, SDA = bit 1 on
// a sample grid. SDA changing while SCL is high is START or STOP; bits are read at SCL rising.
std::string decodeI2c(const std::vector<std::uint8_t>& samples) {
    std::string out;
    int bits = 0;
    unsigned value = 0;
    // Neighbouring samples are compared; if both lines moved between them, their order is lost and
    // decoding stops.
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const bool scl0 = samples[i - 1] & 1, scl1 = samples[i] & 1;
        const bool sda0 = samples[i - 1] & 2, sda1 = samples[i] & 2;
        if (scl0 != scl1 && sda0 != sda1) return out + " <both lines changed at once>";
        // SDA falling while SCL stays high gives S, rising gives P; either one discards a partial
        // byte.
        if (scl0 && scl1 && sda0 != sda1) {
            out += sda1 ? " P" : " S";
            bits = 0;
            value = 0;
        } else if (!scl0 && scl1) {
            // The first eight SCL rises shift data in MSB first; the ninth reads the acknowledge,
            // low SDA printed as + and high as -.
            if (bits < 8) {
                value = (value << 1) | (sda1 ? 1u : 0u);
                ++bits;
            } else {
                out += " " + hex(static_cast<std::uint8_t>(value)) + (sda1 ? "-" : "+");
                bits = 0;
                value = 0;
            }
        }
    }
    return out;
}

std::string expectedI2c() {
    // A write to A0 of 10 and kI2cData, a NACKed A0 between stops, then A0 with 10 and a repeated
    // start to A1 reading the data back with its last byte NACKed, then a one-byte read of FF.
    std::string e = " S A0+ 10+";
    for (std::uint8_t d : kI2cData) e += " " + hex(d) + "+";
    e += " P S A0- P S A0+ 10+ S A1+";
    for (std::size_t i = 0; i < kI2cData.size(); ++i)
        e += " " + hex(kI2cData[i]) + (i + 1 < kI2cData.size() ? "+" : "-");
    e += " P S A1+ FF- P";
    return e;
}

std::vector<std::uint8_t> sampleGrid(const Scenario& s, std::uint64_t from, std::uint64_t step,
                                     std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = s.levelsAt(from + i * step);
    return v;
}

TEST(ScenarioI2c, EepromTrafficIsWellFormed) {
    auto s = makeScenario("i2c-eeprom");
    const std::uint64_t period = periodOf(*s);
    // At 250 ns per sample, period / 250 samples span one period from time 0.
    EXPECT_EQ(decodeI2c(sampleGrid(*s, 0, 250, period / 250)), expectedI2c());
    // Standard-mode timing: SCL high at least 4.0 us and low at least 4.7 us; only SCL and SDA
    // move.
    std::uint64_t last = 0;
    for (const Edge& e : edges(*s, 0x01, 0, period)) {
        if (last != 0) {
            // An edge to high ends a low phase, so the gap since the previous SCL edge must be at
            // least 4700 ns; an edge to low ends a high phase, needing 4000 ns.
            EXPECT_GE(e.t - last, (e.after & 1) ? 4700u : 4000u) << e.t;
        }
        last = e.t;
    }
    // Mask 0xFC covers every line but SCL and SDA.
    EXPECT_TRUE(edges(*s, 0xFC, 0, period).empty());
}

TEST(ScenarioI2c, RecordedThroughTheControllerDecodes) {
    simtest::Host h("default");
    ASSERT_EQ(h.open(), 0);
    // The same request as in the link test: command 0xA3, four bytes, then 1000000 and 32768 as
    // little-endian words.
    h.send(simtest::cat({{0xA3, 0x00, 0xFF, 0x00, 0x00}, simtest::le32(1000000),
                         simtest::le32(32768)}));
    const simtest::Frame f = h.reply();
    ASSERT_EQ(f.data.size(), 32768u);
    // The reply comes newest sample first, so it is reversed into time order before decoding.
    std::vector<std::uint8_t> timeOrder(f.data.rbegin(), f.data.rend());
    const std::string text = decodeI2c(timeOrder);
    // 32.8 ms holds several whole periods.
    EXPECT_NE(text.find(expectedI2c()), std::string::npos) << text;
}

// ---- UART -----------------------------------------------------------------------------------

TEST(ScenarioUart, TextAt9600Baud8N1) {
    auto s = makeScenario("uart");
    const std::uint64_t period = periodOf(*s);
    // One bit in ns: about 104167 at 9600 baud.
    const double bit = 1e9 / kUartBaud;
    std::string text;
    std::uint64_t t = 0;
    while (true) {
        // Find the start bit: a falling edge on C1.
        std::uint64_t fall = Scenario::kNever;
        for (std::uint64_t c = s->nextChangeAfter(t); c < period; c = s->nextChangeAfter(c)) {
            // A change counts as a start bit only when C1 was high one ns earlier and is low now.
            if (!(s->levelsAt(c) & 1) && (s->levelsAt(c - 1) & 1)) {
                fall = c;
                break;
            }
        }
        if (fall == Scenario::kNever) break;
        auto at = [&](double bits) {
            return (s->levelsAt(fall + static_cast<std::uint64_t>(bits * bit)) & 1) != 0;
        };
        ASSERT_FALSE(at(0.5));  // start bit
        unsigned c = 0;
        // Data bits are read at their middles, least significant first, 1.5 to 8.5 bit times after
        // the falling edge.
        for (int k = 0; k < 8; ++k) c |= (at(1.5 + k) ? 1u : 0u) << k;
        ASSERT_TRUE(at(9.5)) << "stop bit of character " << text.size();
        text += static_cast<char>(c);
        // Every edge inside the character lies on the bit grid of its start bit.
        for (const Edge& e : edges(*s, 0x01, fall, fall + static_cast<std::uint64_t>(10 * bit))) {
            const double k = static_cast<double>(e.t - fall) / bit;
            EXPECT_NEAR(k, std::round(k), 1e-4);
        }
        // The next search starts inside the stop bit, so the next falling edge found is the next
        // start bit.
        t = fall + static_cast<std::uint64_t>(9.5 * bit);
    }
    EXPECT_EQ(text, kUartText);
    // Only C1 moves.
    EXPECT_TRUE(edges(*s, 0xFE, 0, period).empty());
}

// ---- SPI ------------------------------------------------------------------------------------

struct SpiTransfer {
    std::vector<std::uint8_t> mosi, miso;
};

TEST(ScenarioSpi, EepromCommandsInMode0) {
    auto s = makeScenario("spi-eeprom");
    const std::uint64_t period = periodOf(*s);
    std::vector<SpiTransfer> got;
    SpiTransfer cur;
    int bits = 0;
    unsigned mo = 0, mi = 0;
    std::uint8_t prev = s->levelsAt(0);
    // Every 500 ns: bit 0 is CS, active low, bit 1 SCK, bit 2 MOSI and bit 3 MISO, the last two
    // read on SCK rising while CS is low.
    for (std::uint64_t t = 500; t < period; t += 500) {
        const std::uint8_t v = s->levelsAt(t);
        const bool cs0 = prev & 1, cs1 = v & 1;
        // CS falling opens a transfer; in mode 0, SCK must already be low.
        if (cs0 && !cs1) {
            EXPECT_FALSE(v & 2) << "SCK must idle low when CS falls";
            cur = {};
            bits = 0;
        }
        if (!cs1 && !(prev & 2) && (v & 2)) {
            mo = (mo << 1) | ((v >> 2) & 1);
            mi = (mi << 1) | ((v >> 3) & 1);
            if (++bits == 8) {
                cur.mosi.push_back(static_cast<std::uint8_t>(mo));
                cur.miso.push_back(static_cast<std::uint8_t>(mi));
                bits = 0;
                mo = mi = 0;
            }
        }
        // CS rising closes the transfer, which must end on a byte boundary.
        if (!cs0 && cs1) {
            EXPECT_EQ(bits, 0) << "CS rose inside a byte";
            got.push_back(cur);
        }
        prev = v;
    }
    const std::vector<SpiTransfer> want = {
        {{0x06}, {0xFF}},
        {{0x02, kSpiAddress, kSpiData[0], kSpiData[1], kSpiData[2], kSpiData[3]},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{0x05, 0x00}, {0xFF, 0x03}},
        {{0x05, 0x00}, {0xFF, 0x00}},
        {{0x03, kSpiAddress, 0, 0, 0, 0},
         {0xFF, 0xFF, kSpiData[0], kSpiData[1], kSpiData[2], kSpiData[3]}},
    };
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].mosi, want[i].mosi);
        EXPECT_EQ(got[i].miso, want[i].miso);
    }
}

// ---- CAN ------------------------------------------------------------------------------------

// CRC-15 by long division of the message times x^15 by x^15+x^14+x^10+x^8+x^7+x^4+x^3+1.
std::uint16_t crc15ByDivision(std::vector<int> bits) {
    const int poly[16] = {1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};  // x^15 .. x^0
    // The 15 appended zeros multiply the message by x^15; after each leading 1 is cancelled by XOR
    // with the 16 coefficients, the last 15 bits are the remainder.
    bits.insert(bits.end(), 15, 0);
    for (std::size_t i = 0; i + 15 < bits.size(); ++i)
        if (bits[i])
            for (int k = 0; k < 16; ++k) bits[i + static_cast<std::size_t>(k)] ^= poly[k];
    std::uint16_t r = 0;
    for (std::size_t i = bits.size() - 15; i < bits.size(); ++i)
        r = static_cast<std::uint16_t>((r << 1) | bits[i]);
    return r;
}

struct CanFrame {
    std::uint16_t id = 0;
    std::vector<std::uint8_t> data;
    int stuffBits = 0;
};

TEST(ScenarioCan, FramesHaveStuffingAndValidCrc) {
    auto s = makeScenario("can");
    const std::uint64_t period = periodOf(*s);
    // Integer ns per bit; every bit is sampled at its middle, bitNs / 2 after its start.
    const std::uint64_t bitNs = 1000000000ull / kCanBitRate;
    std::vector<CanFrame> frames;
    std::uint64_t t = 0;
    for (int guard = 0; guard < 10; ++guard) {
        std::uint64_t sof = s->nextChangeAfter(t);
        while (sof < period && (s->levelsAt(sof) & 1)) sof = s->nextChangeAfter(sof);
        if (sof >= period) break;
        // Idle before SOF: at least 11 recessive bits.
        ASSERT_TRUE(edges(*s, 0x01, sof > 11 * bitNs ? sof - 11 * bitNs : 0, sof).empty());
        std::uint64_t k = 0;
        // raw samples bit k at its middle and moves k on, so every read, stuff bits included,
        // advances the position.
        auto raw = [&] { return (s->levelsAt(sof + k++ * bitNs + bitNs / 2) & 1) != 0; };
        int run = 0;
        bool last = false;
        CanFrame f;
        std::vector<int> crcInput;
        auto bit = [&] {
            const bool b = raw();
            // run counts equal bits in a row; after the fifth, the next raw bit is a stuff bit
            // that must differ, is left out of the field and the CRC input, and starts a new run
            // of one.
            run = (run > 0 && b == last) ? run + 1 : 1;
            last = b;
            if (run == 5) {
                const bool stuff = raw();
                EXPECT_NE(stuff, b) << "six equal bits";
                ++f.stuffBits;
                last = stuff;
                run = 1;
            }
            return b;
        };
        auto field = [&](int n, bool toCrc) {
            unsigned v = 0;
            for (int i = 0; i < n; ++i) {
                const bool b = bit();
                if (toCrc) crcInput.push_back(b);
                v = (v << 1) | (b ? 1u : 0u);
            }
            return v;
        };
        // Fields through the data feed the CRC input; the CRC field is destuffed too but not fed
        // back in.
        EXPECT_EQ(field(1, true), 0u);  // SOF
        f.id = static_cast<std::uint16_t>(field(11, true));
        EXPECT_EQ(field(3, true), 0u);  // RTR, IDE, r0
        const unsigned dlc = field(4, true);
        ASSERT_LE(dlc, 8u);
        for (unsigned i = 0; i < dlc; ++i)
            f.data.push_back(static_cast<std::uint8_t>(field(8, true)));
        const unsigned crc = field(15, false);
        EXPECT_EQ(crc, crc15ByDivision(crcInput));
        // Delimiters, ACK and EOF lie past the stuffed part, so they are read raw.
        EXPECT_TRUE(raw());   // CRC delimiter
        EXPECT_FALSE(raw());  // ACK slot
        EXPECT_TRUE(raw());   // ACK delimiter
        for (int i = 0; i < 7; ++i) EXPECT_TRUE(raw()) << "EOF";
        frames.push_back(f);
        t = sof + k * bitNs;
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].id, kCanId1);
    EXPECT_EQ(frames[0].data, std::vector<std::uint8_t>(kCanData1.begin(), kCanData1.end()));
    EXPECT_EQ(frames[1].id, kCanId2);
    EXPECT_EQ(frames[1].data, std::vector<std::uint8_t>(kCanData2.begin(), kCanData2.end()));
    EXPECT_GT(frames[1].stuffBits, 2);
}

// ---- 1-Wire ---------------------------------------------------------------------------------

TEST(ScenarioOneWire, ResetPresenceAndRomBytes) {
    auto s = makeScenario("onewire");
    const std::uint64_t period = periodOf(*s);
    std::vector<std::vector<std::uint8_t>> transactions;
    std::vector<std::uint8_t> cur;
    int bits = 0;
    unsigned value = 0;
    bool expectPresence = false;
    std::uint64_t riseAt = 0;
    std::uint64_t fallAt = 0;
    // Only bit 0 is watched; times are in ns, so 480000 is 480 µs.
    for (const Edge& e : edges(*s, 0x01, 0, period)) {
        if (!(e.after & 1)) {
            fallAt = e.t;
            // After a reset the line must fall again, for presence, 15 to 60 µs after it was
            // released.
            if (expectPresence) {
                const std::uint64_t wait = e.t - riseAt;
                EXPECT_GE(wait, 15000u);
                EXPECT_LE(wait, 60000u);
            }
            continue;
        }
        const std::uint64_t low = e.t - fallAt;
        riseAt = e.t;
        // A low of at least 480 µs is a reset: it closes the running transaction and expects a
        // presence pulse next.
        if (low >= 480000) {
            if (!cur.empty()) transactions.push_back(cur);
            cur.clear();
            bits = 0;
            value = 0;
            expectPresence = true;
        } else if (expectPresence) {
            EXPECT_GE(low, 60000u);
            EXPECT_LE(low, 240000u);
            expectPresence = false;
        } else {
            ASSERT_GE(low, 1000u);
            ASSERT_LE(low, 120000u);
            // A low under 15 µs reads as 1, a longer one as 0, and bits fill each byte least
            // significant first.
            value |= (low < 15000 ? 1u : 0u) << bits;
            if (++bits == 8) {
                cur.push_back(static_cast<std::uint8_t>(value));
                bits = 0;
                value = 0;
            }
        }
    }
    if (!cur.empty()) transactions.push_back(cur);
    ASSERT_EQ(transactions.size(), 2u);
    // 0x33 followed by eight ROM bytes: kOneWireRomBody and a trailing CRC byte.
    ASSERT_EQ(transactions[0].size(), 9u);
    EXPECT_EQ(transactions[0][0], 0x33);
    for (std::size_t i = 0; i < kOneWireRomBody.size(); ++i)
        EXPECT_EQ(transactions[0][1 + i], kOneWireRomBody[i]);
    // The CRC-8 over all 8 ROM bytes, its own included, leaves no remainder.
    unsigned crc = 0;
    for (std::size_t i = 1; i < 9; ++i) {
        for (int b = 0; b < 8; ++b) {
            const unsigned in = (transactions[0][i] >> b) & 1;
            const unsigned fb = (crc ^ in) & 1;
            crc >>= 1;
            if (fb) crc ^= 0x8C;  // x^8 + x^5 + x^4 + 1, reflected
        }
    }
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(transactions[1], (std::vector<std::uint8_t>{0xCC, 0x44}));
}

// ---- counter --------------------------------------------------------------------------------

TEST(ScenarioCounter, CountsOnAllEightLines) {
    auto s = makeScenario("counter");
    for (std::uint64_t k = 0; k < 600; ++k)
        ASSERT_EQ(s->levelsAt(k * kCounterStepNs + kCounterStepNs / 2), k % 256) << k;
}

}  // namespace
}  // namespace zf
