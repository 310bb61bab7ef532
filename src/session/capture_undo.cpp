#include "session/capture_undo.h"

#include <algorithm>

#include "session/workbench.h"

namespace zf {

CaptureSnapshot logicSnapshot(const Workbench& wb) {
    CaptureSnapshot s;
    takeSamples(wb.logicBuffer, s);
    s.rate = wb.settings.logicRate;
    s.captureMode = wb.settings.captureMode;
    s.channelCount = wb.settings.channelCount;
    s.channels = wb.channels;
    std::copy(std::begin(wb.settings.channelMap), std::end(wb.settings.channelMap),
              s.channelMap.begin());
    s.trigger = wb.viewState.triggerPos;
    return s;
}

bool restoreLogicSnapshot(Workbench& wb, const CaptureSnapshot& s) {
    if (!restoreSamples(wb.logicBuffer, s)) {
        reportBufferResult(wb.platform, BufferResult::OutOfMemory);
        return false;
    }
    wb.settings.logicRate = s.rate;
    wb.settings.captureMode = s.captureMode;
    wb.settings.channelCount = s.channelCount;
    wb.channels = s.channels;
    std::copy(s.channelMap.begin(), s.channelMap.end(), wb.settings.channelMap);
    wb.viewState.triggerPos = static_cast<std::int32_t>(s.trigger);
    return true;
}

bool recordChange(Workbench& wb, CaptureHistory& history, const std::function<bool()>& change) {
    CaptureSnapshot before = logicSnapshot(wb);
    if (!change()) return false;
    history.recorded(std::move(before));
    return true;
}

namespace {

bool step(Workbench& wb, CaptureHistory& history, bool back) {
    CaptureSnapshot present = logicSnapshot(wb);
    auto target = back ? history.undo(std::move(present)) : history.redo(std::move(present));
    if (!target) return false;
    if (!restoreLogicSnapshot(wb, *target)) {
        history.undoFailed(std::move(*target), back);
        return false;
    }
    wb.files.logicModified = !history.atSaved();
    return true;
}

}  // namespace

bool undoCapture(Workbench& wb, CaptureHistory& history) { return step(wb, history, true); }
bool redoCapture(Workbench& wb, CaptureHistory& history) { return step(wb, history, false); }

}  // namespace zf
