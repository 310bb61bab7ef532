#include "decoders/bit_time_fit.h"

#include <algorithm>
#include <cmath>

#include "capture/sample_buffer.h"
#include "decoders/masked_scan.h"

namespace zf {

namespace {

// Pulses shorter than this many samples are edge noise, not bits.
constexpr std::uint32_t kShortestPulse = 2;

}  // namespace

std::vector<std::uint32_t> collectPulses(const SampleBuffer& buffer, std::uint32_t firstEdge,
                                         std::uint32_t end, std::uint8_t mask, PulseLevels levels,
                                         std::size_t maxPulses) {
    std::vector<std::uint32_t> pulses;
    const std::uint8_t* s = buffer.sampleData();
    end = std::min(end, buffer.capacity());
    if (!s || firstEdge >= end || mask == 0) return pulses;
    std::uint32_t edge = firstEdge;
    std::uint8_t level = s[edge] & mask;
    while (pulses.size() < maxPulses) {
        const std::uint32_t next = skipUnchanged(s, edge + 1, end, mask, level);
        if (next >= end) break;
        if (levels == PulseLevels::Both || level == 0) pulses.push_back(next - edge);
        edge = next;
        level = s[edge] & mask;
    }
    return pulses;
}

double fitBitTime(std::vector<std::uint32_t> pulses, std::uint32_t maxMultiple) {
    std::erase_if(pulses, [](std::uint32_t d) { return d < kShortestPulse; });
    if (pulses.empty() || maxMultiple == 0) return 0.0;
    // A first guess that a few glitches cannot pull down: the width of the shortest tenth,
    // then the mean of the pulses near it (those are single bits).
    std::vector<std::uint32_t> sorted = pulses;
    const std::size_t k = sorted.size() / 10;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k), sorted.end());
    const double low = sorted[k];
    double sum = 0;
    std::size_t n = 0;
    for (std::uint32_t d : pulses) {
        if (d >= 0.5 * low && d < 1.5 * low) {
            sum += d;
            ++n;
        }
    }
    double t = n > 0 ? sum / static_cast<double>(n) : low;
    // Then every pulse up to maxMultiple bits refines it: the total width over the total number
    // of bits they hold.
    for (int round = 0; round < 3; ++round) {
        double width = 0, bits = 0;
        for (std::uint32_t d : pulses) {
            const double m = std::round(d / t);
            // Each pulse counts as the nearest whole number of bits: edge jitter moves pulses
            // both ways, so leaving out the farthest ones would pull the fit to one side.
            if (m < 1 || m > maxMultiple) continue;
            width += d;
            bits += m;
        }
        if (bits == 0) break;
        t = width / bits;
    }
    return t;
}

double refineByCharacters(const SampleBuffer& buffer, std::uint32_t firstFall, std::uint32_t end,
                          std::uint8_t mask, double t, std::uint32_t gridBits,
                          std::size_t maxCharacters) {
    const std::uint8_t* s = buffer.sampleData();
    end = std::min(end, buffer.capacity());
    if (!s || t < 1.0 || gridBits == 0 || mask == 0 || firstFall >= end) return t;
    for (int round = 0; round < 2; ++round) {
        double width = 0, bits = 0;
        std::uint32_t start = firstFall;
        for (std::size_t chars = 0; start < end && chars < maxCharacters; ++chars) {
            // The edges of this character: up to half a bit past its last grid bit (the stop
            // bits hold none).
            const double gridEnd = start + (gridBits + 0.5) * t;
            std::uint32_t last = start;
            std::uint8_t level = 0;  // low from the start edge
            std::uint32_t next = skipUnchanged(s, start + 1, end, mask, level);
            while (next < end && next < gridEnd) {
                last = next;
                level = s[next] & mask;
                next = skipUnchanged(s, next + 1, end, mask, level);
            }
            const double m = std::round((last - start) / t);
            if (last > start && m >= 1) {
                width += last - start;
                bits += m;
            }
            // The next start edge: the edge past the grid when it falls, else the fall after it.
            if (next >= end) break;
            start = level != 0 ? next : skipUnchanged(s, next + 1, end, mask, mask);
        }
        if (bits == 0) break;
        t = width / bits;
    }
    return t;
}

}  // namespace zf
