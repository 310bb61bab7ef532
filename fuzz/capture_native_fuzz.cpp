// Native logic (.rvd) and scope (.rva) files of any shape open or fail cleanly: a failed open
// leaves the capture as it was, the record never passes the buffer, loaded names stay short,
// and whatever opened survives a save and a second open.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/sample_buffer.h"
#include "capture_fuzz_harness.h"
#include "session/capture_documents.h"

namespace {

using zf::CaptureKind;

struct Image {
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t> remarks;
    std::uint32_t recordLength;
};

Image imageOf(const zf::SampleBuffer& b) {
    return {{b.sampleData(), b.sampleData() + b.areaSize()},
            {b.remarkData(), b.remarkData() + b.areaSize()},
            b.recordLength()};
}

// The sample bits a save keeps.
unsigned keptBits(const zf::Workbench& wb, CaptureKind kind) {
    if (kind == CaptureKind::Scope) return 0xFF;
    const std::uint32_t n = wb.settings.channelCount;
    if (n <= 1) return 1;
    if (n == 2) return 3;
    if (n <= 4) return 15;
    return 0xFF;
}

void run(zf::fuzz::CaptureHarness& h, CaptureKind kind, const std::uint8_t* data,
         std::size_t size) {
    zf::Workbench& wb = *h.wb;
    zf::SampleBuffer& b = kind == CaptureKind::Logic ? wb.logicBuffer : wb.scopeBuffer;
    const char* name = kind == CaptureKind::Logic ? "in.rvd" : "in.rva";
    h.write(h.file(name), data, size);
    wb.settings.channelCount = static_cast<std::uint32_t>(size % 9);
    h.answer((size & 1) != 0);

    const Image before = imageOf(b);
    const int result = zf::openCaptureFile(wb, kind, h.file(name));
    if (b.capacity() != zf::kBufferCapacity || b.recordLength() > b.capacity()) std::abort();
    for (const auto& c : wb.channels)
        if (c.name.size() > zf::kMaxChannelNameBytes) std::abort();
    if (result != 0) {
        const Image after = imageOf(b);
        if (after.samples != before.samples || after.remarks != before.remarks ||
            after.recordLength != before.recordLength)
            std::abort();
        return;
    }

    // Save and open again: every kept bit of the record and every remark comes back.
    const Image loaded = imageOf(b);
    const unsigned mask = keptBits(wb, kind);
    const char* copy = kind == CaptureKind::Logic ? "copy.rvd" : "copy.rva";
    if (zf::saveCapture(wb, kind, h.file(copy), zf::CaptureFormat::Native) != 0) std::abort();
    h.answer(false);
    if (zf::openCaptureFile(wb, kind, h.file(copy)) != 0) std::abort();
    if (b.recordLength() > loaded.recordLength) std::abort();
    for (std::uint32_t i = 0; i < loaded.recordLength; ++i)
        if (((b.getSample(i) ^ loaded.samples[i]) & mask) != 0) std::abort();
    if (kind == CaptureKind::Logic &&
        std::memcmp(b.remarkData(), loaded.remarks.data(), b.capacity() + 1) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& h = zf::fuzz::harness();
    run(h, CaptureKind::Logic, data, size);
    run(h, CaptureKind::Scope, data, size);
    return 0;
}
