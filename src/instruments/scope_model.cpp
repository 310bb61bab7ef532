/*
 * Runs the Scope tab on the shared Workbench: its settings (rate, mode, trigger, requested
 * length), its view state (clock entry, fit length, cursor), the scope sample buffer and the
 * device link. The list handlers keep viewState.clockIndex and settings.scopeRate pointing at the
 * same entry of kScopeRates. Recording runs either continuously or once. In continuous mode,
 * toggleScope starts the caller's timer through hooks and each timerTick calls recordScope(0); a
 * single recording goes through singleRecord. recordScope builds the request, reads the reply
 * straight into the buffer and pads the end. Each hook is checked before use, and refreshView
 * falls back to layout and repaint.
 */
#include "instruments/scope_model.h"

#include <algorithm>

#include "base/format.h"
#include "device/device_protocol.h"
#include "logic/measurement.h"
#include "logic/waveform_geometry.h"
#include "session/capture_documents.h"
#include "session/edit_commands.h"
#include "session/workbench.h"

namespace zf {

namespace {

constexpr int kScopeMode = 3;  // activeMode of the Scope tab

// Keeps recordBusy set for exactly one exchange, whichever way it ends.
class BusyGuard {
public:
    // Sets the flag on construction and clears it in the destructor, so every return path of
    // recordScope leaves recordBusy_ false.
    explicit BusyGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyGuard() { flag_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& flag_;
};

}  // namespace

ScopeTrigger scopeTriggerBytes(std::uint32_t scopeTrigger) {
    // 0 gives edge 0 and level 0. 1 gives edge 2, 2 gives edge 1, and any other value gives edge
    // 0, all three with kScopeTriggerLevel.
    switch (scopeTrigger) {
        case 0: return {0, 0};
        case 1: return {2, kScopeTriggerLevel};
        case 2: return {1, kScopeTriggerLevel};
        default: return {0, kScopeTriggerLevel};
    }
}

std::array<std::uint8_t, kScopeRequestBytes> scopeRequest(ScopeTrigger trigger,
                                                          std::uint32_t count,
                                                          std::uint32_t rate) {
    std::array<std::uint8_t, kScopeRequestBytes> b{};
    b[0] = cmd::RECORD_SCOPE;
    b[1] = trigger.edge;
    b[2] = trigger.level;
    // Count goes into bytes 3..6 and rate into bytes 7..10, low byte first: a count of 1000 is E8
    // 03 00 00. Any further bytes stay 0.
    for (int i = 0; i < 4; ++i) {
        b[static_cast<std::size_t>(3 + i)] = static_cast<std::uint8_t>(count >> (8 * i));
        b[static_cast<std::size_t>(7 + i)] = static_cast<std::uint8_t>(rate >> (8 * i));
    }
    return b;
}

std::string scopeRateText(std::size_t index) {
    // An index past the list gives an empty text.
    return index < kScopeRates.size() ? formatFrequency(kScopeRates[index]) : std::string{};
}

ScopeModel::ScopeModel(Workbench& wb) : wb_(wb) {
    // A stored rate of 0 is replaced by the first list rate before the lists are refreshed.
    if (wb_.settings.scopeRate == 0) wb_.settings.scopeRate = kScopeRates[0];
    // The scope records only at the rates its Clock list offers; a stored rate between them (a
    // new settings record holds 1 MHz) would be measured at one rate while another is shown.
    refreshLists();
}

// ---------------------------------------------------------------------------------------------
// Lists

CaptureListState ScopeModel::lists() const {
    const SettingsRecord& s = wb_.settings;
    CaptureListState st;
    const std::uint32_t mode = s.captureMode;
    // A stored mode or trigger that is off its list shows as -1, no selection.
    st.captureMode = mode < kScopeModeNames.size() ? static_cast<int>(mode) : -1;
    // The clock entry is clamped to the last list index before it is compared with the stored
    // rate.
    st.clockIndex = static_cast<int>(std::min<std::size_t>(wb_.viewState.clockIndex,
                                                           kScopeRates.size() - 1));
    // A trace opened from a file may carry a rate the list lacks: then no entry is shown
    // rather than a wrong one.
    if (kScopeRates[static_cast<std::size_t>(st.clockIndex)] != wb_.settings.scopeRate)
        st.clockIndex = -1;
    const std::uint32_t trigger = s.scopeTrigger;
    st.trigger = trigger < kScopeTriggerNames.size() ? static_cast<int>(trigger) : -1;
    st.clockEnabled = captureModeEnablesClock(mode);
    st.triggerEnabled = captureModeEnablesTrigger(mode);
    return st;
}

CaptureListState ScopeModel::refreshLists(bool keepRate) {
    // The entry nearestIndex returns for the stored rate becomes the clock entry. Without
    // keepRate, the rate is then set to that entry's value; with it, a rate off the list stays and
    // lists() shows no clock entry.
    const std::size_t i =
        nearestIndex(std::span<const std::uint32_t>(kScopeRates), wb_.settings.scopeRate);
    wb_.viewState.clockIndex = static_cast<std::uint32_t>(i);
    if (!keepRate) wb_.settings.scopeRate = kScopeRates[i];
    return lists();
}

CaptureListState ScopeModel::onMode(int index) {
    // The list holds two modes; a missing selection must not store a wrapped index into the
    // mode both panels share.
    if (index >= 0 && static_cast<std::size_t>(index) < kScopeModeNames.size())
        wb_.settings.captureMode = static_cast<std::uint32_t>(index);
    return lists();
}

void ScopeModel::onClock(int index) {
    const int last = static_cast<int>(kScopeRates.size()) - 1;
    // An index off the list is clamped, so -1 selects the first rate; the rate is also held to
    // 1..kMaxRate.
    const int i = std::clamp(index, 0, last);
    wb_.viewState.clockIndex = static_cast<std::uint32_t>(i);
    wb_.settings.scopeRate =
        std::clamp<std::uint32_t>(kScopeRates[static_cast<std::size_t>(i)], 1, kMaxRate);
}

void ScopeModel::onTrigger(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < kScopeTriggerNames.size())
        wb_.settings.scopeTrigger = static_cast<std::uint32_t>(index);
}

// ---------------------------------------------------------------------------------------------
// Recording

void ScopeModel::status(std::string_view text) {
    // The status hook, when set, replaces the platform status line.
    if (hooks.status)
        hooks.status(text);
    else
        wb_.platform.setStatus(text);
}

void ScopeModel::activateScope(bool on) {
    if (on) {
        if (wb_.device) wb_.device->setPower(1, wb_.settings.targetVcc);
        if (hooks.showRunning) hooks.showRunning(true);
        status("Scope");
        // With no explicit buffer request, the record length follows the view's fit length.
        if (wb_.settings.bufferRequest == 0)
            wb_.scopeBuffer.setRecordLength(wb_.viewState.fitLength);
        if (hooks.layout) hooks.layout();
        if (hooks.timer) hooks.timer(true);
        running_ = true;
        return;
    }
    // The timer is stopped only when running, while the indicator and running display are reset on
    // every stop.
    if (running_ && hooks.timer) hooks.timer(false);
    if (hooks.showRunning) hooks.showRunning(false);
    if (hooks.indicator) hooks.indicator(false);
    running_ = false;
}

int ScopeModel::toggleScope() {
    if (running_) {
        activateScope(false);
        return kScopeOk;
    }
    // Starting is refused while a recording is in progress or the device is waiting for a reply.
    if (recordBusy_ || (wb_.device && wb_.device->waiting())) return kScopeFailed;
    if (wb_.requireHardware() != 0 || !wb_.device) return kScopeFailed;
    // The tab becomes the active mode only after hardware is confirmed, and the decoder output is
    // reset before recording starts.
    wb_.settings.activeMode = kScopeMode;
    status("Scope...");
    wb_.device->setPower(1, wb_.settings.targetVcc);
    wb_.decoders.output.decoderResetOutput(1);
    activateScope(true);
    return kScopeOk;
}

int ScopeModel::singleRecord() {
    // Pressed while a recording waits for the controller: that one finishes first.
    if (recordBusy_ || (wb_.device && wb_.device->waiting())) return kScopeFailed;
    wb_.settings.activeMode = kScopeMode;
    // A single recording first stops the continuous run, so the timer cannot start another
    // exchange.
    activateScope(false);
    if (wb_.requireHardware() != 0 || !wb_.device) return kScopeFailed;
    status("Scope...");
    wb_.device->setPower(1, wb_.settings.targetVcc);
    wb_.decoders.output.decoderResetOutput(1);
    const std::uint32_t request = wb_.settings.bufferRequest;
    // A buffer request of 0 records kScopeSingleLength samples.
    const int r = recordScope(request != 0 ? request : kScopeSingleLength);
    // The view is refreshed whether or not the recording succeeded.
    refreshView();
    return r;
}

void ScopeModel::timerTick() {
    if (!running_) return;
    if (wb_.device && wb_.device->heldBack > 0) return;  // the user's turn first
    // A tick during an exchange records nothing, and a failed recording stops the continuous run.
    // The indicator toggles on each tick that gets this far.
    if (!recordBusy_ && recordScope(0) != kScopeOk) activateScope(false);
    if (hooks.indicator) hooks.indicator((tickCount_ & 1u) != 0);
    ++tickCount_;
}

std::uint32_t ScopeModel::requestLength(std::uint32_t count) const {
    std::uint32_t n = count;
    if (n == 0) n = wb_.settings.bufferRequest;
    // Count 0 falls back to the buffer request and then to the fit length. For example, with a
    // buffer request of 0, a fit length of 5000 and a capacity of 4096, 4096 samples are asked
    // for.
    if (n == 0) n = wb_.viewState.fitLength;
    // The reply lands straight in the buffer, and the two positions after the record are
    // written too: never ask for more than the buffer holds.
    return std::min(n, wb_.scopeBuffer.capacity());
}

int ScopeModel::recordScope(std::uint32_t count) {
    SampleBuffer& buf = wb_.scopeBuffer;
    // Fails before recordBusy_ is set when there is no device or no buffer storage.
    if (!wb_.device || !buf.hasStorage() || buf.capacity() == 0) return kScopeFailed;
    DeviceLink& link = *wb_.device;
    const ScopeTrigger trigger = scopeTriggerBytes(wb_.settings.scopeTrigger);
    const std::uint32_t n = requestLength(count);
    BusyGuard busy(recordBusy_);

    const auto request = scopeRequest(trigger, n, wb_.settings.scopeRate);
    // A failure to queue or flush fails before any reply is read.
    if (link.queueBytes(request.data(), request.size()) != 0 || link.flushQueue() != 0)
        return kScopeFailed;
    const int r = link.readReply(buf.writableSamples(), n, kScopeReplyTimeoutMs);
    // A failed or short read leaves the record length as it was.
    if (r != static_cast<int>(n)) {
        // Abandons the recording on the controller.
        link.sendByte(cmd::NOP);
        return kScopeFailed;
    }
    buf.setRecordLength(n);
    // With n equal to 0 no samples are copied, since n - 1 would wrap.
    if (n > 0) {
        // The trace reads one sample past the end; n + 1 lies inside the guard area.
        buf.setSample(n, buf.getSample(n - 1));
        buf.setSample(n + 1, buf.getSample(n - 1));
    }
    if (hooks.repaint) hooks.repaint();
    return kScopeOk;
}

// ---------------------------------------------------------------------------------------------
// Read-outs

std::string_view ScopeModel::cycleDisplay() {
    displayKind_ = nextDisplayKind(displayKind_);
    return displayLabel();
}

std::string_view ScopeModel::displayLabel() const { return displayKindLabel(displayKind_); }

std::string ScopeModel::measureText() const {
    // The logic measurement, at the scope's rate.
    return measurementText(CaptureOptions(wb_.settings, CapturePanel::Scope), wb_.viewState,
                           displayKind_);
}

std::string ScopeModel::cursorText() const {
    return formatText("%u", static_cast<unsigned>(wb_.viewState.cursorPos));
}

std::uint8_t ScopeModel::sampleAt(std::uint32_t p) const {
    const SampleBuffer& buf = wb_.scopeBuffer;
    // With no storage, the voltage reads as sample 0.
    if (!buf.hasStorage() || buf.capacity() == 0) return 0;
    // The cursor is shared with the logic view and may lie far past this buffer.
    if (p >= buf.areaSize()) p = buf.capacity() - 1;
    return buf.getSample(p);
}

std::string ScopeModel::voltageText() const {
    return formatText("%u mV", static_cast<unsigned>(sampleAt(wb_.viewState.cursorPos)) *
                                   kScopeMillivoltsPerCount);
}

std::string ScopeModel::bufferText() const {
    return formatText("%u", static_cast<unsigned>(wb_.settings.bufferRequest));
}

std::string ScopeModel::goToPosition(std::string_view typed) {
    // The typed position is capped at the scope buffer's markLimit before the cursor is placed.
    placeCursor(wb_.viewState, std::min(parsePosition(typed), markLimit(wb_.scopeBuffer)));
    return cursorText();
}

// ---------------------------------------------------------------------------------------------
// Commands

void ScopeModel::refreshView() {
    // A refreshView hook replaces the layout and repaint pair.
    if (hooks.refreshView) {
        hooks.refreshView();
        return;
    }
    if (hooks.layout) hooks.layout();
    if (hooks.repaint) hooks.repaint();
}

void ScopeModel::newCapture() {
    wb_.scopeBuffer.clearAll();
    refreshView();
}

void ScopeModel::invert() {
    SampleBuffer& buf = wb_.scopeBuffer;
    // Covers the whole capacity, not only the record; each sample x becomes 255 - x, so 10 becomes
    // 245.
    if (buf.hasStorage())
        for (std::uint32_t p = 0; p < buf.capacity(); ++p)
            buf.setSample(p, static_cast<std::uint8_t>(255 - buf.getSample(p)));
    refreshView();
}

int ScopeModel::crop() {
    if (cropScopeToSelection(wb_) != 0) return kScopeFailed;
    refreshView();
    return kScopeOk;
}

int ScopeModel::resample(std::uint32_t newRate) {
    if (resampleScopeTo(wb_, newRate) != 0) return kScopeFailed;
    refreshLists();
    refreshView();
    return kScopeOk;
}

void ScopeModel::clipboardCommand() { refreshView(); }

int ScopeModel::open() {
    if (openCapture(wb_, CaptureKind::Scope) != 0) return kScopeFailed;
    // true keeps the opened trace's rate even when the Clock list lacks it, so lists() then shows
    // no clock entry.
    refreshLists(true);
    refreshView();
    return kScopeOk;
}

int ScopeModel::openPath(const std::string& path) {
    if (openCaptureFile(wb_, CaptureKind::Scope, path) != 0) return kScopeFailed;
    refreshLists(true);
    refreshView();
    return kScopeOk;
}

int ScopeModel::save() {
    return saveCurrent(wb_, CaptureKind::Scope) == 0 ? kScopeOk : kScopeFailed;
}

int ScopeModel::saveAs() {
    return saveCaptureAs(wb_, CaptureKind::Scope) == 0 ? kScopeOk : kScopeFailed;
}

}  // namespace zf
