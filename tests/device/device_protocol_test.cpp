/*
 * Exercises the byte-level protocol of DeviceLink: parsing framed replies, the bounded waits and
 * flushes on the receive side, chunked and queued sends, and the bring-up that pings, reads INFO
 * and handles a controller in its boot loader. Replies reach the scripted transport as chunks,
 * either fed up front or returned by a responder for each write. Simulated time lets the tests
 * check timeouts and deadlines exactly. Results use negative codes: -241 where a reply or byte
 * does not arrive, -242 where a send is refused or fails, and an error frame's code negated. Table
 * cases build their own clock, transport and link, so leftover bytes cannot carry over.
 */
#include "device/device_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_link_fixture.h"
#include "session/workbench.h"

namespace zf {
namespace {

using test::Bytes;
using test::cat;
using test::Chunk;
using test::frame;
using test::le32;

using ProtocolTest = test::DeviceLinkFixture;

// --- Framed replies -------------------------------------------------------------------------

struct ReplyCase {
    const char* name;
    // The chunks the transport delivers, one per read.
    std::vector<Chunk> input;
    // The room passed to readReply; the test buffer is one byte larger to hold a guard.
    std::size_t capacity;
    int result;
    Bytes stored;  // expected start of the buffer
    Bytes sent;    // bytes the host must send in between (notice answers)
};

// Eight distinct bytes, so a misplaced or dropped byte shows.
Bytes eightBytes() { return {1, 2, 3, 4, 5, 6, 7, 8}; }

// Codes as these cases use them: 0 is an empty reply, 1, 2 and 3 carry one, two and four data
// bytes, 4 has a one-byte count and 5 a two-byte count. 9 is a busy byte that is skipped, 8 is a
// notice, and 0x80 and up are errors returned negated. Other codes below 0x80 give -3. The
// checksum is the low byte of 0xFF plus every byte before it: code 3 with 1, 2, 3, 4 sums to
// 0x10C, so 0x0C.
const std::vector<ReplyCase>& replyCases() {
    // A counted reply larger than the capacity still reports its length, 8, but stores only 4
    // bytes, leaving the guard 0xEE at index 4. A notice with flag 0x80 is answered with four zero
    // bytes before the real reply is read. A notice with flag 0x00 carries two words and is not
    // answered, and neither is one with a bad checksum. Every truncated frame or gap gives -241.
    static const std::vector<ReplyCase> cases = {
        {"empty", {{Bytes{0x00}}}, 16, 0, {}, {}},
        {"one byte", {{Bytes{0x01, 0x2A, 0x2A}}}, 16, 1, {0x2A}, {}},
        {"two bytes", {{frame(2, {7, 9})}}, 16, 2, {7, 9}, {}},
        {"four bytes", {{Bytes{0x03, 1, 2, 3, 4, 0x0C}}}, 16, 4, {1, 2, 3, 4}, {}},
        {"four bytes bad checksum", {{Bytes{0x03, 1, 2, 3, 4, 0x0D}}}, 16, -241, {}, {}},
        {"counted", {{frame(4, eightBytes())}}, 16, 8, eightBytes(), {}},
        {"counted beyond capacity", {{frame(4, eightBytes())}}, 4, 8, {1, 2, 3, 4, 0xEE}, {}},
        {"counted 256", {{frame(4, Bytes(256, 0x5A))}}, 300, 256, Bytes(256, 0x5A), {}},
        {"long empty", {{Bytes{0x05, 0x00, 0x00}}}, 16, 0, {}, {}},
        {"long", {{frame(5, Bytes(300, 0x33))}}, 400, 300, Bytes(300, 0x33), {}},
        {"busy first", {{Bytes{0x09, 0x09}}, {Bytes{0x01, 0x2A, 0x2A}}}, 16, 1, {0x2A}, {}},
        {"error 253", {{frame(0xFD, {1, 2, 3, 4})}}, 16, -253, {}, {}},
        {"error 128", {{frame(0x80, {0, 0, 0, 0})}}, 16, -128, {}, {}},
        {"error bad checksum", {{Bytes{0xFD, 1, 2, 3, 4, 0x00}}}, 16, -241, {}, {}},
        {"error detail missing", {{Bytes{0xFD, 1, 2}}}, 16, -253, {}, {}},
        {"unknown code 6", {{Bytes{0x06, 1, 2, 3}}}, 16, -3, {}, {}},
        {"unknown code 127", {{Bytes{0x7F}}}, 16, -3, {}, {}},
        {"notice answered",
         {{cat({Bytes{0x08, 0x80}, le32(0x12345678)})}, {Bytes{}}, {Bytes{0x00}}},
         16,
         0,
         {},
         {0, 0, 0, 0}},
        {"notice two words",
         {{cat({Bytes{0x08, 0x00}, le32(1), le32(2), Bytes{0x0A}})}, {Bytes{0x01, 0x2A, 0x2A}}},
         16,
         1,
         {0x2A},
         {}},
        {"notice bad checksum not answered",
         {{cat({Bytes{0x08, 0x80}, le32(0), Bytes{0x00}})}, {Bytes{0x00}}},
         16,
         0,
         {},
         {}},
        {"notice without flag byte",
         {{Bytes{0x08}}, test::silence(), {Bytes{0x00}}},
         16,
         0,
         {},
         Bytes(8, 0)},
        {"silence", {}, 16, -241, {}, {}},
        {"data missing", {{Bytes{0x02, 0x11}}}, 16, -241, {}, {}},
        {"checksum missing", {{Bytes{0x01, 0x2A}}}, 16, -241, {}, {}},
        // A count that never comes is a missing reply, never an empty success.
        {"long count missing", {{Bytes{0x05}}}, 16, -241, {}, {}},
        {"long second count byte missing", {{Bytes{0x05, 0x02}}}, 16, -241, {}, {}},
        {"counted count missing", {{Bytes{0x04}}}, 16, -241, {}, {}},
        {"split transfer",
         {{Bytes{0x04, 0x07, 1, 2}}, {Bytes{3, 4, 5, 6, 7, 8}}, {Bytes{0}}},
         16,
         8,
         eightBytes(),
         {}},
        {"gap inside a frame",
         {{Bytes{0x04, 0x07, 1, 2}}, test::silence(), {Bytes{3}}},
         16,
         -241,
         {},
         {}},
    };
    return cases;
}

TEST_F(ProtocolTest, ReadReplyEveryCode) {
    for (const ReplyCase& c : replyCases()) {
        SCOPED_TRACE(c.name);
        SimulatedClock clock;
        test::ScriptedTransport tr{clock};
        DeviceLink l{tr, clock, platform};
        ASSERT_EQ(l.usbLink.open(), 0);
        l.linkOpen = 1;
        l.linkState = LinkOpen;
        std::vector<Chunk> input = c.input;
        // The split case ends with a checksum the helper cannot know in advance: fix it up.
        if (std::string(c.name) == "split transfer") {
            // Code 4 and count 7 join 0xFF in the sum before the eight data bytes are added.
            unsigned sum = 0xFF + 4 + 7;
            for (std::uint8_t b : eightBytes()) sum += b;
            input.back().bytes = {static_cast<std::uint8_t>(sum)};
        }
        if (std::string(c.name) == "notice answered") {
            // The answer checksum sums every byte of the first chunk, code and flag included, and
            // replaces the empty placeholder chunk.
            unsigned sum = 0xFF;
            for (std::uint8_t b : input[0].bytes) sum += b;
            input[1].bytes = {static_cast<std::uint8_t>(sum)};
        }
        for (Chunk& ch : input) tr.feed(ch);
        // The byte beyond capacity is a guard and must still read 0xEE wherever stored expects it.
        std::vector<std::uint8_t> buf(c.capacity + 1, 0xEE);
        EXPECT_EQ(l.readReply(buf.data(), c.capacity, 6000), c.result);
        for (std::size_t i = 0; i < c.stored.size(); ++i) EXPECT_EQ(buf[i], c.stored[i]) << i;
        // Only notices make the host write while a reply is being read.
        EXPECT_EQ(tr.written(), c.sent);
    }
}

// An unknown code leaves the stream impossible to parse, so -3 comes with everything buffered and
// everything still waiting in the transport thrown away.
TEST_F(ProtocolTest, UnknownCodeEmptiesTheReceiveSide) {
    openLink();
    t.feed(Bytes{0x06, 1, 2, 3});
    t.feed(Bytes{4, 5});
    std::uint8_t buf[8];
    EXPECT_EQ(link.readReply(buf, sizeof buf, 200), -3);
    EXPECT_EQ(link.rxCount - link.rxPos, 0u);
    EXPECT_EQ(t.pendingBytes(), 0u);
}

TEST_F(ProtocolTest, OnlyTheFirstByteWaitsTheCallersTimeout) {
    openLink();
    // A busy byte, then a code-1 frame whose data byte never comes.
    t.feed(Bytes{0x09});
    t.feed(Bytes{0x01});
    std::uint8_t buf[4];
    EXPECT_EQ(link.readReply(buf, sizeof buf, 6000), -241);
    // busy byte, then the first byte again with 6000, then the data byte with 400.
    EXPECT_EQ(t.readTimeouts, (std::vector<std::uint32_t>{6000, 6000, 400}));
}

// With nothing fed, the read takes exactly its 6000 ms timeout of simulated time and no more.
TEST_F(ProtocolTest, SilentControllerCostsExactlyTheTimeout) {
    openLink();
    const std::uint64_t before = clock.nowMs();
    std::uint8_t buf[4];
    EXPECT_EQ(link.readReply(buf, sizeof buf, 6000), -241);
    EXPECT_EQ(clock.nowMs() - before, 6000u);
}

// Endless busy bytes or notices cannot keep readReply going: it gives up by 6000 ms plus
// kInterruptDeadlineMs, with 100 ms of slack for the last read. When reads take no time, a frame
// count ends it instead, so no lower bound is checked.
TEST_F(ProtocolTest, BusyAndNoticeStormsEndAtTheDeadline) {
    // The checksum of a flag-0x80 notice with a zero word: 0xFF + 0x08 + 0x80, cut to its low byte
    // when stored.
    unsigned noticeSum = 0xFF + 0x08 + 0x80;
    const Bytes notice{0x08, 0x80, 0, 0, 0, 0, static_cast<std::uint8_t>(noticeSum)};
    struct Case {
        const char* name;
        Bytes pattern;
        std::uint32_t msPerRead;
        std::size_t bytesPerRead;
        bool deadline;  // ended by time, not by the frame count
    };
    const Case cases[] = {
        {"busy, one per transfer", {0x09}, 5, 1, true},
        {"busy, time standing still", {0x09}, 0, SIZE_MAX, false},
        {"notices", notice, 5, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedClock clock;
        test::ScriptedTransport tr{clock};
        DeviceLink l{tr, clock, platform};
        ASSERT_EQ(l.usbLink.open(), 0);
        l.linkOpen = 1;
        tr.msPerRead = c.msPerRead;
        // Each read takes msPerRead of simulated time and delivers at most bytesPerRead bytes, so
        // the first case sees one busy byte per read.
        tr.maxReadBytes = c.bytesPerRead;
        tr.feed(test::endless(c.pattern));
        std::uint8_t buf[4];
        EXPECT_EQ(l.readReply(buf, sizeof buf, 6000), -241);
        EXPECT_LE(clock.nowMs(), 6000u + kInterruptDeadlineMs + 100u);
        if (c.deadline) {
            EXPECT_GE(clock.nowMs(), 6000u + kInterruptDeadlineMs);
        }
        // A storm that ends by time is not a cancel, and no cancel flag is left behind.
        EXPECT_FALSE(l.takeCancel());
    }
}

// The progress reports cancel after five polls, and the sixth poll sees it. The read gives up with
// -241, and takeCancel returns the flag once and then clears it.
TEST_F(ProtocolTest, BusyStormHonoursCancel) {
    openLink();
    auto progress = platform.openProgress("Record");
    ProgressRegistration reg(link, progress.get());
    platform.cancelAfterPolls = 5;
    t.feed(test::endless({0x09}));
    std::uint8_t buf[4];
    EXPECT_EQ(link.readReply(buf, sizeof buf, 6000), -241);
    EXPECT_EQ(platform.polls, 6);
    EXPECT_TRUE(link.takeCancel());
    EXPECT_FALSE(link.takeCancel());
}

// Flushing an endless stream must still end: at kFlushDeadlineMs when each read costs 10 ms, at
// kFlushByteLimit when reads cost nothing, or on a cancel after two polls. The upper bounds allow
// up to 1024 bytes per read.
TEST_F(ProtocolTest, FlushReceiveIsBounded) {
    struct Case {
        std::uint32_t msPerRead;
        int cancelAfter;
        int discardedAtMost;
    };
    const Case cases[] = {
        {10, -1, 1024 * (static_cast<int>(kFlushDeadlineMs) / 10 + 1)},  // deadline
        {0, -1, static_cast<int>(kFlushByteLimit) + 1024},               // byte limit
        {1, 2, 3 * 1024},                                                // Cancel
    };
    for (const Case& c : cases) {
        SimulatedClock clock;
        test::ScriptedTransport tr{clock};
        RecorderPlatform pf;
        DeviceLink l{tr, clock, pf};
        ASSERT_EQ(l.usbLink.open(), 0);
        auto progress = pf.openProgress("x");
        // Only the cancel case registers a progress, so the other two cannot end through a poll.
        ProgressRegistration reg(l, c.cancelAfter >= 0 ? progress.get() : nullptr);
        pf.cancelAfterPolls = c.cancelAfter;
        tr.msPerRead = c.msPerRead;
        tr.feed(test::endless({0x55}));
        const int n = l.flushReceive();
        EXPECT_GT(n, 0);
        EXPECT_LE(n, c.discardedAtMost);
    }
}

// receiveByte pulls the first 3000-byte chunk into the link's buffer. flushReceive throws that
// away too, yet returns only the 10 bytes it read from the transport, and nothing is left to
// receive afterwards.
TEST_F(ProtocolTest, FlushReceiveDiscardsWhatIsBufferedAndWaiting) {
    openLink();
    t.feed(Bytes(3000, 1));
    t.feed(Bytes(10, 2));
    link.receiveByte(100);  // 2999 stay buffered
    EXPECT_EQ(link.flushReceive(), 10);
    EXPECT_EQ(link.receiveByte(100), -241);
}

// --- Sending --------------------------------------------------------------------------------

TEST_F(ProtocolTest, SendBytesInChunksWithGrowingTimeouts) {
    openLink();
    const Bytes data(600, 0xAB);
    // Writes go out in chunks of at most 256, each with a timeout of twice its length plus 100: a
    // 256-byte chunk gets 612 and the remaining 88 bytes get 276.
    EXPECT_EQ(link.sendBytes(data.data(), data.size()), 0);
    ASSERT_EQ(t.writes.size(), 3u);
    EXPECT_EQ(t.writes[0].size(), 256u);
    EXPECT_EQ(t.writes[1].size(), 256u);
    EXPECT_EQ(t.writes[2].size(), 88u);
    EXPECT_EQ(t.writeTimeouts, (std::vector<std::uint32_t>{612, 612, 276}));
}

// Once linkOpen is cleared, pair and 32-bit sends return -242 without writing, while a single byte
// is still written.
TEST_F(ProtocolTest, MultiByteSendsRefusedWhileTheLinkIsNotOpen) {
    openLink();
    link.linkOpen = 0;
    EXPECT_EQ(link.sendPair(1, 2), -242);
    EXPECT_EQ(link.sendWord32(0), -242);
    EXPECT_TRUE(t.writes.empty());
    EXPECT_EQ(link.sendByte(5), 0);  // single bytes go regardless
}

TEST_F(ProtocolTest, SendFailuresAre242) {
    openLink();
    t.writeResult = [](const Bytes&) { return 1460; };
    EXPECT_EQ(link.sendByte(1), -242);
    EXPECT_EQ(link.sendPair(1, 2), -242);
    // The total of three writes means each failing call made exactly one: sendByte, sendPair, and
    // only the first 256-byte chunk of these 600 bytes.
    const Bytes data(600, 1);
    EXPECT_EQ(link.sendBytes(data.data(), data.size()), -242);
    EXPECT_EQ(t.writes.size(), 3u);  // the first failing chunk stops it
}

// The queue holds 1024 bytes. The 1025th byte flushes those in one write with a timeout of 2 ×
// 1024 + 200 = 2248 and then stays queued alone. Words are queued little-endian, and flushing an
// empty queue writes nothing.
TEST_F(ProtocolTest, QueueFlushesWhenFullAndAsOneWrite) {
    openLink();
    for (int i = 0; i < 1024; ++i) EXPECT_EQ(link.queueByte(static_cast<std::uint8_t>(i)), 0);
    EXPECT_TRUE(t.writes.empty());
    EXPECT_EQ(link.queueByte(0xEE), 0);
    ASSERT_EQ(t.writes.size(), 1u);
    EXPECT_EQ(t.writes[0].size(), 1024u);
    EXPECT_EQ(t.writeTimeouts[0], 2u * 1024 + 200);
    EXPECT_EQ(link.txLength, 1u);
    link.queueWord16(0x0201);
    link.queueWord32(0x06050403);
    EXPECT_EQ(link.flushQueue(), 0);
    EXPECT_EQ(t.writes[1], (Bytes{0xEE, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(link.flushQueue(), 0);
    EXPECT_EQ(t.writes.size(), 2u);
}

// A single byte sent while bytes are queued goes out in the same write, after them.
TEST_F(ProtocolTest, SendByteJoinsAPendingQueue) {
    openLink();
    link.queueByte(0x47);
    EXPECT_EQ(link.sendByte(0x01), 0);
    ASSERT_EQ(t.writes.size(), 1u);
    EXPECT_EQ(t.writes[0], (Bytes{0x47, 0x01}));
}

// A failed flush passes on the transport's own code, 1460 here, and drops the queued bytes.
TEST_F(ProtocolTest, FailedFlushEmptiesTheQueueAndGivesTheLinkCode) {
    openLink();
    t.writeResult = [](const Bytes&) { return 1460; };
    link.queueByte(1);
    EXPECT_EQ(link.flushQueue(), 1460);
    EXPECT_EQ(link.txLength, 0u);
}

// Words are read little-endian. After a 32-bit read returns 0 on running dry, the 16-bit read
// finds nothing left and gives -241.
TEST_F(ProtocolTest, ReceiveWords) {
    openLink();
    t.feed(Bytes{0x34, 0x12, 1, 2, 3, 4, 9});
    EXPECT_EQ(link.receiveWord16(), 0x1234);
    EXPECT_EQ(link.receiveWord32(), 0x04030201u);
    EXPECT_EQ(link.receiveWord32(), 0u);  // runs dry after one byte
    EXPECT_EQ(link.receiveWord16(), -241);
}

// --- Bring-up -------------------------------------------------------------------------------

TEST_F(ProtocolTest, ConnectToAnAnsweringController) {
    // Connect against a controller that answers resets and resyncs the transport and pings once.
    // It then reads INFO, enables timing and ends Ready on port 0 without showing a message.
    Controller c;
    t.responder = std::ref(c);
    EXPECT_EQ(link.connect(0), 0);
    EXPECT_EQ(link.linkState, LinkReady);
    EXPECT_EQ(link.linkOpen, 1);
    EXPECT_EQ(link.portNumber, 0);
    EXPECT_GE(t.resets, 1);
    EXPECT_GE(t.resyncs, 1);
    EXPECT_EQ(countWrites({cmd::PING}), 1u);
    EXPECT_TRUE(link.timingEnabled);
    EXPECT_TRUE(platform.messages.empty());
}

// openResult 6 makes opening the pipes fail: connect gives 1, records text 39036 and leaves the
// link Closed.
TEST_F(ProtocolTest, ConnectWithoutAController) {
    t.openResult = 6;
    EXPECT_EQ(link.connect(0), 1);
    EXPECT_EQ(link.linkErrorTextId, 39036);
    EXPECT_EQ(link.linkState, LinkClosed);
}

// With no answers, connect on port 2 sends seven pings and two INFO requests before giving 1 with
// text 39001. linkOpen reads 3, one more than the port, as connect(0) elsewhere leaves 1.
TEST_F(ProtocolTest, SilentControllerGetsSevenPingsAndTwoInfoRequests) {
    Controller c;
    c.silent = true;
    t.responder = std::ref(c);
    EXPECT_EQ(link.connect(2), 1);
    EXPECT_EQ(link.linkErrorTextId, 39001);
    EXPECT_EQ(link.linkState, LinkOpen);  // pipes stay open
    EXPECT_EQ(link.linkOpen, 3);
    EXPECT_EQ(countWrites({cmd::PING}), 7u);
    EXPECT_EQ(countWrites({cmd::INFO}), 2u);
    // Each missing answer was followed by four NOPs; one more set closes the attempts.
    EXPECT_GE(countWrites({0, 0, 0, 0}), 8u);
}

// The first two ping writes fail, each failure resets the driver, and the third ping gets through.
TEST_F(ProtocolTest, FailedPingSendResetsTheDriver) {
    Controller c;
    t.responder = std::ref(c);
    int pings = 0;
    t.writeResult = [&](const Bytes& w) {
        return w == Bytes{cmd::PING} && ++pings <= 2 ? 1460 : 0;
    };
    EXPECT_EQ(link.connect(0), 0);
    EXPECT_EQ(countWrites({cmd::PING}), 3u);
    EXPECT_GE(t.resets, 3);  // one at connect, one per failed send
}

// The first INFO reply is cut short after its code; connect asks a second time and then succeeds.
TEST_F(ProtocolTest, SecondInfoAfterAResync) {
    Controller c;
    int info = 0;
    t.responder = [&](const Bytes& w) -> std::vector<Chunk> {
        if (w == Bytes{cmd::INFO} && ++info == 1) return {{Bytes{0x01, 0x00}}};  // cut short
        return c(w);
    };
    EXPECT_EQ(link.connect(0), 0);
    EXPECT_EQ(info, 2);
}

// A device type other than kDeviceType gives 2 and leaves the link Open, not Ready.
TEST_F(ProtocolTest, WrongDeviceType) {
    Controller c;
    c.type = 22;
    t.responder = std::ref(c);
    EXPECT_EQ(link.connect(0), 2);
    EXPECT_EQ(link.linkState, LinkOpen);
}

// Without open pipes the handshake gives 1 and writes nothing.
TEST_F(ProtocolTest, HandshakeNeedsAnOpenLink) {
    EXPECT_EQ(link.handshake(), 1);
    EXPECT_TRUE(t.writes.empty());
}

// A controller in its boot loader: the warning first (shown by the owner the link reports to,
// wired as the Workbench does), then the update; the link becomes Ready only when the
// controller really runs its application afterwards.
TEST_F(ProtocolTest, BootModeWarnsUpdatesAndChecksAgain) {
    struct Case {
        const char* name;
        bool updateSucceeds;
        int result;
        int state;
    };
    const Case cases[] = {
        {"update leaves it in the boot loader", false, 3, LinkOpen},
        {"update brings the application", true, 0, LinkReady},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        SimulatedClock clock;
        test::ScriptedTransport tr{clock};
        RecorderPlatform pf;
        DeviceLink l{tr, clock, pf};
        // warnOfBootLoader ties the link's boot-loader report to a message on this platform, so
        // the warning is already recorded when firmwareUpdate runs.
        warnOfBootLoader(l, pf);
        Controller c;
        c.version = 0;
        tr.responder = std::ref(c);
        int updates = 0;
        // Stands in for the update. It must be called as forced and only after the warning, and it
        // can turn the controller into an application by giving it a nonzero version.
        l.firmwareUpdate = [&](int forced) {
            EXPECT_EQ(forced, 1);
            EXPECT_EQ(pf.messages.size(), 1u);  // the warning came first
            ++updates;
            if (cs.updateSucceeds) c.version = 0x0102;
            return 0;
        };
        // The result is 3 and the state Open when the controller stays in the boot loader, and 0
        // and Ready when INFO afterwards shows an application.
        EXPECT_EQ(l.connect(0), cs.result);
        EXPECT_EQ(l.linkState, cs.state);
        EXPECT_EQ(updates, 1);
        ASSERT_FALSE(pf.messages.empty());
        EXPECT_EQ(pf.messages[0].text,
                  "Warning!\nZefar controller run in BOOT mode!\nRepair firmware, please!");
        EXPECT_EQ(pf.messages[0].icon, MsgIcon::Error);
    }
}

// The link reports the boot loader upward and shows no message of its own.
TEST_F(ProtocolTest, BootModeIsReportedNotShown) {
    // bootLoaderFound runs before firmwareUpdate, connect itself shows nothing, and the result is
    // 3.
    Controller c;
    c.version = 0;
    t.responder = std::ref(c);
    std::vector<std::string> calls;
    link.bootLoaderFound = [&] { calls.push_back("found"); };
    link.firmwareUpdate = [&](int) {
        calls.push_back("update");
        return 0;
    };
    EXPECT_EQ(link.connect(0), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"found", "update"}));
    EXPECT_TRUE(platform.messages.empty());
}

// A connect started from within the update returns 0 but stays Open instead of Ready. The outer
// connect still gives 3 after a single update, so the nested connect starts no update of its own.
TEST_F(ProtocolTest, ConnectCannotRecurseThroughTheUpdate) {
    Controller c;
    c.version = 0;
    t.responder = std::ref(c);
    int updates = 0;
    link.firmwareUpdate = [&](int) {
        ++updates;
        // As the wait for the controller does: close, reset, connect again.
        link.closeLink();
        link.resetLinkInfo();
        EXPECT_EQ(link.connect(0), 0);
        EXPECT_EQ(link.linkState, LinkOpen);
        return 0;
    };
    EXPECT_EQ(link.connect(0), 3);
    EXPECT_EQ(updates, 1);
    EXPECT_NE(link.linkState, LinkReady);
}

// INFO data holds the version little-endian, the type, a spare byte and the flags XORed with
// kInfoFlagsMask. readInfo undoes the XOR, giving 0x10 back, and asks for the extension with
// INFO_EXT 1 only when the version is nonzero.
TEST_F(ProtocolTest, ReadInfoUnscramblesAndAsksForTheExtension) {
    openLink();
    Controller c;
    c.version = 0x0203;
    c.flags = 0x00000010;
    t.responder = std::ref(c);
    EXPECT_EQ(link.readInfo(), 0);
    EXPECT_EQ(link.deviceInfo.firmwareVersion, 0x0203);
    EXPECT_EQ(link.deviceInfo.deviceType, kDeviceType);
    EXPECT_EQ(link.deviceInfo.infoFlags, 0x10u);
    EXPECT_EQ(countWrites({cmd::INFO_EXT, 1}), 1u);

    // Boot loader: no extension asked.
    c.version = 0;
    EXPECT_EQ(link.readInfo(), 0);
    EXPECT_EQ(countWrites({cmd::INFO_EXT, 1}), 1u);

    // Short replies.
    t.responder = [](const Bytes& w) -> std::vector<Chunk> {
        if (w == Bytes{cmd::INFO}) return {{frame(4, Bytes(7, 1))}};
        return {};
    };
    EXPECT_EQ(link.readInfo(), 1);
    EXPECT_EQ(link.deviceInfo.firmwareVersion, 0);
    c.version = 0x0101;
    // An extension of 31 bytes, one short of the 32 the controller sends, also gives 1.
    t.responder = [&](const Bytes& w) -> std::vector<Chunk> {
        if (w == Bytes{cmd::INFO_EXT, 1}) return {{frame(4, Bytes(31, 1))}};
        return c(w);
    };
    EXPECT_EQ(link.readInfo(), 1);
}

// probeAppMode on a closed link gives 1. Once the link is open, an 8-byte code-4 INFO reply gives
// 0, the same data as a code-5 frame gives 3, and a truncated reply or silence gives 2.
TEST_F(ProtocolTest, ProbeAppMode) {
    EXPECT_EQ(link.probeAppMode(), 1);
    openLink();
    struct Case {
        std::vector<Chunk> answer;
        int result;
    };
    const Case cases[] = {
        {{{frame(4, Bytes(8, 1))}}, 0},
        {{{frame(5, Bytes(8, 1))}}, 3},
        {{{Bytes{4, 7, 1}}}, 2},
        {{}, 2},
    };
    for (const Case& c : cases) {
        t.responder = [&](const Bytes& w) -> std::vector<Chunk> {
            return w == Bytes{cmd::INFO} ? c.answer : std::vector<Chunk>{};
        };
        EXPECT_EQ(link.probeAppMode(), c.result);
    }
}

// The controller sends twenty bytes XORed with kSerialMask. readSerial undoes the XOR on the first
// sixteen, and formatSerial prints them as hex in pairs joined by dashes.
TEST_F(ProtocolTest, ReadSerialUnscramblesSixteenBytes) {
    Controller c;
    Bytes serial(20);
    for (std::size_t i = 0; i < serial.size(); ++i)
        serial[i] = static_cast<std::uint8_t>(i ^ kSerialMask);
    t.responder = [&](const Bytes& w) -> std::vector<Chunk> {
        if (w == Bytes{cmd::SERIAL}) return {{frame(4, serial)}};
        return c(w);
    };
    std::uint8_t out[16];
    EXPECT_EQ(link.readSerial(out), 0);  // connects by itself
    EXPECT_EQ(link.linkState, LinkReady);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], i);
    EXPECT_EQ(formatSerial(out), "0001-0203-0405-0607-0809-0A0B-0C0D-0E0F");

    // With only 18 bytes the read gives -2 and zeroes out[5], which held 5.
    serial.resize(18);
    EXPECT_EQ(link.readSerial(out), -2);
    EXPECT_EQ(out[5], 0);

    // With the link closed and pipes that will not open, readSerial's own connect fails and it
    // gives 1.
    t.openResult = 6;
    link.closeLink();
    EXPECT_EQ(link.readSerial(out), 1);
}

// checkDeviceChange compares the transport's device count with the stored one. An equal count
// gives 0 after a 200 ms wait, and a different nonzero count is returned once and then stored. A
// count of zero gives -1, closes the link and clears the stored count.
TEST_F(ProtocolTest, DeviceChange) {
    openLink(LinkReady);
    link.usbLink.driverDeviceCount = 1;
    t.count = 1;
    const std::uint64_t before = clock.nowMs();
    EXPECT_EQ(link.checkDeviceChange(), 0);
    EXPECT_EQ(clock.nowMs() - before, 200u);
    t.count = 2;
    EXPECT_EQ(link.checkDeviceChange(), 2);
    EXPECT_EQ(link.checkDeviceChange(), 0);
    t.count = 0;
    EXPECT_EQ(link.checkDeviceChange(), -1);
    EXPECT_EQ(link.linkState, LinkClosed);
    EXPECT_FALSE(link.usbLink.isOpen());
    EXPECT_EQ(link.usbLink.driverDeviceCount, 0u);
}

// On a fresh link, pollDeviceChange is true only when the count differs from what it last saw: 1,
// then 1 again, then 0.
TEST_F(ProtocolTest, PollDeviceChangeSeesCountChanges) {
    t.count = 1;
    EXPECT_TRUE(link.pollDeviceChange());
    EXPECT_FALSE(link.pollDeviceChange());
    t.count = 0;
    EXPECT_TRUE(link.pollDeviceChange());
}

// resetLinkInfo drops the link to LinkReset with linkOpen 0 and clears the info flags, while
// closeLink ends Closed with the pipes shut.
TEST_F(ProtocolTest, ResetAndClose) {
    openLink(LinkReady);
    link.deviceInfo.firmwareVersion = 5;
    link.deviceInfo.infoFlags = 0x10;
    EXPECT_EQ(link.resetLinkInfo(), 0);
    EXPECT_EQ(link.linkState, LinkReset);
    EXPECT_EQ(link.linkOpen, 0);
    EXPECT_EQ(link.deviceInfo.infoFlags, 0u);
    link.closeLink();
    EXPECT_EQ(link.linkState, LinkClosed);
    EXPECT_FALSE(link.usbLink.isOpen());
}

// The results match the ceiling of the value over 32700, at least 1: 32700 gives 1, 32701 gives 2,
// and 2147483647 / 32700 ≈ 65672.6 rounds up to 65673, keeping scaled values within a 16-bit bar.
TEST(ProgressScale, SixteenBitBar) {
    EXPECT_EQ(progressScale(0), 1);
    EXPECT_EQ(progressScale(32700), 1);
    EXPECT_EQ(progressScale(32701), 2);
    EXPECT_EQ(progressScale(65400), 2);
    EXPECT_EQ(progressScale(65401), 3);
    EXPECT_EQ(progressScale(2147483647), 65673);
}

}  // namespace
}  // namespace zf
