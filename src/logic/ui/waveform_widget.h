#pragma once
// The waveform view on screen: keeps one RGB32 image that the core renderer draws into, blits
// it, and forwards sizes, mouse, wheel, keys and the scroll bar to the core view functions.
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "logic/ui/view_update.h"
#include "logic/waveform_geometry.h"
#include "logic/waveform_input.h"
#include "logic/waveform_renderer.h"

class QScrollBar;

namespace zf {

class SampleBuffer;
class Workbench;
class QtImageCanvas;

// The core functions a view runs: the logic view's by default; the scope view has its own.
struct ViewOps {
    LayoutResult (*layout)(WaveformState&, WaveformModel&, int, int, int, int) = zf::layout;
    ViewUpdate (*leftDown)(WaveformModel&, WaveformState&, int, int, KeyModifiers) =
        leftButtonDown;
    ViewUpdate (*leftUp)(WaveformModel&, WaveformState&, int, int) = leftButtonUp;
    ViewUpdate (*doubleClick)(WaveformModel&, WaveformState&, int, int) = leftDoubleClick;
    ViewUpdate (*move)(WaveformModel&, WaveformState&, int, int) = pointerMove;
    ViewUpdate (*wheel)(WaveformModel&, WaveformState&, int, int, int, KeyModifiers) = onWheel;
    ViewUpdate (*panelKey)(WaveformModel&, WaveformState&, ViewKey, KeyModifiers) = handleKey;
    ViewUpdate (*keyDown)(WaveformModel&, WaveformState&, ViewKey, KeyModifiers) = onKeyDown;
    std::vector<ContextMenuItem> (*contextMenu)(WaveformModel&, WaveformState&, int, int) =
        contextMenuRequest;
    // Draws the whole picture on every paint; none: the logic renderer with its cache.
    void (*render)(Canvas&, const WaveformModel&, const WaveformState&) = nullptr;
};

class WaveformWidget : public QWidget {
    Q_OBJECT

public:
    // The logic capture's view.
    explicit WaveformWidget(Workbench& workbench, QWidget* parent = nullptr);
    // A view of another capture: its model, its core functions, and the buffer whose remarks
    // the remark dialog edits.
    WaveformWidget(Workbench& workbench, WaveformModel model, ViewOps ops,
                   SampleBuffer* remarkBuffer, QWidget* parent = nullptr);
    ~WaveformWidget() override;

    // After edits, loads and recordings: the record or its length changed.
    void captureChanged();
    // Geometry from the present size (writes the shared fitLength).
    void doLayout();
    // Offered every key press first by the panel; true when the view acted on it.
    bool handlePanelKey(QKeyEvent* event);
    WaveformState& state() { return state_; }
    // The View menu's zoom commands.
    void zoomTo(std::uint32_t zoom);
    void zoomToFit();
    void zoomToSelection();
    // The panel's own keys, tried after the view's handler saw the key; true ends handling.
    std::function<bool(QKeyEvent*)> panelKeys;
    // Runs the remark dialog's edit, so the owner can keep it as a step of Undo.
    EditRecorder recordEdit;
    // A widget shown across the view right under the channel rows, above the scroll bar (the
    // Logic page's decoded events): the rows make room for it, and as it draws from the same
    // view it scrolls and zooms with them. Call doLayout() when its height or visibility changed.
    void setBelowRows(QWidget* widget);

signals:
    // The panel shows the cursor position (and, with measure, the measurement).
    void cursorMoved(bool measure);
    // The view's own input changed the samples (drawing, fills, an inserted sample).
    void edited();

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
    bool event(QEvent* event) override;

private:
    qreal pixelRatio() const;
    int toDevice(int logical) const;
    QPoint devicePoint(const QPointF& logical) const;
    QFont deviceFont() const;
    int clientWidth() const;
    int clientHeight() const;
    // Height the widget under the rows takes (logical pixels; 0 when hidden or none).
    int belowRowsHeight() const;
    void placeBelowRows();
    void apply(const ViewUpdate& update);
    void syncScrollBar();

    Workbench& workbench_;
    WaveformModel model_;
    ViewOps ops_;
    SampleBuffer* remarkBuffer_ = nullptr;
    WaveformState state_;
    WaveformRenderer renderer_;
    QImage image_;
    std::unique_ptr<QtImageCanvas> canvas_;
    QScrollBar* scrollBar_;
    QWidget* belowRows_ = nullptr;
    bool syncingBar_ = false;
};

}  // namespace zf
