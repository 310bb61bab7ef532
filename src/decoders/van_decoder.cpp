#include "decoders/van_decoder.h"

#include <algorithm>
#include <cstring>

#include "capture/sample_buffer.h"
#include "decoders/can_decoder.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_output.h"
#include "decoders/generic_decoders.h"

namespace zf {

namespace {

constexpr std::uint32_t kMinActivity = 20;
constexpr std::uint32_t kCrcInit = 0x7FFF;
// The last 16 bits of the data field are the received CRC and one more bit; the CRC register
// sees every data bit this many bits late, so those never enter it.
constexpr unsigned kCrcDelay = 16;
constexpr std::uint32_t kDataFieldBits = 240;

struct VanField {
    const char* name;
    std::uint32_t bits;
    bool manchester;  // a Manchester bit follows every 4 data bits
};

enum VanFieldNumber : std::uint32_t {
    kSof = 0,
    kStartBit = 1,
    kIdField = 2,
    kComField = 3,
    kDataField = 4,
    kAckField = 7,
    kFieldCount = 8,
};

constexpr VanField kVanFields[kFieldCount] = {
    {"", 7, true},
    {"START", 1, true},
    {"ID:", 12, true},
    {"COM:", 4, true},
    {"DATA:", kDataFieldBits, true},
    {"CRC:", 15, true},
    {"EOD", 15, true},
    {"ACK:", 2, false},
};

std::uint32_t vanCrcStep(std::uint32_t reg, std::uint32_t bit) {
    const std::uint32_t feedback = bit ^ ((reg >> 14) & 1u);
    reg = (reg << 1) & 0x7FFFu;
    return feedback ? reg ^ 0x0F9Du : reg;
}

class VanDecoder {
public:
    VanDecoder(DecoderJob& job, bool viewCrc, bool viewStart)
        : job_(job), out_(job.output), viewCrc_(viewCrc), viewStart_(viewStart) {}

