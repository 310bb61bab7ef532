/*
 * Paints decoded annotations as stacked rows, one for each lane of each decoded run in run order,
 * and maps a point back to the event under it. Each row draws its name at the left, then the
 * events that eventsIn finds in view, as outlined boxes with elided labels; events narrower than
 * kAnnotationMinBox columns are merged into hatched bars. The hit test picks the shortest event
 * covering the pixel, and viewStartToShow chooses a view start that brings a span of samples into
 * view.
 */
#include "logic/annotation_rows.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zf {

namespace {

struct RowRef {
    std::size_t run = 0;
    unsigned lane = 0;
};

// Runs first, then lanes, so row index r maps back to one (run, lane) pair; painting and the hit
// test rely on this same order.
std::vector<RowRef> rowsOf(const DecodedCapture& capture) {
    std::vector<RowRef> rows;
    for (std::size_t r = 0; r < capture.runs().size(); ++r)
        for (unsigned l = 0; l < capture.runs()[r].laneCount(); ++l) rows.push_back({r, l});
    return rows;
}

// Only viewStart is copied; every other ViewState field keeps its default.
ViewState viewOf(const AnnotationView& v) {
    ViewState s;
    s.viewStart = v.viewStart;
    return s;
}

// Columns [x0, x1) of an event, held to the canvas (x1 > x0 whenever any part shows).
struct Columns {
    std::int64_t x0 = 0;
    std::int64_t x1 = 0;
};

Columns columnsOf(const DecoderEvent& e, const ViewState& vs, ViewZoom zoom) {
    Columns c;
    c.x0 = pixelOf(vs, zoom, e.start);
    // The end sample is inclusive, so the box runs to the pixel of end + 1, and max keeps at least
    // one column. For example, an event on samples 10..10 at a zoom that puts both 10 and 11 on
    // pixel 50 gives [50, 51).
    c.x1 = std::max(pixelOf(vs, zoom, std::int64_t{e.end} + 1), c.x0 + 1);
    return c;
}

// The clip keeps the diagonal strokes inside the bar, and the full width is restored afterwards.
void hatch(Canvas& canvas, int x0, int x1, int y, int h) {
    canvas.setClip(x0, x1);
    canvas.fillRect(x0, y + 2, x1 - x0, h - 4, kAnnotationBackground);
    // Strokes every 4 columns, starting h columns to the left so that the first ones already cross
    // the bar's left part.
    for (int k = x0 - h; k < x1; k += 4)
        canvas.line(k, y + h - 3, k + h - 5, y + 2, kAnnotationHatch);
    canvas.setClip(0, canvas.width());
}

std::string rowName(const DecodedRun& run, unsigned lane) {
    // A run with one lane uses its bare name; otherwise lanes are numbered from 1, so lane 0 of
    // run X shows as X 1.
    if (run.laneCount() == 1) return run.name();
    return run.name() + " " + std::to_string(lane + 1);
}

void paintRow(Canvas& canvas, const DecodedRun& run, unsigned lane, int y,
              const AnnotationView& view) {
    const int h = kAnnotationRowHeight;
    const int width = canvas.width();
    canvas.fillRect(0, y, width, h, kAnnotationBackground);
    canvas.line(0, y + h - 1, width - 1, y + h - 1, 0xD0D0D0);
    canvas.elidedText(2, y + 2, kPlotLeft - 4, h - 4, rowName(run, lane), kAnnotationName,
                      CanvasFont::Small, std::nullopt);
    // When the canvas is no wider than the name column, no plot area is left and only the name is
    // drawn.
    if (width <= kPlotLeft) return;
    const ViewState vs = viewOf(view);
    // The samples at the plot's left and right edges, so eventsIn returns only events that can
    // show.
    const std::uint32_t first = sampleAt(vs, view.zoom, kPlotLeft);
    const std::uint32_t last = sampleAt(vs, view.zoom, width);
    canvas.setClip(kPlotLeft, width);
    // Narrow events are gathered into runs of columns, drawn as hatched bars.
    int denseFrom = -1, denseTo = -1;
    auto flushDense = [&] {
        if (denseFrom >= 0) hatch(canvas, denseFrom, denseTo, y, h);
        denseFrom = denseTo = -1;
        canvas.setClip(kPlotLeft, width);
    };
    for (std::size_t i : run.eventsIn(lane, first, last)) {
        const DecoderEvent& e = run.events()[i];
        const Columns c = columnsOf(e, vs, view.zoom);
        // Held to one column beyond each edge, so the outline of a box cut by an edge falls
        // outside the clip and the box reads as going on. This also brings the 64-bit columns into
        // int range.
        const int x0 = static_cast<int>(std::clamp<std::int64_t>(c.x0, kPlotLeft - 1, width));
        const int x1 = static_cast<int>(std::clamp<std::int64_t>(c.x1, kPlotLeft - 1, width + 1));
        // The width test uses the unclamped columns, so a long event cut by an edge is still drawn
        // as a box.
        if (c.x1 - c.x0 < kAnnotationMinBox) {
            // A gap of more than one column after the current hatched bar ends it; otherwise the
            // bar grows to cover the new event.
            if (denseFrom >= 0 && x0 > denseTo + 1) flushDense();
            if (denseFrom < 0) denseFrom = x0;
            denseTo = std::max(denseTo, x1);
            continue;
        }
        // Any pending hatch is drawn first, and flushDense restores the plot clip that hatch
        // replaced.
        flushDense();
        const Color fill = isErrorEvent(e) ? kAnnotationError : kAnnotationBox;
        canvas.fillRect(x0, y + 2, x1 - x0, h - 4, fill);
        canvas.line(x0, y + 2, x1 - 1, y + 2, kAnnotationOutline);
        canvas.line(x0, y + h - 3, x1 - 1, y + h - 3, kAnnotationOutline);
        canvas.line(x0, y + 2, x0, y + h - 3, kAnnotationOutline);
        canvas.line(x1 - 1, y + 2, x1 - 1, y + h - 3, kAnnotationOutline);
        // The text stays within the part of the box on show.
        const int tx = std::max(x0, kPlotLeft) + 2;
        const int tw = std::min(x1, width) - tx - 2;
        if (tw >= 6)
            canvas.elidedText(tx, y + 3, tw, h - 6, run.label(i), kAnnotationText,
                              CanvasFont::Small, std::nullopt);
    }
    flushDense();
    canvas.setClip(0, width);
}

}  // namespace

