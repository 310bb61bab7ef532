/*
 * Holds the view's arithmetic for two zoom units: the stored field, counted in 1/128 pixel per
 * sample, and the finer view unit, which is 2^16 times smaller and is used for captures longer
 * than the plot. layout() turns a client size into plotWidth, visibleSamples, the scroll-bar range
 * and the row tops. The hit-testing, scrolling and zoom functions read those values, so layout()
 * must run before them. The zoom functions store the new zoom and then call relayout(), which
 * reuses the last client size to clamp viewStart again.
 */
#include "logic/waveform_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "capture/channel_masks.h"

namespace zf {

// ---------------------------------------------------------------------------------------------
// Zoom and bounds

std::uint32_t clampZoom(std::uint32_t zoom) { return std::clamp(zoom, kMinZoom, kMaxZoom); }

std::uint32_t currentZoom(const ViewOptions& options) { return clampZoom(options.zoom()); }

// The widening to 64 bits only guards the doubling, since clampZoom already bounds it. For
// example, 1600 doubles to 3200 and is held to 2560.
std::uint32_t zoomIn(std::uint32_t zoom) {
    return std::min<std::uint64_t>(std::uint64_t{clampZoom(zoom)} * 2, kMaxZoom);
}

// Halving 1 gives 0, which the max lifts back to 1, so the result never reaches a zero divisor.
std::uint32_t zoomOut(std::uint32_t zoom) { return std::max(clampZoom(zoom) / 2, kMinZoom); }

namespace {

// Three steps per doubling: p, 5p/4, 3p/2 for every power of two p from 4 on.
constexpr std::array<std::uint32_t, 32> kZoomLadder = {
    1,   2,   3,   4,   5,   6,   8,    10,   12,   16,   20,   24,   32,   40,   48,   64,
    80,  96,  128, 160, 192, 256, 320,  384,  512,  640,  768,  1024, 1280, 1536, 2048, 2560};
// zoomStepIn relies on this: once the ladder is exhausted, kMaxZoom is the top rung.
static_assert(kZoomLadder.back() == kMaxZoom);

// The same ladder in the view's units, from its least value up: below the stored field's 1
// the ladder's pattern (1, 2, 3, then p, 5p/4, 3p/2), from there the stored ladder itself.
template <typename F>
void forEachFineStep(F&& f) {
    // The values come out in strictly ascending order (1, 2, 3, 4, 5, 6, 8, 10, 12, …). The step
    // functions depend on that: one takes the first value above the zoom, the other the last value
    // below it.
    constexpr std::uint64_t unit = std::uint64_t{1} << kZoomFineShift;
    for (std::uint64_t z : {1, 2, 3}) f(z);
    for (std::uint64_t p = 4; p < unit; p *= 2)
        for (std::uint64_t z : {p, p * 5 / 4, p * 3 / 2}) f(z);
    // The fine pattern ends at 3p/2 = 49152 for p = 32768, below the unit 65536. The stored ladder
    // therefore continues the sequence without overlap.
    for (std::uint32_t z : kZoomLadder) f(z * unit);
}

// Held to [least, kMaxViewZoom]; from the stored field's 1 up, whole stored units (what the
// field can hold).
ViewZoom clampView(std::uint64_t fine, ViewZoom least) {
    // The lower bound is the larger of `least` and 1, so a caller's floor can only raise the
    // result. The upper bound, 2560 << 16, still fits in 32 bits.
    fine =
        std::clamp<std::uint64_t>(fine, std::max(least.fine, kMinViewZoom.fine), kMaxViewZoom.fine);
    constexpr std::uint64_t unit = std::uint64_t{1} << kZoomFineShift;
    // For example, 1.5 units (98304) becomes 65536, so setViewZoom can shift the value into the
    // stored field without losing a remainder.
    if (fine >= unit) fine -= fine % unit;
    return {static_cast<std::uint32_t>(fine)};
}

}  // namespace

// A zoom between rungs moves to the next rung up, so 7 becomes 8. At 2560 no rung is larger, so
// the result stays kMaxZoom.
std::uint32_t zoomStepIn(std::uint32_t zoom) {
    zoom = clampZoom(zoom);
    for (std::uint32_t z : kZoomLadder)
        if (z > zoom) return z;
    return kMaxZoom;
}

// Takes the last rung below the zoom, so 7 becomes 6. At 1 no rung is smaller, so the result stays
// 1.
std::uint32_t zoomStepOut(std::uint32_t zoom) {
    zoom = clampZoom(zoom);
    std::uint32_t best = kMinZoom;
    for (std::uint32_t z : kZoomLadder)
        if (z < zoom) best = z;
    return best;
}

// For example, 800 pixels and 1000 samples give 102400 / 1000 = 102. A record too long for even
// zoom 1 clamps up to 1, which is why fitViewZoom exists. An empty record gives the largest zoom.
std::uint32_t fitZoom(std::uint32_t plotWidth, std::uint32_t samples) {
    if (samples == 0) return kMaxZoom;
    return clampZoom(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{plotWidth} * 128 / samples, kMaxZoom)));
}

