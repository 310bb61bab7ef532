#pragma once
// The persistent settings record: one packed 1434-byte image that is also the settings file's
// content. Every option of the program lives here and is read and written by field name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/file_utils.h"
#include "base/le_int.h"
#include "config/color_index.h"  // indices into `colors`

namespace zf {

// Window placement in the layout the record has always stored (11 little-endian 32-bit words).
struct StoredPlacement {
    LeU32 length;
    LeU32 flags;
    LeU32 showCmd;
    LeI32 minX, minY;
    LeI32 maxX, maxY;
    LeI32 left, top, right, bottom;
};
static_assert(sizeof(StoredPlacement) == 44);

struct SettingsRecord {
    char magic[4];            // "ZFT" and a NUL
    LeU16 version;            // kSettingsVersion
    std::uint8_t activeMode;  // 0 Generator, 1 Probe, 2 Logic, 3 Scope, 4 Emulator, 5 Log
    std::uint8_t reserved7[2];
    std::uint8_t decoderAutorun;
    LeU32 zoom;        // 1/128 pixel per sample, 1..1024
    LeU32 reserved14;  // written 1
    LeU32 reserved18;  // written 2
    LeU32 channelCount;
    LeU32 reserved26;  // written 1
    LeU32 reserved30;  // written 255
    std::uint8_t reserved34[10];
    LeU32 decoderDumpView;
    std::uint8_t gridShow;
    LeU32 gridPoints;
    LeU16 devicePort;
    LeU32 deviceOption;
    LeU32 captureMode;
    LeU32 logicTrigger;
    LeU32 scopeTrigger;
    LeU32 logicRate;
    LeU32 scopeRate;
    LeU32 bufferRequest;  // 0 means "Auto"
    LeU32 bufferSize;
    std::uint8_t reserved87[7];
    std::uint8_t decoderAppend;
    std::uint8_t timeScale;
    LeU32 chipIndex;
    LeU32 chipGroup;
    std::uint8_t reserved104[2];
    LeU32 targetVcc;  // millivolts
    std::uint8_t decoderShowHeader;
    std::uint8_t viewHex;
    std::uint8_t viewDec;
    std::uint8_t viewAscii;
    std::uint8_t viewBin;
    std::uint8_t showRemarks;
    std::uint8_t showDataBits;
    std::uint8_t reserved117;
    LeU32 generatorPattern;
    std::uint8_t reserved122;
    std::uint8_t reserved123[48];
    std::uint8_t reserved171[2];
    std::uint8_t reserved173[16];  // offset 181 written 1
    std::uint8_t reserved189[512];
    std::uint8_t reserved701[527];  // 701..704 = 9600, 705 = 8, 707..709 = 1 in a new record
    LeU32 colors[32];               // 0x00BBGGRR
    StoredPlacement windowPlacement;
    std::uint8_t channelMap[8];  // entry j: 1-based channel that source channel j+1 moves to
    std::uint8_t reserved1408[24];
    LeU16 checksum;  // over bytes 0..1431

    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(this); }
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
};

