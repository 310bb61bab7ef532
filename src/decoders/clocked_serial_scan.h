#pragma once
// Scanning helpers shared by the I2C and serial-memory decoders: they walk the logic buffer from
// one change of the masked sample to the next and keep every position inside the buffer whatever
// the run context says.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "capture/sample_buffer.h"
#include "decoders/decoder_run.h"
#include "decoders/masked_scan.h"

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

// Calls fn(position, prev, cur) for each position in range.first + 1 .. range.last whose masked
// sample differs from the one before it (prev and cur masked). Sixteen positions are compared
// with their predecessors at once, so a quiet stretch costs a few instructions per 16 samples and
// a busy one no more than one look per change. The last block is cut at range.last, so up to
// kScanReadsBeyond samples past it are read (the buffer's guard area) but never looked at.
template <typename Fn>
void forEachMaskedChange(const ScanRange& range, std::uint8_t mask, Fn&& fn) {
    if (range.empty || range.last <= range.first) return;
    const std::uint8_t* s = range.samples;
    const std::uint64_t stop = std::uint64_t{range.last} + 1;
    for (std::uint64_t p = std::uint64_t{range.first} + 1; p < stop; p += 16) {
        std::uint32_t bits = maskedChanges16(s, p, mask);
        if (stop - p < 16) bits &= (1u << (stop - p)) - 1;
        for (; bits != 0; bits &= bits - 1) {
            const std::uint64_t q = p + static_cast<unsigned>(std::countr_zero(bits));
            fn(static_cast<std::uint32_t>(q), static_cast<std::uint8_t>(s[q - 1] & mask),
               static_cast<std::uint8_t>(s[q] & mask));
        }
    }
}

// The first position after `from` where the clock is low, or range.lookLimit when the clock stays
// high that far (the look-ahead of the Microwire-style decoders).
inline std::uint32_t nextClockLow(const ScanRange& range, std::uint32_t from, std::uint8_t clock) {
    if (range.empty || clock == 0) return from;
    if (from >= range.lookLimit) return from;
    const std::uint32_t stop = range.lookLimit + 1;
    const std::uint32_t q = skipUnchanged(range.samples, from + 1, stop, clock, clock);
    return q >= stop ? std::max(from, range.lookLimit) : q;
}

// The address after `address` in a memory of `count` cells: a chip's address counter rolls over
// at the end of its array, so a read running past the end goes on at 0. count 0 (no memory
// chip) does not wrap.
inline std::uint32_t nextAddress(std::uint32_t address, std::uint32_t count) {
    return count == 0 ? address + 1 : (address + 1) % count;
}

}  // namespace zf
