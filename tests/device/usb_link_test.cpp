/*
 * Tests UsbLink over a ScriptedTransport that shares a SimulatedClock. The tests cover opening and
 * closing, transfers before any open, read time-outs, port listing and driver requests. They also
 * check how deviceSetupEntry builds a setup entry name from a port path. The transport records
 * calls, such as selects, writes, readTimeouts, resets and resyncs, and takes scripted results and
 * bytes. The tests check those records alongside the link's return codes and lastError.
 */
#include "device/usb_link.h"

#include <gtest/gtest.h>

#include "device/scripted_transport.h"

namespace zf {
namespace {

using test::Bytes;
using test::ScriptedTransport;

// Members are built in declaration order, so the clock exists before the transport and the link
// that take it, and the transport exists before the link.
struct UsbLinkTest : ::testing::Test {
    SimulatedClock clock;
    ScriptedTransport t{clock};
    UsbLink link{t, clock};
};

TEST_F(UsbLinkTest, OpenTwiceKeepsTheOpenLinkAndReports1247) {
    ASSERT_EQ(link.open(), 0);
    EXPECT_EQ(t.selects, 1);
    // A second open returns 6 with lastError 1247, yet the first open stays in use. selects
    // remains 1 and a write still succeeds.
    EXPECT_EQ(link.open(), 6);
    EXPECT_EQ(link.lastError, 1247u);
    EXPECT_TRUE(link.isOpen());
    std::size_t written = 0;
    const std::uint8_t b = 0x05;
    EXPECT_EQ(link.write(&b, 1, &written, 200), 0);
    EXPECT_EQ(written, 1u);
}

TEST_F(UsbLinkTest, FailedOpenLeavesItClosedWithTheTransportsError) {
    // The transport's failure code 5 ends up in lastError, while open itself returns 6.
    t.openResult = 5;
    EXPECT_EQ(link.open(), 6);
    EXPECT_EQ(link.lastError, 5u);
    EXPECT_FALSE(link.isOpen());
}

TEST_F(UsbLinkTest, CloseTwiceIsHarmless) {
    ASSERT_EQ(link.open(), 0);
    EXPECT_EQ(link.close(), 0);
    EXPECT_EQ(link.close(), 0);
    EXPECT_FALSE(link.isOpen());
}

TEST_F(UsbLinkTest, TransfersWithoutPipesFailWithoutTouchingTheTransport) {
    std::uint8_t buf[4] = {};
    std::size_t n = 99;
    // Before any open, a write or read returns 6 and sets n to 0. The checks below show nothing
    // reached the transport.
    EXPECT_EQ(link.write(buf, 4, &n, 100), 6);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(link.read(buf, 4, &n, 100), 6);
    EXPECT_EQ(link.lastError, 6u);
    EXPECT_TRUE(t.writes.empty());
    EXPECT_TRUE(t.readTimeouts.empty());
    EXPECT_EQ(link.checkWritable(), 6);
    EXPECT_EQ(link.checkReadable(), 6);
}

TEST_F(UsbLinkTest, SilentReadTimesOutAndTheNextReadStillWorks) {
    ASSERT_EQ(link.open(), 0);
    const std::uint64_t before = clock.nowMs();
    std::uint8_t buf[8] = {};
    std::size_t n = 7;
    // A silent read returns 1460 after the simulated clock has moved by exactly the 200 ms
    // time-out. Bytes fed afterwards are read normally.
    EXPECT_EQ(link.read(buf, sizeof buf, &n, 200), 1460);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(clock.nowMs() - before, 200u);
    t.feed(Bytes{1, 2, 3});
    EXPECT_EQ(link.read(buf, sizeof buf, &n, 200), 0);
    EXPECT_EQ(n, 3u);
}

TEST_F(UsbLinkTest, ListingKeepsAtMost20PathsThatFit) {
    // A 127-character path is kept, while a 128-character path and an empty one are dropped, so
    // two entries remain. An index outside the listing gives an empty string.
    t.ports = {"usb#vid_1111&pid_2222#1-1", std::string(127, 'a'), std::string(128, 'b'), ""};
    EXPECT_EQ(link.enumeratePorts(), 2);
    EXPECT_EQ(link.portPath(0), "usb#vid_1111&pid_2222#1-1");
    EXPECT_EQ(link.portPath(1).size(), 127u);
    EXPECT_EQ(link.portPath(2), "");
    EXPECT_EQ(link.portPath(-1), "");
    EXPECT_EQ(link.portPath(20), "");

    // 25 listed ports are capped at 20 entries.
    t.ports.assign(25, "usb#vid_1111&pid_2222#1-1");
    EXPECT_EQ(link.enumeratePorts(), 20);
    t.ports.clear();
    EXPECT_EQ(link.enumeratePorts(), 0);
    EXPECT_EQ(link.portPath(0), "");  // a new listing clears the old entries
}

TEST_F(UsbLinkTest, DriverRequestsWithoutAHandle) {
    // Without a handle, reset returns 1 and resync returns 0, both with lastError 6. After open
    // both return 0 and reach the transport once each.
    EXPECT_EQ(link.driverReset(), 1);
    EXPECT_EQ(link.driverResync(), 0);
    EXPECT_EQ(link.lastError, 6u);
    ASSERT_EQ(link.open(), 0);
    EXPECT_EQ(link.driverReset(), 0);
    EXPECT_EQ(link.driverResync(), 0);
    EXPECT_EQ(t.resets, 1);
    EXPECT_EQ(t.resyncs, 1);
}

TEST(DeviceSetupEntry, SuffixFromThePath) {
    struct Case {
        unsigned index;
        std::string path;
        const char* entry;
    };
    // The entry is "USB" plus index + 1. When "pid" appears after the start of the path, the text
    // from the following '#' up to the next '#' is appended, as "#INSTANCE" in the first case.
    // Without such a "pid" the whole path is appended.
    const Case cases[] = {
        {0, "\\\\?\\usb#vid_1234&pid_5678#INSTANCE#{00873fdf-61a8}", "USB1#INSTANCE"},
        {1, "usb#vid_16c0&pid_05dc#1-1.4", "USB2#1-1.4"},
        {2, "", "USB3"},
        {3, "no-product-id-here", "USB4no-product-id-here"},
        {4, "pid_1234#x#y", "USB5pid_1234#x#y"},  // "pid" at the start does not count
        {5, "a#pid", "USB6"},                     // nothing left after the id
        {19, "x&pid_1234##z", "USB20##z"},        // a '#' before index 2 is kept
    };
    for (const Case& c : cases) EXPECT_EQ(deviceSetupEntry(c.index, c.path), c.entry) << c.path;
    // Paths longer than an entry are cut to it, never read beyond.
    EXPECT_EQ(deviceSetupEntry(0, std::string(400, 'q')).size(), 4u + 127u);
}

}  // namespace
}  // namespace zf
