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

#include "app/workbench.h"
#include "logic/ui/view_update.h"
#include "instruments/scope_trace.h"
#include "logic/image_canvas.h"

namespace zf {

namespace {

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* flatButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

KeyModifiers modifiersOf(Qt::KeyboardModifiers m) {
    return KeyModifiers{(m & Qt::ShiftModifier) != 0, (m & Qt::ControlModifier) != 0};
}

ViewKey viewKeyOf(const QKeyEvent* e) {
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    switch (e->key()) {
        case Qt::Key_Shift: return ViewKey::Shift;
        case Qt::Key_Control: return ViewKey::Control;
        case Qt::Key_A: return ViewKey::A;
        case Qt::Key_PageUp: return ViewKey::PageUp;
        case Qt::Key_PageDown: return ViewKey::PageDown;
        case Qt::Key_Home: return ViewKey::Home;
        case Qt::Key_End: return ViewKey::End;
        case Qt::Key_Left: return ViewKey::Left;
        case Qt::Key_Right: return ViewKey::Right;
        case Qt::Key_Up: return ViewKey::Up;
        case Qt::Key_Down: return ViewKey::Down;
        case Qt::Key_Insert: return ViewKey::Insert;
        case Qt::Key_T: return ViewKey::T;
        case Qt::Key_P: return ViewKey::P;
        case Qt::Key_F: return ViewKey::F;
        case Qt::Key_R: return ViewKey::R;
        case Qt::Key_Plus: return keypad ? ViewKey::NumPlus : ViewKey::Other;
        case Qt::Key_Minus: return keypad ? ViewKey::NumMinus : ViewKey::Other;
        default: return ViewKey::Other;
    }
}

// The core canvas over the view's QImage, with real glyphs for text.
class ScopeCanvas : public ImageCanvas {
public:
    ScopeCanvas(QImage& image, const QFont& font)
        : ImageCanvas(reinterpret_cast<std::uint32_t*>(image.bits()), image.width(),
                      image.height(), static_cast<int>(image.bytesPerLine() / 4)),
          image_(image),
          font_(font) {
        font_.setPointSizeF(std::max(6.0, font.pointSizeF() * 0.8));
    }
    void text(int x, int y, int w, int h, std::string_view text, Color color, CanvasFont,
              std::optional<Color> background) override {
        if (background) fillRect(x, y, w, h, *background);
        QPainter p(&image_);
        p.setClipRect(QRect(x, y, w, h));
        p.setFont(font_);
        p.setPen(QColor::fromRgb(toRgb32(color)));
        p.drawText(QRect(x, y, w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   qText(text));
    }

private:
    QImage& image_;
    QFont font_;
};

}  // namespace

// The scope view: draws the trace with the core renderer into an off-screen image and forwards
// sizes, mouse, wheel, keys and the scroll bar to the core view functions.
class ScopeViewWidget : public QWidget {
public:
    ScopeViewWidget(Workbench& wb, QWidget* parent)
        : QWidget(parent),
          wb_(wb),
          model_(scopeWaveformModel(wb)),
          scrollBar_(new QScrollBar(Qt::Horizontal, this)) {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(200, kScopeImageRows + 2 * kImageTop);
        scrollBar_->hide();
        connect(scrollBar_, &QScrollBar::actionTriggered, this, [this](int action) {
            ScrollCode code = ScrollCode::ThumbTrack;
            switch (action) {
                case QAbstractSlider::SliderSingleStepAdd: code = ScrollCode::LineRight; break;
                case QAbstractSlider::SliderSingleStepSub: code = ScrollCode::LineLeft; break;
                case QAbstractSlider::SliderPageStepAdd: code = ScrollCode::PageRight; break;
                case QAbstractSlider::SliderPageStepSub: code = ScrollCode::PageLeft; break;
                case QAbstractSlider::SliderToMinimum: code = ScrollCode::LeftEnd; break;
                case QAbstractSlider::SliderToMaximum: code = ScrollCode::RightEnd; break;
                default: break;
            }
            if (onScroll(state_, wb_.viewState, code, scrollBar_->sliderPosition()).changed) {
                update();
                if (cursorMoved) cursorMoved(false);
            }
            syncScrollBar();
        });
    }

