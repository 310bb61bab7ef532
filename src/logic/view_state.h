#pragma once
// The view state both waveform views and their panels share.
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

    void clearSelection() {
        selShown = 0;
        selStart = selEnd = -1;
    }
};

}  // namespace zf
