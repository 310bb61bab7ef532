// One scope recording ("Single Rec") on any replies: it ends with a known result and the trace
// stays inside the buffer. Input: one byte of settings (trigger, rate, length), then the script
// of reads (device_fuzz_harness.h).
#include <cstdlib>

#include "device_fuzz_harness.h"
#include "instruments/scope_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    auto& h = zf::fuzz::deviceHarness();
    h.attach(data + 1, size - 1);
    zf::Workbench& wb = *h.wb;
    zf::SettingsRecord& s = wb.settings;
    s.scopeTrigger = data[0] % 3;
    s.scopeRate = (data[0] & 0x04) ? 100000 : 1000000;
    s.bufferRequest = 64u << ((data[0] >> 4) & 7u);
    s.decoderAutorun = 0;
    h.ui.cancelAfterPolls = 50;
    // Connected as the command line connects before it records.
    wb.device->resetLinkInfo();
    wb.device->connect(0);

    zf::ScopeModel scope(wb);
    const int r = scope.singleRecord();
    h.ui.cancelAfterPolls = -1;
    (void)r;
    const zf::SampleBuffer& b = wb.scopeBuffer;
    if (b.recordLength() > b.capacity() || b.capacity() != zf::kBufferCapacity) std::abort();
    (void)scope.measureText();
    (void)scope.bufferText();
    wb.device->closeLink();
    return 0;
}
