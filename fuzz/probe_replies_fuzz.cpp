// The start-up probe on any replies: connecting, the firmware check, the identity and the
// serial number must end in bounded time with a known result and a link state the rest of the
// program understands. The first input byte picks the controller's state; the rest is the
// script of reads (device_fuzz_harness.h).
#include <cstdlib>

#include "device_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    auto& h = zf::fuzz::deviceHarness();
    h.attach(data + 1, size - 1);
    zf::SimController& sim = h.transport->sim();
    if (data[0] & 1) sim.setFirmwareVersion(0);  // waiting in its boot loader
    if (data[0] & 2) sim.setFault(zf::SimFault::Notices);
    if (data[0] & 4) sim.setFault(zf::SimFault::BusyFrames);
    // The first question (the update offer) is declined or accepted.
    h.ui.answers.push_back((data[0] & 8) ? zf::MsgResult::No : zf::MsgResult::Yes);

    zf::Workbench& wb = *h.wb;
    zf::DeviceLink& link = *wb.device;
    const int opened = wb.openController(false);
    if (opened != 0 && opened != 1) std::abort();
    if (link.linkState < zf::LinkClosed || link.linkState > zf::LinkReady) std::abort();
    if (link.linkState == zf::LinkReady) {
        const int info = link.readInfo();
        std::uint8_t serial[16] = {};
        const int s = link.readSerial(serial);
        (void)info;
        (void)s;
        (void)zf::formatSerial(serial);
    }
    link.closeLink();
    return 0;
}
