#include "logic/ui/view_update.h"

#include <QWidget>

#include "dialogs/ui/option_dialogs_view.h"
#include "logic/waveform_input.h"

namespace zf {

void applyWidgetUpdate(QWidget& widget, const ViewUpdate& u) {
    if (u.takeFocus) widget.setFocus(Qt::MouseFocusReason);
    if (u.pointer) {
        switch (*u.pointer) {
            case PointerShape::Arrow: widget.setCursor(Qt::ArrowCursor); break;
            case PointerShape::Cross: widget.setCursor(Qt::CrossCursor); break;
            case PointerShape::Select: widget.setCursor(Qt::IBeamCursor); break;
        }
    }
    if (u.confine) {
        if (u.confine->active)
            widget.grabMouse();
        else
            widget.releaseMouse();
    }
}

bool runViewCommand(Workbench& workbench, QWidget* parent, const ViewUpdate& u,
                    SampleBuffer* buffer) {
    switch (u.command) {
        case ViewCommand::None: return false;
        case ViewCommand::OpenChannelDialog:
            runChannelDialog(workbench, u.channel, parent);
            return true;
        case ViewCommand::EditRemark:
            runRemarkDialog(workbench, u.position, parent, buffer);
            return true;
    }
    return false;
}

}  // namespace zf
