/*
 * Drives the main window through its tabs, menus, keys and dialogs, and checks the resulting
 * workbench state, window state and messages. Most tests build a workbench with ShellFixture, or
 * with StartFixture for the deferred start. Each then constructs a MainShell on it and acts
 * through tabs(), commandAction(), runMenuCommand() or openDroppedOrNamed(). Results are read back
 * from the workbench buffers and settings, the shell's accessors, and the messages the recording
 * platform collected. A dialog a command opens is answered by a zero-delay timer queued just
 * before that command. That timer fires inside the dialog's own event loop, so the queueing must
 * come first.
 */
#include "shell/ui/main_shell.h"

#include "logic/ui/logic_panel.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "device/device_protocol.h"
#include "gui_app.h"
#include "instruments/ui/scope_panel.h"
#include "logic/ui/waveform_widget.h"
#include "platform/ui/qt_platform.h"
#include "session/capture_documents.h"
#include "session/workbench.h"
#include "shell_fixture.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

// Returns the shared test application; tests call it before building any widget so a QApplication
// exists.
QApplication& app() { return test::guiApp(); }
using test::ShellFixture;

// Reads the top-level menu bar entries in order, mnemonic ampersands included, which is why
// expected titles read "&File" and not "File".
std::vector<std::string> menuTitles(const MainShell& shell) {
    std::vector<std::string> titles;
    for (QAction* a : shell.menuBar()->actions()) titles.push_back(a->text().toStdString());
    return titles;
}

// Uses the real Qt platform and a temporary directory so the tab choice goes through the settings
// file written at shut-down.
TEST(MainShell, OpensOnTheStoredModeAndKeepsTheSelection) {
    app();
    test::TempDir dir;
    QtPlatform platform;
    Workbench wb(platform, pathsFor(dir.path()));
    wb.startUp();
    // Set after startUp, so the shell reads 3 whatever startUp loaded.
    wb.settings.activeMode = 3;
    {
        // Scoped so the shell is destroyed before wb.shutDown() writes the settings.
        MainShell shell(wb, platform);
        ASSERT_EQ(shell.tabs()->count(), 6);
        EXPECT_EQ(shell.tabs()->tabText(0), "Generator");
        EXPECT_EQ(shell.tabs()->tabText(5), "Log");
        EXPECT_EQ(shell.tabs()->currentIndex(), 3);
        EXPECT_EQ(shell.statusText(), "Scope");
        // Changing the tab writes the new index straight into the settings and the status text.
        shell.tabs()->setCurrentIndex(2);
        EXPECT_EQ(wb.settings.activeMode, 2);
        EXPECT_EQ(shell.statusText(), "Logic");
    }
    wb.shutDown();
    // Zero-initialised, so the 2 read back can only come from the file.
    SettingsRecord back{};
    loadSettings(back, dir.file("zftool.dat"));
    EXPECT_EQ(back.activeMode, 2);
}

TEST(MainShell, AStoredModeOutOfRangeOpensTheLastTab) {
    // Stored mode 9 is past the last of the six tabs, so the shell opens on kModeLog and writes
    // that back into the settings.
    ShellFixture f(false, 9);
    MainShell shell(f.wb, f.ui);
    EXPECT_EQ(shell.tabs()->currentIndex(), kModeLog);
    EXPECT_EQ(f.wb.settings.activeMode, kModeLog);
    EXPECT_EQ(menuTitles(shell),
              (std::vector<std::string>{"&File", "&Edit", "&View", "Tools", "Options", "&Help"}));
}

