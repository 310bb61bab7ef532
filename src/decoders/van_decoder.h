#pragma once
// The VAN bus decoder: enhanced Manchester coded frames with a 15-bit CRC.
#include "decoders/decoder_run.h"

namespace zf {

// Decodes the VAN line (signal 0), always from position 0. 1 when the buffer's last change lies
// before position 20.
int decodeVan(DecoderJob& job);

}  // namespace zf
