/*
 * build folds each whole block of kBlock samples into an OR/AND pair, then merges neighbouring
 * pairs into levels of 2, 4, 8, ... blocks. fold covers a range by reading its partial head and
 * tail directly and its whole-block middle from the largest aligned summaries. Both need the same
 * data pointer that build was given, and the pair form keeps OR in the low byte and AND in the
 * high one.
 */
#include "logic/sample_summary.h"

#include <algorithm>
#include <cstring>

namespace zf {

// Eight bytes at a time are folded into 64-bit words, then halved by shifts of 32, 16 and 8 down
// to one byte. When n < 8 the words stay at 0 and all ones, which fold to the identities 0 and
// 0xFF, so n = 0 gives OR 0 and AND 0xFF.
void foldBytes(const std::uint8_t* p, std::size_t n, std::uint8_t& orv, std::uint8_t& andv) {
    std::uint64_t ow = 0;
    std::uint64_t aw = ~std::uint64_t{0};
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        ow |= w;
        aw &= w;
        p += 8;
        n -= 8;
    }
    for (int sh = 32; sh >= 8; sh /= 2) {
        ow |= ow >> sh;
        aw &= aw >> sh;
    }
    orv = static_cast<std::uint8_t>(ow);
    andv = static_cast<std::uint8_t>(aw);
    while (n-- > 0) {
        orv = static_cast<std::uint8_t>(orv | *p);
        andv = static_cast<std::uint8_t>(andv & *p);
        ++p;
    }
}

namespace {

std::uint16_t pairOf(std::uint8_t orv, std::uint8_t andv) {
    return static_cast<std::uint16_t>(orv | andv << 8);
}

std::uint16_t merge(std::uint16_t a, std::uint16_t b) {
    // OR bytes are ORed and AND bytes ANDed, so pairOf(0, 0xFF) changes nothing when merged in.
    return static_cast<std::uint16_t>(((a | b) & 0xFF) | ((a & b) & 0xFF00));
}

}  // namespace

void SampleSummary::clear() {
    levels_.clear();
    count_ = 0;
    built_ = false;
}

void SampleSummary::build(const std::uint8_t* data, std::uint32_t count) {
    clear();
    count_ = count;
    built_ = true;
    // Samples after the last whole block get no summary; fold reads them directly. A count below
    // 16 leaves levels_ empty.
    const std::size_t blocks = count / kBlock;
    if (blocks == 0) return;
    std::vector<std::uint16_t> level(blocks);
    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint8_t o = 0;
        std::uint8_t a = 0;
        foldBytes(data + i * kBlock, kBlock, o, a);
        level[i] = pairOf(o, a);
    }
    levels_.push_back(std::move(level));
    // Each level halves the one below and drops an odd last block: 5 blocks give levels of 5, 2
    // and 1. A dropped block is still summarised at the lower levels.
    while (levels_.back().size() >= 2) {
        const std::vector<std::uint16_t>& below = levels_.back();
        std::vector<std::uint16_t> up(below.size() / 2);
        for (std::size_t i = 0; i < up.size(); ++i) up[i] = merge(below[2 * i], below[2 * i + 1]);
        levels_.push_back(std::move(up));
    }
}

void SampleSummary::fold(const std::uint8_t* data, std::uint32_t s, std::uint32_t e,
                         std::uint8_t& orv, std::uint8_t& andv) const {
    orv = 0;
    andv = 0xFF;
    e = std::min(e, count_);
    if (s >= e) return;
    // Whole blocks [b0, b1); the samples before and after them are read one by one.
    std::uint64_t b0 = (std::uint64_t{s} + kBlock - 1) / kBlock;
    const std::uint64_t b1 = e / kBlock;
    // A range that holds no whole block is read directly.
    if (b0 >= b1 || levels_.empty()) {
        foldBytes(data + s, e - s, orv, andv);
        return;
    }
    std::uint16_t acc = pairOf(0, 0xFF);
    std::uint8_t o = 0;
    std::uint8_t a = 0;
    if (s < b0 * kBlock) {
        foldBytes(data + s, b0 * kBlock - s, o, a);
        acc = merge(acc, pairOf(o, a));
    }
    if (b1 * kBlock < e) {
        foldBytes(data + b1 * kBlock, e - b1 * kBlock, o, a);
        acc = merge(acc, pairOf(o, a));
    }
    while (b0 < b1) {
        // The largest block that starts at b0 and ends by b1.
        std::size_t k = 0;
        // k grows while b0 is a multiple of 2^(k+1) and a block of 2^(k+1) still ends by b1: from
        // b0 = 4 to b1 = 12 this takes levels_[2][1] and then levels_[2][2].
        while (k + 1 < levels_.size() && (b0 >> (k + 1) << (k + 1)) == b0 &&
               b0 + (std::uint64_t{2} << k) <= b1)
            ++k;
        acc = merge(acc, levels_[k][static_cast<std::size_t>(b0 >> k)]);
        b0 += std::uint64_t{1} << k;
    }
    orv = static_cast<std::uint8_t>(acc & 0xFF);
    andv = static_cast<std::uint8_t>(acc >> 8);
}

}  // namespace zf