    // The panel's key hook (view keys first, then its Ctrl keys).
    std::function<bool(QKeyEvent*)> panelKeys;
    // The panel shows the cursor (and, with measure, the measurement and voltage).
    std::function<void(bool measure)> cursorMoved;

    // Geometry from the present size; writes the shared fitLength.
    void doLayout() {
        const QFontMetrics fm(font());
        const LayoutResult r = scopeLayout(state_, model_, width(), clientHeight(),
                                           fm.horizontalAdvance(QLatin1Char('0')), fm.height());
        const bool wasShown = scrollBar_->isVisible();
        scrollBar_->setVisible(r.scrollBarShown);
        if (wasShown != r.scrollBarShown) scopeLayout(state_, model_, width(), clientHeight());
        scrollBar_->setGeometry(0, height() - scrollBar_->sizeHint().height(), width(),
                                scrollBar_->sizeHint().height());
        syncScrollBar();
    }

    bool handleKey(QKeyEvent* e) {
        const ViewUpdate u =
            zf::handleKey(model_, state_, viewKeyOf(e), modifiersOf(e->modifiers()));
        apply(u);
        return u.handled;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const int w = std::max(1, width());
        const int h = std::max(1, clientHeight() - 2 * kImageTop);
        if (image_.width() != w || image_.height() != h) {
            canvas_.reset();
            image_ = QImage(w, h, QImage::Format_RGB32);
            canvas_ = std::make_unique<ScopeCanvas>(image_, font());
        }
        renderScope(*canvas_, model_, state_);
        QPainter p(this);
        const QColor background =
            QColor::fromRgb(ImageCanvas::toRgb32(wb_.settings.colors[kBackgroundColor]));
        p.fillRect(QRect(0, 0, w, kImageTop), background);
        p.drawImage(0, kImageTop, image_);
        p.fillRect(QRect(0, kImageTop + h, w, std::max(0, clientHeight() - kImageTop - h)),
                   background);
    }
    void resizeEvent(QResizeEvent*) override { doLayout(); }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const QPoint pt = e->position().toPoint();
        apply(scopeLeftButtonDown(model_, state_, pt.x(), pt.y(), modifiersOf(e->modifiers())));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const QPoint pt = e->position().toPoint();
        apply(scopeLeftButtonUp(model_, state_, pt.x(), pt.y()));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint pt = e->position().toPoint();
        apply(scopePointerMove(model_, state_, pt.x(), pt.y()));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const QPoint pt = e->position().toPoint();
        apply(scopeDoubleClick(model_, state_, pt.x(), pt.y()));
    }
    void wheelEvent(QWheelEvent* e) override {
        if (onMouseWheel(state_, wb_.viewState, e->angleDelta().y()).changed) {
            syncScrollBar();
            update();
            if (cursorMoved) cursorMoved(false);
        }
        e->accept();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (panelKeys && panelKeys(e)) return;
        const ViewUpdate u =
            scopeKeyDown(model_, state_, viewKeyOf(e), modifiersOf(e->modifiers()));
        apply(u);
        if (!u.handled) QWidget::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        apply(onKeyUp(model_, state_, viewKeyOf(e), modifiersOf(e->modifiers())));
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        const auto items = scopeContextMenuRequest(model_, state_, e->pos().x(), e->pos().y());
        if (items.empty()) return;
        QMenu menu(this);
        for (const ContextMenuItem& item : items) {
            if (item.id == 0) {
                menu.addSeparator();
                continue;
            }
            QAction* a = menu.addAction(QString::fromUtf8(item.label));
            a->setEnabled(item.enabled);
            a->setData(item.id);
        }
        if (QAction* chosen = menu.exec(e->globalPos()))
            apply(contextMenuCommand(model_, state_, chosen->data().toUInt()));
    }
    void focusInEvent(QFocusEvent* e) override {
        state_.hasFocus = true;
        QWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        state_.hasFocus = false;
        QWidget::focusOutEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        hideTrack(state_);
        update();
        QWidget::leaveEvent(e);
    }

private:
    int clientHeight() const {
        return height() - (scrollBar_->isVisible() ? scrollBar_->sizeHint().height() : 0);
    }
    void syncScrollBar() {
        scrollBar_->setRange(0, static_cast<int>(state_.scrollMax));
        scrollBar_->setPageStep(std::max(
            1, static_cast<int>(state_.visibleSamples / std::max(1u, state_.scrollStep))));
        scrollBar_->setValue(static_cast<int>(state_.barPos));
    }
    void apply(const ViewUpdate& u) {
        applyWidgetUpdate(*this, u);
        if (u.layoutChanged) doLayout();
        if (u.scrollBarMoved) syncScrollBar();
        if (u.repaint) update();
        if ((u.panelUpdate || u.showCursor) && cursorMoved) cursorMoved(u.panelUpdate);
        if (runViewCommand(wb_, this, u, &wb_.scopeBuffer)) {
            if (u.command == ViewCommand::EditRemark)
                apply(afterRemarkDialog(model_, state_));
            else
                update();
        }
    }

