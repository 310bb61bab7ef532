// The main window as a user meets it: keys that must not end it, the capture as a document
// (title, "Save changes?", every file format, recent files across restarts), the Log's runs and
// the view state after the record changes.
#include "shell/ui/main_shell.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "device/device_protocol.h"
#include "instruments/scope_model.h"
#include "instruments/ui/generator_panel.h"
#include "instruments/ui/scope_panel.h"
#include "logic/ui/logic_panel.h"
#include "session/capture_documents.h"
#include "session/workbench.h"
#include "shell_fixture.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

using test::fillCounter;
using test::ShellFixture;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

QMenu* recentMenu(MainShell& shell) {
    for (QMenu* m : shell.menuBar()->findChildren<QMenu*>())
        if (m->title() == "Recent File") return m;
    return nullptr;
}

TEST(MainShellKeys, EscapeAndEnterNeverCloseTheWindow) {
    ShellFixture f(false, kModeLogic);
    MainShell shell(f.wb, f.ui);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    std::vector<QWidget*> targets = {&shell, shell.logicPanel()->positionBox(),
                                     shell.logicPanel()->clockList()};
    for (QWidget* w : targets) {
        QTest::keyClick(w, Qt::Key_Escape);
        QTest::keyClick(w, Qt::Key_Return);
    }
    shell.tabs()->setCurrentIndex(kModeGenerator);
    QTest::keyClick(shell.generatorPanel()->list(), Qt::Key_Escape);
    EXPECT_FALSE(shell.model().closed());
    EXPECT_TRUE(shell.isVisible());
    EXPECT_TRUE(shell.panelActive(kModeGenerator));
    EXPECT_TRUE(f.ui.messages.empty());
}

// ---- the capture as a document -------------------------------------------------------------

TEST(MainShellDocument, TitleShowsTheFileAndWhetherItChanged) {
    ShellFixture f(false, kModeLogic);
    fillCounter(f.wb);
    const std::string path = f.dir.file("cap.rvd");
    ASSERT_EQ(saveCapture(f.wb, CaptureKind::Logic, path, CaptureFormat::Native), 0);
    MainShell shell(f.wb, f.ui);
    EXPECT_EQ(shell.windowTitle(), "ZFTOOL");
    f.ui.fileAnswers.push_back(path);
    ASSERT_EQ(shell.runMenuCommand(kCmdOpen), DispatchResult::Done);
    EXPECT_EQ(shell.windowTitle(), QString::fromUtf8("cap.rvd \u2014 ZFTOOL"));
    shell.runMenuCommand(kCmdInvert);
    EXPECT_EQ(shell.windowTitle(), QString::fromUtf8("cap.rvd* \u2014 ZFTOOL"));
    // Save As proposes the opened file; saving there clears the mark.
    f.ui.fileAnswers.push_back(path);
    f.ui.answers.push_back(MsgResult::Yes);  // replace it
    ASSERT_EQ(shell.runMenuCommand(kCmdSaveAs), DispatchResult::Done);
    EXPECT_EQ(f.ui.fileDialogs.back().startPath, path);
    EXPECT_EQ(shell.windowTitle(), QString::fromUtf8("cap.rvd \u2014 ZFTOOL"));
    // A recording never saved has no name.
    shell.runMenuCommand(kCmdNew);
    shell.runMenuCommand(kCmdInvert);
    EXPECT_EQ(shell.windowTitle(), QString::fromUtf8("Untitled* \u2014 ZFTOOL"));
}

