/*
 * A Qt tool window that the HPL debug session calls into. The constructor installs the session's
 * frontEnd and runEnded callbacks, and the destructor clears them. On each stop, waitForUser shows
 * the source line, the registers, ADR and DATA, and moves the waveform to ADR. It then runs a
 * nested event loop, with an application-wide event filter blocking command input outside this
 * window, until Step, Continue, Cancel or a close ends the loop with an action for the engine.
 * installHplWindows also routes the platform's register editor to a Qt dialog.
 */
#include "hpl/ui/debugger_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "hpl/ui/register_dialog_view.h"
#include "logic/ui/waveform_widget.h"
#include "platform/ui/qt_platform.h"
#include "session/workbench.h"

namespace zf {

namespace {

// Indexes in regs_ after the general registers, used for the ADR and DATA labels.
constexpr unsigned kAdrLabel = 32;
constexpr unsigned kDataLabel = 33;

QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Input that could start another command while a run waits in the debugger.
bool isCommandInput(QEvent::Type t) {
    switch (t) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: return true;
        default: return false;
    }
}

bool inside(const QWidget* outer, const QObject* obj) {
    const auto* w = qobject_cast<const QWidget*>(obj);
    // A null outer, or an object that is not a widget, counts as outside.
    return outer && w && (w == outer || outer->isAncestorOf(w));
}

}  // namespace

