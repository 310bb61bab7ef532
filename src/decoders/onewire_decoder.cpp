#include "decoders/onewire_decoder.h"

#include <algorithm>
#include <cstdint>

#include "capture/sample_buffer.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_events.h"
#include "decoders/decoder_output.h"
#include "decoders/event_sink.h"
#include "decoders/masked_scan.h"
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

namespace {

// What the next byte is: after a reset the master sends a ROM command; Skip ROM (and Resume)
// go straight to a function command, Match ROM after the 64-bit ROM code; Read ROM is answered
// with that code.
enum class OneWirePhase { RomCommand, RomCode, FunctionCommand, Data };

class OneWireDecoder {
public:
    OneWireDecoder(EventSink& sink, std::uint64_t samplesPerMs, bool bitEvents)
        : sink_(sink), samplesPerMs_(samplesPerMs), bitEvents_(bitEvents) {}

    // The line changed to `high` at p.
    void onEdge(std::uint32_t p, bool high);

private:
    std::uint64_t micros(std::uint64_t from, std::uint64_t to) const {
        return (to - from) / samplesPerMs_;
    }
    void rise(std::uint32_t p, std::uint64_t t);
    void slot(std::uint32_t fell, std::uint32_t p, std::uint64_t t);
    void endByte(std::uint32_t p);
    void emit(EventKind kind, std::uint32_t start, std::uint32_t end, std::uint32_t value = 0) {
        DecoderEvent e;
        e.kind = kind;
        e.start = start;
        e.end = end;
        e.value = value;
        sink_.emit(e);
    }

