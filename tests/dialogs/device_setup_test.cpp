/*
 * Tests DeviceSetupModel, which offers twenty port entries built from a UsbLink's listing. It
 * starts with the stored port selected and writes a chosen port back to a SettingsRecord on apply.
 * The link needs enumeratePorts before open for the entries to carry path suffixes.
 */
#include "dialogs/device_setup.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "device/scripted_transport.h"
#include "device/usb_link.h"

namespace zf {
namespace {

struct DeviceSetupTest : ::testing::Test {
    // makeNewSettings runs after the members are built, so each test starts from fresh settings.
    DeviceSetupTest() { makeNewSettings(settings); }
    SimulatedClock clock;
    test::ScriptedTransport transport{clock};
    UsbLink link{transport, clock};
    SettingsRecord settings{};
};

TEST_F(DeviceSetupTest, TwoControllersNameTheFirstTwoEntries) {
    transport.ports = {"\\\\?\\usb#vid_16c0&pid_05dc#5&1a2b3c&0&2#{00873fdf-61a8-11d1-aa5e}",
                       "\\\\?\\usb#vid_16c0&pid_05dc#7&ffee&0&1#{00873fdf-61a8-11d1-aa5e}"};
    ASSERT_EQ(link.enumeratePorts(), 2);
    // Only the two listed paths give suffixes. The remaining eighteen entries are bare "USBn"
    // names.
    const DeviceSetupModel m = DeviceSetupModel::open(settings, &link);
    ASSERT_EQ(m.entries.size(), 20u);
    EXPECT_EQ(m.entries[0], "USB1#5&1a2b3c&0&2");
    EXPECT_EQ(m.entries[1], "USB2#7&ffee&0&1");
    for (std::size_t i = 2; i < 20; ++i) EXPECT_EQ(m.entries[i], "USB" + std::to_string(i + 1));
}

TEST_F(DeviceSetupTest, WithoutALinkTheEntriesAreBare) {
    const DeviceSetupModel m = DeviceSetupModel::open(settings, nullptr);
    ASSERT_EQ(m.entries.size(), 20u);
    EXPECT_EQ(m.entries.front(), "USB1");
    EXPECT_EQ(m.entries.back(), "USB20");
}

TEST_F(DeviceSetupTest, SelectionStartsAtThePortAndOkStoresIt) {
    struct Case {
        std::uint16_t stored;
        int selection;
    };
    // Stored ports 0 and 19 select themselves. Ports 20 and 65535 leave the selection at -1, so
    // apply returns false and leaves devicePort alone. Choosing 5 afterwards stores 5 without
    // touching deviceOption.
    for (const Case c : {Case{0, 0}, Case{19, 19}, Case{20, -1}, Case{65535, -1}}) {
        settings.devicePort = c.stored;
        settings.deviceOption = 0x1234;
        DeviceSetupModel m = DeviceSetupModel::open(settings, &link);
        EXPECT_EQ(m.selection, c.selection) << c.stored;
        // Without a selection OK stores nothing (the dialog stays open).
        EXPECT_EQ(m.apply(settings), c.selection >= 0) << c.stored;
        EXPECT_EQ(settings.devicePort, c.stored);
        m.select(5);
        ASSERT_TRUE(m.apply(settings));
        EXPECT_EQ(settings.devicePort, 5);
        EXPECT_EQ(settings.deviceOption, 0x1234u);
    }
    DeviceSetupModel m = DeviceSetupModel::open(settings, &link);
    // select(20) is out of range and leaves the selection at -1.
    m.select(20);
    EXPECT_EQ(m.selection, -1);
}

}  // namespace
}  // namespace zf
