#pragma once
// Self-clocked single-line codes: Manchester and Bi-Phase. Both share one "BaudRate" parameter
// and, when it is 0, measure the half-bit length from the pulses of the line.
#include <cstdint>

#include "decoders/decoder_run.h"

namespace zf {

// Half-bit length in samples fitted to the pulses of the line (under lineMask) between runStart
// and the buffer's last change, each one or two half bits long. 1 when the line never falls
// after a high level (the decoder ends with result 1), else 0 with halfBit set; halfBit 0 means
// nothing was measured.
int estimateHalfBit(DecoderJob& job, std::uint32_t lineMask, double& halfBit);

int decodeManchester(DecoderJob& job);
int decodeBiPhase(DecoderJob& job);

}  // namespace zf
