#include "logic/waveform_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "logic/image_canvas.h"
#include "support/image_digest.h"
#include "waveform_fixture.h"

namespace zf {
namespace {

constexpr Color kWhite = 0xFFFFFF;
constexpr Color kBlack = 0x000000;
constexpr Color kSelection = 0xDCDCDC;
constexpr Color kGrid = 0xFFD7CD;

class WaveformRendererTest : public ::testing::Test {
protected:
    test::WaveformFixture f;
    ImageCanvas canvas{300, 100};
    WaveformRenderer renderer;

    WaveformRendererTest() {
        f.settings.channelCount = 2;
        f.settings.gridShow = 0;
        canvas.recordTexts = true;
        // Out of view, so that no cursor line lies over the traces the tests look at.
        f.view.cursorPos = 1u << 20;
        // Rows of 30 pixels, the positions below are worked out for them.
        f.st.fixedRows = true;
    }
    void lay(std::uint32_t zoom) { f.lay(300, zoom, 108); }
    void paint() {
        canvas.texts.clear();
        renderer.paintAll(canvas, f.model, f.st);
    }
    Color at(int x, int y) const { return canvas.pixel(x, y); }
    // Column x of channel row r from the high to the low level row.
    bool edgeAt(int x, int row) const {
        for (int y = kRowHeight * row + kHighLevelY; y <= kRowHeight * row + kLowLevelY; ++y)
            if (at(x, y) != kBlack) return false;
        return true;
    }
    // A capture of 2 M low samples with remarks shown, zoomed to fit and painted; the cursor's
    // line and label lie far right of the plot.
    void paintLongCapture() {
        constexpr std::uint32_t kLength = 2'000'000;
        f.view.cursorPos = 1u << 30;
        f.settings.showRemarks = 1;
        f.buffer.setKeepRemarks(true);
        f.buffer.create(kLength);
        f.setRecord(kLength, [](std::uint32_t) { return 0; });
        lay(128);
        zoomToFit(f.st, f.model);
        paint();
    }
    std::vector<std::string> textsIn(CanvasFont font) const {
        std::vector<std::string> out;
        for (const DrawnText& t : canvas.texts)
            if (t.font == font) out.push_back(t.text);
        return out;
    }
};

TEST_F(WaveformRendererTest, LevelsAndEdgesOnePixelPerSample) {
    f.setRecord(100, [](std::uint32_t i) { return i < 10 ? 1 : 0; });
    lay(128);
    paint();
    EXPECT_EQ(at(95, 3), kBlack);  // channel 1 high
    EXPECT_EQ(at(95, 27), kWhite);
    EXPECT_EQ(at(105, 27), kBlack);  // then low
    EXPECT_EQ(at(105, 3), kWhite);
    EXPECT_TRUE(edgeAt(99, 0));  // edge at the last high sample's column
    EXPECT_FALSE(edgeAt(98, 0));
    EXPECT_EQ(at(150, 57), kBlack);  // channel 2 low all along
    EXPECT_EQ(at(150, 33), kWhite);
    EXPECT_EQ(at(89, 27), kWhite);  // nothing left of the plot
}

TEST_F(WaveformRendererTest, TwoPixelsPerSample) {
    f.setRecord(100, [](std::uint32_t i) { return i < 10 ? 1 : 0; });
    lay(256);
    paint();
    EXPECT_EQ(at(108, 3), kBlack);
    EXPECT_TRUE(edgeAt(109, 0));
    EXPECT_EQ(at(110, 27), kBlack);
    EXPECT_EQ(at(110, 3), kWhite);
}

TEST_F(WaveformRendererTest, ManySamplesPerColumnShowAChangeAsAnEdge) {
    f.setRecord(1000, [](std::uint32_t i) { return i < 200 ? 1 : 0; });
    lay(1);  // 128 samples per column
    paint();
    EXPECT_EQ(at(90, 3), kBlack);
    EXPECT_EQ(at(90, 27), kWhite);
    EXPECT_TRUE(edgeAt(91, 0));  // samples 128..256 hold the change
    EXPECT_EQ(at(92, 27), kBlack);
    EXPECT_EQ(at(92, 3), kWhite);
    // A change on a column boundary is seen by the column before it too.
    f.setRecord(1000, [](std::uint32_t i) { return i < 256 ? 1 : 0; });
    paint();
    EXPECT_TRUE(edgeAt(91, 0));
    EXPECT_FALSE(edgeAt(92, 0));
    EXPECT_EQ(at(92, 27), kBlack);
}

// A long capture zoomed out folds its columns from summaries: every column shows exactly what
// folding its own samples shows, down to a one-sample glitch deep inside a column.
TEST_F(WaveformRendererTest, LongCaptureColumnsMatchTheirSamples) {
    constexpr std::uint32_t kLength = 3'000'000;
    f.buffer.create(kLength);
    f.view.cursorPos = 1u << 30;  // its line far right of the plot
    // Channel 1: long stretches with single-sample glitches; channel 2: a slow square wave.
    f.setRecord(kLength, [](std::uint32_t i) {
        const std::uint8_t c1 =
            (i % 700'001 == 12'345) || (i / 250'000 % 2 == 1 && i % 83'333 != 7);
        const std::uint8_t c2 = i / 40'000 % 2;
        return static_cast<std::uint8_t>(c1 | c2 << 1);
    });
    for (const int step : {0, 1, 2}) {
        lay(128);
        zoomToFit(f.st, f.model);
        // The whole record, then two finer zooms in the middle of it.
        for (int i = 0; i < step; ++i) wheelZoom(f.st, f.model, 360, 190);
        paint();
        const ViewZoom zoom = f.model.zoom();
        SCOPED_TRACE(testing::Message() << "zoom " << zoom.fine << " start " << f.view.viewStart);
        ASSERT_GE(samplesAcross(zoom, 1), 256u);
        for (int x = kPlotLeft; x < kPlotLeft + static_cast<int>(f.st.plotWidth); ++x) {
            const std::uint64_t s = f.view.viewStart + samplesAcross(zoom, x - kPlotLeft);
            if (s >= kLength) break;
            const std::uint64_t next = std::min<std::uint64_t>(
                f.view.viewStart + samplesAcross(zoom, x + 1 - kPlotLeft), kLength - 1);
            std::uint8_t orv = 0;
            std::uint8_t andv = 0xFF;
            for (std::uint64_t p = s; p <= std::max(next, s); ++p) {
                orv |= f.buffer.getSample(static_cast<std::uint32_t>(p));
                andv &= f.buffer.getSample(static_cast<std::uint32_t>(p));
            }
            for (int c = 0; c < 2; ++c) {
                const bool edge = ((orv ^ andv) >> c & 1) != 0;
                ASSERT_EQ(edgeAt(x, c), edge) << "x " << x << " channel " << c;
                if (!edge) {
                    const int high = kRowHeight * c + kHighLevelY;
                    const int low = kRowHeight * c + kLowLevelY;
                    ASSERT_EQ(at(x, (andv >> c & 1) ? high : low), kBlack) << x;
                }
            }
        }
    }
}

// Views over so many samples are not compared frame by frame; an edit reaches them through
// contentChanged(), which the view calls after every change to the capture.
TEST_F(WaveformRendererTest, LongCaptureEditsAreDrawnAfterTheNotice) {
    paintLongCapture();
    const int x = static_cast<int>(pixelOf(f.view, f.model.zoom(), 1'500'000));
    EXPECT_FALSE(edgeAt(x, 0));
    f.buffer.setSample(1'500'000, 1);
    f.buffer.setRemark(1'200'000, "late");
    renderer.contentChanged();
    EXPECT_TRUE(renderer.render(canvas, f.model, f.st).full);
    EXPECT_TRUE(edgeAt(x, 0));
    const std::vector<std::string> texts = textsIn(CanvasFont::Small);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "late"), texts.end());
    // Moving the cursor over it redraws a few columns only.
    f.view.cursorPos = 1'000'000;
    const RenderResult r = renderer.render(canvas, f.model, f.st);
    EXPECT_FALSE(r.full);
    EXPECT_GT(r.columns, 0);
    EXPECT_LT(r.columns, 260);  // the two cursor lines with room for their labels
    // A mark's label has room for a long position whole, not only its first characters.
    f.view.triggerPos = 1'500'000;
    renderer.contentChanged();
    renderer.render(canvas, f.model, f.st);
    bool labelled = false;
    for (const DrawnText& t : canvas.texts) {
        if (t.text != "T 1500000") continue;
        labelled = true;
        EXPECT_GE(t.w, static_cast<int>(t.text.size()) * std::max(f.st.charWidth, 1)) << t.w;
    }
    EXPECT_TRUE(labelled);
}

