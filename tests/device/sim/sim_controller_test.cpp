/*
 * Google Test checks of the simulated controller, driven through a simtest Host that writes
 * request bytes and parses the replies into frames or single bytes. The helpers at the top build
 * requests from an opcode, fixed bytes, 32-bit fields from le32 and, for writes, the data itself.
 * The tests cover reply codes and checksums, pins and supplies, how the parser splits and joins
 * commands, memory that survives a close, logic and scope recordings, pipe reads against simulated
 * time, injected faults and scenario selection. Each test makes its own Host and opens it before
 * sending. Time moves only through h.clock or through reads that wait.
 */
#include "device/sim/sim_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "device/sim/sim_test_host.h"

namespace zf {
namespace {

using simtest::cat;
using simtest::Frame;
using simtest::Host;
using simtest::le32;

// Request is opcode 0xA0, the area byte, then address and length, ten bytes in all.
std::vector<std::uint8_t> memRead(int area, std::uint32_t addr, std::uint32_t len) {
    return cat({{0xA0, static_cast<std::uint8_t>(area)}, le32(addr), le32(len)});
}

// Same ten-byte header as memRead with opcode 0xA1, but the length comes from data.size() and the
// data follows. A 300-byte write is therefore 310 bytes on the wire.
std::vector<std::uint8_t> memWrite(int area, std::uint32_t addr,
                                   const std::vector<std::uint8_t>& data) {
    return cat({{0xA1, static_cast<std::uint8_t>(area)}, le32(addr),
                le32(static_cast<std::uint32_t>(data.size())), data});
}

// Opcode 0xA3, four fixed bytes, then rate and count. Only the fourth byte varies, 0xFF for a
// triggered recording. The controller checks the others: a 0x01 in the first fixed byte is refused
// as a bad argument.
std::vector<std::uint8_t> recordLogic(bool trigger, std::uint32_t rate, std::uint32_t count) {
    return cat({{0xA3, 0x00, 0xFF, static_cast<std::uint8_t>(trigger ? 0xFF : 0x00), 0x00},
                le32(rate), le32(count)});
}

// Unlike recordLogic, count comes before rate. Edge 0 is used for a free-running trace, 1 and 2
// for the two trigger directions.
std::vector<std::uint8_t> recordScope(std::uint8_t edge, std::uint8_t level, std::uint32_t count,
                                      std::uint32_t rate) {
    return cat({{0xA5, edge, level}, le32(count), le32(rate)});
}

// Sends 0x40 with port 6, the only port that reflects pins. A negative h.byte() result is reported
// by EXPECT_GE, because the cast alone would turn -1 into 0xFF.
std::uint8_t readPort(Host& h) {
    h.send({0x40, 0x06});
    const int b = h.byte();
    EXPECT_GE(b, 0);
    return static_cast<std::uint8_t>(b);
}

// Returns the reply unconverted, so callers compare it directly with 0 or 1.
int readPin(Host& h, std::uint8_t pin) {
    h.send({0x3C, pin});
    return h.byte();
}

// ---- framing --------------------------------------------------------------------------------

TEST(SimFraming, ChecksumIsFFPlusSumOfFrameBytes) {
    Host h;
    ASSERT_EQ(h.open(), 0);
    // The USB supply reads 5000 mV = 192 counts of 26 mV: 0x01 0xC0, then 0xFF+0x01+0xC0.
    h.send({0x50});
    // 0xFF+0x01+0xC0 is 0x1C0, and only the low byte 0xC0 goes out. The reply is the code 0x01,
    // the data 0xC0 and that checksum.
    EXPECT_EQ(h.drain(), (std::vector<std::uint8_t>{0x01, 0xC0, 0xC0}));
    // An empty MEM_READ answers the bare success code, no checksum.
    h.send(memRead(3, 0, 0));
    EXPECT_EQ(h.drain(), (std::vector<std::uint8_t>{0x00}));
}

// Expected reply code and payload size for one request. Error replies carry 4 data bytes.
struct FrameCase {
    const char* name;
    std::vector<std::uint8_t> request;
    int code;
    std::size_t length;
};

TEST(SimFraming, EachReplyUsesTheCodeForItsLength) {
    // Codes 1, 2 and 3 mean exactly 1, 2 and 4 bytes. Any other length up to 256 comes as a
    // counted block (code 4), so 3 bytes uses 4. Over 256 a long block uses code 5, and an empty
    // answer uses 0. In the wrap case 0xFFFFFFF0 + 0x20 overflows 32 bits to 0x10, and the area
    // check must still refuse it.
    const FrameCase cases[] = {
        {"INFO is a counted block of 8", {0x01}, 4, 8},
        {"SERIAL", {0x02}, 4, 24},
        {"INFO_EXT", {0x07, 0x01}, 4, 32},
        {"MEASURE", {0x51}, 1, 1},
        {"one byte", memRead(3, 0, 1), 1, 1},
        {"two bytes", memRead(3, 0, 2), 2, 2},
        {"four bytes", memRead(3, 0, 4), 3, 4},
        {"three bytes", memRead(3, 0, 3), 4, 3},
        {"empty", memRead(3, 0, 0), 0, 0},
        {"samples up to 256: counted block", recordLogic(false, 1000000, 256), 4, 256},
        {"more samples: long block", recordLogic(false, 1000000, 257), 5, 257},
        {"no samples", recordLogic(false, 1000000, 0), 0, 0},
        {"scope samples", recordScope(0, 0, 1000, 300000), 5, 1000},
        {"INFO_EXT other than 1", {0x07, 0x02}, kSimErrBadArgument, 4},
        {"unknown code", {0x04}, kSimErrUnknownCommand, 4},
        {"fixed RECORD_LOGIC bytes wrong",
         cat({{0xA3, 0x01, 0xFF, 0x00, 0x00}, le32(1000), le32(10)}), kSimErrBadArgument, 4},
        {"rate 0", recordLogic(false, 0, 10), kSimErrBadRate, 4},
        {"count beyond a long block", recordLogic(false, 1000, 70000), kSimErrBadCount, 4},
        {"scope rate 0", recordScope(0, 0, 10, 0), kSimErrBadRate, 4},
        {"unknown area", memRead(2, 0, 4), kSimErrBadMemory, 4},
        {"read past the area", memRead(3, kSimArea3Size - 2, 4), kSimErrBadMemory, 4},
        {"address wraps", memRead(3, 0xFFFFFFF0u, 0x20), kSimErrBadMemory, 4},
    };
    // A fresh Host per case keeps one request's state from leaking into the next. The final drain
    // proves nothing followed the frame.
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        ASSERT_EQ(h.open(), 0);
        h.send(c.request);
        const Frame f = h.reply();
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.data.size(), c.length);
        EXPECT_TRUE(f.checksumOk);
        EXPECT_TRUE(h.drain().empty());
    }
}

