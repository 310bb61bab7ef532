/*
 * Implements the emulator record's rules: range clamping, sealing with a CRC-16/ARC check word,
 * .emu file load and save, mapping between the record and the Setup dialog's indices, and writing
 * into controller memory. clampRecordFields is the shared range rule, and loading, the controller
 * copy, opening Setup and applying a Setup choice all pass through it, so the dialog can index its
 * button groups by data bits, parity and stop bits directly. sealRecord runs after every field
 * change, because its check word covers the fields set before it. Controller writes go through
 * EmulatorMemory, and their failures are reported through Platform.
 */
#include "instruments/emulator_config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/file_utils.h"
#include "base/path_utils.h"
#include "device/device_protocol.h"
#include "platform/messages.h"
#include "platform/platform.h"

namespace zf {

namespace {

constexpr std::string_view kErrorSetConfiguration = "Error set configuration";
constexpr std::string_view kInternalDataError = "Internal Data Error!";
constexpr std::uint16_t kSetupVccStep = 250;

}  // namespace

// Each byte is folded into the low bits, then eight right shifts apply the reflected polynomial
// whenever a 1 falls out; zero bytes give 0.
std::uint16_t crc16Arc(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ data[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                             : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

EmulatorRecord makeNewEmulatorRecord() {
    // Value-initialised, so every field, including mode (Off), baud and Vcc, starts at 0 until
    // clamped.
    EmulatorRecord record{};
    record.lineFlags = kNewLineFlags;
    return record;
}

void clampRecordFields(EmulatorRecord& record) {
    // A stored 0x82 (CANUSB with the module flag) also lands here as 2, so clamping drops the
    // flag; setEmulationMode sets it again.
    if (record.emulatorMode > kEmulatorCanUsb) record.emulatorMode = kEmulatorCanUsb;
    // E.g. 0 becomes 600 and 3000000 becomes 2000000.
    record.baudRate =
        std::clamp<std::uint32_t>(record.baudRate, kEmulatorMinBaud, kEmulatorMaxBaud);
    // Above 8 is no line format either; it would index past the dialog's buttons.
    if (record.dataBits < 5 || record.dataBits > 8) record.dataBits = 8;
    // Parity 5 has no meaning and no button, so it goes with the other strays to None.
    if (record.parity > 4) record.parity = 0;
    if (record.stopBits > 3) record.stopBits = 3;
    if (record.stopBits == 0) record.stopBits = 1;
    // Must precede the clamp: without it a zero Vcc would be raised only to 2000 instead of 5000.
    if (record.vcc == 0) record.vcc = kEmulatorMaxVcc;
    record.vcc = std::clamp<std::uint16_t>(record.vcc, kEmulatorMinVcc, kEmulatorMaxVcc);
}

void clampRecord(EmulatorRecord& record) {
    clampRecordFields(record);
    record.constant4 = kEmulatorConstant4;
    record.constant6 = kEmulatorConstant6;
}

void sealRecord(EmulatorRecord& record) {
    record.format = kEmulatorFormat;
    record.magic = kEmulatorMagic;
    // Computed after format and magic are stored, since both lie inside the 84 covered bytes.
    record.checkWord = crc16Arc(record.bytes(), kEmulatorCheckedBytes);
}

int loadEmulatorFile(const std::string& path, EmulatorRecord& record) {
    std::uint8_t buf[kEmulatorRecordSize];
    std::size_t got = 0;
    if (readWholeFile(path, buf, sizeof buf, &got) != 0) return 1;
    // A short file overwrites only its leading bytes; the rest keep the record's previous
    // contents.
    got = std::min(got, sizeof buf);
    std::memcpy(record.bytes(), buf, got);
    clampRecord(record);
    return 0;
}

int saveEmulatorFile(Platform& platform, const std::string& path, EmulatorRecord& record) {
    // Seals the caller's record itself, so it afterwards holds the exact bytes written.
    sealRecord(record);
    return writeWholeFile(platform, path, record.bytes(), kEmulatorRecordSize);
}

std::string defaultEmulatorPath(const std::string& exeDir) {
    return joinPath(exeDir, kDefaultEmulatorFile);
}

std::string emulatorFileName(std::string chosen) {
    replaceExtension(chosen, ".emu");
    return chosen;
}

int emulatorModeIndex(std::uint8_t mode) {
    // E.g. 0x82 gives 2; 0x05 gives 5, then 2.
    mode = static_cast<std::uint8_t>(mode & ~kEmulatorModuleFlag);
    return std::min<int>(mode, kEmulatorCanUsb);
}

bool configureEnabled(int listIndex) { return listIndex == kEmulatorUart; }

int applyControllerCopy(EmulatorRecord& record, const std::uint8_t* copy, std::size_t n) {
    // The first two bytes are the magic in little-endian order, and byte 2 is the mode; n >= 3
    // keeps the reads within what was received.
    if (copy && n >= 3 && copy[0] == (kEmulatorMagic & 0xFF) && copy[1] == (kEmulatorMagic >> 8))
        record.emulatorMode = static_cast<std::uint8_t>(emulatorModeIndex(copy[2]));
    clampRecord(record);
    return emulatorModeIndex(record.emulatorMode);
}

int setupBaudIndex(std::uint32_t baud) {
    // E.g. 600 gives 0, 115200 gives 8, 4800 gives 9 (Define).
    for (std::size_t i = 0; i < kSetupBaudRates.size(); ++i)
        if (kSetupBaudRates[i] == baud) return static_cast<int>(i);
    return kSetupBaudDefine;
}

int setupVccIndex(std::uint32_t vcc) {
    int index = 0;
    // Values ascend, so the last match is the largest not above vcc: 3100 gives index 4 (3000V
    // mV); anything below 2000 matches nothing and stays 0.
    for (int i = 0; i < kSetupVccEntries; ++i)
        if (setupVccValue(i) <= vcc) index = i;
    return index;
}

std::uint16_t setupVccValue(int index) {
    index = std::clamp(index, 0, kSetupVccEntries - 1);
    // E.g. index 4 gives 2000 + 250 * 4 = 3000; index 20 is clamped to 12, giving 5000.
    return static_cast<std::uint16_t>(kEmulatorMinVcc + kSetupVccStep * index);
}

std::string setupVccText(int index) {
    const unsigned mv = setupVccValue(index);
    char text[16];
    // 2250 gives "2.25V": 2250 / 1000 = 2, 2250 % 1000 / 10 = 25.
    std::snprintf(text, sizeof text, "%u.%02uV", mv / 1000, mv % 1000 / 10);
    return text;
}

std::uint32_t parseDefinedBaud(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::uint64_t value = 0;
    // E.g. "  9600 baud" gives 9600; text with no leading digits gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // The check after each digit keeps value below 2^32 before the next multiply, so the
        // 64-bit sum cannot wrap; "4294967296" saturates.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(value);
}

std::uint8_t setupLineFlags(std::uint8_t old, bool txdRxd) {
    // E.g. old 0 becomes 17, masks to 1, and with txdRxd yields 0x21.
    if (old < 16 || old > 34) old = kNewLineFlags;
    old &= 0x03;
    return static_cast<std::uint8_t>(old | (txdRxd ? kLineFlagTxdRxd : kLineFlagTxdOnly));
}

SetupChoice setupChoiceFor(EmulatorRecord& record) {
    clampRecordFields(record);
    SetupChoice choice;
    choice.baudIndex = setupBaudIndex(record.baudRate);
    choice.definedBaud = record.baudRate;
    // After clamping dataBits is 5..8 and stopBits 1..3, so these indices are 0..3 and 0..2.
    choice.dataBitsIndex = record.dataBits - 5;
    choice.parityIndex = record.parity;
    choice.stopBitsIndex = record.stopBits - 1;
    choice.txdRxd = (record.lineFlags & kLineFlagTxdRxd) != 0;
    choice.vccIndex = setupVccIndex(record.vcc);
    return choice;
}

void applySetupChoice(EmulatorRecord& record, const SetupChoice& choice) {
    const int baud = std::clamp(choice.baudIndex, 0, kSetupBaudDefine);
    // A Define value is taken as typed, even 0 or above the line's limit; the clamp at the end
    // fixes it.
    record.baudRate = baud == kSetupBaudDefine ? choice.definedBaud
                                               : kSetupBaudRates[static_cast<std::size_t>(baud)];
    record.dataBits = static_cast<std::uint8_t>(std::clamp(choice.dataBitsIndex, 0, 3) + 5);
    record.parity = static_cast<std::uint8_t>(std::clamp(choice.parityIndex, 0, 4));
    record.stopBits = static_cast<std::uint8_t>(std::clamp(choice.stopBitsIndex, 0, 2) + 1);
    record.lineFlags = setupLineFlags(record.lineFlags, choice.txdRxd);
    record.vcc = setupVccValue(choice.vccIndex);
    // A typed rate outside the line's range is brought into it at once, not at the next use.
    clampRecordFields(record);
}

int writeEmulatorRecord(EmulatorMemory& memory, Platform& platform, const std::uint8_t* data86) {
    std::uint8_t copy[kEmulatorRecordSize];
    // A failed read or any differing byte leads to the write; only an exact match returns 0
    // without writing.
    if (memory.readMemory(kEmulatorArea, kEmulatorRecordAddress, kEmulatorRecordSize, copy) == 0 &&
        std::memcmp(copy, data86, kEmulatorRecordSize) == 0)
        return 0;
    const int r =
        memory.writeMemory(kEmulatorArea, kEmulatorRecordAddress, kEmulatorRecordSize, data86);
    if (r != 0) platform.error(kErrorSetConfiguration);
    return r;
}

std::size_t emulatorModuleSize(const std::uint8_t* module, std::size_t size) {
    if (!module || size < kModuleHeaderBytes) return 0;
    if (module[0] != 'D' || module[1] != 'L') return 0;
    // Payload length is little-endian in bytes 2..3: 0x10, 0x02 give 528.
    const std::size_t payload = std::size_t{module[2]} | std::size_t{module[3]} << 8;
    if (payload < kModuleMinPayload || payload > kModuleMaxPayload) return 0;
    // The check on size at the top keeps this subtraction from wrapping.
    if (size - kModuleHeaderBytes < payload) return 0;
    return kModuleHeaderBytes + payload;
}

int setEmulationMode(EmulatorRecord& record, int listIndex, EmulatorMemory& memory,
                     Platform& platform, const std::uint8_t* module, std::size_t moduleSize) {
    // E.g. -1 selects Off, 5 selects CANUSB.
    record.emulatorMode = static_cast<std::uint8_t>(std::clamp(listIndex, 0, 2));
    clampRecord(record);

    if (record.emulatorMode == kEmulatorOff) {
        // Off writes erased bytes rather than the record, which stays clamped but unsealed.
        std::uint8_t erased[kEmulatorRecordSize];
        std::memset(erased, 0xFF, sizeof erased);
        return writeEmulatorRecord(memory, platform, erased);
    }

    if (record.emulatorMode == kEmulatorCanUsb) {
        // Both are set before sealing, so the check word covers them.
        record.vcc = kEmulatorMaxVcc;
        record.emulatorMode |= kEmulatorModuleFlag;
        const std::size_t size = emulatorModuleSize(module, moduleSize);
        // The module is checked before anything is written, so a bad module leaves the controller
        // unchanged.
        if (size == 0) {
            platform.error(kInternalDataError);
            return 1;
        }
        const int r = memory.writeMemory(kEmulatorArea, kEmulatorModuleAddress,
                                         static_cast<std::uint32_t>(size), module);
        if (r != 0) {
            platform.error(kErrorSetConfiguration);
            return r;
        }
    }

    sealRecord(record);
    if (const int r = writeEmulatorRecord(memory, platform, record.bytes()); r != 0) return r;
    // Reached only when every write before it succeeded.
    platform.setStatus("Set mode");
    return 0;
}

}  // namespace zf
