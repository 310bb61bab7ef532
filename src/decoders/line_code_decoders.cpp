#include "decoders/line_code_decoders.h"

#include <algorithm>
#include <cmath>

#include "capture/sample_buffer.h"
#include "decoders/bit_time_fit.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_events.h"
#include "decoders/event_sink.h"
#include "decoders/masked_scan.h"

namespace zf {

namespace {

constexpr std::uint32_t kMinActivity = 20;
constexpr std::size_t kMeasuredPulses = 4096;
// Manchester looks this far past the last change, so that the last cell can still be sampled.
constexpr std::uint32_t kManchesterTail = 5;
// A line resting this many half bits (three bit times) lies between two frames.
constexpr std::uint64_t kFrameGap = 6;

// Level reads for scans that run a little past the record: beyond the capacity the line keeps
// its last level (the guard area may hold anything).
struct LineReader {
    const std::uint8_t* s;
    std::uint32_t capacity;
    std::uint32_t mask;

    std::uint32_t at(std::uint64_t p) const { return s[p < capacity ? p : capacity - 1] & mask; }
};

// Positions of events: scans that run past the record stay within 32 bits, and a place before
// the record or beyond 32 bits is none (UINT32_MAX: no remark goes there).
std::uint32_t eventPos(std::uint64_t p) {
    return p <= UINT32_MAX ? static_cast<std::uint32_t>(p) : UINT32_MAX;
}

class BiPhaseBits {
public:
    BiPhaseBits(EventSink& sink, std::uint32_t halfBit) : sink_(sink), t_(halfBit) {}

    // lastEdge is the edge before p; both are positions of the line.
    void onEdge(std::uint32_t p);
    std::uint32_t lastEdge = 0;
    int state = 1;  // 0 between bits, 1 after a gap, 2 after the first half of a 0

private:
    // A bit: its value is labelled at `label` (the middle of its cell), a bar at `bar` (its end).
    void addBit(std::uint32_t bit, std::uint64_t label, std::uint64_t bar);

    EventSink& sink_;
    const std::uint32_t t_;
    std::uint32_t byte_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t byteStart_ = 0;
};

void BiPhaseBits::addBit(std::uint32_t bit, std::uint64_t label, std::uint64_t bar) {
    DecoderEvent e = makeEvent(EventKind::Bit, 0, eventPos(bar), bit, 0, 1);
    e.aux = eventPos(label);
    e.start = std::min(e.aux, e.end);
    if (count_ == 0) byteStart_ = e.start;
    sink_.emit(e);
    if (bit)
        byte_ |= 1u << count_;
    else
        byte_ &= ~(1u << count_);
    if (++count_ == 8) {
        sink_.emit(makeEvent(EventKind::Byte, byteStart_, e.end, byte_, 0, 8));
        byte_ = 0;
        count_ = 0;
    }
    state = 0;
}

void BiPhaseBits::onEdge(std::uint32_t p) {
    const std::int64_t d = static_cast<std::int64_t>(p) - lastEdge;
    if (static_cast<double>(d) > 2.5 * t_) {
        // A gap ends the line; a first half cell still pending was a 0.
        if (state == 2) addBit(0, lastEdge, std::uint64_t{lastEdge} + t_);
        sink_.emit(makeEvent(EventKind::Gap, lastEdge, p));
        state = 1;
        if (count_ > 0) {
            sink_.emit(makeEvent(EventKind::Byte, byteStart_, lastEdge, byte_, 0,
                                 static_cast<std::uint8_t>(count_), kEventIncomplete));
        }
        byte_ = 0;
        count_ = 0;
    } else if (d < t_ / 2) {
        sink_.emit(makeEvent(EventKind::Violation, p, p));
        state = 0;
    } else if (d > t_ + t_ / 4) {
        addBit(1, p >= t_ ? std::uint64_t{p - t_} : UINT64_MAX, p);
    } else if (state == 0) {
        state = 2;
    } else {
        addBit(0, p >= t_ ? std::uint64_t{p - t_} : UINT64_MAX, p);
    }
    lastEdge = p;
}

// The Manchester bit clock: each half cell is sampled in its middle, counted from the last edge;
// a cell whose halves read alike lost its mid-cell change, and the clock waits for the next edge.
class ManchesterScan {
public:
    ManchesterScan(DecoderJob& job, EventSink& sink, std::uint32_t mask, std::uint32_t halfBit,
                   std::uint32_t lastChange);
    void run();

private:
    void sample(std::uint32_t cur);
    void lost(std::uint32_t cur);

