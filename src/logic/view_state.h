#pragma once
// The view state both waveform views and their panels share.
#include <algorithm>
#include <cstdint>

namespace zf {

struct ViewState {
    std::uint32_t viewStart = 0;  // first visible sample
    std::uint32_t cursorPos = 0;
    std::int32_t selStart = -1;  // selection marks; -1 = unset
    std::int32_t selEnd = -1;
    std::uint32_t selShown = 0;          // the selection is active and drawn
    std::uint32_t clockIndex = 0;        // the Logic panel's rate index
    std::uint32_t maxStart = 0;          // largest regular viewStart
    std::uint32_t fitLength = 0;         // samples that fit the plot
    std::uint32_t visibleSamples = 128;  // samples across the plot of the logic view
    std::int32_t triggerPos = -1;        // sample where the recording's trigger fired; -1 none
    // The view's zoom below the stored field's least value (more than 128 samples a pixel, for
    // long captures), in 1/2^23 pixel per sample; 0 = the stored field holds the zoom.
    std::uint32_t fineZoom = 0;

    void clearSelection() {
        selShown = 0;
        selStart = selEnd = -1;
    }

    // Another record took the buffer's place (opened, recorded, emptied): the old marks and
    // the place in it mean nothing there.
    void resetForNewRecord() {
        clearSelection();
        cursorPos = 0;
        viewStart = 0;
    }

    // The record changed length (an edit): the cursor, the selection marks and the first
    // visible sample are kept inside it; a selection wholly past its end is dropped.
    void clampTo(std::uint32_t recordLength) {
        cursorPos = std::min(cursorPos, recordLength);
        viewStart = std::min(viewStart, recordLength);
        const std::int64_t end = recordLength;
        if (selStart >= end && selEnd >= end) {
            clearSelection();
            return;
        }
        if (selStart > end) selStart = static_cast<std::int32_t>(end);
        if (selEnd > end) selEnd = static_cast<std::int32_t>(end);
    }
};

}  // namespace zf
