// The Probe, Generator and Emulator panels on a workbench with the simulated controller: their
// timers follow activate(on), and what the user does reaches the controller and comes back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "device/device_protocol.h"
#include "device/sim/sim_controller.h"
#include "gui_app.h"
#include "instruments/ui/emulator_panel.h"
#include "instruments/ui/emulator_setup_dialog.h"
#include "instruments/ui/generator_panel.h"
#include "instruments/ui/probe_panel.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

// A workbench on the simulated controller (options() sets simulate) over its own temporary
// directory, collecting what panels send to their status and indicator sinks. dir and ui come
// before wb so they are built first and outlive it.
struct Bench {
    test::TempDir dir;
    RecorderPlatform ui;
    Workbench wb;
    std::vector<std::string> status;
    std::vector<bool> indicator;

    // options() is static so the initializer can call it before any member exists.
    explicit Bench(bool connect) : wb(ui, pathsFor(dir.path()), options()) {
        test::guiApp();
        wb.startUp();
        if (connect) {
            EXPECT_EQ(wb.openController(false), 0);
        }
        ui.messages.clear();  // the firmware check's, when the carried files are not at hand
    }
    ~Bench() { wb.shutDown(false); }
    static DeviceOptions options() {
        DeviceOptions o;
        o.simulate = true;
        return o;
    }
    // The reference cast throws std::bad_cast if the transport is not the simulator.
    SimController& sim() { return dynamic_cast<SimController&>(*wb.transport); }
    template <typename P>
    void sinks(P& panel) {
        panel.setStatusSink([this](std::string_view t) { status.emplace_back(t); });
        // The requires-expression is checked at compile time, so a panel without setIndicatorSink
        // still compiles with this helper and just gets no indicator sink.
        if constexpr (requires { panel.setIndicatorSink([](bool) {}); })
            panel.setIndicatorSink([this](bool on) { indicator.push_back(on); });
    }
};

// Every panel's timer follows activate(on), repeated calls included, with or without a
// controller.
TEST(InstrumentPanels, TimersStartAndStopWithActivate) {
    for (bool connect : {true, false}) {
        SCOPED_TRACE(connect ? "connected" : "no controller");
        Bench b(connect);
        ProbePanel probe(b.wb, b.ui);
        GeneratorPanel generator(b.wb, b.ui);
        EXPECT_FALSE(probe.timerActive());
        EXPECT_FALSE(generator.timerActive());
        // Repeated values check that a second activate with the same value leaves the timer as it
        // is.
        for (bool on : {true, true, false, false, true, false}) {
            probe.activate(on);
            generator.activate(on);
            EXPECT_EQ(probe.timerActive(), on);
            EXPECT_EQ(generator.timerActive(), on);
        }
        EXPECT_EQ(probe.timer()->interval(), 20);
        EXPECT_EQ(generator.timer()->interval(), 100);
    }
}