HplDebuggerWindow::HplDebuggerWindow(Workbench& workbench, QWidget* mainWindow,
                                     WaveformWidget* waveform)
    : QWidget(mainWindow, Qt::Tool),
      workbench_(workbench),
      mainWindow_(mainWindow),
      waveform_(waveform),
      section_(new QLabel(this)),
      instruction_(new QLabel(this)),
      reason_(new QLabel(tr("Not running"), this)),
      source_(new QListWidget(this)),
      step_(new QPushButton(tr("Step"), this)),
      continue_(new QPushButton(tr("Continue"), this)),
      cancel_(new QPushButton(tr("Cancel"), this)),
      breakpoint_(new QPushButton(tr("Breakpoint"), this)) {
    setWindowTitle(QStringLiteral("HPL Debugger"));
    setObjectName(QStringLiteral("hplDebugger"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    source_->setFont(fixed);
    source_->setObjectName(QStringLiteral("source"));
    source_->setUniformItemSizes(true);

    auto* top = new QHBoxLayout;
    top->addWidget(section_);
    top->addWidget(instruction_, 1);
    auto* grid = new QGridLayout;
    for (unsigned r = 0; r < regs_.size(); ++r) {
        regs_[r] = new QLabel(this);
        regs_[r]->setFont(fixed);
        regs_[r]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Four labels per grid row: label 13 sits at row 3, column 1.
        grid->addWidget(regs_[r], static_cast<int>(r / 4), static_cast<int>(r % 4));
    }
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {step_, continue_, cancel_, breakpoint_}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(reason_);
    layout->addWidget(source_, 1);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    step_->setToolTip(tr("Run this instruction and stop at the next (F10)"));
    continue_->setToolTip(tr("Run to the next breakpoint or to the end (F5)"));
    cancel_->setToolTip(tr("End the whole run (Esc)"));
    breakpoint_->setToolTip(tr("Set or clear a breakpoint on the selected line (F9)"));
    connect(step_, &QPushButton::clicked, this, &HplDebuggerWindow::pressStep);
    connect(continue_, &QPushButton::clicked, this, &HplDebuggerWindow::pressContinue);
    connect(cancel_, &QPushButton::clicked, this, &HplDebuggerWindow::pressCancel);
    connect(breakpoint_, &QPushButton::clicked, this,
            &HplDebuggerWindow::toggleBreakpointAtSelection);
    connect(source_, &QListWidget::itemDoubleClicked, this,
            &HplDebuggerWindow::toggleBreakpointAtSelection);
    auto key = [this](int k, void (HplDebuggerWindow::*fn)()) {
        // Each shortcut belongs to this window, so with Qt's default window context it fires only
        // while the debugger window is active.
        connect(new QShortcut(QKeySequence(k), this), &QShortcut::activated, this, fn);
    };
    key(Qt::Key_F10, &HplDebuggerWindow::pressStep);
    key(Qt::Key_F11, &HplDebuggerWindow::pressStep);
    key(Qt::Key_F5, &HplDebuggerWindow::pressContinue);
    key(Qt::Key_Escape, &HplDebuggerWindow::pressCancel);
    key(Qt::Key_F9, &HplDebuggerWindow::toggleBreakpointAtSelection);
    // The breakpoint button is not touched by setButtons, so breakpoints can be set while no run
    // waits.
    setButtons(false);
    for (unsigned r = 0; r < regs_.size(); ++r) regs_[r]->setText(QStringLiteral("-"));

    HplDebugSession& s = workbench_.hpl->debugger();
    // Both callbacks capture this; the destructor resets them so the session never calls a
    // destroyed window.
    s.frontEnd = [this](HplDebugSession& session) { return waitForUser(session); };
    s.runEnded = [this](HplDebugSession& session) { showRunEnded(session); };
    resize(460, 560);
}

HplDebuggerWindow::~HplDebuggerWindow() {
    // A window destroyed during a stop removes its filter and quits the nested loop, so
    // waitForUser returns Cancel.
    if (waiting_) qApp->removeEventFilter(this);
    if (loop_) loop_->quit();
    // The engine outlives the window.
    if (workbench_.hpl) {
        HplDebugSession& s = workbench_.hpl->debugger();
        s.frontEnd = nullptr;
        s.runEnded = nullptr;
    }
}

void HplDebuggerWindow::setButtons(bool on) {
    step_->setEnabled(on);
    continue_->setEnabled(on);
    cancel_->setEnabled(on);
}

HplDebugAction HplDebuggerWindow::waitForUser(HplDebugSession& session) {
    // A second stop arriving while one is shown is answered with Cancel at once instead of nesting
    // another loop.
    if (waiting_) return HplDebugAction::Cancel;  // never two stops at once
    showStop(session);
    if (waveform_) {
        followAdr(workbench_.viewState, session.adr(), workbench_.logicBuffer.recordLength());
        waveform_->doLayout();
        waveform_->update();
        emit waveform_->cursorMoved(false);
    }
    if (!placed_) placeBesideWaveform();
    show();
    raise();
    // The run's wait cursor would stand over the window the user works in now.
    int overrides = 0;
    // Override cursors stack. Up to 16 are popped and counted so the same number of wait cursors
    // can be pushed back once the user has answered.
    while (QApplication::overrideCursor() && overrides < 16) {
        QApplication::restoreOverrideCursor();
        ++overrides;
    }
    waiting_ = true;
    // Clearing the action means a loop quit without a button press, as the destructor does,
    // returns Cancel.
    action_.reset();
    setButtons(true);
    step_->setFocus();
    // waiting_ is set before the filter goes in, since eventFilter passes everything while it is
    // false.
    qApp->installEventFilter(this);
    QEventLoop loop;
    loop_ = &loop;
    // Blocks here, with the application still painting and handling this window, until finish or
    // the destructor quits the loop.
    loop.exec();
    loop_ = nullptr;
    qApp->removeEventFilter(this);
    waiting_ = false;
    setButtons(false);
    for (int i = 0; i < overrides; ++i) QApplication::setOverrideCursor(Qt::WaitCursor);
    reason_->setText(tr("Running"));
    return action_.value_or(HplDebugAction::Cancel);
}

void HplDebuggerWindow::finish(HplDebugAction action) {
    // Presses arriving while the run is not waiting are ignored.
    if (!waiting_ || !loop_) return;
    action_ = action;
    loop_->quit();
}

void HplDebuggerWindow::pressStep() { finish(HplDebugAction::Step); }
void HplDebuggerWindow::pressContinue() { finish(HplDebugAction::Continue); }
void HplDebuggerWindow::pressCancel() { finish(HplDebugAction::Cancel); }

void HplDebuggerWindow::toggleBreakpointAtSelection() {
    const int row = source_->currentRow();
    if (row < 0) return;
    // List rows count from 0 and source lines from 1.
    workbench_.hpl->debugger().toggleBreakpoint(static_cast<unsigned>(row) + 1);
    markLines();
}

void HplDebuggerWindow::fillSource(HplDebugSession& session) {
    // The list is rebuilt only when the source path changes or the list is empty, so breakpoint
    // marks and the scroll position survive between stops.
    if (shownSource_ == session.sourcePath() && source_->count() > 0) return;
    shownSource_ = session.sourcePath();
    source_->clear();
    const std::vector<std::string>& lines = session.sourceLines();
    QStringList items;
    items.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& l : lines) items << qs(l);
    source_->addItems(items);
    currentLine_ = 0;
    markLines();
}

// Each line shows its number, a mark for a breakpoint and one for the current line.
void HplDebuggerWindow::markLines() {
    const HplDebugSession& s = workbench_.hpl->debugger();
    const std::vector<std::string>& lines = workbench_.hpl->debugger().sourceLines();
    const QColor current = palette().color(QPalette::Highlight).lighter(160);
    for (int i = 0; i < source_->count(); ++i) {
        const auto line = static_cast<unsigned>(i) + 1;
        QListWidgetItem* item = source_->item(i);
        // Both marks are one character wide, so the right-aligned five-column line numbers and the
        // text stay in line: "●▶   12  text".
        const QString mark = s.hasBreakpoint(line) ? QStringLiteral("\u25CF") : QStringLiteral(" ");
        const QString arrow = line == currentLine_ ? QStringLiteral("\u25B6") : QStringLiteral(" ");
        const std::string& text = static_cast<std::size_t>(i) < lines.size()
                                      ? lines[static_cast<std::size_t>(i)]
                                      : std::string();
        item->setText(QStringLiteral("%1%2%3  %4").arg(mark, arrow).arg(line, 5).arg(qs(text)));
        item->setBackground(line == currentLine_ ? QBrush(current) : QBrush());
    }
}

void HplDebuggerWindow::showStop(HplDebugSession& session) {
    fillSource(session);
    section_->setText(qs(session.sectionText()));
    instruction_->setText(qs(session.instructionText()));
    reason_->setText(qs(session.reasonText()));
    currentLine_ = session.line();
    markLines();
    if (currentLine_ > 0 && static_cast<int>(currentLine_) <= source_->count()) {
        source_->setCurrentRow(static_cast<int>(currentLine_) - 1);
        source_->scrollToItem(source_->currentItem(), QAbstractItemView::PositionAtCenter);
    }
    for (unsigned r = 0; r < kHplGeneralRegisters; ++r) {
        regs_[r]->setText(qs(session.registerText(r)));
        // What the step before changed stands out.
        QFont f = regs_[r]->font();
        f.setBold(session.changed(r));
        regs_[r]->setFont(f);
        // The property is what registerMarked reads back.
        regs_[r]->setProperty("changed", session.changed(r));
    }
    regs_[kAdrLabel]->setText(qs(session.adrText()));
    regs_[kDataLabel]->setText(qs(session.dataText()));
}

void HplDebuggerWindow::showRunEnded(HplDebugSession& session) {
    reason_->setText(session.cancelled() ? tr("Run cancelled") : tr("Run ended"));
    currentLine_ = 0;
    markLines();
    setButtons(false);
}

void HplDebuggerWindow::placeBesideWaveform() {
    placed_ = true;
    if (!mainWindow_) return;
    const QRect main = mainWindow_->frameGeometry();
    const QScreen* screen = mainWindow_->screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(main.topLeft(), size());
    // The window's top is aligned with the waveform's top on screen, or with the main window's top
    // when there is no waveform.
    const int top = waveform_ ? waveform_->mapToGlobal(QPoint(0, 0)).y() : main.top();
    QPoint at(main.right() + 8, top);
    // No room right of the window: over the right part of the waveform instead.
    if (at.x() + width() > avail.right())
        at.setX(std::max(avail.left(), main.right() - width() - 16));
    // The max keeps the clamp's range valid when the window is taller than the available area.
    at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - height())));
    move(at);
}

