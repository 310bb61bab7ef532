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

#include "app/ui/qt_platform.h"
#include "app/workbench.h"
#include "device/device_protocol.h"
#include "logic/ui/view_update.h"
#include "logic/ui/waveform_widget.h"

namespace zf {

LogicPanel::LogicPanel(Workbench& workbench, QWidget* parent)
    : QWidget(parent),
      workbench_(workbench),
      model_(workbench.settings, workbench.viewState, workbench.logicBuffer),
      waveform_(new WaveformWidget(workbench, this)),
      record_(new QPushButton(tr("Record"), this)),
      play_(new QPushButton(tr("Play"), this)),
      modeList_(new QComboBox(this)),
      clockList_(new QComboBox(this)),
      triggerList_(new QComboBox(this)),
      position_(new QLineEdit(this)),
      go_(new QPushButton(QStringLiteral(">"), this)),
      display_(flatButton(toQString(model_.displayLabel()), this)),
      measure_(new QLabel(QStringLiteral("0"), this)),
      buffer_(flatButton(tr("Buffer"), this)),
      length_(new QLabel(this)) {
    for (std::string_view name : kCaptureModeNames) modeList_->addItem(toQString(name));
    // The controller records in the normal mode only; the list mirrors the setting.
    modeList_->setEnabled(false);
    for (std::size_t i = 0; i < kLogicRates.size(); ++i)
        clockList_->addItem(toQString(logicRateText(i)));
    for (std::string_view name : kLogicTriggerNames) triggerList_->addItem(toQString(name));
    position_->setMaxLength(63);
    go_->setToolTip(tr("Go to the typed position"));
    measure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QWidget* w : {static_cast<QWidget*>(record_), static_cast<QWidget*>(play_)})
        w->setFocusPolicy(Qt::TabFocus);

    auto* form = new QFormLayout;
    form->addRow(tr("Mode"), modeList_);
    form->addRow(tr("Clock"), clockList_);
    form->addRow(tr("Trigger"), triggerList_);
    auto* posRow = new QHBoxLayout;
    posRow->addWidget(position_, 1);
    posRow->addWidget(go_);
    form->addRow(tr("Pos"), posRow);
    form->addRow(display_, measure_);
    form->addRow(buffer_, length_);

    auto* left = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(record_);
    buttons->addWidget(play_);
    left->addLayout(buttons);
    left->addLayout(form);
    left->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(waveform_, 1);

    connect(record_, &QPushButton::clicked, this, [this] { command(kCmdRecord); });
    connect(play_, &QPushButton::clicked, this, [this] { command(kCmdPlay); });
    connect(modeList_, &QComboBox::currentIndexChanged, this,
            [this](int i) { applyLists(model_.onMode(i)); });
    connect(clockList_, &QComboBox::currentIndexChanged, this, [this](int i) {
        model_.onClock(i);
        showMeasure();
    });
    connect(triggerList_, &QComboBox::currentIndexChanged, this,
            [this](int i) { model_.onTrigger(i); });
    connect(go_, &QPushButton::clicked, this, &LogicPanel::goToPosition);
    connect(position_, &QLineEdit::returnPressed, this, &LogicPanel::goToPosition);
    connect(display_, &QPushButton::clicked, this, &LogicPanel::cycleDisplay);
    connect(buffer_, &QPushButton::clicked, this, [this] { command(kCmdBuffer); });
    connect(waveform_, &WaveformWidget::cursorMoved, this, [this](bool measure) {
        showCursor();
        if (measure) showMeasure();
    });

    waveform_->panelKeys = [this](QKeyEvent* e) { return ctrlKey(e); };
    refreshLists();
    showCursor();
    showRecordLength(workbench_.settings.bufferSize);
    setFocusProxy(waveform_);
}

void LogicPanel::command(int id) {
    if (runCommand) runCommand(id);
}

void LogicPanel::activate(bool on) {
    active_ = on;
    if (!on) return;
    if (workbench_.device) workbench_.device->setPower(1);
    if (setStatus) setStatus("Logic");
}

void LogicPanel::applyLists(const LogicListState& s) {
    const QSignalBlocker b1(modeList_), b2(clockList_), b3(triggerList_);
    modeList_->setCurrentIndex(s.captureMode);
    clockList_->setCurrentIndex(s.clockIndex);
    triggerList_->setCurrentIndex(s.trigger);
    clockList_->setEnabled(s.clockEnabled);
    triggerList_->setEnabled(s.triggerEnabled);
    showMeasure();
}

void LogicPanel::refreshLists() { applyLists(model_.refreshLists()); }

void LogicPanel::refreshView() {
    waveform_->captureChanged();
    showRecordLength(workbench_.logicBuffer.recordLength);
    showCursor();
    showMeasure();
}

void LogicPanel::showRecordLength(std::uint32_t length) { length_->setText(QString::number(length)); }

void LogicPanel::showCursor() { position_->setText(toQString(model_.cursorText())); }

void LogicPanel::showMeasure() {
    const std::string text = model_.measureText();
    measure_->setText(toQString(text));
}

void LogicPanel::cycleDisplay() {
    display_->setText(toQString(model_.cycleDisplay()));
    showMeasure();
}

void LogicPanel::goToPosition() {
    position_->setText(toQString(model_.goToPosition(position_->text().toStdString())));
    waveform_->captureChanged();
    showMeasure();
}

bool LogicPanel::ctrlKey(QKeyEvent* event) {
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
