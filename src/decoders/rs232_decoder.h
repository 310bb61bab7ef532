#pragma once
// Asynchronous serial decoders: one receive line ("Serial Async.", also the base decoder of
// scripts that name BASE SERIAL) and two receive lines shown interleaved ("Serial A.Duplex").
// Both take their bit clock from the sample rate and re-synchronise it on every edge.
#include <cstdint>

#include "decoders/decoder_run.h"

namespace zf {

class SampleBuffer;

// Returns 1 when the buffer offers too little to decode (no text), else 0.
int decodeRs232(DecoderJob& job);
int decodeRs232Duplex(DecoderJob& job);

// Bit time in samples fitted to the low pulses of the line under mask (each a whole number of
// bits), scanning the positions start..end-1: 1.0 for a line without a falling edge there, 0.0
// when no pulse of two samples or more was found. With gridBits (start, data and parity bits of
// a character) the fit is refined over whole characters.
float estimateBitTime(const SampleBuffer& buffer, std::uint32_t start, std::uint32_t end,
                      std::uint8_t mask, std::uint32_t gridBits = 0);

}  // namespace zf