// The menu bar is rebuilt per tab: Generator has four menus, Logic adds Edit, View and Decoder for
// seven. Only the current tab's panel is active.
TEST(MainShell, SwitchingTabsSwapsMenusAndPanels) {
    ShellFixture f;
    MainShell shell(f.wb, f.ui);
    EXPECT_TRUE(shell.panelActive(kModeGenerator));
    EXPECT_EQ(menuTitles(shell), (std::vector<std::string>{"&File", "Tools", "Options", "&Help"}));

    shell.tabs()->setCurrentIndex(kModeLogic);
    EXPECT_EQ(shell.model().currentTab(), kModeLogic);
    EXPECT_FALSE(shell.panelActive(kModeGenerator));
    EXPECT_TRUE(shell.panelActive(kModeLogic));
    EXPECT_EQ(menuTitles(shell), (std::vector<std::string>{"&File", "&Edit", "&View", "Tools",
                                                           "Decoder", "Options", "&Help"}));
    // Wired commands are enabled with their shortcut; items without an action are disabled and
    // their shortcut only shown.
    struct Case {
        int id;
        bool enabled;
        const char* shortcut;
    };
    // Each case gives a command, whether its action is enabled, and its primary shortcut, with an
    // empty string for none.
    const Case cases[] = {
        {kCmdRecord, true, "F5"},
        {kCmdRun, true, "F7"},
        {kCmdRunFromPoint, true, "F8"},
        {kCmdOpen, true, "Ctrl+O"},
        {kCmdCrop, true, ""},
        {kCmdPrint, false, ""},
        {kCmdRemarks, false, ""},
        // Nothing to undo or redo yet.
        {kCmdUndo, false, "Ctrl+Z"},
        {kCmdRedo, false, "Ctrl+Y"},
    };
    // The id is streamed into each failure so the failing case can be identified.
    for (const Case& c : cases) {
        QAction* a = shell.commandAction(c.id);
        ASSERT_NE(a, nullptr) << c.id;
        EXPECT_EQ(a->isEnabled(), c.enabled) << c.id;
        EXPECT_EQ(a->shortcut().toString().toStdString(), c.shortcut) << c.id;
    }
    // Redo carries two sequences; shortcut() above only returns the first, Ctrl+Y.
    EXPECT_EQ(shell.commandAction(kCmdRedo)->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}));

    shell.tabs()->setCurrentIndex(kModeLog);
    EXPECT_FALSE(shell.panelActive(kModeLogic));
    EXPECT_TRUE(shell.panelActive(kModeLog));
    // Record is not on the Log tab's menus, so no action exists for it there.
    EXPECT_EQ(shell.commandAction(kCmdRecord), nullptr);
    EXPECT_EQ(shell.statusText(), "Log");
}

// Open is offered on the Generator tab but routed as the wrong tab, so it answers with a message.
// Record produces neither a message nor an effect.
TEST(MainShell, CommandsOnTheWrongTabSayWrongTab) {
    ShellFixture f;
    MainShell shell(f.wb, f.ui);
    QAction* open = shell.commandAction(kCmdOpen);
    ASSERT_NE(open, nullptr);
    open->trigger();
    EXPECT_EQ(f.ui.messageTexts(), std::vector<std::string>{"Wrong tab!"});
    EXPECT_TRUE(shell.panelActive(kModeGenerator));  // a refused command never stops the panel
    // Record does nothing on the Generator tab.
    f.ui.messages.clear();
    // runMenuCommand reports NoEffect rather than raising a message for a command with no use on
    // this tab.
    EXPECT_EQ(shell.runMenuCommand(kCmdRecord), DispatchResult::NoEffect);
    EXPECT_TRUE(f.ui.messages.empty());
}

// The record length is first cut to 1, so growing past 1 proves the Record button captured
// something.
TEST(MainShell, RecordFillsTheCaptureAndRunAppendsToTheLog) {
    ShellFixture f(true, kModeLogic);
    MainShell shell(f.wb, f.ui);
    f.wb.logicBuffer.setRecordLength(1);
    QTest::mouseClick(shell.logicPanel()->recordButton(), Qt::LeftButton);
    EXPECT_GT(f.wb.logicBuffer.recordLength(), 1u);
    // The panel's length label holds the same count as plain unsigned text.
    EXPECT_EQ(shell.logicPanel()->lengthLabel()->text().toUInt(), f.wb.logicBuffer.recordLength());
    EXPECT_TRUE(shell.panelActive(kModeLogic));

    QAction* run = shell.commandAction(kCmdRun);
    ASSERT_NE(run, nullptr);
    // With decoderAppend at 0 the second run could replace the text and the size check below would
    // not hold.
    f.wb.settings.decoderAppend = 1;  // "Append new": runs accumulate
    run->trigger();
    EXPECT_FALSE(shell.logText().empty());
    EXPECT_FALSE(shell.logView()->toPlainText().isEmpty());
    // Size after one run; the second run must exceed it.
    const std::size_t once = shell.logText().size();
    run->trigger();
    EXPECT_GT(shell.logText().size(), once);  // appended, not replaced
}