    const SampleBuffer& buf_;
    EventSink& sink_;
    const LineReader line_;
    const std::uint32_t mask_, t_, halfT_, e_;
    const std::uint64_t limit_;
    const bool bitEvents_;
    std::uint64_t p_ = 0;
    std::uint64_t next_ = 0;
    std::uint64_t change_ = 0;  // the next edge after p, once looked up
    std::uint64_t lastEdge_ = 0;
    int phase_ = 1;
    std::uint32_t h_[2] = {0, 0};  // the first cell's first half is taken as low
    std::uint32_t prev_ = 0;
    std::uint32_t byte_ = 0, count_ = 0;
    std::uint32_t byteStart_ = 0;
};

ManchesterScan::ManchesterScan(DecoderJob& job, EventSink& sink, std::uint32_t mask,
                               std::uint32_t halfBit, std::uint32_t lastChange)
    : buf_(job.buffer),
      sink_(sink),
      line_{job.buffer.sampleData(), job.buffer.capacity(), mask},
      mask_(mask),
      t_(halfBit),
      halfT_(halfBit >> 1),
      e_(lastChange),
      limit_(std::uint64_t{lastChange} + kManchesterTail),
      bitEvents_(sink.wantsBits()) {
    const std::uint32_t start = nextMaskedChange(buf_, job.run.runStart, job.run.runEnd, mask, 0);
    next_ = std::uint64_t{start} + 1;
    prev_ = line_.at(start > 0 ? start - 1 : 0);
    p_ = start;
    lastEdge_ = start;
}

void ManchesterScan::run() {
    while (p_ < limit_) {
        const std::uint32_t cur = line_.at(p_);
        if (cur != prev_) {
            next_ = p_;
            lastEdge_ = p_;
        }
        prev_ = cur;
        if (p_ == next_ + halfT_) {
            h_[phase_++] = cur;
            next_ += t_;
            if (phase_ == 2) {
                phase_ = 0;
                if (h_[0] == h_[1]) {
                    lost(cur);
                    continue;
                }
                sample(h_[1]);
            }
        }
        const std::uint64_t at = next_ + halfT_;
        if (change_ <= p_) {
            change_ = limit_;  // past the capacity the line keeps its level
            if (p_ + 1 < buf_.capacity()) {
                const std::uint32_t c = nextMaskedChange(buf_, static_cast<std::uint32_t>(p_ + 1),
                                                         buf_.capacity(), mask_, cur);
                if (c < buf_.capacity()) change_ = c;
            }
        }
        p_ = std::min(at > p_ ? at : limit_, std::min(change_, limit_));
    }
}

// A cell read: its second half is the bit, least significant bit first.
void ManchesterScan::sample(std::uint32_t level) {
    const std::uint32_t bit = level != 0 ? 1 : 0;
    const std::uint32_t p = eventPos(p_);
    if (count_ == 0) byteStart_ = p;
    if (bitEvents_) {
        DecoderEvent e = makeEvent(EventKind::Bit, p, p, bit, 0, 1);
        e.aux = count_;
        sink_.emit(e);
    }
    byte_ |= bit << count_;
    if (++count_ == 8) {
        sink_.emit(makeEvent(EventKind::Byte, byteStart_, p, byte_, 0, 8));
        byte_ = 0;
        count_ = 0;
    }
}

// No mid-cell transition: a lost step. The byte begun is dropped; the clock waits for the next
// edge to resynchronise.
void ManchesterScan::lost(std::uint32_t cur) {
    sink_.emit(makeEvent(EventKind::Violation, eventPos(p_), eventPos(p_)));
    byte_ = 0;
    count_ = 0;
    p_ = nextMaskedChange(buf_, static_cast<std::uint32_t>(p_ + 1), e_, mask_, cur);
    if (p_ - lastEdge_ <= kFrameGap * std::uint64_t{t_}) return;
    // The line rested between two frames: the next one starts as the run did, at its first high
    // level, in the middle of a first cell.
    if (p_ < e_ && line_.at(p_) == 0)
        p_ = nextMaskedChange(buf_, static_cast<std::uint32_t>(p_), e_, mask_, 0);
    next_ = p_;
    lastEdge_ = p_;
    phase_ = 1;
    h_[0] = 0;
    prev_ = line_.at(p_);
    change_ = 0;
}

}  // namespace

int estimateHalfBit(DecoderJob& job, std::uint32_t lineMask, double& halfBit) {
    halfBit = 0;
    const SampleBuffer& buf = job.buffer;
    const std::uint32_t e = buf.lastChange();
    const std::uint32_t m = lineMask & 0xFFu;
    std::uint32_t p = nextMaskedChange(buf, job.run.runStart, e, m, 0);  // skip low
    if (p >= e) return 1;
    p = nextMaskedChange(buf, p, e, m, m);  // skip high
    if (p >= e) return 1;
    // Both codes hold a level for one or two half cells; idle stretches are longer.
    const std::uint32_t end = scanLimit(buf, std::uint64_t{e} + 1);
    halfBit = fitBitTime(
        collectPulses(buf, p, end, static_cast<std::uint8_t>(m), PulseLevels::Both, kMeasuredPulses),
        2);
    return 0;
}

// The measured half-bit length in whole samples, as the bit clocks count it.
std::uint32_t wholeSamples(double halfBit) {
    return halfBit < 0.5 ? 0 : static_cast<std::uint32_t>(std::llround(halfBit));
}

int decodeManchester(DecoderJob& job) {
    SampleBuffer& buf = job.buffer;
    const DecoderRun& run = job.run;
    const std::uint32_t e = buf.lastChange();
    if (e < kMinActivity) return 1;
    EventSink sink(job);
    sink.header();
    const std::uint32_t mask = job.channels.mask(0) & buf.channelMask & 0xFFu;
    std::uint32_t t = 0;  // half-bit length
    double measured = 0;
    if (const std::uint32_t baud = job.param("baud_rate"); baud != 0) {
        t = run.sampleRate / baud;
    } else {
        if (estimateHalfBit(job, mask, measured) != 0) return 1;
        t = wholeSamples(measured);
    }
    // A rate above the sample rate leaves less than a sample per half bit: nothing to decode.
    if (t == 0) return 0;
    const double shown = measured > 0 ? run.sampleRate / measured : run.sampleRate / t;
    sink.lineRate(static_cast<unsigned long>(shown));
    ManchesterScan(job, sink, mask, t, e).run();
    return 0;
}

int decodeBiPhase(DecoderJob& job) {
    SampleBuffer& buf = job.buffer;
    const DecoderRun& run = job.run;
    const std::uint32_t e = buf.lastChange();
    if (e < kMinActivity) return 1;
    EventSink sink(job);
    sink.header();
    const std::uint32_t mask = job.channels.mask(0) & buf.channelMask & 0xFFu;
    std::uint32_t t = 0;
    std::uint64_t shown = 0;
    if (const std::uint32_t baud = job.param("baud_rate"); baud != 0) {
        t = static_cast<std::uint32_t>(run.sampleRate / (2 * std::uint64_t{baud}));
        shown = baud;
    } else {
        double measured = 0;
        if (estimateHalfBit(job, mask, measured) != 0) return 1;
        t = wholeSamples(measured);
        shown = t == 0 ? 0 : static_cast<std::uint64_t>(run.sampleRate / (2 * measured));
    }
    if (t == 0) return 0;  // less than a sample per half cell
    sink.lineRate(static_cast<unsigned long>(shown));

    const std::uint32_t start = nextMaskedChange(buf, run.runStart, run.runEnd, mask, 0);
    // Edges end at the last change; a slow rate must not carry the scan past the record.
    const std::uint32_t limit = scanLimit(buf, std::uint64_t{e} + t);
    if (start >= limit) return 0;
    const std::uint8_t* s = buf.sampleData();
    BiPhaseBits bits(sink, t);
    bits.lastEdge = start + 1;
    std::uint32_t prev = s[start] & mask;
    for (std::uint32_t p = nextMaskedChange(buf, start + 1, limit, mask, prev); p < limit;
         p = nextMaskedChange(buf, p + 1, limit, mask, prev)) {
        prev = s[p] & mask;
        bits.onEdge(p);
    }
    return 0;
}

namespace {
constexpr ChannelDef kLineSignals[] = {{"RX", 0}};
// One list for both codes: a rate set through either entry applies to the other.
constexpr ParamDecl kLineParams[] = {{"baud_rate", "BaudRate", 'd', 0}};
}  // namespace

extern const DecoderDecl kManchesterDecoder{DecoderKind::Manchester, "Manchester", kLineSignals,
                                            ParamListId::P5, kLineParams, decodeManchester};
extern const DecoderDecl kBiPhaseDecoder{DecoderKind::BiPhase, "Bi-Phase", kLineSignals,
                                         ParamListId::P5, kLineParams, decodeBiPhase};

}  // namespace zf
