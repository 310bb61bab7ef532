/*
 * Builds the Scope page from CaptureControls on the left and a WaveformWidget filling the rest,
 * both wired to a ScopeModel that makes the decisions. The model drives the page through the hooks
 * set in the constructor: it starts and stops the timer, relabels the Scope/Stop button, reports
 * status and activity, and asks for a layout, a repaint or a full refresh. Buttons, lists and the
 * position box call model methods and then read back its texts for the position, measurement,
 * buffer length and voltage. Menu commands arrive through registerCommands, and Ctrl+R toggles
 * recording from the view or from any other control.
 */
#include "instruments/ui/scope_panel.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <memory>

#include "dialogs/ui/edit_dialogs_view.h"
#include "instruments/scope_trace.h"
#include "logic/image_canvas.h"
#include "logic/ui/capture_controls.h"
#include "logic/ui/view_update.h"
#include "logic/ui/waveform_widget.h"
#include "platform/ui/qt_platform.h"
#include "session/workbench.h"

namespace zf {

namespace {

// One text for each rate, in the order of kScopeRates, for the clock list.
std::vector<std::string> scopeRateTexts() {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < kScopeRates.size(); ++i) texts.push_back(scopeRateText(i));
    return texts;
}

// Sends the shared waveform widget's layout, mouse, wheel, context-menu and paint events to the
// scope's own functions.
ViewOps scopeViewOps() {
    ViewOps ops;
    ops.layout = scopeLayout;
    ops.leftDown = scopeLeftButtonDown;
    ops.leftUp = scopeLeftButtonUp;
    ops.doubleClick = scopeDoubleClick;
    ops.move = scopePointerMove;
    ops.wheel = scopeWheel;
    ops.contextMenu = scopeContextMenuRequest;
    ops.render = renderScope;
    return ops;
}

}  // namespace

// Members are built in declaration order, so model_ exists before the view and the controls.
ScopePanel::ScopePanel(Workbench& workbench, Platform& platform, QWidget* parent)
    : QWidget(parent),
      workbench_(workbench),
      platform_(platform),
      model_(workbench),
      view_(new WaveformWidget(workbench, scopeWaveformModel(workbench), scopeViewOps(),
                               &workbench.scopeBuffer, this)),
      controls_(new CaptureControls(tr("Scope"), tr("Single Rec"), kScopeModeNames,
                                    scopeRateTexts(), kScopeTriggerNames, this)),
      voltage_(new QLabel(this)) {
    controls_->form->addRow(tr("Voltage"), voltage_);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(controls_);
    layout->addWidget(view_, 1);

    timer_.setInterval(kScopeTimerMs);
    connect(&timer_, &QTimer::timeout, this, [this] { model_.timerTick(); });

    // The model calls back into the page through these hooks, and each one captures this.
    ScopeHooks& h = model_.hooks;
    h.showRunning = [this](bool on) { controls_->first->setText(on ? tr("Stop") : tr("Scope")); };
    h.timer = [this](bool on) {
        if (on)
            timer_.start();
        else
            timer_.stop();
    };
    // Status goes to the main window's sink once one is set, and straight to the platform
    // otherwise.
    h.status = [this](std::string_view text) {
        if (statusSink_)
            statusSink_(text);
        else
            platform_.setStatus(text);
    };
    // Without a sink, the change of the indicator is dropped.
    h.indicator = [this](bool on) {
        if (indicatorSink_) indicatorSink_(on);
    };
    h.layout = [this] { view_->doLayout(); };
    // A repaint also rewrites the position and voltage texts, which follow the cursor.
    h.repaint = [this] {
        view_->update();
        showCursor();
        showVoltage();
    };
    h.refreshView = [this] { refreshView(); };

    connect(controls_->first, &QPushButton::clicked, this, [this] { onScope(); });
    connect(controls_->second, &QPushButton::clicked, this, [this] { onRecord(); });
    // Unlike activated, currentIndexChanged also fires when the index is set from code. The list
    // state that onMode returns is shown at once.
    connect(controls_->modeList, &QComboBox::currentIndexChanged, this,
            [this](int i) { applyLists(model_.onMode(i)); });
    connect(controls_->clockList, &QComboBox::currentIndexChanged, this, [this](int i) {
        model_.onClock(i);
        showMeasure();
    });
    connect(controls_->triggerList, &QComboBox::currentIndexChanged, this,
            [this](int i) { model_.onTrigger(i); });
    // Sends the typed position to the model and writes back the text it returns, so the box shows
    // the position the model settled on; the view is then laid out and repainted.
    auto go = [this] {
        controls_->position->setText(toQString(model_.goToPosition(controls_->position->text().toStdString())));
        view_->doLayout();
        view_->update();
        showMeasure();
        showVoltage();
    };
    connect(controls_->go, &QPushButton::clicked, this, go);
    connect(controls_->position, &QLineEdit::returnPressed, this, go);
    connect(controls_->display, &QPushButton::clicked, this, [this] {
        controls_->display->setText(toQString(model_.cycleDisplay()));
        showMeasure();
    });
    connect(controls_->buffer, &QPushButton::clicked, this, [this] { onBuffer(); });
    // The trace keeps room for its rows, however small the window.
    view_->setMinimumSize(200, kScopeImageRows + 2 * kImageTop);
    // measure is true when the move should also refresh the measurement; the position and voltage
    // are refreshed on every move.
    connect(view_, &WaveformWidget::cursorMoved, this, [this](bool measure) {
        showCursor();
        if (measure) showMeasure();
        showVoltage();
    });
    // The view hands keys to ctrlKey here, so Ctrl+R also works while the trace has focus.
    view_->panelKeys = [this](QKeyEvent* e) { return ctrlKey(e); };

    // Fills the lists from the model before the page is first shown.
    refreshLists();
    controls_->length->setText(toQString(model_.bufferText()));
    // Focus given to the page goes to the view, which holds the key handling.
    setFocusProxy(view_);
}

