#include "decoders/line_code_decoders.h"

#include <algorithm>
#include <cmath>

#include "capture/sample_buffer.h"
#include "decoders/bit_time_fit.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_output.h"
#include "decoders/generic_decoders.h"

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

void printManchesterByte(DecoderJob& job, std::uint32_t byte) {
    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    if (run.bin) out.decoderPrint(" ");
    if (run.hex) out.decoderPrint("%02XH ", byte);
    if (run.dec) out.decoderPrint("%3u ", byte);
    if (run.ascii) {
        if (byte >= 32) {
            if (run.asciiOnly)
                out.decoderPrint("%c", static_cast<int>(byte));
            else
                out.decoderPrint("'%c' ", static_cast<int>(byte));
        }
        if (run.asciiOnly && (byte == 13 || byte == 10)) out.decoderPrint("\r\n");
    }
    if (!run.asciiOnly) out.decoderPrint("\r\n");
}

class BiPhaseBits {
public:
    BiPhaseBits(DecoderJob& job, std::uint32_t halfBit) : job_(job), t_(halfBit) {}

    // lastEdge is the edge before p; both are positions of the line.
    void onEdge(std::uint32_t p);
    std::uint32_t lastEdge = 0;
    int state = 1;  // 0 between bits, 1 after a gap, 2 after the first half of a 0

private:
    void remark(std::uint64_t p, const char* text) {
        if (p <= UINT32_MAX) job_.buffer.setRemark(static_cast<std::uint32_t>(p), text);
    }
    void remarkBefore(std::uint32_t p, const char* text) {
        if (p >= t_) remark(p - t_, text);
    }
    void addBit(std::uint32_t bit);

    DecoderJob& job_;
    const std::uint32_t t_;
    std::uint32_t byte_ = 0;
    std::uint32_t count_ = 0;
};

void BiPhaseBits::addBit(std::uint32_t bit) {
    DecoderOutput& out = job_.output;
    if (job_.run.bin) out.decoderPrint("%u", bit);
    if (bit)
        byte_ |= 1u << count_;
    else
        byte_ &= ~(1u << count_);
    if (++count_ == 8) {
        if (job_.run.bin) out.decoderPrint(" ");
        out.printValue(byte_, 8);
        byte_ = 0;
        count_ = 0;
    }
    state = 0;
}

void BiPhaseBits::onEdge(std::uint32_t p) {
    DecoderOutput& out = job_.output;
    const std::int64_t d = static_cast<std::int64_t>(p) - lastEdge;
    if (static_cast<double>(d) > 2.5 * t_) {
        // A gap ends the line; a first half cell still pending was a 0.
        if (state == 2) {
            remark(lastEdge, "0");
            remark(std::uint64_t{lastEdge} + t_, "|");
            addBit(0);
        }
        out.decoderPrint("\r\n");
        state = 1;
        if (count_ > 0) {
            if (job_.run.bin) out.decoderPrint(" ");
            out.printValue(byte_, 8);
        }
        byte_ = 0;
        count_ = 0;
    } else if (d < t_ / 2) {
        job_.buffer.formatRemark(p, "?");
        out.decoderPrint("?\r\n");
        state = 0;
    } else if (d > t_ + t_ / 4) {
        remarkBefore(p, "1");
        remark(p, "|");
        addBit(1);
    } else if (state == 0) {
        state = 2;
    } else {
        remarkBefore(p, "0");
        addBit(0);
        remark(p, "|");
    }
    lastEdge = p;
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
    DecoderOutput& out = job.output;
    const std::uint32_t e = buf.lastChange();
    if (e < kMinActivity) return 1;
    if (run.showHeader) out.decoderPrint("; Manchester decoder\r\n");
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
    if (run.showHeader) {
        const double shown = measured > 0 ? run.sampleRate / measured : run.sampleRate / t;
        out.decoderPrint("; Sample %luHz\r\n", static_cast<unsigned long>(run.sampleRate));
        out.decoderPrint("; Baudrate %lu\r\n", static_cast<unsigned long>(shown));
    }

    const LineReader line{buf.sampleData(), buf.capacity(), mask};
    const std::uint32_t start = nextMaskedChange(buf, run.runStart, run.runEnd, mask, 0);
    const std::uint64_t limit = std::uint64_t{e} + kManchesterTail;
    const std::uint32_t halfT = t >> 1;
    std::uint64_t next = std::uint64_t{start} + 1;
    int phase = 1;
    std::uint32_t h[2] = {0, 0};  // the first cell's first half is taken as low
    std::uint32_t byte = 0, count = 0;
    std::uint32_t prev = line.at(start > 0 ? start - 1 : 0);
    std::uint64_t p = start;
    std::uint64_t change = 0;  // the next edge after p, once looked up
    std::uint64_t lastEdge = start;
    while (p < limit) {
        const std::uint32_t cur = line.at(p);
        if (cur != prev) {
            next = p;
            lastEdge = p;
        }
        prev = cur;
        if (p == next + halfT) {
            h[phase++] = cur;
            next += t;
            if (phase == 2) {
                phase = 0;
                if (h[0] == h[1]) {
                    // No mid-cell transition: lost step. Wait for the next edge to resync.
                    out.decoderPrint("?");
                    byte = 0;
                    count = 0;
                    p = nextMaskedChange(buf, static_cast<std::uint32_t>(p + 1), e, mask, cur);
                    if (p - lastEdge > kFrameGap * std::uint64_t{t}) {
                        // The line rested between two frames: the next one starts as the run
                        // did, at its first high level, in the middle of a first cell.
                        if (p < e && line.at(p) == 0)
                            p = nextMaskedChange(buf, static_cast<std::uint32_t>(p), e, mask, 0);
                        next = p;
                        lastEdge = p;
                        phase = 1;
                        h[0] = 0;
                        prev = line.at(p);
                        change = 0;
                    }
                    continue;
                }
                const std::uint32_t bit = h[1] != 0 ? 1 : 0;
                if (run.bin) out.decoderPrint("%u", bit);
                byte |= bit << count;
                if (++count == 8) {
                    printManchesterByte(job, byte);
                    byte = 0;
                    count = 0;
                }
            }
        }
        const std::uint64_t sample = next + halfT;
        if (change <= p) {
            change = limit;  // past the capacity the line keeps its level
            if (p + 1 < buf.capacity()) {
                const std::uint32_t c = nextMaskedChange(buf, static_cast<std::uint32_t>(p + 1),
                                                         buf.capacity(), mask, cur);
                if (c < buf.capacity()) change = c;
            }
        }
        p = std::min(sample > p ? sample : limit, std::min(change, limit));
    }
    return 0;
}

int decodeBiPhase(DecoderJob& job) {
    SampleBuffer& buf = job.buffer;
    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    const std::uint32_t e = buf.lastChange();
    if (e < kMinActivity) return 1;
    if (run.showHeader) out.decoderPrint("; Bi-Phase decoder\r\n");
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
    if (run.showHeader) {
        out.decoderPrint("; Sample %luHz\r\n", static_cast<unsigned long>(run.sampleRate));
        out.decoderPrint("; Baudrate %lu\r\n\r\n", static_cast<unsigned long>(shown));
    }

    const std::uint32_t start = nextMaskedChange(buf, run.runStart, run.runEnd, mask, 0);
    // Edges end at the last change; a slow rate must not carry the scan past the record.
    const std::uint32_t limit = scanLimit(buf, std::uint64_t{e} + t);
    if (start >= limit) return 0;
    const std::uint8_t* s = buf.sampleData();
    BiPhaseBits bits(job, t);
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