// The window is shown and waited on until active because F5 and F7 are delivered as menu
// shortcuts, which need the active window.
TEST(MainShell, TheMenuShortcutsRecordAndRun) {
    ShellFixture f(true, kModeLogic);
    MainShell shell(f.wb, f.ui);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell));
    f.wb.logicBuffer.setRecordLength(1);
    QTest::keyClick(&shell, Qt::Key_F5);
    EXPECT_GT(f.wb.logicBuffer.recordLength(), 1u);
    QTest::keyClick(&shell, Qt::Key_F7);
    EXPECT_FALSE(shell.logText().empty());
}

// A capture of 100 samples counting up on the Logic tab.
void fillCounterCapture(Workbench& wb) {
    // Eight channels so every bit of a sample byte is a channel. Sample i holds i, so for example
    // sample 42 reads 42 after a reload.
    wb.settings.channelCount = 8;
    for (std::uint32_t i = 0; i < 100; ++i) wb.logicBuffer.setSample(i, i);
    wb.logicBuffer.extendLast(100);
    wb.logicBuffer.setRecordLength(100);
}

// Types newRate into the Resample dialog once it is shown and presses OK.
void answerResample(const char* newRate) {
    // Queued with delay 0: it runs once the command's modal dialog is spinning its own event loop.
    // It finds the dialog through activeModalWidget() and its children by the object names "rate"
    // and "buttons". A failed ASSERT only leaves the lambda. newRate is captured as a pointer, so
    // it must be a literal or otherwise outlive the call.
    QTimer::singleShot(0, [newRate] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        auto* rate = d->findChild<QLineEdit*>(QStringLiteral("rate"));
        ASSERT_NE(rate, nullptr);
        rate->setText(QString::fromLatin1(newRate));
        d->findChild<QDialogButtonBox*>(QStringLiteral("buttons"))
            ->button(QDialogButtonBox::Ok)
            ->click();
    });
}

// Edits run on the Scope tab must change only the scope trace and rate. The Logic capture and rate
// are snapshotted first and compared at the end.
TEST(MainShell, EditCommandsOnTheScopeTabNeverTouchTheLogicCapture) {
    ShellFixture f(false, kModeLogic);
    fillCounterCapture(f.wb);
    f.wb.settings.logicRate = 1000000;
    MainShell shell(f.wb, f.ui);
    EXPECT_EQ(shell.runMenuCommand(kCmdInvert), DispatchResult::Done);
    // ~5u is 0xFFFFFFFA; cast to eight bits that is 0xFA, 250, the inverted sample 5.
    EXPECT_EQ(f.wb.logicBuffer.getSample(5), static_cast<std::uint8_t>(~5u));
    fillCounterCapture(f.wb);
    // Refilled after the invert, then the first 32768 bytes of logic sample data are copied as the
    // reference.
    const std::vector<std::uint8_t> logic(f.wb.logicBuffer.sampleData(),
                                          f.wb.logicBuffer.sampleData() + 32768);

    shell.tabs()->setCurrentIndex(kModeScope);
    SampleBuffer& scope = f.wb.scopeBuffer;
    // Scope ramp: sample i holds i for 200 samples, at 100 kHz.
    for (std::uint32_t i = 0; i < 200; ++i) scope.setSample(i, static_cast<std::uint8_t>(i));
    scope.extendLast(200);
    scope.setRecordLength(200);
    f.wb.settings.scopeRate = 100000;

    // The fills have no channels to set on the scope trace: disabled, and doing nothing.
    for (int id : {kCmdFillClock, kCmdFillCounter}) {
        ASSERT_NE(shell.commandAction(id), nullptr) << id;
        EXPECT_FALSE(shell.commandAction(id)->isEnabled()) << id;
        EXPECT_EQ(shell.runMenuCommand(id), DispatchResult::NoEffect) << id;
    }
    // Crop keeps the selected part of the scope trace.
    f.wb.viewState.selStart = 50;
    f.wb.viewState.selEnd = 150;
    f.wb.viewState.selShown = 1;
    EXPECT_TRUE(shell.commandAction(kCmdCrop)->isEnabled());
    EXPECT_EQ(shell.runMenuCommand(kCmdCrop), DispatchResult::Done);
    EXPECT_EQ(scope.recordLength(), 100u);
    EXPECT_EQ(scope.getSample(0), 50);
    // Resample stretches the scope trace, which then has the new rate; the Clock list follows.
    answerResample("50000");
    EXPECT_EQ(shell.runMenuCommand(kCmdResample), DispatchResult::Done);
    EXPECT_EQ(f.wb.settings.scopeRate, 50000u);
    EXPECT_EQ(scope.recordLength(), 52u);
    EXPECT_EQ(scope.getSample(1), 52);
    // The Scope panel's Clock list is updated to show the new rate as text.
    EXPECT_EQ(shell.scopePanel()->clockList()->currentText(), "50.0 kHz");

    // The Logic capture, its data and its 1 MHz rate are unchanged by all the scope edits.
    EXPECT_EQ(f.wb.logicBuffer.recordLength(), 100u);
    EXPECT_TRUE(std::equal(logic.begin(), logic.end(), f.wb.logicBuffer.sampleData()));
    EXPECT_EQ(f.wb.settings.logicRate, 1000000u);
}

