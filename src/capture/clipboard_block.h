#pragma once
// The clipboard block that carries samples between copy and paste: a 4-byte little-endian sample
// count followed by one byte per sample. Whether the bytes are whole samples or only the enabled
// channels packed into the low bits is decided by the copy and paste operations, not here.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zf {

// The clipboard format name the block is registered under.
inline constexpr std::string_view kClipboardFormat = "RVKData";
inline constexpr std::size_t kClipboardHeaderBytes = 4;

std::vector<std::uint8_t> encodeClipboardBlock(std::span<const std::uint8_t> samples);

// The sample bytes of a block. The stored count is believed only as far as the block reaches:
// the clipboard may hand back a block padded or cut by whoever put it there. None when the
// block is too short to hold a count.
std::optional<std::vector<std::uint8_t>> decodeClipboardBlock(std::span<const std::uint8_t> block);

}  // namespace zf