// The buffer's change count reaches long views too: an edit that nobody announced (a sample, a
// block written through the array, a remark) is drawn, summaries and remark index included, and
// a frame without a change draws nothing.
TEST_F(WaveformRendererTest, LongCaptureEditsAreDrawnWithoutANotice) {
    paintLongCapture();
    EXPECT_FALSE(renderer.render(canvas, f.model, f.st).drew());
    const struct {
        const char* what;
        std::uint32_t at;
        int row;
        std::function<void()> change;
    } edits[] = {
        {"sample", 1'500'000, 0, [&] { f.buffer.setSample(1'500'000, 1); }},
        {"block", 600'000, 1, [&] { std::memset(f.buffer.writableSamples() + 600'000, 2, 10); }},
    };
    for (const auto& e : edits) {
        const int x = static_cast<int>(pixelOf(f.view, f.model.zoom(), e.at));
        EXPECT_FALSE(edgeAt(x, e.row)) << e.what;
        e.change();
        EXPECT_TRUE(renderer.render(canvas, f.model, f.st).full) << e.what;
        EXPECT_TRUE(edgeAt(x, e.row)) << e.what;
        EXPECT_FALSE(renderer.render(canvas, f.model, f.st).drew()) << e.what;
    }
    canvas.texts.clear();
    f.buffer.setRemark(1'200'000, "late");
    EXPECT_TRUE(renderer.render(canvas, f.model, f.st).full);
    const std::vector<std::string> texts = textsIn(CanvasFont::Small);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "late"), texts.end());
}

