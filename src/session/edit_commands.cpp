#include "session/edit_commands.h"

#include <algorithm>

#include "capture/buffer_edits.h"
#include "capture/channel_masks.h"
#include "capture/clipboard_block.h"
#include "session/capture_documents.h"
#include "session/workbench.h"

namespace zf {

namespace {

// Capture mode values whose samples are not taken at a fixed rate.
constexpr std::uint32_t kModeDelta = 2;
constexpr std::uint32_t kModeExtClock = 3;

int result(EditStatus s) { return s == EditStatus::Unchanged || s == EditStatus::AskFirst; }

Selection selectionOf(const ViewState& v) {
    return Selection{v.selShown != 0, v.selStart, v.selEnd};
}

bool askContinue(Workbench& wb, std::string_view text) {
    return wb.platform.messageBox(text, kAppCaption, MsgButtons::OkCancel, MsgIcon::Information) ==
           MsgResult::Ok;
}

// Runs an edit that may have to cut the record: asks with question first, then runs it again
// with the cut allowed.
template <typename Edit>
int askingEdit(Workbench& wb, std::string_view question, Edit edit) {
    EditStatus s = edit(false);
    if (s == EditStatus::AskFirst) {
        if (!askContinue(wb, question)) return 1;
        s = edit(true);
    }
    return result(s);
}

int copyToClipboard(Workbench& wb, SampleRange r) {
    const auto bytes = copyRange(wb.logicBuffer, r, enabledChannelsMask(wb.settings, wb.channels));
    if (!bytes) return 1;
    std::vector<std::uint8_t> block;
    try {
        block = encodeClipboardBlock(*bytes);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return wb.platform.setClipboardBlock(kClipboardFormat, block) ? 0 : 1;
}

// The trigger mark after an edit moved the samples: pos is where its sample went (-1: the
// sample is gone); a mark past the end of the new record goes too.
void placeTrigger(Workbench& wb, std::int64_t pos) {
    const bool inside = pos >= 0 && pos < std::int64_t{wb.logicBuffer.recordLength()};
    wb.viewState.triggerPos = inside ? static_cast<std::int32_t>(pos) : -1;
}

int cropBuffer(Workbench& wb, SampleBuffer& buf) {
    const Selection sel = selectionOf(wb.viewState);
    if (cropRecord(buf, sel) != EditStatus::Done) return 1;
    if (sel.shown) wb.viewState.clearSelection();
    return 0;
}

static_assert(kMaxRate == 5000000, "kResampleRateTooHigh names the highest rate");

// Stretches or shrinks buf from rate to newRate; rate then is newRate, so the time axis of the
// resampled record stays true.
int resampleBuffer(Workbench& wb, SampleBuffer& buf, LeU32& rate, std::uint32_t newRate) {
    const std::uint32_t oldRate = rate;
    if (newRate == oldRate || newRate == 0 || oldRate == 0) return 1;
    if (newRate > kMaxRate) {
        wb.platform.messageBox(kResampleRateTooHigh, kAppCaption, MsgButtons::Ok, MsgIcon::Warning);
        return 1;
    }
    const int r =
        askingEdit(wb, "Buffer too small for resample.\nContinue anyway?",
                   [&](bool mayCut) { return resampleSamples(buf, oldRate, newRate, mayCut); });
    if (r == 0) rate = newRate;
    return r;
}

// Loads a capture file into tmp for join and append, its tail refilled with its last sample as
// an opened file has it. The number of samples it holds goes to count. Load failures have
// already been reported by the loader.
int loadTemporary(Workbench& wb, const std::string& path, SampleBuffer& tmp, std::uint32_t& count) {
    tmp.setKeepRemarks(wb.settings.showRemarks != 0);
    reportBufferResult(wb.platform, tmp.create(kEditLength), "Error");
    if (!tmp.hasStorage()) return 1;
    CaptureHeader header{};
    if (loadCapture(wb, CaptureKind::Logic, path, tmp, header, kEditLength) != 0) return 1;
    count =
        std::min({static_cast<std::uint32_t>(header.recordLength), kEditLength, tmp.capacity()});
    tmp.extendLast(count);
    return 0;
}

}  // namespace

int copySelection(Workbench& wb) {
    const auto sel = selectionInRecord(wb.logicBuffer, selectionOf(wb.viewState));
    if (!sel) return 1;
    return copyToClipboard(wb, *sel);
}

int cutSelection(Workbench& wb) {
    const auto sel = selectionInRecord(wb.logicBuffer, selectionOf(wb.viewState));
    if (!sel) return 1;
    // Samples that did not reach the clipboard are not thrown away.
    if (copyToClipboard(wb, *sel) != 0) return 1;
    removeRange(wb.logicBuffer, *sel);
    wb.viewState.clearSelection();
    const std::int64_t t = wb.viewState.triggerPos;
    if (t >= sel->end)
        placeTrigger(wb, t - (sel->end - sel->start));
    else if (t >= sel->start)
        placeTrigger(wb, -1);
    return 0;
}

int pasteAtCursor(Workbench& wb) {
    const auto stored = wb.platform.clipboardBlock(kClipboardFormat);
    if (!stored) return 1;
    const auto data = decodeClipboardBlock(*stored);
    if (!data) return 1;
    ViewState& v = wb.viewState;
    const PasteResult pasted = pasteSamples(wb.logicBuffer, v.cursorPos, *data,
                                            enabledChannelsMask(wb.settings, wb.channels));
    reportBufferResult(wb.platform, pasted.grow);
    const auto& placed = pasted.placed;
    if (!placed) return 1;
    v.selStart = static_cast<std::int32_t>(placed->start);
    v.selEnd = static_cast<std::int32_t>(placed->end);
    v.cursorPos = placed->end;
    v.selShown = 1;
    if (std::uint64_t{v.viewStart} + v.visibleSamples < v.cursorPos)
        v.viewStart = v.cursorPos - v.visibleSamples;
    return 0;
}

int cropToSelection(Workbench& wb) {
    const Selection sel = selectionOf(wb.viewState);
    const auto kept = selectionInRecord(wb.logicBuffer, sel);
    if (cropBuffer(wb, wb.logicBuffer) != 0) return 1;
    // The mark keeps its sample when the selection kept it.
    const std::int64_t t = wb.viewState.triggerPos;
    if (sel.shown)
        placeTrigger(wb, kept && t >= kept->start && t < kept->end ? t - kept->start : -1);
    else
        placeTrigger(wb, t);
    return 0;
}

int cropScopeToSelection(Workbench& wb) { return cropBuffer(wb, wb.scopeBuffer); }

int invertChannels(Workbench& wb) {
    std::uint32_t m = markedChannelsMask(wb.settings, wb.channels);
    if (m == 0) m = allChannelsMask(wb.settings);
    return result(invertSamples(wb.logicBuffer, m));
}

int fillClock(Workbench& wb) {
    std::uint32_t m = markedChannelsMask(wb.settings, wb.channels);
    if (m == 0) m = 1;
    return result(fillClockSamples(wb.logicBuffer, m, wb.settings.bufferSize));
}

int fillCounter(Workbench& wb) {
    // All 8 descriptors count here, whatever the channel count in use.
    std::uint8_t enabled = 0;
    for (unsigned ch = 0; ch < kChannelCount; ++ch)
        if (wb.channels[ch].enabled) enabled = static_cast<std::uint8_t>(enabled | 1u << ch);
    return result(fillCounterSamples(wb.logicBuffer, enabled, wb.settings.bufferSize));
}

int expandTime(Workbench& wb) {
    const std::uint32_t mask = allChannelsMask(wb.settings);
    const int r =
        askingEdit(wb, "Buffer too small for expand.\nContinue anyway?",
                   [&](bool mayCut) { return expandSamples(wb.logicBuffer, mask, mayCut); });
    if (r == 0 && wb.viewState.triggerPos >= 0)
        placeTrigger(wb, 2 * std::int64_t{wb.viewState.triggerPos});
    return r;
}

int compressTime(Workbench& wb) { return result(compressSamples(wb.logicBuffer)); }

int resampleTo(Workbench& wb, std::uint32_t newRate) {
    const SettingsRecord& st = wb.settings;
    // Delta and external-clock captures have no fixed rate to convert from.
    if (st.captureMode == kModeDelta || st.captureMode == kModeExtClock) return 1;
    const std::uint64_t oldRate = wb.settings.logicRate;
    if (resampleBuffer(wb, wb.logicBuffer, wb.settings.logicRate, newRate) != 0) return 1;
    // The mark goes to the first new sample taken from its sample.
    const std::int64_t t = wb.viewState.triggerPos;
    if (t >= 0)
        placeTrigger(wb, static_cast<std::int64_t>(
                             (static_cast<std::uint64_t>(t) * newRate + oldRate - 1) / oldRate));
    return 0;
}

int resampleScopeTo(Workbench& wb, std::uint32_t newRate) {
    // The scope always samples at its rate; a Logic mode left in the shared field is no reason
    // to refuse.
    return resampleBuffer(wb, wb.scopeBuffer, wb.settings.scopeRate, newRate);
}

// Join and append work on the capture in memory: a recording or an edit since the last open or
// save makes the remembered file header stale, and taking its length would drop or overwrite the
// newer samples.
int joinFile(Workbench& wb, const std::string& path) {
    SampleBuffer tmp;
    std::uint32_t loaded = 0;
    if (loadTemporary(wb, path, tmp, loaded) != 0) return 1;
    return result(
        joinSamples(wb.logicBuffer, tmp, loaded, enabledChannelsMask(wb.settings, wb.channels)));
}

int appendFile(Workbench& wb, const std::string& path) {
    SampleBuffer tmp;
    std::uint32_t loaded = 0;
    if (loadTemporary(wb, path, tmp, loaded) != 0) return 1;
    const EditStatus s = appendSamples(wb.logicBuffer, tmp, loaded);
    if (s == EditStatus::DoneShortened)
        wb.platform.messageBox("File size too large for append!", kAppCaption, MsgButtons::Ok,
                               MsgIcon::None);
    return result(s);
}

int transposeChannels(Workbench& wb, const std::array<std::uint8_t, 8>& map) {
    std::copy(map.begin(), map.end(), wb.settings.channelMap);
    return result(transposeSamples(wb.logicBuffer, map));
}

}  // namespace zf
