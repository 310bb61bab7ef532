// Undo and Redo in the window, driven by the keys a user presses: menu edits, the view's own
// edits and loads each go back and come again, and the change mark follows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <ostream>
#include <vector>

#include "logic/ui/logic_panel.h"
#include "logic/ui/waveform_widget.h"
#include "session/capture_documents.h"
#include "session/workbench.h"
#include "shell/ui/main_shell.h"
#include "shell_fixture.h"

namespace zf {
namespace {

using test::fillCounter;
using test::ShellFixture;

struct Capture {
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t> remarks;
    std::uint32_t length = 0;
    bool operator==(const Capture&) const = default;
};

void PrintTo(const Capture& c, std::ostream* os) {
    *os << "length " << c.length << ", samples";
    for (std::size_t i = 0; i < 12; ++i) *os << ' ' << int{c.samples[i]};
    *os << ", remarks at";
    for (std::size_t i = 0; i < c.remarks.size(); ++i)
        if (c.remarks[i] != 0) *os << ' ' << i;
}

Capture captureOf(const Workbench& wb) {
    Capture c;
    c.length = wb.logicBuffer.recordLength();
    for (std::uint32_t p = 0; p < 200; ++p) {
        c.samples.push_back(wb.logicBuffer.getSample(p));
        c.remarks.push_back(wb.logicBuffer.getMark(p));
    }
    return c;
}

bool changeMarked(const MainShell& shell) { return shell.windowTitle().contains('*'); }

// Through the window, as the desktop delivers keys: the menu shortcuts see them first, then the
// widget with the focus.
void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w->window()->windowHandle(), key, mods);
    QApplication::processEvents();
}

struct UndoShell {
    ShellFixture f{false, kModeLogic};
    std::string path;
    std::unique_ptr<MainShell> shell;

    UndoShell() {
        fillCounter(f.wb);
        path = f.dir.file("cap.rvd");
        EXPECT_EQ(saveCapture(f.wb, CaptureKind::Logic, path, CaptureFormat::Native), 0);
        f.wb.logicBuffer.clearAll();
        f.wb.logicBuffer.setRecordLength(0);
        shell = std::make_unique<MainShell>(f.wb, f.ui);
        shell->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(shell.get()));
        f.ui.fileAnswers.push_back(path);
        EXPECT_EQ(shell->runMenuCommand(kCmdOpen), DispatchResult::Done);
    }
    bool enabled(int id) { return shell->commandAction(id)->isEnabled(); }
};