TEST_F(WaveformRendererTest, DisabledChannelsHaveNoTrace) {
    f.setRecord(100, [](std::uint32_t) { return 0; });
    f.channels[1].enabled = 0;
    lay(128);
    paint();
    EXPECT_EQ(at(150, 57), kWhite);
    EXPECT_EQ(at(150, 27), kBlack);
}

TEST_F(WaveformRendererTest, SelectionColour) {
    f.setRecord(100, [](std::uint32_t) { return 0; });
    lay(128);
    setSelection(f.model, 20, 40);
    paint();
    EXPECT_EQ(at(120, 45), kSelection);
    EXPECT_EQ(at(111, 45), kSelection);
    EXPECT_EQ(at(109, 45), kWhite);
    EXPECT_EQ(at(131, 45), kWhite);
    // Both ends are drawn as lines.
    EXPECT_EQ(at(110, 45), kSelectionMarkColor);
    EXPECT_EQ(at(130, 45), kSelectionMarkColor);
    EXPECT_EQ(at(120, 27), kBlack);  // the trace lies over it
    EXPECT_EQ(at(120, 70), kWhite);  // only over the plot height
}

TEST_F(WaveformRendererTest, Grid) {
    f.setRecord(300, [](std::uint32_t) { return 0; });
    f.settings.gridShow = 1;
    lay(128);  // spacing 20
    paint();
    EXPECT_EQ(at(90, 10), kGrid);
    EXPECT_EQ(at(110, 10), kGrid);
    EXPECT_EQ(at(111, 10), kWhite);
    EXPECT_EQ(at(270, 10), kGrid);
    EXPECT_EQ(at(290, 10), kGrid);
    EXPECT_EQ(at(292, 10), kWhite);  // lines stop 8 pixels short of the right edge
    EXPECT_EQ(at(150, 29), kGrid);   // row separators
    EXPECT_EQ(at(150, 59), kGrid);
    EXPECT_EQ(at(50, 29), kWhite);  // under the names' opaque boxes
    EXPECT_EQ(at(110, 65), kWhite);
    // Scrolled by 5 samples the lines move with the samples.
    f.view.viewStart = 5;
    paint();
    EXPECT_EQ(at(105, 10), kGrid);
    EXPECT_EQ(at(110, 10), kWhite);
}

