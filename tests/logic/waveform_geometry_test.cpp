#include "logic/waveform_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "waveform_fixture.h"

namespace zf {
namespace {

using test::WaveformFixture;

struct LayoutCase {
    int width;
    std::uint32_t zoom;
    std::uint32_t record;
    std::uint32_t plotWidth, visible, maxStart, scrollStep, scrollMax, extent;
};

TEST(WaveformLayout, ScrollRangeAndVisibleSamples) {
    const LayoutCase cases[] = {
        // 144 / 512 rounds to 0 and the page is raised to 1.
        {610, 512, 32768, 512, 128, 32640, 2, 16321, 32768},
        {610, 128, 32768, 512, 512, 32256, 1, 32257, 32768},
        {610, 1024, 32768, 512, 64, 32704, 2, 16353, 32768},
        {610, 8, 32768, 512, 8192, 24576, 1, 24594, 32768},
        // The record fits: no scrolling, extent is the visible width.
        {610, 1, 32768, 512, 65536, 0, 1, 0, 65536},
        {1000, 64, 1000, 902, 1804, 0, 1, 0, 1804},
        // A client narrower than the names column: no plot, and the count does not wrap.
        {50, 128, 32768, 0, 1, 32767, 2, 16384, 32768},
        {0, 1, 100, 0, 1, 99, 1, 227, 100},  // page 144 is held to 128
    };
    for (const LayoutCase& c : cases) {
        WaveformFixture f;
        f.buffer.setRecordLength(c.record);
        const LayoutResult r = f.lay(c.width, c.zoom);
        SCOPED_TRACE(testing::Message() << "width " << c.width << " zoom " << c.zoom);
        EXPECT_EQ(f.st.plotWidth, c.plotWidth);
        EXPECT_EQ(f.st.visibleSamples, c.visible);
        EXPECT_EQ(f.view.visibleSamples, c.visible);
        EXPECT_EQ(f.view.maxStart, c.maxStart);
        EXPECT_EQ(f.st.scrollStep, c.scrollStep);
        EXPECT_EQ(f.st.scrollMax, c.scrollMax);
        EXPECT_EQ(f.st.extent, c.extent);
        EXPECT_EQ(r.scrollBarShown, c.scrollMax > 0);
        EXPECT_FALSE(r.scrollRangeError);
        EXPECT_TRUE(f.platform.messages.empty());
    }
}

TEST(WaveformLayout, StoredZoomIsClamped) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 1}, {1, 1}, {1024, 1024}, {2560, 2560}, {2561, 2560}, {0xFFFFFFFF, 2560}};
    for (const auto& [stored, used] : cases) {
        WaveformFixture f;
        f.lay(610, stored);
        EXPECT_EQ(f.settings.zoom, used) << stored;
        EXPECT_EQ(f.st.visibleSamples, 512u * 128 / used) << stored;
    }
}

TEST(WaveformLayout, FitLengthIsLimitedByTheLongestRecord) {
    WaveformFixture f;
    f.lay(1920, 1);
    EXPECT_EQ(f.st.visibleSamples, 1822u * 128);
    EXPECT_EQ(f.view.fitLength, 32768u);
    f.settings.channelCount = 4;
    f.lay(1920, 1);
    EXPECT_EQ(f.view.fitLength, 65536u);
    f.lay(610, 128);
    EXPECT_EQ(f.view.fitLength, 512u);
}

TEST(WaveformLayout, ViewStartIsPulledBackAndScrollPosFollows) {
    WaveformFixture f;
    f.buffer.setRecordLength(32768);
    f.view.viewStart = 40000;
    f.lay(610, 512);
    EXPECT_EQ(f.view.viewStart, 32640u);
    EXPECT_EQ(f.st.scrollPos, 16320u);
    // A record shorter than the claim of the file is read only as far as the buffer goes.
    f.buffer.setRecordLength(100000);
    f.lay(610, 512);
    EXPECT_EQ(f.view.maxStart, 32640u);
}