    Workbench& wb_;
    WaveformModel model_;
    WaveformState state_;
    QImage image_;
    std::unique_ptr<ScopeCanvas> canvas_;
    QScrollBar* scrollBar_;
};

ScopePanel::ScopePanel(Workbench& workbench, Platform& platform, QWidget* parent)
    : QWidget(parent),
      workbench_(workbench),
      platform_(platform),
      model_(workbench),
      view_(new ScopeViewWidget(workbench, this)),
      scope_(new QPushButton(tr("Scope"), this)),
      single_(new QPushButton(tr("Single Rec"), this)),
      modeList_(new QComboBox(this)),
      clockList_(new QComboBox(this)),
      triggerList_(new QComboBox(this)),
      position_(new QLineEdit(this)),
      go_(new QPushButton(QStringLiteral(">"), this)),
      display_(flatButton(qText(model_.displayLabel()), this)),
      measure_(new QLabel(QStringLiteral("0"), this)),
      buffer_(flatButton(tr("Buffer"), this)),
      bufferLength_(new QLabel(this)),
      voltage_(new QLabel(this)) {
    for (std::string_view name : kScopeModeNames) modeList_->addItem(qText(name));
    // Only the normal mode records; the list mirrors the setting.
    modeList_->setEnabled(false);
    for (std::size_t i = 0; i < kScopeRates.size(); ++i)
        clockList_->addItem(qText(scopeRateText(i)));
    for (std::string_view name : kScopeTriggerNames) triggerList_->addItem(qText(name));
    position_->setMaxLength(63);
    go_->setToolTip(tr("Go to the typed position"));
    measure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QWidget* w : {static_cast<QWidget*>(scope_), static_cast<QWidget*>(single_)})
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
    form->addRow(buffer_, bufferLength_);
    form->addRow(tr("Voltage"), voltage_);

    auto* left = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(scope_);
    buttons->addWidget(single_);
    left->addLayout(buttons);
    left->addLayout(form);
    left->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(view_, 1);

    timer_.setInterval(kScopeTimerMs);
    connect(&timer_, &QTimer::timeout, this, [this] { model_.timerTick(); });

    ScopeHooks& h = model_.hooks;
    h.showRunning = [this](bool on) { scope_->setText(on ? tr("Stop") : tr("Scope")); };
    h.timer = [this](bool on) {
        if (on)
            timer_.start();
        else
            timer_.stop();
    };
    h.status = [this](std::string_view text) {
        if (statusSink_)
            statusSink_(text);
        else
            platform_.setStatus(text);
    };
    h.indicator = [this](bool on) {
        if (indicatorSink_) indicatorSink_(on);
    };
    h.layout = [this] { view_->doLayout(); };
    h.repaint = [this] {
        view_->update();
        showCursor();
        showVoltage();
    };
    h.refreshView = [this] { refreshView(); };

