/*
 * Tests for the generic I2C decoder and the 24Cxxx EEPROM decoder. I2cWave builds a capture of
 * two-line samples (SCL in bit 0, SDA in bit 1) and records where each SCL rise, START and STOP
 * lands. Each test loads that capture into a Bench, selects a catalogue entry and checks the
 * decoder's text, the remarks written into the buffer, or the recorded events against those
 * positions. The base-decoder and hostile-input tests skip Bench::run and call prepareDecoder and
 * runDecoderFrame themselves, so they can change state between the two calls.
 */
#include "decoders/i2c_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "decoder_bench.h"
#include "decoders/decoder_events.h"

namespace zf {
namespace {

// Catalogue indices handed to select and settings.chipIndex; the skipped numbers are entries these
// tests do not name.
constexpr std::uint32_t kI2cGeneric = 0;
constexpr std::uint32_t k24C02 = 2;
constexpr std::uint32_t k24C04 = 3;
constexpr std::uint32_t k24C16 = 5;
constexpr std::uint32_t k24C64 = 7;

// Bit masks of the two lines inside each sample byte.
constexpr std::uint8_t kScl = 1;  // C1
constexpr std::uint8_t kSda = 2;  // C2

// An I2C master driving SCL/SDA, `half` samples per clock phase. Records where things happen.
struct I2cWave {
    // One byte per sample holding both line levels.
    std::vector<std::uint8_t> s;
    // Current levels, idle high on both lines; changes reach the capture only at the next hold().
    std::uint8_t lv = kScl | kSda;
    int half;
    bool together = false;             // SDA changes in the same sample as the SCL edge
    // Filled only by scl(true) on a low-to-high change, so each entry is the index of the first
    // high sample.
    std::vector<std::uint32_t> edges;  // SCL rising positions
    // Positions of the first sample after SDA moved while SCL was high.
    std::vector<std::uint32_t> conditions;  // START and STOP positions

