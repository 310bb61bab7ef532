#pragma once
// What the logic and scope waveform widgets do alike with a view update: focus, pointer shape,
// mouse confinement, and the dialogs a double click asks for.
class QWidget;

namespace zf {

struct ViewUpdate;
class SampleBuffer;
class Workbench;

// Focus, pointer shape and confinement.
void applyWidgetUpdate(QWidget& widget, const ViewUpdate& update);

// Runs the channel or remark dialog the update asks for (buffer: the capture whose remark is
// edited; nullptr for the logic capture). True when a dialog ran and the view must follow.
bool runViewCommand(Workbench& workbench, QWidget* parent, const ViewUpdate& update,
                    SampleBuffer* buffer);

}  // namespace zf
