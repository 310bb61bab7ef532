#pragma once
// The view state both waveform views and their panels share.
#include <cstdint>

namespace zf {

struct ViewState {
    std::uint32_t firstVisible = 0;  // first sample shown at the left edge
    std::uint32_t cursor = 0;
    std::uint32_t selStart = 0;
    std::uint32_t selEnd = 0;
};

}  // namespace zf
