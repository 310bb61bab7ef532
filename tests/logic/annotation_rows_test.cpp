// The annotation rows drawn onto an image canvas and hit by a pointer, headless.
#include "logic/annotation_rows.h"

#include <gtest/gtest.h>

#include "logic/image_canvas.h"

namespace zf {
namespace {

using K = EventKind;

// One pixel a sample (zoom 128) from sample 0: sample s is column kPlotLeft + s.
constexpr AnnotationView kOneToOne{0, ViewZoom::stored(kZoomOne)};

DecodedCapture captureOf(std::vector<DecoderEvent> events, DecoderKind kind = DecoderKind::Rs232) {
    DecodedCapture c;
    c.add(DecodedRun("RS232", kind, 1000000, std::move(events), {}, EventViews{}), false);
    return c;
}

int row(int r) { return r * kAnnotationRowHeight + kAnnotationRowHeight / 2; }

// A wide event is a box (error ones in the warning colour) with its outline; events narrower
// than a few pixels become a hatched bar; nothing is drawn where no event is.
TEST(AnnotationRows, BoxesErrorsAndDenseBars) {
    std::vector<DecoderEvent> events = {
        makeEvent(K::Character, 10, 69, 'A', 0, 8),
        makeEvent(K::Character, 100, 159, 'B', 0, 8, kEventFramingError),
    };
    for (std::uint32_t s = 300; s < 400; s += 2)
        events.push_back(makeEvent(K::Character, s, s, 'x', 0, 8));
    const DecodedCapture c = captureOf(events);
    ASSERT_EQ(annotationHeight(c), kAnnotationRowHeight + 1);
    ImageCanvas canvas(kPlotLeft + 500, annotationHeight(c));
    paintAnnotations(canvas, c, kOneToOne);
    const int y = row(0);
    EXPECT_EQ(canvas.pixel(kPlotLeft + 60, y), kAnnotationBox);
    EXPECT_EQ(canvas.pixel(kPlotLeft + 10, y), kAnnotationOutline);  // the box's left edge
    EXPECT_EQ(canvas.pixel(kPlotLeft + 150, y), kAnnotationError);
    EXPECT_EQ(canvas.pixel(kPlotLeft + 80, y), kAnnotationBackground);
    int hatch = 0;
    for (int x = kPlotLeft + 300; x < kPlotLeft + 400; ++x)
        for (int yy = 2; yy < kAnnotationRowHeight - 2; ++yy)
            hatch += canvas.pixel(x, yy) == kAnnotationHatch;
    EXPECT_GT(hatch, 100);
    for (int x = kPlotLeft + 300; x < kPlotLeft + 400; ++x)
        EXPECT_NE(canvas.pixel(x, y), kAnnotationBox) << x;
}

// A click finds the event under it in its row; two rows for a duplex line; nothing left of the
// plot, between events or below the rows. The view's scrolling and zoom are followed.
TEST(AnnotationRows, HitTest) {
    DecoderEvent tx = makeEvent(K::Character, 40, 60, 'T', 0, 8);
    tx.row = 1;
    const DecodedCapture c =
        captureOf({makeEvent(K::Character, 10, 30, 'R', 0, 8), tx}, DecoderKind::Rs232Duplex);
    ASSERT_EQ(annotationRowCount(c), 2);
    struct Case {
        AnnotationView view;
        int x, y;
        std::optional<std::size_t> event;
    };
    const AnnotationView scrolled{20, ViewZoom::stored(kZoomOne)};
    const AnnotationView doubled{0, ViewZoom::stored(2 * kZoomOne)};  // two pixels a sample
    const Case cases[] = {
        {kOneToOne, kPlotLeft + 15, row(0), 0},
        {kOneToOne, kPlotLeft + 45, row(1), 1},
        {kOneToOne, kPlotLeft + 45, row(0), std::nullopt},
        {kOneToOne, kPlotLeft + 35, row(0), std::nullopt},
        {kOneToOne, kPlotLeft - 5, row(0), std::nullopt},
        {kOneToOne, kPlotLeft + 15, row(2), std::nullopt},
        {scrolled, kPlotLeft + 5, row(0), 0},             // sample 25
        {scrolled, kPlotLeft + 25, row(1), 1},            // sample 45
        {doubled, kPlotLeft + 50, row(0), 0},             // sample 25
        {doubled, kPlotLeft + 70, row(0), std::nullopt},  // sample 35
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
        const auto hit = annotationAt(c, k.view, k.x, k.y);
        EXPECT_EQ(hit ? std::optional<std::size_t>(hit->event) : std::nullopt, k.event);
    }
}

TEST(AnnotationRows, ViewStartToShowASpan) {
    struct Case {
        std::uint32_t viewStart, visible, maxStart;
        SampleSpan span;
        std::uint32_t want;
    };
    const Case cases[] = {
        {0, 400, 10000, {100, 200}, 0},         // already on show
        {0, 400, 10000, {1000, 1100}, 900},     // a quarter of the view before it
        {5000, 400, 10000, {1000, 1100}, 900},  // behind the view
        {0, 400, 10000, {50, 90}, 0},
        {0, 400, 10000, {350, 500}, 250},     // cut at the right edge
        {100, 400, 10000, {200, 5000}, 100},  // wider than the view, its start on show
        {0, 400, 600, {5000, 5010}, 600},     // held to the last start
        {0, 400, 10000, {0xFFFFFFF0u, 0xFFFFFFFFu}, 10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewStartToShow(c.viewStart, c.visible, c.maxStart, c.span), c.want)
            << c.span.first;
}

}  // namespace
}  // namespace zf
