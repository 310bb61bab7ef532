/*
 * Copies the logic capture and the settings that go with it into a CaptureSnapshot and back, and
 * drives CaptureHistory with them. Before a change, recordBeforeChange or recordChange takes a
 * snapshot and hands it to the history; when memory for it runs out, the history is told it is
 * lost. An undo or redo snapshots the present state, swaps it with the history for the target
 * state and restores that.
 */
#include "session/capture_undo.h"

#include <algorithm>
#include <new>
#include <optional>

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

// The samples are restored first, so a buffer that cannot be grown leaves the settings, channels
// and trigger as they were.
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

namespace {

// Only an allocation failure is turned into nullopt; any other exception still reaches the caller.
std::optional<CaptureSnapshot> trySnapshot(const Workbench& wb) {
    try {
        return logicSnapshot(wb);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace

void recordBeforeChange(Workbench& wb, CaptureHistory& history) {
    if (auto before = trySnapshot(wb))
        history.recorded(std::move(*before));
    else
        history.lost();
}

bool recordChange(Workbench& wb, CaptureHistory& history, const std::function<bool()>& change) {
    // A snapshot that cannot be had must not stop the change: the history goes instead.
    std::optional<CaptureSnapshot> before = trySnapshot(wb);
    if (!change()) return false;
    if (before)
        history.recorded(std::move(*before));
    else
        history.lost();
    return true;
}

namespace {

bool step(Workbench& wb, CaptureHistory& history, bool back) {
    CaptureSnapshot present = logicSnapshot(wb);
    // The present state goes to the history so the opposite step can come back to it.
    auto target = back ? history.undo(std::move(present)) : history.redo(std::move(present));
    if (!target) return false;
    if (!restoreLogicSnapshot(wb, *target)) {
        // The target is handed back with its direction so it is not lost.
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
