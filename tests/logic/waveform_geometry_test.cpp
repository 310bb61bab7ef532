#include "logic/waveform_geometry.h"

#include <gtest/gtest.h>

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
        f.buffer.recordLength = c.record;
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
        {0, 1}, {1, 1}, {1024, 1024}, {1025, 1024}, {0xFFFFFFFF, 1024}};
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
    f.buffer.recordLength = 32768;
    f.view.viewStart = 40000;
    f.lay(610, 512);
    EXPECT_EQ(f.view.viewStart, 32640u);
    EXPECT_EQ(f.st.scrollPos, 16320u);
    // A record shorter than the claim of the file is read only as far as the buffer goes.
    f.buffer.recordLength = 100000;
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
    SettingsRecord s{};
    makeNewSettings(s);
    s.channelCount = 4;
    const std::pair<int, int> rows[] = {{0, -1}, {3, -1},  {4, 0},   {33, 0},
                                        {34, 1}, {123, 3}, {124, -1}};
    for (const auto& [y, row] : rows) EXPECT_EQ(channelRowAt(s, y), row) << y;
    EXPECT_EQ(rowAt(124), 4);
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
        f.buffer.recordLength = 32768;
        f.lay(610, 512);
        scrollTo(f.st, f.view, 100);
        const ScrollResult r = onScroll(f.st, f.view, c.code, c.thumb);
        EXPECT_EQ(f.st.scrollPos, c.pos) << static_cast<int>(c.code);
        EXPECT_EQ(f.view.viewStart, 2 * c.pos);
        EXPECT_EQ(r.changed, c.pos != 100);
        EXPECT_EQ(f.st.barPos, c.pos);
    }
    WaveformFixture f;
    f.buffer.recordLength = 32768;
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
    f.buffer.recordLength = 32768;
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
    f.buffer.recordLength = 1000;
    setCursor(f.model, 5000);
    EXPECT_EQ(f.view.cursorPos, 1000u);
    setSelection(f.model, 1200, -5);
    EXPECT_EQ(f.view.selStart, 0);
    EXPECT_EQ(f.view.selEnd, 1000);
    EXPECT_EQ(f.view.selShown, 1u);
    f.buffer.recordLength = 1u << 31;  // a claim beyond the buffer
    setSelection(f.model, 0, 1LL << 40);
    EXPECT_EQ(f.view.selEnd, 32768);
}

TEST(WaveformMarks, SelectionSpanInPixels) {
    WaveformFixture f;
    f.buffer.recordLength = 32768;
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

}  // namespace
}  // namespace zf