// Version, flags and serial are set before open(). The reply fields are masked, and the test
// undoes the masks with the values from secrets().
TEST(SimFraming, InfoAndSerialCarryTheScrambledFields) {
    Host h;
    h.sim->setFirmwareVersion(0x0123);
    h.sim->setInfoFlags(0x00000010);
    const std::array<std::uint8_t, 16> serial = {1, 2,  3,  4,  5,  6,  7,  8,
                                                 9, 10, 11, 12, 13, 14, 15, 16};
    h.sim->setSerial(serial);
    ASSERT_EQ(h.open(), 0);
    const SimSecrets& s = h.sim->secrets();

    h.send({0x01});
    Frame info = h.reply();
    ASSERT_EQ(info.data.size(), 8u);
    // The second raw byte is 7 for eight data bytes, one less than the count.
    EXPECT_EQ(info.raw[0], 4);
    EXPECT_EQ(info.raw[1], 7);
    // Bytes 0 and 1 hold the version low byte first: 0x23, then 0x01.
    EXPECT_EQ(info.data[0] | (info.data[1] << 8), 0x0123);
    EXPECT_EQ(info.data[2], 21);
    // Bytes 4..7 are assembled low byte first. XOR with infoFlagsMask must give back the 0x10 set
    // above.
    const std::uint32_t flags = static_cast<std::uint32_t>(info.data[4]) |
                                (static_cast<std::uint32_t>(info.data[5]) << 8) |
                                (static_cast<std::uint32_t>(info.data[6]) << 16) |
                                (static_cast<std::uint32_t>(info.data[7]) << 24);
    EXPECT_EQ(flags ^ s.infoFlagsMask, 0x10u);

    h.send({0x02});
    Frame ser = h.reply();
    ASSERT_GE(ser.data.size(), 19u);
    // Only the first 16 bytes of the 24-byte reply are the masked serial checked here.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(ser.data[i] ^ s.serialMask, serial[i]);
}