// fineZoom counts only while the stored field is at its least value and fineZoom lies in [1,
// 65536). A stale fineZoom left behind after the field was raised is ignored.
ViewZoom viewZoom(const ViewOptions& options, const ViewState& view) {
    if (options.zoom() <= kMinZoom && view.fineZoom >= kMinViewZoom.fine &&
        view.fineZoom < ViewZoom::stored(kMinZoom).fine)
        return {view.fineZoom};
    return ViewZoom::stored(options.zoom());
}

// clampView has already rounded anything at or above one stored unit to whole units, so the shift
// here is exact. Clearing fineZoom keeps the two fields from disagreeing.
void setViewZoom(ViewOptions& options, ViewState& view, ViewZoom zoom) {
    zoom = clampView(zoom.fine, kMinViewZoom);
    if (zoom < ViewZoom::stored(kMinZoom)) {
        options.setZoom(kMinZoom);
        view.fineZoom = zoom.fine;
    } else {
        options.setZoom(zoom.fine >> kZoomFineShift);
        view.fineZoom = 0;
    }
}

// Below one stored unit it computes plotWidth × 2^23 / samples. For example, 1000 pixels and
// 10,000,000 samples give fine 838, about 1/10000 pixel per sample.
ViewZoom fitViewZoom(std::uint32_t plotWidth, std::uint32_t samples) {
    const std::uint32_t coarse = fitZoom(plotWidth, samples);
    if (samples == 0 || std::uint64_t{plotWidth} * 128 >= samples) return ViewZoom::stored(coarse);
    return clampView(std::uint64_t{plotWidth} * kFinePixel / samples, kMinViewZoom);
}

// If no ladder value exceeds the zoom, `next` keeps kMaxViewZoom. A fine zoom such as 838 lands on
// the next rung, 1024.
ViewZoom zoomStepIn(ViewZoom zoom) {
    std::uint64_t next = kMaxViewZoom.fine;
    bool found = false;
    forEachFineStep([&](std::uint64_t z) {
        if (!found && z > zoom.fine) {
            next = z;
            found = true;
        }
    });
    return clampView(next, kMinViewZoom);
}

// The result is clamped up to `least`, so a zoom-out stops there even when `least` lies between
// two ladder values.
ViewZoom zoomStepOut(ViewZoom zoom, ViewZoom least) {
    std::uint64_t best = kMinViewZoom.fine;
    forEachFineStep([&](std::uint64_t z) {
        if (z < zoom.fine) best = z;
    });
    return clampView(best, least);
}

// Widened before doubling, because a fine value near the maximum would overflow 32 bits.
ViewZoom zoomIn(ViewZoom zoom) { return clampView(std::uint64_t{zoom.fine} * 2, kMinViewZoom); }

ViewZoom zoomOut(ViewZoom zoom, ViewZoom least) { return clampView(zoom.fine / 2, least); }

// With fine = 2^23 (1:1), pixels map to the same number of samples. The max(…, 1) avoids a divide
// by zero. With pixels bounded by kMaxClientSize, the product stays near 2^43.
std::uint64_t samplesAcross(ViewZoom zoom, std::uint64_t pixels) {
    return std::min<std::uint64_t>(pixels * kFinePixel / std::max(zoom.fine, 1u), UINT32_MAX);
}