TEST_F(WaveformRendererTest, NamesTakeTheirColourFromMarkAndEnabled) {
    f.settings.channelCount = 3;
    f.channels[0].viewMark = 1;
    f.channels[1].enabled = 0;
    f.channels[2].name = std::string(40, 'x');
    lay(128);
    paint();
    ASSERT_EQ(canvas.texts.size(), 3u);
    EXPECT_EQ(canvas.texts[0].text, " 1 : C1");
    EXPECT_EQ(canvas.texts[0].color, kMarkedNameColor);
    // Light grey would hardly show on white: a darker grey of it.
    EXPECT_EQ(canvas.texts[1].color, readableOn(kDisabledNameColor, kWhite));
    EXPECT_NE(canvas.texts[1].color, kDisabledNameColor);
    EXPECT_EQ(canvas.texts[2].color, kBlack);
    // Whole: the canvas cuts a text too wide for the column with an ellipsis.
    EXPECT_EQ(canvas.texts[2].text, " 3 : " + std::string(40, 'x'));
    EXPECT_EQ(canvas.texts[1].y, 30 + (30 - 16) / 2);  // centred in its row
    EXPECT_EQ(at(12, 10), kMarkedNameColor);  // a glyph of the first name
}

TEST_F(WaveformRendererTest, TimeScaleLabels) {
    f.settings.timeScale = 1;
    f.settings.logicRate = 1000000;
    f.setRecord(300, [](std::uint32_t) { return 0; });
    lay(128);
    paint();
    // Round times, none cut at the right edge (300 would reach past it).
    EXPECT_EQ(textsIn(CanvasFont::Small), (std::vector<std::string>{"0", "100 \u00b5s"}));
    // Nothing past the record's end: 150 samples end at x = 240.
    f.setRecord(150, [](std::uint32_t) { return 0; });
    f.buffer.setRecordLength(150);
    lay(128);
    paint();
    EXPECT_EQ(textsIn(CanvasFont::Small), (std::vector<std::string>{"0", "100 \u00b5s"}));
    f.buffer.setRecordLength(50);
    paint();
    EXPECT_EQ(textsIn(CanvasFont::Small), (std::vector<std::string>{"0"}));
    f.settings.captureMode = 2;  // Delta: no time to show
    paint();
    EXPECT_TRUE(textsIn(CanvasFont::Small).empty());
}

TEST(WaveformTimeAxis, RoundLabelsInOneUnitThatFitWhole) {
    const struct {
        std::uint32_t start, zoom, rate;
        int right;
        std::vector<std::string> first;  // the first labels
    } cases[] = {
        {0, 128, 1000000, 298, {"0", "100 \u00b5s"}},
        {1000, 128, 1000000, 1000, {"1000 \u00b5s", "1100 \u00b5s", "1200 \u00b5s"}},
        {0, 2560, 100000000, 1000, {"0", "50 ns", "100 ns"}},  // 20 pixels per sample
        {3, 2560, 100000000, 1000, {"50 ns", "100 ns"}},      // the first round time in view
        {0, 1, 1000, 1000, {"0", "10 s", "20 s"}},             // 128 samples per pixel
        {0, 128, 24000000, 1000, {"0", "5 \u00b5s", "10 \u00b5s"}},
        {0, 128, 0, 1000, {}},  // no rate, no time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.zoom << " " << c.rate);
        const int cw = 8;
        const auto labels = timeAxisLabels(c.start, c.zoom, c.rate, kPlotLeft, c.right, cw);
        ASSERT_GE(labels.size(), c.first.size());
        for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(labels[i].text, c.first[i]);
        std::string unit;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const AxisLabel& l = labels[i];
            EXPECT_GE(l.x, kPlotLeft);
            // Whole inside the axis (the micro sign is one character in two bytes).
            const int chars = static_cast<int>(l.text.size()) -
                              (l.text.find("\u00b5") != std::string::npos ? 1 : 0);
            EXPECT_LE(l.x + chars * cw, c.right) << l.text;
            if (i > 0) {
                EXPECT_GT(l.x - labels[i - 1].x, chars * cw) << l.text;  // never touching
                const std::string u = l.text.substr(l.text.find(' ') + 1);
                if (!unit.empty()) {
                    EXPECT_EQ(u, unit);
                }
                unit = u;
            }
        }
    }
}

