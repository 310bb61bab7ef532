#include "decoders/van_decoder.h"

#include <algorithm>
#include <cstring>

#include "capture/sample_buffer.h"
#include "decoders/can_decoder.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_events.h"
#include "decoders/event_sink.h"
#include "decoders/masked_scan.h"

namespace zf {

namespace {

constexpr std::uint32_t kMinActivity = 20;
constexpr std::uint32_t kCrcInit = 0x7FFF;
// The last 16 bits of the data field are the received CRC and one more bit; the CRC register
// sees every data bit this many bits late, so those never enter it.
constexpr unsigned kCrcDelay = 16;
constexpr std::uint32_t kDataFieldBits = 240;

struct VanField {
    std::uint32_t bits;
    bool manchester;  // a Manchester bit follows every 4 data bits
};

constexpr VanField kVanFields[kVanFieldCount] = {
    {7, true},  {1, true},  {12, true}, {4, true}, {kDataFieldBits, true},
    {15, true}, {15, true}, {2, false},
};

std::uint32_t vanCrcStep(std::uint32_t reg, std::uint32_t bit) {
    const std::uint32_t feedback = bit ^ ((reg >> 14) & 1u);
    reg = (reg << 1) & 0x7FFFu;
    return feedback ? reg ^ 0x0F9Du : reg;
}

// The event a completed field makes (start of frame and data make none of their own: the start
// of frame is marked at its first bit, the data come as bytes).
EventKind vanFieldKind(std::uint32_t field) {
    switch (field) {
        case kVanStartBit: return EventKind::Start;
        case kVanIdField: return EventKind::Identifier;
        case kVanComField: return EventKind::Control;
        case kVanAckField: return EventKind::Ack;
        default: return EventKind::Word;  // a CRC or EOD field read after an overlong data field
    }
}

class VanDecoder {
public:
    explicit VanDecoder(EventSink& sink) : sink_(sink), bits_(sink.wantsBits()) {}

    // The start field is checked at every position: the line must stay low for the first four
    // bits and high for the two before START. True when the position abandons the start.
    bool startBroken(bool high) const {
        if (g_ != kVanSof) return false;
        return high ? j_ < 4 : (j_ == 5 || j_ == 6);
    }
    void abandonStart() {
        j_ = 0;
        q_ = 0;
        crc_ = kCrcInit;
    }
    bool startAbandoned() const { return j_ == 0 && q_ == 0 && crc_ == kCrcInit; }

    // false on a code violation before the data: the caller waits for a high line.
    bool onBit(std::uint32_t p, std::uint32_t bit);
    // The end of the run cuts the open field.
    void finish() { cutField(); }

private:
    bool onCodeBit(std::uint32_t p, std::uint32_t bit);
    void endOfData(std::uint32_t p);
    void completeField(std::uint32_t p);
    void emitDataBytes(std::uint32_t dataBits);
    // A named field that has some bits is reported as cut short.
    void cutField();
    // A field's event names its field in aux only where its kind does not: a word read where
    // the CRC or EOD field would be.
    std::uint32_t fieldAux() const { return vanFieldKind(g_) == EventKind::Word ? g_ : 0; }
    DecoderEvent bitEvent(std::uint32_t p, std::uint32_t bit, std::uint8_t flags) const {
        return makeEvent(EventKind::Bit, p, p, bit, j_ | g_ << 8, 1, flags);
    }