struct HitCase {
    std::uint32_t zoom;
    std::uint32_t viewStart;
    int x;
    std::uint32_t sample;
};

TEST(WaveformHitTest, PixelToSampleAndBack) {
    const HitCase cases[] = {
        {128, 0, 90, 0},      {128, 0, 190, 100}, {128, 500, 91, 501}, {1, 0, 91, 128},
        {1, 1000, 100, 2280}, {64, 0, 95, 10},    {256, 0, 95, 2},     {1024, 0, 98, 1},
        {1024, 7, 97, 7},     {128, 10, 40, 10},  // left of the plot counts as its first column
    };
    ViewState view;
    for (const HitCase& c : cases) {
        view.viewStart = c.viewStart;
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " x " << c.x);
        EXPECT_EQ(sampleAt(view, c.zoom, c.x), c.sample);
        if (c.x >= kPlotLeft) {
            // The sample's left pixel lies at or before x, and the next sample's after it.
            EXPECT_LE(pixelOf(view, c.zoom, c.sample), c.x);
            if (c.zoom >= kZoomOne) {
                EXPECT_GT(pixelOf(view, c.zoom, c.sample + 1), c.x);
            }
        }
    }
    view.viewStart = 100;
    EXPECT_LT(pixelOf(view, 1, 99), kPlotLeft);
}

TEST(WaveformHitTest, Rows) {
    WaveformFixture f;
    f.settings.channelCount = 4;
    f.st.fixedRows = true;  // 30 pixels each, as the scope's margin has them
    f.lay(610, 128);
    const std::pair<int, int> rows[] = {{0, -1}, {3, -1},  {4, 0},   {33, 0},
                                        {34, 1}, {123, 3}, {124, -1}};
    for (const auto& [y, row] : rows) EXPECT_EQ(channelRowAt(f.st, f.model.options, y), row) << y;
    EXPECT_EQ(rowGripAt(f.st, f.model.options, 40, 34), -1);  // fixed rows are not dragged
}

TEST(WaveformRows, RowsShareTheHeightBetweenAMinimumAndAMaximum) {
    const struct {
        int height;
        std::uint32_t channels, timeScale, remarks;
        std::array<int, 8> own;  // dragged heights
        std::vector<int> heights;
    } cases[] = {
        // 292 image rows, 17 for the time scale and 2 spare: 273 / 8 = 34 each.
        {300, 8, 1, 0, {}, {34, 34, 34, 34, 34, 34, 34, 34}},
        {300, 8, 1, 1, {}, {31, 31, 31, 31, 31, 31, 31, 31}},  // and 18 for remarks
        {300, 2, 0, 0, {}, {120, 120}},                        // held to the maximum
        {100, 8, 1, 0, {}, {20, 20, 20, 20, 20, 20, 20, 20}},  // and to the minimum
        // A dragged row keeps its height; the others share the rest.
        {300, 4, 0, 0, {50}, {50, 80, 80, 80}},
        {300, 3, 0, 0, {500, 5}, {120, 20, 120}},  // dragged heights are held too
    };
    for (const auto& c : cases) {
        WaveformFixture f;
        f.settings.channelCount = c.channels;
        f.settings.timeScale = c.timeScale;
        f.settings.showRemarks = c.remarks;
        f.st.rowHeights = c.own;
        f.lay(610, 128, c.height);
        std::vector<int> got;
        for (std::uint32_t r = 0; r < c.channels; ++r) got.push_back(rowHeight(f.st, static_cast<int>(r)));
        EXPECT_EQ(got, c.heights) << c.height << " " << c.channels;
        EXPECT_EQ(plotHeight(f.st, f.model.options),
                  std::min(imageHeight(f.st), rowTop(f.st, static_cast<int>(c.channels))));
        // Every row's pixels map back to it.
        for (std::uint32_t r = 0; r < c.channels; ++r) {
            const int top = kImageTop + rowTop(f.st, static_cast<int>(r));
            EXPECT_EQ(channelRowAt(f.st, f.model.options, top), static_cast<int>(r));
            EXPECT_EQ(
                channelRowAt(f.st, f.model.options, top + rowHeight(f.st, static_cast<int>(r)) - 1),
                static_cast<int>(r));
            // Its bottom edge can be dragged from the names column, not from the plot.
            const int edge = top + rowHeight(f.st, static_cast<int>(r));
            EXPECT_EQ(rowGripAt(f.st, f.model.options, 40, edge), static_cast<int>(r));
            EXPECT_EQ(rowGripAt(f.st, f.model.options, kPlotLeft, edge), -1);
        }
    }
}

