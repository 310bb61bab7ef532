// The debugger window driven as a user would during a Run of a script entry, and the register
// dialog through the Qt platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include "decoders/decoder_run.h"
#include "dialogs/ui/dyn_dialog_view.h"
#include "hpl/ui/debugger_window.h"
#include "platform/ui/qt_platform.h"
#include "shell/ui/main_shell.h"
#include "shell_fixture.h"

namespace zf {
namespace {

// Line numbers below count from 1: line 3 is "R1=0", line 6 is "R2=R1".
constexpr const char* kScript =
    "R1=Count,D8\n"
    "[INIT]\n"
    "R1=0\n"
    "[READ]\n"
    "R1=+1\n"
    "R2=R1\n"
    "[END]\n"
    "PRINT(\"%u passes\",R1)\n";

// A script entry on the Logic tab with Debug Mode on, over a 4-sample capture.
struct DebugShell : test::ShellFixture {
    std::unique_ptr<MainShell> shell;
    HplDebuggerWindow* window = nullptr;

    DebugShell() : ShellFixture(false, kModeLogic) {
        std::filesystem::create_directories(dir.file("HPL"));
        std::ofstream(dir.file("HPL/dbg.hpl")) << kScript;
        ChipEntry entry;
        entry.name = "Debug me";
        entry.scriptFile = "dbg.hpl";
        wb.decoders.catalogue.entries.push_back(entry);
        wb.settings.chipIndex =
            static_cast<std::uint32_t>(wb.decoders.catalogue.entries.size() - 1);
        DecoderEnv env = decoderEnv(wb);
        prepareDecoder(env);
        EXPECT_TRUE(wb.decoders.decoderReady);
        for (std::uint32_t p = 0; p < 4; ++p) wb.logicBuffer.setSample(p, p * 0x11);
        wb.logicBuffer.setRecordLength(3);
        wb.decoders.debugMode = true;
        shell = std::make_unique<MainShell>(wb, ui);
        shell->show();
        window = shell->findChild<HplDebuggerWindow*>();
    }

