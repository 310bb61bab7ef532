#pragma once
// The colours the settings record keeps for the waveform views, by their index in its table.

namespace zf {

enum ColorIndex : int {
    kWaveColor = 0,
    kBackgroundColor,
    kSelectionColor,
    kNamesColor,
    kGridColor,
    kCursorColor,
    kUsedColors
};

}  // namespace zf
