#pragma once
// The CAN bus decoder, and the bit clock it shares with the VAN decoder: both recover the bit
// time from "BaudRate" or from the pulse lengths on the line.
#include <cstdint>

#include "decoders/decoder_run.h"

namespace zf {

// Bit time of a bus line in samples. samples 0: there is none, the decoder stops.
struct BusBitTime {
    double time = 0;            // for the sample-point clock
    std::uint32_t samples = 0;  // the same in whole samples
    unsigned long baud = 0;     // the rate the ";Baudrate=" line shows; 0: no line
};

// The sample point of the next bit: half a bit time after the last re-synchronising edge, then
// one bit time further per bit read. The fractional clock runs in double as it always has; the
// whole-sample point is worked out when the clock moves, not at every position looked at.
class BusSampleClock {
public:
    explicit BusSampleClock(double bitTime) : step_(bitTime), half_(0.5 * bitTime) {}
    void sync(std::uint32_t p) {
        next_ = p;
        at_ = static_cast<std::uint64_t>(next_ + half_);
    }
    void advance() {
        next_ += step_;
        at_ = static_cast<std::uint64_t>(next_ + half_);
    }
    std::uint64_t samplePos() const { return at_; }

private:
    double step_;
    double half_;
    double next_ = 0;
    std::uint64_t at_ = 0;
};

// Measures the bit time from the pulses of the line (under lineMask) between runStart and the
// buffer's last change, fitted as whole numbers of bits. Returns the bit time in samples, or 0
// when nothing can be measured (or it is below one sample).
double estimatePulseBitTime(DecoderJob& job, std::uint32_t lineMask);

// The bit time for baudRate (0: measured), with the rate to show: a set rate is shown as it is,
// a measured one as the sample rate over the bit time. A rate above the sample rate gives no
// bit time.
BusBitTime busBitTime(DecoderJob& job, std::uint32_t baudRate, std::uint32_t lineMask);

// Largest data field a CAN frame carries, in bits: a length code of 9..15 still means 8 bytes.
inline constexpr std::uint32_t kCanMaxDataBits = 64;

// Decodes the CAN line (signal 0). 1 when the buffer's last change lies before position 20.
int decodeCan(DecoderJob& job);

}  // namespace zf
