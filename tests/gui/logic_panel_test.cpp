/*
 * Tests the logic panel inside a MainShell built on a ShellFixture workbench, driving its widgets,
 * keys and menu commands through QTest and checking widget text against workbench state. The panel
 * writes list choices into f.wb.settings and reads selection and cursor from f.wb.viewState, so
 * each test sets those fields before the refresh or show call that reads them. The last test
 * builds two separate workbenches, each on its own QtPlatform and temp directory, whose only link
 * is the system clipboard.
 */
#include "logic/ui/logic_panel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "device/device_protocol.h"
#include "device/sim/sim_controller.h"
#include "logic/ui/waveform_widget.h"
#include "logic/waveform_geometry.h"
#include "platform/ui/qt_platform.h"
#include "shell/ui/main_shell.h"
#include "shell_fixture.h"

namespace zf {
namespace {

using test::ShellFixture;

TEST(LogicPanel, ListsFollowTheSettingsAndTheModeTable) {
    ShellFixture f(false, kModeLogic);
    f.wb.settings.logicRate = 1500000;  // nearest entry: 2.0 MHz (ties go to the earlier one)
    MainShell shell(f.wb, f.ui);
    LogicPanel& p = *shell.logicPanel();
    // refreshLists rebuilds the combo boxes from settings and the mode table; the expected nine
    // rates run down to 10.0 kHz at index 8.
    p.refreshLists();
    EXPECT_EQ(p.clockList()->count(), 9);
    EXPECT_EQ(p.clockList()->currentText(), "2.0 MHz");
    EXPECT_EQ(p.clockList()->itemText(8), "10.0 kHz");
    EXPECT_FALSE(p.modeList()->isEnabled());

    // Picking an entry writes its rate into settings at once; index 4 must map to 200000 Hz.
    p.clockList()->setCurrentIndex(4);
    EXPECT_EQ(f.wb.settings.logicRate, 200000u);
    p.triggerList()->setCurrentIndex(1);
    EXPECT_EQ(f.wb.settings.logicTrigger, 1u);

    // A non-empty selection is set first, so the empty measure label in Delta mode shows the mode
    // blanks it, not a missing selection.
    f.wb.viewState.selStart = 100;
    f.wb.viewState.selEnd = 350;
    p.modeList()->setCurrentIndex(2);  // Delta: no clock, no trigger, nothing to measure
    EXPECT_FALSE(p.clockList()->isEnabled());
    EXPECT_FALSE(p.triggerList()->isEnabled());
    EXPECT_TRUE(p.measureLabel()->text().isEmpty());
    p.modeList()->setCurrentIndex(0);
    EXPECT_TRUE(p.clockList()->isEnabled());
    EXPECT_TRUE(p.triggerList()->isEnabled());
}

TEST(LogicPanel, MeasurementCyclesOnClick) {
    ShellFixture f(false, kModeLogic);
    f.wb.settings.logicRate = 1000000;
    f.wb.settings.captureMode = 0;
    MainShell shell(f.wb, f.ui);
    LogicPanel& p = *shell.logicPanel();
    p.refreshLists();
    f.wb.viewState.selStart = 100;
    f.wb.viewState.selEnd = 350;
    // The selection is 350 - 100 = 250 samples; at 1 MHz that is 250 us, 1 / 250 us = 4000 Hz, and
    // a count of 250.
    p.showMeasure();
    const struct {
        const char* label;
        const char* value;
    } expected[] = {{"Time", "250.00 us"}, {"Freq", "4000.00 Hz"}, {"Pnt", "250"}, {"Time", "250.00 us"}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // The first entry is checked before any click; the fourth repeats the first, so three
        // clicks bring the cycle back to Time.
        if (i > 0) QTest::mouseClick(p.displayButton(), Qt::LeftButton);
        EXPECT_EQ(p.displayButton()->text(), expected[i].label);
        EXPECT_EQ(p.measureLabel()->text(), expected[i].value);
    }
}

TEST(LogicPanel, PositionBoxMovesTheCursorWithinTheRecord) {
    ShellFixture f(false, kModeLogic);
    MainShell shell(f.wb, f.ui);
    LogicPanel& p = *shell.logicPanel();
    f.wb.logicBuffer.setRecordLength(5000);
    p.refreshView();
    // 999999 lies far past the 5000-sample record, so Go must clamp the cursor to 5000, the record
    // length itself, and rewrite the box to match.
    p.positionBox()->setText("999999");
    QTest::mouseClick(p.goButton(), Qt::LeftButton);
    EXPECT_EQ(f.wb.viewState.cursorPos, 5000u);
    EXPECT_EQ(p.positionBox()->text(), "5000");
    EXPECT_LE(f.wb.viewState.viewStart, f.wb.viewState.maxStart);
}

TEST(LogicPanel, CtrlKeysRecordAndPlay) {
    ShellFixture f(true, kModeLogic);
    MainShell shell(f.wb, f.ui);
    LogicPanel& p = *shell.logicPanel();
    // A one-sample record makes any length growth after Ctrl+R proof that a recording ran.
    f.wb.logicBuffer.setRecordLength(1);
    QTest::keyClick(p.waveform(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_GT(f.wb.logicBuffer.recordLength(), 1u);
    EXPECT_EQ(p.lengthLabel()->text().toUInt(), f.wb.logicBuffer.recordLength());

    QTest::keyClick(p.waveform(), Qt::Key_P, Qt::ControlModifier);
    // Exactly one message must appear, with no other dialog text besides it.
    EXPECT_EQ(f.ui.messageTexts(), std::vector<std::string>{"Function not supported, sorry!"});
}

TEST(LogicPanel, ZoomAndNewCommands) {
    ShellFixture f(false, kModeLogic);
    MainShell shell(f.wb, f.ui);
    const struct {
        int id;
        std::uint32_t zoom;
    } zooms[] = {{kCmdZoomMin, 1}, {kCmdZoom100, 256}, {kCmdZoomMax, kMaxZoom}};
    for (const auto& z : zooms) {
        EXPECT_EQ(shell.runMenuCommand(z.id), DispatchResult::Done);
        EXPECT_EQ(f.wb.settings.zoom, z.zoom);
    }
    // Fit shows the whole record; View Selection fills the view with the selection.
    shell.resize(1000, 700);
    // The window must be shown and exposed so the waveform has a real width; Fit and View
    // Selection size visibleSamples from it.
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    f.wb.logicBuffer.setRecordLength(20000);
    shell.logicPanel()->refreshView();
    EXPECT_EQ(shell.runMenuCommand(kCmdZoomFit), DispatchResult::Done);
    EXPECT_EQ(f.wb.viewState.viewStart, 0u);
    EXPECT_GE(f.wb.viewState.visibleSamples, 20000u);
    f.wb.viewState.selStart = 5000;
    f.wb.viewState.selEnd = 5100;
    f.wb.viewState.selShown = 1;
    EXPECT_EQ(shell.runMenuCommand(kCmdViewSelection), DispatchResult::Done);
    EXPECT_LE(f.wb.viewState.viewStart, 5000u);
    EXPECT_GE(f.wb.viewState.viewStart + f.wb.viewState.visibleSamples, 5100u);
    // The selection spans 100 samples, so a view under 300 shows the command zoomed in rather than
    // leaving the whole record visible.
    EXPECT_LT(f.wb.viewState.visibleSamples, 300u);
    f.wb.logicBuffer.setRecordLength(300);
    EXPECT_EQ(shell.runMenuCommand(kCmdNew), DispatchResult::Done);
    EXPECT_EQ(shell.logicPanel()->lengthLabel()->text().toUInt(), f.wb.logicBuffer.recordLength());
}

TEST(LogicPanel, UnpluggingTheControllerClosesThePort) {
    ShellFixture f(true, kModeLogic);
    MainShell shell(f.wb, f.ui);
    auto* sim = dynamic_cast<SimController*>(f.wb.transport.get());
    ASSERT_NE(sim, nullptr);
    // This first poll takes up the device count from start-up, so the poll after the unplug sees
    // only that change.
    f.wb.device->pollDeviceChange();  // settle the count seen at start
    sim->setFault(SimFault::Unplug);
    ASSERT_TRUE(f.wb.device->pollDeviceChange());
    // The shell reacts only when deviceChanged is called after a poll reports a change.
    shell.deviceChanged();
    EXPECT_EQ(shell.statusText(), "Close Port");
    EXPECT_FALSE(shell.panelActive(kModeLogic));

    sim->clearFaults();
    ASSERT_TRUE(f.wb.device->pollDeviceChange());
    shell.deviceChanged();
    EXPECT_EQ(shell.statusText(), "Found new Port");
    EXPECT_NE(f.wb.device->linkState, LinkClosed);
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// Two windows, each with its own capture, exchange samples through the system clipboard.
TEST(LogicPanel, CopyAndPasteBetweenTwoCapturesThroughTheClipboard) {
    // The GUI application must exist before either QtPlatform is created.
    test::guiApp();
    test::TempDir dirA, dirB;
    QtPlatform platformA, platformB;
    Workbench a(platformA, pathsFor(dirA.path()));
    Workbench b(platformB, pathsFor(dirB.path()));
    for (Workbench* wb : {&a, &b}) {
        wb->startUp();
        wb->settings.activeMode = kModeLogic;
        wb->settings.channelCount = 8;
    }
    // Each sample holds its own index, so copied values show where they came from; the 10..20
    // selection copies samples 10 through 19.
    for (std::uint32_t i = 0; i < 100; ++i) a.logicBuffer.setSample(i, i);
    a.logicBuffer.extendLast(100);
    a.logicBuffer.setRecordLength(100);
    b.logicBuffer.clearAll();
    b.logicBuffer.setRecordLength(200);
    {
        // Each shell lives in its own block and is destroyed before the next is built, so the
        // samples can reach b only through the clipboard.
        MainShell shellA(a, platformA);
        a.viewState.selStart = 10;
        a.viewState.selEnd = 20;
        a.viewState.selShown = 1;
        QTest::keyClick(shellA.logicPanel()->waveform(), Qt::Key_C, Qt::ControlModifier);
    }
    {
        MainShell shellB(b, platformB);
        b.viewState.cursorPos = 50;
        EXPECT_EQ(shellB.runMenuCommand(kCmdPaste), DispatchResult::Done);
    }
    // Pasting at cursor 50 must place the ten copied values 10..19 at 50..59.
    for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(b.logicBuffer.getSample(50 + i), 10 + i) << i;
    // Samples 49 and 60 keep the zero left by clearAll, showing the paste writes exactly ten
    // samples.
    EXPECT_EQ(b.logicBuffer.getSample(49), 0);
    EXPECT_EQ(b.logicBuffer.getSample(60), 0);
    a.shutDown(false);
    b.shutDown(false);
}

}  // namespace
}  // namespace zf
