#pragma once
// The I2C bus decoders: the generic I2C decoder (also the BASE I2C decoder of scripts) and the
// 24Cxxx EEPROM decoder, which follows the same bus to track the chip's address counter.
#include "decoders/decoder_run.h"

namespace zf {

// Decodes START, STOP and each byte of SCL (signal 0) / SDA (signal 1); "Filter Lo" and
// "Filter Hi" pass whole transfers by their first byte. In base-decoder mode every condition and
// accepted byte goes to the script instead of the text. Returns 0.
int decodeI2c(DecoderJob& job);
// 24Cxxx EEPROM reads and writes, with the addresses the chip uses; fills the dump. Returns 0.
int decodeEeprom24(DecoderJob& job);

}  // namespace zf
