#pragma once
// The waveform view's per-view state and its arithmetic: plot size, zoom, scrolling, hit-testing
// between pixels, samples and channel rows, and the clamps that keep the cursor and the
// selection on the record. No drawing and no toolkit here: the widget forwards sizes and events,
// the renderer reads the results.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "capture/channel.h"
#include "capture/sample_buffer.h"
#include "config/view_options.h"
#include "logic/view_state.h"
#include "platform/platform.h"

namespace zf {

// Geometry in pixels. The client area is the view's inside; the image the renderer draws is
// client width x (client height - 8) and is shown at y = kImageTop.
inline constexpr int kPlotLeft = 90;         // first plot column; names use 1..89
inline constexpr int kPlotWidthMargin = 98;  // plotWidth = client width - this
inline constexpr int kRowHeight = 30;  // fixed rows (the scope's margin) and the default
// Rows share the image's height, each between these; a dragged row keeps its own height.
inline constexpr int kMinRowHeight = 20;
inline constexpr int kMaxRowHeight = 120;
inline constexpr int kRowGrip = 3;  // pixels either side of a row's bottom edge that drag it
inline constexpr int kHighLevelY = 3;  // offsets inside a row
inline constexpr int kLowLevelY = 27;
inline constexpr int kEdgeHeight = 25;
inline constexpr int kGridRowY = 29;
inline constexpr int kImageTop = 4;            // band above (and below) the image
inline constexpr int kChannelDialogLeft = 16;  // a click at 16..57 opens the channel's dialog
inline constexpr int kChannelDialogRight = 58;
inline constexpr int kMarkToggleRight = 15;  // a click at 0..15 toggles mark / enabled
// A client larger than this is treated as this large: keeps plotWidth x 128 far from overflow.
inline constexpr int kMaxClientSize = 1 << 20;

inline constexpr std::uint32_t kMinZoom = 1;
inline constexpr std::uint32_t kMaxZoom = 2560;  // 20 pixels per sample
inline constexpr std::uint32_t kZoomOne = 128;  // zoom of one pixel per sample

// The view works in a finer unit than the stored zoom field (1/128 pixel per sample): 2^16 of
// them make one stored unit, so that a long capture fits the plot. The stored field keeps its
// meaning for every zoom it can hold; finer zooms are kept in the view state (fineZoom) and
// store the field's least value.
inline constexpr unsigned kZoomFineShift = 16;
inline constexpr std::uint64_t kFinePixel = std::uint64_t{kZoomOne} << kZoomFineShift;  // 1:1

struct ViewZoom {
    std::uint32_t fine = kZoomOne << kZoomFineShift;  // 1/2^23 pixel per sample
    static constexpr ViewZoom stored(std::uint32_t zoom) {
        return {(zoom < kMinZoom ? kMinZoom : zoom > kMaxZoom ? kMaxZoom : zoom) << kZoomFineShift};
    }
    bool operator==(const ViewZoom&) const = default;
    auto operator<=>(const ViewZoom&) const = default;
};
inline constexpr ViewZoom kMinViewZoom{1};
inline constexpr ViewZoom kMaxViewZoom = ViewZoom::stored(kMaxZoom);

// Records longer than this (imported captures; recordings are at most 65536 samples) scroll in
// steps of about a pixel instead of the bar's 32500-unit range.
inline constexpr std::uint32_t kLongRecord = 65536;
// The scroll bar's range for long records stays within a signed 32-bit value.
inline constexpr std::uint32_t kLongScrollRange = 1u << 30;

inline constexpr std::uint32_t kScrollRangeLimit = 32500;
inline constexpr std::uint32_t kScrollMaxLimit = 32761;
inline constexpr const char* kScrollRangeErrorText = "Scroll range calculation error!";

enum EditMode : int { kEditNormal = 0, kEditSelect = 1, kEditDraw = 2 };

ViewZoom viewZoom(const ViewOptions& options, const ViewState& view);

// What the view works on. The logic view passes the Workbench's objects (logicWaveformModel in
// session/workbench.h); tests pass small ones of their own.
struct WaveformModel {
    Platform& platform;
    ViewOptions options;
    SampleBuffer& buffer;
    ViewState& view;
    ChannelDescriptors& channels;