    connect(scope_, &QPushButton::clicked, this, [this] { onScope(); });
    connect(single_, &QPushButton::clicked, this, [this] { onRecord(); });
    connect(modeList_, &QComboBox::currentIndexChanged, this,
            [this](int i) { applyLists(model_.onMode(i)); });
    connect(clockList_, &QComboBox::currentIndexChanged, this, [this](int i) {
        model_.onClock(i);
        showMeasure();
    });
    connect(triggerList_, &QComboBox::currentIndexChanged, this,
            [this](int i) { model_.onTrigger(i); });
    auto go = [this] {
        position_->setText(qText(model_.goToPosition(position_->text().toStdString())));
        view_->doLayout();
        view_->update();
        showMeasure();
        showVoltage();
    };
    connect(go_, &QPushButton::clicked, this, go);
    connect(position_, &QLineEdit::returnPressed, this, go);
    connect(display_, &QPushButton::clicked, this, [this] {
        display_->setText(qText(model_.cycleDisplay()));
        showMeasure();
    });
    connect(buffer_, &QPushButton::clicked, this, [this] { onBuffer(); });
    view_->cursorMoved = [this](bool measure) {
        showCursor();
        if (measure) showMeasure();
        showVoltage();
    };
    view_->panelKeys = [this](QKeyEvent* e) { return handleKey(e); };

    refreshLists();
    bufferLength_->setText(qText(model_.bufferText()));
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

void ScopePanel::applyLists(const ScopeListState& s) {
    const QSignalBlocker b1(modeList_), b2(clockList_), b3(triggerList_);
    modeList_->setCurrentIndex(s.captureMode);
    clockList_->setCurrentIndex(s.clockIndex);
    triggerList_->setCurrentIndex(s.trigger);
    clockList_->setEnabled(s.clockEnabled);
    triggerList_->setEnabled(s.triggerEnabled);
    showMeasure();
}

void ScopePanel::refreshLists() { applyLists(model_.refreshLists()); }

void ScopePanel::refreshView() {
    view_->doLayout();
    view_->update();
    bufferLength_->setText(qText(model_.bufferText()));
    showCursor();
    showMeasure();
    showVoltage();
}

void ScopePanel::showCursor() { position_->setText(qText(model_.cursorText())); }

void ScopePanel::showMeasure() { measure_->setText(qText(model_.measureText())); }

void ScopePanel::showVoltage() { voltage_->setText(qText(model_.voltageText())); }

bool ScopePanel::onNew() {
    model_.newCapture();
    return true;
}

bool ScopePanel::onOpen() {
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

bool ScopePanel::onCopy() { return onCut(); }

bool ScopePanel::onPaste() { return onCut(); }

bool ScopePanel::onInvert() {
    model_.invert();
    return true;
}

bool ScopePanel::onRecord() { return model_.singleRecord() == kScopeOk; }

bool ScopePanel::onScope() { return model_.toggleScope() == kScopeOk; }

bool ScopePanel::onBuffer() {
    const bool ok = bufferDialog ? bufferDialog() : false;
    bufferLength_->setText(qText(model_.bufferText()));
    return ok;
}

bool ScopePanel::handleKey(QKeyEvent* event) {
    if (view_->handleKey(event)) return true;
    if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_R) {
        event->accept();
        onScope();
        return true;
    }
    return false;
}

void ScopePanel::keyPressEvent(QKeyEvent* event) {
    // A key from another control of the page: the view's handler, then Ctrl+R.
    if (focusWidget() != view_ && handleKey(event)) return;
    QWidget::keyPressEvent(event);
}

}  // namespace zf
