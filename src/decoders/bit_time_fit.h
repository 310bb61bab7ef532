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

}  // namespace zf
