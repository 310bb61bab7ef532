// Any .emu file, and any record read back from the controller, must leave a record whose
// fields are in range and whose mode selects an entry of the mode list.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/file_utils.h"
#include "fuzz_temp_dir.h"
#include "instruments/emulator_config.h"

namespace {

void checkRecord(const zf::EmulatorRecord& r) {
    if (r.dataBits < 5 || r.dataBits > 8) std::abort();
    if (r.parity > 4) std::abort();
    if (r.stopBits < 1 || r.stopBits > 3) std::abort();
    if (r.vcc < 2000 || r.vcc > 5000) std::abort();
    if (r.baudRate < 600 || r.baudRate > 2000000) std::abort();
    const int index = zf::emulatorModeIndex(r.emulatorMode);
    if (index < 0 || index >= static_cast<int>(zf::kEmulatorModeTexts.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zf::fuzz::FuzzTempDir dir("emu");
    static const std::string path = dir.file("input.emu");
    if (!zf::writeFileAtomic(path, data, size)) return 0;
    zf::EmulatorRecord fromFile = zf::makeNewEmulatorRecord();
    if (zf::loadEmulatorFile(path, fromFile) == 0) checkRecord(fromFile);

    zf::EmulatorRecord fromController = zf::makeNewEmulatorRecord();
    const int entry = zf::applyControllerCopy(fromController, data, size);
    if (entry < 0 || entry >= static_cast<int>(zf::kEmulatorModeTexts.size())) std::abort();
    checkRecord(fromController);
    return 0;
}
