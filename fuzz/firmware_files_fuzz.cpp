// Firmware image and flasher files of any content: a file we accept describes only blocks that
// lie inside it, and the staging block built from it stays inside its table.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "device_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& h = zf::fuzz::deviceHarness();
    const std::string path = h.dir + "/in.bin";
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!f) std::abort();
    }
    zf::FirmwareUpdater& fw = *h.wb->firmware;
    if (fw.image.loadFile(path) == 0) {
        if (fw.image.empty() || size < zf::kFirmwareDescriptorBytes) std::abort();
        std::size_t total = 0;
        for (std::size_t i = 0; i < fw.image.blockCount(); ++i) {
            const std::size_t n = fw.image.blockPayloadBytes(i);
            if (n == 0 || n > zf::kFirmwareBlockBytes) std::abort();
            const std::size_t offset = fw.image.block(i) - fw.image.descriptor();
            if (offset + n + 2 > size) std::abort();  // payload and trailer inside the file
            total += n;
        }
        if (total != fw.image.size()) std::abort();
        if (fw.buildStagingBlock().size() != zf::kStagingBlockBytes) std::abort();
    } else if (!fw.image.empty()) {
        std::abort();
    }
    std::vector<std::uint8_t> module;
    if (zf::loadCodeModuleFile(path, module) == 0) {
        if (module.size() != size || module.size() < 4) std::abort();
    } else if (!module.empty()) {
        std::abort();
    }
    return 0;
}