// Same resample on the Logic tab: 1 MHz to 500 kHz. New sample 10 is old sample 20, value 20, and
// the clock list index follows the rate.
TEST(MainShell, ResampleOnTheLogicTabSetsTheRateTheClockListShows) {
    ShellFixture f(false, kModeLogic);
    fillCounterCapture(f.wb);
    f.wb.settings.logicRate = 1000000;
    MainShell shell(f.wb, f.ui);
    answerResample("500000");
    EXPECT_EQ(shell.runMenuCommand(kCmdResample), DispatchResult::Done);
    EXPECT_EQ(f.wb.settings.logicRate, 500000u);
    EXPECT_EQ(f.wb.logicBuffer.recordLength(), 52u);
    EXPECT_EQ(f.wb.logicBuffer.getSample(10), 20);
    EXPECT_EQ(shell.logicPanel()->clockList()->currentIndex(), 3);  // 500000 in the list
}

TEST(MainShell, RecentFileSubmenuOpensTheCapture) {
    ShellFixture f(false, kModeLogic);
    fillCounterCapture(f.wb);
    const std::string path = f.dir.file("counter.rvd");
    // saveCapture returns 0 on success; the capture is then cut to length 1 so the reload is
    // visible.
    ASSERT_EQ(saveCapture(f.wb, CaptureKind::Logic, path, CaptureFormat::Native), 0);
    f.wb.profile.addRecentFile(path);
    f.wb.logicBuffer.setRecordLength(1);
    MainShell shell(f.wb, f.ui);
    QMenu* recent = nullptr;
    // Searches every menu under the menu bar by title; if several match, the last one is kept.
    for (QMenu* m : shell.menuBar()->findChildren<QMenu*>())
        if (m->title() == "Recent File") recent = m;
    ASSERT_NE(recent, nullptr);
    ASSERT_TRUE(recent->isEnabled());
    // Exactly one entry, the recently added path, whose text ends in the file name.
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_TRUE(recent->actions()[0]->text().endsWith("counter.rvd"));
    recent->actions()[0]->trigger();
    EXPECT_EQ(f.wb.logicBuffer.recordLength(), 100u);
    EXPECT_EQ(f.wb.logicBuffer.getSample(42), 42);
}

