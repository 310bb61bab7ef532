#pragma once
// The Logic page: rate, trigger and mode lists, Record and Play, the position box, the
// measurement and the record length on the left, the waveform view filling the rest.
#include <QWidget>
#include <functional>
#include <string_view>

#include "app/main_window_model.h"
#include "logic/logic_panel_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zf {

class Workbench;
class WaveformWidget;

class LogicPanel : public QWidget, public Panel {
    Q_OBJECT

public:
    LogicPanel(Workbench& workbench, QWidget* parent = nullptr);

    // Panel: on powers the target and names the mode in the status line.
    void activate(bool on) override;
    void refresh() override { refreshView(); }
    bool active() const { return active_; }

    // After a file was opened: the lists follow the settings again.
    void refreshLists();
    // After edits, zoom, options and loads: the view's geometry and the record length.
    void refreshView();
    void showRecordLength(std::uint32_t length);
    // The cursor moved: the position box, then (when asked) the measurement.
    void showCursor();
    void showMeasure();
    void cycleDisplay();
    void goToPosition();

    // How the panel's buttons and Ctrl keys reach the window's commands.
    std::function<void(int commandId)> runCommand;
    std::function<void(std::string_view)> setStatus;

    LogicPanelModel& model() { return model_; }
    WaveformWidget* waveform() const { return waveform_; }
    QPushButton* recordButton() const { return record_; }
    QPushButton* playButton() const { return play_; }
    QComboBox* modeList() const { return modeList_; }
    QComboBox* clockList() const { return clockList_; }
    QComboBox* triggerList() const { return triggerList_; }
    QLineEdit* positionBox() const { return position_; }
    QPushButton* goButton() const { return go_; }
    QPushButton* displayButton() const { return display_; }
    QLabel* measureLabel() const { return measure_; }
    QPushButton* bufferButton() const { return buffer_; }
    QLabel* lengthLabel() const { return length_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyLists(const LogicListState& s);
    void command(int id);
    bool ctrlKey(QKeyEvent* event);

    Workbench& workbench_;
    LogicPanelModel model_;
    WaveformWidget* waveform_;
    QPushButton* record_;
    QPushButton* play_;
    QComboBox* modeList_;
    QComboBox* clockList_;
    QComboBox* triggerList_;
    QLineEdit* position_;
    QPushButton* go_;
    QPushButton* display_;
    QLabel* measure_;
    QPushButton* buffer_;
    QLabel* length_;
    bool active_ = false;
};

}  // namespace zf
