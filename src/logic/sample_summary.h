#pragma once
// Per-block summaries of a capture for drawing it zoomed out: the OR and the AND of the sample
// bytes over blocks of kBlock samples, and over 2, 4, 8, ... of those blocks. Bit c of
// (or ^ and) tells whether channel c changes in a stretch, bit c of and its level when it does
// not. A stretch of any length folds from a few summaries and two partial blocks, so a column
// over millions of samples costs about as much as one over a few hundred.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zf {

// OR and AND of the bytes p[0, n).
void foldBytes(const std::uint8_t* p, std::size_t n, std::uint8_t& orv, std::uint8_t& andv);

class SampleSummary {
public:
    static constexpr std::uint32_t kBlock = 16;

    // Summarises data[0, count). The data must stay as they are while the summary is used.
    void build(const std::uint8_t* data, std::uint32_t count);
    void clear();
    bool built() const { return built_; }
    std::uint32_t count() const { return count_; }

    // OR and AND over data[s, e) (s < e <= count), data being what the summary was built from.
    void fold(const std::uint8_t* data, std::uint32_t s, std::uint32_t e, std::uint8_t& orv,
              std::uint8_t& andv) const;

private:
    // levels_[k][i]: block i of kBlock x 2^k samples, OR in the low byte and AND in the high one.
    std::vector<std::vector<std::uint16_t>> levels_;
    std::uint32_t count_ = 0;
    bool built_ = false;
};

}  // namespace zf