std::int64_t pixelsAcross(ViewZoom zoom, std::int64_t samples) {
    // The clamp keeps samples × fine within 2^34 × 2^28, safely inside int64.
    samples = std::clamp<std::int64_t>(samples, -(std::int64_t{1} << 34), std::int64_t{1} << 34);
    const std::int64_t d = samples * static_cast<std::int64_t>(zoom.fine);
    constexpr auto one = static_cast<std::int64_t>(kFinePixel);
    // Floor division, so samples left of the view land left of the plot.
    return d >= 0 ? d / one : -((-d + one - 1) / one);
}

// Each result never exceeds 0x7FFFFFFF, so it can be cast to the int32 selection marks.
std::uint32_t markLimit(const SampleBuffer& buffer) {
    // Marks are signed 32-bit: keep them representable whatever the buffer claims.
    return std::min<std::uint32_t>(buffer.recordLength(), 0x7FFFFFFF);
}

// The capacity check comes first, because capacity − 1 would wrap for an empty buffer.
std::uint8_t sampleOrLast(const SampleBuffer& buffer, std::uint32_t p) {
    if (!buffer.hasStorage() || buffer.capacity() == 0) return 0;
    return buffer.getSample(std::min(p, buffer.capacity() - 1));
}

std::uint32_t usedChannelCount(const ViewOptions& options) {
    return std::min<std::uint32_t>(options.channelCount(), kChannelCount);
}

// ---------------------------------------------------------------------------------------------
// Layout

LayoutResult layout(WaveformState& st, WaveformModel& m, int clientWidth, int clientHeight,
                    int charWidth, int charHeight) {
    LayoutResult result;
    // Sizes above kMaxClientSize are held there, which keeps later products such as plotWidth ×
    // 128 far from overflow.
    st.clientWidth = std::clamp(clientWidth, 0, kMaxClientSize);
    st.clientHeight = std::clamp(clientHeight, 0, kMaxClientSize);
    // The clamped zoom is written back before m.zoom() reads it, so a damaged stored value is
    // repaired for the whole layout.
    m.options.setZoom(currentZoom(m.options));
    const ViewZoom zoom = m.zoom();

    // A client narrower than the names column has no plot, rather than a wrapped huge one.
    st.plotWidth = static_cast<std::uint32_t>(std::max(st.clientWidth - kPlotWidthMargin, 0));
    // At least one sample, so page steps, select-all and the scope's length stay meaningful.
    st.visibleSamples =
        static_cast<std::uint32_t>(std::max<std::uint64_t>(samplesAcross(zoom, st.plotWidth), 1));
    // These copies in the shared ViewState are what the panels read. fitLength is additionally
    // capped by the longest record the active mode and channel count allow.
    m.view.visibleSamples = st.visibleSamples;
    m.view.fitLength = std::min(st.visibleSamples,
                                maxRecordLength(m.options.activeMode(), m.options.channelCount()));

    const std::uint32_t n = m.buffer.recordLength();
    // Only a record longer than the view gives the bar a range. Otherwise the branch below resets
    // every scroll field.
    if (n > st.visibleSamples) {
        m.view.maxStart = n - st.visibleSamples;
        if (n > kLongRecord) {
            // A 32500-unit range over millions of samples would move the view by many screens
            // a unit at the finer zooms: steps of at most a pixel's samples, the range in int.
            const std::uint64_t perPixel = std::max<std::uint64_t>(samplesAcross(zoom, 1), 1);
            // least is ceil(maxStart / 2^30), so scrollMax never exceeds 2^30.
            const std::uint64_t least =
                (std::uint64_t{m.view.maxStart} + kLongScrollRange - 1) / kLongScrollRange;
            // For example, at fine 838 one pixel holds 10010 samples. With maxStart near 9.99
            // million, the step is 10010 and scrollMax is about 998.
            st.scrollStep = static_cast<std::uint32_t>(std::max(perPixel, least));
            // Rounding up lets the last bar position reach maxStart.
            st.scrollMax = (m.view.maxStart + st.scrollStep - 1) / st.scrollStep;
            // The arrows move a thirty-second of the view, a page the whole view.
            st.scrollPage = std::max<std::uint32_t>(st.visibleSamples / st.scrollStep, 1);
            st.scrollLine = std::max<std::uint32_t>(st.scrollPage / 32, 1);
        } else {
            st.scrollLine = 1;
            st.scrollPage = 10;
            // A short record gets a step of ceil(maxStart / min(maxStart, 32500)). For example,
            // maxStart 60000 gives step 2 and range 30000.
            std::uint32_t range = std::min(m.view.maxStart, kScrollRangeLimit);
            st.scrollStep = std::max<std::uint32_t>((m.view.maxStart + range - 1) / range, 1);
            range = m.view.maxStart / st.scrollStep;
            // The range is extended by 144 / zoom units, held to 1..128. At zoom 128 that adds 1,
            // at zoom 1 it adds 128, so maxStart 60000 at zoom 1 gives scrollMax 30128.
            const std::uint32_t page =
                std::clamp<std::uint32_t>(144 / currentZoom(m.options), 1, 128);
            st.scrollMax = range + page;
        }
        // Only short records are checked. The long-record branch bounds its range itself.
        if (n <= kLongRecord && st.scrollMax > kScrollMaxLimit) {
            result.scrollRangeError = true;
            m.platform.messageBox(kScrollRangeErrorText, kAppCaption, MsgButtons::Ok,
                                  MsgIcon::None);
        }
    } else {
        m.view.maxStart = 0;
        st.scrollMax = 0;
        st.scrollStep = 1;
        st.scrollLine = 1;
        st.scrollPage = 10;
    }
    // extent is what the bar spans: the record, or the whole view when the record is shorter.
    st.extent = std::max(n, st.visibleSamples);
    // After a zoom-out, this pulls the view back so it does not start past the last full screen.
    m.view.viewStart = std::min(m.view.viewStart, m.view.maxStart);
    // The division rounds down. Setting barPos here means a later syncScroll or applyScroll
    // reports a change only against this layout.
    st.scrollPos = m.view.viewStart / st.scrollStep;
    st.barPos = st.scrollPos;
    // relayout passes 0 for both character sizes, which keeps the last font metrics.
    if (charWidth > 0) st.charWidth = charWidth;
    if (charHeight > 0) st.charHeight = charHeight;
    // The rows are split only after clientHeight is stored, since imageHeight reads it.
    layoutRows(st, m.options);
    result.scrollBarShown = st.scrollMax > 0;
    return result;
}

