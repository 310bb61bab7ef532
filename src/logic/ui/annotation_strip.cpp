/*
 * Paints the annotation rows into a QImage sized in device pixels, with the core painter through
 * QtImageCanvas, and then draws that image at logical size. Hit tests convert a click to device
 * pixels with the same ratio, so a click finds the box drawn under it. The view callback is read
 * again at every paint and every hit test, so the strip follows the waveform's current start and
 * zoom.
 */
#include "logic/ui/annotation_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "logic/ui/view_update.h"

namespace zf {

AnnotationStrip::AnnotationStrip(const DecodedCapture& capture,
                                 std::function<AnnotationView()> view, QWidget* parent)
    : QWidget(parent), capture_(capture), view_(std::move(view)) {
    setObjectName(QStringLiteral("annotationRows"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    runsChanged();
}

// The ratio is never taken below 1.
qreal AnnotationStrip::pixelRatio() const { return std::max<qreal>(1.0, devicePixelRatioF()); }

void AnnotationStrip::runsChanged() {
    const int h = annotationHeight(capture_);
    // The rows' height in device pixels is divided by the ratio and rounded up, so the last row is
    // not cut off in logical pixels.
    setFixedHeight(static_cast<int>(std::ceil(h / pixelRatio())));
    setVisible(h > 0);
    update();
}

std::optional<EventRef> AnnotationStrip::eventAt(const QPoint& p) const {
    const qreal r = pixelRatio();
    return annotationAt(capture_, view_(), static_cast<int>(std::lround(p.x() * r)),
                        static_cast<int>(std::lround(p.y() * r)));
}

void AnnotationStrip::paintEvent(QPaintEvent*) {
    const qreal r = pixelRatio();
    const int w = std::max(1, static_cast<int>(std::lround(width() * r)));
    // The image is at least 1 x 1 so it is never null, even while the strip is hidden.
    const int h = std::max(1, annotationHeight(capture_));
    if (image_.width() != w || image_.height() != h) image_ = QImage(w, h, QImage::Format_RGB32);
    QFont f = font();
    // The canvas works in device pixels, so a point-sized font is scaled by the ratio; a
    // pixel-sized font, whose point size is not positive, stays unchanged.
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * r);
    QtImageCanvas canvas(image_, f);
    paintAnnotations(canvas, capture_, view_());
    QPainter p(this);
    p.drawImage(QRectF(0, 0, w / r, h / r), image_);
}

void AnnotationStrip::mousePressEvent(QMouseEvent* event) {
    // The keys stay with the waveform the rows belong to.
    if (parentWidget()) parentWidget()->setFocus(Qt::MouseFocusReason);
    // The focus moves for every button; buttons other than the left one go to QWidget, and a left
    // click on no event, or with no callback set, does nothing more.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (const auto hit = eventAt(event->position().toPoint()); hit && eventClicked)
        eventClicked(*hit);
}

}  // namespace zf