// A file manager hands the window any capture type the desktop entry names.
TEST(MainShell, ANamedCaptureOpensOnTheTabOfItsKind) {
    // Both captures are saved while the shell is not yet built, then both buffers are cut to
    // length 1.
    ShellFixture f(false, kModeGenerator);
    fillCounterCapture(f.wb);
    for (std::uint32_t i = 0; i < 100; ++i) f.wb.scopeBuffer.setSample(i, 200 - i);
    f.wb.scopeBuffer.extendLast(100);
    f.wb.scopeBuffer.setRecordLength(100);
    const std::string logic = f.dir.file("counter.rvd");
    // The upper-case extension still opens on the Scope tab below.
    const std::string scope = f.dir.file("ramp.RVA");
    ASSERT_EQ(saveCapture(f.wb, CaptureKind::Logic, logic, CaptureFormat::Native), 0);
    ASSERT_EQ(saveCapture(f.wb, CaptureKind::Scope, scope, CaptureFormat::Native), 0);
    f.wb.logicBuffer.setRecordLength(1);
    f.wb.scopeBuffer.setRecordLength(1);
    MainShell shell(f.wb, f.ui);
    // Opening a named capture switches to the tab of its kind. The scope ramp's sample 42 reads
    // 200 - 42 = 158.
    shell.openDroppedOrNamed(scope);
    EXPECT_EQ(shell.tabs()->currentIndex(), kModeScope);
    EXPECT_EQ(f.wb.scopeBuffer.getSample(42), 158);
    shell.openDroppedOrNamed(logic);
    EXPECT_EQ(shell.tabs()->currentIndex(), kModeLogic);
    EXPECT_EQ(f.wb.logicBuffer.recordLength(), 100u);
    EXPECT_TRUE(f.ui.messages.empty());
}