    // Starts the capture with one idle half phase, so the first START finds both lines already
    // high.
    explicit I2cWave(int h = 4) : half(h) { hold(); }
    // Index of the next sample to be written, which is where a level set now first shows.
    std::uint32_t pos() const { return static_cast<std::uint32_t>(s.size()); }
    void hold() { s.insert(s.end(), static_cast<std::size_t>(half), lv); }
    void sda(bool on) { lv = on ? (lv | kSda) : (lv & ~kSda); }
    // The first START after idle, or after a STOP, adds no edge because SCL is already high. A
    // repeated START after a byte, or a STOP, raises SCL from low and adds one.
    void scl(bool on) {
        if (on && !(lv & kScl)) edges.push_back(pos());
        lv = on ? (lv | kScl) : (lv & ~kScl);
    }
    // SDA falls while SCL is high. Because a byte ends with SCL low, a repeated START contributes
    // an extra clock pulse before the condition.
    void start() {
        sda(true);
        hold();
        scl(true);
        hold();
        conditions.push_back(pos());
        sda(false);
        hold();
        scl(false);
        hold();
    }
    // SDA goes low while SCL is low, then SCL rises (one edge), then SDA rises with SCL high. The
    // two trailing holds leave an idle tail.
    void stop() {
        sda(false);
        hold();
        scl(true);
        hold();
        conditions.push_back(pos());
        sda(true);
        hold();
        hold();
    }
    // SDA is set up for one half phase before SCL rises; with `together` the change and the rise
    // fall in the same sample.
    void bit(bool b) {
        sda(b);
        if (!together) hold();
        scl(true);
        hold();
        scl(false);
        hold();
    }
    // Eight bits MSB first, then the ninth (acknowledge) bit, where true leaves SDA high as a
    // NACK.
    void byte(std::uint8_t v, bool nack = false) {
        for (int i = 7; i >= 0; --i) bit((v >> i) & 1);
        bit(nack);
    }
    // START, the bytes (the last one NACKed when asked), STOP.
    void transfer(std::vector<std::uint8_t> bytes, bool nackLast = false) {
        start();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            byte(bytes[i], nackLast && i + 1 == bytes.size());
        stop();
    }
};

// Hex view is on by default; run() selects the chip and requires the frame result to be 0.
struct Bench : DecoderBench {
    Bench() { settings.viewHex = 1; }
    std::string run(std::uint32_t chip) {
        select(chip);
        int result = -1;
        std::string out = frame(&result);
        EXPECT_EQ(result, 0);
        return out;
    }
    // Entry 0 of this list is used as the filter's low bound and entry 1 as its high bound.
    DecoderParam& param(std::size_t i) { return decoders.catalogue.paramList(ParamListId::P1)[i]; }
};

// Each letter present turns a view on and each letter absent turns it off, so "h" leaves only hex.
void setViews(SettingsRecord& s, const char* views) {
    const std::string v = views;
    s.viewHex = v.find('h') != std::string::npos;
    s.viewDec = v.find('d') != std::string::npos;
    s.viewAscii = v.find('a') != std::string::npos;
    s.viewBin = v.find('b') != std::string::npos;
}

TEST(I2cDecoder, ViewsAndBusConditions) {
    auto writeA0 = [](I2cWave& w) { w.transfer({0xA0, 0x00, 0x41}); };
    // Write of the address, repeated START, read of one byte NACKed by the master.
    auto randomRead = [](I2cWave& w) {
        w.start();
        w.byte(0xA0);
        w.byte(0x10);
        w.start();
        w.byte(0xA1);
        w.byte(0x55, true);
        w.stop();
    };
    struct Case {
        const char* name;
        void (*build)(I2cWave&);
        const char* views;
        bool together;
        std::string text;
    };
    // Hex alone prints a whole transfer per line with S and P. Adding any other view prints one
    // byte per line with START and STOP. In the bin view the digit after the bits is the ninth
    // bit, which is 1 for the NACKed 55.
    const std::vector<Case> cases = {
        {"hex", writeA0, "h", false, " S A0 00 41  P\r\n"},
        {"hex dec", writeA0, "hd", false,
         " START\r\nA0 160 \r\n00   0 \r\n41  65 \r\n STOP\r\n"},
        {"hex bin", writeA0, "hb", false,
         " START\r\n10100000 0 A0 \r\n00000000 0 00 \r\n01000001 0 41 \r\n STOP\r\n"},
        {"ascii", writeA0, "a", false, " START\r\n\xA0\r\n.\r\nA\r\n STOP\r\n"},
        {"repeated start", randomRead, "h", false, " S A0 10  S A1 55  P\r\n"},
        {"repeated start bin", randomRead, "hb", false,
         " START\r\n10100000 0 A0 \r\n00010000 0 10 \r\n START\r\n10100001 0 A1 \r\n"
         "01010101 1 55 \r\n STOP\r\n"},
        // SDA changing in the sample where SCL rises is data, not a START or STOP.
        {"same sample", writeA0, "h", true, " S A0 00 41  P\r\n"},
        {"same sample rs", randomRead, "h", true, " S A0 10  S A1 55  P\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        setViews(b.settings, c.views);
        I2cWave w;
        w.together = c.together;
        c.build(w);
        b.load(w.s);
        EXPECT_EQ(b.run(kI2cGeneric), c.text);
    }
}

// The filter compares each transfer's first byte with lo..hi. A ";filter:" line is printed only
// when the range is not 0..255, and lo above hi matches nothing.
TEST(I2cDecoder, HeaderAndFilter) {
    struct Case {
        std::uint32_t lo, hi;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, 255, ";I2C decoder\r\n S A0 00 41  P\r\n S 90 01  P\r\n S A1 55  P\r\n"},
        // Transfers are judged by their first byte; START and STOP still show.
        {0xA0, 0xA1,
         ";I2C decoder\r\n;filter: A0-A1\r\n S A0 00 41  P\r\n S  P\r\n S A1 55  P\r\n"},
        {0x90, 0x90, ";I2C decoder\r\n;filter: 90-90\r\n S  P\r\n S 90 01  P\r\n S  P\r\n"},
        {0, 0x9F, ";I2C decoder\r\n;filter: 00-9F\r\n S  P\r\n S 90 01  P\r\n S  P\r\n"},
        {0xFFFFFFFF, 0, ";I2C decoder\r\n;filter: FFFFFFFF-00\r\n S  P\r\n S  P\r\n S  P\r\n"},
    };
    for (const Case& c : cases) {
        Bench b;
        b.settings.decoderShowHeader = 1;
        b.param(0).value = c.lo;
        b.param(1).value = c.hi;
        I2cWave w;
        w.transfer({0xA0, 0x00, 0x41});
        w.transfer({0x90, 0x01});
        w.transfer({0xA1, 0x55}, true);
        b.load(w.s);
        EXPECT_EQ(b.run(kI2cGeneric), c.text) << c.lo << "-" << c.hi;
    }
}

// The stray byte has no START before it. The filter judges it by 0x41, and its STOP is kept even
// when the byte is hidden.
TEST(I2cDecoder, CaptureStartingInsideATransfer) {
    // Bytes before the first START are decoded from the first clock seen, and the filter judges
    // them by the first complete byte.
    I2cWave w;
    // SCL falls with SDA high after the idle hold, so no condition is recorded and the bytes that
    // follow are clocked straight away.
    w.scl(false);  // the capture begins in the middle of a transfer
    w.hold();
    w.byte(0x41);
    w.stop();
    w.transfer({0x90, 0x01});
    struct Case {
        std::uint32_t lo, hi;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, 255, "41  P\r\n S 90 01  P\r\n"},
        {0x41, 0x41, "41  P\r\n S  P\r\n"},
        {0x90, 0x90, " P\r\n S 90 01  P\r\n"},
    };
    for (const Case& c : cases) {
        Bench b;
        b.param(0).value = c.lo;
        b.param(1).value = c.hi;
        b.load(w.s);
        EXPECT_EQ(b.run(kI2cGeneric), c.text);
    }
}

TEST(I2cDecoder, Remarks) {
    I2cWave w;
    w.start();
    w.byte(0xA0);
    w.start();  // repeated START: its clock pulse first looks like a new byte's first bit
    w.byte(0xA1, true);
    w.stop();
    // Edges 0–8 belong to A0, so edge 2, the third clock, is where the byte's label is placed.
    const std::uint32_t firstByteLabel = w.edges[2];
    const std::uint32_t ack1 = w.edges[8];
    // Edge 9 is the SCL rise of the repeated START, which comes from the low SCL left by A0's
    // ninth bit.
    const std::uint32_t restartClock = w.edges[9];
    // A1 takes edges 10–18, so its acknowledge clock is edge 18 and the STOP's clock rise is edge
    // 19.
    const std::uint32_t ack2 = w.edges[18];
    const std::uint32_t stopClock = w.edges[19];

    {
        SCOPED_TRACE("hex");
        Bench b;
        b.settings.showRemarks = 1;
        b.load(w.s);
        b.run(kI2cGeneric);
        const SampleBuffer& buf = b.logicBuffer;
        EXPECT_EQ(buf.remarkText(w.conditions[0]), "S");
        // A repeated START is labelled S just like the first one.
        EXPECT_EQ(buf.remarkText(w.conditions[1]), "S");
        EXPECT_EQ(buf.remarkText(w.conditions[2]), "P");
        EXPECT_EQ(buf.remarkText(firstByteLabel), "A0");
        EXPECT_EQ(buf.remarkText(w.edges[12]), "A1");
        // In the hex view the acknowledge clock gets no remark.
        EXPECT_EQ(buf.remarkText(ack1), "");
    }
    {
        SCOPED_TRACE("bin");
        Bench b;
        b.settings.showRemarks = 1;
        b.settings.viewBin = 1;
        b.load(w.s);
        b.run(kI2cGeneric);
        const SampleBuffer& buf = b.logicBuffer;
        // In the bin view each of edges 0–7 carries its own bit, MSB first.
        const char* bitsA0 = "10100000";
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(buf.remarkText(w.edges[i]), std::string(1, bitsA0[i])) << i;
        EXPECT_EQ(buf.remarkText(firstByteLabel), "1");  // no byte label in the Bin view
        EXPECT_EQ(buf.remarkText(ack1), "A");
        EXPECT_EQ(buf.remarkText(ack2), "N");
        // The clock pulses before the repeated START and the STOP carry no bit.
        EXPECT_EQ(buf.remarkText(restartClock), "");
        EXPECT_EQ(buf.remarkText(stopClock), "");
    }
}

TEST(I2cDecoder, BaseDecoderReportsEventsAndPrintsNothing) {
    I2cWave w;
    w.start();
    w.byte(0xA0);
    w.byte(0x10);
    w.start();
    w.byte(0xA1);
    w.byte(0x55, true);
    w.stop();
    w.transfer({0x90, 0x01});

    struct Case {
        std::uint32_t lo, hi;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> events;
    };
    // Values the script's Value register receives for a START and for a STOP, above any byte
    // value.
    const std::uint32_t S = 0x10000, P = 0x20000;
    // Edges: A0 0–8, 10 9–17, repeated START 18, A1 19–27, 55 28–36, STOP 37, 90 38–46, 01 47–55.
    // The second transfer's START adds no edge.
    const auto& c = w.conditions;
    const auto& e = w.edges;
    // Bytes are reported at their acknowledge clock: edges 8, 17, 27, 36, 46, 55.
    const std::vector<Case> cases = {
        {0, 255,
         {{S, c[0]}, {0xA0, e[8]}, {0x10, e[17]}, {S, c[1]}, {0xA1, e[27]}, {0x55, e[36]},
          {P, c[2]}, {S, c[3]}, {0x90, e[46]}, {0x01, e[55]}, {P, c[4]}}},
        {0xA1, 0xA1, {{S, c[0]}, {S, c[1]}, {0xA1, e[27]}, {0x55, e[36]}, {P, c[2]}, {S, c[3]},
                      {P, c[4]}}},
    };
    for (const Case& cs : cases) {
        Bench b;
        b.settings.decoderShowHeader = 1;
        b.settings.viewBin = 1;
        b.settings.showRemarks = 1;
        b.param(0).value = cs.lo;
        b.param(1).value = cs.hi;
        b.load(w.s);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
        std::uint32_t value = 0;
        // Keeps only the latest Value, which pairs with the position of the next run of the first
        // user section.
        b.decoders.script.setRegister = [&](ScriptRegister r, std::uint32_t v) {
            if (r == ScriptRegister::Value) value = v;
        };
        // Records one event per call of the first user section and returns 0 so the frame goes on.
        b.decoders.script.run = [&](int section, std::uint32_t p) {
            if (section == kSectionFirstUser) seen.emplace_back(value, p);
            return 0;
        };
        b.settings.chipIndex = kI2cGeneric;
        DecoderEnv env = decoderEnv(b);
        prepareDecoder(env);
        // Set after prepareDecoder, so the frame hands events to the script and prints no text.
        b.decoders.baseDecoder = 1;  // as a script naming BASE I2C leaves it
        std::string out;
        ASSERT_EQ(runDecoderFrame(env, out, kSectionRead, 1), 0);
        EXPECT_EQ(out, "");
        // With the filter at A1 the repeated START opens a transfer that is judged on its own: A1
        // and 55 are kept while A0, 10, 90 and 01 are dropped.
        EXPECT_EQ(seen, cs.events);
        // No remark is written even though showRemarks is on.
        EXPECT_EQ(b.logicBuffer.remarkText(c[0]), "");
    }
}

// --- 24Cxxx ---

TEST(Eeprom24Decoder, ReadsAndWrites) {
    struct Case {
        const char* name;
        std::uint32_t chip;
        std::vector<std::vector<std::uint8_t>> transfers;  // each START .. STOP
        std::string text;
    };
    // Block bits in the device byte extend the address: A6 gives block 3 on a 24C16, so 10 becomes
    // 0310, and A2 gives block 1 on a 24C04. A read with no earlier write starts at 0. A write
    // that carries only the address moves the counter, and the counter outlasts STOP. Device bytes
    // that are not A0–AF print nothing.
    const std::vector<Case> cases = {
        {"24C02 write", k24C02, {{0xA0, 0x10, 0x55, 0x56}}, "WRITE 10,55\r\nWRITE 11,56\r\n"},
        {"24C16 block bits", k24C16, {{0xA6, 0x10, 0x55}}, "WRITE 0310,55\r\n"},
        {"24C04 block bit", k24C04, {{0xA2, 0x10, 0x55}}, "WRITE 0110,55\r\n"},
        {"24C64 two address bytes", k24C64, {{0xA0, 0x12, 0x34, 0xAA}}, "WRITE 1234,AA\r\n"},
        {"read after power-on", k24C02, {{0xA1, 0x11, 0x22}}, "READ  00,11\r\nREAD  01,22\r\n"},
        {"current address survives STOP",
         k24C02,
         {{0xA0, 0x05}, {0xA1, 0x77}, {0xA1, 0x78}},
         "READ  05,77\r\nREAD  06,78\r\n"},
        {"24C64 current address",
         k24C64,
         {{0xA0, 0x01, 0xFF, 0x01}, {0xA1, 0x02}},
         "WRITE 01FF,01\r\nREAD  0200,02\r\n"},
        {"other devices ignored", k24C02, {{0x90, 0x10, 0x55}, {0x50, 0xA0, 0x01}}, ""},
        // The chip's address counter rolls over at the end of its array.
        {"24C02 read past the end",
         k24C02,
         {{0xA0, 0xFF}, {0xA1, 0x11, 0x22}},
         "READ  FF,11\r\nREAD  00,22\r\n"},
        {"24C16 read past the end",
         k24C16,
         {{0xAE, 0xFF}, {0xAF, 0x11, 0x22}},
         "READ  07FF,11\r\nREAD  0000,22\r\n"},
    };
    // Each inner vector becomes its own START..STOP transfer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        I2cWave w;
        for (const auto& t : c.transfers) w.transfer(t);
        b.load(w.s);
        EXPECT_EQ(b.run(c.chip), c.text);
    }
}

