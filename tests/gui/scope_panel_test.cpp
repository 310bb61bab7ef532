// The Scope page: its 20 ms timer follows activate(on), with and without a controller.
#include "instruments/ui/scope_panel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "device/sim/sim_controller.h"
#include "gui_app.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

// simulate selects the simulated controller through DeviceOptions, and only then is the controller
// opened, which must return 0. Without it no controller is opened.
struct PanelFixture {
    test::TempDir dir;
    RecorderPlatform ui;
    Workbench wb;
    explicit PanelFixture(bool simulate) : wb(ui, pathsFor(dir.path()), options(simulate)) {
        test::guiApp();
        wb.startUp();
        if (simulate) {
            EXPECT_EQ(wb.openController(false), 0);
        }
    }
    ~PanelFixture() { wb.shutDown(false); }
    static DeviceOptions options(bool simulate) {
        DeviceOptions o;
        o.simulate = simulate;
        return o;
    }
};

// Both fixtures run the same checks. Each activate call is made twice to show that repeats leave
// the timer state unchanged, and the button text switches between "Stop" and "Scope" with it.
TEST(ScopePanel, TimerRunsExactlyWhileActive) {
    for (bool simulate : {true, false}) {
        SCOPED_TRACE(simulate);
        PanelFixture f(simulate);
        ScopePanel panel(f.wb, f.ui);
        std::vector<std::string> status;
        panel.setStatusSink([&](std::string_view t) { status.emplace_back(t); });
        std::vector<bool> indicator;
        panel.setIndicatorSink([&](bool on) { indicator.push_back(on); });
        panel.resize(900, 400);

        EXPECT_FALSE(panel.timer().isActive());
        panel.activate(true);
        panel.activate(true);
        EXPECT_TRUE(panel.timer().isActive());
        EXPECT_EQ(panel.timer().interval(), 20);
        EXPECT_EQ(panel.scopeButton()->text(), "Stop");
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(status.back(), "Scope");

        panel.activate(false);
        panel.activate(false);
        EXPECT_FALSE(panel.timer().isActive());
        EXPECT_EQ(panel.scopeButton()->text(), "Scope");
        ASSERT_FALSE(indicator.empty());
        EXPECT_FALSE(indicator.back());
    }
}

// bufferRequest is set before onScope, so the single tick records exactly 400 samples.
TEST(ScopePanel, ScopeButtonRecordsOnTicksAndStopsOnAFailure) {
    PanelFixture f(true);
    ScopePanel panel(f.wb, f.ui);
    panel.resize(900, 400);
    f.wb.settings.bufferRequest = 400;
    ASSERT_TRUE(panel.onScope());
    EXPECT_TRUE(panel.timer().isActive());
    panel.model().timerTick();
    EXPECT_EQ(f.wb.scopeBuffer.recordLength(), 400u);
    EXPECT_FALSE(panel.grab().isNull());  // the view draws the new trace
    f.wb.viewState.cursorPos = 10;
    panel.showVoltage();
    // The label is the sample at the cursor times 22, in mV; a sample of 100 reads "2200 mV".
    EXPECT_EQ(panel.voltageLabel()->text(),
              QString("%1 mV").arg(f.wb.scopeBuffer.getSample(10) * 22u));

    // A broken reply stops the run and its timer.
    dynamic_cast<SimController*>(f.wb.transport.get())->setFault(SimFault::ShortReply);
    // With ShortReply injected, this tick fails, stopping the timer and restoring the button text.
    panel.model().timerTick();
    EXPECT_FALSE(panel.timer().isActive());
    EXPECT_EQ(panel.scopeButton()->text(), "Scope");
}

// Without a controller, both buttons return false and the platform's last message is "Hardware not
// detected!".
TEST(ScopePanel, WithoutAControllerTheButtonsReportFailure) {
    PanelFixture f(false);
    ScopePanel panel(f.wb, f.ui);
    EXPECT_FALSE(panel.onScope());
    EXPECT_FALSE(panel.timer().isActive());
    EXPECT_FALSE(panel.onRecord());
    ASSERT_FALSE(f.ui.messages.empty());
    EXPECT_EQ(f.ui.messages.back().text, "Hardware not detected!");
}

// scopeRate 150000 selects entry 1 of the 7 rates, with entry 0 being "300.0 kHz".
TEST(ScopePanel, ListsShowTheScopeRates) {
    PanelFixture f(false);
    f.wb.settings.scopeRate = 150000;
    ScopePanel panel(f.wb, f.ui);
    EXPECT_EQ(panel.clockList()->count(), 7);
    EXPECT_EQ(panel.clockList()->currentIndex(), 1);
    EXPECT_EQ(panel.clockList()->itemText(0), "300.0 kHz");
    EXPECT_FALSE(panel.modeList()->isEnabled());
    // Changing the trigger list writes the setting at once, with no Ok step.
    panel.triggerList()->setCurrentIndex(2);
    EXPECT_EQ(f.wb.settings.scopeTrigger, 2u);
}

}  // namespace
}  // namespace zf
