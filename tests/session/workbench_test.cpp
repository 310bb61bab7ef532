/*
 * Drives a Workbench through start-up and shut-down on a temporary directory. The tests cover
 * loading, correcting and saving the settings file zftool.dat; buffer sizes and channel defaults;
 * remark display that follows the settings; chip selection against the built-in catalogue and
 * la.cfg; and building the device link from options and the ZFTOOL_DEVICE environment variable.
 * Every test that builds a Workbench calls startUp before using it, and a RecorderPlatform
 * collects the messages instead of showing them. Passing false to startUp or shutDown skips
 * writing the settings file, and storedRecord reads back what was saved.
 */
#include "session/workbench.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/file_utils.h"
#include "device/device_protocol.h"
#include "device/firmware_update.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

// The result of loadSettings is ignored, so callers inspect whatever fields it left in the
// zero-initialised record.
SettingsRecord storedRecord(const std::string& path) {
    SettingsRecord r{};
    loadSettings(r, path);
    return r;
}

// With no files present, start-up falls back to defaults: a 32768-sample buffer and eight enabled
// channels named C1 to C8. It also writes the settings file at once, before any shut-down.
TEST(Workbench, StartUpOnAnEmptyDirectory) {
    test::TempDir dir;
    RecorderPlatform ui;
    Workbench wb(ui, pathsFor(dir.path()));
    wb.startUp();
    EXPECT_EQ(wb.settings.bufferSize, 32768u);
    EXPECT_EQ(wb.logicBuffer.capacity(), 32768u);
    EXPECT_EQ(wb.logicBuffer.recordLength(), 32768u);
    EXPECT_EQ(wb.scopeBuffer.recordLength(), 32768u);
    EXPECT_EQ(wb.programArea.size(), kProgramAreaBytes);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(wb.channels[i].name, "C" + std::to_string(i + 1));
        EXPECT_EQ(wb.channels[i].enabled, 1u);
        EXPECT_EQ(wb.channels[i].viewMark, 0u);
    }
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(fileExists(dir.file("zftool.dat")));
}

// The buffers keep remarks as the stored remark option says, from start-up on and after each
// change the owner announces.
TEST(Workbench, BuffersKeepRemarksAsTheSettingsSay) {
    test::TempDir dir;
    RecorderPlatform ui;
    {
        // The first Workbench only stores showRemarks = 1, so the second one starts with remarks
        // shown.
        Workbench wb(ui, pathsFor(dir.path()));
        wb.startUp();
        wb.settings.showRemarks = 1;
        wb.shutDown();
    }
    Workbench wb(ui, pathsFor(dir.path()));
    wb.startUp();
    // The loop expects shown, hidden, shown. Each pass flips the setting and announces it, and the
    // next pass checks that both buffers followed. While remarks are hidden, a remark that was set
    // reads back empty.
    for (const bool shown : {true, false, true}) {
        EXPECT_EQ(wb.logicBuffer.remarksShown(), shown);
        EXPECT_EQ(wb.scopeBuffer.remarksShown(), shown);
        wb.logicBuffer.clearRemarks();
        wb.logicBuffer.setRemark(3, "R");
        EXPECT_EQ(wb.logicBuffer.remarkText(3), shown ? "R" : "");
        wb.settings.showRemarks = shown ? 0 : 1;
        // Changing the field alone is not enough; the buffers only follow after settingsChanged.
        wb.settingsChanged();
    }
}

TEST(Workbench, BufferResultsAreShownWithTheirTexts) {
    const struct {
        BufferResult r;
        const char* text;  // nullptr: nothing shown
    } cases[] = {
        {BufferResult::Done, nullptr},
        {BufferResult::OutOfMemory, "Error Memory allocation!"},
        {BufferResult::TooSmall, "Buffer too small!"},
    };
    for (const auto& c : cases) {
        RecorderPlatform ui;
        // Done reports nothing, while each failure gets its own text under the caption that was
        // passed in, with an error icon and an OK button.
        reportBufferResult(ui, c.r, "Error");
        if (c.text == nullptr) {
            EXPECT_TRUE(ui.messages.empty());
            continue;
        }
        ASSERT_EQ(ui.messages.size(), 1u) << c.text;
        EXPECT_EQ(ui.messages[0].text, c.text);
        EXPECT_EQ(ui.messages[0].caption, "Error");
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);
    }
}