LayoutResult relayout(WaveformState& st, WaveformModel& m) {
    return layout(st, m, st.clientWidth, st.clientHeight);
}

int imageHeight(const WaveformState& st) { return std::max(st.clientHeight - 2 * kImageTop, 0); }

// If the rows overflow the image (minimum heights on a short client), the image height bounds the
// plot.
int plotHeight(const WaveformState& st, const ViewOptions& options) {
    return std::min(imageHeight(st), st.rowTops[usedChannelCount(options)]);
}

// Worked example: image height 400 with the time scale and remarks on gives below = 17 + 18 + 2 =
// 37 and available = 363. With one row dragged to 60 and seven sharing, each sharing row gets (363
// − 60) / 7 = 43.
void layoutRows(WaveformState& st, const ViewOptions& options) {
    const int count = static_cast<int>(usedChannelCount(options));
    std::array<int, kChannelCount> h{};
    if (st.fixedRows) {
        h.fill(kRowHeight);
    } else {
        // The rows below the plot: the band, time scale and remarks.
        const int below = std::max(st.rowsBand, 0) + (options.timeScale() ? 17 : 0) +
                          (options.showRemarks() ? 18 : 0) + 2;
        const int available = imageHeight(st) - below;
        int own = 0;
        int sharing = 0;
        for (int r = 0; r < count; ++r) {
            if (st.rowHeights[r] > 0)
                own += std::clamp(st.rowHeights[r], kMinRowHeight, kMaxRowHeight);
            else
                ++sharing;
        }
        // The share is clamped to 20..120, so with many rows on a short client the rows can run
        // past the image.
        const int share =
            sharing > 0 ? std::clamp((available - own) / sharing, kMinRowHeight, kMaxRowHeight) : 0;
        for (int r = 0; r < count; ++r)
            h[r] = st.rowHeights[r] > 0
                       ? std::clamp(st.rowHeights[r], kMinRowHeight, kMaxRowHeight)
                       : share;
    }
    st.rowTops[0] = 0;
    // Rows at or past the channel count get zero height, so every rowTops entry from the count
    // onward equals the rows' bottom.
    for (int r = 0; r < static_cast<int>(kChannelCount); ++r)
        st.rowTops[r + 1] = st.rowTops[r] + (r < count ? h[r] : 0);
}

