#include "decoders/can_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/sample_buffer.h"
#include "decoders/bit_time_fit.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_events.h"
#include "decoders/decoder_output.h"
#include "decoders/event_sink.h"
#include "decoders/masked_scan.h"

namespace zf {

namespace {

// Below this many positions before the last change there is nothing to decode.
constexpr std::uint32_t kMinActivity = 20;

// --- pulse estimation ---

constexpr std::size_t kMeasuredPulses = 4096;
// Six equal bits: five and the stuff error (or an error flag) after them.
constexpr std::uint32_t kLongestRun = 6;

// --- CAN frame fields ---

enum CanIndex : std::uint8_t {
    kStart = 1,
    kId = 2,
    kRtr = 3,  // the remote-request bit, named "SRR" in the standard table
    kIde = 4,
    kCtrl = 5,
    kData = 6,
    kCrc = 8,
    kCrcDel = 9,
    kAck = 10,
    kEnd = 11,
    kSrr = 12,
    kId2 = 13,
    kIndexCount = 14,
};

struct CanField {
    const char* name;
    std::uint32_t bits;  // DATA: set from the length code while decoding
    CanIndex index;
    bool stuffed;  // a stuff bit may come before a bit of this field
    bool column;   // a column of the list view
};

// The event a field makes; DATA makes one byte event per byte.
EventKind fieldKind(CanIndex index) {
    switch (index) {
        case kStart: return EventKind::FrameStart;
        case kId:
        case kId2: return EventKind::Identifier;
        case kRtr: return EventKind::Rtr;
        case kIde: return EventKind::Ide;
        case kCtrl: return EventKind::Control;
        case kData: return EventKind::Byte;
        case kCrc: return EventKind::Crc;
        case kCrcDel: return EventKind::CrcDelimiter;
        case kAck: return EventKind::Ack;
        case kEnd: return EventKind::FrameEnd;
        case kSrr: return EventKind::Srr;
        default: return EventKind::Count;
    }
}

constexpr CanField kStandardFields[] = {
    {"START", 1, kStart, true, false}, {"ID", 11, kId, true, true},
    {"SRR", 1, kRtr, true, true},      {"IDE", 1, kIde, true, true},
    {"CTRL", 5, kCtrl, true, true},    {"DATA", 8, kData, true, true},
    {"CRC", 15, kCrc, true, true},     {"CRCDEL", 1, kCrcDel, true, false},
    {"ACK", 2, kAck, false, true},     {"END", 7, kEnd, false, false},
    {"", 0, kStart, false, false},
};

constexpr CanField kExtendedFields[] = {
    {"START", 1, kStart, true, false}, {"ID", 11, kId, true, true},
    {"SRR", 1, kSrr, true, true},      {"IDE", 1, kIde, true, false},
    {"ID2", 18, kId2, true, true},     {"RTR", 1, kRtr, true, false},
    {"CTRL", 6, kCtrl, true, true},    {"DATA", 8, kData, true, true},
    {"CRC", 15, kCrc, true, true},     {"CRCDEL", 1, kCrcDel, true, false},
    {"ACK", 2, kAck, false, true},     {"END", 7, kEnd, false, false},
    {"", 0, kStart, false, false},
};

constexpr std::size_t kIdeField = 3;            // last field read from the standard table
constexpr std::size_t kFirstExtendedField = 4;  // ID2
constexpr std::uint32_t kRecessiveEnd = 127;

std::uint32_t canCrcStep(std::uint32_t reg, std::uint32_t bit) {
    const std::uint32_t feedback = bit ^ ((reg >> 14) & 1u);
    reg = (reg << 1) & 0x7FFFu;
    return feedback ? reg ^ 0x4599u : reg;
}

bool inCrc(CanIndex index) {
    return index == kStart || index == kId || index == kRtr || index == kIde || index == kCtrl ||
           index == kData || index == kSrr || index == kId2;
}

class CanDecoder {
public:
    enum class BitResult { Taken, Stuff, StuffError };