// A settings file start-up cannot read is reported, used as defaults, and never saved over:
// neither at shut-down nor by an explicit save.
TEST(Workbench, AnUnreadableSettingsFileIsReportedAndLeftAlone) {
    test::TempDir dir;
    // A directory placed at the settings path makes the read fail with "Is a directory" and would
    // make any save fail too.
    ASSERT_EQ(::mkdir(dir.file("zftool.dat").c_str(), 0755), 0);
    RecorderPlatform ui;
    {
        Workbench wb(ui, pathsFor(dir.path()));
        wb.startUp();
        EXPECT_EQ(wb.settingsLoad.status, SettingsLoad::Unreadable);
        EXPECT_EQ(wb.settings.logicRate, 1000000u);
        // The explicit save is refused with 1, and the check after shut-down shows the directory
        // is still there.
        EXPECT_EQ(wb.saveSettingsNow(), 1);
        wb.shutDown();
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("zftool.dat")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
    // rfind at position 0 returning 0 checks that the message starts with this text; anything
    // after it may vary.
    EXPECT_EQ(ui.messages[0].text.rfind(
                  "Error read file\n" + dir.file("zftool.dat") + ": Is a directory\n", 0),
              0u)
        << ui.messages[0].text;
}

TEST(Workbench, StartUpCanLeaveTheSettingsFileUnwritten) {
    test::TempDir dir;
    RecorderPlatform ui;
    Workbench wb(ui, pathsFor(dir.path()));
    // Start-up reports the file as Created even though nothing is written while false is passed.
    wb.startUp(false);
    EXPECT_EQ(wb.settingsLoad.status, SettingsLoad::Created);
    wb.shutDown(false);
    EXPECT_FALSE(fileExists(dir.file("zftool.dat")));
}

TEST(Workbench, StartUpCorrectsRates) {
    struct Case {
        std::uint32_t stored, expected;
    };
    for (const Case c :
         {Case{0, 1}, Case{6000000, 5000000}, Case{5000000, 5000000}, Case{200000, 200000}}) {
        test::TempDir dir;
        SettingsRecord r{};
        makeNewSettings(r);
        r.logicRate = c.stored;
        r.scopeRate = c.stored;
        ASSERT_EQ(saveSettings(r, dir.file("zftool.dat")), 0);
        RecorderPlatform ui;
        Workbench wb(ui, pathsFor(dir.path()));
        wb.startUp();
        EXPECT_EQ(wb.settings.logicRate, c.expected) << c.stored;
        EXPECT_EQ(wb.settings.scopeRate, c.expected) << c.stored;
    }
}

TEST(Workbench, ShutDownSavesUnlessToldNot) {
    test::TempDir dir;
    RecorderPlatform ui;
    {
        Workbench wb(ui, pathsFor(dir.path()));
        wb.startUp();
        wb.settings.zoom = 64;
        wb.shutDown(false);
    }
    // The unsaved shut-down leaves the 128 that start-up wrote, not the 64 set afterwards.
    EXPECT_EQ(storedRecord(dir.file("zftool.dat")).zoom, 128u);
    {
        Workbench wb(ui, pathsFor(dir.path()));
        wb.startUp();
        wb.settings.zoom = 64;
        wb.shutDown();
        // Shut-down also empties the program area.
        EXPECT_TRUE(wb.programArea.empty());
    }
    EXPECT_EQ(storedRecord(dir.file("zftool.dat")).zoom, 64u);
}

TEST(Workbench, SharedErrorTextAndHardwareCheck) {
    test::TempDir dir;
    RecorderPlatform ui;
    Workbench wb(ui, pathsFor(dir.path()));
    wb.startUp();
    // The text is formatted printf-style from the format and its arguments.
    EXPECT_EQ(wb.setLastErrorText("line %u: %s", 12u, "bad"), 2);
    EXPECT_EQ(wb.lastErrorText(), "line 12: bad");
    // Without a controller link, requireHardware fails and shows a single error message.
    EXPECT_NE(wb.requireHardware(), 0);  // no controller link
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Hardware not detected!");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

TEST(Workbench, StartUpKeepsAValidChipAndDerivesItsGroup) {
    struct Case {
        std::uint32_t storedIndex, storedGroup, index, group;
    };
    // 24C16 is in the first group; index 60 lies beyond the built-in catalogue.
    for (const Case c : {Case{5, 3, 5, 0}, Case{60, 2, 0, 0}}) {
        test::TempDir dir;
        SettingsRecord r{};
        makeNewSettings(r);
        r.chipIndex = c.storedIndex;
        r.chipGroup = c.storedGroup;
        ASSERT_EQ(saveSettings(r, dir.file("zftool.dat")), 0);
        RecorderPlatform ui;
        Workbench wb(ui, pathsFor(dir.path()));
        wb.startUp();
        EXPECT_EQ(wb.settings.chipIndex, c.index) << c.storedIndex;
        EXPECT_EQ(wb.settings.chipGroup, c.group) << c.storedIndex;
        // With no la.cfg, the catalogue holds only the 54 built-in entries.
        EXPECT_EQ(wb.decoders.catalogue.entryCount(), 54u);
        EXPECT_TRUE(wb.lastErrorText().empty());
    }
}

// The profile remembers which entry was selected: when la.cfg gains an entry before it, the next
// start-up still selects it.
TEST(Workbench, SelectionSurvivesACatalogueThatGrew) {
    test::TempDir dir;
    RecorderPlatform ui;
    auto writeCatalogue = [&](const char* text) {
        std::ofstream(dir.file("la.cfg"), std::ios::binary) << text;
    };
    // Entries from la.cfg follow the 54 built-ins, so index 54 is Part1 here.
    writeCatalogue("GROUP=Mine\nCHIP=Part1,256,p1.hpl\n");
    {
        Workbench wb(ui, pathsFor(dir.path()));
        wb.startUp();
        wb.settings.chipIndex = 54;
        wb.shutDown();
    }
    // Part0 now comes before Part1 and shifts it to index 55, so start-up must find it again by
    // its entry rather than by the stored number.
    writeCatalogue("GROUP=Mine\nCHIP=Part0,256,p0.hpl\nCHIP=Part1,256,p1.hpl\n");
    {
        Workbench wb(ui, pathsFor(dir.path()));
        wb.startUp();
        EXPECT_EQ(wb.settings.chipIndex, 55u);
        EXPECT_EQ(wb.decoders.catalogue.entries[55].name, "Part1");
        wb.shutDown();
    }
    // The corrected index is what shut-down saves.
    EXPECT_EQ(storedRecord(dir.file("zftool.dat")).chipIndex, 55u);
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

TEST(Workbench, DeviceOptionsFromOptionsAndEnvironment) {
    std::string error;
    ::unsetenv("ZFTOOL_DEVICE");
    auto o = resolveDeviceOptions(true, "uart", "", &error);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->simulate);
    EXPECT_EQ(o->scenario, "uart");
    EXPECT_FALSE(resolveDeviceOptions(true, "nosuch", "", &error));
    EXPECT_NE(error.find("nosuch"), std::string::npos);
    // A third argument of "12:zz" is rejected, while "1234:5678" gives non-simulated options.
    EXPECT_FALSE(resolveDeviceOptions(false, "", "12:zz", &error));
    o = resolveDeviceOptions(false, "", "1234:5678", &error);
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->simulate);

    ::setenv("ZFTOOL_DEVICE", "sim:can", 1);
    o = resolveDeviceOptions(false, "", "", &error);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->simulate);
    EXPECT_EQ(o->scenario, "can");
    o = resolveDeviceOptions(true, "onewire", "", &error);  // the option wins
    ASSERT_TRUE(o);
    EXPECT_EQ(o->scenario, "onewire");
    ::setenv("ZFTOOL_DEVICE", "serial", 1);
    EXPECT_FALSE(resolveDeviceOptions(false, "", "", &error));
    ::unsetenv("ZFTOOL_DEVICE");
}