// The dummy write sets the counter to 10, and the read after the repeated START goes on from
// there; the NACK on 56 ends the read.
TEST(Eeprom24Decoder, RandomReadWithRepeatedStartAndHeader) {
    Bench b;
    b.settings.decoderShowHeader = 1;
    I2cWave w;
    w.start();
    w.byte(0xA0);
    w.byte(0x10);
    w.start();
    w.byte(0xA1);
    w.byte(0x55);
    w.byte(0x56, true);
    w.stop();
    b.load(w.s);
    EXPECT_EQ(b.run(k24C02), ";24cXXX decoder\r\nREAD  10,55\r\nREAD  11,56\r\n");
}

// Byte labels sit on each byte's third clock: edges 2, 11 and 20, which are 9 edges apart.
TEST(Eeprom24Decoder, ByteRemarks) {
    Bench b;
    I2cWave w;
    w.transfer({0xA0, 0x10, 0x55});
    b.load(w.s);
    b.run(k24C02);
    // Written whatever the remark option says.
    EXPECT_EQ(b.logicBuffer.remarkText(w.edges[2]), "A0");
    EXPECT_EQ(b.logicBuffer.remarkText(w.edges[11]), "10");
    EXPECT_EQ(b.logicBuffer.remarkText(w.edges[20]), "55");
}