TEST_F(WaveformRendererTest, CursorMarksAndTriggerAreLabelledLines) {
    f.settings.timeScale = 0;
    f.setRecord(200, [](std::uint32_t) { return 0; });
    lay(128);
    f.view.cursorPos = 150;
    setSelection(f.model, 20, 120);
    f.view.triggerPos = 0;
    paint();
    const Color cursor = f.settings.colors[kCursorColor];
    EXPECT_EQ(at(240, 50), cursor);
    EXPECT_EQ(at(110, 50), kSelectionMarkColor);
    EXPECT_EQ(at(210, 50), kSelectionMarkColor);
    EXPECT_EQ(at(90, 50), kTriggerMarkColor);
    EXPECT_EQ(textsIn(CanvasFont::Small),
              (std::vector<std::string>{"T 0", "A 20", "B 120", "150"}));
    // While the tracking line shows (a drag), it stands for the cursor.
    showTrack(f.st, 240);
    paint();
    EXPECT_EQ(at(240, 50), cursor);
    // Off the view: no line.
    hideTrack(f.st);
    f.view.cursorPos = 5000;
    paint();
    EXPECT_EQ(at(240, 50), kWhite);
}

TEST_F(WaveformRendererTest, SharedRowHeightsPlaceLevelsAndEdges) {
    f.st.fixedRows = false;
    f.settings.timeScale = 0;
    f.settings.showRemarks = 0;
    f.buffer.setKeepRemarks(false);
    f.st.rowHeights = {50};  // channel 1 dragged to 50; channel 2 shares the rest
    f.setRecord(100, [](std::uint32_t i) { return i < 10 ? 1 : 0; });
    lay(128);
    paint();
    ASSERT_EQ(rowHeight(f.st, 0), 50);
    const int top1 = rowTop(f.st, 1);
    EXPECT_EQ(top1, 50);
    EXPECT_EQ(at(95, kHighLevelY), kBlack);  // channel 1 high, then low 3 above its bottom
    EXPECT_EQ(at(105, 50 - 3), kBlack);
    for (int y = kHighLevelY; y <= 50 - 3; ++y) EXPECT_EQ(at(99, y), kBlack) << y;  // the edge
    EXPECT_EQ(at(150, top1 + rowHeight(f.st, 1) - 3), kBlack);  // channel 2 low
    EXPECT_EQ(at(150, top1 + kHighLevelY), kWhite);
}

TEST_F(WaveformRendererTest, RemarksAndMarkers) {
    f.settings.showRemarks = 1;
    f.buffer.setKeepRemarks(true);
    f.setRecord(100, [](std::uint32_t) { return 0; });
    f.buffer.setRemark(10, "|");
    f.buffer.setRemark(30, "ACK");
    lay(128);
    paint();
    EXPECT_EQ(textsIn(CanvasFont::Small), (std::vector<std::string>{"ACK"}));
    const DrawnText& t = canvas.texts.back();
    EXPECT_EQ(t.x, 120);
    EXPECT_EQ(t.y, 63);
    EXPECT_EQ(at(100, 15), kGrid ^ kRemarkMarkerXor);
    EXPECT_EQ(at(100, 60), kGrid ^ kRemarkMarkerXor);
}

// The band left free under the channel rows (the decoded events' rows are shown there) moves
// the time scale and the remarks down by its height and stays clear itself.
TEST_F(WaveformRendererTest, TheBandUnderTheRowsMovesTheTimeScaleAndRemarksDown) {
    f.settings.timeScale = 1;
    f.settings.showRemarks = 1;
    f.settings.logicRate = 1000000;
    f.buffer.setKeepRemarks(true);
    f.setRecord(300, [](std::uint32_t) { return 0; });
    f.buffer.setRemark(30, "ACK");
    constexpr int kBand = 12;
    std::vector<std::pair<std::string, int>> drawn[2];
    for (int i = 0; i < 2; ++i) {
        f.st.rowsBand = i * kBand;
        lay(128);
        paint();
        for (const DrawnText& t : canvas.texts)
            if (t.font == CanvasFont::Small) drawn[i].emplace_back(t.text, t.y - i * kBand);
    }
    ASSERT_EQ(drawn[0].size(), 3u);  // "0", "100 µs", "ACK"
    EXPECT_EQ(drawn[0][0], std::make_pair(std::string("0"), 62));
    EXPECT_EQ(drawn[1], drawn[0]);
    for (int y = 60; y < 60 + kBand; ++y) EXPECT_EQ(at(150, y), kWhite) << y;
}

