/*
 * Pins down the command layer of DeviceLink over the scripted transport and simulated clock: the
 * exact bytes each setter and reader writes, how replies turn into results and error codes, and
 * how memory, module and power operations split their work into writes. Most tests open the link
 * through the fixture without bring-up traffic, script the controller's answers with a responder
 * or a fake memory, then compare the recorded writes and return values. Table cases build a fresh
 * clock, transport and link each time, so one case's writes or remembered supply values cannot
 * leak into the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "device/device_link_fixture.h"
#include "device/device_protocol.h"

namespace zf {
namespace {

using test::Bytes;
using test::Chunk;
using test::frame;
using test::le32;

using CommandsTest = test::DeviceLinkFixture;

// Each operation and the exact bytes it puts on the wire.
TEST_F(CommandsTest, BytesOnTheWire) {
    // A name for SCOPED_TRACE, the calls to make on a ready link, and every byte those calls must
    // write, joined across writes.
    struct Case {
        const char* name;
        std::function<void(DeviceLink&)> run;
        Bytes sent;
    };
    // Supply values go out little-endian after their command byte: 5 becomes 0x1388 = 5000, 500
    // becomes 0x03E8 = 1000, and 3300 stays 0x0CE4. Vcc never exceeds 0x1388 and Vpp is capped at
    // 0x639C = 25500. Pins 0 to 15 take one byte whose value depends on pin and level, while pins
    // from 16 add a second byte with the pin number. readPin below 16 sends the same request as
    // readInputs, and pin 20 asks with 0x3C and its number.
    const Case cases[] = {
        {"setVcc volts", [](DeviceLink& l) { l.setVcc(5); }, {0x47, 0x88, 0x13}},
        {"setVcc below 1000", [](DeviceLink& l) { l.setVcc(500); }, {0x47, 0xE8, 0x03}},
        {"setVcc mV", [](DeviceLink& l) { l.setVcc(3300); }, {0x47, 0xE4, 0x0C}},
        {"setVcc off", [](DeviceLink& l) { l.setVcc(0); }, {0x47, 0x00, 0x00}},
        {"setVcc repeat",
         [](DeviceLink& l) {
             // The second call writes 3300 again rather than 1, so the expected bytes hold the
             // earlier value twice.
             l.setVcc(3300);
             l.setVcc(1);
         },
         {0x47, 0xE4, 0x0C, 0x47, 0xE4, 0x0C}},
        // Never more than 5000 mV, however the value is given.
        {"setVcc 9 V capped", [](DeviceLink& l) { l.setVcc(9); }, {0x47, 0x88, 0x13}},
        {"setVcc 12000 capped", [](DeviceLink& l) { l.setVcc(12000); }, {0x47, 0x88, 0x13}},
        {"setVcc huge capped", [](DeviceLink& l) { l.setVcc(0x10000 + 1000); }, {0x47, 0x88, 0x13}},
        {"setVpp capped", [](DeviceLink& l) { l.setVpp(30000); }, {0x4A, 0x9C, 0x63}},
        {"setVpp repeat",
         [](DeviceLink& l) {
             // The same holds for Vpp: after 12000 (0x2EE0), a call with 1 resends 12000.
             l.setVpp(12000);
             l.setVpp(1);
         },
         {0x4A, 0xE0, 0x2E, 0x4A, 0xE0, 0x2E}},
        {"set10V on", [](DeviceLink& l) { l.set10V(1); }, {0x4F}},
        {"set10V off", [](DeviceLink& l) { l.set10V(2); }, {0x4E}},
        {"setPin 3 high", [](DeviceLink& l) { l.setPin(3, 1); }, {0x33}},
        {"setPin 0 low", [](DeviceLink& l) { l.setPin(0, 0); }, {0x28}},
        {"setPin 9 low", [](DeviceLink& l) { l.setPin(9, 0); }, {0x11}},
        {"setPin 9 high", [](DeviceLink& l) { l.setPin(9, 1); }, {0x21}},
        {"setPin 15 high", [](DeviceLink& l) { l.setPin(15, 1); }, {0x27}},
        {"setPin 16 low", [](DeviceLink& l) { l.setPin(16, 0); }, {0x38, 0x10}},
        {"setPin 17 high", [](DeviceLink& l) { l.setPin(17, 1); }, {0x39, 0x11}},
        {"setPin out of range",
         [](DeviceLink& l) {
             // Both pins fall outside what setPin accepts, so nothing at all is written.
             l.setPin(256, 1);
             l.setPin(-1, 0);
         },
         {}},
        {"setConfig", [](DeviceLink& l) { l.setConfig(cmd::CONFIG_44, 0xFF); }, {0x44, 0xFF}},
        {"setGenerator",
         [](DeviceLink& l) { l.setGenerator(0x12345678); },
         {0x96, 0x78, 0x56, 0x34, 0x12}},
        {"readInputs", [](DeviceLink& l) { l.readInputs(); }, {0x40, 0x06}},
        {"readPin low", [](DeviceLink& l) { l.readPin(5); }, {0x40, 0x06}},
        {"readPin high", [](DeviceLink& l) { l.readPin(20); }, {0x3C, 20}},
        {"measure", [](DeviceLink& l) { l.measure(2); }, {0x52}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh objects, and the link is marked open and Ready directly, skipping
        // connect, so only the command's own bytes reach the transport.
        SimulatedClock clock;
        test::ScriptedTransport tr{clock};
        DeviceLink l{tr, clock, platform};
        ASSERT_EQ(l.usbLink.open(), 0);
        l.linkOpen = 1;
        l.linkState = LinkReady;
        c.run(l);
        // written() joins every write, so this checks content and order but not how the bytes were
        // split into writes.
        EXPECT_EQ(tr.written(), c.sent);
    }
}

// A failed write, signalled by the transport returning 1460, makes setVpp return 1 and clears
// lastVpp, so the link no longer remembers 12000 as the last value.
TEST_F(CommandsTest, SetVppFailureForgetsTheValue) {
    openLink();
    link.setVpp(12000);
    t.writeResult = [](const Bytes&) { return 1460; };
    EXPECT_EQ(link.setVpp(13000), 1);
    EXPECT_EQ(link.lastVpp, 0u);
}

// After initTiming, setVcc waits 1500 µs of simulated time; since writes cost no time, that wait
// accounts for the whole difference.
TEST_F(CommandsTest, SetVccSettlesWithTheShortDelay) {
    openLink();
    link.initTiming();
    const std::uint64_t before = clock.nowUs();
    link.setVcc(3300);
    EXPECT_EQ(clock.nowUs() - before, 1500u);  // writes take no simulated time
}

// Each channel scales the one reply byte differently: channel 1 gives 26 mV per step (255 gives
// 6630), channel 0 turns 100 into 2600, channel 2 turns 100 into 2100, and channel 3 turns 128
// into 12650. A wrong-sized frame, silence or an error frame give -1, and a channel outside 0 to 3
// gives -2.
TEST_F(CommandsTest, Measure) {
    struct Case {
        int n;
        std::vector<Chunk> reply;
        int result;
    };
    const Case cases[] = {
        {3, {{frame(1, {128})}}, 12650},
        {2, {{frame(1, {100})}}, 2100},
        {0, {{frame(1, {100})}}, 2600},
        {1, {{frame(1, {255})}}, 6630},
        {1, {{frame(2, {1, 2})}}, -1},
        {1, {}, -1},
        {1, {{frame(0xFD, {0, 0, 0, 0})}}, -1},
        {4, {}, -2},
        {-1, {}, -2},
    };
    for (const Case& c : cases) {
        t.responder = [&](const Bytes&) { return c.reply; };
        // With the link closed, even the out-of-range channels give -1, so the closed-link check
        // comes before the range check.
        EXPECT_EQ(link.measure(c.n), -1) << "closed link";
        openLink();
        EXPECT_EQ(link.measure(c.n), c.result) << c.n;
        link.closeLink();
    }
    openLink();
    // A write the transport rejects turns measure into -242 rather than -1.
    t.writeResult = [](const Bytes&) { return 31; };
    EXPECT_EQ(link.measure(1), -242);
}

// For pins below 8 the result is that pin's bit of the reply byte: 0x04 has bit 2 set and bit 3
// clear. For pin 9 the whole byte comes back. A missing reply gives -241 instead of a level of 0.
TEST_F(CommandsTest, PinReadsNeverTurnFailuresIntoLevels) {
    openLink();
    struct Case {
        int pin;
        std::vector<Chunk> reply;
        int result;
    };
    const Case cases[] = {
        {2, {{Bytes{0x04}}}, 1}, {3, {{Bytes{0x04}}}, 0},    {7, {{Bytes{0x80}}}, 1},
        {2, {}, -241},           {9, {{Bytes{0x37}}}, 0x37}, {9, {}, -241},
    };
    for (const Case& c : cases) {
        t.responder = [&](const Bytes&) { return c.reply; };
        EXPECT_EQ(link.readPin(c.pin), c.result) << c.pin;
    }
    t.responder = [](const Bytes&) { return std::vector<Chunk>{{Bytes{0xA5}}}; };
    EXPECT_EQ(link.readInputs(), 0xA5);
    t.responder = nullptr;
    EXPECT_EQ(link.readInputs(), -241);
    // With linkOpen cleared, the read fails with -242.
    link.linkOpen = 0;
    EXPECT_EQ(link.readPin(1), -242);
}

// A memory the fake controller serves: MEM_READ answered by `answer` per chunk.
struct Memory {
    // 4096 bytes of backing store, addressed by the request's address field.
    Bytes data = Bytes(4096);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;  // address, length
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    std::function<std::vector<Chunk>(const Bytes&)> answer;  // the requested bytes -> replies
    std::vector<Chunk> writeAnswer = {{Bytes{0x00}}};
    // Parses the 10-byte request: command at 0, address little-endian at 2..5, length at 6..9. A
    // read records the range and answers with those bytes through `answer`, or as one code-5 frame
    // by default. A write is accepted only when exactly `len` data bytes follow the header; its
    // bytes are stored and `writeAnswer` is returned. Anything else, including short requests,
    // gets no reply.
    std::vector<Chunk> operator()(const Bytes& w) {
        if (w.size() < 10) return {};
        const std::uint32_t addr = w[2] | w[3] << 8 | w[4] << 16 | std::uint32_t(w[5]) << 24;
        const std::uint32_t len = w[6] | w[7] << 8 | w[8] << 16 | std::uint32_t(w[9]) << 24;
        if (w[0] == cmd::MEM_READ) {
            reads.push_back({addr, len});
            const Bytes part(data.begin() + addr, data.begin() + addr + len);
            return answer ? answer(part) : std::vector<Chunk>{{frame(5, part)}};
        }
        if (w[0] == cmd::MEM_WRITE && w.size() == 10 + len) {
            writes.push_back({addr, len});
            std::copy(w.begin() + 10, w.end(), data.begin() + addr);
            return writeAnswer;
        }
        return {};
    }
};

TEST_F(CommandsTest, ReadMemoryInChunksOf256) {
    openLink();
    Memory m;
    for (std::size_t i = 0; i < m.data.size(); ++i) m.data[i] = static_cast<std::uint8_t>(i * 7);
    // std::ref keeps the responder pointed at this Memory, so the reads it records are the ones
    // checked below.
    t.responder = std::ref(m);
    Bytes out(600);
    // 600 bytes from address 100 split into chunks of at most 256: 100 + 256 = 356, 356 + 256 =
    // 612, and 600 - 512 = 88 remain.
    EXPECT_EQ(link.readMemory(3, 100, 600, out.data()), 0);
    EXPECT_EQ(m.reads, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                           {100, 256}, {356, 256}, {612, 88}}));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), m.data.begin() + 100));
    // The first request header is MEM_READ, memory 3, address 100, and length 256 written as
    // 0x00000100.
    EXPECT_EQ(t.writes[0], (Bytes{0xA0, 3, 100, 0, 0, 0, 0, 1, 0, 0}));
}

// One 256-byte chunk may arrive as several frames, and the link must collect them. It stops with
// -241 on a frame that carries nothing, on one that would overflow the room left, or on silence.
// An error frame gives its code negated, so 0xF0 gives -240.
TEST_F(CommandsTest, ReadMemoryRepliesShareTheirChunk) {
    struct Case {
        const char* name;
        std::function<std::vector<Chunk>(const Bytes&)> answer;
        int result;
    };
    const Case cases[] = {
        {"two replies per chunk",
         [](const Bytes& p) {
             const Bytes a(p.begin(), p.begin() + 100), b(p.begin() + 100, p.end());
             return std::vector<Chunk>{{frame(5, a)}, {frame(5, b)}};
         },
         0},
        {"empty reply fails instead of spinning",
         [](const Bytes&) { return std::vector<Chunk>{{Bytes{0x00}}}; }, -241},
        {"reply larger than the room left",
         [](const Bytes& p) {
             const Bytes a(p.begin(), p.begin() + 100);
             return std::vector<Chunk>{{frame(5, a)}, {frame(5, Bytes(300, 0xCC))}};
         },
         -241},
        {"error reply",
         [](const Bytes&) {
             return std::vector<Chunk>{{frame(0xF0, {0, 0, 0, 0})}};
         },
         -240},
        {"silence", [](const Bytes&) { return std::vector<Chunk>{}; }, -241},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedClock clock;
        test::ScriptedTransport tr{clock};
        DeviceLink l{tr, clock, platform};
        ASSERT_EQ(l.usbLink.open(), 0);
        l.linkOpen = 1;
        Memory m;
        for (std::size_t i = 0; i < m.data.size(); ++i) m.data[i] = static_cast<std::uint8_t>(i);
        m.answer = c.answer;
        tr.responder = std::ref(m);
        // 64 guard bytes of 0xEE after the 256 requested show whether any reply spilled past the
        // length asked for.
        Bytes out(256 + 64, 0xEE);
        EXPECT_EQ(l.readMemory(1, 0, 256, out.data()), c.result);
        // Nothing lands beyond the requested length.
        EXPECT_TRUE(
            std::all_of(out.begin() + 256, out.end(), [](std::uint8_t b) { return b == 0xEE; }));
        if (c.result == 0) {
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + 256, m.data.begin()));
        }
    }
}

TEST_F(CommandsTest, ReadMemoryWithoutSending) {
    openLink();
    // With every write failing, a read returns 1; a zero-length read still returns 0, so it writes
    // nothing that could fail.
    t.writeResult = [](const Bytes&) { return 1460; };
    Bytes out(10);
    EXPECT_EQ(link.readMemory(1, 0, 10, out.data()), 1);
    EXPECT_EQ(link.readMemory(1, 0, 0, out.data()), 0);
}

TEST_F(CommandsTest, WriteMemoryInChunksOf512) {
    openLink();
    Memory m;
    t.responder = std::ref(m);
    Bytes src(600);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 3);
    // 600 bytes from address 512 go as 512 bytes and then 88, each as one write carrying the
    // 10-byte header and its data.
    EXPECT_EQ(link.writeMemory(3, 512, 600, src.data()), 0);
    EXPECT_EQ(m.writes,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{512, 512}, {1024, 88}}));
    EXPECT_TRUE(std::equal(src.begin(), src.end(), m.data.begin() + 512));
    ASSERT_EQ(t.writes.size(), 2u);
    EXPECT_EQ(t.writes[0].size(), 10u + 512u);  // one pipe write per chunk

    struct Case {
        std::vector<Chunk> answer;
        int result;
    };
    const Case cases[] = {
        {{{frame(1, {1})}}, 1}, {{{frame(0xFE, {0, 0, 0, 0})}}, -254}, {{}, -241}};
    for (const Case& c : cases) {
        m.writeAnswer = c.answer;
        m.writes.clear();
        EXPECT_EQ(link.writeMemory(3, 0, 600, src.data()), c.result);
        EXPECT_EQ(m.writes.size(), 1u);  // the first failing chunk ends it
    }
}

// Builds a module image: a 44-byte header of 0x77 with the two marker bytes at 0 and 1 and the
// declared payload length little-endian at 2..3, followed by `actual` bytes of body.
Bytes module(std::size_t payload, std::size_t actual, char m0 = 'D') {
    Bytes b(44 + actual, 0x77);
    b[0] = static_cast<std::uint8_t>(m0);
    b[1] = 'L';
    b[2] = static_cast<std::uint8_t>(payload);
    b[3] = static_cast<std::uint8_t>(payload >> 8);
    return b;
}

TEST_F(CommandsTest, DownloadModule) {
    openLink();
    struct Case {
        Bytes mod;
        int result;
    };
    const Case bad[] = {
        {Bytes{}, 1},
        {Bytes(43, 0), 1},
        {module(100, 100, 'X'), 2},
        {module(19, 19), 3},
        {module(65001, 10), 3},
        {module(300, 299), 3},  // promises more than it holds
    };
    // Every bad image is refused before anything is written. An image too short for the header
    // gives 1 and a wrong first marker gives 2. A declared payload of 19 or 65001, or one larger
    // than the body, gives 3.
    for (const Case& c : bad)
        EXPECT_EQ(link.downloadModule(c.mod.empty() ? nullptr : c.mod.data(), c.mod.size()),
                  c.result);
    EXPECT_TRUE(t.writes.empty());

    // A 300-byte payload with 310 bytes of body: the header goes in one 45-byte write behind the
    // MODULE command, then the payload as 256 and 44 bytes, and the 10 extra body bytes are never
    // sent.
    const Bytes good = module(300, 310);
    EXPECT_EQ(link.downloadModule(good.data(), good.size()), 0);
    ASSERT_EQ(t.writes.size(), 3u);
    EXPECT_EQ(t.writes[0].size(), 45u);
    EXPECT_EQ(t.writes[0][0], cmd::MODULE);
    EXPECT_TRUE(std::equal(good.begin(), good.begin() + 44, t.writes[0].begin() + 1));
    EXPECT_EQ(t.writes[1].size(), 256u);
    EXPECT_EQ(t.writes[2].size(), 44u);  // only the declared payload
}

TEST_F(CommandsTest, PowerUpWaitsForTheSupply) {
    settings.targetVcc = 5000;
    openLink(LinkReady);
    Controller c;
    int measures = 0;
    // Measurement requests (0x51) are answered here; every other write goes to the well-behaved
    // controller.
    t.responder = [&](const Bytes& w) -> std::vector<Chunk> {
        if (w == Bytes{0x51}) {
            ++measures;
            // 26 mV per step: 150 -> 3900 mV, above 3750 on the fourth reading
            return {{frame(1, {static_cast<std::uint8_t>(measures < 4 ? 100 : 150)})}};
        }
        return c(w);
    };
    // Three readings of 100 (2600 mV) and then 150 (3900 mV) end the wait after the fourth
    // measurement. The supply is set once to 5000 mV (0x1388), and 0x46 0xFF is written once.
    EXPECT_EQ(link.setPower(1, settings.targetVcc), 0);
    EXPECT_EQ(measures, 4);
    EXPECT_EQ(countWrites({0x46, 0xFF}), 1u);
    EXPECT_EQ(countWrites({0x47, 0x88, 0x13}), 1u);

    // A supply that never comes up costs 50 readings and is not an error.
    measures = 0;
    t.responder = [&](const Bytes& w) -> std::vector<Chunk> {
        if (w == Bytes{0x51}) {
            ++measures;
            // A reading of 10 is 260 mV, which never passes the threshold.
            return {{frame(1, {10})}};
        }
        return c(w);
    };
    EXPECT_EQ(link.setPower(1, settings.targetVcc), 0);
    EXPECT_EQ(measures, 50);
}

// Powering down in the Ready state writes 0x48 0x00, switches Vcc off with 0x47 0x00 0x00, then
// writes 0x46 0xFF. Once the state is Open, neither 0 nor 2 writes anything and both return 0;
// with linkOpen cleared, a request for 1 gives 1.
TEST_F(CommandsTest, PowerDown) {
    openLink(LinkReady);
    EXPECT_EQ(link.setPower(0, settings.targetVcc), 0);
    EXPECT_EQ(t.written(), (Bytes{0x48, 0x00, 0x47, 0x00, 0x00, 0x46, 0xFF}));
    t.writes.clear();
    link.linkState = LinkOpen;
    EXPECT_EQ(link.setPower(0, settings.targetVcc), 0);
    EXPECT_TRUE(t.writes.empty());
    EXPECT_EQ(link.setPower(2, settings.targetVcc), 0);
    EXPECT_TRUE(t.writes.empty());
    link.linkOpen = 0;
    EXPECT_EQ(link.setPower(1, settings.targetVcc), 1);
}

}  // namespace
}  // namespace zf