TEST(ProbePanel, APinSetShowsOnItsInput) {
    Bench b(true);
    ProbePanel panel(b.wb, b.ui);
    b.sinks(panel);
    panel.activate(true);
    EXPECT_EQ(b.status, std::vector<std::string>{"Probe"});
    // Every out box starts checked, and pin 10 has no In box, so inBox returns null for it.
    for (int pin = 0; pin < kProbePins; ++pin) EXPECT_TRUE(panel.outBox(pin)->isChecked());
    EXPECT_EQ(panel.inBox(10), nullptr);

    // Clicking out box 3 drives the simulated pin low and, with the panel active, In box 3 reads
    // it back low while pins 4 and 15 stay high.
    panel.outBox(3)->click();
    EXPECT_FALSE(b.sim().pinLevel(3));
    EXPECT_FALSE(panel.inBox(3)->isChecked());
    EXPECT_TRUE(panel.inBox(4)->isChecked());
    EXPECT_TRUE(panel.inBox(15)->isChecked());
    panel.outBox(15)->click();
    EXPECT_FALSE(panel.inBox(15)->isChecked());
    panel.outBox(3)->click();
    EXPECT_TRUE(panel.inBox(3)->isChecked());

    // A key toggles its pin and the box follows.
    QTest::keyClick(&panel, Qt::Key_C);
    EXPECT_FALSE(b.sim().pinLevel(12));
    EXPECT_FALSE(panel.outBox(12)->isChecked());
    // Keypad * changes more than one pin: pin 12 goes back high and pin 0 goes low, and the out
    // boxes follow.
    QTest::keyClick(&panel, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_TRUE(b.sim().pinLevel(12));
    EXPECT_FALSE(b.sim().pinLevel(0));
    EXPECT_FALSE(panel.outBox(0)->isChecked());

    // The timer reads the voltages; stopping clears them and the In boxes.
    QTest::qWait(80);
    EXPECT_FALSE(panel.measureField(0)->text().isEmpty());
    panel.activate(false);
    EXPECT_TRUE(panel.measureField(0)->text().isEmpty());
    EXPECT_FALSE(panel.inBox(4)->isChecked());
}

TEST(ProbePanel, SupplyListsSendTheirChoice) {
    Bench b(true);
    b.wb.settings.targetVcc = 3300;
    ProbePanel panel(b.wb, b.ui);
    EXPECT_EQ(panel.vccList()->count(), 13);
    // 3300 mV has no entry of its own among the 13 and shows as 3.25V.
    EXPECT_EQ(panel.vccList()->currentText(), "3.25V");
    EXPECT_EQ(panel.vppList()->currentText(), "0.00V");
    panel.activate(true);
    panel.vccList()->setCurrentIndex(4);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // test emits it; entry 4 sends 3000 mV and also stores it in the settings.
    emit panel.vccList()->activated(4);
    EXPECT_EQ(b.wb.settings.targetVcc, 3000u);
    EXPECT_EQ(b.sim().vccMillivolts(), 3000);
    emit panel.vppList()->activated(2);
    EXPECT_EQ(b.sim().vppValue(), 10000);
    panel.activate(false);
}

TEST(GeneratorPanel, ChoosingAnEntrySendsItsClock) {
    Bench b(true);
    b.wb.settings.generatorPattern = 30;
    GeneratorPanel panel(b.wb, b.ui);
    b.sinks(panel);
    // Pattern 30 is past the last of the 25 entries, so the panel selects row 24 and writes 24
    // back to the settings.
    ASSERT_EQ(panel.list()->count(), 25);
    EXPECT_EQ(panel.list()->currentRow(), 24);
    EXPECT_EQ(b.wb.settings.generatorPattern, 24u);
    EXPECT_EQ(panel.list()->item(9)->text(), "  1 KHz");
    EXPECT_EQ(b.sim().generatorHz(), 0u);  // nothing is sent before the tab is shown

    // Choosing a row sends its clock at once, 1 kHz for row 9, and starts the panel's timer.
    panel.list()->setCurrentRow(9);
    EXPECT_EQ(b.sim().generatorHz(), 1000u);
    EXPECT_TRUE(panel.timerActive());
    EXPECT_EQ(b.status.back(), "Generator...");
    panel.activate(false);
    EXPECT_EQ(b.status.back(), "");
    EXPECT_EQ(b.indicator.back(), false);

    panel.list()->setCurrentRow(0);  // "Off": the clock stops, the panel stays stopped
    EXPECT_EQ(b.sim().generatorHz(), 0u);
    EXPECT_FALSE(panel.timerActive());
}

TEST(EmulatorPanel, ModeListConfigureAndSet) {
    Bench b(true);
    EmulatorPanel panel(b.wb, b.ui);
    b.sinks(panel);
    EXPECT_EQ(panel.modeList()->count(), 3);
    EXPECT_EQ(panel.modeList()->currentRow(), 0);
    EXPECT_FALSE(panel.configureButton()->isEnabled());
    EXPECT_FALSE(panel.onConfigure());  // "Configure" does nothing while "Off" is selected

    panel.modeList()->setCurrentRow(1);
    EXPECT_TRUE(panel.configureButton()->isEnabled());
    // setupRunner takes the place of running the setup dialog: it gets the dialog as a QWidget,
    // drives it, and its return value is taken as the dialog's outcome.
    panel.setupRunner = [](QWidget* w) {
        auto* dialog = static_cast<EmulatorSetupDialog*>(w);
        EXPECT_TRUE(dialog->baudButton(0)->isChecked());  // the new record's 600 bit/s
        EXPECT_FALSE(dialog->definedBaud()->isEnabled());
        dialog->baudButton(kSetupBaudDefine)->click();
        EXPECT_TRUE(dialog->definedBaud()->isEnabled());
        dialog->definedBaud()->setText("250000");
        dialog->parityButton(2)->setChecked(true);
        dialog->txdRxd()->setChecked(true);
        dialog->accept();
        return true;
    };
    ASSERT_TRUE(panel.onConfigure());
    EXPECT_EQ(panel.model().record().baudRate, 250000u);
    EXPECT_EQ(panel.model().record().parity, 2);
    // Parity 2 and the checked TxD/RxD box give lineFlags 0x21.
    EXPECT_EQ(panel.model().record().lineFlags, 0x21);

    panel.setModeButton()->click();
    // Set Mode writes the record into the simulator's memory area 3; bytes 8 to 10 hold the rate
    // low byte first, 250000 = 0x03D090 stored as 0x90, 0xD0, 0x03.
    const auto& area = *b.sim().memoryArea(3);
    EXPECT_EQ(area[0], 'H');
    EXPECT_EQ(area[2], kEmulatorUart);
    EXPECT_EQ(area[8] | area[9] << 8 | area[10] << 16, 250000);
    EXPECT_EQ(b.ui.messageTexts(), std::vector<std::string>{});

    panel.activate(true);
    panel.activate(false);
    EXPECT_EQ(b.status, (std::vector<std::string>{"Emulator...", ""}));

    // A new panel (next start) finds the mode in "default.emu" and on the controller.
    EmulatorPanel next(b.wb, b.ui);
    EXPECT_EQ(next.modeList()->currentRow(), 1);
    EXPECT_EQ(next.model().record().baudRate, 250000u);
}

// Without the module file, the generated stand-in goes to the simulator only: a real
// controller must never receive made-up code.
TEST(EmulatorPanel, OnlyTheSimulatorGetsTheGeneratedModule) {
    test::guiApp();
    for (bool simulate : {true, false}) {
        SCOPED_TRACE(simulate ? "simulator" : "real controller");
        test::TempDir dir;
        RecorderPlatform ui;
        DeviceOptions o;
        o.simulate = simulate;
        // Each pass builds its own workbench, since simulate is passed to the workbench's
        // constructor.
        Workbench wb(ui, pathsFor(dir.path()), o);
        wb.startUp();
        EmulatorPanel panel(wb, ui);
        EXPECT_EQ(panel.model().module().empty(), !simulate);
        wb.shutDown(false);
    }
}

TEST(EmulatorSetupDialog, OpensOnTheRecordsChoices) {
    test::guiApp();
    EmulatorRecord r = makeNewEmulatorRecord();
    // A rate of 7 is raised to 600 when the dialog opens, so the first baud button is checked and
    // the defined field shows 600.
    r.baudRate = 7;
    {
        EmulatorSetupDialog dialog(r);
        EXPECT_TRUE(dialog.baudButton(0)->isChecked());
        EXPECT_EQ(dialog.definedBaud()->text(), "600");
        EXPECT_TRUE(dialog.dataBitsButton(3)->isChecked());
        EXPECT_TRUE(dialog.stopBitsButton(0)->isChecked());
        EXPECT_EQ(dialog.vccList()->currentText(), "5.00V");
        dialog.baudButton(3)->click();
        EXPECT_EQ(dialog.definedBaud()->text(), "9600");
        // Cancel keeps the 600 written on opening; the 9600 chosen with button 3 does not reach
        // the record.
        dialog.reject();
    }
    EXPECT_EQ(r.baudRate, 600u);  // raised on opening; Cancel keeps the rest

    r.baudRate = 250000;
    // 250000 matches no baud button, so the defined choice is checked and its field enabled.
    r.lineFlags = 0x21;
    EmulatorSetupDialog dialog(r);
    EXPECT_TRUE(dialog.baudButton(kSetupBaudDefine)->isChecked());
    EXPECT_TRUE(dialog.definedBaud()->isEnabled());
    EXPECT_EQ(dialog.definedBaud()->text(), "250000");
    dialog.txdRxd()->setChecked(false);
    // Clearing TxD/RxD turns lineFlags 0x21 into 0x11 on accept, and the rate stays.
    dialog.accept();
    EXPECT_EQ(r.lineFlags, 0x11);
    EXPECT_EQ(r.baudRate, 250000u);
}

}  // namespace
}  // namespace zf
