#pragma once
// Decoders for the clocked serial memory chips of the catalogue besides the I2C ones: the 25Cxxx
// SPI EEPROMs (with the M35080 variant), the 93Cxx Microwire EEPROMs, and the CXK101X, SDA2506,
// S2100, S2444 and SLE4432/42 chips. Each writes one line per access and fills the dump image.
#include <cstdint>

#include "decoders/decoder_run.h"

namespace zf {

// A 25Cxxx command: its name and the bits of its phases after the 8-bit instruction (address or
// status, the first data byte, each further data byte).
struct SpiCommand {
    const char* name;
    std::uint32_t phase[3];
};
// Command cmd (0..7) of the 25Cxxx table; variant selects the M35080's command 7 "WRINC".
SpiCommand eeprom25Command(std::uint32_t cmd, bool variant, std::uint32_t addressBits);

// 25Cxxx; the M35080 kind selects the variant command table (command 7 "WRINC").
int decodeEeprom25(DecoderJob& job);
// 93Cxx Microwire, also used by "BP.Ceramic".
int decodeMicrowire93(DecoderJob& job);
int decodeCxk101x(DecoderJob& job);
int decodeSda2506(DecoderJob& job);
int decodeS2100(DecoderJob& job);
int decodeS2444(DecoderJob& job);
int decodeSle4432(DecoderJob& job);

}  // namespace zf
