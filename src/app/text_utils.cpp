/*
 * Small string helpers for reading and writing fields: splitting comma-separated fields, binary
 * digits, trimming, cutting comments, bounded copies and removing blanks outside quotes.
 */
#include "app/text_utils.h"

#include <algorithm>

namespace zf {

// Returns the offset just past the first comma, or nullopt at a newline, a NUL or the end of the
// text. dst keeps at most size-1 characters; for example, size 4 on abcdef,x gives dst abc and
// returns 7.
std::optional<std::size_t> nextField(std::string& dst, std::string_view src, std::size_t size) {
    dst.clear();
    const std::size_t keep = size > 0 ? size - 1 : 0;
    for (std::size_t i = 0; i < src.size(); ++i) {
        const char c = src[i];
        if (c == ',') return i + 1;
        if (c == '\n' || c == '\0') return std::nullopt;
        if (dst.size() < keep) dst.push_back(c);
    }
    return std::nullopt;
}

std::string bitsText(std::uint32_t value, unsigned n) {
    n = std::min(n, 32u);
    std::string out(n, '0');
    for (unsigned i = 0; i < n; ++i)
        if (value >> (n - 1 - i) & 1u) out[i] = '1';
    return out;
}

void trimRight(std::string& text) {
    const auto end = text.find_last_not_of(" \t\r\n");
    text.resize(end == std::string::npos ? 0 : end + 1);
}

void cutComment(std::string& text) {
    const auto at = text.find_first_of(";\n");
    if (at != std::string::npos) text.resize(at);
}

void copyBounded(std::string& dst, std::string_view src, std::size_t size) {
    dst.assign(src.substr(0, size > 0 ? std::min(src.size(), size - 1) : 0));
}

void removeBlanks(std::string& text) {
    bool quoted = false;
    std::size_t out = 0;
    for (const char c : text) {
        // A quote mark flips the state before the blank test and is itself kept, so blanks inside
        // quotes survive: a "b c" becomes a"b c".
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t')) continue;
        text[out++] = c;
    }
    text.resize(out);
}

}  // namespace zf