    // Runs the Run command; `atStop` is called at each stop the window waits at, and must press
    // one of its buttons.
    void run(std::function<void(HplDebuggerWindow&)> atStop) {
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [this, &atStop] {
            if (window->waiting()) atStop(*window);
        });
        poll.start();
        shell->runMenuCommand(kCmdRun);
    }
};

TEST(HplDebugGui, StepsASmallScriptToItsEnd) {
    DebugShell f;
    ASSERT_NE(f.window, nullptr);
    std::vector<QString> reasons;
    int stops = 0;
    f.run([&](HplDebuggerWindow& w) {
        ++stops;
        reasons.push_back(w.reasonText());
        EXPECT_TRUE(w.isVisible());
        w.pressStep();
    });
    // INIT's one instruction, two in each of 4 READ passes, END's PRINT.
    EXPECT_EQ(stops, 1 + 4 * 2 + 1);
    EXPECT_EQ(reasons.front(), "Stopped at the start of the run");
    EXPECT_EQ(f.window->reasonText(), "Run ended");
    EXPECT_EQ(f.shell->logText(), "4 passes");
    EXPECT_TRUE(f.ui.messages.empty());
}

TEST(HplDebugGui, StopsAtABreakpointAndTheCursorFollowsAdr) {
    DebugShell f;
    std::vector<std::uint32_t> cursorAt;
    int stops = 0;
    f.run([&](HplDebuggerWindow& w) {
        ++stops;
        QListWidget* src = w.sourceView();
        if (stops == 1) {
            // The source is shown with the current line selected.
            ASSERT_EQ(src->count(), 8);
            EXPECT_EQ(src->currentRow(), 2);
            EXPECT_NE(src->item(2)->text().indexOf("R1=0"), -1);
            EXPECT_EQ(w.sectionText(), "INIT");
            src->setCurrentRow(5);
            w.toggleBreakpointAtSelection();
            EXPECT_TRUE(f.wb.hpl->debugger().hasBreakpoint(6));
            EXPECT_TRUE(src->item(5)->text().startsWith(QStringLiteral("\u25CF")));
        } else {
            EXPECT_EQ(w.reasonText(), "Breakpoint at line 6");
            EXPECT_EQ(src->currentRow(), 5);
            EXPECT_EQ(w.sectionText(), "READ");
            EXPECT_TRUE(w.registerMarked(1));  // R1=+1 ran since the stop before
            cursorAt.push_back(f.wb.viewState.cursorPos);
            EXPECT_EQ(w.registerText(32), QString::asprintf("ADR:%08X", cursorAt.back()));
        }
        w.pressContinue();
    });
    EXPECT_EQ(stops, 1 + 4);
    // The cursor moved to ADR of each pass (the last one at the record's end).
    EXPECT_EQ(cursorAt, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(f.shell->logText(), "4 passes");
}

TEST(HplDebugGui, CancelInInitEndsTheRunAndSaysSo) {
    DebugShell f;
    int stops = 0;
    f.run([&](HplDebuggerWindow& w) {
        ++stops;
        w.pressCancel();
    });
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(f.window->reasonText(), "Run cancelled");
    EXPECT_EQ(f.shell->logText(), "");  // END did not run
    EXPECT_EQ(f.ui.messageTexts(),
              std::vector<std::string>{"Stopped in the debugger at line 3 (INIT)"});
    // The window may stay open; the next Run stops again.
    stops = 0;
    f.run([&](HplDebuggerWindow& w) {
        ++stops;
        w.pressContinue();
    });
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(f.shell->logText(), "4 passes");
}

// Runs `drive` on the register dialog the blocking call below opens.
void whenDialogShown(std::function<void(DynDialogView&)> drive) {
    QTimer::singleShot(0, [drive] {
        auto* d = dynamic_cast<DynDialogView*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr) << "no register dialog";
        drive(*d);
        if (d->isVisible()) d->reject();
    });
}

template <typename W>
std::vector<W*> widgetsOf(DynDialogView& v) {
    std::vector<W*> out;
    for (const DynControl& c : v.description().controls())
        if (auto* w = dynamic_cast<W*>(v.widget(c.id))) out.push_back(w);
    return out;
}

TEST(HplRegisterDialogGui, EditsRegistersOfEachKind) {
    test::guiApp();
    QtPlatform qt;
    QWidget parent;
    test::ShellFixture f;
    installHplWindows(f.wb, qt, &parent, nullptr);
    std::vector<RegisterField> fields = {
        {1, "Count", 'D', 8, "", 300},
        {2, "Bits", 'B', 4, "", 5},
        {3, "Addr", 'H', 12, "", 0xAB},
        {4, "Flags", 'C', 4, "A,B,C,D", 0x8},
        {5, "Speed", 'L', 8, "Off,Slow,Fast", 7},
    };
    whenDialogShown([](DynDialogView& v) {
        EXPECT_EQ(v.windowTitle(), "Setup");
        const auto edits = widgetsOf<QLineEdit>(v);
        ASSERT_EQ(edits.size(), 3u);
        EXPECT_EQ(edits[0]->text(), "300");
        EXPECT_EQ(edits[1]->text(), "0101");
        EXPECT_EQ(edits[2]->text(), "0AB");
        edits[0]->setText("1234");
        edits[1]->setText("1111");
        edits[2]->setText("fff");
        const auto boxes = widgetsOf<QCheckBox>(v);
        ASSERT_EQ(boxes.size(), 4u);
        EXPECT_TRUE(boxes[0]->isChecked());  // bit 3
        boxes[0]->setChecked(false);
        boxes[3]->setChecked(true);
        const auto lists = widgetsOf<QComboBox>(v);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0]->currentText(), "Fast");  // 7 is beyond the list
        lists[0]->setCurrentIndex(1);
        v.pressOk();
    });
    EXPECT_TRUE(qt.editRegisters("Setup", fields));
    EXPECT_EQ(fields[0].value, 1234u);
    EXPECT_EQ(fields[1].value, 15u);
    EXPECT_EQ(fields[2].value, 0xFFFu);
    EXPECT_EQ(fields[3].value, 0x1u);
    EXPECT_EQ(fields[4].value, 1u);

    // Cancel changes nothing but a list value beyond its items.
    fields[4].value = 9;
    whenDialogShown([](DynDialogView& v) {
        widgetsOf<QLineEdit>(v)[0]->setText("5");
        v.reject();
    });
    EXPECT_FALSE(qt.editRegisters("Setup", fields));
    EXPECT_EQ(fields[0].value, 1234u);
    EXPECT_EQ(fields[4].value, 2u);
}

}  // namespace
}  // namespace zf