// Every way of replacing or leaving a changed capture asks first; Cancel keeps everything.
TEST(MainShellDocument, AChangedCaptureIsOfferedForSavingBeforeItGoes) {
    struct Case {
        const char* name;
        int command;  // 0: the window's close box
        bool needsFile;
    };
    const Case cases[] = {
        {"Exit", kCmdExit, false},       {"close box", 0, false},
        {"Open", kCmdOpen, true},        {"Import", kCmdImport, true},
        {"Record", kCmdRecord, false},   {"New", kCmdNew, false},
        {"Join", kCmdJoinFile, true},    {"Append", kCmdAppendFile, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFixture f(true, kModeLogic);
        fillCounter(f.wb);
        const std::string other = f.dir.file(c.command == kCmdImport ? "other.vcd" : "other.rvd");
        ASSERT_EQ(saveCapture(f.wb, CaptureKind::Logic, other, formatForName(other)), 0);
        MainShell shell(f.wb, f.ui);
        shell.show();
        auto act = [&] {
            if (c.command == 0)
                shell.close();
            else
                shell.runMenuCommand(c.command);
        };

        // Unchanged: nothing is asked.
        if (c.command != kCmdExit && c.command != 0) {
            if (c.needsFile) f.ui.fileAnswers.push_back(other);
            act();
            EXPECT_TRUE(f.ui.messageTexts().empty());
        }
        f.ui.messages.clear();
        ASSERT_EQ(shell.runMenuCommand(kCmdInvert), DispatchResult::Done);
        const std::uint8_t edited = f.wb.logicBuffer.getSample(5);

        f.ui.answers.push_back(MsgResult::Cancel);
        act();
        ASSERT_EQ(f.ui.messages.size(), 1u);
        EXPECT_EQ(f.ui.messages[0].text, "Save changes?");
        EXPECT_EQ(f.ui.messages[0].buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(f.wb.logicBuffer.getSample(5), edited);
        EXPECT_FALSE(shell.model().closed());
        EXPECT_TRUE(f.wb.files.logicModified);

        // No: the command goes ahead without saving.
        f.ui.messages.clear();
        f.ui.answers.push_back(MsgResult::No);
        if (c.needsFile) f.ui.fileAnswers.push_back(other);
        act();
        EXPECT_EQ(f.ui.messageTexts(), std::vector<std::string>{"Save changes?"});
        if (c.command == kCmdExit || c.command == 0) {
            EXPECT_TRUE(shell.model().closed());
        }
        if (c.command == kCmdOpen || c.command == kCmdImport || c.command == kCmdNew) {
            EXPECT_FALSE(f.wb.files.logicModified);
        }
    }
}

TEST(MainShellDocument, YesSavesThroughSaveAsThenCloses) {
    ShellFixture f(false, kModeLogic);
    fillCounter(f.wb);
    MainShell shell(f.wb, f.ui);
    shell.runMenuCommand(kCmdInvert);
    const std::string path = f.dir.file("kept.rvd");
    f.ui.answers.push_back(MsgResult::Yes);
    f.ui.fileAnswers.push_back(path);
    shell.runMenuCommand(kCmdExit);
    EXPECT_TRUE(shell.model().closed());
    EXPECT_EQ(readFile(path).substr(0, 3), "RVD");

    // A Save As the user cancels keeps the window open.
    ShellFixture g(false, kModeLogic);
    fillCounter(g.wb);
    MainShell second(g.wb, g.ui);
    second.runMenuCommand(kCmdInvert);
    g.ui.answers.push_back(MsgResult::Yes);
    second.close();
    EXPECT_FALSE(second.model().closed());
}

// The window reads and writes every format the command line converts, by extension.
TEST(MainShellDocument, OpensAndSavesEveryCaptureFormat) {
    struct Case {
        const char* ext;
        std::string_view starts;  // the file's first bytes; empty: raw sample bytes
    };
    const Case cases[] = {{"rvd", "RVD"}, {"raw", ""},        {"txt", ""},
                          {"vcd", "$"},   {"csv", "time_s"}};
    ShellFixture f(false, kModeLogic);
    MainShell shell(f.wb, f.ui);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        fillCounter(f.wb);
        const std::string path = f.dir.file(std::string("cap.") + c.ext);
        f.ui.fileAnswers.push_back(path);
        ASSERT_EQ(shell.runMenuCommand(kCmdSaveAs), DispatchResult::Done);
        const std::string bytes = readFile(path);
        if (c.starts.empty())
            EXPECT_EQ(bytes.size(), 100u);
        else
            EXPECT_EQ(bytes.substr(0, c.starts.size()), c.starts);

        f.wb.logicBuffer.clearAll();
        f.wb.logicBuffer.setRecordLength(7);
        f.ui.fileAnswers.push_back(path);
        ASSERT_EQ(shell.runMenuCommand(kCmdOpen), DispatchResult::Done);
        EXPECT_TRUE(f.ui.messages.empty()) << f.ui.messageTexts().front();
        ASSERT_EQ(f.wb.logicBuffer.recordLength(), 100u);
        for (std::uint32_t i = 0; i < 100; ++i) ASSERT_EQ(f.wb.logicBuffer.getSample(i), i) << i;
    }
    // Both dialogs list every format, and "All Files" matches names without an extension too.
    for (const RecordedFileDialog& d : f.ui.fileDialogs) {
        std::string patterns;
        for (const FileFilter& filter : d.filters)
            for (const std::string& p : filter.patterns) patterns += p + " ";
        for (const char* p : {"*.rvd", "*.raw", "*.txt", "*.vcd", "*.csv"})
            EXPECT_NE(patterns.find(p), std::string::npos) << d.title << " " << p;
        EXPECT_EQ(d.filters.back().description, "All Files");
        EXPECT_EQ(d.filters.back().patterns, std::vector<std::string>{"*"});
    }
}

TEST(MainShellDocument, ImportAndExportUseTheExchangeFormats) {
    ShellFixture f(false, kModeLogic);
    fillCounter(f.wb);
    MainShell shell(f.wb, f.ui);
    ASSERT_NE(shell.commandAction(kCmdImport), nullptr);
    EXPECT_TRUE(shell.commandAction(kCmdImport)->isEnabled());
    EXPECT_TRUE(shell.commandAction(kCmdExport)->isEnabled());
    const std::string bare = f.dir.file("copy");  // no extension: written as .vcd
    f.ui.fileAnswers.push_back(bare);
    ASSERT_EQ(shell.runMenuCommand(kCmdExport), DispatchResult::Done);
    ASSERT_EQ(readFile(bare + ".vcd").substr(0, 1), "$");
    EXPECT_EQ(f.wb.files.logicFileName, "");  // a copy: Save still has no name

    f.wb.logicBuffer.clearAll();
    f.ui.fileAnswers.push_back(bare + ".vcd");
    ASSERT_EQ(shell.runMenuCommand(kCmdImport), DispatchResult::Done);
    EXPECT_EQ(f.wb.logicBuffer.getSample(42), 42);
    // A file that is no value change dump leaves the capture alone and says why.
    std::ofstream(f.dir.file("bad.vcd")) << "$timescale 1 us $end\n$var wire 1 ! a $end\n#5\n1?\n";
    f.ui.fileAnswers.push_back(f.dir.file("bad.vcd"));
    shell.runMenuCommand(kCmdImport);
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(f.wb.logicBuffer.getSample(42), 42);
}

// The recent files survive a restart, and are on disk as soon as they change.
TEST(MainShellDocument, RecentFilesSurviveARestart) {
    test::guiApp();
    test::TempDir dir;
    const std::string capture = dir.file("kept.rvd");
    {
        RecorderPlatform ui;
        Workbench wb(ui, pathsFor(dir.path()));
        wb.startUp();
        wb.settings.activeMode = kModeLogic;
        fillCounter(wb);
        ASSERT_EQ(saveCapture(wb, CaptureKind::Logic, capture, CaptureFormat::Native), 0);
        {
            MainShell shell(wb, ui);
            ui.fileAnswers.push_back(capture);
            ASSERT_EQ(shell.runMenuCommand(kCmdOpen), DispatchResult::Done);
            EXPECT_NE(readFile(dir.file("zftool.INI")).find(capture), std::string::npos);
            shell.close();
        }
        wb.shutDown();
    }
    RecorderPlatform ui;
    Workbench wb(ui, pathsFor(dir.path()));
    wb.startUp();
    MainShell shell(wb, ui);
    ASSERT_EQ(shell.model().currentTab(), kModeLogic);
    QMenu* recent = recentMenu(shell);
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_TRUE(recent->actions()[0]->text().endsWith("kept.rvd"));
    wb.shutDown(false);
}

// ---- after the record changed ----------------------------------------------------------------

TEST(MainShellDocument, OpenClearsTheMarksAndCropKeepsThePositionInside) {
    ShellFixture f(false, kModeLogic);
    fillCounter(f.wb);
    const std::string path = f.dir.file("short.rvd");
    f.wb.logicBuffer.setRecordLength(30);
    ASSERT_EQ(saveCapture(f.wb, CaptureKind::Logic, path, CaptureFormat::Native), 0);
    fillCounter(f.wb);
    MainShell shell(f.wb, f.ui);
    ViewState& v = f.wb.viewState;
    v.selStart = 60;
    v.selEnd = 90;
    v.selShown = 1;
    v.cursorPos = 95;
    f.ui.fileAnswers.push_back(path);
    ASSERT_EQ(shell.runMenuCommand(kCmdOpen), DispatchResult::Done);
    EXPECT_EQ(v.selShown, 0u);
    EXPECT_EQ(v.selStart, -1);
    EXPECT_EQ(v.cursorPos, 0u);
    EXPECT_EQ(shell.logicPanel()->positionBox()->text(), "0");

    // Crop to 10..20 with the cursor far beyond: it lands inside the shorter record.
    v.selStart = 10;
    v.selEnd = 20;
    v.selShown = 1;
    v.cursorPos = 29;
    ASSERT_EQ(shell.runMenuCommand(kCmdCrop), DispatchResult::Done);
    ASSERT_EQ(f.wb.logicBuffer.recordLength(), 10u);
    EXPECT_LE(v.cursorPos, 10u);
    EXPECT_LE(shell.logicPanel()->positionBox()->text().toUInt(), 10u);
}

// ---- decoder runs and the Log ----------------------------------------------------------------

TEST(MainShellLog, ARecordingWithAutorunDecodesOnce) {
    ShellFixture f(true, kModeLogic);
    f.wb.settings.decoderAutorun = 1;
    f.wb.settings.decoderShowHeader = 1;
    MainShell shell(f.wb, f.ui);
    int runs = 0;
    auto inner = f.wb.decoders.appendLog;
    f.wb.decoders.appendLog = [&](std::string_view text) {
        ++runs;
        inner(text);
    };
    QTest::mouseClick(shell.logicPanel()->recordButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    f.wb.decoders.appendLog = inner;
}

TEST(MainShellLog, EachRunStartsALineAndWithoutAppendReplacesTheLog) {
    ShellFixture f(false, kModeLogic);
    fillCounter(f.wb);
    f.wb.settings.decoderShowHeader = 1;
    MainShell shell(f.wb, f.ui);
    f.wb.settings.decoderAppend = 0;
    shell.runMenuCommand(kCmdRun);
    const std::string one = shell.logText();
    ASSERT_FALSE(one.empty());
    shell.runMenuCommand(kCmdRun);
    EXPECT_EQ(shell.logText(), one);

    f.wb.settings.decoderAppend = 1;
    shell.runMenuCommand(kCmdRun);
    const std::string two = shell.logText();
    const std::string gap = one.back() == '\n' ? "" : "\r\n";
    EXPECT_EQ(two, one + gap + one);
    // The viewer shows the second run from the start of a line.
    EXPECT_TRUE(shell.logView()->toPlainText().contains("\n" + QString::fromStdString(one.substr(0, 8))));
}

// ---- waiting for the controller --------------------------------------------------------------

// Continuous scope at 2 kHz: the window keeps running its events in every wait, and a tab
// chosen meanwhile takes effect once the exchange is over, without cutting into it.
TEST(MainShellWaits, TheWindowAnswersWhileTheScopeRecords) {
    ShellFixture f(true, kModeScope);
    f.wb.settings.scopeRate = 2000;
    f.wb.settings.bufferRequest = 1000;  // half a second each exchange
    MainShell shell(f.wb, f.ui);
    ASSERT_TRUE(shell.panelActive(kModeScope));
    int pumps = 0;
    bool nestedExchangeRefused = true;
    auto inner = f.wb.device->idle;
    f.wb.device->idle = [&] {
        if (++pumps == 3) {
            shell.tabs()->setCurrentIndex(kModeLog);  // a click on the Log tab
            shell.runMenuCommand(kCmdPowerOff);       // and a command needing the controller
            nestedExchangeRefused = f.wb.device->readInputs() < 0;
        }
        inner();
    };
    shell.scopePanel()->model().timerTick();
    // Slices of at most 15 ms over half a second of waiting.
    EXPECT_GE(pumps, 30);
    EXPECT_TRUE(nestedExchangeRefused);
    EXPECT_EQ(f.wb.scopeBuffer.recordLength(), 1000u);  // the exchange was not disturbed
    EXPECT_TRUE(f.ui.messages.empty());
    EXPECT_EQ(shell.tabs()->currentIndex(), kModeLog);  // shown at once
    f.wb.device->idle = inner;
    QTest::qWait(3 * MainShell::kLinkRetryMs);
    EXPECT_EQ(shell.model().currentTab(), kModeLog);    // and switched after
    EXPECT_FALSE(shell.panelActive(kModeScope));
}

// A wait past a second gets a progress window with Cancel.
TEST(MainShellWaits, ALongSingleRecordShowsProgressAndCancels) {
    ShellFixture f(true, kModeScope);
    f.wb.settings.scopeRate = 2000;
    f.wb.settings.bufferRequest = 32768;  // over 16 s
    MainShell shell(f.wb, f.ui);
    f.ui.cancelAfterPolls = 5;
    EXPECT_FALSE(shell.scopePanel()->onRecord());
    ASSERT_FALSE(f.ui.progressTexts.empty());
    EXPECT_EQ(f.ui.progressTexts.front(), "Waiting for the controller...");
    EXPECT_TRUE(f.wb.device->takeCancel());
    EXPECT_LT(f.wb.device->clock().nowMs(), 16000u);  // stopped long before the end
}

// ---- Scope, Help and About -------------------------------------------------------------------

TEST(MainShellScope, TheClockListShowsTheRateInEffectOnAFreshStart) {
    ShellFixture f(false, kModeScope);
    ASSERT_EQ(f.wb.settings.scopeRate, 1000000u);  // what a new settings record holds
    MainShell shell(f.wb, f.ui);
    const int shown = shell.scopePanel()->clockList()->currentIndex();
    ASSERT_GE(shown, 0);
    EXPECT_EQ(kScopeRates[static_cast<std::size_t>(shown)], f.wb.settings.scopeRate);
}

TEST(MainShellHelp, AMissingHelpFileIsSaidOnScreen) {
    ShellFixture f;
    MainShell shell(f.wb, f.ui);
    shell.runMenuCommand(kCmdHelp);
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_NE(f.ui.messages[0].text.find(f.dir.file("help_ru.chm")), std::string::npos);
}

TEST(MainShellHelp, AboutShowsTheVersionThatVersionPrints) {
    QProcess program;
    program.start(QStringLiteral(ZFTOOL_GUI_PATH), {QStringLiteral("--version")});
    ASSERT_TRUE(program.waitForFinished(10000));
    const QString printed = QString::fromUtf8(program.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(printed.startsWith("zftool ")) << printed.toStdString();
    const QString version = printed.mid(7);

    ShellFixture f;
    MainShell shell(f.wb, f.ui);
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->text().startsWith("ZFTOOL Version")) shown = l->text();
        d->accept();
    });
    shell.runMenuCommand(kCmdAbout);
    EXPECT_EQ(shown, "ZFTOOL Version " + version);
}

}  // namespace
}  // namespace zf
