#pragma once
// The annotation rows under the Logic view's channels, on screen: a child of the waveform
// widget placed under its channel rows, drawing the decoded events with the core painter in
// device pixels, so that its boxes line up with the waveform's samples; it reports the event a
// click lands on and leaves the wheel to the waveform.
#include <QImage>
#include <QWidget>
#include <functional>

#include "logic/annotation_rows.h"

namespace zf {

class AnnotationStrip : public QWidget {
    Q_OBJECT

public:
    // view gives the waveform's first sample and zoom at each paint.
    AnnotationStrip(const DecodedCapture& capture, std::function<AnnotationView()> view,
                    QWidget* parent = nullptr);

    // The runs changed: the strip takes the height of their rows (hidden without any).
    void runsChanged();
    // The event under a point in widget coordinates.
    std::optional<EventRef> eventAt(const QPoint& p) const;

    std::function<void(const EventRef&)> eventClicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    qreal pixelRatio() const;

    const DecodedCapture& capture_;
    std::function<AnnotationView()> view_;
    QImage image_;
};

}  // namespace zf
