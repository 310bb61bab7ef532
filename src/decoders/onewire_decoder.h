#pragma once
// The Dallas 1-Wire decoder ("Dallas 1Wire"): reset and presence pulses and the bytes of the
// time slots on one data line, timed in microseconds from the sample rate.
#include "decoders/decoder_run.h"

namespace zf {

// Returns 1 when the sample rate is too low to time the slots (after the error line), else 0.
int decodeOneWire(DecoderJob& job);

}  // namespace zf
