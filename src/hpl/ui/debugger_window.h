#pragma once
// The HPL debugger window: one small window beside the waveform that shows the script's source
// with the current line highlighted and its breakpoints, the registers (those the last step
// changed stand out), ADR and DATA, and the buttons Step, Continue and Cancel. A stop waits in
// an event loop of its own, so the rest of the program goes on repainting; meanwhile input to the
// other windows is held back (scrolling the waveform excepted), so nothing else starts while a
// run waits here.
#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>
#include <string>

#include "hpl/hpl_debugger.h"

class QEventLoop;
class QLabel;
class QListWidget;
class QPushButton;

namespace zf {

class Platform;
class WaveformWidget;
class Workbench;

class HplDebuggerWindow : public QWidget {
    Q_OBJECT

public:
    HplDebuggerWindow(Workbench& workbench, QWidget* mainWindow, WaveformWidget* waveform);
    ~HplDebuggerWindow() override;

    // Whether a run waits for Step, Continue or Cancel.
    bool waiting() const { return waiting_; }
    // What the buttons do (public for the tests and the keys).
    void pressStep();
    void pressContinue();
    void pressCancel();
    // Sets or clears the breakpoint on the selected source line (F9, double click).
    void toggleBreakpointAtSelection();

    QListWidget* sourceView() const { return source_; }
    QString reasonText() const;
    QString sectionText() const;
    QString registerText(unsigned r) const;  // r 0..31; 32 ADR, 33 DATA
    bool registerMarked(unsigned r) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HplDebugAction waitForUser(HplDebugSession& session);
    void finish(HplDebugAction action);
    void showStop(HplDebugSession& session);
    void showRunEnded(HplDebugSession& session);
    void fillSource(HplDebugSession& session);
    void markLines();
    void placeBesideWaveform();
    void setButtons(bool on);

    Workbench& workbench_;
    QPointer<QWidget> mainWindow_;
    QPointer<WaveformWidget> waveform_;
    QLabel* section_;
    QLabel* instruction_;
    QLabel* reason_;
    QListWidget* source_;
    std::array<QLabel*, 34> regs_{};
    QPushButton* step_;
    QPushButton* continue_;
    QPushButton* cancel_;
    QPushButton* breakpoint_;

    bool waiting_ = false;
    QEventLoop* loop_ = nullptr;
    std::optional<HplDebugAction> action_;
    std::string shownSource_;  // the script whose lines the list holds
    unsigned currentLine_ = 0;
    bool placed_ = false;
};

// Hooks the scripting side's windows into the main window: the register dialog (when platform
// is the Qt platform) and the debugger window, which is returned.
HplDebuggerWindow* installHplWindows(Workbench& workbench, Platform& platform, QWidget* mainWindow,
                                     WaveformWidget* waveform);

}  // namespace zf