TEST(Workbench, SimulatedDeviceIsBuiltAndClosedAtShutDown) {
    test::TempDir dir;
    RecorderPlatform ui;
    DeviceOptions options;
    options.simulate = true;
    Workbench wb(ui, pathsFor(dir.path()), options);
    wb.startUp();
    // Simulation builds all four link parts, and the firmware image and flasher must be read from
    // files the build places.
    ASSERT_TRUE(wb.device && wb.firmware && wb.transport && wb.clock);
    // The build writes the carried files; the test finds them beside its executable's folder.
    EXPECT_FALSE(wb.firmware->image.empty()) << wb.firmwareImagePath;
    EXPECT_FALSE(wb.firmware->flasher.empty()) << wb.flasherPath;
    // requireHardware fails until openController succeeds and passes afterwards without any
    // message; shut-down then leaves the link closed.
    EXPECT_NE(wb.requireHardware(), 0);  // not connected yet
    ui.messages.clear();
    ASSERT_EQ(wb.openController(false), 0);
    EXPECT_EQ(wb.requireHardware(), 0);
    EXPECT_TRUE(ui.messages.empty());
    wb.shutDown(false);
    EXPECT_EQ(wb.device->linkState, LinkClosed);
}

// Commands on files never touch the controller: nothing of the link is built, no firmware is
// read, and asking for the hardware fails as it does with none plugged in.
TEST(Workbench, NoControllerBuildsNoLinkAndReadsNoFirmware) {
    test::TempDir dir;
    RecorderPlatform ui;
    // With noController set, the result is the same whether or not simulate is on: no link parts,
    // no firmware paths, and the usual hardware message when hardware is required.
    for (const bool simulate : {false, true}) {
        DeviceOptions options;
        options.simulate = simulate;
        options.noController = true;
        Workbench wb(ui, pathsFor(dir.path()), options);
        wb.startUp(false);
        EXPECT_TRUE(wb.started());
        EXPECT_FALSE(wb.device || wb.firmware || wb.transport || wb.clock);
        EXPECT_TRUE(wb.firmwareImagePath.empty() && wb.flasherPath.empty());
        ui.messages.clear();
        EXPECT_NE(wb.requireHardware(), 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "Hardware not detected!");
        wb.shutDown(false);
    }
}

}  // namespace
}  // namespace zf