TEST(WaveformScroll, ScrollBarCodesAndWheel) {
    struct Case {
        ScrollCode code;
        int thumb;
        std::uint32_t pos;
    } const cases[] = {
        {ScrollCode::LineLeft, 0, 99},      {ScrollCode::LineRight, 0, 101},
        {ScrollCode::PageLeft, 0, 90},      {ScrollCode::PageRight, 0, 110},
        {ScrollCode::ThumbTrack, 777, 777}, {ScrollCode::ThumbPosition, 99999, 16321},
        {ScrollCode::LeftEnd, 0, 0},        {ScrollCode::RightEnd, 0, 16321},
        {ScrollCode::EndScroll, 5, 100},    {ScrollCode::ThumbTrack, -3, 0},
    };
    for (const Case& c : cases) {
        WaveformFixture f;
        f.buffer.setRecordLength(32768);
        f.lay(610, 512);
        scrollTo(f.st, f.view, 100);
        const ScrollResult r = onScroll(f.st, f.view, c.code, c.thumb);
        EXPECT_EQ(f.st.scrollPos, c.pos) << static_cast<int>(c.code);
        EXPECT_EQ(f.view.viewStart, 2 * c.pos);
        EXPECT_EQ(r.changed, c.pos != 100);
        EXPECT_EQ(f.st.barPos, c.pos);
    }
    WaveformFixture f;
    f.buffer.setRecordLength(32768);
    f.lay(610, 512);
    scrollTo(f.st, f.view, 500);
    onMouseWheel(f.st, f.view, 120);
    EXPECT_EQ(f.st.scrollPos, 380u);
    onMouseWheel(f.st, f.view, -240);
    EXPECT_EQ(f.st.scrollPos, 620u);
    onMouseWheel(f.st, f.view, 120000);
    EXPECT_EQ(f.st.scrollPos, 0u);
}

TEST(WaveformScroll, PageAllowanceGoesPastMaxStartAndSyncScrollFollowsViewStart) {
    WaveformFixture f;
    f.buffer.setRecordLength(32768);
    f.lay(610, 512);
    scrollTo(f.st, f.view, f.st.scrollMax);
    EXPECT_EQ(f.view.viewStart, 32642u);  // one page of 2 samples beyond maxStart
    f.view.viewStart = 1001;
    EXPECT_TRUE(syncScroll(f.st, f.view).changed);
    EXPECT_EQ(f.st.scrollPos, 500u);
    EXPECT_FALSE(syncScroll(f.st, f.view).changed);
}

TEST(WaveformMarks, CursorAndSelectionStayOnTheRecord) {
    WaveformFixture f;
    f.buffer.setRecordLength(1000);
    setCursor(f.model, 5000);
    EXPECT_EQ(f.view.cursorPos, 1000u);
    setSelection(f.model, 1200, -5);
    EXPECT_EQ(f.view.selStart, 0);
    EXPECT_EQ(f.view.selEnd, 1000);
    EXPECT_EQ(f.view.selShown, 1u);
    f.buffer.setRecordLength(1u << 31);  // a claim beyond the buffer
    setSelection(f.model, 0, 1LL << 40);
    EXPECT_EQ(f.view.selEnd, 32768);
}

