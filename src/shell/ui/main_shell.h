#pragma once
// The main window: one tab per mode, the mode's menu bar, a status line and the activity
// indicator, all driven by MainWindowModel. The window renders what the model asks for and
// plugs in the command handlers of the parts built so far; the other menu items stay disabled.
#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "capture/capture_history.h"
#include "shell/main_window_model.h"

class QTabWidget;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QAction;
class QPrinter;

namespace zf {

class Workbench;
class Platform;
class WaveformWidget;
class LogicPanel;
class GeneratorPanel;
class ProbePanel;
class ScopePanel;
class EmulatorPanel;
class LogPanel;

class MainShell : public QMainWindow, public MainWindowView {
    Q_OBJECT

public:
    // When the controller is opened. ControllerFirst: the caller opened it already and the
    // window starts its page at once. PaintFirst: the window shows its page and menu, paints,
    // and then opens the controller itself and starts the page (input meanwhile is put off
    // until the start is over, as while the controller is waited for).
    enum class StartOrder { ControllerFirst, PaintFirst };
    // Messages of the window (such as "Wrong tab!") go to platform; a QtPlatform also gets the
    // window as the parent of its dialogs and the status line as its status sink.
    MainShell(Workbench& workbench, Platform& platform,
              StartOrder order = StartOrder::ControllerFirst);
    ~MainShell() override;

    QTabWidget* tabs() const { return tabs_; }
    WaveformWidget* waveform() const { return waveform_; }
    QPlainTextEdit* logView() const;
    GeneratorPanel* generatorPanel() const { return generator_; }
    ProbePanel* probePanel() const { return probe_; }
    ScopePanel* scopePanel() const { return scope_; }
    EmulatorPanel* emulatorPanel() const { return emulator_; }
    LogPanel* logPanel() const { return log_; }
    LogicPanel* logicPanel() const { return logic_; }
    QString statusText() const;
    bool indicatorOn() const;
    MainWindowModel& model() { return model_; }
    const CommandHandlers& handlers() const { return handlers_; }
    // Whether the panel of a mode was started (activate(1)) and not stopped since.
    bool panelActive(int mode) const;
    // The decoder text appended so far, byte for byte (line ends as the decoder wrote them).
    const std::string& logText() const;
    // The action of a command in the current menu bar; nullptr when the bar has none.
    QAction* commandAction(int commandId) const;
    // How often input put off while the controller is waited for is tried again.
    static constexpr int kLinkRetryMs = 20;
    // Runs a command as its menu item does.
    DispatchResult runMenuCommand(int commandId);

    // MainWindowView
    void showPanel(int mode, bool visible) override;
    void setMenuBar(const MenuBar& bar) override;
    void setStatusText(std::string_view text) override;
    void setIndicator(bool on) override;

    // Undo and Redo of the logic capture.
    const CaptureHistory& history() const { return history_; }

    // Opens a capture on the Logic tab, as a drop on the window does. Named before the start,
    // it is opened by the start, before the controller.
    void openDroppedOrNamed(const std::string& path);
    // Whether the window started: controller opened (or tried) and the current page running.
    bool started() const { return start_ == Start::Done; }
    // Told the name of each step as the start and the opening of a named or dropped capture pass
    // it ("controller", "started", "open", "opened"), for the start-up trace.
    std::function<void(const char*)> traceStep;
    // How long the start waits for the first paint before opening the controller anyway (a
    // window shown minimised or on no screen is never painted).
    static constexpr int kStartFallbackMs = 250;
    // A change of the attached controllers was noticed.
    void deviceChanged();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class ModePanel;
    enum class Start { Waiting, Running, Done };

    // After the first paint (PaintFirst): the named capture, the controller, the page's start.
    void finishStart();
    void setPagesEnabled(bool enabled);
    // Opens a capture on the tab of its kind (Scope for .rva, else Logic).
    void openOnItsTab(const std::string& path);
    // Paints what changed now, before a page restarts and keeps the controller busy.
    void paintNow();
    void trace(const char* step) const;

    void buildPanels();
    void plugHandlers();
    // The Logic tab's commands: its files, the edits of its capture (steps of Undo), its view.
    void plugLogicHandlers();
    void plugLogicFileHandlers();
    void plugLogicEditHandlers();
    void plugLogicViewHandlers();
    void onLogic(int commandId, TabCommandHandler handler);
    // The commands that work alike on every tab.
    void plugEveryTabHandlers();
    bool recordLogic();
    // File > Print Setup: the page of the printer, kept for the next print.
    bool runPrintSetup();
    void onTabChanged(int index);
    void openRecentFile(const std::string& path);
    // Help > Help: the help file in the desktop's viewer, or a message saying why not.
    bool openHelp();
    // Whether the controller is being waited for (events are run meanwhile), or the window has
    // not finished its start; input that needs the controller is then put off with whenLinkFree
    // until the exchange (or the start) is over.
    bool linkWaiting() const;
    void whenLinkFree(std::function<void()> action);
    // Runs the action now, or once the link is free.
    void nowOrWhenLinkFree(std::function<void()> action);
    // The logic record changed: the view follows it (marks kept inside it) and the title too.
    void captureChanged();
    // ... by an edit or a recording: it now differs from its file.
    void captureEdited();
    // ... for another record (opened, new): the view starts afresh.
    void captureReplaced();
    // Runs a change of the logic capture; when it reports one, the state before it becomes a
    // step of Undo.
    bool recorded(const std::function<bool()>& change);
    // Loads a file into the logic capture (open reports 0 on success).
    bool openLogicFile(const std::function<int()>& open);
    // Undo and Redo follow the history on the Logic tab only.
    bool historyCommandEnabled(int commandId) const;
    void updateTitle();
    WindowGeometry currentGeometry() const;

    Workbench& workbench_;
    Platform& platform_;
    MainWindowModel model_;
    CaptureHistory history_;
    CommandHandlers handlers_;
    std::array<std::unique_ptr<ModePanel>, kModeCount> panels_;
    QTabWidget* tabs_;
    QLabel* status_;
    QRadioButton* indicator_;
    WaveformWidget* waveform_ = nullptr;
    LogicPanel* logic_ = nullptr;
    GeneratorPanel* generator_ = nullptr;
    ProbePanel* probe_ = nullptr;
    ScopePanel* scope_ = nullptr;
    EmulatorPanel* emulator_ = nullptr;
    LogPanel* log_ = nullptr;
    std::unique_ptr<QPrinter> printer_;  // the page set up by Print Setup
    CloseReason closeReason_ = CloseReason::CloseBox;
    bool switchingTabs_ = false;
    int pendingTab_ = -1;  // a tab chosen while the controller was waited for
    Start start_ = Start::Done;
    std::string pendingCapture_;  // named before the start
};

}  // namespace zf
