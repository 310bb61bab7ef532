#include "decoders/rs232_decoder.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "capture/sample_buffer.h"
#include "decoders/bit_time_fit.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_events.h"
#include "decoders/decoder_output.h"
#include "decoders/event_sink.h"
#include "decoders/masked_scan.h"

namespace zf {

namespace {

// Fewer positions than this between the start and the last change: nothing worth decoding.
constexpr std::uint32_t kMinSpan = 20;
constexpr std::uint32_t kMaxDataBits = 32;
constexpr std::uint32_t kMaxExtraBits = 3;  // parity and stop bits each
// The scan goes this many bit times past the last change, so the last stop bit is sampled.
constexpr std::uint64_t kTailBits = 9;
// Low pulses a measured bit time is fitted to, and the longest of them in bits: a start bit
// with every data, parity and stop bit low.
constexpr std::size_t kMeasuredPulses = 4096;
constexpr std::uint32_t kLongestLow = 1 + kMaxDataBits + 2 * kMaxExtraBits;

// One character frame: start bit, data, parity and stop bits. Counts are clamped so that a
// frame never exceeds 1 + 32 + 3 + 3 = 39 bits, which the 64-bit accumulators hold.
struct FrameFormat {
    std::uint32_t dataBits = 8;
    std::uint32_t stopBits = 1;
    std::uint32_t parityBits = 0;
    std::uint32_t frameBits = 10;
    std::uint32_t dataMask = 0xFF;
};

FrameFormat frameFormat(const DecoderJob& job) {
    FrameFormat f;
    f.dataBits = std::clamp<std::uint32_t>(job.param("data_size"), 1, kMaxDataBits);
    f.stopBits = std::min(job.param("stop_bits"), kMaxExtraBits);
    f.parityBits = std::min(job.param("parity_bits"), kMaxExtraBits);
    f.frameBits = 1 + f.dataBits + f.parityBits + f.stopBits;
    f.dataMask = f.dataBits >= 32 ? 0xFFFFFFFFu : (1u << f.dataBits) - 1;
    return f;
}

// The bit clock of one receiver: sampling points lie half a bit into each bit, counted from the
// last edge. Whole bit times since that edge are kept apart from the edge's position so that
// the sampling points stay exact on captures far longer than a float can count.
class BitClock {
public:
    BitClock() = default;
    BitClock(float bitTime, std::uint32_t origin) : bitTime_(bitTime) { sync(origin); }

    float bitTime() const { return bitTime_; }
    // The position of the next sampling point.
    std::uint64_t samplePos() const { return samplePos_; }
    // The edge the clock was last synchronised on.
    std::uint32_t origin() const { return origin_; }
    void sync(std::uint32_t p) {
        origin_ = p;
        offset_ = 0.0;
        update();
    }
    void advance() {
        offset_ += static_cast<double>(bitTime_);
        update();
    }

private:
    void update() { samplePos_ = origin_ + static_cast<std::uint64_t>(offset_ + half_); }

