// Build-time tool: writes the firmware image and flasher module we ship.
//   make_firmware OUTDIR [VERSION]
// The shipped image has version word 0, so real controllers are never offered an update from
// it; it is still a full-size, well-formed image. Tests and the simulator make their own.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "device/firmware_update.h"

namespace {
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_firmware OUTDIR [VERSION]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::uint32_t version =
        argc == 3 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 0)) : 0;
    const bool ok = writeFile(dir + "/zefar_firmware.bin",
                              zf::makeFirmwareImage(version, zf::kFirmwareMinSize)) &&
                    writeFile(dir + "/flasher.bin", zf::makeFlasherModule());
    if (!ok) {
        std::fprintf(stderr, "make_firmware: cannot write to %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
