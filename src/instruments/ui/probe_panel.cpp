/*
 * Builds the Probe tab from four parts laid left to right (Out boxes, In boxes, the
 * Set/Reset/Invert buttons and the Power group) and passes their actions to a ProbeModel. The
 * model exists only if the workbench had a device when the panel was built, and every handler
 * checks for it; without one, the controls do nothing. While the probe is active, a timer calls
 * tick, which redraws the In boxes when the model reports a change and refreshes the three
 * measurement fields every time. Key presses on the page and on all its children pass through
 * eventFilter, where pin keys change the outputs.
 */
#include "instruments/ui/probe_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "device/device_protocol.h"
#include "session/workbench.h"

namespace zf {

namespace {

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The In boxes only show what the controller reads; the user cannot tick them.
void makeDisplayOnly(QCheckBox* box) {
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
}

}  // namespace

ProbePanel::ProbePanel(Workbench& workbench, Platform&, QWidget* parent)
    : QWidget(parent), workbench_(workbench), timer_(new QTimer(this)) {
    // The model is created only here, so a panel built without a device keeps a null model for its
    // whole life.
    if (workbench_.device)
        model_ =
            std::make_unique<ProbeModel>(ProbeOptions(workbench_.settings), *workbench_.device);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buildOutBoxes());
    layout->addWidget(buildInBoxes());
    layout->addLayout(buildButtons());
    layout->addWidget(buildPowerGroup());
    layout->addStretch(1);

    timer_->setInterval(static_cast<int>(kProbeTickMs));
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });

    // This runs after the build calls so that every box, list and field is already a child and
    // gets the filter; a widget added later would not be watched.
    watchKeys(this);
    for (QWidget* child : findChildren<QWidget*>()) watchKeys(child);
    showOutputs();
    showInputs();
}

QGroupBox* ProbePanel::buildOutBoxes() {
    auto* outGroup = new QGroupBox(tr("Out"), this);
    auto* outGrid = new QGridLayout(outGroup);
    for (int i = 0; i < kProbePins; ++i) {
        auto* box = new QCheckBox(text(probeBoxText(i)), outGroup);
        outBoxes_[static_cast<std::size_t>(i)] = box;
        // Nine rows per column: pin i goes to row i % 9, column i / 9, so pin 10 sits in row 1 of
        // the second column.
        outGrid->addWidget(box, i % 9, i / 9);
        connect(box, &QCheckBox::clicked, this, [this] { outClicked(); });
    }
    return outGroup;
}

QGroupBox* ProbePanel::buildInBoxes() {
    auto* inGroup = new QGroupBox(tr("In"), this);
    auto* inGrid = new QGridLayout(inGroup);
    int row = 0;
    for (int i = 0; i < kProbePins; ++i) {
        // Pins without an In box keep nullptr in inBoxes_, and showInputs skips them.
        if (!probeHasInBox(i)) continue;
        auto* box = new QCheckBox(text(probeBoxText(i)), inGroup);
        makeDisplayOnly(box);
        inBoxes_[static_cast<std::size_t>(i)] = box;
        // The row counter advances only for pins that have a box, so the In grid closes up over
        // the skipped pins instead of keeping their places as the Out grid does.
        inGrid->addWidget(box, row % 9, row / 9);
        ++row;
    }
    return inGroup;
}

QVBoxLayout* ProbePanel::buildButtons() {
    auto* setButton = new QPushButton(tr("Set"), this);
    auto* resetButton = new QPushButton(tr("Reset"), this);
    auto* invertButton = new QPushButton(tr("Invert"), this);
    connect(setButton, &QPushButton::clicked, this, [this] {
        if (!model_) return;
        model_->setAll(true);
        showOutputs();
    });
    connect(resetButton, &QPushButton::clicked, this, [this] {
        if (!model_) return;
        model_->setAll(false);
        showOutputs();
    });
    connect(invertButton, &QPushButton::clicked, this, [this] {
        if (!model_) return;
        model_->invert();
        showOutputs();
    });
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(setButton);
    buttons->addWidget(resetButton);
    buttons->addWidget(invertButton);
    buttons->addStretch(1);
    return buttons;
}