int annotationRowCount(const DecodedCapture& capture) {
    return static_cast<int>(rowsOf(capture).size());
}

int annotationHeight(const DecodedCapture& capture) {
    const int rows = annotationRowCount(capture);
    // For example, 3 rows take 3 * kAnnotationRowHeight + 1 pixels, and no rows take 0.
    return rows == 0 ? 0 : rows * kAnnotationRowHeight + 1;
}

void paintAnnotations(Canvas& canvas, const DecodedCapture& capture, const AnnotationView& view) {
    canvas.setClip(0, canvas.width());
    canvas.fillRect(0, 0, canvas.width(), canvas.height(), kAnnotationBackground);
    int y = 0;
    for (const RowRef& row : rowsOf(capture)) {
        paintRow(canvas, capture.runs()[row.run], row.lane, y, view);
        y += kAnnotationRowHeight;
    }
}

std::optional<EventRef> annotationAt(const DecodedCapture& capture, const AnnotationView& view,
                                     int x, int y) {
    // Points in the name column or above the rows hit nothing.
    if (x < kPlotLeft || y < 0) return std::nullopt;
    const std::vector<RowRef> rows = rowsOf(capture);
    // Integer division picks the row, so a y two and a half rows down lands in row 2.
    const auto r = static_cast<std::size_t>(y / kAnnotationRowHeight);
    if (r >= rows.size()) return std::nullopt;
    const DecodedRun& run = capture.runs()[rows[r].run];
    const ViewState vs = viewOf(view);
    // Every sample the pixel covers, so that a narrow event under it is found too.
    const std::uint32_t first = sampleAt(vs, view.zoom, x);
    const std::uint32_t next = sampleAt(vs, view.zoom, x + 1);
    // When one sample spans several pixels, next equals first and the range is that single sample.
    const std::uint32_t last = next > first ? next - 1 : first;
    std::optional<std::size_t> best;
    for (std::size_t i : run.eventsIn(rows[r].lane, first, last)) {
        const DecoderEvent& e = run.events()[i];
        // Only a strictly shorter event replaces best, so a narrow event over a long one wins and
        // a tie keeps the earlier index.
        if (!best || e.end - e.start < run.events()[*best].end - run.events()[*best].start)
            best = i;
    }
    if (!best) return std::nullopt;
    return EventRef{rows[r].run, *best};
}

std::uint32_t viewStartToShow(std::uint32_t viewStart, std::uint32_t visibleSamples,
                              std::uint32_t maxStart, SampleSpan span) {
    // 64-bit so that viewStart + visibleSamples cannot wrap.
    const std::uint64_t viewEnd = std::uint64_t{viewStart} + visibleSamples;
    const bool firstShows = span.first >= viewStart && span.first < viewEnd;
    const bool allShows = firstShows && span.last < viewEnd;
    const bool wider = std::uint64_t{span.last} - span.first + 1 >= visibleSamples;
    // The view stays where it is when the whole span shows, or when its start shows and the span
    // is at least as wide as the view anyway.
    if (allShows || (firstShows && wider)) return viewStart;
    // Otherwise the span's first sample goes a quarter of the view from the left edge, held to 0
    // and maxStart. With visibleSamples 1000, a first sample of 5000 gives 4750, and a first
    // sample of 100 gives 0.
    const std::uint32_t room = visibleSamples / 4;
    const std::uint32_t start = span.first > room ? span.first - room : 0;
    return std::min(start, maxStart);
}

}  // namespace zf
