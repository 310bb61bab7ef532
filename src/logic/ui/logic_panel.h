#pragma once
// The Logic page: rate, trigger and mode lists, Record and Play, the position box, the
// measurement and the record length on the left, the waveform view filling the rest.
#include <QWidget>
#include <functional>
#include <optional>
#include <string_view>

#include "logic/decoded_events.h"
#include "logic/logic_panel_model.h"
#include "logic/ui/capture_controls.h"
#include "shell/main_window_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zf {

class Workbench;
class WaveformWidget;
class AnnotationStrip;
class EventSearchBar;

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

    // Decoded events (logic_panel_events.cpp). A decoder run's text went to the Log at
    // logOffset: its events, kept by the decoder state, become the capture's annotation rows
    // (after the earlier runs' when the Log appends).
    void decoderRan(std::size_t logOffset, bool append);
    // The capture was replaced: its decoded events are gone.
    void clearDecoded();
    // The rows, the Log links and the search follow the samples: once they changed (an edit, an
    // Undo, a recording, a script), the events read from them before are dropped.
    void followCapture();
    // The event that printed the Log's bytes [begin, end) and the samples of its line.
    std::optional<std::pair<EventRef, SampleSpan>> logLine(std::size_t begin, std::size_t end);
    // Cursor on the span's first sample, the span selected, and the view brought to it.
    void showSpan(SampleSpan span);
    // Edit > Search: opens the search bar; F3 and Shift+F3 step through the matches.
    void openSearch();
    void searchStep(bool forward);
    const DecodedCapture& decoded() const { return decoded_; }
    DecodedCapture& decoded() { return decoded_; }
    AnnotationStrip* annotations() const { return annotations_; }
    EventSearchBar* searchBar() const { return searchBar_; }

    LogicPanelModel& model() { return model_; }
    WaveformWidget* waveform() const { return waveform_; }
    QPushButton* recordButton() const { return controls_->first; }
    QPushButton* playButton() const { return controls_->second; }
    QComboBox* modeList() const { return controls_->modeList; }
    QComboBox* clockList() const { return controls_->clockList; }
    QComboBox* triggerList() const { return controls_->triggerList; }
    QLineEdit* positionBox() const { return controls_->position; }
    QPushButton* goButton() const { return controls_->go; }
    QPushButton* displayButton() const { return controls_->display; }
    QLabel* measureLabel() const { return controls_->measure; }
    QPushButton* bufferButton() const { return controls_->buffer; }
    QLabel* lengthLabel() const { return controls_->length; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyLists(const CaptureListState& s);
    void command(int id);
    bool ctrlKey(QKeyEvent* event);

    Workbench& workbench_;
    LogicPanelModel model_;
    WaveformWidget* waveform_;
    CaptureControls* controls_;
    bool active_ = false;
    void buildEventViews(QLayout* column);
    // The runs changed: the rows take their height, the search starts again.
    void decodedChanged();
    void runSearch();
    DecodedCapture decoded_;
    EventSearch search_;
    std::optional<std::size_t> currentMatch_;
    AnnotationStrip* annotations_ = nullptr;
    EventSearchBar* searchBar_ = nullptr;
};

}  // namespace zf
