// The logic recording loop on any replies: it ends in bounded time with one of its results, the
// record never passes the buffer, and only a whole reply counts as a recording.
// Input: one byte of settings (trigger, channel count, length), then the script of reads
// (device_fuzz_harness.h).
#include <cstdlib>

#include "device_fuzz_harness.h"
#include "session/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    auto& h = zf::fuzz::deviceHarness();
    h.attach(data + 1, size - 1, (data[0] & 0x80) ? "idle" : "");
    zf::Workbench& wb = *h.wb;
    zf::SettingsRecord& s = wb.settings;
    s.logicTrigger = data[0] & 1;
    s.channelCount = ((data[0] >> 1) & 7u) + 1;
    s.bufferSize = 64u << ((data[0] >> 4) & 7u);  // 64 .. 8192 samples
    s.logicRate = 1000000;
    s.decoderAutorun = 0;
    // A trigger that never comes is given up after a few polls, as a user would.
    h.ui.cancelAfterPolls = 50;
    // Connected as the command line connects before it records.
    wb.device->resetLinkInfo();
    wb.device->connect(0);

    zf::RecordReport report;
    const int r = zf::record(wb, {}, &report);
    h.ui.cancelAfterPolls = -1;
    const zf::SampleBuffer& b = wb.logicBuffer;
    if (r < zf::kRecordOk || r > zf::kRecordCancelled) std::abort();
    if (b.recordLength() > b.capacity() || b.capacity() != zf::kBufferCapacity) std::abort();
    if (r == zf::kRecordOk) {
        if (report.length == 0 || report.length > s.bufferSize) std::abort();
        if (b.recordLength() == 0 || b.recordLength() > report.length) std::abort();
    } else if (report.length != 0) {
        std::abort();
    }
    wb.device->closeLink();
    return 0;
}
