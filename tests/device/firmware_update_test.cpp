/*
 * Exercises the firmware updater against a simulated controller, covering image parsing and file
 * loading, the decision whether to offer an update, the staged transfer through a flasher module,
 * the boot-loader transfer driven from connect, and the wait for re-enumeration.
 * UpdatableController is the responder the scripted transport calls with every host write; it runs
 * a small state machine and records memory, version and the first word after a failure so tests
 * can check what the host sent. UpdateTest wires the fixture's link and updater to the recorder
 * platform and loads a flasher module plus a 40000-byte image. Table-driven tests build a fresh
 * clock, transport, platform, link and updater per case, so no state carries between cases.
 */
#include "device/firmware_update.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "device/device_link_fixture.h"
#include "session/firmware_reports.h"
#include "session/workbench.h"
#include "temp_dir.h"

namespace zf {
namespace {

using test::Bytes;
using test::Chunk;
using test::frame;
using test::le32;

// Little-endian read of four bytes starting at at; the caller keeps at + 3 inside w. The top byte
// is widened first so shifting it by 24 stays unsigned, e.g. bytes 01 02 03 04 give 0x04030201.
std::uint32_t rd32(const Bytes& w, std::size_t at) {
    return w[at] | w[at + 1] << 8 | w[at + 2] << 16 | std::uint32_t(w[at + 3]) << 24;
}

// --- The image ------------------------------------------------------------------------------

TEST(FirmwareImage, BlocksOfAFortyThousandByteImage) {
    FirmwareImage img;
    ASSERT_EQ(img.load(makeFirmwareImage(0x0101, 40000)), 0);
    EXPECT_EQ(img.size(), 40000u);
    EXPECT_EQ(img.versionWord(), 0x0101u);
    // 40000 / 256 = 156.25, so 157 blocks, the last holding 40000 - 156 * 256 = 64 bytes; index
    // 157 is past the end and yields 0 bytes and a null block.
    EXPECT_EQ(img.blockCount(), 157u);
    EXPECT_EQ(img.blockPayloadBytes(156), 64u);
    EXPECT_EQ(img.blockPayloadBytes(157), 0u);
    // Blocks sit after a 28-byte descriptor with a stride of 258, a 256-byte payload plus a 2-byte
    // trailer, so block 156 starts at 28 + 40248 = 40276.
    EXPECT_EQ(img.block(156) - img.descriptor(), 28 + 258 * 156);
    EXPECT_EQ(img.block(157), nullptr);
    const std::uint8_t* last = img.block(156);
    // The trailer follows the payload directly and is stored low byte first.
    const std::uint16_t trailer = static_cast<std::uint16_t>(last[64] | last[65] << 8);
    EXPECT_EQ(trailer, firmwareBlockTrailer(last, 64));
}

TEST(FirmwareImage, LoadChecksTheSizeAgainstTheBlockTable) {
    const Bytes good = makeFirmwareImage(5, 40000);
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    };
    Bytes shortByOne = good;
    shortByOne.pop_back();
    Bytes sizeTooBig = good;
    sizeTooBig[4] = 0x00;
    sizeTooBig[5] = 0xA0;                                   // 40960 bytes: 3 more blocks than held
    // 961 * 256 is one block beyond the 960-block limit, while the 960 * 256 case below must still
    // load.
    Bytes tableOverflow = makeFirmwareImage(5, 961 * 256);  // more blocks than the staging table
    Bytes badMagic = good;
    badMagic[0] = 'X';
    // A descriptor cut to 27 bytes is one short of the 28-byte descriptor, and a zero-size image
    // is accepted with no blocks.
    const Case cases[] = {
        {"good", good, 0},
        {"one byte short", shortByOne, 1},
        {"size field beyond the file", sizeTooBig, 1},
        {"more blocks than the table holds", tableOverflow, 1},
        {"largest image", makeFirmwareImage(5, 960 * 256), 0},
        {"not ours", badMagic, 1},
        {"descriptor cut", Bytes(good.begin(), good.begin() + 27), 1},
        {"empty image", makeFirmwareImage(5, 0), 0},
    };
    for (const Case& c : cases) {
        FirmwareImage img;
        EXPECT_EQ(img.load(c.bytes), c.result) << c.name;
        // In every case empty() is true exactly when load failed, and a failed load leaves size at
        // zero.
        EXPECT_EQ(img.empty(), c.result != 0) << c.name;
        if (c.result != 0) {
            EXPECT_EQ(img.size(), 0u) << c.name;
        }
    }
}

TEST(FirmwareImage, FilesAndModules) {
    test::TempDir dir;
    // The ofstream is a temporary, so it is flushed and closed at the end of the statement, before
    // the path is returned and loaded.
    auto save = [&](const char* name, const Bytes& b) {
        std::ofstream(dir.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return dir.file(name);
    };
    FirmwareImage img;
    EXPECT_EQ(img.loadFile(save("fw.bin", makeFirmwareImage(0, kFirmwareMinSize))), 0);
    EXPECT_EQ(img.versionWord(), 0u);  // what we ship for real controllers
    EXPECT_EQ(img.size(), kFirmwareMinSize);
    // A file that does not exist is a load failure with result 1.
    EXPECT_EQ(img.loadFile(dir.file("missing.bin")), 1);

    std::vector<std::uint8_t> mod;
    EXPECT_EQ(loadCodeModuleFile(save("flasher.bin", makeFlasherModule()), mod), 0);
    // A loaded module is the header followed by the flasher payload, nothing more.
    EXPECT_EQ(mod.size(), kModuleHeaderBytes + kFlasherPayloadBytes);
    Bytes cut = makeFlasherModule();
    cut.resize(cut.size() - 1);
    EXPECT_EQ(loadCodeModuleFile(save("cut.bin", cut), mod), 1);
    // The failed load clears the vector even though it held the previous module.
    EXPECT_TRUE(mod.empty());
}

// --- A controller that can be updated -------------------------------------------------------

struct UpdatableController {
    explicit UpdatableController(SimulatedClock& c) : clock(c) {}
    SimulatedClock& clock;
    // The running firmware version; zero means the controller is in its boot loader, which changes
    // how INFO and other commands are answered.
    std::uint16_t version = 0x0100;
    // Version adopted by reboot(), matching the 0x0102 image the fixture loads.
    std::uint16_t newVersion = 0x0102;
    std::uint32_t flags = kInfoFlagUpdatable;
    // A 2048-byte staging area followed by room for 960 blocks of 256 bytes at offset 2048.
    Bytes memory = Bytes(2048 + 256 * 960, 0);

    // Faults.
    bool corruptStaging = false;
    // Block index whose read-back has its first byte flipped; -1 disables the fault.
    int corruptBlock = -1;
    // Word returned after the module payload; any value other than kFlasherAck makes the flasher
    // look silent.
    std::uint16_t ack = kFlasherAck;
    // Answer to the guard word; only zero reboots into the new version.
    std::uint8_t guardAnswer = 0;
    int bootBlockAnswerAt = -1;  // the block answered with bootBlockAnswer
    int bootBlockAnswer = 5;     // -1 = silence
    // Status sent as a second chunk after the last boot block.
    std::uint8_t bootFinalAnswer = 0;

    // Progress.
    enum class State {
        // Idle dispatches commands; the other states consume raw writes until their expected byte
        // count is reached.
        Idle,
        ModulePayload,
        AwaitGuard,
        BootHeader,
        BootBlocks
    } state = State::Idle;
    // Module payload bytes still expected before the ack is sent.
    std::size_t left = 0;
    // Accumulates boot-loader writes, since a header or block may arrive split across several
    // writes.
    Bytes stream;
    std::uint32_t imageSize = 0;
    std::size_t block = 0;
    // All ones means no reboot has happened, so count() reports the controller present.
    std::uint64_t rebootAt = ~0ull;
    bool blockFailed = false;
    std::optional<Bytes> writeAfterFailure;  // the host's first word after a refused block

    // Reports the controller absent for 300 ms from rebootAt and present otherwise; a reboot at
    // 1000 ms hides it from 1050 through 1349 ms.
    std::uint32_t count() const {
        const std::uint64_t now = clock.nowMs();
        return now >= rebootAt && now < rebootAt + 300 ? 0 : 1;
    }
    void reboot() {
        version = newVersion;
        rebootAt = clock.nowMs() + 50;
    }

    // Receives each host write and returns the chunks the transport delivers as answers; a
    // non-Idle state handles the write first, and Idle falls through to command dispatch.
    std::vector<Chunk> operator()(const Bytes& w) {
        switch (state) {
            case State::ModulePayload:
                // min keeps the unsigned counter from wrapping when a write carries more than what
                // is left.
                left -= std::min(left, w.size());
                if (left == 0) {
                    state = State::AwaitGuard;
                    // Status byte zero followed by the ack word low byte first.
                    return {{Bytes{0x00, static_cast<std::uint8_t>(ack),
                                   static_cast<std::uint8_t>(ack >> 8)}}};
                }
                return {};
            case State::AwaitGuard:
                state = State::Idle;
                // The guard must be a single 4-byte write with the exact word; anything else
                // answers 0xEE, and either way the state returns to Idle.
                if (w.size() == 4 && rd32(w, 0) == kFlasherGuard) {
                    if (guardAnswer == 0) reboot();
                    return {{Bytes{guardAnswer}}};
                }
                return {{Bytes{0xEE}}};
            case State::BootHeader:
                stream.insert(stream.end(), w.begin(), w.end());
                // The header is 16 bytes, guard word then image size; anything collected beyond
                // that is discarded by the clear.
                if (stream.size() >= 16) {
                    EXPECT_EQ(rd32(stream, 0), kBootGuard);
                    imageSize = rd32(stream, 4);
                    stream.clear();
                    block = 0;
                    state = State::BootBlocks;
                }
                return {};
            case State::BootBlocks: {
                stream.insert(stream.end(), w.begin(), w.end());
                const std::size_t n = std::min<std::size_t>(256, imageSize - 256 * block);
                // Waits for payload plus 2 trailer bytes; any overrun shows up as a failed size
                // expectation.
                if (stream.size() < n + 2) return {};
                EXPECT_EQ(stream.size(), n + 2);
                EXPECT_EQ(static_cast<std::uint16_t>(stream[n] | stream[n + 1] << 8),
                          firmwareBlockTrailer(stream.data(), n));
                stream.clear();
                // Injected refusal: dropping to Idle makes the next writes be treated as commands,
                // so the first one is captured below.
                if (static_cast<int>(block) == bootBlockAnswerAt) {
                    state = State::Idle;
                    blockFailed = true;
                    if (bootBlockAnswer < 0) return {};
                    return {{Bytes{static_cast<std::uint8_t>(bootBlockAnswer)}}};
                }
                ++block;
                // After the last block the controller reboots and answers twice, the block ack
                // then the final status.
                if (256 * block >= imageSize) {
                    state = State::Idle;
                    reboot();
                    return {{Bytes{0x00}}, {Bytes{bootFinalAnswer}}};
                }
                return {{Bytes{0x00}}};
            }
            case State::Idle: break;
        }
        // Keeps only the first write seen after a refused block.
        if (blockFailed && !writeAfterFailure) writeAfterFailure = w;
        if (w == Bytes{cmd::PING}) return {{Bytes{0}}};
        if (w == Bytes{cmd::INFO}) {
            // The boot loader answers INFO with boot info carrying only the flags.
            if (version == 0) return {{frame(4, test::bootInfo(flags))}};
            return {{frame(4, test::infoData(version, kDeviceType, flags))}};
        }
        // In the boot loader only BOOT_UPDATE is acted on; every other write gets no answer.
        if (version == 0) {
            if (w == Bytes{cmd::BOOT_UPDATE}) state = State::BootHeader;
            return {};
        }
        if (w == Bytes{cmd::INFO_EXT, 1}) return {{frame(4, Bytes(32, 0))}};
        // A module header is exactly 45 bytes with the payload length little-endian in bytes 3 and
        // 4.
        if (w.size() == 45 && w[0] == cmd::MODULE) {
            left = w[3] | w[4] << 8;
            state = State::ModulePayload;
            return {};
        }
        // Memory commands with w[1] == 1 carry the address at byte 2 and the length at byte 6;
        // written data follows from byte 10.
        if (w.size() >= 10 && (w[0] == cmd::MEM_READ || w[0] == cmd::MEM_WRITE) && w[1] == 1) {
            const std::uint32_t addr = rd32(w, 2), len = rd32(w, 6);
            // Out-of-range access answers a 0xE0 frame; shrinking memory to 100 bytes uses this to
            // refuse staging.
            if (addr + len > memory.size()) return {{frame(0xE0, {0, 0, 0, 0})}};
            if (w[0] == cmd::MEM_WRITE) {
                std::copy(w.begin() + 10, w.end(), memory.begin() + addr);
                return {{Bytes{0x00}}};
            }
            Bytes part(memory.begin() + addr, memory.begin() + addr + len);
            // Corruption is applied only to the read-back copy, so memory stays correct and only
            // the host's verification sees a difference.
            if (corruptStaging && addr == 0) part[100] ^= 1;
            if (corruptBlock >= 0 && addr == 2048 + 256u * static_cast<unsigned>(corruptBlock))
                part[0] ^= 1;
            return {{frame(5, part)}};
        }
        return {};
    }
};

struct UpdateTest : test::DeviceLinkFixture {
    UpdatableController ctl{clock};
    FirmwareUpdater updater{link, platform};

    void SetUp() override {
        // std::ref makes the transport call this very controller, so its state persists across
        // writes and stays visible to the test; a copy would not.
        t.responder = std::ref(ctl);
        // Presence follows the controller, so a reboot appears as a disappearance.
        t.countFn = [this] { return ctl.count(); };
        warnOfBootLoader(link, platform);  // as the Workbench wires its link and updater
        // Routes updater reports to platform messages, which the tests read back as message texts.
        showFirmwareReports(updater, platform);
        updater.flasher = makeFlasherModule();
        // The image version equals the controller's newVersion, so a completed update makes the
        // two match.
        ASSERT_EQ(updater.image.load(makeFirmwareImage(0x0102, 40000)), 0);
    }
};

// Each case sets controller version and flags, the image version word and size, the forced flag
// and a preset link state, then checks result and messages.
TEST_F(UpdateTest, DecidingWhetherToUpdate) {
    struct Case {
        const char* name;
        std::uint16_t version;
        std::uint32_t flags;
        std::uint32_t word;
        std::uint32_t size;
        int forced;
        int state;
        int result;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"older controller, user declines",
         0x0100,
         kInfoFlagUpdatable,
         0x0101,
         40000,
         0,
         LinkReady,
         1,
         {"Update Firmware?"}},
        {"same version", 0x0101, kInfoFlagUpdatable, 0x0101, 40000, 0, LinkReady, 0, {}},
        {"updates not allowed", 0x0100, 0, 0x0101, 40000, 0, LinkReady, 20, {"Internal Error 92"}},
        {"updates not allowed, boot loader",
         0,
         0,
         0x0101,
         40000,
         1,
         LinkOpen,
         20,
         {"Internal Error 92"}},
        {"invalid version word",
         0x0100,
         kInfoFlagUpdatable,
         0xFFFFFFFF,
         40000,
         0,
         LinkReady,
         1,
         {"Internal Error 93"}},
        {"image too small",
         0x0100,
         kInfoFlagUpdatable,
         0x0101,
         32767,
         0,
         LinkReady,
         1,
         {"Data error 16!"}},
        {"link not connected", 0x0100, kInfoFlagUpdatable, 0x0101, 40000, 0, LinkReset, 1, {}},
        {"only the low half is the version",
         0x0100,
         kInfoFlagUpdatable,
         0x00010100,
         40000,
         0,
         LinkReady,
         0,
         {}},
        {"the shipped image never offers",
         0,
         kInfoFlagUpdatable,
         0,
         kFirmwareMinSize,
         1,
         LinkOpen,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedClock clock;
        test::ScriptedTransport tr{clock};
        RecorderPlatform pf;
        DeviceLink l{tr, clock, pf};
        FirmwareUpdater up{l, pf};
        showFirmwareReports(up, pf);
        UpdatableController ctl{clock};
        ctl.version = c.version;
        ctl.flags = c.flags;
        tr.responder = std::ref(ctl);
        ASSERT_EQ(up.image.load(makeFirmwareImage(c.word, c.size)), 0);
        // The link is put directly into the case's state rather than connected, so the decision
        // logic sees exactly that state.
        ASSERT_EQ(l.usbLink.open(), 0);
        l.linkOpen = 1;
        l.linkState = c.state;
        // Every case queues Cancel, so wherever the question is asked it is declined and no
        // transfer happens.
        pf.answers.push_back(MsgResult::Cancel);
        EXPECT_EQ(up.updateFirmware(c.forced), c.result);
        EXPECT_EQ(pf.messageTexts(), c.messages);
        EXPECT_EQ(l.linkState, c.state);
        EXPECT_EQ(ctl.version, c.version);
    }
}

TEST_F(UpdateTest, StagedUpdateEndToEnd) {
    ASSERT_EQ(link.connect(0), 0);
    EXPECT_EQ(updater.updateFirmware(0), 0);
    EXPECT_EQ(platform.messageTexts(), (std::vector<std::string>{"Update Firmware?"}));
    // The question is an OK/Cancel information box.
    EXPECT_EQ(platform.messages[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(platform.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(link.linkState, LinkReady);
    EXPECT_EQ(ctl.version, 0x0102);
    // The progress window is released once the update finishes.
    EXPECT_EQ(link.activeProgress, nullptr);
    const auto& texts = platform.progressTexts;
    for (const char* s : {"Please, wait...", "Wait", "Init"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), s), texts.end()) << s;
    // The staging block: descriptor, then one trailer per block from byte 128.
    EXPECT_TRUE(
        std::equal(ctl.memory.begin(), ctl.memory.begin() + 28, updater.image.descriptor()));
    for (std::size_t i = 0; i < updater.image.blockCount(); ++i) {
        const std::uint8_t* b = updater.image.block(i);
        const std::size_t n = updater.image.blockPayloadBytes(i);
        // Only the low trailer byte is compared at 128 + 2 * i, alongside each payload copied at
        // 2048 + 256 * i.
        EXPECT_EQ(ctl.memory[128 + 2 * i], b[n]);
        EXPECT_TRUE(std::equal(b, b + n, ctl.memory.begin() + 2048 + 256 * i));
    }
    // Nothing new to offer afterwards.
    EXPECT_EQ(updater.updateFirmware(0), 0);
    EXPECT_EQ(platform.messages.size(), 1u);
}

// Each fault runs a full update with a fresh stack; 0xDF03 and 0xDF01 appear in decimal as 57091
// and 57089.
TEST_F(UpdateTest, StagedUpdateFailures) {
    struct Case {
        const char* name;
        std::function<void(UpdatableController&)> fault;
        int result;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"staging copy differs",
         [](UpdatableController& c) { c.corruptStaging = true; },
         0xDF03,
         {"Update Firmware?", "Update error 57091"}},
        {"block copy differs",
         [](UpdatableController& c) { c.corruptBlock = 2; },
         3,
         {"Update Firmware?", "Update error 3"}},
        {"staging memory refused",
         [](UpdatableController& c) { c.memory.resize(100); },
         0xDF01,
         {"Update Firmware?", "Update error 57089"}},
        {"flasher silent",
         [](UpdatableController& c) { c.ack = 0x1234; },
         1,
         {"Update Firmware?", "Hard Error 94", "Update error 1"}},
        {"guard refused",
         [](UpdatableController& c) { c.guardAnswer = 5; },
         5,
         {"Update Firmware?", "Hard Error 2-5", "Update error 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedClock clock;
        test::ScriptedTransport tr{clock};
        RecorderPlatform pf;
        DeviceLink l{tr, clock, pf};
        FirmwareUpdater up{l, pf};
        showFirmwareReports(up, pf);
        UpdatableController ctl{clock};
        c.fault(ctl);
        tr.responder = std::ref(ctl);
        up.flasher = makeFlasherModule();
        ASSERT_EQ(up.image.load(makeFirmwareImage(0x0102, 40000)), 0);
        ASSERT_EQ(l.connect(0), 0);
        EXPECT_EQ(up.updateFirmware(0), c.result);
        EXPECT_EQ(pf.messageTexts(), c.messages);
        // No failure reaches a reboot, so the controller keeps 0x0100.
        EXPECT_EQ(ctl.version, 0x0100);
        // The progress window is released on failure as well.
        EXPECT_EQ(l.activeProgress, nullptr);
    }
}

// The updater words nothing itself: it reports each fault with its numbers as it happens and
// transfers only after a yes from its owner.
TEST(FirmwareUpdater, ReportsFaultsAndAsksThroughItsOwner) {
    struct Case {
        const char* name;
        std::function<void(UpdatableController&)> fault;
        std::function<bool()> confirm;  // empty: the owner set no question
        int result;
        std::vector<UpdateReport> reports;
    };
    const auto yes = [] { return true; };
    const Case cases[] = {
        {"no question set: no transfer", [](UpdatableController&) {}, nullptr, 1, {}},
        {"declined", [](UpdatableController&) {}, [] { return false; }, 1, {}},
        {"flasher silent",
         [](UpdatableController& c) { c.ack = 0x1234; },
         yes,
         1,
         {{UpdateFault::FlasherNotStarted, 0, 0}, {UpdateFault::TransferFailed, 1, 0}}},
        {"guard refused",
         [](UpdatableController& c) { c.guardAnswer = 5; },
         yes,
         5,
         {{UpdateFault::FlasherRefused, 5, 0}, {UpdateFault::TransferFailed, 5, 0}}},
        {"not updatable",
         [](UpdatableController& c) { c.flags = 0; },
         yes,
         20,
         {{UpdateFault::NotUpdatable, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedClock clock;
        test::ScriptedTransport tr{clock};
        RecorderPlatform pf;
        DeviceLink l{tr, clock, pf};
        FirmwareUpdater up{l, pf};
        std::vector<UpdateReport> reports;
        // Reports are captured directly and showFirmwareReports is not wired, so the platform must
        // receive no messages.
        up.report = [&](const UpdateReport& r) { reports.push_back(r); };
        up.confirmUpdate = c.confirm;
        UpdatableController ctl{clock};
        c.fault(ctl);
        tr.responder = std::ref(ctl);
        up.flasher = makeFlasherModule();
        ASSERT_EQ(up.image.load(makeFirmwareImage(0x0102, 40000)), 0);
        ASSERT_EQ(l.connect(0), 0);
        EXPECT_EQ(up.updateFirmware(0), c.result);
        // Only fault and value are compared; the third field is not checked.
        ASSERT_EQ(reports.size(), c.reports.size());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].fault, c.reports[i].fault) << i;
            EXPECT_EQ(reports[i].value, c.reports[i].value) << i;
        }
        EXPECT_TRUE(pf.messages.empty());
        EXPECT_EQ(ctl.version, 0x0100);
    }
}

// With version zero, connect itself runs the boot-loader transfer, leaving the controller and
// deviceInfo at 0x0102.
TEST_F(UpdateTest, BootLoaderUpdateThroughTheHandshake) {
    ctl.version = 0;
    EXPECT_EQ(link.connect(0), 0);
    EXPECT_EQ(link.linkState, LinkReady);
    EXPECT_EQ(ctl.version, 0x0102);
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[0].icon, MsgIcon::Error);  // the boot-mode warning
    EXPECT_EQ(platform.messages[1].text, "Update Firmware?");
    EXPECT_EQ(link.deviceInfo.firmwareVersion, 0x0102);
}

// Each case breaks the boot transfer; the error text carries the byte offset of the failing block,
// e.g. block 3 at 3 * 256 = 768.
TEST_F(UpdateTest, BootLoaderFailuresLeaveTheLinkNotReady) {
    struct Case {
        const char* name;
        std::function<void(UpdatableController&, test::ScriptedTransport&)> fault;
        const char* message;
        std::optional<Bytes> after;
    };
    const Case cases[] = {
        {"block refused", [](UpdatableController& c, auto&) { c.bootBlockAnswerAt = 3; },
         "Update error 05 at 768", Bytes{cmd::NOP}},
        {"block unanswered",
         [](UpdatableController& c, auto&) {
             c.bootBlockAnswerAt = 0;
             c.bootBlockAnswer = -1;
         },
         "Update error FFFFFF0F at 0", Bytes{cmd::NOP}},
        {"block not sent",
         [](UpdatableController&, test::ScriptedTransport& tr) {
             // big is captured by value, but the lambda is mutable, so the count lives in the
             // stored function and the second 256-byte write, block 1 at offset 256, returns 1460.
             int big = 0;
             tr.writeResult = [big](const Bytes& w) mutable {
                 return w.size() == 256 && ++big == 2 ? 1460 : 0;
             };
         },
         "Update interface error 4294967054 at 256", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedClock clock;
        test::ScriptedTransport tr{clock};
        RecorderPlatform pf;
        DeviceLink l{tr, clock, pf};
        FirmwareUpdater up{l, pf};
        showFirmwareReports(up, pf);
        warnOfBootLoader(l, pf);
        UpdatableController ctl{clock};
        ctl.version = 0;
        c.fault(ctl, tr);
        tr.responder = std::ref(ctl);
        ASSERT_EQ(up.image.load(makeFirmwareImage(0x0102, 40000)), 0);
        EXPECT_NE(l.connect(0), 0);
        EXPECT_NE(l.linkState, LinkReady);  // the controller still runs its boot loader
        EXPECT_EQ(l.deviceInfo.firmwareVersion, 0);
        // Three messages: the boot-mode warning, the question, then the transfer error.
        ASSERT_EQ(pf.messages.size(), 3u);
        EXPECT_EQ(pf.messages[2].text, c.message);
        EXPECT_EQ(pf.messages[2].icon, MsgIcon::Error);
        // The third case never sets bootBlockAnswerAt, so blockFailed stays false and nothing is
        // recorded.
        EXPECT_EQ(ctl.writeAfterFailure, c.after);
    }
}

// A nonzero final status is shown as an error, yet connect still completes and the link ends
// ready.
TEST_F(UpdateTest, BootLoaderFinalComplaintIsShownAndTheWaitGoesOn) {
    ctl.version = 0;
    ctl.bootFinalAnswer = 0x07;
    EXPECT_EQ(link.connect(0), 0);
    ASSERT_EQ(platform.messages.size(), 3u);
    EXPECT_EQ(platform.messages[2].text, "Update Error 07!");
    EXPECT_EQ(link.linkState, LinkReady);
}

TEST_F(UpdateTest, WaitRestartsItsCountWhenTheControllerDisappearsAgain) {
    ASSERT_EQ(link.connect(0), 0);
    const std::uint64_t start = clock.nowMs();
    // Present, gone, back, gone again briefly, back for good.
    t.countFn = [&] {
        const std::uint64_t ms = clock.nowMs() - start;
        // Each notice is looked at 200 ms later, as the device-change check waits that long.
        if (ms < 150) return 0u;
        if (ms < 400) return 1u;
        if (ms < 700) return 0u;
        return 1u;
    };
    auto progress = platform.openProgress("x");
    const int present = updater.waitReenumeration(*progress);
    // With this presence pattern the wait returns 101.
    EXPECT_EQ(present, 101);
    EXPECT_EQ(std::count(platform.progressTexts.begin(), platform.progressTexts.end(), "Init"), 2);
    EXPECT_EQ(link.linkState, LinkReady);
}

// With the controller never present, the wait polls at least 5000 times and then returns 0.
TEST_F(UpdateTest, WaitGivesUpAfterFiveThousandRounds) {
    ASSERT_EQ(link.connect(0), 0);
    t.countFn = [] { return 0u; };
    platform.cancelAfterPolls = 0;  // Cancel cannot cut the wait short
    auto progress = platform.openProgress("x");
    EXPECT_EQ(updater.waitReenumeration(*progress), 0);
    EXPECT_GE(platform.polls, 5000);
}

}  // namespace
}  // namespace zf
