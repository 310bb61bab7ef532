/*
 * Turns the capture panel's list selections into writes to the model's own copy of the capture
 * options and into the shared view state. lists() reads them back into what the Mode, Clock and
 * Trigger lists show, clamped to each list, and each handler returns or leaves that state for the
 * caller to show. The Pos box is parsed here, and the cursor is placed within the record length.
 */
#include "logic/logic_panel_model.h"

#include <algorithm>

#include "base/format.h"
#include "capture/sample_buffer.h"

namespace zf {

// Normal (0) and Adaptive (1) enable the Clock list; only Normal enables the Trigger list.
bool captureModeEnablesClock(std::uint32_t mode) { return mode <= 1; }
bool captureModeEnablesTrigger(std::uint32_t mode) { return mode == 0; }

std::string logicRateText(std::size_t index) {
    return index < kLogicRates.size() ? formatFrequency(kLogicRates[index]) : std::string();
}

CaptureListState LogicPanelModel::lists() const {
    CaptureListState s;
    const std::uint32_t mode = capture_.captureMode();
    // A mode outside the table shows as the last entry, while the enabled flags use the raw mode,
    // so both lists are then disabled.
    s.captureMode = static_cast<int>(std::min<std::uint32_t>(mode, kCaptureModeNames.size() - 1));
    s.clockIndex = static_cast<int>(std::min<std::uint32_t>(view_.clockIndex, kLogicRates.size() - 1));
    // Any nonzero trigger shows as the second entry, "All".
    s.trigger = capture_.trigger() != 0 ? 1 : 0;
    s.clockEnabled = captureModeEnablesClock(mode);
    s.triggerEnabled = captureModeEnablesTrigger(mode);
    return s;
}

CaptureListState LogicPanelModel::refreshLists() {
    view_.clockIndex = static_cast<std::uint32_t>(nearestIndex(kLogicRates, capture_.rate()));
    return lists();
}

CaptureListState LogicPanelModel::onMode(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < kCaptureModeNames.size())
        capture_.setCaptureMode(static_cast<std::uint32_t>(index));
    return lists();
}

void LogicPanelModel::onClock(int index) {
    const int last = static_cast<int>(kLogicRates.size()) - 1;
    // -1 and any negative index select the first rate; the zero guard and the kLogicRateMax cap
    // apply only to table entries that are 0 or above the maximum.
    const int i = std::clamp(index, 0, last);
    view_.clockIndex = static_cast<std::uint32_t>(i);
    std::uint32_t rate = kLogicRates[static_cast<std::size_t>(i)];
    if (rate == 0) rate = 1;
    capture_.setRate(std::min(rate, kLogicRateMax));
}

void LogicPanelModel::onTrigger(int index) {
    // Negative indices store 0, which the list shows as "Off".
    capture_.setTrigger(index > 0 ? static_cast<std::uint32_t>(index) : 0u);
}

std::string_view LogicPanelModel::cycleDisplay() {
    displayKind_ = nextDisplayKind(displayKind_);
    return displayLabel();
}

std::string LogicPanelModel::measureText() const {
    return measurementText(capture_, view_, displayKind_);
}

std::uint32_t parsePosition(std::string_view typed) {
    // The cap inside the loop keeps n at most 2^32 - 1, so n * 10 never overflows 64 bits: "
    // 120abc" gives 120, "abc" gives 0, "99999999999" gives 4294967295.
    typed = typed.substr(0, std::min<std::size_t>(typed.size(), 63));
    std::size_t i = 0;
    while (i < typed.size() && (typed[i] == ' ' || typed[i] == '\t')) ++i;
    std::uint64_t n = 0;
    for (; i < typed.size() && typed[i] >= '0' && typed[i] <= '9'; ++i)
        n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(typed[i] - '0'),
                                    0xFFFFFFFFull);
    return static_cast<std::uint32_t>(n);
}

void placeCursor(ViewState& view, std::uint32_t pos) {
    view.cursorPos = pos;
    // Positions 0 and 1 start the view at themselves; larger ones start one sample earlier, capped
    // at maxStart: pos 500 with maxStart 300 gives viewStart 300.
    view.viewStart = std::min(pos <= 1 ? pos : pos - 1, view.maxStart);
}

std::string LogicPanelModel::goToPosition(std::string_view typed) {
    // The position is capped at the record length before it becomes the cursor.
    placeCursor(view_, std::min(parsePosition(typed), buffer_.recordLength()));
    return cursorText();
}

std::string LogicPanelModel::cursorText() const { return formatText("%u", view_.cursorPos); }

std::string LogicPanelModel::recordLengthText() const {
    return formatText("%u", buffer_.recordLength());
}

}  // namespace zf
