/*
 * Adapts the drawing core and the input code to Qt for the waveform widgets. QtImageCanvas draws
 * pixels through the base canvas straight into a QImage and uses a QPainter only for text, clipped
 * both to the canvas's columns and to the text's own box. The key and modifier functions turn Qt
 * events into the core's ViewKey and KeyModifiers. applyWidgetUpdate and runViewCommand carry out
 * what a ViewUpdate asks of a widget: focus, pointer, mouse grab and dialogs.
 */
#include "logic/ui/view_update.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include "platform/ui/qt_platform.h"

#include "dialogs/ui/option_dialogs_view.h"

namespace zf {

// The base canvas holds the image's pixel pointer, so the image must keep its memory and size
// while the canvas lives; the stride is bytesPerLine / 4 pixels, which can exceed the width when
// rows are padded.
QtImageCanvas::QtImageCanvas(QImage& image, const QFont& names)
    : ImageCanvas(reinterpret_cast<std::uint32_t*>(image.bits()), image.width(), image.height(),
                  static_cast<int>(image.bytesPerLine() / 4)),
      image_(image),
      names_(names),
      small_(names) {
    // 80% of the names font, but never under 6 points: 10 pt gives 8 pt, 7 pt gives 6 pt instead
    // of 5.6.
    small_.setPointSizeF(std::max(6.0, names.pointSizeF() * 0.8));
}

void QtImageCanvas::setClip(int x0, int x1) {
    // The columns are kept for text, which QPainter draws apart from the base canvas.
    ImageCanvas::setClip(x0, x1);
    clip0_ = x0;
    clip1_ = x1;
}

void QtImageCanvas::text(int x, int y, int w, int h, std::string_view text, Color color,
                         CanvasFont font, std::optional<Color> background) {
    if (background) fillRect(x, y, w, h, *background);
    QPainter p(&image_);
    // The width is floored at zero, so x1 below x0 clips all text away instead of giving a
    // negative rectangle.
    p.setClipRect(QRect(clip0_, 0, std::max(0, clip1_ - clip0_), image_.height()));
    p.setClipRect(QRect(x, y, w, h), Qt::IntersectClip);
    p.setFont(font == CanvasFont::Names ? names_ : small_);
    p.setPen(QColor::fromRgb(toRgb32(color)));
    p.drawText(QRect(x, y, w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               toQString(text));
}

void QtImageCanvas::elidedText(int x, int y, int w, int h, std::string_view text, Color color,
                               CanvasFont font, std::optional<Color> background) {
    const QFontMetrics fm(font == CanvasFont::Names ? names_ : small_);
    // Cut to w pixels with an ellipsis, then drawn through text() so the same clips and background
    // apply.
    const QString elided = fm.elidedText(toQString(text), Qt::ElideRight, w);
    this->text(x, y, w, h, elided.toStdString(), color, font, background);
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
    // Plus and minus count only from the keypad; the main keyboard's keys map to Other.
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
    case Qt::Key_0: return ViewKey::Zero;
    case Qt::Key_Plus: return keypad ? ViewKey::NumPlus : ViewKey::Other;
    case Qt::Key_Minus: return keypad ? ViewKey::NumMinus : ViewKey::Other;
    default: return ViewKey::Other;
    }
}


void applyWidgetUpdate(QWidget& widget, const ViewUpdate& u) {
    if (u.takeFocus) widget.setFocus(Qt::MouseFocusReason);
    if (u.pointer) {
        switch (*u.pointer) {
            case PointerShape::Arrow: widget.setCursor(Qt::ArrowCursor); break;
            case PointerShape::Cross: widget.setCursor(Qt::CrossCursor); break;
            case PointerShape::Select: widget.setCursor(Qt::IBeamCursor); break;
            case PointerShape::ResizeRow: widget.setCursor(Qt::SizeVerCursor); break;
        }
    }
    // While active, the widget grabs the mouse so a drag keeps reaching it outside its bounds;
    // otherwise the grab is released.
    if (u.confine) {
        if (u.confine->active)
            widget.grabMouse();
        else
            widget.releaseMouse();
    }
}

bool runViewCommand(Workbench& workbench, QWidget* parent, const ViewUpdate& u,
                    SampleBuffer* buffer, const EditRecorder& record) {
    switch (u.command) {
        // No dialog asked for: nothing runs and the view needs no follow-up.
        case ViewCommand::None: return false;
        case ViewCommand::OpenChannelDialog:
            runChannelDialog(workbench, u.channel, parent);
            return true;
        case ViewCommand::EditRemark: {
            const auto change = [&] {
                return runRemarkDialog(workbench, u.position, parent, buffer);
            };
            // With a recorder, the dialog's change runs inside it so the owner can keep the state
            // from before; without one it runs directly and its result is dropped. True is
            // returned either way, even when nothing changed.
            if (record)
                record(change);
            else
                change();
            return true;
        }
    }
    return false;
}

}  // namespace zf
