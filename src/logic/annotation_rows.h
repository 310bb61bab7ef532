#pragma once
// The annotation rows under the Logic view's channels: one row per decoder run (a second, and
// a third, where the run has two lines or memory accesses), each event a box over its samples
// with its text, elided when the box is narrow; where events come closer than a few pixels
// the row shows a hatched bar instead; events that report errors are boxes of a warning colour.
// The rows use the waveform's horizontal geometry, so a box stands under its samples.
#include <optional>

#include "logic/canvas.h"
#include "logic/decoded_events.h"
#include "logic/view_state.h"
#include "logic/waveform_geometry.h"

namespace zf {

inline constexpr int kAnnotationRowHeight = 18;
// Boxes narrower than this many pixels are not drawn one by one.
inline constexpr int kAnnotationMinBox = 4;
inline constexpr Color kAnnotationBackground = 0xF4F4F4;
inline constexpr Color kAnnotationBox = 0xFFE6CC;    // light blue
inline constexpr Color kAnnotationError = 0x4AA0FF;  // orange: a warning
inline constexpr Color kAnnotationOutline = 0x806040;
inline constexpr Color kAnnotationText = 0x000000;
inline constexpr Color kAnnotationHatch = 0x707070;
inline constexpr Color kAnnotationName = 0x404040;

// Rows of all runs together.
int annotationRowCount(const DecodedCapture& capture);
// Pixels the rows need: a row each, plus a pixel under the last.
int annotationHeight(const DecodedCapture& capture);

// What the rows show: the waveform's first sample and zoom.
struct AnnotationView {
    std::uint32_t viewStart = 0;
    ViewZoom zoom;
};

// Draws the rows across the canvas: the run's name (and its line) in the names column left of
// the plot, the boxes to the right of it.
void paintAnnotations(Canvas& canvas, const DecodedCapture& capture, const AnnotationView& view);

// The event under pixel (x, y): the shortest of those under x in the row at y.
std::optional<EventRef> annotationAt(const DecodedCapture& capture, const AnnotationView& view,
                                     int x, int y);

// Where the view starts so that the samples first..last show, with some room before them:
// unchanged when they already show whole (or when they are wider than the view and the first
// shows), else a quarter of the view before them. At most maxStart.
std::uint32_t viewStartToShow(std::uint32_t viewStart, std::uint32_t visibleSamples,
                              std::uint32_t maxStart, SampleSpan span);

}  // namespace zf