TEST(WaveformMarks, SelectionSpanInPixels) {
    WaveformFixture f;
    f.buffer.setRecordLength(32768);
    f.lay(610, 256);  // 2 pixels per sample, 256 samples visible
    f.view.viewStart = 100;
    const struct {
        std::int32_t start, end;
        std::uint32_t shown;
        int x0, x1;
    } cases[] = {
        {110, 120, 1, 110, 130},   // inside
        {50, 120, 1, 90, 130},     // starts left of the view
        {300, 1000, 1, 490, 602},  // runs past the right edge
        {10, 100, 1, 0, 0},        // ends where the view starts
        {356, 400, 1, 0, 0},       // starts right of it
        {110, 120, 0, 0, 0},       // not shown
    };
    for (const auto& c : cases) {
        f.view.selStart = c.start;
        f.view.selEnd = c.end;
        f.view.selShown = c.shown;
        const PixelSpan s = selectionSpan(f.st, f.view, 256);
        EXPECT_EQ(s.x0, c.x0) << c.start;
        EXPECT_EQ(s.x1, c.x1) << c.start;
    }
}

TEST(WaveformZoom, WheelStepsFollowALadderThroughEveryPowerOfTwo) {
    const struct {
        std::uint32_t zoom, in, out;
    } cases[] = {
        {1, 2, 1},     {0, 2, 1},        {2, 3, 1},        {7, 8, 6},
        {96, 128, 80}, {128, 160, 96},   {130, 160, 128},  {1024, 1280, 768},
        {2048, 2560, 1536}, {2560, 2560, 2048}, {9999, 2560, 2048},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zoomStepIn(c.zoom), c.in) << c.zoom;
        EXPECT_EQ(zoomStepOut(c.zoom), c.out) << c.zoom;
    }
    // From the coarsest, notches reach one pixel per sample exactly and then the finest.
    std::uint32_t z = kMinZoom;
    int steps = 0;
    bool sawOne = false;
    while (z < kMaxZoom && steps < 100) {
        z = zoomStepIn(z);
        sawOne |= z == kZoomOne;
        ++steps;
    }
    EXPECT_TRUE(sawOne);
    EXPECT_EQ(z, kMaxZoom);
    EXPECT_GE(kMaxZoom / 128, 20u);  // about 20 pixels per sample at the finest
}

// A full 32768-sample record in a 610-pixel client at the given zoom, scrolled to start.
void viewAt(WaveformFixture& f, std::uint32_t zoom, std::uint32_t start) {
    f.buffer.setRecordLength(32768);
    f.lay(610, zoom);
    f.view.viewStart = start;
    relayout(f.st, f.model);
}

TEST(WaveformZoom, WheelKeepsTheSampleUnderThePointer) {
    const struct {
        std::uint32_t zoom;
        std::uint32_t start;
        int x;
        int delta;
    } cases[] = {
        {128, 10000, 300, 120},  {128, 10000, 300, -120}, {128, 10000, 599, 360},
        {2, 0, 350, 120},        {5, 3000, 400, 120},     {2560, 20000, 91, -120},
        {640, 16000, 500, -240}, {20, 1000, 200, 120},
    };
    for (const auto& c : cases) {
        WaveformFixture f;
        viewAt(f, c.zoom, c.start);
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " x " << c.x << " d " << c.delta);
        const double before = c.start + (c.x - kPlotLeft) * 128.0 / c.zoom;
        ASSERT_TRUE(wheelZoom(f.st, f.model, c.delta, c.x));
        const std::uint32_t z = f.settings.zoom;
        EXPECT_EQ(c.delta > 0, z > c.zoom);
        const double after = f.view.viewStart + (c.x - kPlotLeft) * 128.0 / z;
        // Within one sample, or one pixel's worth of samples when zoomed out.
        EXPECT_NEAR(after, before, std::max(1.0, 128.0 / z));
        EXPECT_EQ(f.st.scrollPos, f.view.viewStart / f.st.scrollStep);
        EXPECT_EQ(f.view.visibleSamples, 512u * 128 / z);
    }
}