TEST_F(WaveformRendererTest, TrackingLineByInversion) {
    f.setRecord(100, [](std::uint32_t) { return 0; });
    lay(128);
    paint();
    showTrack(f.st, 150);
    EXPECT_TRUE(renderer.render(canvas, f.model, f.st).trackMoved);
    EXPECT_EQ(at(150, 10), 0x0A1EF0u);  // the cursor colour over white
    EXPECT_EQ(at(150, 27), kBlack ^ 0x0A1EF0 ^ kWhite);
    hideTrack(f.st);
    renderer.render(canvas, f.model, f.st);
    EXPECT_EQ(at(150, 10), kWhite);
    EXPECT_EQ(at(150, 27), kBlack);
}

// Every change reaches the image, and a partial update leaves it exactly as a full redraw would.
TEST_F(WaveformRendererTest, RenderRedrawsOnlyWhatChanged) {
    f.settings.gridShow = 1;
    f.settings.timeScale = 1;
    f.settings.showRemarks = 1;
    f.buffer.setKeepRemarks(true);
    f.setRecord(1000, [](std::uint32_t i) { return static_cast<std::uint8_t>(i / 7); });
    lay(128);
    const struct {
        const char* what;
        std::function<void()> change;
        bool full;
        bool drew;
    } steps[] = {
        {"first", [] {}, true, true},
        {"nothing", [] {}, false, false},
        {"samples", [&] { f.buffer.setSample(50, f.buffer.getSample(50) ^ 3); }, false, true},
        {"selection", [&] { setSelection(f.model, 20, 60); }, false, true},
        {"selection grows", [&] { setSelection(f.model, 20, 70); }, false, true},
        {"selection hidden", [&] { f.view.selShown = 0; }, false, true},
        {"track", [&] { showTrack(f.st, 120); }, false, true},
        {"samples under track", [&] { f.buffer.setSample(30, f.buffer.getSample(30) ^ 1); }, false,
         true},
        {"track moves", [&] { showTrack(f.st, 200); }, false, true},
        {"scroll", [&] { f.view.viewStart = 3; }, true, true},
        {"remark", [&] { f.buffer.setRemark(40, "X"); }, true, true},
        {"name", [&] { f.channels[0].name = "SCL"; }, true, true},
        {"zoom",
         [&] {
             f.settings.zoom = 1;
             relayout(f.st, f.model);
         },
         true, true},
        {"samples zoomed out", [&] { f.buffer.setSample(700, f.buffer.getSample(700) ^ 1); }, false,
         true},
        {"sample out of view", [&] { f.buffer.setSample(32767, f.buffer.getSample(32767) ^ 1); },
         false, false},
        {"view at the buffer's end", [&] { f.view.viewStart = 32700; }, true, true},
        {"last sample", [&] { f.buffer.setSample(32767, f.buffer.getSample(32767) ^ 1); }, false,
         true},
    };
    for (const auto& s : steps) {
        s.change();
        const RenderResult r = renderer.render(canvas, f.model, f.st);
        EXPECT_EQ(r.full, s.full) << s.what;
        EXPECT_EQ(r.drew(), s.drew) << s.what;
        if (!s.full && s.drew && std::string(s.what).rfind("track", 0) != 0) {
            EXPECT_GT(r.columns, 0) << s.what;
            EXPECT_LT(r.columns, canvas.width()) << s.what;
        }
        ImageCanvas fresh(canvas.width(), canvas.height());
        WaveformRenderer other;
        other.paintAll(fresh, f.model, f.st);
        int differing = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                differing += canvas.pixel(x, y) != fresh.pixel(x, y);
        EXPECT_EQ(differing, 0) << s.what;
    }
}

