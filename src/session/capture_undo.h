#pragma once
// Undo and Redo of the logic capture on the Workbench: a snapshot holds the logic buffer with
// the rate, capture mode, channel count, channel table, channel map and trigger mark, which the
// edits, loads and recordings change beside the samples. After an undo or redo the change mark
// follows the history: back at the state last saved or opened, the capture is unchanged again.
#include <functional>

#include "capture/capture_history.h"

namespace zf {

class Workbench;

CaptureSnapshot logicSnapshot(const Workbench& wb);
// False (nothing changed) when the buffer cannot be grown back to the snapshot's size.
bool restoreLogicSnapshot(Workbench& wb, const CaptureSnapshot& s);

// The capture is about to change: the state before becomes one step of history. Without
// memory for it, the history is forgotten instead.
void recordBeforeChange(Workbench& wb, CaptureHistory& history);

// Runs change; when it reports that it changed the capture, the state before it becomes one
// step of history. Returns what change returned.
bool recordChange(Workbench& wb, CaptureHistory& history, const std::function<bool()>& change);

// One step back or forward; false when there is none (or it could not be restored).
bool undoCapture(Workbench& wb, CaptureHistory& history);
bool redoCapture(Workbench& wb, CaptureHistory& history);

}  // namespace zf
