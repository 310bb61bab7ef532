// The host's link, protocol and firmware update against the simulated controller: the two
// sides were written apart, so these tests check that they agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "device/device_protocol.h"
#include "device/firmware_update.h"
#include "device/sim/sim_controller.h"
#include "session/firmware_reports.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"

namespace zf {
namespace {

// Gives each test one simulated controller with the link and updater wired to the recording UI;
// members are built in declaration order, so clock precedes sim, which is made from it, and link
// precedes fw, which holds it, and the constructor body wires the reports only once all of them
// exist.
struct LinkSim : ::testing::Test {
    LinkSim() {
        makeNewSettings(settings);
        warnOfBootLoader(link, ui);  // as the Workbench wires its link and updater
        showFirmwareReports(fw, ui);
    }
    SimulatedClock clock;
    std::unique_ptr<SimController> sim = makeSimulator("", clock);
    RecorderPlatform ui;
    SettingsRecord settings{};
    DeviceLink link{*sim, clock, ui};
    FirmwareUpdater fw{link, ui};
};

TEST_F(LinkSim, ConnectReadsTheIdentity) {
    sim->setFirmwareVersion(0x0123);
    sim->setInfoFlags(0x10);
    ASSERT_EQ(link.connect(0), 0);
    EXPECT_EQ(link.linkState, LinkReady);
    ASSERT_EQ(link.readInfo(), 0);
    EXPECT_EQ(link.deviceInfo.firmwareVersion, 0x0123);
    EXPECT_EQ(link.deviceInfo.deviceType, kDeviceType);
    EXPECT_EQ(link.deviceInfo.infoFlags, 0x10u);
    std::uint8_t serial[16];
    ASSERT_EQ(link.readSerial(serial), 0);
    // formatSerial writes the 16 bytes as eight dash-separated groups of four hex digits.
    EXPECT_EQ(formatSerial(serial), "5A21-0017-102C-8304-9E61-0B72-D435-E84F");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(LinkSim, AForeignControllerIsNotTakenForOurs) {
    // A controller with other masks unscrambles to other flags: no update is ever offered.
    SimSecrets foreign;
    // Flipping one bit of the mask is enough for the updatable flag to read as clear.
    foreign.infoFlagsMask ^= 0x10;
    sim->setSecrets(foreign);
    ASSERT_EQ(link.connect(0), 0);
    EXPECT_EQ(link.deviceInfo.infoFlags & kInfoFlagUpdatable, 0u);
}

TEST_F(LinkSim, FaultsDuringConnect) {
    struct Case {
        SimFault fault;
        int linkErrorTextId;
    };
    const Case cases[] = {
        {SimFault::Silence, DeviceLink::kLinkErrorHandshake},
        {SimFault::BadChecksum, DeviceLink::kLinkErrorHandshake},
        {SimFault::ShortReply, DeviceLink::kLinkErrorHandshake},
        {SimFault::BusyStorm, DeviceLink::kLinkErrorHandshake},
        {SimFault::Unplug, DeviceLink::kLinkErrorOpen},
    };
    // Each case starts from cleared faults, a closed link and a zeroed error id, so a text id left
    // by the previous case can't make this one pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        sim->clearFaults();
        link.closeLink();
        link.linkErrorTextId = 0;
        sim->setFault(c.fault);
        const std::uint64_t start = clock.nowMs();
        // connect reports failure as 1; the error text id tells an unplugged controller, which
        // fails to open, apart from every fault that breaks the handshake.
        EXPECT_EQ(link.connect(0), 1);
        EXPECT_NE(link.linkState, LinkReady);
        EXPECT_EQ(link.linkErrorTextId, c.linkErrorTextId);
        // Simulated time: the 6000 ms retry (and a storm's deadline) pass at once, and end.
        EXPECT_LT(clock.nowMs() - start, 120000u);
    }
    // With faults cleared, the same link connects again, so no case left it stuck.
    sim->clearFaults();
    link.closeLink();
    EXPECT_EQ(link.connect(0), 0);
}

TEST_F(LinkSim, SixSecondTimeOutsPassAtOnce) {
    ASSERT_EQ(link.connect(0), 0);
    sim->setFault(SimFault::Silence);
    // Under Silence no reply comes, so readReply waits out its full time-out on the simulated
    // clock and returns kNoReply.
    link.sendByte(cmd::INFO);
    std::uint8_t buf[8];
    const std::uint64_t start = clock.nowMs();
    EXPECT_EQ(link.readReply(buf, sizeof buf, 6000), kNoReply);
    EXPECT_GE(clock.nowMs() - start, 6000u);
}

TEST_F(LinkSim, BusyStormEndsOnCancel) {
    ASSERT_EQ(link.connect(0), 0);
    sim->setFault(SimFault::BusyStorm);
    auto progress = ui.openProgress("Test");
    ProgressRegistration reg(link, progress.get());
    // The recorder raises cancel after ten polls of the progress window; without that, busy frames
    // would keep the read going.
    ui.cancelAfterPolls = 10;
    link.sendByte(cmd::INFO);
    std::uint8_t buf[8];
    EXPECT_EQ(link.readReply(buf, sizeof buf, 6000), kNoReply);
    // takeCancel reports the cancel the read stopped on, and the count of 11 polls pins how soon
    // the read notices it.
    EXPECT_TRUE(link.takeCancel());
    EXPECT_EQ(ui.polls, 11);
}

TEST_F(LinkSim, RecordLogicRequestIsParsedByTheController) {
    ASSERT_EQ(link.connect(0), 0);
    sim->clearCommandLog();
    link.queueByte(cmd::RECORD_LOGIC);
    // Four single bytes follow the command, then two little-endian 32-bit words.
    for (std::uint8_t b : {0x00, 0xFF, 0x00, 0x00}) link.queueByte(b);
    link.queueWord32(1000000);
    link.queueWord32(300);
    ASSERT_EQ(link.flushQueue(), 0);
    std::vector<std::uint8_t> samples(300);
    EXPECT_EQ(link.readReply(samples.data(), samples.size(), 6000), 300);
    ASSERT_EQ(sim->commandLog().size(), 1u);
    // 0xA3 is where cmd::RECORD_LOGIC lands; 1000000 is 0x0F4240, sent as 40 42 0F 00, and 300 is
    // 0x12C, sent as 2C 01 00 00.
    EXPECT_EQ(sim->commandLog()[0].bytes,
              (std::vector<std::uint8_t>{0xA3, 0, 0xFF, 0, 0, 0x40, 0x42, 0x0F, 0, 0x2C, 1, 0, 0}));
}

// Each operation's request as the controller's own parser took it, byte for byte.
TEST_F(LinkSim, OperationRequestsAreParsedByTheController) {
    ASSERT_EQ(link.connect(0), 0);
    using Bytes = std::vector<std::uint8_t>;
    const std::uint8_t data[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    std::uint8_t back[4] = {};
    struct Case {
        const char* what;
        std::function<int()> run;
        Bytes request;
    };
    // Multi-byte values go out low byte first: 3300 is 0x0CE4, 12000 is capped to 5000 = 0x1388,
    // and 1000 is 0x3E8 padded to four bytes.
    const Case cases[] = {
        {"SET_VCC", [&] { return link.setVcc(3300); }, {0x47, 0xE4, 0x0C}},
        {"SET_VCC capped", [&] { return link.setVcc(12000); }, {0x47, 0x88, 0x13}},
        {"PIN_A_HIGH", [&] { return link.setPin(3, 1); }, {0x33}},
        {"PIN_A_LOW", [&] { return link.setPin(0, 0); }, {0x28}},
        {"PIN_B_LOW", [&] { return link.setPin(9, 0); }, {0x11}},
        {"PIN_B_HIGH", [&] { return link.setPin(15, 1); }, {0x27}},
        {"PIN_EXT", [&] { return link.setPin(17, 1); }, {0x39, 17}},
        {"READ_PORT", [&] { return link.readInputs() < 0; }, {0x40, 0x06}},
        {"GENERATOR", [&] { return link.setGenerator(1000); }, {0x96, 0xE8, 0x03, 0, 0}},
        {"MEM_WRITE", [&] { return link.writeMemory(3, 0x10, 4, data); },
         {0xA1, 3, 0x10, 0, 0, 0, 4, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF}},
        {"MEM_READ", [&] { return link.readMemory(3, 0x10, 4, back) < 0; },
         {0xA0, 3, 0x10, 0, 0, 0, 4, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        sim->clearCommandLog();
        EXPECT_EQ(c.run(), 0) << c.what;
        bool found = false;
        // The request only has to appear somewhere in the log, so other frames sent around it
        // don't fail the case.
        for (const SimCommand& cmd : sim->commandLog()) found = found || cmd.bytes == c.request;
        EXPECT_TRUE(found) << c.what;
    }
    EXPECT_EQ(std::memcmp(back, data, 4), 0);  // the write reached the controller's memory
}

TEST_F(LinkSim, ModuleDownloadIsAcceptedByTheController) {
    ASSERT_EQ(link.connect(0), 0);
    sim->clearCommandLog();
    const auto module = makeFlasherModule();
    ASSERT_FALSE(module.empty());
    EXPECT_EQ(link.downloadModule(module.data(), module.size()), 0);
    // The last logged request is 0x9D followed by the module unchanged.
    EXPECT_EQ(sim->modulesAccepted(), 1);
    ASSERT_FALSE(sim->commandLog().empty());
    const std::vector<std::uint8_t>& sent = sim->commandLog().back().bytes;
    ASSERT_EQ(sent.size(), 1 + module.size());
    EXPECT_EQ(sent[0], 0x9D);
    EXPECT_TRUE(std::equal(module.begin(), module.end(), sent.begin() + 1));
}

// ---- firmware update ------------------------------------------------------------------------

TEST_F(LinkSim, UpdateFromTheApplication) {
    sim->setFirmwareVersion(0x0100);
    // The image is one version ahead of the controller's 0x0100, so an update is offered.
    ASSERT_TRUE(fw.image.load(makeFirmwareImage(0x0101, 40000)) == 0);
    fw.flasher = makeFlasherModule();
    ASSERT_EQ(link.connect(0), 0);
    EXPECT_EQ(fw.updateFirmware(0), 0);
    EXPECT_EQ(sim->updatesCompleted(), 1);
    EXPECT_EQ(link.linkState, LinkReady);
    ASSERT_EQ(link.readInfo(), 0);
    EXPECT_EQ(link.deviceInfo.firmwareVersion, 0x0101);
    // Exactly one question was shown; the second call finds the versions equal and asks nothing.
    EXPECT_EQ(ui.messageTexts(), (std::vector<std::string>{"Update Firmware?"}));
    // Up to date now: nothing more is asked.
    EXPECT_EQ(fw.updateFirmware(0), 0);
    EXPECT_EQ(ui.messages.size(), 1u);
}

// Busy and notice frames while the update probes the controller are taken as in every other
// exchange: the update still happens, and is not skipped as "nothing to do".
TEST_F(LinkSim, UpdateGoesAheadThroughBusyAndNoticeFrames) {
    // Each fault gets a fresh clock, simulator, UI, link and updater, so the first pass leaves no
    // state or message behind for the second.
    for (SimFault fault : {SimFault::BusyFrames, SimFault::Notices}) {
        SCOPED_TRACE(static_cast<unsigned>(fault));
        SimulatedClock clock;
        std::unique_ptr<SimController> sim = makeSimulator("", clock);
        RecorderPlatform ui;
        DeviceLink link{*sim, clock, ui};
        FirmwareUpdater fw{link, ui};
        showFirmwareReports(fw, ui);
        sim->setFirmwareVersion(0x0100);
        ASSERT_EQ(fw.image.load(makeFirmwareImage(0x0101, 40000)), 0);
        fw.flasher = makeFlasherModule();
        ASSERT_EQ(link.connect(0), 0);
        // The fault is set only after connecting, so it hits the probe and the update rather than
        // the handshake.
        sim->setFault(fault);
        EXPECT_EQ(link.probeAppMode(), 0);
        EXPECT_EQ(fw.updateFirmware(0), 0);
        EXPECT_EQ(sim->updatesCompleted(), 1);
        ASSERT_EQ(link.readInfo(), 0);
        EXPECT_EQ(link.deviceInfo.firmwareVersion, 0x0101);
    }
}

TEST_F(LinkSim, UpdateThroughTheBootLoaderWhileConnecting) {
    // With firmware version 0 the controller sits in its boot loader, and connect itself carries
    // out the update from the loaded 0x0200 image.
    sim->setFirmwareVersion(0);
    sim->setBootImageVersion(0x0200);
    ASSERT_EQ(fw.image.load(makeFirmwareImage(0x0200, 32768)), 0);
    fw.flasher = makeFlasherModule();
    EXPECT_EQ(link.connect(0), 0);
    EXPECT_EQ(link.linkState, LinkReady);
    EXPECT_EQ(sim->updatesCompleted(), 1);
    EXPECT_FALSE(sim->inBootLoader());
    ASSERT_EQ(link.readInfo(), 0);
    EXPECT_EQ(link.deviceInfo.firmwareVersion, 0x0200);
    const auto texts = ui.messageTexts();
    ASSERT_EQ(texts.size(), 2u);
    // A warning comes first, then the update question.
    EXPECT_EQ(texts[0].rfind("Warning!", 0), 0u);
    EXPECT_EQ(texts[1], "Update Firmware?");
}

TEST_F(LinkSim, RefusedBootBlockLeavesTheControllerInItsBootLoader) {
    sim->setFirmwareVersion(0);
    // Block 3 is refused with code 05, so the update stops there and connect fails with the
    // controller still in its boot loader.
    sim->setFault(SimFault::RefuseUpdateBlock);
    sim->setRefusedBlock(3, 0x05);
    ASSERT_EQ(fw.image.load(makeFirmwareImage(0x0200, 32768)), 0);
    EXPECT_NE(link.connect(0), 0);
    EXPECT_NE(link.linkState, LinkReady);
    EXPECT_TRUE(sim->inBootLoader());
    const auto texts = ui.messageTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2], "Update error 05 at 768");
}

TEST_F(LinkSim, FlasherRefusesAForeignGuard) {
    SimSecrets other;
    // Flipping one bit of guardB makes the flasher refuse: updateFirmware returns kSimBootBadGuard
    // and no update completes.
    other.guardB ^= 1;
    sim->setSecrets(other);
    sim->setFirmwareVersion(0x0100);
    ASSERT_EQ(fw.image.load(makeFirmwareImage(0x0101, 32768)), 0);
    fw.flasher = makeFlasherModule();
    ASSERT_EQ(link.connect(0), 0);
    EXPECT_EQ(fw.updateFirmware(0), kSimBootBadGuard);
    EXPECT_EQ(sim->updatesCompleted(), 0);
    const auto texts = ui.messageTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1], "Hard Error 2-1");
}

}  // namespace
}  // namespace zf
