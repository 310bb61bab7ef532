/*
 * Puts the shared capture controls beside the waveform view and wires each control to the panel's
 * model, which keeps the capture options and turns each choice into the texts and list states the
 * controls show. Record, Play, Buffer and the Ctrl copy, cut, paste, play and record keys leave
 * through the runCommand hook as command ids. Key presses meet in two places, the view's handler
 * and the panel's, and each path checks the Ctrl keys once. After a change, refreshView follows
 * the capture first, then the view's geometry, the record length, the cursor and the measurement.
 */
#include "logic/ui/logic_panel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "device/device_protocol.h"
#include "logic/ui/capture_controls.h"
#include "logic/ui/view_update.h"
#include "logic/ui/waveform_widget.h"
#include "platform/ui/qt_platform.h"
#include "session/workbench.h"

namespace zf {

namespace {

// One text per entry of kLogicRates, in the same order as that table.
std::vector<std::string> logicRateTexts() {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < kLogicRates.size(); ++i) texts.push_back(logicRateText(i));
    return texts;
}

}  // namespace

LogicPanel::LogicPanel(Workbench& workbench, QWidget* parent)
    : QWidget(parent),
      workbench_(workbench),
      model_(CaptureOptions(workbench.settings), workbench.viewState, workbench.logicBuffer),
      waveform_(new WaveformWidget(workbench, this)),
      controls_(new CaptureControls(tr("Record"), tr("Play"), kCaptureModeNames, logicRateTexts(),
                                    kLogicTriggerNames, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(controls_);
    // The waveform (the decoded events' rows inside it) and the search bar under it.
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(waveform_, 1);
    // Needs waveform_ already built, since the annotation rows go inside it; the search bar goes
    // under it in this column.
    buildEventViews(column);
    layout->addLayout(column, 1);

    connect(controls_->first, &QPushButton::clicked, this, [this] { command(kCmdRecord); });
    connect(controls_->second, &QPushButton::clicked, this, [this] { command(kCmdPlay); });
    // A mode change can change what the other lists offer, so the model returns the whole list
    // state and applyLists shows it, then the measurement.
    connect(controls_->modeList, &QComboBox::currentIndexChanged, this,
            [this](int i) { applyLists(model_.onMode(i)); });
    // A clock change alters only the measurement, so no list state comes back.
    connect(controls_->clockList, &QComboBox::currentIndexChanged, this, [this](int i) {
        model_.onClock(i);
        showMeasure();
    });
    connect(controls_->triggerList, &QComboBox::currentIndexChanged, this,
            [this](int i) { model_.onTrigger(i); });
    connect(controls_->go, &QPushButton::clicked, this, &LogicPanel::goToPosition);
    connect(controls_->position, &QLineEdit::returnPressed, this, &LogicPanel::goToPosition);
    connect(controls_->display, &QPushButton::clicked, this, &LogicPanel::cycleDisplay);
    connect(controls_->buffer, &QPushButton::clicked, this, [this] { command(kCmdBuffer); });
    // An edit in the view can leave decoded events over old samples; followCapture drops them when
    // the sample change count moved.
    connect(waveform_, &WaveformWidget::edited, this, &LogicPanel::followCapture);
    // measure is false for scroll moves (the scroll bar sends cursorMoved(false)), so only the
    // position box is refreshed then.
    connect(waveform_, &WaveformWidget::cursorMoved, this, [this](bool measure) {
        showCursor();
        if (measure) showMeasure();
    });

    // The view calls this hook for its keys, so the Ctrl commands work while the view has the
    // focus.
    waveform_->panelKeys = [this](QKeyEvent* e) { return ctrlKey(e); };
    // Filled once at start so the controls match the settings before any choice; the record length
    // shows the buffer size setting until refreshView shows a capture's own.
    refreshLists();
    showCursor();
    showRecordLength(workbench_.settings.bufferSize);
    // Focus given to the panel goes to the view, where the keys are handled.
    setFocusProxy(waveform_);
}

void LogicPanel::command(int id) {
    // Ignored while the window has set no hook.
    if (runCommand) runCommand(id);
}

void LogicPanel::activate(bool on) {
    active_ = on;
    if (!on) return;
    // The target is powered only with a device attached; on false only active_ changes.
    if (workbench_.device) workbench_.device->setPower(1, workbench_.settings.targetVcc);
    if (setStatus) setStatus("Logic");
}

void LogicPanel::applyLists(const CaptureListState& s) {
    // showLists sets the lists without reporting them as choices, so the model is not asked again
    // by their change signals.
    controls_->showLists(s);
    showMeasure();
}

void LogicPanel::refreshLists() { applyLists(model_.refreshLists()); }

void LogicPanel::refreshView() {
    // followCapture comes first, so rows for changed samples are gone before the view lays out and
    // repaints.
    followCapture();
    waveform_->captureChanged();
    showRecordLength(workbench_.logicBuffer.recordLength());
    showCursor();
    showMeasure();
}

void LogicPanel::showRecordLength(std::uint32_t length) { controls_->length->setText(QString::number(length)); }

void LogicPanel::showCursor() { controls_->position->setText(toQString(model_.cursorText())); }

void LogicPanel::showMeasure() {
    const std::string text = model_.measureText();
    controls_->measure->setText(toQString(text));
}

void LogicPanel::cycleDisplay() {
    controls_->display->setText(toQString(model_.cycleDisplay()));
    showMeasure();
}

void LogicPanel::goToPosition() {
    // The box then shows the text the model returns rather than what was typed.
    controls_->position->setText(toQString(model_.goToPosition(controls_->position->text().toStdString())));
    waveform_->captureChanged();
    showMeasure();
}

bool LogicPanel::ctrlKey(QKeyEvent* event) {
    // Only Ctrl combinations count; Ctrl with any other key returns false so the caller's own
    // handling goes on. Example: Ctrl+R accepts the event and runs kCmdRecord.
    if (!(event->modifiers() & Qt::ControlModifier)) return false;
    int id = 0;
    switch (event->key()) {
        case Qt::Key_C: id = kCmdCopy; break;
        case Qt::Key_X: id = kCmdCut; break;
        case Qt::Key_V: id = kCmdPaste; break;
        case Qt::Key_P: id = kCmdPlay; break;
        case Qt::Key_R: id = kCmdRecord; break;
        default: return false;
    }
    event->accept();
    command(id);
    return true;
}

// Example: with the position box focused, Ctrl+R goes to the view's handler, then ctrlKey runs
// kCmdRecord and returns. With the view focused both ran in the view's keyPressEvent already, so
// only the base handler runs.
void LogicPanel::keyPressEvent(QKeyEvent* event) {
    // A key from another control: the view's handler sees it first, then the Ctrl keys. Keys
    // the view itself passed on were handled there already.
    const bool fromView = focusWidget() == waveform_;
    const bool viewHandled = !fromView && waveform_->handlePanelKey(event);
    if (!fromView && ctrlKey(event)) return;
    if (viewHandled) return;
    QWidget::keyPressEvent(event);
}

}  // namespace zf