    ViewZoom zoom() const { return viewZoom(options, view); }
};

struct WaveformState {
    int clientWidth = 0;
    int clientHeight = 0;
    std::uint32_t plotWidth = 0;
    std::uint32_t visibleSamples = 128;  // 128 until the first layout
    std::uint32_t scrollStep = 1;        // samples per scroll-bar unit
    std::uint32_t scrollMax = 0;
    std::uint32_t scrollPos = 0;
    std::uint32_t scrollLine = 1;  // units of the bar's arrows and beside its thumb
    std::uint32_t scrollPage = 10;
    std::uint32_t barPos = 0;    // where the scroll bar's thumb was last put
    std::uint32_t extent = 128;  // max(record length, visibleSamples)
    int charWidth = 8;           // "0" in the names font
    int charHeight = 16;
    int editMode = kEditNormal;
    std::int32_t anchor = -1;  // fixed and moving ends of a block selection
    std::int32_t anchorEnd = -1;
    int lastDrawX = -1;  // previous pointer position while drawing levels
    int lastDrawY = -1;
    bool drawing = false;
    bool buttonDown = false;
    bool hasFocus = false;  // the widget keeps this current
    int trackX = 0;
    bool trackShown = false;
    int contextX = 0;
    int contextY = 0;
    std::uint32_t contextChannel = 0;  // 1-based; 0 = none
    int pointerX = -1;                 // last pointer position seen by mouse events
    int pointerY = -1;
    // Row geometry: tops inside the image, rowTops[channelCount] = the rows' bottom.
    std::array<int, kChannelCount + 1> rowTops{0, 30, 60, 90, 120, 150, 180, 210, 240};
    std::array<int, kChannelCount> rowHeights{};  // set by dragging; 0 = shares the rest
    bool fixedRows = false;                       // every row kRowHeight high
    int rowsBand = 0;  // pixels kept free right under the channel rows (decoded events' rows)
    int resizingRow = -1;                         // row whose height is being dragged
    int resizeFromY = 0;
    int resizeFromHeight = 0;
    bool overGrip = false;  // the pointer shows the row-resize shape
    int wheelZoomRest = 0;    // wheel amount not yet turned into a zoom step (touchpads)
    int wheelScrollRest = 0;  // same for scrolling, in 1/120 notch x samples
    bool strokeEdited = false;  // the present drawing stroke changed samples
    // Called once before the view's own input changes the capture (a drawing stroke, a channel
    // fill or invert, an inserted sample), so the owner can keep the state before it for Undo.
    std::function<void()> beforeEdit;
};

struct LayoutResult {
    bool scrollBarShown = false;  // range 0..scrollMax, position scrollPos
    bool scrollRangeError = false;
};

// --- zoom -----------------------------------------------------------------------------------
std::uint32_t clampZoom(std::uint32_t zoom);
// The stored zoom, clamped: a damaged settings file must not divide by 0 or wrap the width.
std::uint32_t currentZoom(const ViewOptions& options);
std::uint32_t zoomIn(std::uint32_t zoom);   // doubles, at most kMaxZoom
std::uint32_t zoomOut(std::uint32_t zoom);  // halves, at least 1
// One wheel notch: the next finer or coarser step of a ladder that takes three steps per
// doubling and passes through every power of two (1:1 included).
std::uint32_t zoomStepIn(std::uint32_t zoom);
std::uint32_t zoomStepOut(std::uint32_t zoom);
// The largest zoom that shows `samples` samples within `plotWidth` pixels.
std::uint32_t fitZoom(std::uint32_t plotWidth, std::uint32_t samples);

// The zoom the view shows: the stored field, or the view's finer one below its least value.
ViewZoom viewZoom(const ViewOptions& options, const ViewState& view);
// Stores a zoom: the field takes what it can hold (at least 1), the view state the rest.
void setViewZoom(ViewOptions& options, ViewState& view, ViewZoom zoom);
// fitZoom in the view's units: the same as fitZoom down to the stored field's 1, finer below.
ViewZoom fitViewZoom(std::uint32_t plotWidth, std::uint32_t samples);
// The view's zoom ladder (three steps per doubling) in its own units, and halving/doubling,
// each held to [least, kMaxViewZoom].
ViewZoom zoomStepIn(ViewZoom zoom);
ViewZoom zoomStepOut(ViewZoom zoom, ViewZoom least);
ViewZoom zoomIn(ViewZoom zoom);
ViewZoom zoomOut(ViewZoom zoom, ViewZoom least);
// Samples across w pixels (at most UINT32_MAX) and pixels across n samples (rounded down).
std::uint64_t samplesAcross(ViewZoom zoom, std::uint64_t pixels);
std::int64_t pixelsAcross(ViewZoom zoom, std::int64_t samples);

// --- record bounds ----------------------------------------------------------------------------
// Largest position the cursor and the selection marks may take: one past the record's last
// sample (where a paste appends), and never beyond the buffer.
std::uint32_t markLimit(const SampleBuffer& buffer);
// The sample byte at p; positions at or beyond the capacity read the last sample (0 without
// storage), as the view shows the buffer's fill there.
std::uint8_t sampleOrLast(const SampleBuffer& buffer, std::uint32_t p);
// Channels drawn: channelCount, at most 8.
std::uint32_t usedChannelCount(const ViewOptions& options);

// --- layout -----------------------------------------------------------------------------------
// Recomputes the geometry for a client of the given size and sets the shared maxStart,
// fitLength and visibleSamples. charWidth/charHeight come from the widget's names font (0
// keeps the present values).
LayoutResult layout(WaveformState& st, WaveformModel& m, int clientWidth, int clientHeight,
                    int charWidth = 0, int charHeight = 0);
// Same client size as last time (after zoom, edits, loads).
LayoutResult relayout(WaveformState& st, WaveformModel& m);

int imageHeight(const WaveformState& st);  // client height - 8, at least 0
int plotHeight(const WaveformState& st, const ViewOptions& options);
// Splits the image's height between the channel rows (layout() does this too).
void layoutRows(WaveformState& st, const ViewOptions& options);
// Top (inside the image) and height of channel row r.
int rowTop(const WaveformState& st, int r);
int rowHeight(const WaveformState& st, int r);

// --- hit-testing --------------------------------------------------------------------------------
// Sample under plot pixel x (x left of the plot counts as the plot's first column).
std::uint32_t sampleAt(const ViewState& view, ViewZoom zoom, int x);
inline std::uint32_t sampleAt(const ViewState& view, std::uint32_t zoom, int x) {
    return sampleAt(view, ViewZoom::stored(zoom), x);
}
// Left pixel of sample s (may lie outside the client).
std::int64_t pixelOf(const ViewState& view, ViewZoom zoom, std::int64_t s);
inline std::int64_t pixelOf(const ViewState& view, std::uint32_t zoom, std::int64_t s) {
    return pixelOf(view, ViewZoom::stored(zoom), s);
}
// Channel row under client y, or -1 when y is not on one of the channelCount rows.
int channelRowAt(const WaveformState& st, const ViewOptions& options, int y);
// The row whose bottom edge lies within kRowGrip of client y in the names column, or -1.
int rowGripAt(const WaveformState& st, const ViewOptions& options, int x, int y);

// --- scrolling ----------------------------------------------------------------------------------
struct ScrollResult {
    bool changed = false;  // repaint, the panel shows the cursor, the bar was moved to scrollPos
};
// scrollPos limited to 0..scrollMax; viewStart = scrollStep x scrollPos.
ScrollResult applyScroll(WaveformState& st, ViewState& view);
// Sets scrollPos to a signed target (negative counts as 0), then applyScroll.
ScrollResult scrollTo(WaveformState& st, ViewState& view, std::int64_t pos);
// scrollPos from viewStart.
ScrollResult syncScroll(WaveformState& st, ViewState& view);

enum class ScrollCode {
    LineLeft,
    LineRight,
    PageLeft,
    PageRight,
    ThumbTrack,
    ThumbPosition,
    LeftEnd,
    RightEnd,
    EndScroll
};
ScrollResult onScroll(WaveformState& st, ViewState& view, ScrollCode code, int thumb);
// delta: the raw signed wheel amount (120 per notch).
ScrollResult onMouseWheel(WaveformState& st, ViewState& view, int delta);

// Scrolls by a share of the visible width: kWheelScrollShare of it per notch (delta 120), to
// the left for a positive delta. Small touchpad deltas add up.
inline constexpr std::uint32_t kWheelScrollShare = 8;  // 1/8 of the width per notch
ScrollResult wheelScroll(WaveformState& st, ViewState& view, int delta);

// --- zoom about a point ---------------------------------------------------------------------
// Sets the zoom so that the sample under client x stays under x (as far as the record's ends
// allow), then lays out again.
void zoomAt(WaveformState& st, WaveformModel& m, ViewZoom zoom, int anchorX);
inline void zoomAt(WaveformState& st, WaveformModel& m, std::uint32_t zoom, int anchorX) {
    zoomAt(st, m, ViewZoom::stored(zoom), anchorX);
}
// The least zoom the wheel and the keys go to: the stored field's 1, or the whole record
// across the plot when that needs less.
ViewZoom leastZoom(const WaveformState& st, const WaveformModel& m);
// Where keys and menu commands zoom about: the cursor when it is in view, else the centre.
int zoomAnchor(const WaveformState& st, const WaveformModel& m);
// Wheel zoom at client x; positive delta zooms in. Returns whether the zoom changed.
bool wheelZoom(WaveformState& st, WaveformModel& m, int delta, int x);
// The whole record across the plot, from its start.
void zoomToFit(WaveformState& st, WaveformModel& m);
// The selection across the plot, centred; false (and nothing changes) without a selection.
bool zoomToSelection(WaveformState& st, WaveformModel& m);

// --- tracking line ---

// Shown only left of the client's right edge. The renderer inverts it into its image.
void showTrack(WaveformState& st, int x);
void hideTrack(WaveformState& st);

// --- cursor and selection ---

// Sets the cursor, held to 0..markLimit.
void setCursor(WaveformModel& m, std::uint32_t pos);
// Sets both marks in ascending order, each held to 0..markLimit, and shows the selection.
void setSelection(WaveformModel& m, std::int64_t a, std::int64_t b);
// Pixel span [x0, x1) the selection covers in the image; x0 == x1 when nothing is drawn.
struct PixelSpan {
    int x0 = 0;
    int x1 = 0;
};
PixelSpan selectionSpan(const WaveformState& st, const ViewState& view, ViewZoom zoom);
inline PixelSpan selectionSpan(const WaveformState& st, const ViewState& view, std::uint32_t zoom) {
    return selectionSpan(st, view, ViewZoom::stored(zoom));
}

}  // namespace zf
