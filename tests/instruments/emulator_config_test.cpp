/*
 * Checks the emulator record from end to end: the CRC-16/ARC check value, clamping each field into
 * range, saving and loading the 86-byte file, mapping mode bytes onto the mode list, and turning
 * the record into setup-dialog choices and back. The last group drives setEmulationMode against
 * FakeMemory, an in-memory controller area that logs every write and can be made to fail. Those
 * tests show the call order: for CANUSB the module is written at 512 before the record at 0, and
 * for UART the record is written only when the controller's copy differs or cannot be read.
 */
#include "instruments/emulator_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

// Reads the whole file as bytes; a missing file gives an empty vector.
std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The ASSERT in a void helper ends only this helper when it fails; the calling test carries on.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(writeFileAtomic(path, bytes.data(), bytes.size()));
}

// Every value set here is inside the clamp ranges tested below, so clampRecord leaves them as they
// are and later tests can expect 115200 baud and 3300 mV.
EmulatorRecord uartRecord() {
    EmulatorRecord r = makeNewEmulatorRecord();
    r.emulatorMode = kEmulatorUart;
    r.baudRate = 115200;
    r.dataBits = 7;
    r.parity = 2;
    r.stopBits = 3;
    r.lineFlags = 0x21;
    r.vcc = 3300;
    clampRecord(r);
    return r;
}

// 0xBB3D is the well-known check value of CRC-16/ARC over "123456789"; a zero length with a null
// pointer gives the initial value 0.
TEST(Crc16Arc, PublishedCheckValueAndEmptyInput) {
    const char* digits = "123456789";
    EXPECT_EQ(crc16Arc(reinterpret_cast<const std::uint8_t*>(digits), 9), 0xBB3D);
    EXPECT_EQ(crc16Arc(nullptr, 0), 0);
}

TEST(EmulatorRecord, NewRecordClampsToTheDocumentedDefaults) {
    EmulatorRecord r = makeNewEmulatorRecord();
    clampRecord(r);
    EXPECT_EQ(r.emulatorMode, kEmulatorOff);
    EXPECT_EQ(r.baudRate, 600u);
    EXPECT_EQ(r.dataBits, 8);
    EXPECT_EQ(r.parity, 0);
    EXPECT_EQ(r.stopBits, 1);
    EXPECT_EQ(r.lineFlags, 17);
    EXPECT_EQ(r.vcc, 5000);
    EXPECT_EQ(r.constant4, 1003);
    EXPECT_EQ(r.constant6, 0x5555);
}

// Pairs a setter and a getter lambda so one loop can cover fields of different types, each widened
// to uint32 for comparison.
struct ClampCase {
    const char* name;
    std::function<void(EmulatorRecord&)> set;
    std::function<std::uint32_t(const EmulatorRecord&)> get;
    std::uint32_t expected;
};

