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

int record(Workbench& wb, const RecordHooks& hooks, RecordReport* report) {
    RecordReport local;
    RecordReport& rep = report ? *report : local;
    rep = RecordReport{};

    if (wb.requireHardware() != 0 || !wb.device) return kRecordNoHardware;
    DeviceLink& link = *wb.device;
    SettingsRecord& s = wb.settings;
    wb.platform.setStatus("Record...");
    s.activeMode = 2;

    std::uint32_t len = s.bufferSize;
    if (s.channelCount > 4 && len > kWideLimit) {
        len = kWideLimit;
        s.bufferSize = kWideLimit;
    }
    // The reply lands straight in the buffer: never ask for more than it holds.
    len = std::min(len, wb.logicBuffer.capacity());

    std::unique_ptr<ProgressWindow> progress = wb.platform.openProgress("Record");
    if (progress) {
        progress->setRange(0, recordProgressRange(len, s.captureMode, s.channelCount));
        progress->setStep(1);
    }
    int outcome = kRecordOk;
    // The reply lands in a buffer of its own: a cancelled recording leaves the capture the user
    // had, and only a finished one replaces it.
    std::vector<std::uint8_t> incoming;
    try {
        incoming.resize(len);
    } catch (const std::bad_alloc&) {
        wb.platform.setStatus("Record error");
        return kRecordError;
    }
    {
        ProgressRegistration registration(link, progress.get());
        link.takeCancel();  // a Cancel from an earlier exchange is not this recording's
        for (;;) {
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
            ++rep.attempts;
            const int r = link.readReply(incoming.data(), len, kRecordTimeoutMs);
            rep.readResult = r;
            if (r == kNoTriggerYet) {
                if (progress && progress->pollCancel()) {
                    outcome = kRecordCancelled;
                    len = 0;
                    break;
                }
                if (progress) progress->setText(rep.attempts % 2 ? "Wait trigger..." : "");
                continue;
            }
            // A wait ended by Cancel reads as a missing reply; it is no error of the controller.
            if (r == kNoReply && link.takeCancel()) {
                outcome = kRecordCancelled;
                len = 0;
                break;
            }
            if (r != static_cast<int>(len)) {
                wb.platform.setStatus("Record error");
                outcome = kRecordError;
                len = 0;
            }
            break;
        }
        rep.length = len;
        if (outcome == kRecordCancelled) {
            wb.platform.setStatus("Record cancelled");
            return outcome;
        }
        if (len > 0) std::memcpy(wb.logicBuffer.writableSamples(), incoming.data(), len);

        // The controller delivers the newest sample first.
        wb.logicBuffer.reverse(len);
        wb.logicBuffer.extendLast(len);
        wb.logicBuffer.setRecordLength(wb.logicBuffer.lastChange() + 1);
        // A triggered recording starts at the trigger.
        wb.viewState.triggerPos = s.logicTrigger != 0 && len > 0 ? 0 : -1;
        if (hooks.showRecordLength) hooks.showRecordLength(wb.logicBuffer.recordLength());
        if (hooks.repaint) hooks.repaint();
        if (s.decoderAutorun) {
            DecoderEnv env = decoderEnv(wb);
            runDecoder(env, 1);
        }
    }
    return outcome;
}

}  // namespace zf