    EventSink& sink_;
    const bool bits_;
    std::uint32_t g_ = kVanSof;  // field
    std::uint32_t j_ = 0;        // data bit of the field
    std::uint32_t q_ = 0;        // data bits since the last Manchester bit
    std::uint64_t v_ = 0;        // the field's value, low bits
    std::uint32_t lastBit_ = 0;
    std::uint32_t w_ = 0;  // every data bit of the run, shifted in; feeds the CRC late
    std::uint32_t crc_ = kCrcInit;
    std::uint32_t fieldStart_ = 0;  // the field's first bit
    std::uint32_t lastPos_ = 0;     // the last data bit
    std::uint8_t bytes_[kDataFieldBits / 8] = {};
    std::uint32_t bitPos_[kDataFieldBits + 1] = {};  // each data-field bit's sample point
};

bool VanDecoder::onBit(std::uint32_t p, std::uint32_t bit) {
    const VanField& f = kVanFields[g_];
    if (f.manchester && q_ == 4) return onCodeBit(p, bit);

    if (f.manchester) ++q_;
    lastBit_ = bit;
    if (j_ == 0) {
        fieldStart_ = p;
        if (g_ == kVanSof) sink_.emit(makeEvent(EventKind::FrameStart, p, p));
        if (g_ == kVanDataField) std::memset(bytes_, 0, sizeof bytes_);
    }
    v_ = 2 * v_ + bit;
    if (bits_) sink_.emit(bitEvent(p, bit, 0));
    w_ = (w_ << 1) | bit;
    if (g_ >= kVanDataField) crc_ = vanCrcStep(crc_, (w_ >> kCrcDelay) & 1u);
    if (g_ == kVanDataField) {
        if (j_ < kDataFieldBits) bytes_[j_ / 8] |= static_cast<std::uint8_t>(bit << (7 - j_ % 8));
        bitPos_[j_] = p;
    }
    lastPos_ = p;
    ++j_;
    // The data field ends at its end-of-data violation. The longest frame (28 bytes, the CRC
    // and the first end-of-data slot) fills the field's bits exactly, and its violation comes
    // with the next slot; only a data bit there makes the field overlong.
    if (j_ >= f.bits + (g_ == kVanDataField ? 1 : 0)) completeField(p);
    return true;
}

// The Manchester bit after four data bits: the complement of the last one, except where the
// data end (or, before the data, where the code is broken).
bool VanDecoder::onCodeBit(std::uint32_t p, std::uint32_t bit) {
    if (bit != lastBit_) {
        if (bits_) sink_.emit(bitEvent(p, bit, kEventCodeBit));
    } else if (g_ < kVanDataField) {
        cutField();
        sink_.emit(makeEvent(EventKind::Violation, p, p, bit, 0, 1, kEventCodeBit));
        g_ = kVanSof;
        j_ = 0;
        q_ = 0;
        lastBit_ = 1;
        v_ = 0;
        return false;
    } else {
        endOfData(p);
    }
    q_ = 0;
    lastBit_ = bit;
    return true;
}

void VanDecoder::cutField() {
    if (j_ == 0 || g_ == kVanSof || g_ == kVanDataField) return;
    sink_.emit(makeEvent(vanFieldKind(g_), fieldStart_, lastPos_, static_cast<std::uint32_t>(v_),
                         fieldAux(), static_cast<std::uint8_t>(j_), kEventIncomplete));
}

// The bytes of the data field's first dataBits bits; a last byte with fewer bits shows the
// field's bits at its place, as the text always has.
void VanDecoder::emitDataBytes(std::uint32_t dataBits) {
    for (std::uint32_t i = 0; 8 * i < dataBits && i < std::size(bytes_); ++i) {
        const std::uint32_t have = std::min<std::uint32_t>(8, dataBits - 8 * i);
        sink_.emit(makeEvent(EventKind::Byte, bitPos_[8 * i], bitPos_[8 * i + have - 1], bytes_[i],
                             i, static_cast<std::uint8_t>(have), have < 8 ? kEventIncomplete : 0));
    }
}

void VanDecoder::endOfData(std::uint32_t p) {
    std::uint32_t crcStart = p, crcEnd = p;
    if (g_ == kVanDataField) {
        if (j_ > kCrcDelay) emitDataBytes(j_ - kCrcDelay);
        if (j_ >= kCrcDelay) {
            crcStart = bitPos_[j_ - kCrcDelay];
            crcEnd = bitPos_[j_ - 2];
        }
    } else {
        cutField();
    }
    const std::uint32_t computed = (crc_ & 0xFFFFu) ^ kCrcInit;
    const auto received = static_cast<std::uint32_t>((v_ >> 1) & 0x7FFFu);
    sink_.emit(makeEvent(EventKind::Crc, crcStart, crcEnd, received, computed, 15,
                         computed != received ? kEventCrcError : 0));
    sink_.emit(makeEvent(EventKind::EndOfData, p, p));
    g_ = kVanAckField;
    j_ = 0;
    v_ = 0;
}

void VanDecoder::completeField(std::uint32_t p) {
    const auto v = static_cast<std::uint32_t>(v_);
    if (g_ == kVanDataField) {
        // No end of data where the longest frame has one: the field is shown whole.
        sink_.emit(makeEvent(EventKind::Violation, fieldStart_, p, 0, 0, 0));
        emitDataBytes(kDataFieldBits);
    } else if (g_ != kVanSof) {
        sink_.emit(makeEvent(vanFieldKind(g_), fieldStart_, p, v, fieldAux(),
                             static_cast<std::uint8_t>(kVanFields[g_].bits)));
    }
    ++g_;
    j_ = 0;
    v_ = 0;
    if (g_ == kVanFieldCount) {
        g_ = kVanSof;
        q_ = 0;
        lastBit_ = 1;
    }
}

}  // namespace

int decodeVan(DecoderJob& job) {
    SampleBuffer& buf = job.buffer;
    const DecoderRun& run = job.run;
    if (buf.lastChange() < kMinActivity) return 1;
    EventSink sink(job);
    sink.header();
    const std::uint32_t mask = job.channels.mask(0) & buf.channelMask & 0xFFu;
    const BusBitTime bt = busBitTime(job, job.param("baud_rate"), mask);
    if (bt.baud != 0) sink.baudRate(bt.baud);
    if (bt.samples == 0) return 0;

    VanDecoder van(sink);
    // Frames are found from the start of the capture, whatever point the run was started from.
    const std::uint32_t limit = scanLimit(buf, run.runLength);
    if (limit == 0) return 0;
    const std::uint8_t* s = buf.sampleData();
    std::uint32_t p = 0;
    std::uint32_t prev = s[0] & mask;
    BusSampleClock clock(bt.time);
    clock.sync(0);
    std::uint32_t change = 0;  // the next edge after p, once looked up
    while (p < limit) {
        const std::uint32_t cur = s[p] & mask;
        const bool edge = cur != prev;
        prev = cur;
        if (van.startBroken(cur != 0)) {
            van.abandonStart();
        } else {
            // As on CAN, only falls to the dominant level re-synchronise the bit clock.
            if (edge && cur == 0) clock.sync(p);
            if (clock.samplePos() == p) {
                if (!van.onBit(p, cur != 0)) {
                    // Resynchronise on the next high level, but never beyond the run.
                    p = cur != 0 ? p : nextMaskedChange(buf, p + 1, limit, mask, 0);
                    if (p < limit) prev = s[p] & mask;
                    continue;
                }
                clock.advance();
            }
        }
        // The start check changes state on the very next position when the level breaks it.
        if (van.startBroken(cur != 0) && !van.startAbandoned()) {
            ++p;
            continue;
        }
        if (change <= p) change = nextMaskedChange(buf, p + 1, limit, mask, cur);
        if (van.startBroken(cur != 0)) {
            p = change;  // an abandoned start samples nothing until the line changes
            continue;
        }
        const std::uint64_t sample = clock.samplePos();
        p = sample > p && sample < change ? static_cast<std::uint32_t>(sample) : change;
    }
    van.finish();
    return 0;
}

namespace {
constexpr ChannelDef kVanSignals[] = {{"VANH", 0}, {"VANL", 1}};
constexpr ParamDecl kVanParams[] = {{"baud_rate", "BaudRate", 'd', 0},
                                    {"view_crc", "View CRC", 'c', 1, 1},
                                    {"view_start", "View START", 'c', 1, 1}};
}  // namespace

extern const DecoderDecl kVanDecoder{DecoderKind::Van, "VAN", kVanSignals, ParamListId::P8,
                                     kVanParams, decodeVan};

}  // namespace zf
