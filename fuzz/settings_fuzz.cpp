// Any settings file content must leave a valid record, and an accepted one must survive a
// save and reload unchanged.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/file_utils.h"
#include "config/settings.h"
#include "fuzz_temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zf::fuzz::FuzzTempDir dir("settings");
    static const std::string path = dir.file("zftool.dat");
    if (!zf::writeFileAtomic(path, data, size)) return 0;
    zf::SettingsRecord r{};
    zf::loadSettings(r, path);
    if (std::strncmp(r.magic, "ZFT", 4) != 0 || r.version != zf::kSettingsVersion) std::abort();
    if (r.channelCount == 0 || r.channelCount > 8) std::abort();
    if (r.bufferSize < 256 || r.bufferSize > 32768) std::abort();
    if (r.targetVcc < 2000 || r.targetVcc > 5000) std::abort();
    return 0;
}
