/*
 * Packs sample bytes behind a little-endian count header and unpacks them, trusting the count only
 * up to the bytes actually present.
 */
#include "capture/clipboard_block.h"

#include <algorithm>

namespace zf {

std::vector<std::uint8_t> encodeClipboardBlock(std::span<const std::uint8_t> samples) {
    // A buffer never holds 4 G samples, but keep the stored count honest if one ever did.
    const std::size_t n = std::min<std::size_t>(samples.size(), UINT32_MAX);
    std::vector<std::uint8_t> block(kClipboardHeaderBytes + n);
    for (std::size_t i = 0; i < kClipboardHeaderBytes; ++i)
        block[i] = static_cast<std::uint8_t>((n >> (8 * i)) & 0xFFu);
    std::copy_n(samples.begin(), n, block.begin() + kClipboardHeaderBytes);
    return block;
}

std::optional<std::vector<std::uint8_t>> decodeClipboardBlock(std::span<const std::uint8_t> block) {
    if (block.size() < kClipboardHeaderBytes) return std::nullopt;
    std::uint32_t count = 0;
    // Reading from the last header byte down leaves the first byte lowest; a count above the
    // body's size is cut to it below.
    for (std::size_t i = kClipboardHeaderBytes; i-- > 0;) count = (count << 8) | block[i];
    const auto body = block.subspan(kClipboardHeaderBytes);
    const std::size_t n = std::min<std::size_t>(count, body.size());
    return std::vector<std::uint8_t>(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace zf
