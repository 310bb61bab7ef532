#include "logic/ui/waveform_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "capture/capture_file.h"
#include "gui_app.h"
#include "platform/ui/qt_platform.h"
#include "session/capture_documents.h"
#include "session/workbench.h"
#include "temp_dir.h"

namespace zf {
namespace {

struct WaveformFixture {
    test::TempDir dir;
    QtPlatform platform;
    Workbench wb{platform, pathsFor(dir.path())};
    WaveformFixture() {
        test::guiApp();
        wb.startUp();
        wb.settings.channelCount = 2;
        for (std::uint32_t i = 0; i < 4000; ++i) wb.logicBuffer.setSample(i, (i / 10) & 1);
        wb.logicBuffer.extendLast(4000);
        wb.logicBuffer.setRecordLength(4000);
    }
    ~WaveformFixture() { wb.shutDown(false); }
};

TEST(WaveformWidget, DrawsTheCaptureTraces) {
    WaveformFixture f;
    WaveformWidget view(f.wb);
    view.resize(600, 200);
    view.show();
    const QImage shot = view.grab().toImage();
    // C1 toggles every 10 samples at one pixel per sample: both of its levels show in row 0.
    const int y0 = kImageTop;
    int high = 0, low = 0;
    for (int x = kPlotLeft; x < 300; ++x) {
        high += shot.pixelColor(x, y0 + kHighLevelY) == Qt::black;
        low += shot.pixelColor(x, y0 + rowHeight(view.state(), 0) - 3) == Qt::black;
    }
    EXPECT_GT(high, 50);
    EXPECT_GT(low, 50);
}

TEST(WaveformWidget, KeysScrollAndZoom) {
    WaveformFixture f;
    WaveformWidget view(f.wb);
    view.resize(600, 200);
    view.show();
    view.setFocus();
    const std::uint32_t zoom = f.wb.settings.zoom;
    QTest::keyClick(&view, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_GT(f.wb.settings.zoom, zoom);
    QTest::keyClick(&view, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(f.wb.settings.zoom, zoom);
    const std::uint32_t start = f.wb.viewState.viewStart;
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_GT(f.wb.viewState.viewStart, start);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(f.wb.viewState.viewStart, 0u);
}

void sendWheel(QWidget& w, QPointF at, QPoint delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWheelEvent e(at, w.mapToGlobal(at), QPoint(), delta, Qt::NoButton, mods, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(&w, &e);
}

TEST(WaveformWidget, WheelZoomsAtThePointerAndScrollsWithShiftOrSideways) {
    WaveformFixture f;
    for (std::uint32_t i = 0; i < 32768; ++i) f.wb.logicBuffer.setSample(i, (i / 10) & 1);
    f.wb.logicBuffer.setRecordLength(32768);
    f.wb.settings.zoom = 128;
    WaveformWidget view(f.wb);
    view.resize(600, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    f.wb.viewState.viewStart = 5000;
    view.doLayout();
    const ViewState& v = f.wb.viewState;
    const std::uint32_t under = sampleAt(v, 128, 300);

    sendWheel(view, QPointF(300, 50), QPoint(0, 120));
    EXPECT_EQ(f.wb.settings.zoom, 160u);
    EXPECT_NEAR(sampleAt(v, f.wb.settings.zoom, 300), under, 1);
    sendWheel(view, QPointF(300, 50), QPoint(0, -240));
    EXPECT_EQ(f.wb.settings.zoom, 96u);
    EXPECT_NEAR(sampleAt(v, f.wb.settings.zoom, 300), under, 2);
    EXPECT_EQ(view.state().visibleSamples, v.visibleSamples);

    // Shift+wheel and the sideways wheel scroll by an eighth of the width; the zoom stays.
    const std::uint32_t start = v.viewStart;
    const std::uint32_t share = view.state().visibleSamples / kWheelScrollShare;
    sendWheel(view, QPointF(300, 50), QPoint(0, -120), Qt::ShiftModifier);
    EXPECT_EQ(v.viewStart, start + share);
    sendWheel(view, QPointF(300, 50), QPoint(120, 0));
    EXPECT_EQ(v.viewStart, start);
    EXPECT_EQ(f.wb.settings.zoom, 96u);
}

TEST(WaveformWidget, CtrlZeroFitsTheRecordAndSelectionFillsTheView) {
    WaveformFixture f;
    f.wb.settings.zoom = 1024;
    WaveformWidget view(f.wb);
    view.resize(600, 200);
    view.show();
    view.setFocus();
    f.wb.viewState.viewStart = 3000;
    view.doLayout();
    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(f.wb.viewState.viewStart, 0u);
    EXPECT_EQ(f.wb.settings.zoom, fitZoom(view.state().plotWidth, 4000));
    EXPECT_GE(view.state().visibleSamples, 4000u);
    EXPECT_FALSE(view.findChild<QScrollBar*>()->isVisible());

    WaveformModel model = logicWaveformModel(f.wb);
    setSelection(model, 1000, 1200);
    view.zoomToSelection();
    EXPECT_LE(f.wb.viewState.viewStart, 1000u);
    EXPECT_GE(f.wb.viewState.viewStart + view.state().visibleSamples, 1200u);
    EXPECT_LT(view.state().visibleSamples, 1200u * 2);
}

TEST(WaveformWidget, RowsFillTheViewAndAreResizedByDraggingTheirEdge) {
    WaveformFixture f;  // two channels
    WaveformWidget view(f.wb);
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const WaveformState& st = view.state();
    EXPECT_GT(rowHeight(st, 0), kRowHeight);  // more than the fixed 30 pixels
    EXPECT_EQ(rowHeight(st, 0), rowHeight(st, 1));
    EXPECT_LE(rowHeight(st, 0), kMaxRowHeight);

    const int h = rowHeight(st, 0);
    const int edge = kImageTop + rowTop(st, 1);
    QTest::mouseMove(&view, QPoint(8, edge));
    EXPECT_EQ(view.cursor().shape(), Qt::SizeVerCursor);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(8, edge));
    QMouseEvent move(QEvent::MouseMove, QPointF(8, edge - 30), view.mapToGlobal(QPointF(8, edge - 30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(8, edge - 30));
    EXPECT_EQ(rowHeight(st, 0), h - 30);
    EXPECT_EQ(st.rowHeights[0], h - 30);
    EXPECT_EQ(f.wb.channels[0].viewMark, 0u);  // the press did not toggle the mark

    // The picture follows: channel 2's low level now lies 30 pixels higher.
    const QImage shot = view.grab().toImage();
    const int low1 = kImageTop + rowTop(st, 1) + rowHeight(st, 1) - 3;
    EXPECT_EQ(shot.pixelColor(300, low1), Qt::black);
}

// A capture of millions of samples saved to a file and opened as the window does: Ctrl+0 shows
// it whole, the wheel zooms in about the pointer down to single samples, the bar scrolls it.
TEST(WaveformWidget, OpensALongCaptureFitsItAndZoomsAtThePointer) {
    constexpr std::uint32_t kLength = 4'000'000;
    WaveformFixture f;
    SampleBuffer& buf = f.wb.logicBuffer;
    ASSERT_EQ(buf.grow(kLength), BufferResult::Done);
    for (std::uint32_t i = 0; i < kLength; ++i)
        buf.setSample(i, static_cast<std::uint8_t>((i / 1000 & 1) | (i / 333'333 & 1) << 1));
    buf.setRecordLength(kLength);
    const std::string file = f.dir.path() + "/long.rvd";
    ASSERT_EQ(saveCapture(f.wb, CaptureKind::Logic, file, CaptureFormat::Native), 0);
    // Back to an ordinary buffer, then open the file.
    buf.create(32768);
    buf.setRecordLength(100);
    ASSERT_EQ(openCaptureFile(f.wb, CaptureKind::Logic, file), 0);
    ASSERT_GE(buf.recordLength(), kLength - 1000);  // stored up to its last change
    const std::uint32_t length = buf.recordLength();

    f.wb.settings.zoom = 128;
    WaveformWidget view(f.wb);
    view.resize(1200, 240);
    view.show();
    view.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.captureChanged();
    const ViewState& v = f.wb.viewState;
    QScrollBar* bar = view.findChild<QScrollBar*>();
    EXPECT_TRUE(bar->isVisible());

    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(v.viewStart, 0u);
    EXPECT_EQ(f.wb.settings.zoom, kMinZoom);  // the stored field's least; the view goes finer
    EXPECT_GE(view.state().visibleSamples, length);
    EXPECT_LT(view.state().visibleSamples, length + length / 100);
    EXPECT_FALSE(bar->isVisible());
    // The trace of C2 (a slow square wave) shows both levels across the plot.
    const QImage whole = view.grab().toImage();
    int high = 0, low = 0;
    const int top = kImageTop + rowTop(view.state(), 1);
    for (int x = kPlotLeft; x < kPlotLeft + static_cast<int>(view.state().plotWidth); ++x) {
        high += whole.pixelColor(x, top + kHighLevelY) == Qt::black;
        low += whole.pixelColor(x, top + rowHeight(view.state(), 1) - 3) == Qt::black;
    }
    EXPECT_GT(high, 100);
    EXPECT_GT(low, 100);

    // Wheel in at x = 700: the sample under the pointer stays there (within a pixel's worth).
    const int x = 700;
    const double under = sampleAt(v, viewZoom(ViewOptions(f.wb.settings), v), x);
    for (int notch = 0; notch < 60 && f.wb.settings.zoom < kMaxZoom; ++notch) {
        const double perPixel = samplesAcross(viewZoom(ViewOptions(f.wb.settings), v), 1) + 1.0;
        sendWheel(view, QPointF(x, 50), QPoint(0, 120));
        EXPECT_NEAR(sampleAt(v, viewZoom(ViewOptions(f.wb.settings), v), x), under, perPixel);
    }
    EXPECT_EQ(f.wb.settings.zoom, kMaxZoom);
    EXPECT_NEAR(sampleAt(v, kMaxZoom, x), under, 1.0);
    EXPECT_TRUE(bar->isVisible());
    // The bar's units are at most a pixel, and its end is the record's end.
    EXPECT_LE(view.state().scrollStep, 1u);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_GE(std::uint64_t{v.viewStart} + view.state().visibleSamples, length);
    bar->setSliderPosition(bar->maximum() / 2);
    bar->triggerAction(QAbstractSlider::SliderMove);
    EXPECT_NEAR(v.viewStart, length / 2.0, length / 100.0);
    // A click beside the thumb pages by the visible width.
    const std::uint32_t before = v.viewStart;
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_NEAR(v.viewStart - before, view.state().visibleSamples, 2.0);
    // Out again, as far as the wheel goes: the whole record.
    for (int notch = 0; notch < 80; ++notch) sendWheel(view, QPointF(x, 50), QPoint(0, -120));
    EXPECT_EQ(v.viewStart, 0u);
    EXPECT_GE(view.state().visibleSamples, length);
}

}  // namespace
}  // namespace zf