// One row per 16 addresses, each starting with a five-digit hex address and a colon; addresses
// never accessed show as "--". Only a row that ends on a multiple of 16 gets a line end.
std::string expectedDump8(std::uint32_t size, const std::map<std::uint32_t, std::uint8_t>& seen) {
    std::string out;
    char cell[16];
    for (std::uint32_t a = 0; a < size; ++a) {
        if (a % 16 == 0) {
            std::snprintf(cell, sizeof cell, "%05X:", a);
            out += cell;
        }
        const auto it = seen.find(a);
        if (it == seen.end()) {
            out += " --";
        } else {
            std::snprintf(cell, sizeof cell, " %02X", it->second);
            out += cell;
        }
        if (a % 16 == 15) out += "\r\n";
    }
    return out;
}

TEST(Eeprom24Decoder, DumpView) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> transfers;
        std::map<std::uint32_t, std::uint8_t> seen;
    };
    // "A0 FE" only sets the counter, so the next read fills FE, FF and then wraps to 00. The write
    // fills 10 and 11.
    const std::vector<Case> cases = {
        {"reads and writes",
         {{0xA0, 0x10, 0x55, 0x56}, {0xA0, 0xFE}, {0xA1, 0x01, 0x02, 0x03}},
         // The read runs over the end of the 256 bytes and goes on at 0.
         {{0x10, 0x55}, {0x11, 0x56}, {0xFE, 0x01}, {0xFF, 0x02}, {0x00, 0x03}}},
        {"nothing seen", {{0x90, 0x10, 0x55}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.settings.decoderDumpView = 1;
        b.settings.decoderShowHeader = 1;  // dropped in dump mode
        I2cWave w;
        for (const auto& t : c.transfers) w.transfer(t);
        b.load(w.s);
        const std::string out = b.run(k24C02);
        // When nothing was seen the dump prints nothing, not even the header.
        if (c.seen.empty()) {
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(out, expectedDump8(256, c.seen));
            // 256 bytes at 16 per row give 16 rows.
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 16);
        }
    }
}