TEST(MainShellUndo, KeysWalkBackAndForthThroughMenuEdits) {
    UndoShell u;
    MainShell& shell = *u.shell;
    const Capture opened = captureOf(u.f.wb);
    EXPECT_FALSE(changeMarked(shell));
    EXPECT_TRUE(u.enabled(kCmdUndo));  // the open itself
    EXPECT_FALSE(u.enabled(kCmdRedo));

    ASSERT_EQ(shell.runMenuCommand(kCmdInvert), DispatchResult::Done);
    const Capture inverted = captureOf(u.f.wb);
    ASSERT_EQ(shell.runMenuCommand(kCmdFillClock), DispatchResult::Done);
    const Capture filled = captureOf(u.f.wb);
    ASSERT_NE(inverted, opened);
    ASSERT_NE(filled, inverted);
    // Copying changes nothing and is no step.
    ASSERT_EQ(shell.runMenuCommand(kCmdCopy), DispatchResult::Done);

    press(&shell, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(captureOf(u.f.wb), inverted);
    EXPECT_TRUE(changeMarked(shell));
    EXPECT_TRUE(u.enabled(kCmdRedo));
    press(&shell, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(captureOf(u.f.wb), opened);
    EXPECT_FALSE(changeMarked(shell));  // back at the file as opened

    press(&shell, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(captureOf(u.f.wb), inverted);
    EXPECT_TRUE(changeMarked(shell));
    press(&shell, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(captureOf(u.f.wb), filled);
    EXPECT_FALSE(u.enabled(kCmdRedo));

    // A new change after an undo forgets what could be redone.
    press(&shell, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(shell.runMenuCommand(kCmdInvert), DispatchResult::Done);
    EXPECT_FALSE(u.enabled(kCmdRedo));
    press(&shell, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_NE(captureOf(u.f.wb), filled);

    // Saving marks the present state as the file's: undo leaves it, redo comes back to it.
    u.f.ui.fileAnswers.push_back(u.path);
    u.f.ui.answers.push_back(MsgResult::Yes);  // replace the file
    ASSERT_EQ(shell.runMenuCommand(kCmdSaveAs), DispatchResult::Done);
    EXPECT_FALSE(changeMarked(shell));
    press(&shell, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(changeMarked(shell));
    press(&shell, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(changeMarked(shell));
}

TEST(MainShellUndo, UndoingAnOpenBringsBackTheSamplesAndKeepsTheOpenedFile) {
    UndoShell u;
    MainShell& shell = *u.shell;
    ASSERT_EQ(shell.runMenuCommand(kCmdInvert), DispatchResult::Done);
    const Capture inverted = captureOf(u.f.wb);
    u.f.ui.answers.push_back(MsgResult::No);  // "Save changes?"
    u.f.ui.fileAnswers.push_back(u.path);
    ASSERT_EQ(shell.runMenuCommand(kCmdOpen), DispatchResult::Done);
    EXPECT_FALSE(changeMarked(shell));

    press(&shell, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(captureOf(u.f.wb), inverted);
    EXPECT_EQ(shell.windowTitle(), QString::fromUtf8("cap.rvd* \u2014 ZFTOOL"));
    // New goes back the same way.
    u.f.ui.answers.push_back(MsgResult::No);
    ASSERT_EQ(shell.runMenuCommand(kCmdNew), DispatchResult::Done);
    EXPECT_EQ(u.f.wb.logicBuffer.getSample(5), 0);
    press(&shell, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(captureOf(u.f.wb), inverted);
}

// The desktop gives the window the keys again once a dialog closed.
void backFromDialog(MainShell& shell) {
    shell.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell));
}

// Types text into the Remark dialog once it shows and presses OK (or Cancel).
void answerRemark(const char* text, bool ok) {
    QTimer::singleShot(0, [text, ok] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->findChild<QLineEdit*>(QStringLiteral("remark"))->setText(QString::fromLatin1(text));
        if (ok)
            d->accept();
        else
            d->reject();
    });
}

TEST(MainShellUndo, TheViewsOwnEditsAreStepsToo) {
    UndoShell u;
    MainShell& shell = *u.shell;
    u.f.wb.settings.showRemarks = 1;
    u.f.wb.settingsChanged();
    WaveformWidget* view = shell.waveform();
    const Capture opened = captureOf(u.f.wb);
    const std::size_t steps = shell.history().undoSteps();

    // A remark through the dialog the R key opens under the pointer; Cancel is no step.
    view->setFocus();
    QTest::mouseMove(view, QPoint(view->width() / 2, view->height() / 3));
    answerRemark("start", false);
    press(view, Qt::Key_R);
    backFromDialog(shell);
    EXPECT_EQ(shell.history().undoSteps(), steps);
    EXPECT_FALSE(changeMarked(shell));
    answerRemark("start", true);
    press(view, Qt::Key_R);
    backFromDialog(shell);
    const Capture remarked = captureOf(u.f.wb);
    ASSERT_NE(remarked.remarks, opened.remarks);
    EXPECT_TRUE(changeMarked(shell));

    // A sample inserted at the cursor with the Insert key.
    press(view, Qt::Key_Insert);
    const Capture inserted = captureOf(u.f.wb);
    ASSERT_EQ(inserted.length, opened.length + 1);

    press(&shell, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(captureOf(u.f.wb), remarked);
    press(&shell, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(captureOf(u.f.wb), opened);
    EXPECT_FALSE(changeMarked(shell));
    press(&shell, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    press(&shell, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(captureOf(u.f.wb), inserted);
}

TEST(MainShellUndo, UndoAndRedoAreLogicTabCommands) {
    UndoShell u;
    MainShell& shell = *u.shell;
    ASSERT_EQ(shell.runMenuCommand(kCmdInvert), DispatchResult::Done);
    const Capture inverted = captureOf(u.f.wb);
    shell.tabs()->setCurrentIndex(kModeScope);
    ASSERT_EQ(shell.model().currentTab(), kModeScope);
    EXPECT_FALSE(u.enabled(kCmdUndo));
    press(&shell, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shell.runMenuCommand(kCmdUndo), DispatchResult::NoEffect);
    EXPECT_EQ(captureOf(u.f.wb), inverted);
    shell.tabs()->setCurrentIndex(kModeLogic);
    EXPECT_TRUE(u.enabled(kCmdUndo));
}

}  // namespace
}  // namespace zf
