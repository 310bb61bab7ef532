/*
 * Decodes three generic word protocols from captured samples: synchronous serial with optional
 * chip select and a second data line, pulse-width coded bits, and an eight-bit parallel bus. Each
 * decoder reads its parameters by name through job.param, calls header() on an EventSink, then
 * walks the masked sample changes from runStart with nextMaskedChange, builds DecoderEvents and
 * hands them to sink.emit, which does all the formatting. The DecoderDecl records at the end tie
 * each decoder kind to its signal table, parameter table and entry function.
 */
#include "decoders/generic_decoders.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "capture/sample_buffer.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_events.h"
#include "decoders/decoder_output.h"
#include "decoders/event_sink.h"
#include "decoders/masked_scan.h"

namespace zf {

namespace {

// For example, 0 becomes 1 and 40 becomes 32.
std::uint32_t clampWordBits(std::uint32_t n) { return std::clamp(n, kMinWordBits, kMaxWordBits); }

// --- Serial Sync ---

struct SerialSyncWord {
    std::uint32_t di = 0, dout = 0;  // bits so far, first bit highest
    std::uint32_t mi = 0, mo = 0;    // their counts
    // Set at the word's first clock edge (when mi is 0). clear() leaves it alone.
    std::uint32_t labelPos = 0;      // where the word's remark goes

