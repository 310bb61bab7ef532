// Raw captures (.raw, .txt) of any content load as exactly their bytes: the first 32768 into the
// logic buffer (after the length question), all of them up to a raised limit into a buffer that
// grows to hold them.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "capture/sample_buffer.h"
#include "capture_fuzz_harness.h"
#include "session/capture_documents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& h = zf::fuzz::harness();
    zf::Workbench& wb = *h.wb;
    const std::string path = h.file((size & 2) != 0 ? "in.txt" : "in.raw");
    h.write(path, data, size);

    const bool cancel = (size & 1) != 0;
    h.answer(cancel);
    const std::uint32_t before = wb.logicBuffer.recordLength();
    const int result = zf::openCaptureFile(wb, zf::CaptureKind::Logic, path);
    const std::size_t taken = std::min<std::size_t>(size, zf::kBufferCapacity);
    zf::SampleBuffer& b = wb.logicBuffer;
    if (b.recordLength() > b.capacity()) std::abort();
    if (result != 0) {
        // Only the length question may refuse a raw file.
        if (!cancel || size <= zf::kBufferCapacity || b.recordLength() != before) std::abort();
    } else {
        if (b.recordLength() != taken || std::memcmp(b.sampleData(), data, taken) != 0)
            std::abort();
        if (wb.settings.channelCount < 8) std::abort();
    }

    // A raised limit grows a small buffer instead of asking.
    const std::uint32_t limit = size == 0 ? 1 : 1u + data[0] * 64u;
    zf::SampleBuffer small;
    small.create(16);
    zf::CaptureHeader header{};
    h.answer(false);
    if (zf::loadCapture(wb, zf::CaptureKind::Logic, path, small, header, limit) != 0) std::abort();
    const std::size_t count = std::min<std::size_t>(size, limit);
    if (header.recordLength != size || small.capacity() < count) std::abort();
    if (count > 0 && std::memcmp(small.sampleData(), data, count) != 0) std::abort();
    if (size > limit && h.ui.messages.size() != 1) std::abort();
    return 0;
}
