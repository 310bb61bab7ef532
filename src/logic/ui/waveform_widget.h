#pragma once
// The waveform view on screen: keeps one RGB32 image that the core renderer draws into, blits
// it, and forwards sizes, mouse, wheel, keys and the scroll bar to the core view functions.
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "logic/waveform_geometry.h"
#include "logic/waveform_input.h"
#include "logic/waveform_renderer.h"

class QScrollBar;

namespace zf {

class Workbench;
class QtImageCanvas;

class WaveformWidget : public QWidget {
    Q_OBJECT

public:
    explicit WaveformWidget(Workbench& workbench, QWidget* parent = nullptr);
    ~WaveformWidget() override;

    // After edits, loads and recordings: the record or its length changed.
    void captureChanged();
    // Offered every key press first by the panel; true when the view acted on it.
    bool handlePanelKey(QKeyEvent* event);
    WaveformState& state() { return state_; }
    // The panel's own keys, tried after the view's handler saw the key; true ends handling.
    std::function<bool(QKeyEvent*)> panelKeys;

signals:
    // The panel shows the cursor position (and, with measure, the measurement).
    void cursorMoved(bool measure);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qreal pixelRatio() const;
    int toDevice(int logical) const;
    QPoint devicePoint(const QPointF& logical) const;
    QFont deviceFont() const;
    int clientWidth() const;
    int clientHeight() const;
    void doLayout();
    void apply(const ViewUpdate& update);
    void syncScrollBar();

    Workbench& workbench_;
    WaveformModel model_;
    WaveformState state_;
    WaveformRenderer renderer_;
    QImage image_;
    std::unique_ptr<QtImageCanvas> canvas_;
    QScrollBar* scrollBar_;
    bool syncingBar_ = false;
};

}  // namespace zf