TEST(EmulatorRecord, ClampBringsEachFieldIntoRange) {
    auto mode = [](const EmulatorRecord& r) { return std::uint32_t{r.emulatorMode}; };
    auto baud = [](const EmulatorRecord& r) { return std::uint32_t{r.baudRate}; };
    auto bits = [](const EmulatorRecord& r) { return std::uint32_t{r.dataBits}; };
    auto parity = [](const EmulatorRecord& r) { return std::uint32_t{r.parity}; };
    auto stop = [](const EmulatorRecord& r) { return std::uint32_t{r.stopBits}; };
    auto vcc = [](const EmulatorRecord& r) { return std::uint32_t{r.vcc}; };
    // Some out-of-range values go to the nearest bound: baud 7 becomes 600, 2000001 becomes
    // 2000000, stop bits 0 and 4 become 1 and 3, and vcc 1 and 5001 become 2000 and 5000. Others
    // fall back to a default: data bits 4 or 9 become 8, parity 5 becomes 0, and vcc 0 becomes
    // 5000.
    const ClampCase cases[] = {
        {"mode 3", [](EmulatorRecord& r) { r.emulatorMode = 3; }, mode, 2},
        {"mode 0x82", [](EmulatorRecord& r) { r.emulatorMode = 0x82; }, mode, 2},
        {"baud 7", [](EmulatorRecord& r) { r.baudRate = 7; }, baud, 600},
        {"baud 2000001", [](EmulatorRecord& r) { r.baudRate = 2000001; }, baud, 2000000},
        {"baud 250000", [](EmulatorRecord& r) { r.baudRate = 250000; }, baud, 250000},
        {"data bits 4", [](EmulatorRecord& r) { r.dataBits = 4; }, bits, 8},
        {"data bits 5", [](EmulatorRecord& r) { r.dataBits = 5; }, bits, 5},
        {"data bits 9", [](EmulatorRecord& r) { r.dataBits = 9; }, bits, 8},
        {"data bits 255", [](EmulatorRecord& r) { r.dataBits = 255; }, bits, 8},
        {"parity 4", [](EmulatorRecord& r) { r.parity = 4; }, parity, 4},
        {"parity 5", [](EmulatorRecord& r) { r.parity = 5; }, parity, 0},
        {"parity 200", [](EmulatorRecord& r) { r.parity = 200; }, parity, 0},
        {"stop bits 0", [](EmulatorRecord& r) { r.stopBits = 0; }, stop, 1},
        {"stop bits 4", [](EmulatorRecord& r) { r.stopBits = 4; }, stop, 3},
        {"vcc 0", [](EmulatorRecord& r) { r.vcc = 0; }, vcc, 5000},
        {"vcc 1", [](EmulatorRecord& r) { r.vcc = 1; }, vcc, 2000},
        {"vcc 5001", [](EmulatorRecord& r) { r.vcc = 5001; }, vcc, 5000},
        {"vcc 3300", [](EmulatorRecord& r) { r.vcc = 3300; }, vcc, 3300},
    };
    for (const ClampCase& c : cases) {
        EmulatorRecord r = makeNewEmulatorRecord();
        c.set(r);
        clampRecord(r);
        EXPECT_EQ(c.get(r), c.expected) << c.name;
    }
}

// The saved file is exactly one record long, with 'H','E' at bytes 0 and 1 and 17 at byte 3. The
// CRC of bytes 0..83 is stored low byte first at bytes 84 and 85.
TEST(EmulatorFile, RoundTripKeepsEveryByteAndSealsTheRecord) {
    test::TempDir dir;
    RecorderPlatform platform;
    EmulatorRecord saved = uartRecord();
    const std::string path = dir.file("line.emu");
    ASSERT_EQ(saveEmulatorFile(platform, path, saved), 0);

    const std::vector<std::uint8_t> bytes = readAll(path);
    ASSERT_EQ(bytes.size(), kEmulatorRecordSize);
    EXPECT_EQ(bytes[0], 'H');
    EXPECT_EQ(bytes[1], 'E');
    EXPECT_EQ(bytes[3], 17);
    const std::uint16_t crc = crc16Arc(bytes.data(), 84);
    EXPECT_EQ(bytes[84], crc & 0xFF);
    EXPECT_EQ(bytes[85], crc >> 8);

    EmulatorRecord loaded = makeNewEmulatorRecord();
    ASSERT_EQ(loadEmulatorFile(path, loaded), 0);
    // Comparing every byte, check word included, shows that the record passed to save carries the
    // same check word as the file.
    EXPECT_EQ(std::memcmp(loaded.bytes(), saved.bytes(), kEmulatorRecordSize), 0);
    EXPECT_EQ(loaded.baudRate, 115200u);
    EXPECT_EQ(loaded.vcc, 3300);
    EXPECT_TRUE(platform.messages.empty());
}

TEST(EmulatorFile, DefaultFileLivesInTheDataDirectory) {
    // Only an extension in the last path component is replaced, so the dot in "/d.x" is left alone
    // and ".emu" is appended.
    EXPECT_EQ(defaultEmulatorPath("/data"), "/data/default.emu");
    EXPECT_EQ(emulatorFileName("/d/line.txt"), "/d/line.emu");
    EXPECT_EQ(emulatorFileName("/d.x/line"), "/d.x/line.emu");
}