ScopePanel::~ScopePanel() {
    // No tick may reach the model once the widgets go.
    timer_.stop();
}

void ScopePanel::setStatusSink(std::function<void(std::string_view)> sink) {
    statusSink_ = std::move(sink);
}

void ScopePanel::setIndicatorSink(std::function<void(bool)> sink) {
    indicatorSink_ = std::move(sink);
}

void ScopePanel::activate(bool on) { model_.activateScope(on); }

void ScopePanel::applyLists(const CaptureListState& s) {
    controls_->showLists(s);
    showMeasure();
}

void ScopePanel::refreshLists() { applyLists(model_.refreshLists()); }

void ScopePanel::refreshView() {
    view_->doLayout();
    view_->update();
    controls_->length->setText(toQString(model_.bufferText()));
    showCursor();
    showMeasure();
    showVoltage();
}

void ScopePanel::showCursor() { controls_->position->setText(toQString(model_.cursorText())); }

void ScopePanel::showMeasure() { controls_->measure->setText(toQString(model_.measureText())); }

void ScopePanel::showVoltage() { voltage_->setText(toQString(model_.voltageText())); }

void ScopePanel::registerCommands(CommandHandlers& handlers) {
    const struct {
        int id;
        bool (ScopePanel::*run)();
    } commands[] = {
        {kCmdNew, &ScopePanel::onNew},       {kCmdOpen, &ScopePanel::onOpen},
        {kCmdSave, &ScopePanel::onSave},     {kCmdSaveAs, &ScopePanel::onSaveAs},
        {kCmdRecord, &ScopePanel::onRecord}, {kCmdCut, &ScopePanel::onCut},
        {kCmdCopy, &ScopePanel::onCopy},     {kCmdPaste, &ScopePanel::onPaste},
        {kCmdInvert, &ScopePanel::onInvert}, {kCmdCrop, &ScopePanel::onCrop},
    };
    // Each id is paired with a member function pointer, and the lambda calls it on this panel for
    // the Scope tab only.
    for (const auto& c : commands)
        handlers.onTab(kModeScope, c.id, [this, run = c.run] { return (this->*run)(); });
    // Resample asks for the rate over the main window, as the Logic tab's does.
    handlers.onTab(kModeScope, kCmdResample, [this] {
        // When askResampleRate gives no rate, nothing is resampled and the command returns false.
        const auto rate = askResampleRate(workbench_, window());
        return rate && onResample(*rate);
    });
}

bool ScopePanel::onNew() {
    model_.newCapture();
    return true;
}

bool ScopePanel::onOpen() {
    // A failed open leaves the lists untouched; on success they are shown for the loaded capture.
    if (model_.open() != kScopeOk) return false;
    applyLists(model_.lists());
    return true;
}

bool ScopePanel::openFile(const std::string& path) {
    if (model_.openPath(path) != kScopeOk) return false;
    applyLists(model_.lists());
    return true;
}

bool ScopePanel::onSave() { return model_.save() == kScopeOk; }

bool ScopePanel::onSaveAs() { return model_.saveAs() == kScopeOk; }

bool ScopePanel::onCut() {
    model_.clipboardCommand();
    return true;
}

// Copy and Paste both go through onCut, so all three call clipboardCommand and return true.
bool ScopePanel::onCopy() { return onCut(); }

bool ScopePanel::onPaste() { return onCut(); }

bool ScopePanel::onInvert() {
    model_.invert();
    return true;
}

bool ScopePanel::onCrop() { return model_.crop() == kScopeOk; }

// A resample changes the rate, so the lists are shown again after it succeeds.
bool ScopePanel::onResample(std::uint32_t newRate) {
    if (model_.resample(newRate) != kScopeOk) return false;
    applyLists(model_.lists());
    return true;
}

bool ScopePanel::onRecord() { return model_.singleRecord() == kScopeOk; }

bool ScopePanel::onScope() { return model_.toggleScope() == kScopeOk; }

bool ScopePanel::onBuffer() {
    // Without a bufferDialog, the button returns false. The length text is refreshed whatever the
    // result.
    const bool ok = bufferDialog ? bufferDialog() : false;
    controls_->length->setText(toQString(model_.bufferText()));
    return ok;
}

bool ScopePanel::ctrlKey(QKeyEvent* event) {
    // Tests only the Control bit, so Ctrl+Shift+R also counts; any other key returns false for the
    // caller to pass on.
    if (!(event->modifiers() & Qt::ControlModifier) || event->key() != Qt::Key_R) return false;
    event->accept();
    onScope();
    return true;
}

bool ScopePanel::handleKey(QKeyEvent* event) {
    return view_->handlePanelKey(event) || ctrlKey(event);
}

void ScopePanel::keyPressEvent(QKeyEvent* event) {
    // A key from another control of the page: the view's handler, then Ctrl+R.
    if (focusWidget() != view_ && handleKey(event)) return;
    QWidget::keyPressEvent(event);
}

}  // namespace zf