QGroupBox* ProbePanel::buildPowerGroup() {
    auto* powerGroup = new QGroupBox(tr("Power"), this);
    auto* form = new QFormLayout(powerGroup);
    vccList_ = new QComboBox(powerGroup);
    for (int i = 0; i < kProbeVccEntries; ++i)
        vccList_->addItem(text(probeVoltText(probeVccValue(i))));
    // The list shows the supply that activation will apply.
    vccList_->setCurrentIndex(probeVccIndex(workbench_.settings.targetVcc));
    vppList_ = new QComboBox(powerGroup);
    for (std::uint32_t mv : kProbeVppValues) vppList_->addItem(text(probeVoltText(mv)));
    vppList_->setCurrentIndex(0);
    tenVolts_ = new QCheckBox(tr("10V"), powerGroup);
    form->addRow(tr("Vcc"), vccList_);
    form->addRow(tr("Vpp"), vppList_);
    form->addRow(QString(), tenVolts_);
    // Field n shows voltageTexts()[n] in showVoltages, so this order must match the order of the
    // model's texts.
    const char* labels[3] = {"V USB", "Vcc", "Z8"};
    for (int n = 0; n < 3; ++n) {
        auto* field = new QLineEdit(powerGroup);
        field->setReadOnly(true);
        field->setFocusPolicy(Qt::NoFocus);
        measureFields_[static_cast<std::size_t>(n)] = field;
        form->addRow(tr(labels[n]), field);
    }
    // QComboBox::activated fires only on the user's choice, not on the setCurrentIndex calls
    // above, so the starting display is not sent to the model.
    connect(vccList_, &QComboBox::activated, this, [this](int index) {
        if (model_) model_->selectVcc(index);
    });
    connect(vppList_, &QComboBox::activated, this, [this](int index) {
        if (model_) model_->selectVpp(index);
    });
    connect(tenVolts_, &QCheckBox::clicked, this, [this](bool on) {
        if (model_) model_->setTenVolts(on);
    });
    return powerGroup;
}

ProbePanel::~ProbePanel() { timer_->stop(); }

void ProbePanel::setStatusSink(std::function<void(std::string_view)> sink) {
    if (model_) model_->setStatusSink(std::move(sink));
}

void ProbePanel::setIndicatorSink(std::function<void(bool)> sink) {
    if (model_) model_->setIndicatorSink(std::move(sink));
}

bool ProbePanel::timerActive() const { return timer_->isActive(); }

void ProbePanel::activate(bool on) {
    // When there is no model, or activateProbe returns false, the timer and the page stay as they
    // are.
    if (!model_ || !model_->activateProbe(on)) return;
    if (on) {
        timer_->start();
    } else {
        timer_->stop();
        // Once the timer has stopped, nothing else refreshes these, so the page shows the model's
        // state after the switch-off once more.
        showInputs();
        showVoltages();
    }
}

void ProbePanel::tick() {
    if (!model_) return;
    // The In boxes are redrawn only when tick reports a change; the voltage texts are refreshed on
    // every tick.
    if (model_->tick()) showInputs();
    showVoltages();
}

void ProbePanel::outClicked() {
    if (!model_) return;
    // Every pin is read back from its box, not only the one clicked, so the model receives the
    // whole output pattern.
    ProbeModel::Flags boxes{};
    for (int i = 0; i < kProbePins; ++i)
        boxes[static_cast<std::size_t>(i)] = outBoxes_[static_cast<std::size_t>(i)]->isChecked();
    model_->applyOutputs(boxes);
    // Inputs are redrawn right after the outputs are applied, without waiting for the next tick.
    showInputs();
}

void ProbePanel::showOutputs() {
    if (!model_) return;
    for (int i = 0; i < kProbePins; ++i)
        outBoxes_[static_cast<std::size_t>(i)]->setChecked(
            model_->outValue()[static_cast<std::size_t>(i)]);
}

void ProbePanel::showInputs() {
    if (!model_) return;
    for (int i = 0; i < kProbePins; ++i)
        if (QCheckBox* box = inBoxes_[static_cast<std::size_t>(i)])
            box->setChecked(model_->inValue()[static_cast<std::size_t>(i)]);
}

void ProbePanel::showVoltages() {
    if (!model_) return;
    for (int n = 0; n < 3; ++n)
        measureFields_[static_cast<std::size_t>(n)]->setText(
            text(model_->voltageTexts()[static_cast<std::size_t>(n)]));
}

void ProbePanel::watchKeys(QWidget* widget) { widget->installEventFilter(this); }

bool ProbePanel::eventFilter(QObject* watched, QEvent* event) {
    // Anything other than a key press, and every key when there is no model, goes to the default
    // filter.
    if (event->type() != QEvent::KeyPress || !model_) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    // Shortcuts with Ctrl or Alt belong to the menus.
    if (mods & (Qt::ControlModifier | Qt::AltModifier)) return false;
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        // Return, Enter and Escape switch the probe off through activate, which also stops the
        // timer.
        case Qt::Key_Escape: activate(false); return true;
        default: break;
    }
    const bool keypad = (mods & Qt::KeypadModifier) != 0;
    // Keypad digits are keys of their own, not the pin keys.
    if (keypad && key->key() != Qt::Key_Asterisk) return false;
    // Qt gives special keys such as arrows and function keys codes above 0x7F, so only ASCII-range
    // keys reach onKey. A key the model does not take is passed on.
    if (key->key() > 0x7F || !model_->onKey(key->key(), keypad)) return false;
    showOutputs();
    return true;
}

}  // namespace zf