// A stored 300x200 placement is below the minimum size, so the window opens at kMinPlacedWidth by
// kMinPlacedHeight.
TEST(MainShell, PlacementIsWidenedOnOpenAndStoredOnClose) {
    ShellFixture f;
    WindowGeometry stored;
    stored.x = 10;
    stored.y = 20;
    stored.w = 300;
    stored.h = 200;
    f.wb.settings.windowPlacement = placementFromGeometry(stored);
    MainShell shell(f.wb, f.ui);
    EXPECT_EQ(shell.geometry().width(), kMinPlacedWidth);
    EXPECT_EQ(shell.geometry().height(), kMinPlacedHeight);
    // Cleared before closing, so the placement read afterwards must be the one close() stored.
    f.wb.settings.windowPlacement = {};
    shell.close();
    EXPECT_TRUE(shell.model().closed());
    // Closing marks the model closed and stops the current panel.
    EXPECT_FALSE(shell.panelActive(kModeGenerator));
    const WindowGeometry back = geometryFromPlacement(f.wb.settings.windowPlacement);
    EXPECT_EQ(back.w, kMinPlacedWidth);
    EXPECT_EQ(back.h, kMinPlacedHeight);
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// Closes whatever modal dialog the next command opens, as Cancel would.
void cancelNextDialog() {
    // Rejects the dialog only if one is modal when the timer fires; a command with no dialog
    // leaves the timer doing nothing.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
}

// Autorun, header and append are all on, so a run that happens always makes the log longer.
TEST(MainShell, DecoderDialogsAreFollowedByAutorun) {
    // Setup Channels and Decoder Options run the decoder whichever button closed them; Select
    // Type and Configuration only after OK.
    const struct {
        int id;
        bool runs;
    } cases[] = {{kCmdSetupChannels, true},
                 {kCmdDecoderOptions, true},
                 {kCmdSelectType, false},
                 {kCmdDecoderConfiguration, false}};
    ShellFixture f(false, kModeLogic);
    fillCounterCapture(f.wb);
    f.wb.settings.decoderAutorun = 1;
    f.wb.settings.decoderShowHeader = 1;  // every run writes at least its header
    f.wb.settings.decoderAppend = 1;      // so each run adds to the log
    MainShell shell(f.wb, f.ui);
    // Each command's dialog is cancelled; the log grows only for commands that run the decoder
    // regardless of the button.
    for (const auto& c : cases) {
        const std::size_t before = shell.logText().size();
        cancelNextDialog();
        EXPECT_EQ(shell.runMenuCommand(c.id), DispatchResult::Done) << c.id;
        EXPECT_EQ(shell.logText().size() > before, c.runs) << c.id;
    }
}

TEST(MainShell, LogTabOpensAndSavesTheDecoderText) {
    // Run is also a Log-tab command. Open and Save As act on the decoder text, while Save is
    // refused without a message.
    ShellFixture f(false, kModeLog);
    MainShell shell(f.wb, f.ui);
    EXPECT_EQ(shell.runMenuCommand(kCmdRun), DispatchResult::Done);
    // Open and Save As belong to the Log tab here; Save does nothing on it.
    EXPECT_NE(shell.commandAction(kCmdOpen), nullptr);
    EXPECT_TRUE(shell.commandAction(kCmdOpen)->isEnabled());
    EXPECT_TRUE(shell.commandAction(kCmdSaveAs)->isEnabled());
    EXPECT_EQ(shell.runMenuCommand(kCmdSave), DispatchResult::NoEffect);
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// Depth-first walk collecting pointers to command items in menu order, recursing into submenus and
// skipping other kinds. The pointers point into the given vectors.
void collectCommands(const std::vector<MenuItem>& items, std::vector<const MenuItem*>& out) {
    for (const MenuItem& item : items) {
        if (item.kind == MenuItemKind::Command) out.push_back(&item);
        if (item.kind == MenuItemKind::Submenu) collectCommands(item.items, out);
    }
}

// Every command a tab's menus offer with an action has a handler there, so its item is enabled;
// the rest are shown disabled.
TEST(MainShell, EveryCommandWithAnActionIsWiredOnEachTab) {
    // For every tab, every command on its menus has an action. That action is enabled exactly when
    // the item has an action, except Undo and Redo, which start with an empty history.
    ShellFixture f;
    MainShell shell(f.wb, f.ui);
    for (int mode = 0; mode < kModeCount; ++mode) {
        shell.tabs()->setCurrentIndex(mode);
        // Tab changes apply to the model at once here, since the shell does not wait on a deferred
        // start.
        ASSERT_EQ(shell.model().currentTab(), mode);
        std::vector<const MenuItem*> commands;
        for (const MenuPopup& popup : menuBarForMode(mode).popups)
            collectCommands(popup.items, commands);
        for (const MenuItem* item : commands) {
            QAction* a = shell.commandAction(item->id);
            ASSERT_NE(a, nullptr) << modeName(mode) << " " << item->label;
            // Undo and Redo also need a step to take.
            const bool history = item->id == kCmdUndo || item->id == kCmdRedo;
            EXPECT_EQ(a->isEnabled(), item->hasAction && !history)
                << modeName(mode) << " " << item->label;
        }
    }
}

// The route table and the handlers the pages register agree: a command a tab's menus offer,
// routed to work on that tab, has a handler there; and a tab's own handler is one its route
// reaches.
TEST(MainShell, EveryRoutedCommandHasAHandlerOnItsTab) {
    // Checks both ways. A menu command with an action and a working route must have a handler on
    // that tab. Every registered tab handler must be reached by a working route.
    ShellFixture f;
    MainShell shell(f.wb, f.ui);
    const CommandHandlers& handlers = shell.handlers();
    // A route works unless its target is Unknown, None or WrongTab.
    auto works = [](int mode, int id) {
        const CommandTarget t = routeCommand(mode, id).target;
        return t != CommandTarget::Unknown && t != CommandTarget::None &&
               t != CommandTarget::WrongTab;
    };
    for (int mode = 0; mode < kModeCount; ++mode) {
        std::vector<const MenuItem*> commands;
        for (const MenuPopup& popup : menuBarForMode(mode).popups)
            collectCommands(popup.items, commands);
        for (const MenuItem* item : commands) {
            if (!item->hasAction || !works(mode, item->id)) continue;
            EXPECT_TRUE(handlers.find(mode, item->id)) << modeName(mode) << " " << item->label;
        }
    }
    EXPECT_FALSE(handlers.tabCommands.empty());
    for (const auto& [key, handler] : handlers.tabCommands)
        EXPECT_TRUE(works(key.first, key.second)) << modeName(key.first) << " " << key.second;
}

// Calls back on every paint of a widget (not of its children).
class PaintWatch : public QObject {
public:
    // Installs itself as an event filter on the widget alone, so paints of children are not seen.
    PaintWatch(QWidget* widget, std::function<void()> onPaint) : onPaint_(std::move(onPaint)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Returns false so the paint still reaches the widget.
        if (event->type() == QEvent::Paint) onPaint_();
        return false;
    }

private:
    std::function<void()> onPaint_;
};

// A workbench with the simulated controller not yet connected, as the program starts.
struct StartFixture {
    // Member order matters: dir and ui are built before wb, which takes both.
    test::TempDir dir;
    RecorderPlatform ui;
    Workbench wb;
    // Builds a workbench on a simulated controller whose faults string is passed through;
    // "silence" makes it not answer.
    StartFixture(const char* faults, int mode) : wb(ui, pathsFor(dir.path()), options(faults)) {
        app();
        wb.startUp();
        wb.settings.activeMode = static_cast<std::uint8_t>(mode);
    }
    ~StartFixture() { wb.shutDown(false); }
    // Simulation on, with the given faults string.
    static DeviceOptions options(const char* faults) {
        DeviceOptions o;
        o.simulate = true;
        o.simFaults = faults;
        return o;
    }
};

// The window paints its stored page first and only then opens the controller and starts the
// page; a controller that does not answer is reported once the window is up, which then starts
// its page all the same.
TEST(MainShellStart, PaintsBeforeTheControllerIsOpenedThenStartsThePage) {
    // Each case names the faults, whether the link ends up ready, and the messages expected once
    // the start is over.
    struct Case {
        const char* what;
        const char* faults;
        bool connected;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"controller answers", "", true, {}},
        {"controller silent", "silence", false, {"Hardware Initialization error"}},
    };
    for (const Case& c : cases) {
        StartFixture f(c.faults, kModeLogic);
        // PaintFirst defers opening the controller and starting the page until the window has
        // painted.
        MainShell shell(f.wb, f.ui, MainShell::StartOrder::PaintFirst);
        std::vector<std::string> steps;
        shell.traceStep = [&steps](const char* step) { steps.emplace_back(step); };
        bool painted = false;
        int linkAtPaint = -1;
        bool runningAtPaint = true;
        // Each value starts opposite to what the test expects, so a paint callback that never ran
        // fails the checks.
        std::size_t messagesAtPaint = 99;
        bool pageTookInputAtPaint = true;
        // Only the first paint is recorded: page input, link state, panel state and message count
        // at that moment.
        PaintWatch watch(&shell, [&] {
            if (painted) return;
            painted = true;
            pageTookInputAtPaint = shell.tabs()->currentWidget()->isEnabled();
            linkAtPaint = f.wb.device->linkState;
            runningAtPaint = shell.started() || shell.panelActive(kModeLogic);
            messagesAtPaint = f.ui.messages.size();
        });
        EXPECT_EQ(shell.tabs()->currentIndex(), kModeLogic) << c.what;
        // Seven menus means the Logic bar is already built before show().
        EXPECT_EQ(menuTitles(shell).size(), 7u) << c.what;  // the Logic bar
        shell.show();
        // Waits up to 5000 ms for the deferred start to finish.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.started(); }, 5000)) << c.what;
        EXPECT_TRUE(painted) << c.what;
        EXPECT_EQ(linkAtPaint, LinkClosed) << c.what;
        EXPECT_FALSE(runningAtPaint) << c.what;
        // Its buttons would reach the controller before it is opened.
        EXPECT_FALSE(pageTookInputAtPaint) << c.what;
        for (int i = 0; i < shell.tabs()->count(); ++i)
            EXPECT_TRUE(shell.tabs()->widget(i)->isEnabled()) << c.what << " page " << i;
        EXPECT_EQ(messagesAtPaint, 0u) << c.what;
        EXPECT_EQ(steps, (std::vector<std::string>{"controller", "started"})) << c.what;
        EXPECT_EQ(f.ui.messageTexts(), c.messages) << c.what;
        EXPECT_EQ(f.wb.device->linkState == LinkReady, c.connected) << c.what;
        EXPECT_TRUE(shell.panelActive(kModeLogic)) << c.what;
        EXPECT_EQ(shell.statusText(), "Logic") << c.what;
    }
}

// A capture named on the command line opens on its page before the controller is opened; the
// page then starts once. A tab chosen before the start is taken once it is over.
TEST(MainShellStart, ANamedCaptureOpensBeforeTheControllerAndTheTabChosenMeanwhileWins) {
    // Starts on Generator. The saved Logic capture is cut to length 1 so its later load is
    // visible.
    StartFixture f("", kModeGenerator);
    fillCounterCapture(f.wb);
    const std::string path = f.dir.file("counter.rvd");
    ASSERT_EQ(saveCapture(f.wb, CaptureKind::Logic, path, CaptureFormat::Native), 0);
    f.wb.logicBuffer.setRecordLength(1);

    {
        MainShell shell(f.wb, f.ui, MainShell::StartOrder::PaintFirst);
        std::vector<std::string> steps;
        int linkAtOpen = -1;
        bool logicRunningAtOpen = true;
        // At the "opened" step, records the link state and whether the Logic panel was already
        // running.
        shell.traceStep = [&](const char* step) {
            steps.emplace_back(step);
            if (steps.back() != "opened") return;
            linkAtOpen = f.wb.device->linkState;
            logicRunningAtOpen = shell.panelActive(kModeLogic);
        };
        // Called before show(), so the open is deferred: the buffer still holds 1 sample.
        shell.openDroppedOrNamed(path);
        EXPECT_EQ(f.wb.logicBuffer.recordLength(), 1u);  // not before the window is up
        shell.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.started(); }, 5000));
        // The capture is opened and switches tab before the controller is opened and the page
        // started.
        EXPECT_EQ(steps, (std::vector<std::string>{"open", "opened", "controller", "started"}));
        EXPECT_EQ(linkAtOpen, LinkClosed);
        EXPECT_FALSE(logicRunningAtOpen);
        EXPECT_EQ(shell.tabs()->currentIndex(), kModeLogic);
        EXPECT_EQ(f.wb.settings.activeMode, kModeLogic);
        EXPECT_TRUE(shell.panelActive(kModeLogic));
        EXPECT_EQ(f.wb.logicBuffer.recordLength(), 100u);
        EXPECT_EQ(f.wb.logicBuffer.getSample(42), 42);
        EXPECT_TRUE(f.ui.messages.empty());
    }

    // Input before the start is put off, not lost.
    MainShell second(f.wb, f.ui, MainShell::StartOrder::PaintFirst);
    // A tab change before the start is queued: the model stays on Logic, which the first shell
    // left as activeMode.
    second.tabs()->setCurrentIndex(kModeProbe);
    EXPECT_EQ(second.model().currentTab(), kModeLogic);
    second.show();
    // Once started, the queued Probe choice is taken and the Logic panel stops.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.panelActive(kModeProbe); }, 5000));
    EXPECT_EQ(second.model().currentTab(), kModeProbe);
    EXPECT_FALSE(second.panelActive(kModeLogic));
}

