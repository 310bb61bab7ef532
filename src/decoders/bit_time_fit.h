#pragma once
// Bit time of a self-clocked line measured from many pulses: every pulse between two edges lasts
// a whole number of bit times (give or take the edge jitter), so the bit time is the one that
// fits the widths best, not the width of the few shortest pulses.
#include <cstdint>
#include <vector>

namespace zf {

class SampleBuffer;

enum class PulseLevels : std::uint8_t { Low, Both };

// The widths of the whole pulses of the line under mask from the edge at firstEdge up to end (a
// pulse still running at end is not whole and is left out), at most maxPulses of them. With Low
// only the low pulses are taken.
std::vector<std::uint32_t> collectPulses(const SampleBuffer& buffer, std::uint32_t firstEdge,
                                         std::uint32_t end, std::uint8_t mask, PulseLevels levels,
                                         std::size_t maxPulses);

// The bit time that fits the pulses as multiples of 1..maxMultiple bit times; longer pulses
// (idle stretches) and glitches shorter than half a bit are left out of the fit. 0 when no pulse
// is two samples or longer.
double fitBitTime(std::vector<std::uint32_t> pulses, std::uint32_t maxMultiple);

// A bit time t of an asynchronous serial line refined over whole characters. From a character's
// start edge every edge up to the end of its last data or parity bit (gridBits bits: start,
// data and parity) lies a whole number of bits later, so the span from the start edge to the
// last of them holds up to a frame of bits at the jitter of only two edges, where a pulse holds
// one or two bits at the same jitter. firstFall is the start edge of the first character; at
// most maxCharacters are used. t itself when no character has an edge after its start.
double refineByCharacters(const SampleBuffer& buffer, std::uint32_t firstFall, std::uint32_t end,
                          std::uint8_t mask, double t, std::uint32_t gridBits,
                          std::size_t maxCharacters);

}  // namespace zf
