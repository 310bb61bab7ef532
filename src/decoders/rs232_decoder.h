#pragma once
// Asynchronous serial decoders: one receive line ("Serial Async.", also the base decoder of
// scripts that name BASE SERIAL) and two receive lines shown interleaved ("Serial A.Duplex").
// Both take their bit clock from the sample rate and re-synchronise it on every edge.
#include <bit>
#include <cstdint>
#include <cstring>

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

// First position in [from, to) whose sample under mask differs from value; `to` when none.
// Idle stretches are compared eight samples at a time, which is what keeps the line decoders
// fast on long captures. The caller guarantees samples[from..to) is readable.
inline std::uint32_t skipUnchanged(const std::uint8_t* samples, std::uint32_t from,
                                   std::uint32_t to, std::uint8_t mask, std::uint8_t value) {
    std::uint32_t p = from;
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t wordMask = 0x0101010101010101ull * mask;
        const std::uint64_t wordValue = 0x0101010101010101ull * (value & mask);
        while (p < to && to - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, samples + p, sizeof w);
            const std::uint64_t diff = (w & wordMask) ^ wordValue;
            if (diff != 0) return p + static_cast<std::uint32_t>(std::countr_zero(diff) / 8);
            p += 8;
        }
    }
    for (; p < to; ++p) {
        if ((samples[p] & mask) != (value & mask)) return p;
    }
    return to;
}

}  // namespace zf