// Hostile captures, channel tables and parameters: every position and remark stays inside the
// buffer (the sanitizer build checks), and the decoders still end.
TEST(I2cDecoders, HostileInputs) {
    // Fixed-seed linear congruential generator, so every run sees the same noise; rnd() returns
    // the high bits of the state.
    std::uint32_t seed = 12345;
    auto rnd = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    // Valid channels next to negative and out-of-range ones.
    const std::int32_t channelChoices[] = {0, 1, 7, -1, 8, 1000};
    for (int round = 0; round < 40; ++round) {
        Bench b;
        std::vector<std::uint8_t> noise(32768);
        for (auto& v : noise) v = static_cast<std::uint8_t>(rnd());
        b.load(noise);
        b.settings.viewBin = round & 1;
        b.settings.viewDec = (round >> 1) & 1;
        b.settings.showRemarks = 1;
        b.settings.decoderShowHeader = 1;
        b.settings.decoderDumpView = (round >> 2) & 1;
        b.param(0).value = rnd() % 3 == 0 ? 0xFFFFFFFF : rnd() & 0xFF;
        b.param(1).value = rnd() % 3 == 0 ? 0xFFFFFFFF : rnd() & 0xFF;
        // Cycles through catalogue entries 0–10.
        const std::uint32_t chip = round % 11;
        b.settings.chipIndex = chip;
        DecoderEnv env = decoderEnv(b);
        prepareDecoder(env);
        // Written after prepareDecoder so the frame runs with these channels rather than the
        // prepared ones.
        b.decoders.channelTable[0].channel = channelChoices[rnd() % 6];
        b.decoders.channelTable[1].channel = channelChoices[rnd() % 6];
        // A third of the rounds start far past the 32768-sample capture.
        b.decoders.run.runStart = rnd() % 3 == 0 ? 0xFFFFFFFF : rnd() % 40000;
        std::string out;
        EXPECT_EQ(runDecoderFrame(env, out, kSectionRead, 1), 0);
        // Output has to stay under 4 MiB for any input.
        EXPECT_LT(out.size(), std::size_t{4} << 20);
    }
}

