#include "logic/ui/waveform_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/ui/qt_platform.h"
#include "app/workbench.h"
#include "gui_app.h"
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
        wb.logicBuffer.recordLength = 4000;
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
        low += shot.pixelColor(x, y0 + kLowLevelY) == Qt::black;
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

}  // namespace
}  // namespace zf
