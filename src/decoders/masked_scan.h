#pragma once
// The change scan every built-in decoder steps with: from one position to the next whose sample,
// under a channel mask, differs from a level (skipUnchanged) or from the sample before it
// (maskedChanges16). Sixteen samples are compared at once (SSE2; a plain loop where there is no
// SSE2), so an idle stretch costs a few instructions per 16 samples and a busy one a single
// block compare per change.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "capture/sample_buffer.h"

namespace zf {

#if defined(__SSE2__)
// b in all 16 bytes. Spread through a 32-bit register: a byte the compiler keeps on the stack
// and reloads wider for _mm_set1_epi8 stalls the load behind the store on every call.
inline __m128i bytesOf(std::uint8_t b) {
    return _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(b * 0x01010101u)), 0);
}
#endif

// Bit i set: s[i] under mask differs from value (a level already under mask). Reads s[0..15].
inline std::uint32_t maskedDiffers16(const std::uint8_t* s, std::uint8_t mask, std::uint8_t value) {
#if defined(__SSE2__)
    const __m128i here =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), bytesOf(mask));
    const auto same =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, bytesOf(value))));
    return ~same & 0xFFFFu;
#else
    std::uint32_t bits = 0;
    for (unsigned i = 0; i < 16; ++i)
        if ((s[i] & mask) != value) bits |= 1u << i;
    return bits;
#endif
}

// The changes among 16 positions p .. p + 15 as bit i for position p + i: the sample there
// differs under mask from the one before it. Reads s[p - 1] .. s[p + 15].
inline std::uint32_t maskedChanges16(const std::uint8_t* s, std::uint64_t p, std::uint8_t mask) {
#if defined(__SSE2__)
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p - 1));
    const __m128i diff = _mm_and_si128(_mm_xor_si128(here, before), bytesOf(mask));
    const auto same =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())));
    return ~same & 0xFFFFu;
#else
    std::uint32_t bits = 0;
    for (unsigned i = 0; i < 16; ++i)
        if ((s[p + i] ^ s[p + i - 1]) & mask) bits |= 1u << i;
    return bits;
#endif
}

// Sample arrays may be read up to 15 positions past the end of a scan: the buffer's guard area
// lies beyond its capacity, and no scan runs past the capacity.
inline constexpr std::uint32_t kScanReadsBeyond = 15;
static_assert(SampleBuffer::kGuardBytes >= kScanReadsBeyond + 1);

// First position in [from, to) whose sample under mask differs from value; `to` when there is
// none. Whole blocks of 16 are compared, the last one cut at `to`, so the caller guarantees that
// samples[from .. to + kScanReadsBeyond) is readable (what lies past `to` is never looked at).
inline std::uint32_t skipUnchanged(const std::uint8_t* samples, std::uint32_t from,
                                   std::uint32_t to, std::uint8_t mask, std::uint8_t value) {
    const auto level = static_cast<std::uint8_t>(value & mask);
    std::uint32_t p = from;
    if constexpr (std::endian::native == std::endian::little) {
        // A busy line changes within a few samples: the first eight are one word, compared
        // without setting up the block compare.
        if (p >= to) return to;
        std::uint64_t w;
        std::memcpy(&w, samples + p, sizeof w);
        std::uint64_t diff = (w & (0x0101010101010101ull * mask)) ^ (0x0101010101010101ull * level);
        if (to - p < 8) diff &= (std::uint64_t{1} << (8 * (to - p))) - 1;
        if (diff != 0) return p + static_cast<std::uint32_t>(std::countr_zero(diff)) / 8;
        if (to - p <= 8) return to;
        p += 8;
    }
    for (; p < to; p += 16) {
        std::uint32_t d = maskedDiffers16(samples + p, mask, level);
        if (to - p < 16) d &= (1u << (to - p)) - 1;
        if (d != 0) return p + static_cast<std::uint32_t>(std::countr_zero(d));
    }
    return to;
}

// The end a scan may run to: want, but never past the buffer's capacity.
inline std::uint32_t scanLimit(const SampleBuffer& buffer, std::uint64_t want) {
    if (!buffer.hasStorage()) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(want, buffer.capacity()));
}

// First position in [from, limit) whose sample under mask differs from prev (the masked sample
// before from). limit is first cut to the buffer's capacity, so no caller reads past the record;
// without a change the result is that end, or from when from already lies beyond it.
inline std::uint32_t nextMaskedChange(const SampleBuffer& buffer, std::uint32_t from,
                                      std::uint32_t limit, std::uint32_t mask, std::uint32_t prev) {
    const std::uint32_t end = scanLimit(buffer, limit);
    if (from >= end) return std::max(from, end);
    const auto m = static_cast<std::uint8_t>(mask & 0xFFu);
    if (m == 0) return end;  // nothing selected never changes
    return skipUnchanged(buffer.sampleData(), from, end, m, static_cast<std::uint8_t>(prev & m));
}

}  // namespace zf
