/*
 * Turns HPL source text into lines, tokens and numbers. HplLineReader takes its input from
 * whichever constructor was used: a list of lines, a stream, or a text view. get and peek hide
 * whether characters come from the stream buffer or from text_. pos_ indexes text_ in one mode and
 * lines_ in another. prepareHplLine trims a line for nextHplToken, which splits it at delimiters
 * outside quotes. parseHplNumber reads the numeric literal forms.
 */
#include "hpl/source_lines.h"

#include <cstdio>

#include "base/text_utils.h"

namespace zf {

int HplLineReader::get() {
    // Reading straight from the stream buffer gives bytes as non-negative values or EOF; a stream
    // without a buffer reads as empty.
    if (in_) return in_->rdbuf() ? in_->rdbuf()->sbumpc() : EOF;
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : EOF;
}

int HplLineReader::peek() {
    if (in_) return in_->rdbuf() ? in_->rdbuf()->sgetc() : EOF;
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : EOF;
}

bool HplLineReader::next(std::string& line) {
    line.clear();
    if (lines_) {
        if (pos_ >= lines_->size()) return false;
        line = (*lines_)[pos_++];
        return true;
    }
    int c = get();
    // End of input right at a line start gives no line, so text ending in "\n" does not yield an
    // extra empty line.
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
        if (line.size() == kHplLineChars) {
            // A full piece: the newline that may end the line right here belongs to it.
            if (peek() == '\n') get();
            break;
        }
        c = get();
    }
    // The carriage return is dropped only when a newline ended the line; a piece cut at 511
    // characters, or a last line without a newline, keeps it.
    if (!line.empty() && line.back() == '\r' && c == '\n') line.pop_back();
    return true;
}

void prepareHplLine(std::string& line) {
    const auto nul = line.find('\0');
    // The NUL cut comes first, so the comment cut and blank removal never see text past a NUL.
    if (nul != std::string::npos) line.resize(nul);
    cutComment(line);
    removeBlanks(line);
}

HplToken nextHplToken(std::string_view line, std::size_t& pos) {
    HplToken tok;
    bool quoted = false;
    while (pos < line.size()) {
        const char c = line[pos];
        // The quote flips before the delimiter check, so the quote character itself is kept in the
        // token text.
        if (c == '"') quoted = !quoted;
        if (!quoted) {
            Delim d = Delim::None;
            bool delim = true;
            switch (c) {
            case '=': d = Delim::Assign; break;
            case '?': d = Delim::Cond; break;
            case ',': d = Delim::Comma; break;
            case ')': d = Delim::Close; break;
            case '(': d = Delim::Open; break;
            default: delim = false; break;
            }
            if (delim) {
                ++pos;
                tok.delim = d;
                return tok;
            }
            // A brace ends a token that already has text and is left at pos; at a token's start it
            // falls through and is appended.
            if ((c == '{' || c == '}') && !tok.text.empty()) {
                tok.delim = Delim::None;
                return tok;
            }
        }
        tok.text.push_back(c);
        ++pos;
    }
    // Text that runs to the end of the line reports None; EndOfLine means nothing was collected.
    tok.delim = tok.text.empty() ? Delim::EndOfLine : Delim::None;
    return tok;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::uint32_t> parseHplNumber(std::string_view text) {
    unsigned base = 10;
    // The prefix is tried first, so "0x1B" is hexadecimal 27 and its 'B' is not taken as a binary
    // suffix; "11b" is binary 3.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty()) {
        const char last = text.back();
        if (last == 'H' || last == 'h') {
            base = 16;
            text.remove_suffix(1);
        } else if (last == 'B' || last == 'b') {
            base = 2;
            text.remove_suffix(1);
        }
    }
    // "0x", "h" or "b" alone leave no digits and give none.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int d = hexDigitValue(c);
        const auto digit = static_cast<unsigned>(d);
        // For example, '2' in a binary number or 'A' in a decimal one is rejected.
        if (d < 0 || digit >= base) return std::nullopt;
        value = value * base + digit;
        // The 64-bit accumulator is checked after every digit, so "4294967296" gives none instead
        // of wrapping.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace zf
