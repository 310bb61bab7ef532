#pragma once
// Small text helpers used by the catalogue, settings and script parsers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zf {

// Copies src into dst up to a ',' (returns the index just after it) or a newline or the end
// (returns none). At most size-1 characters are kept; the rest of the field is skipped.
std::optional<std::size_t> nextField(std::string& dst, std::string_view src, std::size_t size);

// The low n bits of value as '0'/'1', most significant first (n is capped at 32).
std::string bitsText(std::uint32_t value, unsigned n);

// Equal ignoring ASCII case.
bool equalsNoCase(std::string_view a, std::string_view b);

// Removes trailing blanks, tabs and line ends.
void trimRight(std::string& text);

// Ends the text at its first ';' or newline.
void cutComment(std::string& text);

// dst = at most size-1 characters of src.
void copyBounded(std::string& dst, std::string_view src, std::size_t size);

// Removes blanks and tabs outside double-quoted stretches; the quotes themselves stay.
void removeBlanks(std::string& text);

// Text read from a file made safe to show on a terminal or in a log: every control character
// (C0, DEL, and C1 whether as a lone byte or encoded in UTF-8) becomes '?', so no escape sequence
// reaches the terminal. Line ends and tabs stay when keepLayout is set; other bytes stay as they
// are (UTF-8 and 8-bit text pass).
std::string printableText(std::string_view text, bool keepLayout = false);

}  // namespace zf
