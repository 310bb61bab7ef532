#include "decoders/onewire_decoder.h"

#include <algorithm>
#include <cstdint>

#include "capture/sample_buffer.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_output.h"
#include "decoders/rs232_decoder.h"

namespace zf {

namespace {

// Below this rate a 1 us resolution, and so the short write-1 slot, cannot be told apart.
constexpr std::uint32_t kMinSampleRate = 100000;
// Positions scanned past the last change, so that a trailing slot is still timed.
constexpr std::uint64_t kTailSamples = 800;

// Pulse limits in microseconds.
constexpr std::uint64_t kResetLow = 480;
constexpr std::uint64_t kPresenceTimeout = 65;  // a fall this long after a reset ends the wait
constexpr std::uint64_t kPresenceMaxWait = 60;  // the presence pulse starts within this
constexpr std::uint64_t kPresenceMinLow = 50;
constexpr std::uint64_t kPresenceMaxLow = 250;
constexpr std::uint64_t kSlotMaxLow = 80;
constexpr std::uint64_t kOneMaxLow = 16;  // a shorter low slot reads or writes a 1
// No slot is shorter: a fall sooner after the start of the last slot is a spike on the line.
constexpr std::uint64_t kMinSlot = 60;

}  // namespace

int decodeOneWire(DecoderJob& job) {
    const DecoderRun& run = job.run;
    SampleBuffer& buf = job.buffer;
    DecoderOutput& out = job.output;

    if (run.showHeader) out.decoderPrint("; Vantix DALLAS 1-WIRE decoder\r\n");
    if (run.sampleRate < kMinSampleRate) {
        out.decoderPrint("Error: Sample Speed too low\r\n");
        return 1;
    }
    const std::uint8_t* s = buf.sampleData();
    if (!s) return 0;

    const std::uint8_t data = static_cast<std::uint8_t>(job.channels.mask(0) & buf.channelMask);
    const std::uint64_t samplesPerMs = run.sampleRate / 1000;  // at least 100 here
    const auto stop = static_cast<std::uint32_t>(
        std::min(std::uint64_t{run.runEnd} + kTailSamples, std::uint64_t{buf.capacity()}));
    if (run.runStart >= stop) return 0;

    // Times are positions x 1000, so that one integer division gives microseconds.
    std::uint64_t lastEdge = 0;
    std::uint32_t fallPos = 0;
    bool presencePending = false;
    std::uint64_t highTime = 0;
    std::uint32_t byte = 0;
    std::uint32_t bitCount = 0;
    // The fall that began the last time slot, while one is running; and a spike being skipped.
    bool inSlot = false;
    std::uint64_t slotStart = 0;
    bool spike = false;
    std::uint64_t spikeFall = 0;
    std::uint32_t spikeFallPos = 0;

    auto unknownPulse = [&](std::uint32_t p) {
        out.decoderPrint("?\r\n");
        if (run.bin) buf.setRemark(p, "?");
    };

    bool level = (s[run.runStart] & data) != 0;
    std::uint32_t p = run.runStart + 1;
    for (;;) {
        p = skipUnchanged(s, p, stop, data, level ? data : 0);
        if (p >= stop) break;
        level = !level;
        const std::uint64_t now = std::uint64_t{p} * 1000;
        std::uint64_t t = (now - lastEdge) / samplesPerMs;
        if (!level && inSlot && (now - slotStart) / samplesPerMs < kMinSlot) {
            // A spike inside the last slot (a read slot's recovery, a Convert T poll): it
            // neither starts a slot nor adds a bit.
            spike = true;
            spikeFall = now;
            spikeFallPos = p;
            ++p;
            continue;
        }
        if (spike) {
            spike = false;
            if ((now - spikeFall) / samplesPerMs < kResetLow) {
                ++p;
                continue;
            }
            // The line stayed low long enough for a reset: that fall was real after all.
            lastEdge = spikeFall;
            fallPos = spikeFallPos;
            t = (now - lastEdge) / samplesPerMs;
        }
        if (!level) {
            if (presencePending && t > kPresenceTimeout) presencePending = false;
            highTime = t;
            fallPos = p;
            lastEdge = now;
        } else if (!presencePending && t >= kResetLow) {
            inSlot = false;
            out.decoderPrint("\r\nRESET\r\n");
            buf.setRemark(static_cast<std::uint32_t>((std::uint64_t{p} + fallPos) / 2), "R");
            presencePending = true;
            byte = 0;
            bitCount = 0;
            fallPos = p;
            lastEdge = now;
        } else {
            const std::uint64_t fell = lastEdge;
            fallPos = p;
            lastEdge = now;
            inSlot = false;
            if (presencePending) {
                if (highTime < kPresenceMaxWait && t >= kPresenceMinLow && t <= kPresenceMaxLow) {
                    out.decoderPrint("PRESENCE\r\n");
                    presencePending = false;
                } else {
                    unknownPulse(p);
                }
            } else if (t >= 1 && t <= kSlotMaxLow) {
                inSlot = true;
                slotStart = fell;
                const unsigned bit = t < kOneMaxLow ? 1 : 0;
                if (run.bin) {
                    out.decoderPrint("%u", bit);
                    buf.formatRemark(p, "%u", bit);
                }
                byte |= bit << bitCount;  // least significant bit first
                if (++bitCount == 8) {
                    bitCount = 0;
                    if (run.hex) {
                        out.decoderPrint(" %02X", byte);
                        if (!run.bin) buf.formatRemark(p >= 3 ? p - 3 : 0, "%02XH", byte);
                    }
                    if (run.ascii && byte >= 32) out.decoderPrint(" %c", static_cast<int>(byte));
                    out.decoderPrint("\r\n");
                    byte = 0;
                }
            } else {
                unknownPulse(p);
            }
        }
        ++p;
    }
    return 0;
}

namespace {
constexpr ChannelDef kOneWireSignals[] = {{"DATA", 0}};
}  // namespace

extern const DecoderDecl kOneWireDecoder{DecoderKind::OneWire, "Dallas 1-Wire", kOneWireSignals,
                                         ParamListId::None, {}, decodeOneWire};

}  // namespace zf
