#pragma once
// What the logic and scope waveform widgets share: the core image canvas with real glyphs, the
// key and modifier mapping, and what they do alike with a view update (focus, pointer shape,
// mouse confinement, the dialogs a double click asks for).
#include <QFont>
#include <QImage>
#include <Qt>
#include <functional>

#include "logic/image_canvas.h"
#include "logic/waveform_input.h"

class QKeyEvent;
class QPushButton;
class QString;
class QWidget;

namespace zf {

class SampleBuffer;
class Workbench;

// The core's image canvas over a widget's QImage, with real glyphs for text.
class QtImageCanvas : public ImageCanvas {
public:
    QtImageCanvas(QImage& image, const QFont& names);
    void setClip(int x0, int x1) override;
    void text(int x, int y, int w, int h, std::string_view text, Color color, CanvasFont font,
              std::optional<Color> background) override;
    void elidedText(int x, int y, int w, int h, std::string_view text, Color color,
                    CanvasFont font, std::optional<Color> background) override;

private:
    QImage& image_;
    QFont names_;
    QFont small_;
    int clip0_ = 0;
    int clip1_ = 1 << 30;
};

// A label-like button: the panels' measurement kind and "Buffer" react to a click and stay
// reachable from the keyboard.
QPushButton* flatButton(const QString& text, QWidget* parent);

KeyModifiers modifiersOf(Qt::KeyboardModifiers m);
ViewKey viewKeyOf(const QKeyEvent* e);

// Focus, pointer shape and confinement.
void applyWidgetUpdate(QWidget& widget, const ViewUpdate& update);

// Runs an edit of the capture made through a dialog (change reports whether it changed
// anything), so that the owner can keep the state before it for Undo.
using EditRecorder = std::function<bool(const std::function<bool()>& change)>;

// Runs the channel or remark dialog the update asks for (buffer: the capture whose remark is
// edited; nullptr for the logic capture). The remark dialog runs through record when one is
// given. True when a dialog ran and the view must follow.
bool runViewCommand(Workbench& workbench, QWidget* parent, const ViewUpdate& update,
                    SampleBuffer* buffer, const EditRecorder& record = nullptr);

}  // namespace zf
