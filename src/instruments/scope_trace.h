#pragma once
// The scope view: the waveform view's geometry, keys and mouse over scopeBuffer, with a 30-pixel
// margin instead of the 90-pixel names column, and its own picture (one analog trace, 0..255
// from the bottom row up).
//
// The view reuses the logic view's functions by keeping its WaveformState in that view's
// coordinates: the scope's client is taken as 60 pixels wider and every point is moved 60
// pixels right before it is handed over. Plot width, samples per pixel, scrolling and
// hit-testing then come out exactly as the scope needs them. Only the margin left of the plot
// behaves differently and is handled here.
#include <cstdint>
#include <vector>

#include "logic/canvas.h"
#include "logic/waveform_geometry.h"
#include "logic/waveform_input.h"

namespace zf {

class Workbench;

inline constexpr int kScopePlotLeft = 30;
inline constexpr int kScopeShift = kPlotLeft - kScopePlotLeft;
inline constexpr int kScopeTraceRows = 257;      // a sample v is drawn at row 255 - v
inline constexpr int kScopeTimeScaleTop = 259;   // labels in rows 259..273
inline constexpr int kScopeTimeScaleHeight = 14;
inline constexpr int kScopeRemarkHeight = 16;
// Rows the picture needs: trace, time scale and the remark row below it.
inline constexpr int kScopeImageRows = kScopeTimeScaleTop + kScopeTimeScaleHeight + 1 +
                                       kScopeRemarkHeight;
// A click at 16..29 only takes the focus; a double click there opens the channel's dialog.
inline constexpr int kScopeToggleRight = 15;

// The view's model: the shared view state and channels over scopeBuffer; its options measure
// times at scopeRate (the frequency tool, the time scale).
WaveformModel scopeWaveformModel(Workbench& wb);

// Scope client x to the logic view's x (plot points move 60 pixels right).
int scopeToViewX(int x);
// The scope client width kept in the state.
int scopeClientWidth(const WaveformState& st);

// Layout for a scope client of the given size: plotWidth = width - 38, and the shared
// fitLength, visibleSamples and maxStart for it.
LayoutResult scopeLayout(WaveformState& st, WaveformModel& m, int clientWidth, int clientHeight,
                         int charWidth = 0, int charHeight = 0);

// Sample under scope plot pixel x.
std::uint32_t scopeSampleAt(const ViewState& view, std::uint32_t zoom, int x);

// Mouse and keys in scope client coordinates.
ViewUpdate scopeLeftButtonDown(WaveformModel& m, WaveformState& st, int x, int y,
                               KeyModifiers mods);
ViewUpdate scopeLeftButtonUp(WaveformModel& m, WaveformState& st, int x, int y);
ViewUpdate scopeDoubleClick(WaveformModel& m, WaveformState& st, int x, int y);
ViewUpdate scopePointerMove(WaveformModel& m, WaveformState& st, int x, int y);
ViewUpdate scopeWheel(WaveformModel& m, WaveformState& st, int deltaX, int deltaY, int x,
                      KeyModifiers mods);
std::vector<ContextMenuItem> scopeContextMenuRequest(WaveformModel& m, WaveformState& st, int x,
                                                     int y);
// Tracking line column in scope coordinates, or -1 when none is shown.
int scopeTrackX(const WaveformState& st);

// Grid spacing in pixels: 32 without a grid setting; gridPoints x zoom / 128, at least 4.
int scopeGridSpacing(const ViewOptions& options);

// The sample byte at p as the trace reads it: guard positions past the record hold its padding;
// positions past the guard read the last sample.
std::uint8_t scopeTraceSample(const SampleBuffer& buffer, std::uint64_t p);

// Draws the whole picture: background, selection, grid, trace, time scale with the margin
// numbers, remarks and the tracking line. The canvas is the client width wide; row 0 is the
// client's row 4. scopeRate labels the time scale.
void renderScope(Canvas& canvas, const WaveformModel& m, const WaveformState& st);

}  // namespace zf
