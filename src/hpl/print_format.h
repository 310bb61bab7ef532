#pragma once
// The text of a script's PRINT, formatted by our own rules rather than the C library's: a script
// is outside input, so its format never reaches printf. Conversions d, i, u, x, X, o and c and
// "%%"; the flags '-', '0', '+', ' ' and '#'; a width and a precision of at most 32; length
// letters (h, l, ...) are read and ignored, since every argument is a 32-bit integer. Anything
// else after a '%' is copied as it stands.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zf {

inline constexpr unsigned kHplMaxFieldWidth = 32;

// Arguments past the end of args read 0. The result holds at most limit characters; a %c of 0
// writes nothing (the text is NUL-free).
std::string formatHplPrint(std::string_view format, std::span<const std::uint32_t> args,
                           std::size_t limit);

}  // namespace zf