TEST(WaveformZoom, WheelAtTheRecordsEndsStaysOnTheRecord) {
    WaveformFixture f;
    f.buffer.setRecordLength(32768);
    f.lay(610, 128);
    // Zooming out far enough shows the whole record from its start.
    for (int i = 0; i < 40; ++i) wheelZoom(f.st, f.model, -120, 500);
    EXPECT_EQ(f.settings.zoom, kMinZoom);
    EXPECT_EQ(f.view.viewStart, 0u);
    // Zooming out near the end keeps the view inside the record.
    f.lay(610, 512);
    f.view.viewStart = f.view.maxStart;
    relayout(f.st, f.model);
    wheelZoom(f.st, f.model, -120, 100);
    EXPECT_LE(f.view.viewStart, f.view.maxStart);
    EXPECT_EQ(f.view.viewStart + f.st.visibleSamples, 32768u);
    // Touchpad deltas add up to a notch; less than one does nothing.
    f.lay(610, 128);
    EXPECT_FALSE(wheelZoom(f.st, f.model, 60, 300));
    EXPECT_EQ(f.settings.zoom, 128u);
    EXPECT_TRUE(wheelZoom(f.st, f.model, 60, 300));
    EXPECT_EQ(f.settings.zoom, 160u);
}

TEST(WaveformZoom, WheelScrollMovesByAShareOfTheWidth) {
    const struct {
        std::uint32_t zoom;
        std::uint32_t start;
        std::vector<int> deltas;
        std::uint32_t end;
    } cases[] = {
        {128, 10000, {120}, 10000 - 64},       // 512 visible, an eighth of it
        {128, 10000, {-120}, 10064},
        {128, 10000, {30, 30, 30, 30}, 9936},  // a touchpad's small steps add up
        {128, 10000, {30}, 10000 - 16},
        {8, 2000, {-120}, 2000 + 1024},        // the same share when zoomed out
        {2560, 5000, {-120}, 5004},            // 25 visible: 3 samples, in 2-sample units
        {2560, 5000, {-10}, 5000},             // less than a sample: nothing yet
        {128, 30, {120}, 0},                   // held at the start
    };
    for (const auto& c : cases) {
        WaveformFixture f;
        viewAt(f, c.zoom, c.start);
        for (int d : c.deltas) wheelScroll(f.st, f.view, d);
        EXPECT_EQ(f.view.viewStart, c.end) << c.zoom << " " << c.start;
    }
    // The scroll bar moves by its own units when a unit is two samples.
    WaveformFixture f;
    f.buffer.setRecordLength(32768);
    f.lay(610, 512);
    ASSERT_EQ(f.st.scrollStep, 2u);
    f.view.viewStart = 1000;
    relayout(f.st, f.model);
    EXPECT_TRUE(wheelScroll(f.st, f.view, -120).changed);
    EXPECT_EQ(f.view.viewStart, 1016u);
    EXPECT_EQ(f.st.scrollPos, 508u);
}