// ---- bare replies, pins, supplies -----------------------------------------------------------

TEST(SimCommands, BareAnswersAndSilentCommands) {
    Host h;
    ASSERT_EQ(h.open(), 0);
    // Two PINGs in one write, then commands that answer nothing, then NOP words.
    h.send({0x05, 0x05, 0x44, 0xFF, 0x45, 0x00, 0x46, 0xFF, 0x48, 0x00, 0x4F, 0x69, 0, 0, 0, 0});
    // Only the two PINGs answer. The config writes, the 0x45/0x48 commands, 0x4F, 0x69 and the
    // zero words send nothing.
    EXPECT_EQ(h.drain(), (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(h.sim->configValue(0x44), 0xFF);
    EXPECT_EQ(h.sim->configValue(0x46), 0xFF);
    EXPECT_TRUE(h.sim->tenVolts());
    h.send({0x4E});
    EXPECT_FALSE(h.sim->tenVolts());
}

// Single-byte opcodes drive one fixed pin each. 0x38/0x39 take the pin number as an argument: 0x11
// is pin 17, 0x10 is pin 16.
TEST(SimCommands, OutputPinsLoopBackToInputs) {
    struct Case {
        std::vector<std::uint8_t> command;
        int pin;
        int level;
    };
    // The i2c scenario leaves C3..C8 idle high, so a pin driven low shows at once.
    const Case cases[] = {
        {{0x2B}, 3, 0}, {{0x33}, 3, 1}, {{0x2F}, 7, 0}, {{0x37}, 7, 1},
        {{0x11}, 9, 0}, {{0x21}, 9, 1}, {{0x16}, 14, 0}, {{0x26}, 14, 1},
        {{0x38, 0x11}, 17, 0}, {{0x39, 0x11}, 17, 1}, {{0x38, 0x10}, 16, 0},
    };
    Host h;
    ASSERT_EQ(h.open(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        h.send(c.command);
        EXPECT_EQ(h.sim->pinLevel(c.pin), c.level == 1);
        // Only pins 0..7 are bits of port 6.
        if (c.pin < 8) {
            EXPECT_EQ((readPort(h) >> c.pin) & 1, c.level);
        }
        EXPECT_EQ(readPin(h, static_cast<std::uint8_t>(c.pin)), c.level);
    }
    // Pins that do not exist read 0 and change nothing.
    h.send({0x39, 0x40});
    EXPECT_EQ(readPin(h, 0x40), 0);
    // Any port but 6 reads 0.
    h.send({0x40, 0x05});
    EXPECT_EQ(h.byte(), 0);
}

TEST(SimCommands, GeneratorClockDrivesC8) {
    Host h;
    ASSERT_EQ(h.open(), 0);
    h.send(cat({{0x96}, le32(250)}));  // half period 2 ms = 20 samples at 10 kHz
    EXPECT_EQ(h.sim->generatorHz(), 250u);
    h.send(recordLogic(false, 10000, 200));
    Frame f = h.reply();
    ASSERT_EQ(f.data.size(), 200u);
    // Newest first on the wire; walk in time order.
    int edges = 0;
    // data[199] is the oldest sample, so i counts samples from the start of the recording. Bit 7
    // is C8. At 20 samples per half period, edges fall at i = 20, 40, …, 180: nine of them below
    // 200.
    for (std::size_t i = 1; i < 200; ++i) {
        const bool a = (f.data[200 - i] & 0x80) != 0;
        const bool b = (f.data[199 - i] & 0x80) != 0;
        if (a != b) {
            ++edges;
            EXPECT_EQ(i % 20, 0u) << i;
        }
    }
    EXPECT_EQ(edges, 9);
    // Zero stops the generator, and after 1 ms C8 is back at its idle high.
    h.send(cat({{0x96}, le32(0)}));
    h.clock.advance(1);
    EXPECT_EQ(readPort(h) & 0x80, 0x80);
}

TEST(SimCommands, SuppliesAreRememberedAndMeasured) {
    Host h;
    ASSERT_EQ(h.open(), 0);
    // Measuring channel n is opcode 0x50+n with a one-byte reply of code 1. An empty reply gives
    // -1, so the check fails instead of indexing past the end.
    auto measure = [&](std::uint8_t n) {
        h.send({static_cast<std::uint8_t>(0x50 + n)});
        Frame f = h.reply();
        EXPECT_EQ(f.code, 1);
        return f.data.empty() ? -1 : f.data[0];
    };
    // 0x0CE4 is 3300, sent low byte first.
    h.send({0x47, 0xE4, 0x0C});  // 3300 mV
    EXPECT_EQ(h.sim->vccMillivolts(), 3300);
    // 3300/26 is 126 once settled, so a lower count shows the supply is still ramping.
    EXPECT_LT(measure(1), 126);  // still rising
    h.clock.advance(25);
    EXPECT_EQ(measure(1), 3300 / 26);
    // 3300/2/21 is 78.
    EXPECT_EQ(measure(2), 3300 / 2 / 21);
    h.send({0x47, 0xE4, 0x0C});  // the same value again: the supply stays settled
    EXPECT_EQ(measure(1), 3300 / 26);
    // 0x1770 is 6000, clamped to 5000.
    h.send({0x47, 0x70, 0x17});  // 6000 mV: the regulator stops at 5 V
    EXPECT_EQ(h.sim->vccMillivolts(), 5000);
    // 0x4E20 is 20000.
    h.send({0x4A, 0x20, 0x4E});  // Vpp 20000
    EXPECT_EQ(h.sim->vppValue(), 20000);
    // 37950/256*2/3 is about 98.83 per count, so 20000 reads as 202.
    EXPECT_EQ(measure(3), static_cast<int>(20000 / (37950.0 / 256 * 2 / 3)));
    // 0xFFFF requested is stored as 25500.
    h.send({0x4A, 0xFF, 0xFF});
    EXPECT_EQ(h.sim->vppValue(), 25500);
    h.send({0x47, 0x00, 0x00});
    h.clock.advance(25);
    EXPECT_EQ(measure(1), 0);
}

// ---- the parser -----------------------------------------------------------------------------

TEST(SimParser, CommandsSplitAcrossWritesAndJoinedInOne) {
    // Data bytes are i*7 truncated to 8 bits, so the pattern repeats and spans all byte values.
    Host h;
    ASSERT_EQ(h.open(), 0);
    std::vector<std::uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> req = memWrite(3, 100, data);
    // One byte, then odd pieces.
    std::size_t at = 0;
    // The pieces actually sent are 1, 5, 9, 100 and then min(1000, 195), covering all 310 bytes.
    for (std::size_t piece : {1u, 5u, 9u, 100u, 1000u}) {
        const std::size_t n = std::min(piece, req.size() - at);
        h.send(std::vector<std::uint8_t>(req.begin() + static_cast<long>(at),
                                         req.begin() + static_cast<long>(at + n)));
        at += n;
    }
    ASSERT_EQ(at, req.size());
    EXPECT_EQ(h.reply().code, 0);
    ASSERT_FALSE(h.sim->commandLog().empty());
    // The log holds the request reassembled from all five writes.
    EXPECT_EQ(h.sim->commandLog().back().bytes, req);
    // Read it back with the next command in the same write as a PING.
    h.send(cat({memRead(3, 100, 300), {0x05}}));
    std::vector<std::uint8_t> back;
    int frames = 0;
    while (back.size() < 300) {
        Frame f = h.reply();
        ASSERT_TRUE(f.checksumOk);
        ASSERT_GT(f.data.size(), 0u);
        back.insert(back.end(), f.data.begin(), f.data.end());
        ++frames;
    }
    EXPECT_EQ(back, data);
    EXPECT_GT(frames, 1);  // long reads come as several frames
    EXPECT_EQ(h.byte(), 0);  // the PING
}

TEST(SimParser, OversizedWriteIsRefusedBeforeItsData) {
    Host h;
    ASSERT_EQ(h.open(), 0);
    // The header announces one byte over kSimMaxWrite. The reply comes at once and the parser does
    // not consume the following byte as data.
    h.send(cat({{0xA1, 3}, le32(0), le32(kSimMaxWrite + 1), {0x05}}));
    EXPECT_EQ(h.reply().code, kSimErrBadCount);
    EXPECT_EQ(h.byte(), 0);  // the PING after it is a command again
}

TEST(SimParser, ResyncDropsAHalfCommand) {
    Host h;
    ASSERT_EQ(h.open(), 0);
    // Three bytes of a ten-byte MEM_READ header. Without the resync, the 0x05 would be taken as
    // its fourth byte and nothing would answer.
    h.send({0xA0, 0x03, 0x00});
    EXPECT_EQ(h.sim->driverResync(), 0);
    h.send({0x05});
    EXPECT_EQ(h.drain(), (std::vector<std::uint8_t>{0}));
}

TEST(SimParser, ModulesAreTakenWhole) {
    Host h;
    ASSERT_EQ(h.open(), 0);
    // The header is 44 bytes: 'D', 'L', then 20 and 0, which matches the 20-byte payload sent
    // next. The rest is filler.
    std::vector<std::uint8_t> header(44, 0x11);
    header[0] = 'D';
    header[1] = 'L';
    header[2] = 20;
    header[3] = 0;
    std::vector<std::uint8_t> payload(20, 0x05);  // PING bytes: must not be taken as commands
    h.send(cat({{0x9D}, header}));
    // Nothing answers until the payload is complete.
    EXPECT_TRUE(h.drain().empty());
    h.send(payload);
    // Only one 0 comes back for the whole module. The twenty payload bytes were not run as twenty
    // PINGs.
    EXPECT_EQ(h.drain(), (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(h.sim->modulesAccepted(), 1);
    // With the first byte changed, the module is refused at once with one nonzero byte.
    header[0] = 'X';
    h.send(cat({{0x9D}, header}));
    const auto refused = h.drain();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0], 0);
}

// ---- memory ---------------------------------------------------------------------------------

TEST(SimMemory, AreasOutliveTheLink) {
    Host h;
    ASSERT_EQ(h.open(), 0);
    std::vector<std::uint8_t> rec(86);
    for (std::size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<std::uint8_t>(0x40 + i);
    h.send(memWrite(3, 0, rec));
    EXPECT_EQ(h.reply().code, 0);
    h.send(memWrite(1, 2048, {1, 2, 3}));
    EXPECT_EQ(h.reply().code, 0);
    // Closing and reopening the link keeps both areas.
    h.sim->close();
    ASSERT_EQ(h.open(), 0);
    h.send(memRead(3, 0, 86));
    std::vector<std::uint8_t> back;
    while (back.size() < 86) {
        Frame f = h.reply();
        ASSERT_GT(f.data.size(), 0u);
        back.insert(back.end(), f.data.begin(), f.data.end());
    }
    EXPECT_EQ(back, rec);
    h.send(memRead(1, 2048, 4));
    // The fourth byte was never written and reads 0xFF.
    EXPECT_EQ(h.reply().data, (std::vector<std::uint8_t>{1, 2, 3, 0xFF}));
    // Writes that do not fit change nothing.
    h.send(memWrite(3, kSimArea3Size - 1, {9, 9}));
    EXPECT_EQ(h.reply().code, kSimErrBadMemory);
    EXPECT_EQ(h.sim->memoryArea(3)->back(), 0xFF);
}

// ---- logic recording ------------------------------------------------------------------------

TEST(SimRecordLogic, SamplesComeNewestFirstAtTheAskedRate) {
    // In the counter scenario, successive samples step by one.
    Host h("counter");
    ASSERT_EQ(h.open(), 0);
    const std::uint64_t before = h.clock.nowMs();
    // 100 kHz is one sample per counter step.
    h.send(recordLogic(false, 100000, 600));
    Frame f = h.reply();
    ASSERT_EQ(f.code, 5);
    ASSERT_EQ(f.data.size(), 600u);
    // On the wire the newer sample comes first, so each earlier byte is one above the next. The
    // uint8_t cast counts the wrap from 0x00 back to 0xFF as 1.
    for (std::size_t i = 1; i < 600; ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(f.data[i - 1] - f.data[i]), 1) << i;
    // The recording took 6 ms of controller time.
    EXPECT_GE(h.clock.nowMs() - before, 6u);
}

TEST(SimRecordLogic, TriggerWaitsThenStartsAtAChange) {
    Host h;
    // The miss count is set before open(). The next two triggered recordings time out with code
    // 253.
    h.sim->setTriggerMisses(2);
    ASSERT_EQ(h.open(), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::uint64_t before = h.clock.nowMs();
        h.send(recordLogic(true, 1000000, 1000));
        Frame f = h.reply();
        EXPECT_EQ(f.code, 253);
        EXPECT_TRUE(f.checksumOk);
        // Each miss holds the reply for at least 100 ms of simulated time.
        EXPECT_GE(h.clock.nowMs() - before, 100u);
    }
    h.send(recordLogic(true, 1000000, 1000));
    Frame f = h.reply();
    ASSERT_EQ(f.data.size(), 1000u);
    // Oldest sample last: the level before the trigger, then the change.
    EXPECT_NE(f.data[999], f.data[998]);
    // Each triggered recording waits again.
    h.send(recordLogic(true, 1000000, 10));
    EXPECT_EQ(h.reply().code, 253);
}

TEST(SimRecordLogic, LongRecordingSaysBusyMeanwhile) {
    Host h;
    ASSERT_EQ(h.open(), 0);
    const std::uint64_t before = h.clock.nowMs();
    // 32768 samples at 10 kHz take 3276.8 ms. h.reply counts the busy frames that arrive before
    // the data.
    h.send(recordLogic(false, 10000, 32768));
    int busy = 0;
    Frame f = h.reply(6000, &busy);
    EXPECT_EQ(f.code, 5);
    EXPECT_EQ(f.data.size(), 32768u);
    EXPECT_TRUE(f.checksumOk);
    EXPECT_GE(busy, 6);
    EXPECT_GE(h.clock.nowMs() - before, 3276u);
    // Commands sent during a recording are answered after it.
    h.send(recordLogic(false, 10000, 20000));
    // The MEASURE is queued behind the 20000-sample recording, so its code-1 reply must come
    // second.
    h.send({0x50});
    busy = 0;
    EXPECT_EQ(h.reply(6000, &busy).data.size(), 20000u);
    EXPECT_EQ(h.reply().code, 1);
}

// ---- scope ----------------------------------------------------------------------------------

TEST(SimRecordScope, TriggerOnTheAskedEdge) {
    struct Case {
        SimController::Waveform wave;
        std::uint8_t edge;
        std::uint32_t rate;
    };
    // In wire order, edge 2 puts the first sample below the level and the second at or above it.
    // Edge 1 is the reverse.
    const Case cases[] = {
        {SimController::Waveform::Sine, 2, 100000},
        {SimController::Waveform::Sine, 1, 100000},
        {SimController::Waveform::Triangle, 2, 300000},
        {SimController::Waveform::Triangle, 1, 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.edge));
        Host h;
        h.sim->setScopeWaveform(c.wave, 1000);
        ASSERT_EQ(h.open(), 0);
        for (int k = 0; k < 3; ++k) {
            // Advancing 7 ms between recordings starts each one at another point of the waveform.
            // The trigger still has to line up on the asked edge.
            h.clock.advance(7);  // a different phase each time
            h.send(recordScope(c.edge, 128, 500, c.rate));
            Frame f = h.reply();
            ASSERT_EQ(f.data.size(), 500u);
            if (c.edge == 2) {
                EXPECT_LT(f.data[0], 128);
                EXPECT_GE(f.data[1], 128);
            } else {
                EXPECT_GE(f.data[0], 128);
                EXPECT_LT(f.data[1], 128);
            }
            const auto [lo, hi] = std::minmax_element(f.data.begin(), f.data.end());
            // Each trace must reach nearly the whole 0..255 range.
            EXPECT_LE(*lo, 34);
            EXPECT_GE(*hi, 222);
        }
    }
}

TEST(SimRecordScope, FreeRunningTraceMoves) {
    Host h;
    ASSERT_EQ(h.open(), 0);
    // Edge 0 with level 0 records without waiting for a trigger.
    h.send(recordScope(0, 0, 200, 300000));
    const Frame a = h.reply();
    // 3 ms later the same request must give a different trace.
    h.clock.advance(3);
    h.send(recordScope(0, 0, 200, 300000));
    const Frame b = h.reply();
    ASSERT_EQ(a.data.size(), 200u);
    EXPECT_NE(a.data, b.data);
}

// ---- the pipes ------------------------------------------------------------------------------

TEST(SimPipes, ReadTakesAtMostTheCapacityAndTimesOutOnSimulatedTime) {
    Host h;
    std::uint8_t buf[64];
    // got starts at 99 so the later checks show read() really overwrote it.
    std::size_t got = 99;
    EXPECT_EQ(h.sim->read(buf, sizeof buf, &got, 10), kLinkNoHandle);
    ASSERT_EQ(h.open(), 0);
    EXPECT_EQ(h.sim->open(), kLinkAlreadyOpen);

    const std::uint64_t t0 = h.clock.nowMs();
    // The timeout advances the simulated clock by exactly the 6000 ms asked for.
    EXPECT_EQ(h.sim->read(buf, sizeof buf, &got, 6000), kLinkTimeout);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(h.clock.nowMs() - t0, 6000u);

    // INFO answers with a code byte, a count byte, 8 data bytes and a checksum: 11 in all.
    h.send({0x01});  // 11 bytes
    // A read is capped at the capacity passed in: 4 of the 11 bytes now, the remaining 7 on the
    // next read.
    EXPECT_EQ(h.sim->read(buf, 4, &got, 200), 0);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(h.sim->read(buf, sizeof buf, &got, 200), 0);
    EXPECT_EQ(got, 7u);

    // A pipe reset throws away what was queued.
    h.send({0x01});
    // After the reset the queued INFO reply is gone, and the read waits out its 5 ms.
    EXPECT_EQ(h.sim->driverReset(), 0);
    EXPECT_EQ(h.sim->read(buf, sizeof buf, &got, 5), kLinkTimeout);
}

// check runs against a Host that is open and already has fault set.
struct FaultCase {
    const char* name;
    SimFault fault;
    std::function<void(Host&)> check;
};

TEST(SimFaults, EachFaultShowsAsAsked) {
    const FaultCase cases[] = {
        {"short reply", SimFault::ShortReply,
         [](Host& h) {
             h.send({0x01});
             // -2 is what h.frame reports for a truncated INFO frame.
             EXPECT_EQ(h.frame(200).code, -2);
             h.send({0x05});  // bare answers are whole
             EXPECT_EQ(h.byte(), 0);
         }},
        {"bad checksum", SimFault::BadChecksum,
         [](Host& h) {
             h.send({0x01});
             const Frame f = h.frame(200);
             EXPECT_EQ(f.data.size(), 8u);
             EXPECT_FALSE(f.checksumOk);
         }},
        {"silence", SimFault::Silence,
         [](Host& h) {
             const std::uint64_t t0 = h.clock.nowMs();
             h.send({0x01, 0x05});
             // The PING in the same write is silenced too, and h.frame gives -1 after the 200 ms
             // timeout.
             EXPECT_EQ(h.frame(200).code, -1);
             EXPECT_EQ(h.lastRead, kLinkTimeout);
             EXPECT_EQ(h.clock.nowMs() - t0, 200u);
         }},
        {"busy frames", SimFault::BusyFrames,
         [](Host& h) {
             h.send({0x01});
             int busy = 0;
             const Frame f = h.reply(200, &busy);
             EXPECT_EQ(f.data.size(), 8u);
             EXPECT_GE(busy, 3);
         }},
        {"busy storm", SimFault::BusyStorm,
         [](Host& h) {
             h.send({0x01});
             const std::uint64_t t0 = h.clock.nowMs();
             // Under the storm every frame has code 9, and 1000 of them take at least 1000 ms.
             // Clearing only this fault lets the INFO reply through.
             for (int i = 0; i < 1000; ++i) ASSERT_EQ(h.frame(200).code, 9);
             EXPECT_GE(h.clock.nowMs() - t0, 1000u);
             h.sim->setFault(SimFault::BusyStorm, false);
             EXPECT_EQ(h.reply(200).data.size(), 8u);
         }},
        {"notices", SimFault::Notices,
         [](Host& h) {
             for (int i = 0; i < 4; ++i) {
                 h.send({0x01});
                 int notices = 0;
                 // Each INFO reply comes with exactly one notice, which h.reply counts separately
                 // from the data.
                 const Frame f = h.reply(200, nullptr, &notices);
                 EXPECT_EQ(f.data.size(), 8u);
                 EXPECT_EQ(notices, 1);
             }
             EXPECT_EQ(h.sim->noticesSent(), 4);
             h.send({0x05});
             // After the PING, two of the four notices count as answered.
             EXPECT_EQ(h.sim->noticesAnswered(), 2);
         }},
        {"unplug", SimFault::Unplug,
         [](Host& h) {
             EXPECT_EQ(h.sim->deviceCount(), 0u);
             EXPECT_TRUE(h.sim->enumeratePorts().empty());
             EXPECT_EQ(h.send({0x01}), kSimDeviceGone);
             std::uint8_t b[8];
             std::size_t got = 0;
             EXPECT_EQ(h.sim->read(b, 8, &got, 100), kSimDeviceGone);
             h.sim->close();
             // While unplugged, even a fresh open fails with kLinkNoHandle. Clearing the fault
             // restores the device and a working open.
             EXPECT_EQ(h.sim->open(), kLinkNoHandle);
             h.sim->setFault(SimFault::Unplug, false);
             EXPECT_EQ(h.sim->deviceCount(), 1u);
             ASSERT_EQ(h.sim->open(), 0);
             h.send({0x05});
             EXPECT_EQ(h.byte(), 0);
         }},
        {"no trigger", SimFault::NoTrigger,
         [](Host& h) {
             // With NoTrigger set, every triggered request gives 253, however often it is retried.
             for (int i = 0; i < 20; ++i) {
                 h.send(recordLogic(true, 1000000, 100));
                 ASSERT_EQ(h.reply().code, 253);
             }
             h.send(recordLogic(false, 1000000, 100));  // untriggered still records
             EXPECT_EQ(h.reply().data.size(), 100u);
         }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        ASSERT_EQ(h.open(), 0);
        // The fault is set after open, so the open itself always succeeds.
        h.sim->setFault(c.fault);
        EXPECT_TRUE(h.sim->hasFault(c.fault));
        c.check(h);
    }
}

TEST(SimFaults, UnplugDuringARecordingLosesItAndStaleHandlesStayDead) {
    Host h;
    ASSERT_EQ(h.open(), 0);
    // 30000 samples at 10 kHz is about 3 s of recording, still running when the fault is set.
    h.send(recordLogic(false, 10000, 30000));
    h.sim->setFault(SimFault::Unplug);
    h.sim->clearFaults();
    EXPECT_FALSE(h.sim->hasFault(SimFault::Unplug));
    EXPECT_EQ(h.sim->deviceCount(), 1u);
    // The handle from before the removal is useless until the link is opened again.
    EXPECT_EQ(h.send({0x05}), kSimDeviceGone);
    h.sim->close();
    ASSERT_EQ(h.open(), 0);
    // The reopened link has nothing queued from the lost recording.
    EXPECT_EQ(h.sim->pendingBytes(), 0u);
    h.send({0x05});
    EXPECT_EQ(h.drain(), (std::vector<std::uint8_t>{0}));
}

// ---- selection ------------------------------------------------------------------------------

TEST(SimSelection, ScenarioNames) {
    struct Case {
        const char* asked;
        const char* got;  // nullptr: no simulator
    };
    // Matching is case-sensitive. The empty name and "default" both select i2c-eeprom, and unknown
    // names give no simulator.
    const Case cases[] = {
        {"", "i2c-eeprom"},          {"default", "i2c-eeprom"}, {"i2c-eeprom", "i2c-eeprom"},
        {"uart", "uart"},            {"spi-eeprom", "spi-eeprom"}, {"can", "can"},
        {"onewire", "onewire"},      {"counter", "counter"},    {"I2C-EEPROM", nullptr},
        {"bogus", nullptr},
    };
    SimulatedClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        auto sim = makeSimulator(c.asked, clock);
        if (c.got == nullptr) {
            EXPECT_EQ(sim, nullptr);
        } else {
            ASSERT_NE(sim, nullptr);
            EXPECT_EQ(sim->scenario().name(), c.got);
        }
    }
    // Seven scenario names, the default first.
    EXPECT_EQ(scenarioNames().size(), 7u);
    EXPECT_EQ(scenarioNames().front(), kDefaultScenario);
}

}  // namespace
}  // namespace zf
