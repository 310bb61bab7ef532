/*
 * Hosts a waveform view in a Qt widget. Each mouse, wheel, key and menu event goes, in device
 * pixels, to a function of ops_ or the core, which changes state_ and returns a ViewUpdate, and
 * apply() carries that update out on the widget, its scroll bar and its signals. Painting renders
 * model_ and state_ into a QImage the width of the client area and blits it. The first constructor
 * takes the logic capture's model with default ViewOps and no remark buffer; the second takes its
 * own. doLayout must run after any size or row change so state_ matches the widget.
 */
#include "logic/ui/waveform_widget.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "logic/image_canvas.h"
#include "logic/ui/view_update.h"
#include "platform/ui/qt_platform.h"
#include "session/workbench.h"

namespace zf {

WaveformWidget::WaveformWidget(Workbench& workbench, QWidget* parent)
    : WaveformWidget(workbench, logicWaveformModel(workbench), ViewOps{}, nullptr, parent) {}

WaveformWidget::WaveformWidget(Workbench& workbench, WaveformModel model, ViewOps ops,
                               SampleBuffer* remarkBuffer, QWidget* parent)
    : QWidget(parent),
      workbench_(workbench),
      model_(model),
      ops_(ops),
      remarkBuffer_(remarkBuffer),
      scrollBar_(new QScrollBar(Qt::Horizontal, this)) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 80);
    scrollBar_->hide();
    // Each scroll bar action maps to a core ScrollCode; a drag and any other action pass as
    // ThumbTrack with the slider position. syncScrollBar afterwards puts back the range and
    // position the core holds.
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
            // false: the scroll moved the view, so the panel refreshes only the position box.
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
    // Rounded: at ratio 1.5 a 3-pixel length becomes 5, since 4.5 rounds away from zero.
    return static_cast<int>(std::lround(logical * pixelRatio()));
}

int WaveformWidget::clientWidth() const { return toDevice(width()); }

int WaveformWidget::clientHeight() const {
    // The scroll bar's row is left out only while the bar is shown.
    return toDevice(height() - (scrollBar_->isVisible() ? scrollBar_->sizeHint().height() : 0));
}

int WaveformWidget::belowRowsHeight() const {
    // Hidden rows take no room.
    return belowRows_ && !belowRows_->isHidden() ? belowRows_->height() : 0;
}

void WaveformWidget::setBelowRows(QWidget* widget) {
    belowRows_ = widget;
    // Parented to the view so it lies over the plot; doLayout then reserves its height.
    widget->setParent(this);
    doLayout();
}

void WaveformWidget::placeBelowRows() {
    if (!belowRows_ || belowRows_->isHidden()) return;
    // In the room the layout left right under the last channel row.
    const int y = static_cast<int>(
        std::lround((kImageTop + plotHeight(state_, model_.options)) / pixelRatio()));
    belowRows_->setGeometry(0, y, width(), belowRows_->height());
    // Raised so it stays above the view's other children, the scroll bar among them.
    belowRows_->raise();
}

QFont WaveformWidget::deviceFont() const {
    QFont f = font();
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * pixelRatio());
    else
        f.setPixelSize(toDevice(f.pixelSize()));
    return f;
}

void WaveformWidget::doLayout() {
    // The rows' height goes into the state before layout so the plot leaves that band free.
    state_.rowsBand = toDevice(belowRowsHeight());
    const QFontMetrics fm(font());
    const LayoutResult r =
        ops_.layout(state_, model_, clientWidth(), clientHeight(),
                    toDevice(fm.horizontalAdvance(QLatin1Char('0'))), toDevice(fm.height()));
    const bool wasShown = scrollBar_->isVisible();
    scrollBar_->setVisible(r.scrollBarShown);
    if (wasShown != r.scrollBarShown)  // the client height changed with the bar
        ops_.layout(state_, model_, clientWidth(), clientHeight(), 0, 0);
    scrollBar_->setGeometry(0, height() - scrollBar_->sizeHint().height(), width(),
                            scrollBar_->sizeHint().height());
    placeBelowRows();
    syncScrollBar();
}