TEST(I2cDecoders, BufferWithoutStorageGivesHeaderOnly) {
    Bench b;
    // With no storage left, each decoder still prints its header and nothing more.
    b.logicBuffer.release();
    b.settings.decoderShowHeader = 1;
    EXPECT_EQ(b.run(kI2cGeneric), ";I2C decoder\r\n");
    EXPECT_EQ(b.run(k24C02), ";24cXXX decoder\r\n");
}

// --- events ---

// "start@p", "byte A0 s..e @label", "nack", "bit 1@p #i", "write 10=55 s..e".
std::string eventText(const DecoderEvent& e) {
    // snprintf cuts anything longer than 79 characters.
    char text[80];
    switch (e.kind) {
        case EventKind::Start:
        case EventKind::Stop:
            std::snprintf(text, sizeof text, "%s@%u", std::string(eventKindName(e.kind)).c_str(),
                          e.start);
            break;
        case EventKind::Bit:
            // aux is the bit's index within its byte.
            std::snprintf(text, sizeof text, "bit %u@%u #%u", e.value, e.start, e.aux);
            break;
        case EventKind::Byte:
            // Spans the first bit clock to the acknowledge clock; aux is the label position.
            std::snprintf(text, sizeof text, "byte %02X %u..%u @%u%s", e.value, e.start, e.end,
                          e.aux, (e.flags & kEventNack) ? " nack" : "");
            break;
        // Accesses: aux is the memory address and value the data byte.
        default:
            std::snprintf(text, sizeof text, "%s %X=%02X %u..%u",
                          std::string(eventKindName(e.kind)).c_str(), e.aux, e.value, e.start,
                          e.end);
            break;
    }
    return text;
}

std::vector<std::string> eventTexts(const std::vector<DecoderEvent>& events) {
    std::vector<std::string> out;
    for (const DecoderEvent& e : events) out.push_back(eventText(e));
    return out;
}

