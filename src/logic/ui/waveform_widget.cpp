#include "logic/ui/waveform_widget.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include "app/ui/qt_platform.h"
#include "app/workbench.h"
#include "logic/ui/view_update.h"
#include "logic/image_canvas.h"

namespace zf {

// The core's image canvas over the widget's QImage, with real glyphs for text.
class QtImageCanvas : public ImageCanvas {
public:
    QtImageCanvas(QImage& image, const QFont& names)
        : ImageCanvas(reinterpret_cast<std::uint32_t*>(image.bits()), image.width(), image.height(),
                      static_cast<int>(image.bytesPerLine() / 4)),
          image_(image),
          names_(names),
          small_(names) {
        small_.setPointSizeF(std::max(6.0, names.pointSizeF() * 0.8));
    }
    void setClip(int x0, int x1) override {
        ImageCanvas::setClip(x0, x1);
        clip0_ = x0;
        clip1_ = x1;
    }
    void text(int x, int y, int w, int h, std::string_view text, Color color, CanvasFont font,
              std::optional<Color> background) override {
        if (background) fillRect(x, y, w, h, *background);
        QPainter p(&image_);
        p.setClipRect(QRect(clip0_, 0, std::max(0, clip1_ - clip0_), image_.height()));
        p.setClipRect(QRect(x, y, w, h), Qt::IntersectClip);
        p.setFont(font == CanvasFont::Names ? names_ : small_);
        p.setPen(QColor::fromRgb(toRgb32(color)));
        p.drawText(QRect(x, y, w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   toQString(text));
    }

private:
    QImage& image_;
    QFont names_;
    QFont small_;
    int clip0_ = 0;
    int clip1_ = 1 << 30;
};

namespace {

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

}  // namespace

WaveformWidget::WaveformWidget(Workbench& workbench, QWidget* parent)
    : QWidget(parent),
      workbench_(workbench),
      model_(WaveformModel::of(workbench)),
      scrollBar_(new QScrollBar(Qt::Horizontal, this)) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 80);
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
        const ScrollResult r =
            onScroll(state_, workbench_.viewState, code, scrollBar_->sliderPosition());
        if (r.changed) {
            update();
            emit cursorMoved(false);
        }
        syncScrollBar();
    });
}

WaveformWidget::~WaveformWidget() = default;

// The core works in device pixels, so lines and text stay crisp on hi-DPI screens; widget
// coordinates are scaled on the way in and the image is blitted one to one.
qreal WaveformWidget::pixelRatio() const { return std::max<qreal>(1.0, devicePixelRatioF()); }

int WaveformWidget::toDevice(int logical) const {
    return static_cast<int>(std::lround(logical * pixelRatio()));
}

int WaveformWidget::clientWidth() const { return toDevice(width()); }

int WaveformWidget::clientHeight() const {
    return toDevice(height() - (scrollBar_->isVisible() ? scrollBar_->sizeHint().height() : 0));
}

QFont WaveformWidget::deviceFont() const {
    QFont f = font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * pixelRatio());
    else
        f.setPixelSize(toDevice(f.pixelSize()));
    return f;
}

void WaveformWidget::doLayout() {
    const QFontMetrics fm(font());
    const LayoutResult r =
        zf::layout(state_, model_, clientWidth(), clientHeight(),
                   toDevice(fm.horizontalAdvance(QLatin1Char('0'))), toDevice(fm.height()));
    const bool wasShown = scrollBar_->isVisible();
    scrollBar_->setVisible(r.scrollBarShown);
    if (wasShown != r.scrollBarShown)  // the client height changed with the bar
        zf::layout(state_, model_, clientWidth(), clientHeight());
    scrollBar_->setGeometry(0, height() - scrollBar_->sizeHint().height(), width(),
                            scrollBar_->sizeHint().height());
    syncScrollBar();
}

void WaveformWidget::syncScrollBar() {
    syncingBar_ = true;
    scrollBar_->setRange(0, static_cast<int>(state_.scrollMax));
    scrollBar_->setPageStep(std::max(1, static_cast<int>(state_.visibleSamples /
                                                         std::max(1u, state_.scrollStep))));
    scrollBar_->setValue(static_cast<int>(state_.barPos));
    syncingBar_ = false;
}