TEST(WaveformZoom, FitAndSelection) {
    const struct {
        std::uint32_t record;
        std::uint32_t zoom;
    } fits[] = {{32768, 2}, {100, 655}, {10, 2560}, {0, 2560}, {512, 128},
                  {65536, 2}};  // a claimed length past the buffer counts as the buffer
    for (const auto& c : fits) {
        WaveformFixture f;
        f.buffer.setRecordLength(c.record);
        f.lay(610, 1024);
        f.view.viewStart = 99;
        zoomToFit(f.st, f.model);
        EXPECT_EQ(f.settings.zoom, c.zoom) << c.record;
        EXPECT_EQ(f.view.viewStart, 0u);
        EXPECT_GE(f.st.visibleSamples, std::min(c.record, 32768u));
    }
    const struct {
        std::int32_t selStart, selEnd;
        std::uint32_t zoom, start;
    } sels[] = {
        {1000, 1100, 655, 1000},   // 100 visible
        {1000, 1064, 1024, 1000},  // 64 visible
        {1000, 1003, 2560, 989},   // the finest zoom shows 25: centred
        {0, 32768, 2, 0},
        {32700, 32768, 963, 32700},
    };
    for (const auto& c : sels) {
        WaveformFixture f;
        f.buffer.setRecordLength(32768);
        f.lay(610, 128);
        setSelection(f.model, c.selStart, c.selEnd);
        ASSERT_TRUE(zoomToSelection(f.st, f.model));
        EXPECT_EQ(f.settings.zoom, c.zoom) << c.selStart;
        EXPECT_EQ(f.view.viewStart, c.start) << c.selStart;
        EXPECT_LE(f.view.viewStart, static_cast<std::uint32_t>(c.selStart));
        EXPECT_GE(f.view.viewStart + f.st.visibleSamples, static_cast<std::uint32_t>(c.selEnd));
    }
    WaveformFixture f;
    f.buffer.setRecordLength(32768);
    f.lay(610, 128);
    EXPECT_FALSE(zoomToSelection(f.st, f.model));  // no selection: nothing changes
    EXPECT_EQ(f.settings.zoom, 128u);
}

TEST(WaveformZoom, CommandsZoomAboutTheCursorOrTheCentre) {
    WaveformFixture f;
    f.buffer.setRecordLength(32768);
    f.lay(610, 128);
    f.view.viewStart = 10000;
    relayout(f.st, f.model);
    f.view.cursorPos = 10100;  // at x = 190
    EXPECT_EQ(zoomAnchor(f.st, f.model), 190);
    zoomAt(f.st, f.model, 512, zoomAnchor(f.st, f.model));
    EXPECT_EQ(pixelOf(f.view, 512, 10100), 190);
    // Off screen: the centre stays.
    f.view.cursorPos = 0;
    const std::uint32_t centre = sampleAt(f.view, 512, kPlotLeft + 256);
    EXPECT_EQ(zoomAnchor(f.st, f.model), kPlotLeft + 256);
    zoomAt(f.st, f.model, 128, zoomAnchor(f.st, f.model));
    EXPECT_NEAR(sampleAt(f.view, 128, kPlotLeft + 256), centre, 1);
}

// --- long captures ---------------------------------------------------------------------------

// A record of `length` samples (channel 1 toggling every 1000) in a client of `width` pixels.
void longRecord(WaveformFixture& f, std::uint32_t length, int width, std::uint32_t zoom = 128) {
    f.buffer.create(length);
    f.setRecord(length, [](std::uint32_t i) { return static_cast<std::uint8_t>(i / 1000 & 1); });
    f.lay(width, zoom);
}