void HplDebuggerWindow::closeEvent(QCloseEvent* event) {
    // Closing the window while a run waits ends the run, as Cancel does.
    if (waiting_) finish(HplDebugAction::Cancel);
    event->accept();
}

bool HplDebuggerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!waiting_) return false;
    if (event->type() == QEvent::Close && watched == mainWindow_) {
        // The program is being closed: the waiting run is cancelled first, then the close is
        // tried again once the run is over.
        event->ignore();
        finish(HplDebugAction::Cancel);
        QTimer::singleShot(0, mainWindow_, [w = mainWindow_] {
            if (w) w->close();
        });
        return true;
    }
    // Input reaches a top-level window's QWindow before its widgets: ours passes, the others'
    // only with wheel turns, which their widgets then get checked for below.
    if (auto* win = qobject_cast<QWindow*>(watched)) {
        // Our own window passes. Wheel events on other top-level windows pass here and are checked
        // at widget level below.
        if (win == windowHandle() || event->type() == QEvent::Wheel) return false;
        return isCommandInput(event->type());
    }
    if (inside(this, watched)) return false;
    // The waveform may be scrolled and zoomed to look at the samples around ADR.
    if (event->type() == QEvent::Wheel) return !inside(waveform_, watched);
    return isCommandInput(event->type());
}

QString HplDebuggerWindow::reasonText() const { return reason_->text(); }
QString HplDebuggerWindow::sectionText() const { return section_->text(); }
// Indexes past the labels give empty text, and registerMarked gives false for them.
QString HplDebuggerWindow::registerText(unsigned r) const {
    return r < regs_.size() ? regs_[r]->text() : QString();
}
bool HplDebuggerWindow::registerMarked(unsigned r) const {
    return r < regs_.size() && regs_[r]->property("changed").toBool();
}

HplDebuggerWindow* installHplWindows(Workbench& workbench, Platform& platform, QWidget* mainWindow,
                                     WaveformWidget* waveform) {
    if (auto* qt = dynamic_cast<QtPlatform*>(&platform)) {
        // Held as a QPointer, so a main window destroyed later reaches the dialog as a null
        // parent.
        QPointer<QWidget> parent(mainWindow);
        qt->setRegisterEditor(
            [qt, parent](std::string_view caption, std::vector<RegisterField>& fields) {
                return showRegisterDialog(caption, fields, *qt, parent);
            });
    }
    // Without an HPL engine the register editor is still installed, but no debugger window is
    // made.
    if (!workbench.hpl) return nullptr;
    return new HplDebuggerWindow(workbench, mainWindow, waveform);
}

}  // namespace zf