    EventSink& sink_;
    const std::uint64_t samplesPerMs_;
    const bool bitEvents_;
    // Times are positions x 1000, so that one integer division gives microseconds.
    std::uint64_t lastEdge_ = 0;
    std::uint32_t fallPos_ = 0;
    bool presencePending_ = false;
    std::uint64_t highTime_ = 0;
    std::uint32_t byte_ = 0;
    std::uint32_t bitCount_ = 0;
    std::uint32_t byteStart_ = 0;
    OneWirePhase phase_ = OneWirePhase::Data;  // a capture may start anywhere
    std::uint32_t romLeft_ = 0;
    OneWirePhase afterRom_ = OneWirePhase::Data;
    // The fall that began the last time slot, while one is running; and a spike being skipped.
    bool inSlot_ = false;
    std::uint64_t slotStart_ = 0;
    bool spike_ = false;
    std::uint64_t spikeFall_ = 0;
    std::uint32_t spikeFallPos_ = 0;
};

void OneWireDecoder::onEdge(std::uint32_t p, bool high) {
    const std::uint64_t now = std::uint64_t{p} * 1000;
    std::uint64_t t = micros(lastEdge_, now);
    if (!high && inSlot_ && micros(slotStart_, now) < kMinSlot) {
        // A spike inside the last slot (a read slot's recovery, a Convert T poll): it neither
        // starts a slot nor adds a bit.
        spike_ = true;
        spikeFall_ = now;
        spikeFallPos_ = p;
        return;
    }
    if (spike_) {
        spike_ = false;
        if (micros(spikeFall_, now) < kResetLow) return;
        // The line stayed low long enough for a reset: that fall was real after all.
        lastEdge_ = spikeFall_;
        fallPos_ = spikeFallPos_;
        t = micros(lastEdge_, now);
    }
    if (!high) {
        if (presencePending_ && t > kPresenceTimeout) presencePending_ = false;
        highTime_ = t;
        fallPos_ = p;
        lastEdge_ = now;
        return;
    }
    rise(p, t);
    lastEdge_ = now;
}

// The end of a low pulse t microseconds long: a reset, a presence pulse or a time slot.
void OneWireDecoder::rise(std::uint32_t p, std::uint64_t t) {
    const std::uint32_t fell = fallPos_;
    const std::uint64_t fellTime = lastEdge_;
    fallPos_ = p;
    inSlot_ = false;
    if (!presencePending_ && t >= kResetLow) {
        emit(EventKind::Reset, fell, p);
        presencePending_ = true;
        byte_ = 0;
        bitCount_ = 0;
        phase_ = OneWirePhase::RomCommand;
    } else if (presencePending_) {
        if (highTime_ < kPresenceMaxWait && t >= kPresenceMinLow && t <= kPresenceMaxLow) {
            emit(EventKind::Presence, fell, p);
            presencePending_ = false;
        } else {
            emit(EventKind::Violation, p, p);
        }
    } else if (t >= 1 && t <= kSlotMaxLow) {
        inSlot_ = true;
        slotStart_ = fellTime;
        slot(fell, p, t);
    } else {
        emit(EventKind::Violation, p, p);
    }
}

void OneWireDecoder::slot(std::uint32_t fell, std::uint32_t p, std::uint64_t t) {
    const unsigned bit = t < kOneMaxLow ? 1 : 0;
    if (bitCount_ == 0) byteStart_ = fell;
    if (bitEvents_) {
        DecoderEvent e;
        e.kind = EventKind::Bit;
        e.start = fell;
        e.end = p;
        e.value = bit;
        e.aux = bitCount_;
        e.bits = 1;
        sink_.emit(e);
    }
    byte_ |= bit << bitCount_;  // least significant bit first
    if (++bitCount_ == 8) endByte(p);
}

void OneWireDecoder::endByte(std::uint32_t p) {
    DecoderEvent e;
    e.kind = EventKind::Byte;
    e.start = byteStart_;
    e.end = p;
    e.value = byte_;
    e.aux = p >= 3 ? p - 3 : 0;  // the label stands just before the last slot's end
    e.bits = 8;
    switch (phase_) {
        case OneWirePhase::RomCommand:
            e.kind = EventKind::Command;
            afterRom_ = OneWirePhase::FunctionCommand;
            if (byte_ == 0xCC || byte_ == 0x3C || byte_ == 0xA5) {  // skip, overdrive skip, resume
                phase_ = OneWirePhase::FunctionCommand;
            } else if (byte_ == 0x55 || byte_ == 0x69 || byte_ == 0x33 || byte_ == 0x0F) {
                // match, overdrive match: the code then a function command; read: the code
                if (byte_ == 0x33 || byte_ == 0x0F) afterRom_ = OneWirePhase::Data;
                phase_ = OneWirePhase::RomCode;
                romLeft_ = 8;
            } else {
                phase_ = OneWirePhase::Data;  // a search: its bits are not bytes of a command
            }
            break;
        case OneWirePhase::RomCode:
            if (--romLeft_ == 0) phase_ = afterRom_;
            break;
        case OneWirePhase::FunctionCommand:
            e.kind = EventKind::Command;
            phase_ = OneWirePhase::Data;
            break;
        case OneWirePhase::Data: break;
    }
    sink_.emit(e);
    bitCount_ = 0;
    byte_ = 0;
}

}  // namespace

int decodeOneWire(DecoderJob& job) {
    const DecoderRun& run = job.run;
    SampleBuffer& buf = job.buffer;
    EventSink sink(job);
    sink.header();
    if (run.sampleRate < kMinSampleRate) {
        sink.sampleRateTooLow();
        return 1;
    }
    const std::uint8_t* s = buf.sampleData();
    if (!s) return 0;

    const std::uint8_t data = static_cast<std::uint8_t>(job.channels.mask(0) & buf.channelMask);
    const auto stop = static_cast<std::uint32_t>(
        std::min(std::uint64_t{run.runEnd} + kTailSamples, std::uint64_t{buf.capacity()}));
    if (run.runStart >= stop) return 0;

    // At least 100 samples a millisecond here.
    OneWireDecoder wire(sink, run.sampleRate / 1000, sink.wantsBits());
    bool level = (s[run.runStart] & data) != 0;
    for (std::uint32_t p = run.runStart + 1;; ++p) {
        p = skipUnchanged(s, p, stop, data, level ? data : 0);
        if (p >= stop) break;
        level = !level;
        wire.onEdge(p, level);
    }
    return 0;
}

namespace {
constexpr ChannelDef kOneWireSignals[] = {{"DATA", 0}};
}  // namespace

extern const DecoderDecl kOneWireDecoder{DecoderKind::OneWire, "Dallas 1-Wire", kOneWireSignals,
                                         ParamListId::None, {}, decodeOneWire};

}  // namespace zf
