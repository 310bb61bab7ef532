#include "decoders/generic_decoders.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "capture/sample_buffer.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_output.h"

namespace zf {

namespace {

constexpr std::uint64_t kByteLanes = 0x0101010101010101ull;

std::uint32_t clampWordBits(std::uint32_t n) { return std::clamp(n, kMinWordBits, kMaxWordBits); }

// " %02X " and its siblings: as many digits as a word of n bits needs, at least four for wide
// words. Returns the text length.
int hexWordText(char* dst, std::size_t size, std::uint32_t n, std::uint32_t value) {
    if (n <= 4) return std::snprintf(dst, size, " %01X ", value);
    if (n <= 8) return std::snprintf(dst, size, " %02X ", value);
    if (n <= 12) return std::snprintf(dst, size, " %03X ", value);
    return std::snprintf(dst, size, " %04X ", value);
}

// --- Serial Sync ---

struct SerialSyncWord {
    std::uint32_t di = 0, dout = 0;  // bits so far, first bit highest
    std::uint32_t mi = 0, mo = 0;    // their counts
    std::uint32_t labelPos = 0;      // where the word's remark goes

    void clear() { di = dout = mi = mo = 0; }
};

// One word's values in the enabled views; adds its hex text to the remark.
void printSyncValue(DecoderJob& job, std::uint32_t n, std::uint32_t value, std::string& remark) {
    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    if (run.hex) {
        char text[24];
        hexWordText(text, sizeof text, n, value);
        out.decoderText(text);
        if (!remark.empty()) remark += ' ';
        remark += text;
    }
    if (run.dec) out.decoderPrint("%03u ", value);
    if (run.ascii && (value & 0xFFu) >= 32)
        out.decoderPrint("'%c'", static_cast<int>(value & 0xFFu));
}

// --- Parallel bus ---

// value as 8 characters '0'/'1', most significant first.
char* putBits8(char* p, std::uint32_t value) {
    for (int i = 7; i >= 0; --i) *p++ = ((value >> i) & 1u) ? '1' : '0';
    return p;
}

char* putHex2(char* p, std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    *p++ = kDigits[(value >> 4) & 15u];
    *p++ = kDigits[value & 15u];
    return p;
}

char* putDec3(char* p, std::uint32_t value) {
    *p++ = static_cast<char>('0' + value / 100 % 10);
    *p++ = static_cast<char>('0' + value / 10 % 10);
    *p++ = static_cast<char>('0' + value % 10);
    return p;
}

}  // namespace

std::uint32_t scanLimit(const SampleBuffer& buffer, std::uint64_t want) {
    if (!buffer.samples) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(want, buffer.capacity));
}

std::uint32_t nextMaskedChange(const SampleBuffer& buffer, std::uint32_t from, std::uint32_t limit,
                               std::uint32_t mask, std::uint32_t prev) {
    const std::uint32_t end = scanLimit(buffer, limit);
    if (from >= end) return std::max(from, end);
    const auto m = static_cast<std::uint8_t>(mask & 0xFFu);
    const auto ref = static_cast<std::uint8_t>(prev & m);
    if (m == 0) return end;  // nothing selected never changes
    const std::uint8_t* s = buffer.samples.get();
    std::uint32_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t wordMask = kByteLanes * m;
        const std::uint64_t wordRef = kByteLanes * ref;
        while (i < end && end - i >= 8) {
            std::uint64_t w;
            std::memcpy(&w, s + i, sizeof w);
            const std::uint64_t diff = (w & wordMask) ^ wordRef;
            if (diff != 0) return i + static_cast<std::uint32_t>(std::countr_zero(diff) / 8);
            i += 8;
        }
    }
    for (; i < end; ++i)
        if ((s[i] & m) != ref) return i;
    return end;
}

