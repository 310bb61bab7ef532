#pragma once
// Reading HPL source: lines of at most 511 characters, their preparation (comment cut, blanks
// removed outside quotes), the tokenizer and the number syntax.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zf {

inline constexpr std::size_t kHplLineChars = 511;

// Splits text into lines. A line longer than 511 characters is handed out in pieces of 511,
// each counting as a line of its own. A carriage return before the newline is dropped, so
// scripts saved with CRLF line ends read the same.
class HplLineReader {
public:
    explicit HplLineReader(std::string_view text) : text_(text) {}
    explicit HplLineReader(std::istream& in) : in_(&in) {}
    // Lines already split (a deciphered script); each is handed out as it is.
    explicit HplLineReader(const std::vector<std::string>& lines) : lines_(&lines) {}
    // The next line without its newline; false at the end of the input.
    bool next(std::string& line);

private:
    int get();
    int peek();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::istream* in_ = nullptr;
    const std::vector<std::string>* lines_ = nullptr;
};

// Cuts the line at its first ';', newline or NUL (quoted or not), then removes every blank and
// tab outside double quotes.
void prepareHplLine(std::string& line);

enum class Delim : std::uint8_t {
    Assign,     // '='
    Cond,       // '?'
    Comma,      // ','
    Close,      // ')'
    Open,       // '('
    None,       // the token ended at '{', '}' (not consumed) or at the end of the line
    EndOfLine,  // nothing was left: the token is empty
};

struct HplToken {
    std::string text;
    Delim delim = Delim::EndOfLine;
};

// Takes the token at pos and moves pos past its delimiter. A token runs to the next delimiter
// outside double quotes (quotes stay in it); '{' and '}' end a non-empty token without being
// consumed and, at a token's start, become part of it.
HplToken nextHplToken(std::string_view line, std::size_t& pos);

// The value of a hexadecimal digit (either case), or -1.
int hexDigitValue(char c);

// Unsigned 32-bit numbers: "0x" prefix or an 'H' suffix hexadecimal, a 'B' suffix binary, else
// decimal. Leftover characters, no digits or more than 32 bits give none.
std::optional<std::uint32_t> parseHplNumber(std::string_view text);

}  // namespace zf