TEST(EmulatorFile, SaveFailureIsReportedAndLeavesNoFile) {
    test::TempDir dir;
    RecorderPlatform platform;
    EmulatorRecord r = uartRecord();
    // The directory does not exist, so save returns 1 and reports the path with the system's error
    // text, and no file is left behind.
    const std::string path = dir.file("missing/line.emu");
    EXPECT_EQ(saveEmulatorFile(platform, path, r), 1);
    EXPECT_EQ(platform.messageTexts(),
              std::vector<std::string>{"Error save file\n" + path + ": No such file or directory"});
    EXPECT_FALSE(fileExists(path));
}

TEST(EmulatorFile, UnreadableFileChangesNothing) {
    test::TempDir dir;
    EmulatorRecord r = uartRecord();
    const EmulatorRecord before = r;
    // A load that fails returns 1 and leaves every byte of the record as it was.
    EXPECT_EQ(loadEmulatorFile(dir.file("none.emu"), r), 1);
    EXPECT_EQ(std::memcmp(r.bytes(), before.bytes(), kEmulatorRecordSize), 0);
}

TEST(EmulatorFile, DamagedFilesAreTakenAsTheyAreAndBroughtIntoRange) {
    test::TempDir dir;
    const std::string path = dir.file("bad.emu");

    // Every byte 0xFF: no magic, a wrong check word, every field out of range.
    writeBytes(path, std::vector<std::uint8_t>(kEmulatorRecordSize, 0xFF));
    EmulatorRecord r = makeNewEmulatorRecord();
    // Load accepts the file without checking magic or CRC, then clamps. Mode 0xFF lands on CANUSB,
    // baud on its upper bound and stop bits on 3. Data bits, parity and vcc go to their defaults,
    // and constant4 goes back to 1003.
    ASSERT_EQ(loadEmulatorFile(path, r), 0);
    EXPECT_EQ(r.emulatorMode, kEmulatorCanUsb);
    EXPECT_EQ(r.baudRate, 2000000u);
    EXPECT_EQ(r.dataBits, 8);
    EXPECT_EQ(r.parity, 0);
    EXPECT_EQ(r.stopBits, 3);
    EXPECT_EQ(r.vcc, 5000);
    EXPECT_EQ(r.constant4, 1003);

    // A short file replaces only the bytes it has.
    writeBytes(path, {'H', 'E', 1});
    r = uartRecord();
    r.emulatorMode = kEmulatorOff;
    // Only bytes 0..2 are replaced, so byte 2 = 1 makes the mode UART while baud and vcc keep the
    // values from uartRecord.
    ASSERT_EQ(loadEmulatorFile(path, r), 0);
    EXPECT_EQ(r.emulatorMode, kEmulatorUart);
    EXPECT_EQ(r.baudRate, 115200u);
    EXPECT_EQ(r.vcc, 3300);

    // An empty file leaves the record as it was.
    writeBytes(path, {});
    r = uartRecord();
    // A zero-length file replaces nothing, yet still counts as a successful load.
    ASSERT_EQ(loadEmulatorFile(path, r), 0);
    EXPECT_EQ(r.baudRate, 115200u);

    // A longer file gives only its first 86 bytes.
    std::vector<std::uint8_t> longer(200, 0);
    longer[8] = 0x80;  // baud 9600 = 0x2580
    longer[9] = 0x25;
    longer[100] = 0xAA;
    writeBytes(path, longer);
    // Bytes past the record size, such as the 0xAA at 100, are ignored. The zeros at 84 and 85 are
    // taken as the check word; it is not recomputed.
    ASSERT_EQ(loadEmulatorFile(path, r), 0);
    EXPECT_EQ(r.baudRate, 9600u);
    EXPECT_EQ(r.checkWord, 0);
}