    // Resets the bits and counts but not labelPos, which the next word's first edge sets again.
    void clear() { di = dout = mi = mo = 0; }
};

// aux carries the bit's place within its word. row 0 is DI and row 1 is DO.
DecoderEvent syncBit(std::uint32_t p, std::uint32_t bit, std::uint32_t place, std::uint8_t row) {
    DecoderEvent e;
    e.kind = EventKind::Bit;
    e.start = e.end = p;
    e.value = bit;
    e.aux = place;
    e.bits = 1;
    e.row = row;
    return e;
}

// The word's event and its label both start at the first clock edge and end at the edge that
// completed it.
DecoderEvent syncWord(const SerialSyncWord& w, std::uint32_t value, std::uint32_t n,
                      std::uint32_t p, std::uint8_t row) {
    DecoderEvent e;
    e.kind = EventKind::Word;
    e.start = w.labelPos;
    e.end = p;
    e.aux = w.labelPos;
    e.value = value;
    e.bits = static_cast<std::uint8_t>(n);
    e.row = row;
    return e;
}

}  // namespace

// channelNames is indexed by the DO channel number, so this assumes DO is mapped to a valid
// channel.
bool serialSyncDual(const DecoderJob& job) {
    const std::int32_t doChannel = job.channels[3].channel;
    return job.channels.mask(3) != 0 && doChannel != job.channels[2].channel &&
           job.channelNames[static_cast<std::size_t>(doChannel)].enabled != 0;
}

int decodeSerialSync(DecoderJob& job) {
    const DecoderRun& run = job.run;
    SampleBuffer& buf = job.buffer;
    // 0 is Off, 1 is Low and 2 is High, in the order of the "cs" option list.
    const std::uint32_t csMode = job.param("cs");
    const bool lsbFirst = job.param("direction") == 1;
    // With 0 (Leading), a rising edge samples DI and a falling edge samples DO. With 1
    // (Following), the roles swap.
    const bool following = job.param("clk_phase") != 0;
    const std::uint32_t n = clampWordBits(job.param("data_size"));

    // Only the first eight channels take part, since samples are single bytes.
    const std::uint32_t sampleMask = buf.channelMask & 0xFFu;
    const std::uint32_t csMask = job.channels.mask(0);
    const std::uint32_t clkMask = job.channels.mask(1);
    const std::uint32_t diMask = job.channels.mask(2);
    const std::uint32_t doMask = job.channels.mask(3);
    const bool dual = serialSyncDual(job);

    EventSink sink(job);
    sink.header();
    const bool bitEvents = sink.wantsBits();

    // Positions runStart+1 up to and including runEnd: the last change is a change like any other.
    const std::uint32_t end = scanLimit(buf, std::uint64_t{run.runEnd} + 1);
    // An empty or inverted range produces no events.
    if (run.runStart >= end) return 0;
    const std::uint8_t* s = buf.sampleData();
    std::uint32_t prev = s[run.runStart] & sampleMask;
    SerialSyncWord word;
    bool selected = true;  // until a change shows the chip deselected
    for (std::uint32_t p = nextMaskedChange(buf, run.runStart + 1, end, sampleMask, prev); p < end;
         p = nextMaskedChange(buf, p + 1, end, sampleMask, prev)) {
        const std::uint32_t cur = s[p] & sampleMask;
        const std::uint32_t was = prev;
        prev = cur;
        const bool csHigh = (cur & csMask) != 0;
        // For example, in mode 1 (active low) a high CS deselects the chip. Mode 0 never
        // deselects.
        if ((csMode == 1 && csHigh) || (csMode == 2 && !csHigh)) {
            // Deselected: a word begun is dropped.
            word.clear();
            // Only the first change after deselection emits a Stop. Further changes while
            // deselected emit nothing.
            if (selected) {
                DecoderEvent e;
                e.kind = EventKind::Stop;
                e.start = e.end = p;
                sink.emit(e);
                selected = false;
            }
            continue;
        }
        selected = true;
        // While selected, changes on lines other than CLK add no bits.
        if (((cur ^ was) & clkMask) == 0) continue;
        const bool rising = (cur & clkMask) != 0;
        if (word.mi == 0) word.labelPos = p;
        if (rising != following) {
            const std::uint32_t bit = (cur & diMask) != 0;
            if (bitEvents) sink.emit(syncBit(p, bit, word.mi, 0));
            word.di = 2 * word.di + bit;
            ++word.mi;
        } else {
            const std::uint32_t bit = (cur & doMask) != 0;
            if (bitEvents && dual) sink.emit(syncBit(p, bit, word.mo, 1));
            word.dout = 2 * word.dout + bit;
            ++word.mo;
        }
        // A word is complete after 2n clock edges. With n = 8, that is 8 DI edges plus 8 DO edges.
        if (word.mi + word.mo < 2 * n) continue;
        if (lsbFirst) {
            word.di = reverseBits(word.di, word.mi);
            word.dout = reverseBits(word.dout, word.mi);
        }
        sink.emit(syncWord(word, word.di, n, p, 0));
        // The DO word is emitted on row 1 only when DO has its own enabled channel.
        if (dual) sink.emit(syncWord(word, word.dout, n, p, 1));
        word.clear();
    }
    return 0;
}

int decodePulseWidth(DecoderJob& job) {
    const DecoderRun& run = job.run;
    SampleBuffer& buf = job.buffer;
    // Returns 1 and emits nothing when the run ends before sample 4.
    if (run.runEnd < 4) return 1;
    EventSink sink(job);
    sink.header();
    // The period length in samples at or above which a bit counts as 1.
    const std::uint32_t width = job.param("width");
    const std::uint32_t n = clampWordBits(job.param("data_size"));
    const bool msbFirst = job.param("direction") == 0;
    const std::uint32_t mask = job.channels.mask(0) & buf.channelMask;

    // The scan goes up to 3 × width samples past runEnd, so the period that is open at runEnd can
    // still close.
    const std::uint32_t end = scanLimit(buf, std::uint64_t{run.runEnd} + 3ull * width);
    if (run.runStart >= end) return 0;
    const std::uint8_t* s = buf.sampleData();
    std::uint32_t prev = s[run.runStart] & mask;
    std::uint32_t lastEdge = run.runStart;
    std::uint32_t high = 0;
    std::uint32_t value = 0, count = 0;
    std::uint32_t wordStart = 0;
    for (std::uint32_t p = nextMaskedChange(buf, run.runStart + 1, end, mask, prev); p < end;
         p = nextMaskedChange(buf, p + 1, end, mask, prev)) {
        prev = s[p] & mask;
        // A falling edge stores the high time, measured from the preceding rising edge.
        if (prev == 0) {  // falling: the high part of the period ends
            high = p - lastEdge;
            lastEdge = p;
            continue;
        }
        if (high == 0) {
            // The first rising edge of a line that starts low opens the first period; measuring
            // its high time from the run's start would turn that bit into a 1 whatever it was.
            lastEdge = p;
            continue;
        }
        // For example, a rise at 100, a fall at 160 (high = 60) and a rise at 200 give 40 + 60 =
        // 100. With width 100, the bit is 1.
        const std::uint32_t period = (p - lastEdge) + high;
        const std::uint32_t bit = period >= width ? 1 : 0;
        // The period began where its high part did.
        DecoderEvent pulse;
        pulse.kind = EventKind::Pulse;
        pulse.start = lastEdge - high;
        pulse.end = p;
        pulse.value = bit;
        pulse.aux = lastEdge;
        pulse.bits = 1;
        sink.emit(pulse);
        if (count == 0) wordStart = pulse.start;
        // Bits are collected LSB first. For MSB first, with n = 4, the bits 1,0,0,0 collect as
        // 0b0001 and reverse to 0b1000.
        value |= bit << count;
        if (++count == n) {
            if (msbFirst) value = reverseBits(value, n);
            DecoderEvent w;
            w.kind = EventKind::Word;
            w.start = wordStart;
            w.end = p;
            w.value = value;
            w.bits = static_cast<std::uint8_t>(n);
            sink.emit(w);
            value = 0;
            count = 0;
        }
        // Marks the next period's high part as not yet measured.
        high = 0;
        lastEdge = p;
    }
    return 0;
}

int decodeParallelBus(DecoderJob& job) {
    const DecoderRun& run = job.run;
    SampleBuffer& buf = job.buffer;
    EventSink sink(job);
    sink.header();

    const std::uint32_t sampleMask = buf.channelMask & 0xFFu;
    // Bus value of every masked sample, after the channel table (a signal may sit on any channel).
    std::uint8_t busValue[256];
    // For example, if D0 is mapped to channel 5 (mask 0x20), the sample 0x20 gives bus value 1.
    for (std::uint32_t v = 0; v < 256; ++v) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 8; ++k)
            if (v & sampleMask & job.channels.mask(k)) value |= 1u << k;
        busValue[v] = static_cast<std::uint8_t>(value);
    }

    const std::uint32_t end = scanLimit(buf, std::uint64_t{run.runEnd} + 1);
    if (run.runStart >= end) return 0;
    const std::uint8_t* s = buf.sampleData();
    std::uint32_t prev = s[run.runStart] & sampleMask;
    DecoderEvent e;
    e.kind = EventKind::Word;
    e.bits = 8;
    // There is no clock: every change of any sampled channel emits the whole 8-bit bus value as a
    // Word.
    for (std::uint32_t p = nextMaskedChange(buf, run.runStart + 1, end, sampleMask, prev); p < end;
         p = nextMaskedChange(buf, p + 1, end, sampleMask, prev)) {
        prev = s[p] & sampleMask;
        e.start = e.end = p;
        e.value = busValue[prev];
        sink.emit(e);
    }
    return 0;
}

