#pragma once
// The Scope page: Scope/Stop and Single Rec, the mode, rate and trigger lists, the position box,
// the measurement, the buffer length and the voltage at the cursor on the left, the scope view
// filling the rest. Continuous recording runs on a 20 ms timer while the page is active. The
// decisions live in ScopeModel; this is its view.
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string_view>

#include "instruments/scope_model.h"
#include "logic/ui/capture_controls.h"
#include "shell/main_window_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zf {

class Workbench;
class Platform;
class WaveformWidget;


class ScopePanel : public QWidget, public Panel {
public:
    ScopePanel(Workbench& workbench, Platform& platform, QWidget* parent = nullptr);
    ~ScopePanel() override;

    // Panel: on powers the target and starts continuous recording; off stops it.
    void activate(bool on) override;
    void refresh() override { refreshView(); }

    // The main window's status line and activity indicator.
    void setStatusSink(std::function<void(std::string_view)> sink);
    void setIndicatorSink(std::function<void(bool)> sink);
    // Runs the Buffer setup dialog; true when it was left with OK.
    std::function<bool()> bufferDialog;

    // Plugs the menu commands below into the main window for the Scope tab.
    void registerCommands(CommandHandlers& handlers);

    // Menu commands on the Scope tab.
    bool onNew();
    bool onOpen();
    bool onSave();
    bool onSaveAs();
    bool onCut();
    bool onCopy();
    bool onPaste();
    bool onInvert();
    bool onCrop();
    // Resample of the scope trace to the rate the Resample dialog asked for.
    bool onResample(std::uint32_t newRate);
    bool onRecord();  // Single Record
    bool onScope();   // the Scope/Stop button and Ctrl+R
    bool onBuffer();

    // Opens a file as Open does after its dialog.
    bool openFile(const std::string& path);

    void refreshLists();
    void refreshView();
    void showCursor();
    void showMeasure();
    void showVoltage();

    ScopeModel& model() { return model_; }
    QTimer& timer() { return timer_; }
    WaveformWidget* view() const { return view_; }
    QPushButton* scopeButton() const { return controls_->first; }
    QPushButton* singleButton() const { return controls_->second; }
    QComboBox* modeList() const { return controls_->modeList; }
    QComboBox* clockList() const { return controls_->clockList; }
    QComboBox* triggerList() const { return controls_->triggerList; }
    QLineEdit* positionBox() const { return controls_->position; }
    QLabel* measureLabel() const { return controls_->measure; }
    QLabel* bufferLabel() const { return controls_->length; }
    QLabel* voltageLabel() const { return voltage_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyLists(const CaptureListState& s);
    bool handleKey(QKeyEvent* event);
    bool ctrlKey(QKeyEvent* event);

    Workbench& workbench_;
    Platform& platform_;
    ScopeModel model_;
    QTimer timer_;
    WaveformWidget* view_;
    CaptureControls* controls_;
    QLabel* voltage_;
    std::function<void(std::string_view)> statusSink_;
    std::function<void(bool)> indicatorSink_;
};

}  // namespace zf