    float bitTime_ = 1.0f;
    double half_ = 0.5 * static_cast<double>(bitTime_);
    std::uint32_t origin_ = 0;
    double offset_ = 0.0;
    std::uint64_t samplePos_ = 0;
};

// The bit time of a run: configured, or measured when the baud rate is 0.
struct BitTime {
    float time = 0.0f;
    std::uint64_t whole = 0;  // integer part
    unsigned long baud = 0;   // what the ";Baudrate=" line shows
};

BitTime configuredBitTime(std::uint32_t sampleRate, std::uint32_t baud) {
    BitTime b;
    b.time = static_cast<float>(sampleRate) / static_cast<float>(baud);
    b.whole = sampleRate / baud;
    b.baud = baud;
    return b;
}

BitTime measuredBitTime(std::uint32_t sampleRate, float time) {
    BitTime b;
    b.time = time;
    b.whole = time >= 1.0f ? static_cast<std::uint64_t>(time) : 0;
    if (b.whole > 0) b.baud = static_cast<unsigned long>(static_cast<float>(sampleRate) / time);
    return b;
}

// Samples are read under the run's mask: a disabled channel reads as a line held low.
std::uint8_t lineMask(const DecoderJob& job, std::size_t signal) {
    return static_cast<std::uint8_t>(job.channels.mask(signal) & job.buffer.channelMask);
}

// Positions to scan: up to a few bit times past the last change, never beyond the samples held.
std::uint32_t scanLimit(const DecoderJob& job, std::uint32_t end, std::uint64_t wholeBitTime) {
    const std::uint64_t tail = std::uint64_t{end} + kTailBits * wholeBitTime;
    return static_cast<std::uint32_t>(
        std::min({tail, std::uint64_t{job.run.runLength}, std::uint64_t{job.buffer.capacity()}}));
}

// The "%02X" label of a character is put from about four bit times back, so that it stands
// over the character rather than after it.
std::uint32_t labelFrom(std::uint32_t p, float bitTime) {
    const double back = static_cast<double>(p) - 4.0 * static_cast<double>(bitTime);
    return back > 0.0 ? static_cast<std::uint32_t>(back) : 0;
}

// The one way a received frame becomes a character, for both decoders: the data bits, inverted
// and reversed as asked when the frame kept its stop bit; a low last bit is a framing error (no
// stop bit), and such a frame that is all zero is a break, shown as received.
DecoderEvent characterEvent(std::uint64_t bits, unsigned lastBit, const FrameFormat& f, bool invert,
                            bool msbFirst, std::uint32_t start, std::uint32_t p, float bitTime) {
    DecoderEvent e;
    e.kind = EventKind::Character;
    e.start = start;
    e.end = p;
    e.aux = labelFrom(p, bitTime);
    e.bits = static_cast<std::uint8_t>(f.dataBits);
    std::uint32_t value = static_cast<std::uint32_t>(bits >> 1) & f.dataMask;
    const bool noStop = f.stopBits > 0 && lastBit == 0;
    if (noStop) e.flags |= kEventFramingError;
    if (noStop && value == 0) {
        e.flags |= kEventBreak;
    } else {
        if (invert) value = ~value & f.dataMask;
        if (msbFirst) value = reverseBits(value, f.dataBits);
    }
    e.value = value;
    return e;
}

DecoderEvent bitEvent(std::uint32_t p, unsigned bit, std::uint32_t index, const FrameFormat& f) {
    DecoderEvent e;
    e.kind = EventKind::Bit;
    e.start = e.end = p;
    e.value = bit;
    e.aux = index;
    e.bits = static_cast<std::uint8_t>(f.dataBits);
    return e;
}

// Checks common to both decoders; the last change bounded by what the buffer holds.
bool tooLittle(const DecoderJob& job, std::uint32_t& end) {
    end = std::min(job.run.runEnd, job.buffer.capacity());
    return !job.buffer.hasStorage() || job.run.runStart >= end || end - job.run.runStart < kMinSpan;
}

// One receive line of the duplex decoder.
struct DuplexReceiver {
    std::uint8_t mask = 0;
    std::uint8_t row = 0;
    bool enabled = false;
    FrameFormat format;
    BitClock clock;
    std::uint32_t bitCount = 0;
    std::uint64_t bits = 0;
    std::uint32_t start = 0;  // the edge the character began on
    bool waitIdle = false;  // after a missing stop bit: ignore the line until it is high again
    bool prev = true;
};

void stepDuplex(DuplexReceiver& rx, EventSink& sink, bool bitEvents, std::uint8_t sample,
                std::uint32_t p) {
    const bool lvl = (sample & rx.mask) != 0;
    if (rx.waitIdle) {
        if (!lvl) {
            rx.prev = false;
            return;
        }
        rx.waitIdle = false;
    }
    if (rx.bitCount == 0 && lvl) {
        rx.prev = lvl;
        return;
    }
    if (lvl != rx.prev) rx.clock.sync(p);
    if (p == rx.clock.samplePos()) {
        const unsigned bit = lvl ? 1 : 0;
        if (rx.bitCount == 0) rx.start = rx.clock.origin();
        if (bitEvents) {
            DecoderEvent e = bitEvent(p, bit, rx.bitCount, rx.format);
            e.row = rx.row;
            sink.emit(e);
        }
        rx.bits |= std::uint64_t{bit} << rx.bitCount;
        ++rx.bitCount;
        rx.clock.advance();
        if (rx.bitCount >= rx.format.frameBits) {
            DecoderEvent e = characterEvent(rx.bits, bit, rx.format, false, false, rx.start, p,
                                            rx.clock.bitTime());
            e.row = rx.row;
            sink.emit(e);
            if (e.flags & kEventFramingError) rx.waitIdle = true;
            rx.bitCount = 0;
            rx.bits = 0;
        }
    }
    rx.prev = lvl;
}

}  // namespace

float estimateBitTime(const SampleBuffer& buffer, std::uint32_t start, std::uint32_t end,
                      std::uint8_t mask, std::uint32_t gridBits) {
    const std::uint8_t* s = buffer.sampleData();
    end = std::min(end, buffer.capacity());
    if (!s || start >= end) return 1.0f;
    const std::uint8_t m = static_cast<std::uint8_t>(mask & buffer.channelMask);
    std::uint32_t p = skipUnchanged(s, start, end, m, 0);  // past a low stretch at the start
    p = skipUnchanged(s, p, end, m, m);                      // then the idle high
    if (p >= end) return 1.0f;
    // Inside a character every low stretch is a whole number of bits (start bit and data bits).
    const std::vector<std::uint32_t> lows =
        collectPulses(buffer, p, end, m, PulseLevels::Low, kMeasuredPulses);
    const double t = fitBitTime(lows, kLongestLow);
    return static_cast<float>(
        gridBits == 0 ? t : refineByCharacters(buffer, p, end, m, t, gridBits, kMeasuredPulses));
}

int decodeRs232(DecoderJob& job) {
    const DecoderRun& run = job.run;
    SampleBuffer& buf = job.buffer;
    const FrameFormat f = frameFormat(job);
    const bool msbFirst = job.param("direction") == 0;
    const std::uint32_t timeoutChars = job.param("timeout_chars");
    const bool invert = (job.param("inversion") & 1) != 0;

    std::uint32_t end = 0;
    if (tooLittle(job, end)) return 1;
    EventSink sink(job);
    sink.header();

    const std::uint8_t rx = lineMask(job, 0);
    const std::uint32_t baud = job.param("baud_rate");
    const BitTime bt =
        baud > 0 ? configuredBitTime(run.sampleRate, baud)
                 : measuredBitTime(run.sampleRate, estimateBitTime(buf, run.runStart, end, rx,
                                                                   f.frameBits - f.stopBits));
    if (baud == 0 && bt.whole == 0) return 0;
    sink.baudRate(bt.baud);

    std::uint64_t timeout = 0;
    if (timeoutChars > 0) {
        const double t = static_cast<double>(f.frameBits) * timeoutChars * bt.time;
        timeout = t >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(t);
    }

    const std::uint8_t* s = buf.sampleData();
    const std::uint32_t first = run.runStart >= 2 ? run.runStart - 2 : 0;
    // The tail is counted in whole bits rounded up: a character that ends the capture with a
    // run of 1 bits still has its stop bit sampled at a fractional bit time.
    const std::uint32_t scanEnd =
        scanLimit(job, end, static_cast<std::uint64_t>(std::ceil(bt.time)));
    if (first >= scanEnd) return 0;

    bool prev = (s[first] & rx) != 0;
    std::uint32_t bitCount = 0;
    std::uint64_t bits = 0;
    BitClock clock(bt.time, run.runStart);
    std::uint32_t lastEdge = run.runStart;
    std::uint32_t charStart = run.runStart;
    // A recording (or a Run from point) that begins while the line is low begins inside a
    // character: its bits cannot be framed, so the first start bit is looked for only after the
    // line has been back at its stop level.
    bool waitIdle = !prev;

    const bool bitEvents = sink.wantsBits();
    std::uint32_t p = first;
    while (p < scanEnd) {
        const bool cur = (s[p] & rx) != 0;
        if (waitIdle) {
            if (!cur) {
                prev = cur;
                p = skipUnchanged(s, p + 1, scanEnd, rx, 0);
                continue;
            }
            waitIdle = false;
        }
        // Idle (between characters, line high): only the level is noted, so that the start bit
        // after a break released between two characters is still seen as an edge.
        if (bitCount != 0 || !cur) {
            if (cur != prev) {
                if (timeout > 0 && p > lastEdge && p - lastEdge > timeout) {
                    DecoderEvent gap;
                    gap.kind = EventKind::Gap;
                    gap.start = lastEdge;
                    gap.end = p;
                    sink.emit(gap);
                }
                clock.sync(p);  // every edge re-synchronises the bit clock
                lastEdge = p;
                if (bitCount == 0 && !cur) {
                    DecoderEvent startBit;
                    startBit.kind = EventKind::Start;
                    startBit.start = startBit.end = p;
                    sink.emit(startBit);
                }
            }
            if (p == clock.samplePos()) {
                const unsigned bit = cur ? 1 : 0;
                if (bitCount == 0) charStart = clock.origin();
                if (bitEvents) sink.emit(bitEvent(p, bit, bitCount, f));
                bits |= std::uint64_t{bit} << bitCount;
                ++bitCount;
                clock.advance();
                if (bitCount >= f.frameBits) {
                    sink.emit(
                        characterEvent(bits, bit, f, invert, msbFirst, charStart, p, bt.time));
                    bitCount = 0;
                    bits = 0;
                }
            }
        }
        prev = cur;
        // Nothing happens until the line changes or the next sampling point comes.
        std::uint64_t next = scanEnd;
        const std::uint64_t sp = clock.samplePos();
        if (sp > p && sp < next) next = sp;
        p = skipUnchanged(s, p + 1, static_cast<std::uint32_t>(next), rx, cur ? rx : 0);
    }
    return 0;
}

int decodeRs232Duplex(DecoderJob& job) {
    const DecoderRun& run = job.run;
    SampleBuffer& buf = job.buffer;
    const FrameFormat f = frameFormat(job);

    std::uint32_t end = 0;
    if (tooLittle(job, end)) return 1;
    EventSink sink(job);
    sink.header();

    DuplexReceiver rx[2];
    for (std::size_t k = 0; k < 2; ++k) {
        rx[k].mask = lineMask(job, k);
        rx[k].row = static_cast<std::uint8_t>(k);
        const std::int32_t ch = job.channels[k].channel;
        // A channel outside 0..7 has no descriptor: such a line is not decoded.
        rx[k].enabled = !job.channels[k].name.empty() && ch >= 0 &&
                        ch < static_cast<std::int32_t>(kChannelCount) &&
                        job.channelNames[static_cast<std::size_t>(ch)].enabled != 0;
        rx[k].format = f;
    }

    const std::uint32_t baud = job.param("baud_rate");
    BitTime bt;
    if (baud > 0) {
        bt = configuredBitTime(run.sampleRate, baud);
    } else {
        const std::uint32_t gridBits = f.frameBits - f.stopBits;
        bt = measuredBitTime(run.sampleRate,
                             estimateBitTime(buf, run.runStart, end, rx[0].mask, gridBits));
        // RX1 silent or too fast to measure: the answering line may tell.
        if (bt.whole < 2)
            bt = measuredBitTime(run.sampleRate,
                                 estimateBitTime(buf, run.runStart, end, rx[1].mask, gridBits));
        if (bt.whole == 0) return 0;
    }
    sink.baudRate(bt.baud);
    for (DuplexReceiver& r : rx) {
        r.clock = BitClock(bt.time, run.runStart);
        // Low at the start: inside a character, so wait for the stop level as after a lost stop.
        r.waitIdle = run.runStart < buf.capacity() && (buf.getSample(run.runStart) & r.mask) == 0;
    }

    const std::uint8_t* s = buf.sampleData();
    const std::uint32_t scanEnd =
        scanLimit(job, end, static_cast<std::uint64_t>(std::ceil(bt.time)));
    const std::uint8_t watched = static_cast<std::uint8_t>((rx[0].enabled ? rx[0].mask : 0) |
                                                           (rx[1].enabled ? rx[1].mask : 0));
    const bool bitEvents = sink.wantsBits();
    std::uint32_t p = run.runStart;
    while (p < scanEnd) {
        const std::uint8_t sample = s[p];
        std::uint64_t next = scanEnd;
        for (DuplexReceiver& r : rx) {
            if (!r.enabled) continue;
            stepDuplex(r, sink, bitEvents, sample, p);
            const std::uint64_t sp = r.clock.samplePos();
            if (sp > p && sp < next) next = sp;
        }
        // Both receivers are idle until a watched line changes or a sampling point comes.
        p = skipUnchanged(s, p + 1, static_cast<std::uint32_t>(next), watched, sample);
    }
    return 0;
}

namespace {
constexpr ChannelDef kRs232Signals[] = {{"RX", 0}};
constexpr ChannelDef kDuplexSignals[] = {{"RX1", 0}, {"RX2", 1}};
// "BaudRate" 0 measures the bit time. The duplex list is the first four of these.
constexpr ParamDecl kRs232Params[] = {{"baud_rate", "BaudRate", 'd', 0},
                                      {"data_size", "Data Size", 'd', 8},
                                      {"stop_bits", "Stop Bits", 'd', 1},
                                      {"parity_bits", "Parity Bits", 'd', 0},
                                      {"direction", "Direction", 'L', 1, 0, "MSB first,LSB first"},
                                      {"timeout_chars", "Timeout (chars)", 'd', 0},
                                      {"inversion", "Inversion", 'C', 0, 1},
                                      {"detect_stop", "Detect STOP", 'C', 1, 1}};
}  // namespace

extern const DecoderDecl kRs232Decoder{DecoderKind::Rs232, "RS232", kRs232Signals, ParamListId::P3,
                                       kRs232Params, decodeRs232};
extern const DecoderDecl kRs232DuplexDecoder{DecoderKind::Rs232Duplex, "RS232 duplex",
                                             kDuplexSignals, ParamListId::P4,
                                             std::span(kRs232Params).first(4), decodeRs232Duplex};

}  // namespace zf