int decodeSerialSync(DecoderJob& job) {
    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    SampleBuffer& buf = job.buffer;
    const std::uint32_t csMode = job.param("cs");
    const bool lsbFirst = job.param("direction") == 1;
    const bool following = job.param("clk_phase") != 0;
    const std::uint32_t n = clampWordBits(job.param("data_size"));

    const std::uint32_t sampleMask = buf.channelMask & 0xFFu;
    const std::uint32_t csMask = job.channels.mask(0);
    const std::uint32_t clkMask = job.channels.mask(1);
    const std::uint32_t diMask = job.channels.mask(2);
    const std::uint32_t doMask = job.channels.mask(3);
    const std::int32_t doChannel = job.channels[3].channel;
    const bool dual = doMask != 0 && job.channels[3].channel != job.channels[2].channel &&
                      job.channelNames[static_cast<std::size_t>(doChannel)].enabled != 0;

    if (run.showHeader) out.decoderPrint("; Serial Sync. decoder");

    // Positions runStart+1 up to and including runEnd: the last change is a change like any other.
    const std::uint32_t end = scanLimit(buf, std::uint64_t{run.runEnd} + 1);
    if (run.runStart >= end) return 0;
    const std::uint8_t* s = buf.samples.get();
    std::uint32_t prev = s[run.runStart] & sampleMask;
    SerialSyncWord word;
    for (std::uint32_t p = nextMaskedChange(buf, run.runStart + 1, end, sampleMask, prev); p < end;
         p = nextMaskedChange(buf, p + 1, end, sampleMask, prev)) {
        const std::uint32_t cur = s[p] & sampleMask;
        const std::uint32_t was = prev;
        prev = cur;
        const bool csHigh = (cur & csMask) != 0;
        if ((csMode == 1 && csHigh) || (csMode == 2 && !csHigh)) {
            word.clear();
            out.decoderEndLine();
            continue;
        }
        if (((cur ^ was) & clkMask) == 0) continue;
        const bool rising = (cur & clkMask) != 0;
        if (word.mi == 0) word.labelPos = p;
        if (rising != following) {
            const std::uint32_t bit = (cur & diMask) != 0;
            word.di = 2 * word.di + bit;
            ++word.mi;
            if (run.bin && !dual) {
                out.decoderPrint("%u", bit);
                if (!run.hex) buf.formatRemark(p, "%u", bit);
            }
        } else {
            word.dout = 2 * word.dout + ((cur & doMask) != 0);
            ++word.mo;
        }
        if (word.mi + word.mo < 2 * n) continue;
        if (lsbFirst) {
            word.di = reverseBits(word.di, word.mi);
            word.dout = reverseBits(word.dout, word.mi);
        }
        std::string remark;
        printSyncValue(job, n, word.di, remark);
        if (dual) printSyncValue(job, n, word.dout, remark);
        if (!remark.empty()) buf.setRemark(word.labelPos, remark);
        if (!run.hexOnly) out.decoderEndLine();
        word.clear();
    }
    return 0;
}