namespace {
// Index 0 is MSB first and 1 is LSB first, which matches the direction tests in both decoders.
constexpr const char* kMsbLsb = "MSB first,LSB first";
// The signal's index is the one passed to channels.mask: 0 for CS, 1 for CLK, 2 for DI and 3 for
// DO.
constexpr ChannelDef kSyncSignals[] = {{"CS", 0}, {"CLK", 1}, {"DI", 2}, {"DO", 3}};
constexpr ParamDecl kSyncParams[] = {{"cs", "CS", 'L', 0, 0, "Off,Low,High"},
                                     {"direction", "Direction", 'L', 0, 0, kMsbLsb},
                                     {"clk_phase", "CLK Phase", 'L', 0, 0, "Leading,Following"},
                                     {"data_size", "Data Size", 'd', 8}};
constexpr ChannelDef kPulseSignals[] = {{"DATA", 0}};
// The width is in samples, the same unit as the measured periods.
constexpr ParamDecl kPulseParams[] = {{"width", "Width", 'd', 100},
                                      {"data_size", "Data Size", 'd', 8},
                                      {"direction", "Direction", 'L', 0, 0, kMsbLsb}};
constexpr ChannelDef kParallelSignals[] = {{"D0", 0}, {"D1", 1}, {"D2", 2}, {"D3", 3},
                                           {"D4", 4}, {"D5", 5}, {"D6", 6}, {"D7", 7}};
}  // namespace

extern const DecoderDecl kSerialSyncDecoder{DecoderKind::SerialSync, "Serial Sync", kSyncSignals,
                                            ParamListId::P2, kSyncParams, decodeSerialSync};
extern const DecoderDecl kPulseWidthDecoder{DecoderKind::PulseWidth, "Pulse width", kPulseSignals,
                                            ParamListId::P6, kPulseParams, decodePulseWidth};
// It has no parameters, so the parameter list is empty.
extern const DecoderDecl kParallelBusDecoder{DecoderKind::ParallelBus, "Parallel bus",
                                             kParallelSignals, ParamListId::None, {},
                                             decodeParallelBus};

}  // namespace zf
