/*
 * Checks the libusb side of the device layer without hardware: parsing vendor:product id pairs,
 * reading ids from a profile, building the port path string, mapping libusb errors to link codes,
 * naming a library that fails to load, and a transport that, given no ids, lists, opens and moves
 * nothing.
 */
#include "device/libusb_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include "config/profile.h"
#include "device/usb_link.h"

namespace zf {
namespace {

TEST(UsbIds, ParsesVidPidPairs) {
    struct Case {
        const char* text;
        bool ok;
        std::uint16_t vid, pid;
    };
    // Ids are hex, with or without 0x, at most four digits each; a zero vendor id, an empty half,
    // a non-hex digit or a third part is refused.
    const Case cases[] = {
        {"16c0:05dc", true, 0x16C0, 0x05DC},
        {"0x16C0:0x5DC", true, 0x16C0, 0x05DC},
        {"1:2", true, 1, 2},
        {"16c0", false, 0, 0},
        {"16c0:", false, 0, 0},
        {":05dc", false, 0, 0},
        {"0:05dc", false, 0, 0},
        {"16c00:05dc", false, 0, 0},
        {"16c0:05dg", false, 0, 0},
        {"16c0:05dc:1", false, 0, 0},
        {"", false, 0, 0},
        {"0x:1", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto r = parseUsbIdPair(c.text);
        // ASSERT ends the check here when presence disagrees, so values are never read from an
        // empty result.
        ASSERT_EQ(r.has_value(), c.ok) << c.text;
        if (r) {
            EXPECT_EQ(r->vid, c.vid) << c.text;
            EXPECT_EQ(r->pid, c.pid) << c.text;
        }
    }
}

TEST(UsbIds, FromTheProfileWithoutGuessing) {
    Profile p;
    EXPECT_FALSE(usbIdsFromProfile(p).any());
    p.parse("[USB]\nvid=16c0\npid=05dc\nbootVid=zz\nbootPid=0x1234\n");
    const UsbIds ids = usbIdsFromProfile(p);
    EXPECT_TRUE(ids.any());
    EXPECT_TRUE(ids.matches(0x16C0, 0x05DC));
    EXPECT_FALSE(ids.matches(0x16C0, 0x1234));  // the boot pair lacks its vendor id
    EXPECT_FALSE(ids.matches(0, 0));
}

TEST(UsbPortPath, BusAndPortsBounded) {
    const std::uint8_t ports[] = {1, 4, 2};
    // Three ports follow bus 3 joined by dots; zero ports leave only the bus, and a negative count
    // or a null array gives an empty string.
    EXPECT_EQ(usbPortPath(0x16C0, 0x05DC, 3, ports, 3), "usb#vid_16c0&pid_05dc#3-1.4.2");
    EXPECT_EQ(usbPortPath(0x16C0, 0x05DC, 3, ports, 0), "usb#vid_16c0&pid_05dc#3");
    EXPECT_EQ(usbPortPath(1, 2, 3, ports, -1), "");
    EXPECT_EQ(usbPortPath(1, 2, 3, nullptr, 2), "");
    // Seven ports at their widest, with the widest ids and bus, must still fit below
    // kPortPathChars.
    const std::uint8_t deep[7] = {255, 255, 255, 255, 255, 255, 255};
    const std::string path = usbPortPath(0xFFFF, 0xFFFF, 255, deep, 7);
    EXPECT_LT(path.size(), UsbLink::kPortPathChars);
    // Index 0 is written as USB1, and only the bus and port part of the path is kept.
    EXPECT_EQ(deviceSetupEntry(0, path), "USB1#255-255.255.255.255.255.255.255");
}

TEST(UsbErrors, MapToLinkCodes) {
    EXPECT_EQ(linkCodeFromLibusb(LIBUSB_SUCCESS), 0);
    EXPECT_EQ(linkCodeFromLibusb(LIBUSB_ERROR_TIMEOUT), 1460);
    // A missing device maps to 6, the same code the id-less transport below returns from open,
    // write and read.
    EXPECT_EQ(linkCodeFromLibusb(LIBUSB_ERROR_NOT_FOUND), 6);
    EXPECT_NE(linkCodeFromLibusb(LIBUSB_ERROR_IO), 0);
}

// The library is opened at run time: a missing one, or one without the functions the transport
// calls, is reported by name instead of failing later.
TEST(LibusbTransport, LoadFaultsNameTheLibrary) {
    EXPECT_EQ(libusbLoadFault(kLibusbLibrary), "");
    EXPECT_THAT(libusbLoadFault("libzftool-no-such-library.so.0"),
                testing::HasSubstr("libzftool-no-such-library.so.0"));
    EXPECT_EQ(libusbLoadFault("libc.so.6"), "libc.so.6 has no libusb_init");
}

TEST(LibusbTransport, WithoutIdsNothingIsListedOrOpened) {
    LibusbTransport t(UsbIds{});
    EXPECT_TRUE(t.enumeratePorts().empty());
    EXPECT_EQ(t.deviceCount(), 0u);
    EXPECT_EQ(t.open(), 6);
    EXPECT_FALSE(t.isOpen());
    std::uint8_t b = 0;
    std::size_t n = 0;
    EXPECT_EQ(t.write(&b, 1, &n, 10), 6);
    EXPECT_EQ(t.read(&b, 1, &n, 10), 6);
}

}  // namespace
}  // namespace zf
