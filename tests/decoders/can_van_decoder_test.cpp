#include "decoders/can_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "decoder_bench.h"
#include "decoders/van_decoder.h"
#include "event_lines.h"

namespace zf {
namespace {

constexpr std::uint32_t kCan = 49;
constexpr std::uint32_t kVan = 50;
constexpr std::uint32_t kRate = DecoderBench::kRate;

using Bench = SelectedBench;

using Bits = std::vector<int>;

Bits msb(std::uint64_t value, unsigned n) {
    Bits b;
    for (unsigned i = 0; i < n; ++i) b.push_back(static_cast<int>((value >> (n - 1 - i)) & 1u));
    return b;
}

Bits operator+(Bits a, const Bits& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// CRC-15 as the remainder of a polynomial division, written independently of the decoder's
// shift register: the register's start value is folded into the first 15 message bits.
std::uint32_t crc15(const Bits& message, std::uint32_t generator, std::uint32_t init) {
    Bits a = message;
    for (unsigned i = 0; i < 15 && i < a.size(); ++i) a[i] ^= (init >> (14 - i)) & 1;
    a.resize(a.size() + 15, 0);
    const Bits g = Bits{1} + msb(generator, 15);
    for (std::size_t i = 0; i + 15 < a.size(); ++i)
        if (a[i])
            for (std::size_t j = 0; j < 16; ++j) a[i + j] ^= g[j];
    std::uint32_t r = 0;
    for (std::size_t i = a.size() - 15; i < a.size(); ++i)
        r = r << 1 | static_cast<std::uint32_t>(a[i]);
    return r;
}

// --- CAN ---

constexpr std::size_t kCanBit = 10;  // samples per bit at 100 kbit/s

Bits canStandard(std::uint32_t id, int rtr, std::uint32_t dlc,
                 const std::vector<std::uint8_t>& data) {
    Bits b = Bits{0} + msb(id, 11) + Bits{rtr, 0, 0} + msb(dlc, 4);
    for (std::uint8_t d : data) b = b + msb(d, 8);
    return b;
}

Bits canExtended(std::uint32_t id, std::uint32_t id2, int rtr, std::uint32_t dlc,
                 const std::vector<std::uint8_t>& data) {
    Bits b = Bits{0} + msb(id, 11) + Bits{1, 1} + msb(id2, 18) + Bits{rtr, 0, 0} + msb(dlc, 4);
    for (std::uint8_t d : data) b = b + msb(d, 8);
    return b;
}

// The frame on the wire: content and CRC stuffed, then delimiter, acknowledge and end of frame.
// flip: a content bit inverted after the CRC was computed.
Bits canWire(const Bits& content, int flip = -1, int* stuffBits = nullptr) {
    const std::uint32_t crc = crc15(content, 0x4599, 0);
    Bits sent = content;
    if (flip >= 0) sent[static_cast<std::size_t>(flip)] ^= 1;
    return canStuff(sent + msb(crc, 15), stuffBits) + Bits{1, 0, 1} + Bits(7, 1);
}

// Line levels: 30 idle bits, the bits, 10 idle bits.
std::vector<std::uint8_t> line(const Bits& bits, std::size_t perBit, std::size_t idle = 30) {
    std::vector<std::uint8_t> s(idle * perBit, 1);
    for (int bit : bits) s.insert(s.end(), perBit, static_cast<std::uint8_t>(bit));
    s.insert(s.end(), 10 * perBit, 1);
    return s;
}

std::string hex4(std::uint32_t v) {
    char t[8];
    std::snprintf(t, sizeof t, "%04X", v);
    return t;
}

std::string canText(const std::string& fields, const Bits& content,
                    const std::string& crcTail = " OK") {
    return fields + "\r\nCRC:" + hex4(crc15(content, 0x4599, 0)) + " " + crcTail +
           "\r\nCRCDEL:1 \r\nACK:1 \r\nEND:7F \r\n";
}

TEST(CanDecoderTest, Frames) {
    const Bits std123 = canStandard(0x123, 0, 1, {0x41});
    const Bits ext = canExtended(0x123, 0x2ABCD, 0, 2, {0x01, 0x02});
    const Bits remote = canStandard(0x7F0, 1, 2, {});
    const Bits long8 = canStandard(0x0F0, 0, 12, {1, 2, 3, 4, 5, 6, 7, 8});
    const Bits extLong = canExtended(0x001, 0x00001, 0, 15, {1, 2, 3, 4, 5, 6, 7, 8});
    const Bits empty = canStandard(0x555, 0, 0, {});
    const std::string stdFields =
        "\r\nSTART:0 \r\nID:123 \r\nSRR:0 \r\nIDE:0 \r\nCTRL:01  [Dsize=1]\r\nDATA:41 ";
    struct Case {
        const char* what;
        Bits content;
        int flip;
        std::string text;
    };
    const Case cases[] = {
        {"standard data frame", std123, -1, canText(stdFields, std123)},
        {"extended frame", ext, -1,
         canText("\r\nSTART:0 \r\nID:123 \r\nSRR:1 \r\nIDE:1 EXT! \r\nID2:2ABCD \r\nRTR:0 "
                 "\r\nCTRL:02  [Dsize=2]\r\nDATA:01 02 ",
                 ext)},
        {"remote frame skips the data", remote, -1,
         canText("\r\nSTART:0 \r\nID:7F0 \r\nSRR:1 \r\nIDE:0 \r\nCTRL:02  REMOTE  [Dsize=0]",
                 remote)},
        {"no data", empty, -1,
         canText("\r\nSTART:0 \r\nID:555 \r\nSRR:0 \r\nIDE:0 \r\nCTRL:00  [Dsize=0]", empty)},
        {"length code 12 reads 8 bytes", long8, -1,
         canText("\r\nSTART:0 \r\nID:0F0 \r\nSRR:0 \r\nIDE:0 \r\nCTRL:0C ? [Dsize=8]"
                 "\r\nDATA:01 02 03 04 05 06 07 08 ",
                 long8)},
        {"extended length code 15 reads 8 bytes too", extLong, -1,
         canText("\r\nSTART:0 \r\nID:001 \r\nSRR:1 \r\nIDE:1 EXT! \r\nID2:0001 \r\nRTR:0 "
                 "\r\nCTRL:0F ? [Dsize=8]\r\nDATA:01 02 03 04 05 06 07 08 ",
                 extLong)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int stuffBits = 0;
        Bench b(kCan);
        b.param(0, 100000);
        b.load(line(canWire(c.content, c.flip, &stuffBits), kCanBit));
        EXPECT_GT(stuffBits, 0);  // every fixture goes through the stuffing path
        EXPECT_EQ(b.run(), ";Baudrate=100000\r\n" + c.text);
    }
}

TEST(CanDecoderTest, TwoSamplesPerBitWithShortRecessiveBits) {
    // At 2 samples per bit a slow bus release leaves some recessive bits one sample long. Only falls re-synchronise the clock, so
    // the sampling point stays inside each bit.
    const Bits content = canStandard(0x123, 0, 1, {0x41});
    const Bits wire = canWire(content);
    std::vector<std::uint8_t> s = line(wire, 2);
    const std::size_t first = 30 * 2;
    int shortened = 0;
    for (std::size_t i = 1; i + 1 < wire.size(); ++i) {
        if (wire[i] == 1 && wire[i - 1] == 0 && wire[i + 1] == 0) {
            s[first + 2 * i] = 0;  // the bus releases late: the bit's first sample still dominant
            ++shortened;
        }
    }
    ASSERT_GT(shortened, 2);
    const std::string fields =
        "\r\nSTART:0 \r\nID:123 \r\nSRR:0 \r\nIDE:0 \r\nCTRL:01  [Dsize=1]\r\nDATA:41 ";
    for (const auto& levels : {line(wire, 2), s}) {
        Bench b(kCan);
        b.logicBuffer.setSample(0, 1);
        b.settings.logicRate = 200000;
        b.param(0, 100000);
        b.load(levels);
        EXPECT_EQ(b.run(), ";Baudrate=100000\r\n" + canText(fields, content));
    }
}

TEST(CanDecoderTest, FlippedDataBitGivesTheComputedCrc) {
    const Bits content = canStandard(0x123, 0, 1, {0x41});
    Bits flipped = content;
    flipped[20] ^= 1;  // a data bit: 0x41 becomes 0x01
    Bench b(kCan);
    b.param(0, 100000);
    b.load(line(canWire(content, 20), kCanBit));
    const std::string fields =
        "\r\nSTART:0 \r\nID:123 \r\nSRR:0 \r\nIDE:0 \r\nCTRL:01  [Dsize=1]\r\nDATA:01 ";
    EXPECT_EQ(b.run(),
              ";Baudrate=100000\r\n" +
                  canText(fields, content, "REAL=" + hex4(crc15(flipped, 0x4599, 0)) + "! "));
}

// A recording (or a run) that starts inside a frame: nothing is read until the bus has been
// recessive for eleven bits, so the next frame is the first one shown. Ten recessive bits are
// not enough: the frame after them is taken as the tail of the one cut.
TEST(CanDecoderTest, WaitsForBusIdleBeforeTheFirstFrame) {
    const Bits first = canStandard(0x7A5, 0, 4, {0xFF, 0x00, 0x81, 0x7E});
    const Bits good = canStandard(0x123, 0, 1, {0x41});
    const std::string goodText = canText(
        "\r\nSTART:0 \r\nID:123 \r\nSRR:0 \r\nIDE:0 \r\nCTRL:01  [Dsize=1]\r\nDATA:41 ", good);
    const Bits wire = canWire(first);
    struct Case {
        const char* what;
        std::size_t cutBits;  // of the first frame's wire, from its start
        std::size_t gapBits;  // recessive bits after its end of frame
        std::string text;
    };
    const Case cases[] = {
        {"inside the identifier", 5, 3, goodText},
        {"inside the data", 40, 3, goodText},
        {"at the acknowledge delimiter: 1 + 7 + 3 recessive bits", wire.size() - 8, 3, goodText},
        {"at the end of frame: 7 + 3 recessive bits", wire.size() - 7, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bits tail(wire.begin() + static_cast<std::ptrdiff_t>(c.cutBits), wire.end());
        for (std::uint32_t runStart : {0u, 3u}) {
            Bench b(kCan);
            b.param(0, 100000);
            std::vector<std::uint8_t> s = line(tail + Bits(c.gapBits, 1) + canWire(good), kCanBit);
            // The capture begins where the cut falls (runStart 0), or a run starts there.
            s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(30 * kCanBit - runStart));
            b.load(s);
            EXPECT_EQ(b.run(runStart), ";Baudrate=100000\r\n" + c.text);
        }
    }
}

TEST(CanDecoderTest, StuffErrorThenNextFrame) {
    const Bits good = canStandard(0x123, 0, 1, {0x41});
    // Six dominant bits: START and five ID bits without the stuff bit.
    const Bits bad = Bits(6, 0) + Bits(20, 1);
    Bench b(kCan);
    b.param(0, 100000);
    const std::vector<std::uint8_t> s = line(bad + Bits(10, 1) + canWire(good), kCanBit);
    b.load(s);
    // The line falls at 300; the sixth bit is sampled in its middle.
    const std::string error = "\r\nSTART:0 \r\nID: BSF ERROR[355]!\r\n";
    EXPECT_EQ(b.run(), ";Baudrate=100000\r\n" + error +
                           canText("\r\nSTART:0 \r\nID:123 \r\nSRR:0 \r\nIDE:0 \r\nCTRL:01  "
                                   "[Dsize=1]\r\nDATA:41 ",
                                   good));
    EXPECT_EQ(b.logicBuffer.remarkText(355), "E");
    EXPECT_EQ(b.logicBuffer.remarkText(305), "S");
}

// Where line() puts the frame's own bits, stuff bits skipped: after 30 idle bits of kCanBit
// samples each bit is read in its middle. tail: the unstuffed bits after the CRC.
std::vector<std::uint32_t> canBitPositions(const Bits& stuffed, std::size_t tail) {
    std::vector<std::uint32_t> pos;
    std::uint32_t wire = 0;
    int run = 0, last = -1;
    auto at = [&] {
        return static_cast<std::uint32_t>(30 * kCanBit + kCanBit / 2 + kCanBit * wire++);
    };
    for (int bit : stuffed) {
        pos.push_back(at());
        run = bit == last ? run + 1 : 1;
        last = bit;
        if (run == 5) {
            ++wire;  // the stuff bit
            last = !bit;
            run = 1;
        }
    }
    for (std::size_t i = 0; i < tail; ++i) pos.push_back(at());
    return pos;
}

// The events of the CAN decoder: each field from its first bit to its last, data bytes one by
// one, the CRC with the one computed; a stuff error cuts the field it falls in.
TEST(CanDecoderTest, Events) {
    using K = EventKind;
    const Bits content = canStandard(0x123, 0, 1, {0x41});
    const std::uint32_t crc = crc15(content, 0x4599, 0);
    const std::vector<std::uint32_t> q = canBitPositions(content + msb(crc, 15), 10);
    struct Case {
        const char* name;
        Bits wire;
        std::vector<DecoderEvent> events;
    };
    const std::vector<Case> cases = {
        {"standard data frame",
         canWire(content),
         {ev(K::FrameStart, q[0], q[0], 0, 0, 1), ev(K::Identifier, q[1], q[11], 0x123, 0, 11),
          ev(K::Rtr, q[12], q[12], 0, 0, 1), ev(K::Ide, q[13], q[13], 0, 0, 1),
          ev(K::Control, q[14], q[18], 1, 1, 5), ev(K::Byte, q[19], q[26], 0x41, 0, 8),
          ev(K::Crc, q[27], q[41], crc, crc, 15), ev(K::CrcDelimiter, q[42], q[42], 1, 0, 1),
          ev(K::Ack, q[43], q[44], 1, 0, 2), ev(K::FrameEnd, q[45], q[51], 0x7F, 0, 7)}},
        // Six dominant bits: START and four ID bits, then the bit where a stuff bit belonged.
        {"stuff error",
         Bits(6, 0) + Bits(20, 1),
         {ev(K::FrameStart, 305, 305, 0, 0, 1),
          ev(K::Identifier, 315, 345, 0, 0, 4, kEventIncomplete), ev(K::StuffError, 355, 355, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(kCan);
        b.param(0, 100000);
        b.load(line(c.wire, kCanBit));
        b.decoders.recordEvents = true;
        const std::string text = b.run();
        EXPECT_EQ(eventLines(b.decoders.events), eventLines(c.events));
        b.decoders.recordEvents = false;
        EXPECT_EQ(b.run(), text);
    }
}

TEST(CanDecoderTest, StuffErrorWithTheLineLowToTheEnd) {
    // The wait for a recessive level ends with the run, also when the buffer size setting claims
    // more samples than the buffer holds.
    for (std::uint32_t bufferSize : {4096u, 100000u}) {
        Bench b(kCan, 4096);
        b.settings.bufferSize = bufferSize;
        b.param(0, 100000);
        std::vector<std::uint8_t> s(300, 1);
        s.resize(4096, 0);
        b.load(s);
        EXPECT_EQ(b.run(), ";Baudrate=100000\r\n\r\nSTART:0 \r\nID: BSF ERROR[355]!\r\n");
    }
}

TEST(CanDecoderTest, ViewsAndMeasuredRate) {
    const Bits content = canStandard(0x123, 0, 1, {0x41});
    const std::string crc = hex4(crc15(content, 0x4599, 0));
    Bits wire;
    for (int i = 0; i < 4; ++i) wire = wire + canWire(content) + Bits(5, 1);

    Bench list(kCan);
    list.param(0, 100000);
    list.param(1, 1);
    list.load(line(wire, kCanBit));
    const std::string row = "| 123 | 0 | 0 | 01 | 41 | " + crc + " | 1 \r\n";
    EXPECT_EQ(list.run(),
              ";Baudrate=100000\r\n;| ID |SRR|IDE|CTRL|DATA|CRC|ACK\r\n" + row + row + row + row);

    Bench debug(kCan);
    debug.param(0, 100000);
    debug.decoders.debugMode = true;
    debug.settings.decoderShowHeader = 1;
    debug.load(line(canWire(content), kCanBit));
    const std::string text = debug.run();
    EXPECT_EQ(text.substr(0, 54), "; CAN decoder\r\n;Baudrate=100000\r\n\r\n[00305] START:0 \r\n[");
    EXPECT_NE(text.find("\r\n[00315] ID:123 "), std::string::npos);

    Bench measured(kCan);
    measured.load(line(wire, kCanBit));
    const std::string out = measured.run();
    EXPECT_EQ(out.substr(0, 18), ";Baudrate=100000\r\n");
    EXPECT_NE(out.find("DATA:41 \r\nCRC:" + crc + "  OK"), std::string::npos);
}

TEST(CanDecoderTest, NothingToDecode) {
    Bench quiet(kCan);
    quiet.settings.decoderShowHeader = 1;
    std::vector<std::uint8_t> s(19, 1);
    s.push_back(0);  // the only change at 19
    quiet.load(s);
    EXPECT_EQ(quiet.run(), "");
    EXPECT_EQ(quiet.decoders.lastDecoderResult, 1);

    // A rate the sample rate cannot carry, and a line that never pulses: the header only.
    Bench fast(kCan);
    fast.settings.decoderShowHeader = 1;
    fast.param(0, 2 * kRate);
    fast.load(line(canWire(canStandard(1, 0, 0, {})), kCanBit));
    EXPECT_EQ(fast.run(), "; CAN decoder\r\n;Baudrate=2000000\r\n");
    Bench flat(kCan);
    flat.settings.decoderShowHeader = 1;
    std::vector<std::uint8_t> other(100, 0);
    other.resize(200, 2);  // only channel 1 changes
    flat.load(other);
    EXPECT_EQ(flat.run(), "; CAN decoder\r\n");
}

// --- VAN ---

constexpr std::size_t kVanSlot = 8;  // samples per time slot at 125 kslots/s

struct VanFrame {
    std::uint32_t id = 0x123, com = 0x8;
    std::vector<std::uint8_t> data{0x41, 0x42};
    Bits ack{1, 0};
    int flip = -1;          // data bit inverted after the CRC was computed
    int violateGroup = -1;  // a Manchester bit equal to its data bit after this 4-bit group
};

Bits vanPayload(const VanFrame& f) {
    Bits b = msb(f.id, 12) + msb(f.com, 4);
    for (std::uint8_t d : f.data) b = b + msb(d, 8);
    return b;
}

std::uint32_t vanCrc(const Bits& payload) { return crc15(payload, 0x0F9D, 0x7FFF) ^ 0x7FFF; }

// Time slots: start of frame, the enhanced Manchester data with its CRC and end of data, then the
// acknowledge slots.
Bits vanSlots(const VanFrame& f) {
    Bits data = vanPayload(f);
    const std::uint32_t crc = vanCrc(data);
    if (f.flip >= 0) data[static_cast<std::size_t>(f.flip)] ^= 1;
    data = data + msb(crc, 15) + Bits{0};
    Bits slots = {0, 0, 0, 0, 1, 1, 1, 1, 0, 1};
    for (std::size_t i = 0; i < data.size(); i += 4) {
        slots.insert(slots.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                     data.begin() + static_cast<std::ptrdiff_t>(i + 4));
        const bool last = i + 4 == data.size();
        const bool violate = last || static_cast<int>(i / 4) == f.violateGroup;
        slots.push_back(violate ? data[i + 3] : !data[i + 3]);
    }
    return slots + f.ack;
}

std::string vanText(const VanFrame& f, const std::string& crcLine, const char* start = "START",
                    const char* ack = "YES") {
    std::string data;
    for (std::uint8_t d : f.data) data += hex4(d).substr(2) + " ";
    return std::string("\r\n") + start +
           "\r\nID:123 \r\nCOM:EXT=1 RAK=0 R/W=W RTR=0 \r\nDATA: " + data + "\r\n" + crcLine +
           "EOD\r\nACK:" + ack + " \r\n";
}

TEST(VanDecoderTest, Frames) {
    VanFrame good;
    VanFrame flipped;
    flipped.flip = 20;  // a data bit: 0x41 becomes 0x49
    Bits flippedPayload = vanPayload(flipped);
    flippedPayload[20] ^= 1;
    const std::string crc = hex4(vanCrc(vanPayload(good)));
    const std::string real = hex4(vanCrc(flippedPayload));
    VanFrame nak;
    nak.ack = {1, 1};
    VanFrame longer;
    longer.data = {1, 2, 3, 4, 5, 6, 7};
    // The longest frame: 28 bytes, whose CRC and first end-of-data slot fill the data field.
    VanFrame longest;
    longest.data.clear();
    for (std::uint8_t k = 0; k < 28; ++k)
        longest.data.push_back(static_cast<std::uint8_t>(0xF0 + k));
    VanFrame flippedShown = flipped;
    flippedShown.data[0] = 0x49;
    struct Case {
        const char* what;
        VanFrame frame;
        std::uint32_t viewCrc, viewStart;
        std::string text;
    };
    const Case cases[] = {
        {"crc shown", good, 1, 1, vanText(good, "CRC=" + crc + "(OK)\r\n")},
        {"crc quiet when right", good, 0, 1, vanText(good, "")},
        {"start not named", good, 1, 0, vanText(good, "CRC=" + crc + "(OK)\r\n", "")},
        {"wrong crc shown", flipped, 1, 1,
         vanText(flippedShown, "CRC=" + real + "(WRONG " + crc + ")\r\n")},
        {"wrong crc reported", flipped, 0, 1,
         vanText(flippedShown, "WRONG CRC " + real + ":" + crc + "\r\n")},
        {"not acknowledged", nak, 1, 1, vanText(nak, "CRC=" + crc + "(OK)\r\n", "START", "NO")},
        {"seven bytes", longer, 1, 1,
         vanText(longer, "CRC=" + hex4(vanCrc(vanPayload(longer))) + "(OK)\r\n")},
        {"28 bytes", longest, 1, 1,
         vanText(longest, "CRC=" + hex4(vanCrc(vanPayload(longest))) + "(OK)\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b(kVan);
        b.param(0, 125000);
        b.param(1, c.viewCrc);
        b.param(2, c.viewStart);
        b.load(line(vanSlots(c.frame), kVanSlot));
        EXPECT_EQ(b.run(), ";Baudrate=125000\r\n" + c.text);
    }
}

TEST(VanDecoderTest, AlwaysFromTheStartAndMeasuredRate) {
    VanFrame f;
    const std::string crc = hex4(vanCrc(vanPayload(f)));
    Bits slots = vanSlots(f) + Bits(12, 1) + vanSlots(f);
    Bench b(kVan);
    b.param(0, 125000);
    b.settings.decoderShowHeader = 1;
    b.load(line(slots, kVanSlot));
    const std::string frame = vanText(f, "CRC=" + crc + "(OK)\r\n");
    const std::string all = "; VAN decoder\r\n;Baudrate=125000\r\n" + frame + frame;
    EXPECT_EQ(b.run(), all);
    EXPECT_EQ(b.run(400), all);
    EXPECT_EQ(b.logicBuffer.remarkText(30 * kVanSlot + 4), "S");

    Bench measured(kVan);
    measured.load(line(slots + Bits(12, 1) + slots, kVanSlot));
    const std::string out = measured.run();
    EXPECT_EQ(out.substr(0, 18), ";Baudrate=125000\r\n");
    EXPECT_EQ(out.substr(18), frame + frame + frame + frame);
}

TEST(VanDecoderTest, ManchesterErrorThenNextFrame) {
    VanFrame broken;
    broken.violateGroup = 1;  // inside the ID
    VanFrame good;
    Bench b(kVan);
    b.param(0, 125000);
    b.load(line(vanSlots(broken) + Bits(12, 1) + vanSlots(good), kVanSlot));
    const std::string crc = hex4(vanCrc(vanPayload(good)));
    const std::string text = b.run();
    const std::string error = ";Baudrate=125000\r\n\r\nSTART\r\nID: MANCHESTER ERROR!\r\n";
    EXPECT_EQ(text.substr(0, error.size()), error);
    const std::string next = vanText(good, "CRC=" + crc + "(OK)\r\n");
    ASSERT_GE(text.size(), next.size());
    EXPECT_EQ(text.substr(text.size() - next.size()), next);
}

TEST(VanDecoderTest, ErrorWithTheLineLowToTheEnd) {
    Bench b(kVan, 4096);
    b.settings.bufferSize = 100000;
    b.param(0, 125000);
    // Start of frame, then the ID's first Manchester slot breaks the code and the line stays low.
    Bits slots = Bits{0, 0, 0, 0, 1, 1, 1, 1, 0, 1} + Bits{1, 1, 1, 0, 0};
    std::vector<std::uint8_t> s = line(slots, kVanSlot);
    s.resize(30 * kVanSlot + slots.size() * kVanSlot);
    s.resize(4096, 0);
    b.load(s);
    EXPECT_EQ(b.run(), ";Baudrate=125000\r\n\r\nSTART\r\nID: MANCHESTER ERROR!\r\n");
}

// The events of a frame with one data byte, of a frame whose ID breaks the code, and the first
// bits of a frame in the bin view (a bit's aux: its field above the low 8 bits, its place in
// them). Slot k of a frame is sampled at 244 + 8k.
TEST(VanDecoderTest, Events) {
    using K = EventKind;
    auto q = [](std::uint32_t slot) {
        return 30 * static_cast<std::uint32_t>(kVanSlot) + 4 +
               slot * static_cast<std::uint32_t>(kVanSlot);
    };
    VanFrame one;
    one.data = {0x41};
    const std::uint32_t crc = vanCrc(vanPayload(one));
    VanFrame broken;
    broken.violateGroup = 1;  // the Manchester slot after the ID's second four bits
    constexpr std::uint8_t kCut = kEventIncomplete;
    constexpr std::uint8_t kCode = kEventCodeBit;
    struct Case {
        const char* name;
        VanFrame frame;
        bool bin;
        std::vector<DecoderEvent> events;  // the first events of the run
    };
    const std::vector<Case> cases = {
        {"one data byte",
         one,
         false,
         {ev(K::FrameStart, q(0), q(0), 0), ev(K::Start, q(8), q(8), 0, 0, 1),
          ev(K::Identifier, q(10), q(23), 0x123, 0, 12), ev(K::Control, q(25), q(28), 8, 0, 4),
          ev(K::Byte, q(30), q(38), 0x41, 0, 8), ev(K::Crc, q(40), q(57), crc, crc, 15),
          ev(K::EndOfData, q(59), q(59), 0), ev(K::Ack, q(60), q(61), 2, 0, 2)}},
        {"code broken in the ID",
         broken,
         false,
         {ev(K::FrameStart, q(0), q(0), 0), ev(K::Start, q(8), q(8), 0, 0, 1),
          ev(K::Identifier, q(10), q(18), 0x12, 0, 8, kCut),
          ev(K::Violation, q(19), q(19), 0, 0, 1, kCode)}},
        {"bits",
         one,
         true,
         {ev(K::FrameStart, q(0), q(0), 0), ev(K::Bit, q(0), q(0), 0, 0, 1),
          ev(K::Bit, q(1), q(1), 0, 1, 1), ev(K::Bit, q(2), q(2), 0, 2, 1),
          ev(K::Bit, q(3), q(3), 0, 3, 1), ev(K::Bit, q(4), q(4), 1, 4, 1, kCode),
          ev(K::Bit, q(5), q(5), 1, 4, 1), ev(K::Bit, q(6), q(6), 1, 5, 1),
          ev(K::Bit, q(7), q(7), 1, 6, 1), ev(K::Bit, q(8), q(8), 0, 0x100, 1),
          ev(K::Start, q(8), q(8), 0, 0, 1), ev(K::Bit, q(9), q(9), 1, 0x200, 1, kCode),
          ev(K::Bit, q(10), q(10), 0, 0x200, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(kVan);
        b.param(0, 125000);
        b.views(true, true, false, c.bin);
        b.load(line(vanSlots(c.frame), kVanSlot));
        b.decoders.recordEvents = true;
        const std::string text = b.run();
        std::vector<DecoderEvent> got = b.decoders.events;
        got.resize(std::min(got.size(), c.events.size()));
        EXPECT_EQ(eventLines(got), eventLines(c.events));
        b.decoders.recordEvents = false;
        EXPECT_EQ(b.run(), text);
        EXPECT_TRUE(b.decoders.events.empty());
    }
}

}  // namespace
}  // namespace zf