int decodePulseWidth(DecoderJob& job) {
    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    SampleBuffer& buf = job.buffer;
    if (run.runEnd < 4) return 1;
    if (run.showHeader) out.decoderPrint(";Vantix Pulse width decoder\r\n");
    const std::uint32_t width = job.param("width");
    const std::uint32_t n = clampWordBits(job.param("data_size"));
    const bool msbFirst = job.param("direction") == 0;
    const std::uint32_t mask = job.channels.mask(0) & buf.channelMask;

    const std::uint32_t end = scanLimit(buf, std::uint64_t{run.runEnd} + 3ull * width);
    if (run.runStart >= end) return 0;
    const std::uint8_t* s = buf.samples.get();
    std::uint32_t prev = s[run.runStart] & mask;
    std::uint32_t lastEdge = run.runStart;
    std::uint32_t high = 0;
    std::uint32_t value = 0, count = 0;
    for (std::uint32_t p = nextMaskedChange(buf, run.runStart + 1, end, mask, prev); p < end;
         p = nextMaskedChange(buf, p + 1, end, mask, prev)) {
        prev = s[p] & mask;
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
        const std::uint32_t period = (p - lastEdge) + high;
        const std::uint32_t bit = period >= width ? 1 : 0;
        if (run.bin) {
            out.decoderPrint("%u", bit);
            buf.setMark(lastEdge, static_cast<std::uint8_t>('0' + bit));
        }
        value |= bit << count;
        if (++count == n) {
            if (msbFirst) value = reverseBits(value, n);
            if (run.hex) out.decoderPrint(" %02XH", value);
            // Only a printable byte: a wider value would put its low byte, maybe a NUL, in the text.
            if (run.ascii && value >= 32 && value <= 255)
                out.decoderPrint(" %c", static_cast<int>(value));
            out.decoderPrint("\r\n");
            value = 0;
            count = 0;
        }
        high = 0;
        lastEdge = p;
    }
    return 0;
}

int decodeParallelBus(DecoderJob& job) {
    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    SampleBuffer& buf = job.buffer;
    if (run.showHeader) out.decoderPrint("; Parallel bus decoder\r\n");

    const std::uint32_t sampleMask = buf.channelMask & 0xFFu;
    // Bus value of every masked sample, after the channel table (a signal may sit on any channel).
    std::uint8_t busValue[256];
    for (std::uint32_t v = 0; v < 256; ++v) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 8; ++k)
            if (v & sampleMask & job.channels.mask(k)) value |= 1u << k;
        busValue[v] = static_cast<std::uint8_t>(value);
    }

    const std::uint32_t end = scanLimit(buf, std::uint64_t{run.runEnd} + 1);
    if (run.runStart >= end) return 0;
    const std::uint8_t* s = buf.samples.get();
    std::uint32_t prev = s[run.runStart] & sampleMask;
    for (std::uint32_t p = nextMaskedChange(buf, run.runStart + 1, end, sampleMask, prev); p < end;
         p = nextMaskedChange(buf, p + 1, end, sampleMask, prev)) {
        prev = s[p] & sampleMask;
        const std::uint32_t value = busValue[prev];
        // One line per change, built here: this runs for every change of a busy bus.
        char line[40];
        char* q = line;
        if (run.bin) {
            q = putBits8(q, value);
            *q++ = ' ';
        }
        if (run.hex) {
            char hex[3];
            putHex2(hex, value);
            hex[2] = '\0';
            q = putHex2(q, value);
            buf.setRemark(p, hex);
        }
        if (run.dec) {
            *q++ = ' ';
            q = putDec3(q, value);
        }
        if (run.ascii && value >= 32) {
            *q++ = ' ';
            *q++ = '\'';
            *q++ = static_cast<char>(value);
            *q++ = '\'';
        }
        *q++ = '\r';
        *q++ = '\n';
        out.decoderText(std::string_view(line, static_cast<std::size_t>(q - line)));
    }
    return 0;
}

namespace {
constexpr const char* kMsbLsb = "MSB first,LSB first";
constexpr ChannelDef kSyncSignals[] = {{"CS", 0}, {"CLK", 1}, {"DI", 2}, {"DO", 3}};
constexpr ParamDecl kSyncParams[] = {{"cs", "CS", 'L', 0, 0, "Off,Low,High"},
                                     {"direction", "Direction", 'L', 0, 0, kMsbLsb},
                                     {"clk_phase", "CLK Phase", 'L', 0, 0, "Leading,Following"},
                                     {"data_size", "Data Size", 'd', 8}};
constexpr ChannelDef kPulseSignals[] = {{"DATA", 0}};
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
extern const DecoderDecl kParallelBusDecoder{DecoderKind::ParallelBus, "Parallel bus",
                                             kParallelSignals, ParamListId::None, {},
                                             decodeParallelBus};

}  // namespace zf