TEST(EmulatorModeList, AnyModeByteSelectsAnEntryOnTheList) {
    // Bit 7 is ignored and the low seven bits above 2 map to 2, so 0x81 gives 1 and 0x7F and 0xFF
    // give 2. Every result indexes the mode text list.
    const std::pair<std::uint8_t, int> cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 2}, {0x7F, 2}, {0x80, 0}, {0x81, 1}, {0x82, 2}, {0xFF, 2}};
    for (const auto& [mode, index] : cases) {
        EXPECT_EQ(emulatorModeIndex(mode), index) << int{mode};
        EXPECT_LT(emulatorModeIndex(mode), static_cast<int>(kEmulatorModeTexts.size()));
    }
    // Configuration is enabled only for list entry 1.
    EXPECT_FALSE(configureEnabled(0));
    EXPECT_TRUE(configureEnabled(1));
    EXPECT_FALSE(configureEnabled(2));
}

TEST(EmulatorModeList, ControllerCopySetsTheModeOnlyWithTheMagic) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> copy;
        int expected;
    };
    // The mode is taken from byte 2 only when there are at least three bytes starting 'H','E'.
    // Otherwise the result is 1, which is also the mode uartRecord already had.
    const Case cases[] = {
        {"CANUSB with module flag", {'H', 'E', 0x82}, 2},
        {"UART", {'H', 'E', 1}, 1},
        {"stray mode", {'H', 'E', 0x7E}, 2},
        {"erased", {0xFF, 0xFF, 0xFF}, 1},
        {"no magic", {'E', 'H', 2}, 1},
        {"too short", {'H', 'E'}, 1},
    };
    for (const Case& c : cases) {
        EmulatorRecord r = uartRecord();
        // The returned index and the record's new mode must agree in every case.
        EXPECT_EQ(applyControllerCopy(r, c.copy.data(), c.copy.size()), c.expected) << c.name;
        EXPECT_EQ(r.emulatorMode, c.expected) << c.name;
    }
}

TEST(EmulatorSetup, OpeningShowsTheRecordsChoices) {
    EmulatorRecord r = uartRecord();
    r.baudRate = 7;
    // setupChoiceFor clamps the record it is given before choosing, so r itself is raised to 600.
    SetupChoice c = setupChoiceFor(r);
    EXPECT_EQ(c.baudIndex, 0);  // raised to 600 first
    EXPECT_EQ(r.baudRate, 600u);

    r.baudRate = 250000;
    c = setupChoiceFor(r);
    // 250000 is not on the baud list, so the "define" entry is chosen and the value is carried in
    // definedBaud.
    EXPECT_EQ(c.baudIndex, kSetupBaudDefine);
    EXPECT_EQ(c.definedBaud, 250000u);
    // Data bits 7 give index 2 because the buttons cover 5 to 8.
    EXPECT_EQ(c.dataBitsIndex, 2);
    EXPECT_EQ(c.parityIndex, 2);
    EXPECT_EQ(c.stopBitsIndex, 2);
    EXPECT_TRUE(c.txdRxd);
    EXPECT_EQ(c.vccIndex, 5);  // 3300 mV: the last entry not above it is 3.25V

    r.dataBits = 200;  // the stray value must still select one of the four buttons
    EXPECT_EQ(setupChoiceFor(r).dataBitsIndex, 3);
}

TEST(EmulatorSetup, VccEntries) {
    // Vcc entries run from 2000 mV in steps of 250 up to entry 12 (5000). Out-of-range indexes go
    // to the nearest end, and setupVccIndex rounds down to the last entry not above the value.
    EXPECT_EQ(setupVccText(0), "2.00V");
    EXPECT_EQ(setupVccText(1), "2.25V");
    EXPECT_EQ(setupVccText(12), "5.00V");
    EXPECT_EQ(setupVccValue(99), 5000);
    EXPECT_EQ(setupVccValue(-1), 2000);
    EXPECT_EQ(setupVccIndex(1999), 0);
    EXPECT_EQ(setupVccIndex(2249), 0);
    EXPECT_EQ(setupVccIndex(2250), 1);
    EXPECT_EQ(setupVccIndex(65535), 12);
}

