// The Emulator panel's model: start-up from "default.emu" and the controller's copy, saving on
// leaving the tab, the file commands, and "Set Emulation Mode" as the simulated controller's own
// parser and memory took it.
#include "instruments/emulator_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/data_dir.h"
#include "base/file_utils.h"
#include "config/settings.h"
#include "device/device_protocol.h"
#include "device/sim/sim_controller.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as raw bytes; a missing file gives an empty vector, so size checks fail
// instead of throwing.
Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Builds a record with fixed UART values, so tests can tell a loaded file (115200 baud, 3300 mV)
// from a fresh record (600 baud, 5000 mV). It is clamped like any record the model would hold.
EmulatorRecord uartRecord(std::uint8_t mode = kEmulatorUart) {
    EmulatorRecord r = makeNewEmulatorRecord();
    r.emulatorMode = mode;
    r.baudRate = 115200;
    r.vcc = 3300;
    clampRecord(r);
    return r;
}

// Each test gets a new temp directory, simulator and model, connected on port 0 before the body
// runs.
struct EmulatorSim : ::testing::Test {
    EmulatorSim() {
        makeNewSettings(settings);
        EXPECT_EQ(link.connect(0), 0);
    }

    // Drains the simulator's command log, so each call returns only the commands sent since the
    // previous call or clear.
    std::vector<Bytes> take() {
        std::vector<Bytes> out;
        for (const SimCommand& c : sim->commandLog()) out.push_back(c.bytes);
        sim->clearCommandLog();
        return out;
    }
    // The MEM_WRITE commands as (address, data length).
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> writes(
        const std::vector<Bytes>& log) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const Bytes& c : log) {
            // Only commands starting with 0xA1 are kept. Byte 1 must name memory area 3, the area
            // that `storeOnController` and `controllerRecord` use.
            if (c.empty() || c[0] != 0xA1) continue;
            EXPECT_EQ(c[1], 3);
            std::uint32_t addr = 0, len = 0;
            // Address and length sit at offsets 2 and 6 and are copied in host byte order.
            std::memcpy(&addr, c.data() + 2, 4);
            std::memcpy(&len, c.data() + 6, 4);
            out.emplace_back(addr, len);
        }
        return out;
    }
    void storeOnController(const EmulatorRecord& r) {
        // Puts a record straight into area 3 at address 0, as if the controller had kept it from
        // an earlier session.
        std::memcpy(sim->memoryArea(3)->data(), r.bytes(), kEmulatorRecordSize);
    }
    Bytes controllerRecord() const {
        const auto& a = *sim->memoryArea(3);
        return Bytes(a.begin(), a.begin() + kEmulatorRecordSize);
    }

    test::TempDir dir;
    SimulatedClock clock;
    std::unique_ptr<SimController> sim = makeSimulator("", clock);
    RecorderPlatform ui;
    SettingsRecord settings{};
    // Members initialise in declaration order, and the link holds references to `sim`, `clock` and
    // `ui`, so those must stay declared above it.
    DeviceLink link{*sim, clock, ui};
    EmulatorModel model{ui, dir.path()};
};