void WaveformWidget::captureChanged() {
    relayout(state_, model_);
    syncScrollBar();
    update();
}

void WaveformWidget::apply(const ViewUpdate& u) {
    applyWidgetUpdate(*this, u);
    if (u.layoutChanged) doLayout();
    if (u.scrollBarMoved) syncScrollBar();
    if (u.repaint) update();
    if (u.panelUpdate || u.showCursor) emit cursorMoved(u.panelUpdate);
    if (runViewCommand(workbench_, this, u, nullptr)) {
        // The dialog may have renamed a channel or changed a remark (and moved the view).
        if (u.command == ViewCommand::EditRemark)
            apply(afterRemarkDialog(model_, state_));
        else
            update();
    }
}

void WaveformWidget::paintEvent(QPaintEvent*) {
    const int w = std::max(1, clientWidth());
    const int h = std::max(1, imageHeight(state_));
    if (image_.width() != w || image_.height() != h) {
        canvas_.reset();
        image_ = QImage(w, h, QImage::Format_RGB32);
        canvas_ = std::make_unique<QtImageCanvas>(image_, deviceFont());
        renderer_.invalidate();
    }
    renderer_.render(*canvas_, model_, state_);
    QPainter p(this);
    const qreal r = pixelRatio();
    const QColor background =
        QColor::fromRgb(ImageCanvas::toRgb32(workbench_.settings.colors[kBackgroundColor]));
    p.fillRect(rect(), background);
    p.drawImage(QRectF(0, kImageTop / r, w / r, h / r), image_);
}

QPoint WaveformWidget::devicePoint(const QPointF& logical) const {
    return (logical * pixelRatio()).toPoint();
}

void WaveformWidget::resizeEvent(QResizeEvent*) { doLayout(); }

void WaveformWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = devicePoint(e->position());
    apply(leftButtonDown(model_, state_, pt.x(), pt.y(), modifiersOf(e->modifiers())));
}

void WaveformWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = devicePoint(e->position());
    apply(leftButtonUp(model_, state_, pt.x(), pt.y()));
}

void WaveformWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = devicePoint(e->position());
    apply(pointerMove(model_, state_, pt.x(), pt.y()));
}

void WaveformWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = devicePoint(e->position());
    apply(leftDoubleClick(model_, state_, pt.x(), pt.y()));
}

void WaveformWidget::wheelEvent(QWheelEvent* e) {
    const ScrollResult r = onMouseWheel(state_, workbench_.viewState, e->angleDelta().y());
    if (r.changed) {
        syncScrollBar();
        update();
        emit cursorMoved(false);
    }
    e->accept();
}

bool WaveformWidget::handlePanelKey(QKeyEvent* e) {
    const ViewUpdate u = handleKey(model_, state_, viewKeyOf(e), modifiersOf(e->modifiers()));
    apply(u);
    return u.handled;
}

void WaveformWidget::keyPressEvent(QKeyEvent* e) {
    // The panel's hook runs first, so a key acts once even while the view has the focus.
    const bool viewHandled = handlePanelKey(e);
    if (panelKeys && panelKeys(e)) return;
    if (viewHandled) return;
    const ViewUpdate u = onKeyDown(model_, state_, viewKeyOf(e), modifiersOf(e->modifiers()));
    apply(u);
    if (!u.handled) QWidget::keyPressEvent(e);
}

void WaveformWidget::keyReleaseEvent(QKeyEvent* e) {
    apply(onKeyUp(model_, state_, viewKeyOf(e), modifiersOf(e->modifiers())));
}

void WaveformWidget::contextMenuEvent(QContextMenuEvent* e) {
    const auto items = contextMenuRequest(model_, state_, toDevice(e->pos().x()), toDevice(e->pos().y()));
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

void WaveformWidget::focusInEvent(QFocusEvent* e) {
    state_.hasFocus = true;
    QWidget::focusInEvent(e);
}

void WaveformWidget::focusOutEvent(QFocusEvent* e) {
    state_.hasFocus = false;
    QWidget::focusOutEvent(e);
}

void WaveformWidget::leaveEvent(QEvent* e) {
    hideTrack(state_);
    update();
    QWidget::leaveEvent(e);
}

}  // namespace zf