TEST(EmulatorSetup, LineFlags) {
    // Of these cases, only 0x13 without txdRxd and 0x22 with it are kept. Every other old value
    // becomes 0x21 with txdRxd and 0x11 without.
    const struct {
        std::uint8_t old;
        bool txdRxd;
        std::uint8_t expected;
    } cases[] = {
        {0x21, false, 0x11}, {0x11, true, 0x21}, {0x13, false, 0x13}, {0x00, true, 0x21},
        {0x22, true, 0x22},  {0x23, true, 0x21}, {0xFF, false, 0x11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setupLineFlags(c.old, c.txdRxd), c.expected) << int{c.old};
}

TEST(EmulatorSetup, DefinedBaudText) {
    // Leading blanks are skipped and reading stops at the first non-digit. Empty or negative text
    // gives 0, and values too large for 32 bits stop at 0xFFFFFFFF.
    EXPECT_EQ(parseDefinedBaud("250000"), 250000u);
    EXPECT_EQ(parseDefinedBaud("  31250x"), 31250u);
    EXPECT_EQ(parseDefinedBaud(""), 0u);
    EXPECT_EQ(parseDefinedBaud("-5"), 0u);
    EXPECT_EQ(parseDefinedBaud("99999999999999999999"), 0xFFFFFFFFu);
}

TEST(EmulatorSetup, OkStoresTheChoiceInRange) {
    EmulatorRecord r = uartRecord();
    SetupChoice c;
    // A list index picks its own baud (index 3 is 9600) and definedBaud is ignored. Data bits
    // index 0 is 5, stop bits index 1 is 2 and vcc index 0 is 2000 mV; txdRxd false turns 0x21
    // into 0x11.
    c.baudIndex = 3;
    c.definedBaud = 123;
    c.dataBitsIndex = 0;
    c.parityIndex = 4;
    c.stopBitsIndex = 1;
    c.txdRxd = false;
    c.vccIndex = 0;
    applySetupChoice(r, c);
    EXPECT_EQ(r.baudRate, 9600u);
    EXPECT_EQ(r.dataBits, 5);
    EXPECT_EQ(r.parity, 4);
    EXPECT_EQ(r.stopBits, 2);
    EXPECT_EQ(r.lineFlags, 0x11);
    EXPECT_EQ(r.vcc, 2000);

    // Out-of-range choices are brought into range: a defined baud of 0xFFFFFFFF becomes 2000000,
    // data bits index 9 gives 8 and parity index -3 gives 0.
    c.baudIndex = kSetupBaudDefine;
    c.definedBaud = 0xFFFFFFFF;
    c.dataBitsIndex = 9;
    c.parityIndex = -3;
    applySetupChoice(r, c);
    EXPECT_EQ(r.baudRate, 2000000u);
    EXPECT_EQ(r.dataBits, 8);
    EXPECT_EQ(r.parity, 0);
}

// Controller memory area 3 in a vector, with a log of the writes and switchable failures.
class FakeMemory : public EmulatorMemory {
public:
    struct Write {
        std::uint32_t address;
        std::vector<std::uint8_t> data;
    };
    // Starts as 8192 bytes of 0xFF, so an untouched record area reads as all 0xFF.
    std::vector<std::uint8_t> area = std::vector<std::uint8_t>(8192, 0xFF);
    std::vector<Write> writes;
    int readResult = 0;
    // A failing write is still logged but leaves the area unchanged, so tests can count attempts
    // and see that nothing reached memory.
    int failWriteAt = -1;  // address whose write fails

    int readMemory(std::uint8_t a, std::uint32_t address, std::uint32_t length,
                   std::uint8_t* dst) override {
        // Another area or a range past the end is refused with 1 before anything is logged.
        if (a != kEmulatorArea || address + length > area.size()) return 1;
        // Lets a test make an in-range read fail with a chosen code.
        if (readResult != 0) return readResult;
        std::memcpy(dst, area.data() + address, length);
        return 0;
    }
    int writeMemory(std::uint8_t a, std::uint32_t address, std::uint32_t length,
                    const std::uint8_t* src) override {
        if (a != kEmulatorArea || address + length > area.size()) return 1;
        writes.push_back({address, std::vector<std::uint8_t>(src, src + length)});
        if (static_cast<int>(address) == failWriteAt) return -241;
        std::memcpy(area.data() + address, src, length);
        return 0;
    }
};

// A module image: 'D','L', then the payload length in bytes 2..3 low byte first, with the rest
// filled with 0x5A. extra appends bytes past the module.
std::vector<std::uint8_t> makeModule(std::size_t payload, std::size_t extra = 0) {
    std::vector<std::uint8_t> m(44 + payload + extra, 0x5A);  // 44-byte header
    m[0] = 'D';
    m[1] = 'L';
    m[2] = static_cast<std::uint8_t>(payload & 0xFF);
    m[3] = static_cast<std::uint8_t>(payload >> 8);
    return m;
}

TEST(EmulatorModule, SizeComesFromAPlausibleHeader) {
    const auto good = makeModule(4248);
    // Size is the 44-byte header plus the stated payload, 44 + 4248 = 4292. Trailing extra bytes
    // are not counted, while one byte short, a buffer shorter than the header, or a wrong magic
    // gives 0.
    EXPECT_EQ(emulatorModuleSize(good.data(), good.size()), 4292u);
    const auto padded = makeModule(4248, 10);
    EXPECT_EQ(emulatorModuleSize(padded.data(), padded.size()), 4292u);
    EXPECT_EQ(emulatorModuleSize(good.data(), good.size() - 1), 0u);  // payload cut short
    EXPECT_EQ(emulatorModuleSize(good.data(), 43), 0u);
    EXPECT_EQ(emulatorModuleSize(nullptr, 0), 0u);
    auto wrongMagic = good;
    wrongMagic[1] = 'X';
    EXPECT_EQ(emulatorModuleSize(wrongMagic.data(), wrongMagic.size()), 0u);
}

TEST(EmulatorSetMode, OffErasesTheRecordAndStops) {
    FakeMemory memory;
    memory.area[0] = 'H';
    RecorderPlatform platform;
    EmulatorRecord r = uartRecord();
    // Off erases the record area with 86 bytes of 0xFF at address 0 and shows no status text.
    EXPECT_EQ(setEmulationMode(r, kEmulatorOff, memory, platform, nullptr, 0), 0);
    ASSERT_EQ(memory.writes.size(), 1u);
    EXPECT_EQ(memory.writes[0].address, 0u);
    EXPECT_EQ(memory.writes[0].data, std::vector<std::uint8_t>(86, 0xFF));
    EXPECT_TRUE(platform.statusTexts.empty());
}

TEST(EmulatorSetMode, UartWritesTheSealedRecordOnlyWhenItDiffers) {
    FakeMemory memory;
    RecorderPlatform platform;
    EmulatorRecord r = uartRecord();
    // The record sent carries mode 1 at byte 2, the fixed words 1003 and 0x5555 at bytes 4..7, and
    // the CRC of bytes 0..83 at bytes 84..85.
    EXPECT_EQ(setEmulationMode(r, kEmulatorUart, memory, platform, nullptr, 0), 0);
    ASSERT_EQ(memory.writes.size(), 1u);
    const std::vector<std::uint8_t>& sent = memory.writes[0].data;
    ASSERT_EQ(sent.size(), 86u);
    EXPECT_EQ(sent[0], 'H');
    EXPECT_EQ(sent[2], 1);
    EXPECT_EQ(sent[4] | sent[5] << 8, 1003);
    EXPECT_EQ(sent[6] | sent[7] << 8, 0x5555);
    EXPECT_EQ(sent[84] | sent[85] << 8, crc16Arc(sent.data(), 84));
    EXPECT_EQ(platform.statusTexts, std::vector<std::string>{"Set mode"});

    // The second call reads the controller's copy first, finds it equal to the sealed record and
    // writes nothing.
    EXPECT_EQ(setEmulationMode(r, kEmulatorUart, memory, platform, nullptr, 0), 0);
    EXPECT_EQ(memory.writes.size(), 1u);  // the controller's copy was already equal

    memory.readResult = -241;  // an unreadable copy is written over
    EXPECT_EQ(setEmulationMode(r, kEmulatorUart, memory, platform, nullptr, 0), 0);
    EXPECT_EQ(memory.writes.size(), 2u);
}

TEST(EmulatorSetMode, FailedRecordWriteIsReportedAndEndsTheSequence) {
    FakeMemory memory;
    // The record write at address 0 fails, and the write's own code -241 is returned with an error
    // message and no status text.
    memory.failWriteAt = 0;
    RecorderPlatform platform;
    EmulatorRecord r = uartRecord();
    EXPECT_EQ(setEmulationMode(r, kEmulatorUart, memory, platform, nullptr, 0), -241);
    EXPECT_EQ(platform.messageTexts(), std::vector<std::string>{"Error set configuration"});
    EXPECT_EQ(platform.messages[0].icon, MsgIcon::Error);
    EXPECT_TRUE(platform.statusTexts.empty());
}

TEST(EmulatorSetMode, CanUsbWritesTheModuleBeforeTheRecord) {
    FakeMemory memory;
    RecorderPlatform platform;
    EmulatorRecord r = uartRecord();
    const auto module = makeModule(4248);
    // The module goes to address 512 first and the record to 0 after it. The record's mode byte
    // becomes 0x82 and vcc 5000 at bytes 18..19, replacing the 3300 of uartRecord.
    EXPECT_EQ(setEmulationMode(r, kEmulatorCanUsb, memory, platform, module.data(), module.size()),
              0);
    ASSERT_EQ(memory.writes.size(), 2u);
    EXPECT_EQ(memory.writes[0].address, 512u);
    EXPECT_EQ(memory.writes[0].data, module);
    EXPECT_EQ(memory.writes[1].address, 0u);
    EXPECT_EQ(memory.writes[1].data[2], 0x82);
    EXPECT_EQ(memory.writes[1].data[18] | memory.writes[1].data[19] << 8, 5000);
    EXPECT_EQ(platform.statusTexts, std::vector<std::string>{"Set mode"});
    EXPECT_TRUE(platform.messages.empty());
    // The flag stays in memory until the next clamp, which keeps the mode CANUSB.
    EXPECT_EQ(r.emulatorMode, 0x82);
    // The clamp keeps the CANUSB entry, because the mode list ignores bit 7.
    clampRecord(r);
    EXPECT_EQ(emulatorModeIndex(r.emulatorMode), kEmulatorCanUsb);
}

TEST(EmulatorSetMode, CanUsbStopsAtAModuleFailureWithoutWritingTheRecord) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> module;
        std::size_t cut;  // bytes missing from the end
        int failWriteAt;
        const char* message;
        std::size_t writes;
    };
    auto damaged = makeModule(4248);
    damaged[0] = 'X';
    // A bad magic or a module one byte short is refused before any write with "Internal Data
    // Error!". A failing module write is logged once and stops the sequence before the record.
    const Case cases[] = {
        {"damaged module", damaged, 0, -1, "Internal Data Error!", 0},
        {"truncated module", makeModule(4248), 1, -1, "Internal Data Error!", 0},
        {"module write fails", makeModule(4248), 0, 512, "Error set configuration", 1},
    };
    for (const Case& c : cases) {
        FakeMemory memory;
        memory.failWriteAt = c.failWriteAt;
        RecorderPlatform platform;
        EmulatorRecord r = uartRecord();
        const std::size_t size = c.module.size() - c.cut;
        EXPECT_NE(setEmulationMode(r, kEmulatorCanUsb, memory, platform, c.module.data(), size), 0)
            << c.name;
        EXPECT_EQ(memory.writes.size(), c.writes) << c.name;
        EXPECT_EQ(platform.messageTexts(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_TRUE(platform.statusTexts.empty()) << c.name;
        // Address 0 still holds the erased 0xFF, so in none of the cases was a record written.
        EXPECT_EQ(memory.area[0], 0xFF) << c.name;  // no record reached the controller
    }
}

}  // namespace
}  // namespace zf