void WaveformWidget::syncScrollBar() {
    syncingBar_ = true;
    scrollBar_->setRange(0, static_cast<int>(state_.scrollMax));
    // Page step is the visible samples counted in scroll steps, at least 1, with a step of 0 taken
    // as 1: 2000 visible samples at step 10 give a page of 200.
    scrollBar_->setPageStep(std::max(1, static_cast<int>(state_.visibleSamples /
                                                         std::max(1u, state_.scrollStep))));
    scrollBar_->setValue(static_cast<int>(state_.barPos));
    syncingBar_ = false;
}

void WaveformWidget::captureChanged() {
    // The renderer is told the samples changed, then the layout and a repaint follow.
    renderer_.contentChanged();
    doLayout();
    update();
}

// Order matters: focus, pointer and grab first, then the edit signal, the layout before the scroll
// bar is synced from it, the repaint and cursor signal, and any dialog last.
void WaveformWidget::apply(const ViewUpdate& u) {
    applyWidgetUpdate(*this, u);
    if (u.edited) {
        renderer_.contentChanged();
        emit edited();
    }
    if (u.layoutChanged) doLayout();
    if (u.scrollBarMoved) syncScrollBar();
    if (u.repaint) update();
    // panelUpdate also asks the panel for the measurement; showCursor alone refreshes only the
    // position box.
    if (u.panelUpdate || u.showCursor) emit cursorMoved(u.panelUpdate);
    if (runViewCommand(workbench_, this, u, remarkBuffer_, recordEdit)) {
        // The dialog may have renamed a channel or changed a remark (and moved the view).
        if (u.command == ViewCommand::EditRemark)
            apply(afterRemarkDialog(model_, state_));
        else
            update();
    }
}

void WaveformWidget::paintEvent(QPaintEvent*) {
    // At least 1 by 1, so a zero-sized widget still gets a valid image.
    const int w = std::max(1, clientWidth());
    const int h = std::max(1, imageHeight(state_));
    // The canvas is reset before the image is replaced, since it points into the old image's
    // memory; the renderer is invalidated because the new image holds nothing yet.
    if (image_.width() != w || image_.height() != h) {
        canvas_.reset();
        image_ = QImage(w, h, QImage::Format_RGB32);
        canvas_ = std::make_unique<QtImageCanvas>(image_, deviceFont());
        renderer_.invalidate();
    }
    if (ops_.render)
        ops_.render(*canvas_, model_, state_);
    else
        renderer_.render(*canvas_, model_, state_);
    QPainter p(this);
    const qreal r = pixelRatio();
    const QColor background =
        QColor::fromRgb(ImageCanvas::toRgb32(model_.options.color(kBackgroundColor)));
    // The image covers only the client width from kImageTop down, so the rest of the widget shows
    // the background colour.
    p.fillRect(rect(), background);
    // Drawn at w / r by h / r in widget units, so each device pixel of the image lands on one
    // screen pixel.
    p.drawImage(QRectF(0, kImageTop / r, w / r, h / r), image_);
}

QPoint WaveformWidget::devicePoint(const QPointF& logical) const {
    return (logical * pixelRatio()).toPoint();
}

void WaveformWidget::resizeEvent(QResizeEvent*) { doLayout(); }

void WaveformWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = devicePoint(e->position());
    // Only the left button reaches the core.
    apply(ops_.leftDown(model_, state_, pt.x(), pt.y(), modifiersOf(e->modifiers())));
}

void WaveformWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = devicePoint(e->position());
    apply(ops_.leftUp(model_, state_, pt.x(), pt.y()));
}

void WaveformWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = devicePoint(e->position());
    apply(ops_.move(model_, state_, pt.x(), pt.y()));
}

void WaveformWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = devicePoint(e->position());
    apply(ops_.doubleClick(model_, state_, pt.x(), pt.y()));
}

void WaveformWidget::wheelEvent(QWheelEvent* e) {
    const QPoint pt = devicePoint(e->position());
    const QPoint d = e->angleDelta();
    // angleDelta is in eighths of a degree; both axes go to the core with only the pointer's x.
    apply(ops_.wheel(model_, state_, d.x(), d.y(), pt.x(), modifiersOf(e->modifiers())));
    // Accepted so the wheel does not pass on to the parent.
    e->accept();
}