    // The start field is checked at every position: the line must stay low for the first four
    // bits and high for the two before START. True when the position abandons the start.
    bool startBroken(bool high) const {
        if (g_ != kSof) return false;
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

private:
    void endOfData(std::uint32_t p);
    void completeField();

    DecoderJob& job_;
    DecoderOutput& out_;
    const bool viewCrc_, viewStart_;
    std::uint32_t g_ = kSof;  // field
    std::uint32_t j_ = 0;     // data bit of the field
    std::uint32_t q_ = 0;     // data bits since the last Manchester bit
    std::uint64_t v_ = 0;     // the field's value, low bits
    std::uint32_t lastBit_ = 0;
    std::uint32_t w_ = 0;  // every data bit of the run, shifted in; feeds the CRC late
    std::uint32_t crc_ = kCrcInit;
    std::uint8_t bytes_[kDataFieldBits / 8] = {};
};

bool VanDecoder::onBit(std::uint32_t p, std::uint32_t bit) {
    const DecoderRun& run = job_.run;
    const VanField& f = kVanFields[g_];
    if (f.manchester && q_ == 4) {
        if (bit != lastBit_) {
            if (run.bin && g_ > kStartBit) job_.buffer.setRemark(p, "m");
        } else if (g_ < kDataField) {
            out_.decoderPrint(" MANCHESTER ERROR!\r\n");
            if (run.bin) job_.buffer.setRemark(p, "E");
            g_ = kSof;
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

    if (f.manchester) ++q_;
    lastBit_ = bit;
    if (j_ == 0) {
        if (g_ == kSof) {
            job_.buffer.setRemark(p, "S");
        } else if (g_ != kDataField) {
            out_.decoderText("\r\n");
            if (g_ != kStartBit || viewStart_) out_.decoderText(f.name);
        } else {
            std::memset(bytes_, 0, sizeof bytes_);
        }
    }
    v_ = 2 * v_ + bit;
    if (run.bin) {
        out_.decoderPrint("%u", bit);
        if (j_ % 8 == 7) out_.decoderPrint(" ");
        job_.buffer.setRemark(p, bit ? "1" : "0");
    }
    if (run.hexOnly && j_ % 4 == 3 && p >= 4)
        job_.buffer.formatRemark(p - 4, "%X", static_cast<unsigned>(v_ & 15u));
    w_ = (w_ << 1) | bit;
    if (g_ >= kDataField) crc_ = vanCrcStep(crc_, (w_ >> kCrcDelay) & 1u);
    if (g_ == kDataField && j_ < kDataFieldBits)
        bytes_[j_ / 8] |= static_cast<std::uint8_t>(bit << (7 - j_ % 8));
    ++j_;
    // The data field ends at its end-of-data violation. The longest frame (28 bytes, the CRC
    // and the first end-of-data slot) fills the field's bits exactly, and its violation comes
    // with the next slot; only a data bit there makes the field overlong.
    if (j_ >= f.bits + (g_ == kDataField ? 1 : 0)) completeField();
    return true;
}

void VanDecoder::endOfData(std::uint32_t p) {
    if (g_ == kDataField && j_ > kCrcDelay) {
        out_.decoderPrint("\r\nDATA: ");
        out_.printBytes(bytes_, j_ - kCrcDelay);
    }
    out_.decoderPrint("\r\n");
    const std::uint32_t computed = (crc_ & 0xFFFFu) ^ kCrcInit;
    const auto received = static_cast<std::uint32_t>((v_ >> 1) & 0x7FFFu);
    if (viewCrc_) {
        out_.decoderPrint("CRC=%04X", computed);
        if (computed == received)
            out_.decoderPrint("(OK)\r\n");
        else
            out_.decoderPrint("(WRONG %04X)\r\n", received);
    } else if (computed != received) {
        out_.decoderPrint("WRONG CRC %04X:%04X\r\n", computed, received);
    }
    out_.decoderPrint("EOD");
    job_.buffer.setRemark(p, "EOD");
    g_ = kAckField;
    j_ = 0;
    v_ = 0;
}

void VanDecoder::completeField() {
    const DecoderRun& run = job_.run;
    const auto v = static_cast<std::uint32_t>(v_);
    if (g_ > kStartBit) {
        if (run.bin) out_.decoderPrint(" ");
        switch (g_) {
            case kComField:
                out_.decoderPrint("EXT=%u ", (v >> 3) & 1u);
                out_.decoderPrint("RAK=%u ", (v >> 2) & 1u);
                out_.decoderPrint("R/W=%c ", (v & 2u) ? 'R' : 'W');
                out_.decoderPrint("RTR=%u ", v & 1u);
                break;
            case kDataField: out_.printBytes(bytes_, kDataFieldBits); break;
            case kAckField: out_.decoderPrint("%s ", (v & 1u) ? "NO" : "YES"); break;
            default: out_.printHexBits(v, kVanFields[g_].bits); break;
        }
    }
    ++g_;
    j_ = 0;
    v_ = 0;
    if (g_ == kFieldCount) {
        out_.decoderPrint("\r\n");
        g_ = kSof;
        q_ = 0;
        lastBit_ = 1;
    }
}

}  // namespace

int decodeVan(DecoderJob& job) {
    SampleBuffer& buf = job.buffer;
    const DecoderRun& run = job.run;
    if (buf.lastChange() < kMinActivity) return 1;
    if (run.showHeader) job.output.decoderPrint("; VAN decoder\r\n");
    const std::uint32_t mask = job.channels.mask(0) & buf.channelMask & 0xFFu;
    const BusBitTime bt = busBitTime(job, job.param("baud_rate"), mask);
    if (bt.baud != 0) job.output.decoderPrint(";Baudrate=%lu\r\n", bt.baud);
    if (bt.samples == 0) return 0;

    VanDecoder van(job, job.param("view_crc") != 0, job.param("view_start") != 0);
    // Frames are found from the start of the capture, whatever point the run was started from.
    const std::uint32_t limit = scanLimit(buf, run.runLength);
    if (limit == 0) return 0;
    const std::uint8_t* s = buf.sampleData();
    const double half = 0.5 * bt.time;
    std::uint32_t p = 0;
    std::uint32_t prev = s[0] & mask;
    double nextTime = 0;
    std::uint32_t change = 0;  // the next edge after p, once looked up
    while (p < limit) {
        const std::uint32_t cur = s[p] & mask;
        const bool edge = cur != prev;
        prev = cur;
        if (van.startBroken(cur != 0)) {
            van.abandonStart();
        } else {
            // As on CAN, only falls to the dominant level re-synchronise the bit clock.
            if (edge && cur == 0) nextTime = p;
            if (static_cast<std::uint64_t>(nextTime + half) == p) {
                if (!van.onBit(p, cur != 0)) {
                    // Resynchronise on the next high level, but never beyond the run.
                    p = cur != 0 ? p : nextMaskedChange(buf, p + 1, limit, mask, 0);
                    if (p < limit) prev = s[p] & mask;
                    continue;
                }
                nextTime += bt.time;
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
        const std::uint64_t sample = static_cast<std::uint64_t>(nextTime + half);
        p = sample > p && sample < change ? static_cast<std::uint32_t>(sample) : change;
    }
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
