/*
 * Small parsing and cleaning helpers for text: comma fields, bit strings, trimming, comment cuts,
 * bounded copies, case-blind compares, blank removal and display filtering. Each one works on the
 * string it is given, either in place or as a new string, and keeps no state between calls.
 */
#include "base/text_utils.h"

#include <algorithm>

namespace zf {

std::optional<std::size_t> nextField(std::string& dst, std::string_view src, std::size_t size) {
    dst.clear();
    // Keeping size-1 mirrors a C buffer with room for a terminator, and size 0 keeps nothing.
    // Example: size 4 with "abcdef,x" keeps "abc" and returns 7.
    const std::size_t keep = size > 0 ? size - 1 : 0;
    for (std::size_t i = 0; i < src.size(); ++i) {
        const char c = src[i];
        if (c == ',') return i + 1;
        // A line's last field returns none just as the end of text does, but dst still holds it.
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
    // Text made only of blanks yields npos, which empties it.
    text.resize(end == std::string::npos ? 0 : end + 1);
}

void cutComment(std::string& text) {
    const auto at = text.find_first_of(";\n");
    if (at != std::string::npos) text.resize(at);
}

void copyBounded(std::string& dst, std::string_view src, std::size_t size) {
    dst.assign(src.substr(0, size > 0 ? std::min(src.size(), size - 1) : 0));
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

void removeBlanks(std::string& text) {
    bool quoted = false;
    std::size_t out = 0;
    for (const char c : text) {
        // The quote flips before the blank test, so quotes are kept, and after an unmatched quote
        // every later blank stays.
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t')) continue;
        text[out++] = c;
    }
    text.resize(out);
}

namespace {

// Length of the valid UTF-8 sequence at text[i] (2..4), or 0 when there is none.
std::size_t utf8Length(std::string_view text, std::size_t i, std::uint32_t* code) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    std::uint32_t v = 0;
    // 0xC0 and 0xC1 are left out because they can only begin overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        v = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        v = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        v = c & 0x07u;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0u) != 0x80u) return 0;
        v = (v << 6) | (t & 0x3Fu);
    }
    // Overlong three- and four-byte forms and values above 0x10FFFF count as no sequence.
    if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF))) return 0;
    *code = v;
    return n;
}

}  // namespace

std::string printableText(std::string_view text, bool keepLayout) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0;
        if (c == '\n' || c == '\t' || c == '\r') {
            out += keepLayout ? static_cast<char>(c) : '?';
        } else if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const std::size_t n = utf8Length(text, i, &code); n != 0) {
            if (code >= 0x80 && code <= 0x9F)
                out += '?';  // a C1 control written in UTF-8
            else
                out.append(text.substr(i, n));
            // This skips the continuation bytes; the loop's ++i steps past the last one.
            i += n - 1;
        } else {
            // A byte that starts no valid sequence is judged alone: a lone 0xE9 passes as 8-bit
            // text.
            out += c <= 0x9F ? '?' : static_cast<char>(c);  // a lone C1 byte; 8-bit text passes
        }
    }
    return out;
}

}  // namespace zf
