#pragma once
// The VAN bus decoder: enhanced Manchester coded frames with a 15-bit CRC.
#include <cstdint>

#include "decoders/decoder_run.h"

namespace zf {

// The fields of a VAN frame, in order. A bit event of the VAN decoder carries its place in the
// field in the low 8 bits of aux and the field's number above them.
enum VanFieldNumber : std::uint32_t {
    kVanSof = 0,
    kVanStartBit = 1,
    kVanIdField = 2,
    kVanComField = 3,
    kVanDataField = 4,
    kVanCrcField = 5,  // read as a field only after an overlong data field
    kVanEodField = 6,  // likewise
    kVanAckField = 7,
    kVanFieldCount = 8,
};

// Decodes the VAN line (signal 0), always from position 0. 1 when the buffer's last change lies
// before position 20.
int decodeVan(DecoderJob& job);

}  // namespace zf
