// Any clipboard content must decode to no more samples than it holds, and pasting it anywhere
// (including past the buffer) must keep the record and the selection inside the buffer.
//
// Input: 2 bytes cursor position (little-endian, reaching past the 32768-sample buffer),
// 1 byte enabled-channel mask, 1 byte flags (bit 0 remarks shown, bits 1-3 channel count - 1),
// then the clipboard block.
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "capture/clipboard_block.h"
#include "fuzz_temp_dir.h"
#include "session/edit_commands.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"

namespace {

zf::Workbench& workbench() {
    static zf::fuzz::FuzzTempDir dir("clipboard");
    static zf::RecorderPlatform ui;
    static zf::Workbench* wb = [] {
        auto* w = new zf::Workbench(ui, zf::pathsFor(dir.path()));
        w->startUp();
        return w;
    }();
    return *wb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    zf::Workbench& wb = workbench();
    // A fresh buffer each run: a paste may have grown it.
    wb.logicBuffer.create(zf::kBufferCapacity);
    wb.logicBuffer.setRecordLength(1000);
    wb.viewState = zf::ViewState{};
    wb.viewState.cursorPos = static_cast<std::uint32_t>(data[0] | data[1] << 8);
    for (unsigned ch = 0; ch < 8; ++ch) wb.channels[ch].enabled = (data[2] >> ch) & 1u;
    wb.settings.showRemarks = data[3] & 1u;
    wb.settingsChanged();
    wb.settings.channelCount = ((data[3] >> 1) & 7u) + 1;

    const std::span<const std::uint8_t> block(data + 4, size - 4);
    const auto decoded = zf::decodeClipboardBlock(block);
    if (block.size() >= zf::kClipboardHeaderBytes) {
        if (!decoded || decoded->size() > block.size() - zf::kClipboardHeaderBytes) std::abort();
    } else if (decoded) {
        std::abort();
    }

    wb.platform.setClipboardBlock(zf::kClipboardFormat,
                                  std::vector<std::uint8_t>(block.begin(), block.end()));
    const std::uint32_t cursor = wb.viewState.cursorPos;
    const int result = zf::pasteAtCursor(wb);
    const zf::SampleBuffer& buf = wb.logicBuffer;
    if (buf.recordLength() > buf.capacity()) std::abort();
    if (result == 0) {
        const zf::ViewState& v = wb.viewState;
        if (v.selStart != static_cast<std::int32_t>(cursor) || v.selEnd <= v.selStart) std::abort();
        if (static_cast<std::uint32_t>(v.selEnd) > buf.capacity()) std::abort();
        if (v.cursorPos != static_cast<std::uint32_t>(v.selEnd)) std::abort();
    } else if (wb.viewState.selShown != 0 || wb.viewState.cursorPos != cursor) {
        std::abort();
    }
    return 0;
}
