#include "session/recording.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "device/device_protocol.h"
#include "session/workbench.h"

namespace zf {

namespace {
constexpr std::uint32_t kRecordTimeoutMs = 6000;
constexpr std::uint32_t kWideLimit = 32768;  // samples when more than 4 channels are recorded
constexpr int kNoTriggerYet = -static_cast<int>(kErrorNoTrigger);
}  // namespace

int recordProgressRange(std::uint32_t len, std::uint32_t captureMode, std::uint32_t channelCount) {
    const bool narrow = captureMode <= 1 && channelCount <= 4;
    return static_cast<int>(len / (narrow ? 2048u : 1024u));
}

namespace {

// Samples to ask for: the buffer size, cut to kWideLimit (and stored so) when more than four
// channels are recorded. The reply lands in the buffer: never more than it holds.
std::uint32_t recordingLength(SettingsRecord& s, const SampleBuffer& buffer) {
    std::uint32_t len = s.bufferSize;
    if (s.channelCount > 4 && len > kWideLimit) {
        len = kWideLimit;
        s.bufferSize = kWideLimit;
    }
    return std::min(len, buffer.capacity());
}

// One RECORD_LOGIC request for len samples, with the power and decoder output set up for it.
void requestRecording(Workbench& wb, DeviceLink& link, std::uint32_t len) {
    const SettingsRecord& s = wb.settings;
    const std::uint8_t trigger = s.logicTrigger != 0 ? 0xFF : 0x00;
    link.setPower(1, s.targetVcc);
    link.setConfig(cmd::CONFIG_44, 0xFF);
    wb.decoders.output.decoderResetOutput(1);
    link.queueByte(cmd::RECORD_LOGIC);
    link.queueByte(0x00);
    link.queueByte(0xFF);
    link.queueByte(trigger);
    link.queueByte(0x00);
    link.queueWord32(s.logicRate);
    link.queueWord32(len);
    link.flushQueue();
}

// Asks for the recording until the controller answers: while it waits for the trigger the
// request is sent again, unless Cancel was pressed. Sets rep.length to the samples that arrived
// in `incoming` (0 unless all len of them did).
int awaitRecording(Workbench& wb, DeviceLink& link, ProgressWindow* progress,
                   std::vector<std::uint8_t>& incoming, RecordReport& rep) {
    const auto len = static_cast<std::uint32_t>(incoming.size());
    rep.length = 0;
    for (;;) {
        requestRecording(wb, link, len);
        ++rep.attempts;
        const int r = link.readReply(incoming.data(), len, kRecordTimeoutMs);
        rep.readResult = r;
        if (r == kNoTriggerYet) {
            if (progress && progress->pollCancel()) return kRecordCancelled;
            if (progress) progress->setText(rep.attempts % 2 ? "Wait trigger..." : "");
            continue;
        }
        // A wait ended by Cancel reads as a missing reply; it is no error of the controller.
        if (r == kNoReply && link.takeCancel()) return kRecordCancelled;
        if (r != static_cast<int>(len)) {
            wb.platform.setStatus("Record error");
            return kRecordError;
        }
        rep.length = len;
        return kRecordOk;
    }
}

// The samples become the capture in time order (the controller delivers the newest first); the
// record ends one sample after its last change. Then the panel and the decoder follow.
void takeRecording(Workbench& wb, const RecordHooks& hooks, const std::uint8_t* samples,
                   std::uint32_t len) {
    SampleBuffer& buffer = wb.logicBuffer;
    if (len > 0) std::memcpy(buffer.writableSamples(), samples, len);
    buffer.reverse(len);
    buffer.extendLast(len);
    buffer.setRecordLength(buffer.lastChange() + 1);
    // A triggered recording starts at the trigger.
    wb.viewState.triggerPos = wb.settings.logicTrigger != 0 && len > 0 ? 0 : -1;
    if (hooks.showRecordLength) hooks.showRecordLength(buffer.recordLength());
    if (hooks.repaint) hooks.repaint();
    if (wb.settings.decoderAutorun) {
        DecoderEnv env = decoderEnv(wb);
        runDecoder(env, 1);
    }
}

}  // namespace

int record(Workbench& wb, const RecordHooks& hooks, RecordReport* report) {
    RecordReport local;
    RecordReport& rep = report ? *report : local;
    rep = RecordReport{};

    if (wb.requireHardware() != 0 || !wb.device) return kRecordNoHardware;
    DeviceLink& link = *wb.device;
    SettingsRecord& s = wb.settings;
    wb.platform.setStatus("Record...");
    s.activeMode = 2;
    const std::uint32_t len = recordingLength(s, wb.logicBuffer);

    std::unique_ptr<ProgressWindow> progress = wb.platform.openProgress("Record");
    if (progress) {
        progress->setRange(0, recordProgressRange(len, s.captureMode, s.channelCount));
        progress->setStep(1);
    }
    // The reply lands in a buffer of its own: a cancelled recording leaves the capture the user
    // had, and only a finished one replaces it.
    std::vector<std::uint8_t> incoming;
    try {
        incoming.resize(len);
    } catch (const std::bad_alloc&) {
        wb.platform.setStatus("Record error");
        return kRecordError;
    }
    ProgressRegistration registration(link, progress.get());
    link.takeCancel();  // a Cancel from an earlier exchange is not this recording's
    const int outcome = awaitRecording(wb, link, progress.get(), incoming, rep);
    if (outcome == kRecordCancelled) {
        wb.platform.setStatus("Record cancelled");
        return outcome;
    }
    // After an error the capture is one sample long.
    takeRecording(wb, hooks, incoming.data(), rep.length);
    return outcome;
}

}  // namespace zf
