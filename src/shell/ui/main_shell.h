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
    // Messages of the window (such as "Wrong tab!") go to platform; a QtPlatform also gets the
    // window as the parent of its dialogs and the status line as its status sink.
    MainShell(Workbench& workbench, Platform& platform);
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

    // Opens a capture on the Logic tab, as a drop on the window does.
    void openDroppedOrNamed(const std::string& path);
    // A change of the attached controllers was noticed.
    void deviceChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class ModePanel;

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
    // Whether the controller is being waited for (events are run meanwhile); input that needs
    // the controller is then put off with whenLinkFree until the exchange is over.
    bool linkWaiting() const;
    void whenLinkFree(std::function<void()> action);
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
};

}  // namespace zf