TEST_F(EmulatorSim, StartUpTakesTheFileThenTheControllersMode) {
    struct Case {
        const char* name;
        bool file;       // a UART default.emu at 115200
        int controller;  // mode byte of a copy with the magic; -1 erased; -2 not connected
        int listIndex;
    };
    const Case cases[] = {
        {"nothing stored", false, -1, kEmulatorOff},
        {"file only", true, -1, kEmulatorUart},
        {"controller runs the CAN adapter", true, 0x82, kEmulatorCanUsb},
        {"controller says Off", true, 0x00, kEmulatorOff},
        {"stray mode from the controller", true, 0x7E, kEmulatorCanUsb},
        {"not connected", true, -2, kEmulatorUart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a default file, so a file saved by an earlier case cannot leak
        // in.
        std::remove(model.defaultPath().c_str());
        if (c.file) {
            EmulatorRecord r = uartRecord();
            ASSERT_EQ(saveEmulatorFile(ui, model.defaultPath(), r), 0);
        }
        // Filling area 3 with 0xFF gives the erased state, which is the -1 case: no stored copy
        // for start-up to find.
        sim->memoryArea(3)->assign(kSimArea3Size, 0xFF);
        if (c.controller >= 0) {
            // Building from `uartRecord` keeps the rest of the record valid. Only the mode byte is
            // then forced past the clamp before the record is sealed.
            EmulatorRecord r = uartRecord(static_cast<std::uint8_t>(c.controller));
            r.emulatorMode = static_cast<std::uint8_t>(c.controller);  // unclamped, as sent
            sealRecord(r);
            storeOnController(r);
        }
        // -2 puts the link into `LinkReset`, so start-up must keep the file's UART mode without
        // reading the controller.
        link.linkState = c.controller == -2 ? LinkReset : LinkReady;
        // Only the commands sent by `startUp` itself should show up in `take()` below.
        sim->clearCommandLog();
        model.startUp(link);
        EXPECT_EQ(model.listIndex(), c.listIndex);
        EXPECT_EQ(model.record().emulatorMode, c.listIndex);
        // Baud rate and Vcc always come from the file when there is one, even when the
        // controller's mode overrides the list index.
        EXPECT_EQ(model.record().baudRate, c.file ? 115200u : 600u);
        EXPECT_EQ(model.record().vcc, c.file ? 3300 : 5000);
        // Configuration is offered only in UART mode, so the "controller says Off" case with a
        // UART file leaves it disabled.
        EXPECT_EQ(model.configureEnabled(), c.listIndex == kEmulatorUart);
        // Without a connected controller its copy is not read.
        EXPECT_EQ(take().empty(), c.controller == -2);
    }
    // No start-up case, including the stray mode byte, may raise a message box.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(EmulatorSim, LeavingTheTabSavesTheListsModeAsDefault) {
    model.startUp(link);
    model.activate(true);
    model.selectMode(kEmulatorUart);
    model.record().baudRate = 57600;
    model.selectMode(7);  // off the list: ignored
    EXPECT_EQ(model.listIndex(), kEmulatorUart);
    model.activate(false);
    // The status line shows "Emulator..." on activation and is cleared on leaving.
    EXPECT_EQ(ui.statusTexts, (std::vector<std::string>{"Emulator...", ""}));

    const Bytes saved = readAll(model.defaultPath());
    ASSERT_EQ(saved.size(), kEmulatorRecordSize);
    EXPECT_EQ(saved[2], kEmulatorUart);
    // The saved file is one record whose last two bytes hold the little-endian CRC-16/ARC of the
    // first 84 bytes.
    EXPECT_EQ(saved[84] | saved[85] << 8, crc16Arc(saved.data(), 84));

    // A second stop neither saves nor touches the status line.
    std::remove(model.defaultPath().c_str());
    model.activate(false);
    EXPECT_FALSE(fileExists(model.defaultPath()));
    EXPECT_EQ(ui.statusTexts.size(), 2u);

    EmulatorModel next(ui, dir.path());
    // Start-up without a link reads only the file; with the file removed, the fresh record's Off
    // mode stays.
    next.startUp(nullptr);
    EXPECT_EQ(next.listIndex(), kEmulatorOff);  // the file went; the new record stands
}

TEST_F(EmulatorSim, OpenAndSaveGoThroughTheFileDialogs) {
    model.startUp(link);
    model.selectMode(kEmulatorUart);
    model.record().baudRate = 19200;
    // The queued answer ends in ".txt", but the file lands at "line.emu", so saving replaces the
    // extension.
    ui.fileAnswers.push_back(dir.file("line.txt"));
    ASSERT_TRUE(model.onSave());
    const Bytes saved = readAll(dir.file("line.emu"));
    ASSERT_EQ(saved.size(), kEmulatorRecordSize);
    // Bytes 8 and 9 hold the low 16 bits of the baud rate; 19200 fits, so both bytes alone give it
    // back.
    EXPECT_EQ(saved[8] | saved[9] << 8, 19200);

    model.selectMode(kEmulatorOff);
    model.record().baudRate = 600;
    // With no answer queued the dialog counts as cancelled; the list keeps the Off just selected.
    EXPECT_FALSE(model.onOpen());  // cancelled
    EXPECT_EQ(model.listIndex(), kEmulatorOff);
    ui.fileAnswers.push_back(dir.file("missing.emu"));
    // A path to a file that does not exist makes open fail.
    EXPECT_FALSE(model.onOpen());
    ui.fileAnswers.push_back(dir.file("line.emu"));
    ASSERT_TRUE(model.onOpen());
    EXPECT_EQ(model.listIndex(), kEmulatorUart);
    EXPECT_EQ(model.record().baudRate, 19200u);
}

TEST_F(EmulatorSim, UartIsWrittenOnceAndSurvivesAReconnect) {
    model.startUp(link);
    model.selectMode(kEmulatorUart);
    model.record().baudRate = 38400;
    sim->clearCommandLog();
    ASSERT_EQ(model.setEmulationMode(link), 0);
    using W = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    // One write of the whole 86-byte record at address 0 of area 3.
    EXPECT_EQ(writes(take()), (W{{0, 86}}));
    const Bytes stored = controllerRecord();
    // The record starts with the two-byte magic 'H','E', followed by the mode byte.
    EXPECT_EQ(stored[0], 'H');
    EXPECT_EQ(stored[1], 'E');
    EXPECT_EQ(stored[2], kEmulatorUart);
    EXPECT_EQ(stored[84] | stored[85] << 8, crc16Arc(stored.data(), 84));
    EXPECT_EQ(ui.statusTexts.back(), "Set mode");

    ASSERT_EQ(model.setEmulationMode(link), 0);
    EXPECT_TRUE(writes(take()).empty());  // the controller's copy was already equal

    // The controller keeps its memory across a reconnect; a new start-up reads the mode back.
    link.closeLink();
    ASSERT_EQ(link.connect(0), 0);
    EmulatorModel next(ui, dir.path());
    next.startUp(link);
    EXPECT_EQ(next.listIndex(), kEmulatorUart);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(EmulatorSim, OffErasesTheRecord) {
    storeOnController(uartRecord());
    model.startUp(link);
    model.selectMode(kEmulatorOff);
    sim->clearCommandLog();
    ASSERT_EQ(model.setEmulationMode(link), 0);
    using W = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    // Off still writes the full record area, filled with 0xFF, which start-up reads as no stored
    // copy.
    EXPECT_EQ(writes(take()), (W{{0, 86}}));
    EXPECT_EQ(controllerRecord(), Bytes(86, 0xFF));
}

TEST_F(EmulatorSim, CanAdapterWritesTheModuleInChunksThenTheRecord) {
    model.setModule(makeEmulatorModule());
    model.startUp(link);
    model.selectMode(kEmulatorCanUsb);
    sim->clearCommandLog();
    ASSERT_EQ(model.setEmulationMode(link), 0);
    using W = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    W expected;
    // The module goes after the record area in 512-byte chunks. 4292 bytes make 8 full chunks
    // (4096 bytes at 512 to 4096) and a 196-byte tail at 4608.
    for (std::uint32_t i = 0; i < 8; ++i) expected.emplace_back(512 + 512 * i, 512);
    expected.emplace_back(512 + 4096, 196);
    // The record comes last, so the controller is only pointed at the module once the module is
    // fully written.
    expected.emplace_back(0, 86);
    EXPECT_EQ(writes(take()), expected);

    const auto& area = *sim->memoryArea(3);
    const Bytes& module = model.module();
    ASSERT_EQ(module.size(), 4292u);
    EXPECT_TRUE(std::equal(module.begin(), module.end(), area.begin() + 512));
    const Bytes stored = controllerRecord();
    EXPECT_EQ(stored[2], 0x82);
    // Bytes 18 and 19 hold 5000, the Vcc of the fresh record left by start-up without a default
    // file.
    EXPECT_EQ(stored[18] | stored[19] << 8, 5000);
    EXPECT_EQ(ui.statusTexts.back(), "Set mode");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(EmulatorSim, CanAdapterSequenceStopsAtTheFirstFailure) {
    struct Case {
        const char* name;
        bool damagedModule;
        std::uint32_t refusedAddress;  // 0: none
        std::size_t writes;            // MEM_WRITE commands sent
        const char* message;
    };
    // The write counts include the refused write itself: refusing 1536 lets 512 and 1024 pass and
    // stops at the third chunk.
    const Case cases[] = {
        {"damaged module", true, 0, 0, "Internal Data Error!"},
        {"first module chunk refused", false, 512, 1, "Error set configuration"},
        {"later module chunk refused", false, 1536, 3, "Error set configuration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Area 3 is erased again so the record check below sees only this case's writes.
        sim->memoryArea(3)->assign(kSimArea3Size, 0xFF);
        // Area 0 with address 0 refuses nothing; otherwise the write to that address in area 3
        // fails.
        sim->setRefusedWrite(c.refusedAddress ? 3 : 0, c.refusedAddress);
        ui.messages.clear();
        ui.statusTexts.clear();
        model.startUp(link);
        model.selectMode(kEmulatorCanUsb);
        if (c.damagedModule) {
            Bytes bad = makeEmulatorModule();
            // Dropping one byte makes the module fail its own size check before anything is sent,
            // so zero writes are expected.
            bad.resize(bad.size() - 1);  // shorter than its header promises
            model.setModule(bad);
        } else {
            model.setModule(makeEmulatorModule());
        }
        sim->clearCommandLog();
        EXPECT_NE(model.setEmulationMode(link), 0);
        EXPECT_EQ(writes(take()).size(), c.writes);
        EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
        // No record points the controller at a module it does not hold.
        EXPECT_EQ(controllerRecord(), Bytes(86, 0xFF));
        EXPECT_TRUE(ui.statusTexts.empty());
    }
    // Turns refusal off again for the rest of the fixture's life.
    sim->setRefusedWrite(0, 0);
}

TEST_F(EmulatorSim, CanAdapterWithoutAModuleWritesNothing) {
    // A real controller without the module file: no module is given to the model.
    storeOnController(uartRecord());
    // A byte-for-byte snapshot, so that even a write of equal data would not go unseen.
    const Bytes before = *sim->memoryArea(3);
    model.startUp(link);
    model.selectMode(kEmulatorCanUsb);
    sim->clearCommandLog();
    EXPECT_NE(model.setEmulationMode(link), 0);
    EXPECT_TRUE(writes(take()).empty());
    // The stored UART record stays untouched.
    EXPECT_EQ(*sim->memoryArea(3), before);
    EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{std::string(kEmulatorModuleMissing)});
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
    EXPECT_TRUE(ui.statusTexts.empty());

    // The other modes need no module.
    ui.messages.clear();
    model.selectMode(kEmulatorUart);
    EXPECT_EQ(model.setEmulationMode(link), 0);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(EmulatorSim, UnconnectedControllerReportsTheFailedWrite) {
    link.closeLink();
    // With the link closed, start-up cannot read the controller, and the later write fails.
    model.startUp(link);
    model.selectMode(kEmulatorUart);
    EXPECT_NE(model.setEmulationMode(link), 0);
    EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{"Error set configuration"});
}

TEST(EmulatorModule, AFileIsUsedElseOnlyTheSimulatorGetsTheGeneratedModule) {
    const Bytes generated = makeEmulatorModule();
    // The generated module is a 44-byte header plus 4248 bytes of body, and its header size check
    // accepts the full length.
    ASSERT_EQ(generated.size(), 44u + 4248u);
    EXPECT_EQ(emulatorModuleSize(generated.data(), generated.size()), generated.size());
    EXPECT_EQ(generated, makeEmulatorModule());  // the same bytes every run

    test::TempDir dir;
    // A module built from another argument, so a loaded file can be told apart from the generated
    // one.
    Bytes own = makeEmulatorModule(9);
    struct Case {
        const char* name;
        std::size_t fileBytes;  // 0: no file
        bool simulated;
        Bytes expected;
    };
    // A missing file and a damaged one (only the first 100 bytes) behave alike: the simulator
    // falls back to the generated module and a real controller gets none. A sound file is used
    // either way.
    const Case cases[] = {
        {"no file, simulator", 0, true, generated},
        {"no file, real controller", 0, false, {}},
        {"sound file, simulator", own.size(), true, own},
        {"sound file, real controller", own.size(), false, own},
        {"damaged file, simulator", 100, true, generated},
        {"damaged file, real controller", 100, false, {}},
    };
    // `writeFileAtomic` needs the firmware directory to exist first.
    ASSERT_TRUE(makeDirectories(dir.file("firmware")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the module file.
        std::remove(dir.file("firmware/emulator.bin").c_str());
        if (c.fileBytes) {
            ASSERT_TRUE(writeFileAtomic(dir.file("firmware/emulator.bin"), own.data(), c.fileBytes));
        }
        EXPECT_EQ(carriedEmulatorModule(dir.path(), c.simulated), c.expected);
    }
}

}  // namespace
}  // namespace zf