    CanDecoder(EventSink& sink) : sink_(sink), bitEvents_(sink.wantsBits()) { resetFrame(); }

    // The line is idle between frames: the next START begins a fresh CRC.
    bool idle(bool high) {
        if (s_ != 0 || !high) return false;
        crc_ = 0;
        return true;
    }

    BitResult onBit(std::uint32_t p, std::uint32_t bit);
    // The run ended: a field begun shows as far as it got.
    void finish() { cutField(); }

private:
    void resetFrame() {
        table_ = kStandardFields;
        s_ = 0;
        k_ = 0;
        value_ = 0;
        r_ = 0;
        lastBit_ = 1;
        std::fill(std::begin(values_), std::end(values_), 0u);
    }
    std::uint32_t fieldBits(const CanField& f) const {
        return f.index == kData ? dataBits_ : f.bits;
    }
    DecoderEvent fieldEvent(const CanField& f) const;
    void cutField();
    void completeField(const CanField& f, std::uint32_t bit);
    void emitData();

    EventSink& sink_;
    const bool bitEvents_;
    const CanField* table_ = kStandardFields;
    std::size_t s_ = 0;    // field number in the table
    std::uint32_t k_ = 0;  // bit of the field
    std::uint64_t value_ = 0;
    std::uint32_t r_ = 0;  // equal bits in a row, less one
    std::uint32_t lastBit_ = 1;
    std::uint32_t crc_ = 0;
    std::uint32_t dataBits_ = 8;  // the DATA field's length; 8 at the start of a run
    std::uint32_t fieldStart_ = 0;  // the field's first bit
    std::uint32_t lastPos_ = 0;     // the last bit taken
    std::uint8_t bytes_[kCanMaxDataBits / 8] = {};
    std::uint32_t byteFirst_[kCanMaxDataBits / 8] = {};  // each data byte's first bit
    std::uint32_t values_[kIndexCount] = {};
};

DecoderEvent CanDecoder::fieldEvent(const CanField& f) const {
    DecoderEvent e;
    e.kind = fieldKind(f.index);
    e.start = fieldStart_;
    e.end = lastPos_;
    e.value = static_cast<std::uint32_t>(value_);
    e.bits = static_cast<std::uint8_t>(fieldBits(f));
    if (f.index == kId2) e.aux = 1;
    return e;
}

// A field cut short by a stuff error or the end of the run: the bits it got.
void CanDecoder::cutField() {
    if (k_ == 0) return;
    DecoderEvent e = fieldEvent(table_[s_]);
    e.bits = static_cast<std::uint8_t>(k_);
    e.flags = kEventIncomplete;
    sink_.emit(e);
}

CanDecoder::BitResult CanDecoder::onBit(std::uint32_t p, std::uint32_t bit) {
    const CanField& f = table_[s_];
    if (f.stuffed) {
        if (r_ == 4) {
            if (bit == lastBit_) {
                cutField();
                DecoderEvent e;
                e.kind = EventKind::StuffError;
                e.start = e.end = p;
                sink_.emit(e);
                resetFrame();
                return BitResult::StuffError;
            }
            r_ = 0;
            lastBit_ = bit;
            return BitResult::Stuff;
        }
    } else {
        r_ = 0;
    }
    r_ = bit == lastBit_ ? r_ + 1 : 0;
    lastBit_ = bit;

    if (k_ == 0) fieldStart_ = p;
    lastPos_ = p;
    if (bitEvents_) {
        DecoderEvent e;
        e.kind = EventKind::Bit;
        e.start = e.end = p;
        e.value = bit;
        e.aux = k_;
        e.bits = static_cast<std::uint8_t>(fieldBits(f));
        sink_.emit(e);
    }
    value_ = 2 * value_ + bit;
    if (inCrc(f.index)) crc_ = canCrcStep(crc_, bit);
    if (f.index == kData && k_ < kCanMaxDataBits) {
        if (k_ % 8 == 0) byteFirst_[k_ / 8] = p;
        bytes_[k_ / 8] |= static_cast<std::uint8_t>(bit << (7 - k_ % 8));
    }
    ++k_;
    if (k_ >= fieldBits(f)) completeField(f, bit);
    return BitResult::Taken;
}

// The data field ends: one event per byte, from its first bit to its last.
void CanDecoder::emitData() {
    const std::uint32_t n = dataBits_ / 8;
    for (std::uint32_t i = 0; i < n; ++i) {
        DecoderEvent e;
        e.kind = EventKind::Byte;
        e.start = byteFirst_[i];
        e.end = i + 1 < n ? byteFirst_[i + 1] : lastPos_;
        e.value = bytes_[i];
        e.bits = 8;
        sink_.emit(e);
    }
}

void CanDecoder::completeField(const CanField& f, std::uint32_t bit) {
    values_[f.index] = static_cast<std::uint32_t>(value_);
    std::size_t next = s_ + 1;
    if (f.index == kData) {
        emitData();
    } else {
        DecoderEvent e = fieldEvent(f);
        if (f.index == kCrc) {
            e.aux = crc_;
            if (value_ != crc_) e.flags = kEventCrcError;
        }
        if (f.index == kCtrl) {
            dataBits_ = static_cast<std::uint32_t>(value_ & 15u) * 8;
            // A remote frame carries no data; a length code of 9..15 still means 8 bytes, in
            // extended frames too.
            if (values_[kRtr] == 1) dataBits_ = 0;
            dataBits_ = std::min(dataBits_, kCanMaxDataBits);
            e.aux = dataBits_ / 8;
            std::memset(bytes_, 0, sizeof bytes_);
            if (dataBits_ == 0) ++next;  // DATA follows CTRL in both tables
        }
        sink_.emit(e);
    }
    if (table_ == kStandardFields && s_ == kIdeField && bit == 1) {
        table_ = kExtendedFields;
        next = kFirstExtendedField;
    }
    s_ = next;
    k_ = 0;
    value_ = 0;
    if (table_[s_].bits == 0) resetFrame();
}

// Bus integration: a node joining the bus takes part only once it has seen eleven recessive bits
// in a row, so a recording that starts inside a frame is not read from the middle of it. The
// first position of such an idle stretch (the line recessive from there for at least up to the
// sample point of its eleventh bit), or end when there is none.
std::uint32_t busIdleFrom(const SampleBuffer& buf, std::uint32_t from, std::uint32_t end,
                          std::uint32_t mask, double bitTime) {
    constexpr double kIdleBits = 10.5;
    const std::uint8_t* s = buf.sampleData();
    std::uint32_t p = from;
    while (p < end) {
        if ((s[p] & mask) == 0) {
            p = nextMaskedChange(buf, p + 1, end, mask, 0);
            continue;
        }
        const std::uint32_t fall = nextMaskedChange(buf, p + 1, end, mask, mask);
        if (fall >= end || fall - p >= kIdleBits * bitTime) return p;
        p = fall;
    }
    return end;
}

}  // namespace

double estimatePulseBitTime(DecoderJob& job, std::uint32_t lineMask) {
    const SampleBuffer& buf = job.buffer;
    const std::uint32_t e = buf.lastChange();
    const auto m = static_cast<std::uint8_t>(lineMask & 0xFFu);
    std::uint32_t p = nextMaskedChange(buf, job.run.runStart, e, m, 0);  // skip low
    p = nextMaskedChange(buf, p, e, m, m);                               // skip high
    if (p >= e || m == 0) return 0;
    // Both levels: within a frame no level lasts longer than the stuffing allows; the idle line
    // between frames is longer and stays out of the fit.
    const std::uint32_t end = scanLimit(buf, std::uint64_t{e} + 1);
    const double t =
        fitBitTime(collectPulses(buf, p, end, m, PulseLevels::Both, kMeasuredPulses), kLongestRun);
    if (t < 1.0) return 0;
    return t;
}

BusBitTime busBitTime(DecoderJob& job, std::uint32_t baudRate, std::uint32_t lineMask) {
    BusBitTime t;
    if (baudRate == 0) {
        t.time = estimatePulseBitTime(job, lineMask);
        t.samples = static_cast<std::uint32_t>(t.time);
        if (t.samples > 0) t.baud = static_cast<unsigned long>(job.run.sampleRate / t.time);
        return t;
    }
    t.baud = baudRate;
    // A bit shorter than a sample cannot be sampled; such a rate gives no clock at all.
    t.samples = job.run.sampleRate / baudRate;
    t.time = t.samples == 0 ? 0 : static_cast<double>(job.run.sampleRate) / baudRate;
    return t;
}

int decodeCan(DecoderJob& job) {
    SampleBuffer& buf = job.buffer;
    const DecoderRun& run = job.run;
    if (buf.lastChange() < kMinActivity) return 1;
    EventSink sink(job);
    sink.header();
    const std::uint32_t mask = job.channels.mask(0) & buf.channelMask & 0xFFu;
    const BusBitTime bt = busBitTime(job, job.param("baud_rate"), mask);
    if (bt.baud != 0) sink.baudRate(bt.baud);
    if (bt.samples == 0) return 0;
    sink.tableHeader();

    CanDecoder can(sink);
    const std::uint32_t limit = scanLimit(buf, run.runLength);
    if (run.runStart >= limit) return 0;
    const std::uint8_t* s = buf.sampleData();
    std::uint32_t p = busIdleFrom(buf, run.runStart, limit, mask, bt.time);
    if (p >= limit) return 0;
    std::uint32_t prev = s[p] & mask;
    BusSampleClock clock(bt.time);
    clock.sync(p);
    std::uint32_t change = 0;  // the next edge after p, once looked up
    while (p < limit) {
        const std::uint32_t cur = s[p] & mask;
        const bool edge = cur != prev;
        prev = cur;
        if (can.idle(cur != 0)) {
            p = nextMaskedChange(buf, p + 1, limit, mask, cur);
            continue;
        }
        // Only recessive-to-dominant edges re-synchronise the bit clock: a rising edge comes
        // late by the time the bus takes to release, and at a few samples per bit a short
        // recessive bit would otherwise move the sampling point out of the next bit.
        if (edge && cur == 0) clock.sync(p);
        if (clock.samplePos() == p) {
            if (can.onBit(p, cur != 0) == CanDecoder::BitResult::StuffError) {
                // Wait for the line to go recessive again, but never beyond the run.
                p = cur != 0 ? p : nextMaskedChange(buf, p + 1, limit, mask, 0);
                if (p < limit) prev = s[p] & mask;
                continue;
            }
            clock.advance();
        }
        // Nothing happens before the next edge or sample point.
        const std::uint64_t sample = clock.samplePos();
        if (change <= p) change = nextMaskedChange(buf, p + 1, limit, mask, cur);
        p = sample > p && sample < change ? static_cast<std::uint32_t>(sample) : change;
    }
    can.finish();
    return 0;
}

namespace {
constexpr ChannelDef kCanSignals[] = {{"CANH", 0}, {"CANL", 1}};
// "BaudRate" 0 measures the bit time; "ListView" prints each frame as one table row.
constexpr ParamDecl kCanParams[] = {{"baud_rate", "BaudRate", 'd', 0},
                                    {"list_view", "ListView", 'c', 0, 1}};
}  // namespace

extern const DecoderDecl kCanDecoder{DecoderKind::Can, "CAN", kCanSignals, ParamListId::P7,
                                     kCanParams, decodeCan};

}  // namespace zf