// r is clamped to 0..8, so rowTop(count) returns the bottom of the last drawn row.
int rowTop(const WaveformState& st, int r) {
    return st.rowTops[static_cast<std::size_t>(std::clamp(r, 0, static_cast<int>(kChannelCount)))];
}

int rowHeight(const WaveformState& st, int r) {
    if (r < 0 || r >= static_cast<int>(kChannelCount)) return 0;
    return st.rowTops[r + 1] - st.rowTops[r];
}

// ---------------------------------------------------------------------------------------------
// Hit-testing

std::uint32_t sampleAt(const ViewState& view, ViewZoom zoom, int x) {
    // Any x left of the plot maps to offset 0, which is the first visible sample.
    const std::int64_t dx = std::max(x, kPlotLeft) - kPlotLeft;
    const std::uint64_t s = samplesAcross(zoom, static_cast<std::uint64_t>(dx)) + view.viewStart;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(s, UINT32_MAX));
}

// The result can be negative or past the client; callers clip it.
std::int64_t pixelOf(const ViewState& view, ViewZoom zoom, std::int64_t s) {
    return kPlotLeft + pixelsAcross(zoom, s - static_cast<std::int64_t>(view.viewStart));
}

// Rows are half-open, so a y on a shared edge belongs to the lower row.
int channelRowAt(const WaveformState& st, const ViewOptions& options, int y) {
    if (y < kImageTop) return -1;
    const int yy = y - kImageTop;
    const int count = static_cast<int>(usedChannelCount(options));
    for (int r = 0; r < count; ++r)
        if (yy >= st.rowTops[r] && yy < st.rowTops[r + 1]) return r;
    return -1;
}

// Only works in the names column and only when rows are not fixed. At least 20 pixels separate two
// row edges, so the ±3 bands do not overlap.
int rowGripAt(const WaveformState& st, const ViewOptions& options, int x, int y) {
    if (st.fixedRows || x < 0 || x >= kPlotLeft) return -1;
    const int count = static_cast<int>(usedChannelCount(options));
    for (int r = 0; r < count; ++r) {
        const int edge = kImageTop + st.rowTops[r + 1];
        if (y >= edge - kRowGrip && y <= edge + kRowGrip) return r;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Scrolling

ScrollResult applyScroll(WaveformState& st, ViewState& view) {
    st.scrollPos = std::min(st.scrollPos, st.scrollMax);
    view.viewStart = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{st.scrollStep} * st.scrollPos, UINT32_MAX));
    ScrollResult r;
    // Setting the same position twice reports no change the second time, so callers skip the
    // repaint.
    if (st.barPos != st.scrollPos) {
        st.barPos = st.scrollPos;
        r.changed = true;
    }
    return r;
}

ScrollResult scrollTo(WaveformState& st, ViewState& view, std::int64_t pos) {
    // Negative targets clamp to 0 and targets past the range clamp to scrollMax.
    st.scrollPos = static_cast<std::uint32_t>(std::clamp<std::int64_t>(pos, 0, st.scrollMax));
    return applyScroll(st, view);
}

// Unlike applyScroll, viewStart is left as it is, even when it falls between two bar units.
ScrollResult syncScroll(WaveformState& st, ViewState& view) {
    st.scrollPos =
        std::min(view.viewStart / std::max<std::uint32_t>(st.scrollStep, 1), st.scrollMax);
    ScrollResult r;
    if (st.barPos != st.scrollPos) {
        st.barPos = st.scrollPos;
        r.changed = true;
    }
    return r;
}

// Every code ends in scrollTo, EndScroll included. That snaps viewStart to a whole unit: with step
// 2, viewStart 101 becomes 100.
ScrollResult onScroll(WaveformState& st, ViewState& view, ScrollCode code, int thumb) {
    std::int64_t pos = st.scrollPos;
    switch (code) {
        case ScrollCode::LineLeft: pos -= st.scrollLine; break;
        case ScrollCode::LineRight: pos += st.scrollLine; break;
        case ScrollCode::PageLeft: pos -= st.scrollPage; break;
        case ScrollCode::PageRight: pos += st.scrollPage; break;
        case ScrollCode::ThumbTrack:
        case ScrollCode::ThumbPosition: pos = thumb; break;
        case ScrollCode::LeftEnd: pos = 0; break;
        // The right end is the end of the range, not a fixed position.
        case ScrollCode::RightEnd: pos = st.scrollMax; break;
        case ScrollCode::EndScroll: break;
    }
    return scrollTo(st, view, pos);
}