void WaveformWidget::zoomTo(std::uint32_t zoom) { apply(zf::zoomTo(model_, state_, zoom)); }

void WaveformWidget::zoomToFit() { apply(fitRecord(model_, state_)); }

void WaveformWidget::zoomToSelection() { apply(viewSelection(model_, state_)); }

bool WaveformWidget::handlePanelKey(QKeyEvent* e) {
    const ViewUpdate u =
        ops_.panelKey(model_, state_, viewKeyOf(e), modifiersOf(e->modifiers()));
    apply(u);
    return u.handled;
}

void WaveformWidget::keyPressEvent(QKeyEvent* e) {
    // The panel's hook runs first, so a key acts once even while the view has the focus.
    const bool viewHandled = handlePanelKey(e);
    // Example: Ctrl+C with the view focused goes through handlePanelKey, then panelKeys sends
    // kCmdCopy and returns, so keyDown never sees it.
    if (panelKeys && panelKeys(e)) return;
    if (viewHandled) return;
    const ViewUpdate u = ops_.keyDown(model_, state_, viewKeyOf(e), modifiersOf(e->modifiers()));
    apply(u);
    // An unhandled key goes to the base class, which hands it on to the parent.
    if (!u.handled) QWidget::keyPressEvent(e);
}

void WaveformWidget::keyReleaseEvent(QKeyEvent* e) {
    // Releases always reach the core, so a Shift or Control let go is seen.
    apply(onKeyUp(model_, state_, viewKeyOf(e), modifiersOf(e->modifiers())));
}

void WaveformWidget::contextMenuEvent(QContextMenuEvent* e) {
    const auto items =
        ops_.contextMenu(model_, state_, toDevice(e->pos().x()), toDevice(e->pos().y()));
    if (items.empty()) return;
    QMenu menu(this);
    for (const ContextMenuItem& item : items) {
        // Id 0 marks a separator; other ids ride in each action's data back to contextMenuCommand.
        if (item.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromUtf8(item.label));
        a->setEnabled(item.enabled);
        a->setData(item.id);
    }
    // exec blocks until the menu closes and returns null when it is dismissed, which applies
    // nothing.
    if (QAction* chosen = menu.exec(e->globalPos()))
        apply(contextMenuCommand(model_, state_, chosen->data().toUInt()));
}

void WaveformWidget::focusInEvent(QFocusEvent* e) {
    // Kept in the state so the core can tell whether the view has the focus.
    state_.hasFocus = true;
    QWidget::focusInEvent(e);
}

void WaveformWidget::focusOutEvent(QFocusEvent* e) {
    state_.hasFocus = false;
    QWidget::focusOutEvent(e);
}

bool WaveformWidget::event(QEvent* e) {
    // Only tooltips are handled here, and only with the default renderer; every other event goes
    // to QWidget.
    if (e->type() != QEvent::ToolTip || ops_.render) return QWidget::event(e);
    // A channel name cut to fit its column shows whole as a tooltip.
    auto* help = static_cast<QHelpEvent*>(e);
    const QPoint pt = devicePoint(help->pos());
    const int row = channelRowAt(state_, model_.options, pt.y());
    const QString label =
        pt.x() < kPlotLeft && row >= 0 ? toQString(channelLabel(model_, row)) : QString();
    // Shown only when the whole label is wider in device pixels than the name column less 2;
    // otherwise any tooltip is hidden, and the event counts as handled either way.
    if (!label.isEmpty() &&
        toDevice(QFontMetrics(font()).horizontalAdvance(label)) > kPlotLeft - 2)
        QToolTip::showText(help->globalPos(), label, this);
    else
        QToolTip::hideText();
    return true;
}

void WaveformWidget::leaveEvent(QEvent* e) {
    // Leaving the widget hides the core's pointer track, and the repaint draws the view without
    // it.
    hideTrack(state_);
    update();
    QWidget::leaveEvent(e);
}

}  // namespace zf