inline constexpr std::size_t kSettingsSize = 1434;
inline constexpr std::uint16_t kSettingsVersion = 21;
static_assert(sizeof(SettingsRecord) == kSettingsSize);
static_assert(alignof(SettingsRecord) == 1);
static_assert(offsetof(SettingsRecord, version) == 4);
static_assert(offsetof(SettingsRecord, activeMode) == 6);
static_assert(offsetof(SettingsRecord, decoderAutorun) == 9);
static_assert(offsetof(SettingsRecord, zoom) == 10);
static_assert(offsetof(SettingsRecord, channelCount) == 22);
static_assert(offsetof(SettingsRecord, decoderDumpView) == 44);
static_assert(offsetof(SettingsRecord, gridShow) == 48);
static_assert(offsetof(SettingsRecord, gridPoints) == 49);
static_assert(offsetof(SettingsRecord, devicePort) == 53);
static_assert(offsetof(SettingsRecord, deviceOption) == 55);
static_assert(offsetof(SettingsRecord, captureMode) == 59);
static_assert(offsetof(SettingsRecord, logicTrigger) == 63);
static_assert(offsetof(SettingsRecord, scopeTrigger) == 67);
static_assert(offsetof(SettingsRecord, logicRate) == 71);
static_assert(offsetof(SettingsRecord, scopeRate) == 75);
static_assert(offsetof(SettingsRecord, bufferRequest) == 79);
static_assert(offsetof(SettingsRecord, bufferSize) == 83);
static_assert(offsetof(SettingsRecord, decoderAppend) == 94);
static_assert(offsetof(SettingsRecord, timeScale) == 95);
static_assert(offsetof(SettingsRecord, chipIndex) == 96);
static_assert(offsetof(SettingsRecord, chipGroup) == 100);
static_assert(offsetof(SettingsRecord, targetVcc) == 106);
static_assert(offsetof(SettingsRecord, decoderShowHeader) == 110);
static_assert(offsetof(SettingsRecord, viewHex) == 111);
static_assert(offsetof(SettingsRecord, viewDec) == 112);
static_assert(offsetof(SettingsRecord, viewAscii) == 113);
static_assert(offsetof(SettingsRecord, viewBin) == 114);
static_assert(offsetof(SettingsRecord, showRemarks) == 115);
static_assert(offsetof(SettingsRecord, showDataBits) == 116);
static_assert(offsetof(SettingsRecord, generatorPattern) == 118);
static_assert(offsetof(SettingsRecord, reserved123) == 123);
static_assert(offsetof(SettingsRecord, reserved173) == 173);
static_assert(offsetof(SettingsRecord, reserved189) == 189);
static_assert(offsetof(SettingsRecord, reserved701) == 701);
static_assert(offsetof(SettingsRecord, colors) == 1228);
static_assert(offsetof(SettingsRecord, windowPlacement) == 1356);
static_assert(offsetof(SettingsRecord, channelMap) == 1400);
static_assert(offsetof(SettingsRecord, reserved1408) == 1408);
static_assert(offsetof(SettingsRecord, checksum) == 1432);

inline constexpr std::uint32_t kMinTargetVcc = 2000;
inline constexpr std::uint32_t kMaxTargetVcc = 5000;
inline constexpr std::uint32_t kMaxRate = 5000000;
inline constexpr std::uint32_t kBufferCapacity = 32768;

// Checksum of bytes 0..1431.
std::uint16_t settingsChecksum(const SettingsRecord& record);

// Overwrites the record with the values of a newly made one (checksum not computed).
void makeNewSettings(SettingsRecord& record);

// What loadSettings found.
enum class SettingsLoad {
    Loaded,      // the file was read and accepted
    Created,     // there was no file, or one was read and found short, foreign or damaged: a new
                 // record was made (and saved when asked)
    Unreadable,  // the file exists but could not be read: a new record is in memory and the
                 // file is left alone (it must not be saved over either)
};

struct SettingsLoadResult {
    SettingsLoad status = SettingsLoad::Loaded;
    FileFault fault;  // why an unreadable file could not be read
};

// Reads the settings file over the record; a missing, short, foreign or damaged file is replaced
// by a new record, which is saved at once when saveNew is set. A file that cannot be read is
// never replaced. Always leaves a valid record.
SettingsLoadResult loadSettings(SettingsRecord& record, const std::string& path,
                                bool saveNew = true);

// Computes the checksum and writes the record (to a temporary file renamed over the target, so a
// failed save leaves the previous file). A write-protected file is made writable first.
// Returns 0 on success, 1 on failure.
int saveSettings(SettingsRecord& record, const std::string& path, FileFault* fault = nullptr);

// The clamps applied to every loaded record: bufferSize, bufferRequest, channelCount, targetVcc.
void applyLoadClamps(SettingsRecord& record);
// Start-up's rate rule: a rate of 0 becomes 1, one above kMaxRate becomes kMaxRate.
void clampRates(SettingsRecord& record);

}  // namespace zf