// Whole pictures of a few busy views, kept as digests (see support/image_digest.h); a partial
// update's columns are part of the digest too.
TEST(WaveformRendererPictures, BusyViewsDrawAsBefore) {
    // Channel c toggles about every 2^c samples, with jitter; remarks and markers here and there.
    auto busy = [](test::WaveformFixture& f, std::uint32_t length) {
        std::uint32_t x = 12345;
        std::uint8_t v = 0;
        f.setRecord(length, [&](std::uint32_t) {
            x = x * 1103515245u + 12345u;
            for (unsigned c = 0; c < 8; ++c)
                if (((x >> (8 + c)) & ((1u << c) - 1)) == 0)
                    v ^= static_cast<std::uint8_t>(1u << c);
            return v;
        });
        int k = 0;
        for (std::uint32_t p = 7; p < length; p += length / 23 + 1)
            f.buffer.setRemark(p, k++ % 3 == 1 ? "|" : "ACK 0x5A");
    };
    struct Scene {
        const char* what;
        std::function<void(test::WaveformFixture&)> setUp;
        std::uint64_t picture;
        std::uint64_t updates;  // the picture after the partial updates below, and their columns
    };
    const Scene scenes[] = {
        {"two pixels a sample, everything shown",
         [&](test::WaveformFixture& f) {
             f.settings.channelCount = 6;
             f.channels[1].viewMark = 1;
             f.channels[3].enabled = 0;
             busy(f, 400);
             f.lay(500, 256, 260);
             setSelection(f.model, 30, 90);
             f.view.triggerPos = 12;
             f.view.cursorPos = 150;
         },
         0x7cc783a48b420096ull, 0xa53970aea917d32full},
        {"one pixel a sample, scrolled, tracking line",
         [&](test::WaveformFixture& f) {
             busy(f, 1000);
             f.lay(500, 128, 300);
             f.view.viewStart = 333;
             setSelection(f.model, 300, 420);
             showTrack(f.st, 260);
         },
         0xb400b22b5262f79aull, 0x2a8cfc1cf42cf1adull},
        {"zoomed out, record ends in view",
         [&](test::WaveformFixture& f) {
             f.settings.gridPoints = 7;
             busy(f, 20000);
             f.lay(500, 1, 240);
             f.view.cursorPos = 4000;
         },
         0xcb75afb9ae8e5c58ull, 0x440ff088e25d542eull},
        {"long record fitted, shared rows",
         [&](test::WaveformFixture& f) {
             f.st.fixedRows = false;
             f.st.rowHeights = {40, 20};
             f.buffer.create(600000);
             busy(f, 600000);
             f.lay(500, 128, 300);
             zoomToFit(f.st, f.model);
             setSelection(f.model, 100000, 250000);
             f.view.cursorPos = 400000;
         },
         0x6a077006b7cb8ad8ull, 0x52442f6684a4db13ull},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.what);
        test::WaveformFixture f;
        f.settings.gridShow = 1;
        f.settings.timeScale = 1;
        f.settings.showRemarks = 1;
        f.buffer.setKeepRemarks(true);
        s.setUp(f);
        ImageCanvas canvas(f.st.clientWidth, imageHeight(f.st));
        canvas.recordTexts = true;
        WaveformRenderer renderer;
        renderer.paintAll(canvas, f.model, f.st);
        EXPECT_EQ(test::imageDigest(canvas), s.picture) << std::hex << test::imageDigest(canvas);
        // Then a sample, the cursor, the selection and the tracking line change.
        const std::uint32_t at = f.view.viewStart + f.st.visibleSamples / 3;
        f.buffer.setSample(at, static_cast<std::uint8_t>(f.buffer.getSample(at) ^ 0x21));
        f.view.cursorPos = at + 5;
        setSelection(f.model, at - 10, at + 40);
        showTrack(f.st, f.st.clientWidth / 2);
        canvas.texts.clear();
        const RenderResult r = renderer.render(canvas, f.model, f.st);
        const std::uint64_t updates = test::imageDigest(
            canvas, static_cast<std::uint64_t>(r.full) << 40 | std::uint64_t(r.columns) << 1 |
                        static_cast<std::uint64_t>(r.trackMoved));
        EXPECT_EQ(updates, s.updates) << std::hex << updates;
    }
}

TEST_F(WaveformRendererTest, EmptyOrTinyViewsDrawSafely) {
    lay(128);
    f.buffer.release();
    paint();  // no storage: background and names only
    EXPECT_EQ(at(150, 27), kWhite);
    ImageCanvas tiny(0, 0);
    f.lay(10, 1024, 4);
    renderer.render(tiny, f.model, f.st);
    SUCCEED();
}

}  // namespace
}  // namespace zf
