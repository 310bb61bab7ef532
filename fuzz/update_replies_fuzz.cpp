// A firmware update on any answers from the controller, its boot loader and the flasher: it
// ends in bounded time and leaves the link in a state the rest of the program understands.
// Input: one byte (start in the boot loader, forced, updates allowed), then the script of reads
// (device_fuzz_harness.h).
#include <cstdlib>

#include "device_fuzz_harness.h"

namespace {

const std::vector<std::uint8_t>& newImage() {
    static const std::vector<std::uint8_t> image = zf::makeFirmwareImage(0x0200, 32768);
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    auto& h = zf::fuzz::deviceHarness();
    h.attach(data + 1, size - 1);
    zf::SimController& sim = h.transport->sim();
    const bool bootLoader = data[0] & 1;
    if (bootLoader) sim.setFirmwareVersion(0);
    if (data[0] & 4) sim.setInfoFlags(0);  // updates not allowed
    sim.setBootImageVersion(0x0200);
    zf::Workbench& wb = *h.wb;
    zf::FirmwareUpdater& fw = *wb.firmware;
    if (fw.image.load(newImage()) != 0) std::abort();
    fw.flasher = zf::makeFlasherModule();

    zf::DeviceLink& link = *wb.device;
    link.resetLinkInfo();
    if (link.connect(0) == 0) {
        // Any result: a failed staged transfer hands back the link's own (negative) codes.
        (void)fw.updateFirmware((data[0] & 2) ? 2 : 0);
    }
    if (link.linkState < zf::LinkClosed || link.linkState > zf::LinkReady) std::abort();
    link.closeLink();
    return 0;
}