// The events of each I2C decoder over a transfer: where each condition and byte lies, what it
// holds; the filter drops the bytes of the transfers it hides, the 24Cxxx decoder adds the
// accesses it saw at the chip's address counter.
TEST(I2cDecoders, Events) {
    // Edges: A0 0–8, 10 9–17, 55 18–26, the STOP clock 27, then A1 28–36 and 66 37–45.
    I2cWave w;
    w.transfer({0xA0, 0x10, 0x55});
    w.transfer({0xA1, 0x66}, true);
    const auto& e = w.edges;
    const auto& c = w.conditions;
    // A byte runs from its first bit edge to its ninth edge, and its label sits on the third edge.
    auto byte = [&](const char* value, std::size_t first, const char* nack = "") {
        return std::string("byte ") + value + " " + std::to_string(e[first]) + ".." +
               std::to_string(e[first + 8]) + " @" + std::to_string(e[first + 2]) + nack;
    };
    auto at = [](const char* kind, std::uint32_t p) {
        return std::string(kind) + "@" + std::to_string(p);
    };
    // An access spans the same edges as the data byte it comes from.
    auto access = [&](const char* what, std::size_t first) {
        return std::string(what) + " " + std::to_string(e[first]) + ".." +
               std::to_string(e[first + 8]);
    };
    // Each transfer's STOP follows a clock pulse that starts a byte never finished: 9 edges a
    // byte plus that one. The 24Cxxx decoder stops before the capture's last change, the last
    // STOP.
    struct Case {
        const char* name;
        std::uint32_t chip;
        std::uint32_t filterLo;
        std::vector<std::string> events;
    };
    // The write at 10 moves the counter to 11, so the following read of 66 is reported at 11.
    const std::vector<Case> cases = {
        {"I2C",
         kI2cGeneric,
         0,
         {at("start", c[0]), byte("A0", 0), byte("10", 9), byte("55", 18), at("stop", c[1]),
          at("start", c[2]), byte("A1", 28), byte("66", 37, " nack"), at("stop", c[3])}},
        {"I2C filtered",
         kI2cGeneric,
         0xA1,
         {at("start", c[0]), at("stop", c[1]), at("start", c[2]), byte("A1", 28),
          byte("66", 37, " nack"), at("stop", c[3])}},
        {"24C02",
         k24C02,
         0,
         {at("start", c[0]), byte("A0", 0), byte("10", 9), byte("55", 18),
          access("write 10=55", 18), at("stop", c[1]), at("start", c[2]), byte("A1", 28),
          byte("66", 37, " nack"), access("read 11=66", 37)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bench b;
        b.load(w.s);
        b.param(0).value = k.filterLo;
        // Events are recorded only while this flag is on.
        b.decoders.recordEvents = true;
        const std::string text = b.run(k.chip);
        EXPECT_EQ(eventTexts(b.decoders.events), k.events);
        // The same text with the events kept as without.
        b.decoders.recordEvents = false;
        // A second run with recording off has to give the same text and leave the event list
        // empty.
        EXPECT_EQ(b.run(k.chip), text);
        EXPECT_TRUE(b.decoders.events.empty());
    }
}

// In the bin view each bit comes as an event too, before the byte it belongs to; the clock
// pulse before a STOP comes as a first bit that no byte follows.
TEST(I2cDecoders, BitEventsInTheBinView) {
    // 0x81 takes edges 0–8; edge 9 is the STOP's clock rise.
    I2cWave w;
    w.transfer({0x81});
    Bench b;
    setViews(b.settings, "hb");
    b.settings.showRemarks = 1;
    b.load(w.s);
    b.decoders.recordEvents = true;
    b.run(kI2cGeneric);
    const auto& e = w.edges;
    std::vector<std::string> want = {"start@" + std::to_string(w.conditions[0])};
    // Bits are numbered from 1, MSB first, and each comes before its byte; the acknowledge bit
    // gets no bit event.
    for (unsigned i = 0; i < 8; ++i)
        want.push_back("bit " + std::to_string((0x81 >> (7 - i)) & 1) + "@" + std::to_string(e[i]) +
                       " #" + std::to_string(i + 1));
    want.push_back("byte 81 " + std::to_string(e[0]) + ".." + std::to_string(e[8]) + " @" +
                   std::to_string(e[2]));
    // SDA is low at the STOP's clock, so that pulse is read as a first bit of 0.
    want.push_back("bit 0@" + std::to_string(e[9]) + " #1");
    want.push_back("stop@" + std::to_string(w.conditions[1]));
    EXPECT_EQ(eventTexts(b.decoders.events), want);
    // The STOP took back the first bit's remark.
    EXPECT_EQ(b.logicBuffer.remarkText(e[9]), "");
    EXPECT_EQ(b.logicBuffer.remarkText(e[0]), "1");
}

}  // namespace
}  // namespace zf
