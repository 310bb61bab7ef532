#pragma once
// Scanning helpers shared by the I2C and serial-memory decoders: they walk the logic buffer from
// one change of the masked sample to the next, skipping unchanged stretches eight samples at a
// time, and keep every position inside the buffer whatever the run context says.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "capture/sample_buffer.h"
#include "decoders/decoder_run.h"

namespace zf {

// The positions one run may read: [first, last]. first is the position of the initial "previous"
// sample; the scan looks at first + 1 .. last. empty means there is nothing to read at all.
struct ScanRange {
    const std::uint8_t* samples = nullptr;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    // Last position a look-ahead may read: runEnd, clamped to the buffer.
    std::uint32_t lookLimit = 0;
    bool empty = true;
};

// inclusive: the scan runs up to and including runEnd; otherwise it stops before runEnd.
inline ScanRange scanRangeOf(const DecoderJob& job, bool inclusive) {
    ScanRange r;
    const SampleBuffer& b = job.buffer;
    if (!b.hasStorage()) return r;
    // The frame keeps both within the buffer; a caller that does not gets clamped here, so no
    // read ever leaves the sample area (capacity plus its guard).
    const std::uint32_t start = std::min(job.run.runStart, b.capacity());
    const std::uint32_t end = std::min(job.run.runEnd, b.capacity());
    r.samples = b.sampleData();
    r.first = start;
    r.lookLimit = end;
    r.last = inclusive ? end : (end > 0 ? end - 1 : 0);
    r.empty = false;
    return r;
}

// The first position q in [p, stop) whose sample under mask differs from prev; stop when none.
inline std::uint64_t nextMaskedChange(const std::uint8_t* s, std::uint64_t p, std::uint64_t stop,
                                      std::uint8_t prev, std::uint8_t mask) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t lanes = 0x0101010101010101ull * mask;
        const std::uint64_t same = 0x0101010101010101ull * prev;
        while (p + 8 <= stop) {
            std::uint64_t w;
            std::memcpy(&w, s + p, sizeof w);
            const std::uint64_t diff = (w ^ same) & lanes;
            if (diff != 0) return p + static_cast<unsigned>(std::countr_zero(diff)) / 8;
            p += 8;
        }
    }
    for (; p < stop; ++p) {
        if ((s[p] & mask) != prev) return p;
    }
    return stop;
}

// Calls fn(position, prev, cur) for each position in range.first + 1 .. range.last whose masked
// sample differs from the one before it (prev and cur masked).
template <typename Fn>
void forEachMaskedChange(const ScanRange& range, std::uint8_t mask, Fn&& fn) {
    if (range.empty || range.last <= range.first) return;
    const std::uint8_t* s = range.samples;
    const std::uint64_t stop = std::uint64_t{range.last} + 1;
    std::uint8_t prev = s[range.first] & mask;
    std::uint64_t p = std::uint64_t{range.first} + 1;
    for (;;) {
        p = nextMaskedChange(s, p, stop, prev, mask);
        if (p >= stop) return;
        const std::uint8_t cur = s[p] & mask;
        fn(static_cast<std::uint32_t>(p), prev, cur);
        prev = cur;
        ++p;
    }
}

// The first position after `from` where the clock is low, or range.lookLimit when the clock stays
// high that far (the look-ahead of the Microwire-style decoders).
inline std::uint32_t nextClockLow(const ScanRange& range, std::uint32_t from, std::uint8_t clock) {
    if (range.empty || clock == 0) return from;
    const std::uint64_t stop = std::uint64_t{range.lookLimit} + 1;
    const std::uint64_t q = nextMaskedChange(range.samples, std::uint64_t{from} + 1, stop, clock,
                                             clock);
    return q >= stop ? std::max(from, range.lookLimit) : static_cast<std::uint32_t>(q);
}

// The address after `address` in a memory of `count` cells: a chip's address counter rolls over
// at the end of its array, so a read running past the end goes on at 0. count 0 (no memory
// chip) does not wrap.
inline std::uint32_t nextAddress(std::uint32_t address, std::uint32_t count) {
    return count == 0 ? address + 1 : (address + 1) % count;
}

}  // namespace zf
