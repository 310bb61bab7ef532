#include "config/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/file_utils.h"

namespace zf {

std::uint16_t settingsChecksum(const SettingsRecord& record) {
    const std::uint8_t* b = record.bytes();
    std::uint16_t c = 0x1234;
    for (std::uint32_t i = 0; i < offsetof(SettingsRecord, checksum); ++i) {
        auto t = static_cast<std::uint16_t>(c + b[i]);
        c = static_cast<std::uint16_t>(t ^ (7u * i));
        c = static_cast<std::uint16_t>(c ^ (c * 33810u));
    }
    return c;
}

void makeNewSettings(SettingsRecord& r) {
    std::memset(r.bytes(), 0, kSettingsSize);
    r.logicRate = 1000000;
    r.scopeRate = 1000000;
    r.reserved14 = 1;
    r.reserved18 = 2;
    r.reserved30 = 255;
    r.reserved26 = 1;
    r.channelCount = 8;
    // A first recording should hold something worth looking at: the whole buffer, as "Auto" in
    // Buffer setup means, and the window opens on the logic analyzer, the program's main job.
    r.bufferSize = kBufferCapacity;
    r.activeMode = 2;
    r.zoom = 128;
    r.gridShow = 1;
    r.targetVcc = 5000;
    r.chipIndex = 0;
    r.viewHex = 1;
    r.reserved173[181 - 173] = 1;
    LeU32 baud = 9600;
    std::memcpy(r.reserved701, &baud, sizeof baud);
    r.reserved701[705 - 701] = 8;
    r.reserved701[706 - 701] = 0;
    r.reserved701[707 - 701] = 1;
    r.reserved701[708 - 701] = 1;
    r.reserved701[709 - 701] = 1;
    r.reserved701[710 - 701] = 0;
    r.version = kSettingsVersion;
    std::memcpy(r.magic, "ZFT", 4);
    r.colors[kWaveColor] = 0x000000;
    r.colors[kBackgroundColor] = 0xFFFFFF;
    r.colors[kSelectionColor] = 0xDCDCDC;
    r.colors[kNamesColor] = 0x000000;
    r.colors[kGridColor] = 0xFFD7CD;
    r.colors[kCursorColor] = 0x0A1EF0;
}

SettingsLoadResult loadSettings(SettingsRecord& r, const std::string& path, bool saveNew) {
    SettingsLoadResult result;
    std::size_t got = 0;
    const bool read = readWholeFile(path, r.bytes(), kSettingsSize, &got, &result.fault) == 0;
    const bool accepted = read && std::strncmp(r.magic, "ZFT", 4) == 0 &&
                          r.version == kSettingsVersion && r.checksum == settingsChecksum(r);
    if (!accepted) {
        makeNewSettings(r);
        // Only a missing file, or one read and found wrong, is replaced: a file we could not
        // read (permissions, a folder by that name, an I/O error) may well be sound.
        if (read || result.fault.error == ENOENT) {
            result.status = SettingsLoad::Created;
            result.fault = {};
            if (saveNew) saveSettings(r, path);  // a failure here leaves a valid record in memory
        } else {
            result.status = SettingsLoad::Unreadable;
        }
    }
    applyLoadClamps(r);
    return result;
}

void applyLoadClamps(SettingsRecord& r) {
    if (r.bufferSize < 256) r.bufferSize = 256;
    if (r.bufferSize > kBufferCapacity) r.bufferSize = kBufferCapacity;
    if (r.bufferRequest > kBufferCapacity) r.bufferRequest = kBufferCapacity;
    if (r.channelCount == 0 || r.channelCount > 8) r.channelCount = 8;
    // The target supply is a real voltage on the device under test: never trust a stored value
    // outside what the controller's supply offers.
    r.targetVcc = std::clamp<std::uint32_t>(r.targetVcc, kMinTargetVcc, kMaxTargetVcc);
}

void clampRates(SettingsRecord& r) {
    for (LeU32* rate : {&r.logicRate, &r.scopeRate}) {
        if (*rate == 0) *rate = 1;
        if (*rate > kMaxRate) *rate = kMaxRate;
    }
}

int saveSettings(SettingsRecord& r, const std::string& path, FileFault* fault) {
    r.checksum = settingsChecksum(r);
    return writeFileAtomic(path, r.bytes(), kSettingsSize, WriteMode::ClearReadOnly, fault) ? 0 : 1;
}

}  // namespace zf