// An opened capture is painted before the page restarts: the restart powers the target, which
// keeps the controller busy for a while.
TEST(MainShellStart, AnOpenedCaptureIsPaintedBeforeThePageRestarts) {
    // Runs once through a named open and once through the Open menu command.
    for (const bool fromMenu : {false, true}) {
        ShellFixture f(true, kModeLogic);
        fillCounterCapture(f.wb);
        const std::string path = f.dir.file("counter.rvd");
        ASSERT_EQ(saveCapture(f.wb, CaptureKind::Logic, path, CaptureFormat::Native), 0);
        f.wb.logicBuffer.setRecordLength(1);
        MainShell shell(f.wb, f.ui);
        shell.show();
        // Waits for exposure plus 20 ms so the paints of showing the window are over before the
        // watch is installed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
        QTest::qWait(20);
        bool opening = false;
        bool paintedStopped = false;
        // Sets the flag on any waveform paint during the open while the Logic panel is stopped,
        // proving the capture was painted before the restart.
        PaintWatch watch(shell.waveform(), [&] {
            if (opening && !shell.panelActive(kModeLogic)) paintedStopped = true;
        });
        opening = true;
        if (fromMenu) {
            // The recording platform returns this path as the file dialog's answer.
            f.ui.fileAnswers.push_back(path);
            EXPECT_EQ(shell.runMenuCommand(kCmdOpen), DispatchResult::Done);
        } else {
            shell.openDroppedOrNamed(path);
        }
        EXPECT_EQ(f.wb.logicBuffer.recordLength(), 100u) << fromMenu;
        EXPECT_TRUE(paintedStopped) << fromMenu;
        EXPECT_TRUE(shell.panelActive(kModeLogic)) << fromMenu;
    }
}

}  // namespace
}  // namespace zf