ScrollResult onMouseWheel(WaveformState& st, ViewState& view, int delta) {
    // The raw delta is used as bar units, so one 120-unit notch moves 120 units to the left.
    return scrollTo(st, view, static_cast<std::int64_t>(st.scrollPos) - delta);
}

ScrollResult wheelScroll(WaveformState& st, ViewState& view, int delta) {
    // For example, with 800 visible samples a notch is worth 100 samples.
    const std::int64_t perNotch =
        std::max<std::int64_t>(st.visibleSamples / kWheelScrollShare, 1);
    // The rest is kept in notch units times samples so that small deltas are not lost.
    std::int64_t rest = static_cast<std::int64_t>(st.wheelScrollRest) + delta * perNotch;
    // A delta of 30 adds 3000 and moves 25 samples, leaving 0. A delta of 1 adds 100 and moves
    // nothing, with the 100 kept. Truncating division leaves the remainder with the sign of the
    // sum.
    const std::int64_t move = rest / 120;
    rest -= move * 120;
    st.wheelScrollRest = static_cast<int>(rest);
    if (move == 0) return {};
    const std::int64_t target =
        std::max<std::int64_t>(static_cast<std::int64_t>(view.viewStart) - move, 0);
    const std::int64_t step = std::max<std::uint32_t>(st.scrollStep, 1);
    // Round toward where the wheel goes, so that a small move still moves by one unit.
    const std::int64_t pos = move > 0 ? target / step : (target + step - 1) / step;
    return scrollTo(st, view, pos);
}

// ---------------------------------------------------------------------------------------------
// Zoom about a point

void zoomAt(WaveformState& st, WaveformModel& m, ViewZoom zoom, int anchorX) {
    const ViewZoom old = m.zoom();
    zoom = clampView(zoom.fine, kMinViewZoom);
    const int right = kPlotLeft + static_cast<int>(std::min<std::uint32_t>(st.plotWidth, kMaxClientSize));
    // The anchor is held inside the plot, so clicks on the names column zoom about its left edge.
    const double dx = std::clamp(anchorX, kPlotLeft, std::max(right, kPlotLeft)) - kPlotLeft;
    // The sample (with its fraction) under the anchor, then the start that keeps it there.
    const auto one = static_cast<double>(kFinePixel);
    // Worked example: viewStart 1000 at 1:1 with dx 200 gives pos 1200. At stored(256), which is 2
    // pixels per sample, start = 1200 − 100 = 1100.
    const double pos = m.view.viewStart + dx * one / old.fine;
    const double start = std::clamp(std::floor(pos - dx * one / zoom.fine + 0.5), 0.0,
                                    static_cast<double>(UINT32_MAX));
    // The zoom is stored first because relayout must recompute visibleSamples for it. Only then
    // does it clamp the new viewStart to maxStart and resync the bar.
    setViewZoom(m.options, m.view, zoom);
    m.view.viewStart = static_cast<std::uint32_t>(start);
    relayout(st, m);
}

ViewZoom leastZoom(const WaveformState& st, const WaveformModel& m) {
    // An empty record counts as one sample, because fitViewZoom on 0 would return the largest
    // zoom.
    return std::min(ViewZoom::stored(kMinZoom),
                    fitViewZoom(st.plotWidth, std::max<std::uint32_t>(m.buffer.recordLength(), 1)));
}

int zoomAnchor(const WaveformState& st, const WaveformModel& m) {
    const ViewState& v = m.view;
    // The cursor is in view when it is at or after viewStart and before viewStart plus
    // visibleSamples.
    if (v.cursorPos >= v.viewStart &&
        std::uint64_t{v.cursorPos} < std::uint64_t{v.viewStart} + st.visibleSamples) {
        const std::int64_t x = pixelOf(v, m.zoom(), v.cursorPos);
        return static_cast<int>(std::min<std::int64_t>(x, kMaxClientSize));
    }
    return kPlotLeft + static_cast<int>(st.plotWidth / 2);
}