TEST(WaveformLongRecord, FitShowsTheWholeRecordBelowTheStoredFieldsLeastZoom) {
    const struct {
        std::uint32_t length;
        int width;
    } cases[] = {{2'000'000, 3840}, {10'000'000, 3840}, {10'000'000, 700}, {200'000, 1000}};
    for (const auto& c : cases) {
        WaveformFixture f;
        longRecord(f, c.length, c.width);
        SCOPED_TRACE(testing::Message() << c.length << " in " << c.width);
        zoomToFit(f.st, f.model);
        // The stored field holds the least it can; the view keeps the finer zoom.
        EXPECT_EQ(f.settings.zoom, kMinZoom);
        EXPECT_GT(f.view.fineZoom, 0u);
        EXPECT_GE(f.st.visibleSamples, c.length);
        // Not much more than the record: the whole width is used (within the fine unit's step).
        EXPECT_LE(f.st.visibleSamples, c.length + c.length / 100);
        EXPECT_EQ(f.view.maxStart, 0u);
        EXPECT_EQ(f.st.scrollMax, 0u);
        // The record's last sample lies on the plot's last column or before it.
        EXPECT_LT(pixelOf(f.view, f.model.zoom(), c.length - 1),
                  kPlotLeft + static_cast<std::int64_t>(f.st.plotWidth));
        // Another stored zoom (the settings file, the menu) takes over from the finer one.
        f.lay(c.width, 128);
        EXPECT_EQ(f.model.zoom(), ViewZoom::stored(128));
        EXPECT_EQ(f.st.visibleSamples, f.st.plotWidth);
    }
}

TEST(WaveformLongRecord, WheelZoomsFromTheWholeRecordToTheFinestAboutThePointer) {
    WaveformFixture f;
    longRecord(f, 10'000'000, 1920);
    zoomToFit(f.st, f.model);
    const ViewZoom fit = f.model.zoom();
    const int x = 700;
    const double under = sampleAt(f.view, fit, x);
    int notches = 0;
    // In: the sample under the pointer stays within a pixel's worth of samples.
    while (f.settings.zoom < kMaxZoom) {
        const double perPixel = samplesAcross(f.model.zoom(), 1) + 1.0;
        ASSERT_TRUE(wheelZoom(f.st, f.model, 120, x));
        EXPECT_NEAR(sampleAt(f.view, f.model.zoom(), x), under, std::max(perPixel, 1.0));
        ASSERT_LT(++notches, 100);
    }
    EXPECT_EQ(f.model.zoom(), kMaxViewZoom);
    EXPECT_NEAR(sampleAt(f.view, f.model.zoom(), x), under, 1.0);
    // Out again: it stops at the whole record, not at 128 samples a pixel nor beyond the fit.
    for (int i = 0; i < 200; ++i) wheelZoom(f.st, f.model, -120, x);
    EXPECT_EQ(f.model.zoom(), fit);
    EXPECT_FALSE(wheelZoom(f.st, f.model, -120, x));
    // Keypad minus halves down to the same least zoom.
    setViewZoom(f.model.options, f.view, ViewZoom::stored(1));
    relayout(f.st, f.model);
    EXPECT_EQ(zoomOut(f.model.zoom(), leastZoom(f.st, f.model)).fine, ViewZoom::stored(1).fine / 2);
    EXPECT_EQ(zoomOut(fit, leastZoom(f.st, f.model)), fit);
}

TEST(WaveformLongRecord, ScrollUnitsStayWithinAPixelAndReachTheEnd) {
    const std::uint32_t zooms[] = {kMaxZoom, kZoomOne, 4, kMinZoom};
    for (const std::uint32_t zoom : zooms) {
        WaveformFixture f;
        longRecord(f, 10'000'000, 1920, zoom);
        SCOPED_TRACE(testing::Message() << "zoom " << zoom);
        EXPECT_FALSE(f.platform.messages.size());  // no "Scroll range calculation error!"
        EXPECT_LE(f.st.scrollStep, std::max<std::uint64_t>(samplesAcross(f.model.zoom(), 1), 1));
        EXPECT_LE(f.st.scrollMax, static_cast<std::uint32_t>(INT32_MAX));
        // The bar's end shows the record's end.
        scrollTo(f.st, f.view, f.st.scrollMax);
        EXPECT_GE(std::uint64_t{f.view.viewStart} + f.st.visibleSamples, 10'000'000u);
        relayout(f.st, f.model);
        EXPECT_EQ(f.view.viewStart, f.view.maxStart);
        // A wheel notch moves an eighth of the width, not a whole unit of a 32500-unit range.
        f.view.viewStart = 5'000'000;
        relayout(f.st, f.model);
        wheelScroll(f.st, f.view, -120);
        const double eighth = f.st.visibleSamples / 8.0;
        EXPECT_NEAR(f.view.viewStart - 5'000'000.0, eighth, f.st.scrollStep + 1.0);
    }
}

}  // namespace
}  // namespace zf