bool wheelZoom(WaveformState& st, WaveformModel& m, int delta, int x) {
    // The remainder carries across calls. A delta of 300 takes two steps in and keeps 60. The
    // remainder is spent even when the steps leave the zoom unchanged at either end.
    st.wheelZoomRest += delta;
    ViewZoom zoom = m.zoom();
    const ViewZoom old = zoom;
    const ViewZoom least = leastZoom(st, m);
    while (st.wheelZoomRest >= 120) {
        zoom = zoomStepIn(zoom);
        st.wheelZoomRest -= 120;
    }
    while (st.wheelZoomRest <= -120) {
        zoom = zoomStepOut(zoom, least);
        st.wheelZoomRest += 120;
    }
    if (zoom == old) return false;
    zoomAt(st, m, zoom, x);
    return true;
}

void zoomToFit(WaveformState& st, WaveformModel& m) {
    setViewZoom(m.options, m.view,
                fitViewZoom(st.plotWidth, std::max<std::uint32_t>(m.buffer.recordLength(), 1)));
    m.view.viewStart = 0;
    relayout(st, m);
}

bool zoomToSelection(WaveformState& st, WaveformModel& m) {
    const ViewState& v = m.view;
    // Needs a shown selection with a start at or above 0 and an end after it.
    if (!v.selShown || v.selStart < 0 || v.selEnd <= v.selStart) return false;
    const auto len = static_cast<std::uint32_t>(v.selEnd - v.selStart);
    setViewZoom(m.options, m.view, fitViewZoom(st.plotWidth, len));
    // This first relayout gives the visibleSamples of the new zoom, which the centring needs.
    relayout(st, m);
    // For example, selection 1000..1500 with 512 samples visible leaves 12 spare and starts the
    // view at 994. A short selection at the maximum zoom can leave a large spare, centred the same
    // way.
    const std::int64_t spare = static_cast<std::int64_t>(st.visibleSamples) - len;
    m.view.viewStart = static_cast<std::uint32_t>(
        std::max<std::int64_t>(v.selStart - std::max<std::int64_t>(spare, 0) / 2, 0));
    // The second relayout clamps the centred start to maxStart and moves the bar to it.
    relayout(st, m);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tracking line

void showTrack(WaveformState& st, int x) {
    // An x outside the client hides the line instead of keeping the old position.
    if (x < 0 || x >= st.clientWidth) {
        st.trackShown = false;
        return;
    }
    st.trackX = x;
    st.trackShown = true;
}

void hideTrack(WaveformState& st) { st.trackShown = false; }

// ---------------------------------------------------------------------------------------------
// Cursor and selection

void setCursor(WaveformModel& m, std::uint32_t pos) {
    m.view.cursorPos = std::min(pos, markLimit(m.buffer));
}

// Equal marks are allowed: the selection is then shown but empty, and selectionSpan draws nothing.
void setSelection(WaveformModel& m, std::int64_t a, std::int64_t b) {
    const std::int64_t limit = markLimit(m.buffer);
    a = std::clamp<std::int64_t>(a, 0, limit);
    b = std::clamp<std::int64_t>(b, 0, limit);
    m.view.selStart = static_cast<std::int32_t>(std::min(a, b));
    m.view.selEnd = static_cast<std::int32_t>(std::max(a, b));
    m.view.selShown = 1;
}

PixelSpan selectionSpan(const WaveformState& st, const ViewState& view, ViewZoom zoom) {
    const std::int64_t start = view.viewStart;
    const std::int64_t visible = st.visibleSamples;
    // The selection is drawn only while shown and only when it overlaps the visible samples.
    if (!view.selShown || view.selEnd <= start || view.selStart >= start + visible) return {};
    const std::int64_t e = std::min<std::int64_t>(view.selEnd, start + visible);
    // The visible part starts at the view's first sample when the selection begins earlier. For
    // example, with viewStart 100, 400 visible and a selection of 50..200 at 1:1, s = 0 and e =
    // 200, giving the span 90..190.
    const std::int64_t s = view.selStart < start ? 0 : view.selStart - start;
    const std::int64_t x = kPlotLeft + pixelsAcross(zoom, s);
    const std::int64_t w = pixelsAcross(zoom, e - start - s);
    PixelSpan span;
    span.x0 = static_cast<int>(std::min<std::int64_t>(x, kMaxClientSize));
    span.x1 = static_cast<int>(std::min<std::int64_t>(x + w, kMaxClientSize));
    return span;
}

}  // namespace zf
