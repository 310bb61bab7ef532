/*
 * Checks the text helpers against tables of inputs and expected results. Fields are read from
 * comma-separated text with a bound on how much is kept, values are shown as fixed-width bit
 * strings, and strings are trimmed, cut at comments or stripped of blanks outside quotes. Display
 * text has its control characters turned into '?' unless the caller asks to keep layout
 * characters. Each table case starts from a fresh string, so one case cannot affect the next.
 */
#include "base/text_utils.h"

#include <gtest/gtest.h>

namespace zf {
namespace {

TEST(NextField, Table) {
    struct Case {
        const char* src;
        std::size_t size;
        const char* field;
        // The position just after the comma that ended the field, or nullopt when the field ran to
        // the end of the line or of the text.
        std::optional<std::size_t> next;
    };
    // Traced: "abcdef,x" with size 4 keeps 3 characters (size minus one), skips the rest up to the
    // comma and returns 7, the index of x; "abc," with size 1 keeps nothing but still returns 4.
    const Case cases[] = {
        {"abcdef,x", 4, "abc", 7},  // d, e and f are skipped; the position of x comes back
        {"ab,cd", 10, "ab", 3},
        {"last", 10, "last", std::nullopt},
        {"line\nnext,x", 10, "line", std::nullopt},
        {",lead", 10, "", 1},
        {"", 10, "", std::nullopt},
        {"abc,", 1, "", 4},
    };
    for (const Case& c : cases) {
        // dst starts as "junk" to show that nextField replaces its contents rather than appending.
        std::string dst = "junk";
        EXPECT_EQ(nextField(dst, c.src, c.size), c.next) << c.src;
        EXPECT_EQ(dst, c.field) << c.src;
    }
}

TEST(BitsText, Table) {
    // bitsText keeps the lowest width bits, most significant first, padding with zeros: 0b1011 at
    // width 6 is "001011", 0xFF at width 4 is "1111".
    EXPECT_EQ(bitsText(0b1011, 6), "001011");
    EXPECT_EQ(bitsText(0xFF, 4), "1111");
    EXPECT_EQ(bitsText(1, 0), "");
    EXPECT_EQ(bitsText(0x80000000u, 32), "1" + std::string(31, '0'));
    EXPECT_EQ(bitsText(5, 40).size(), 32u);  // capped at the value's width
}

TEST(TextEdits, Table) {
    struct Case {
        void (*edit)(std::string&);
        const char* in;
        const char* out;
    };
    // cutComment ends the text at ';' or at a newline; removeBlanks drops spaces and tabs outside
    // double quotes, and after an unclosed quote it changes nothing more.
    const Case cases[] = {
        {trimRight, "name \t\r\n", "name"},
        {trimRight, "  \t", ""},
        {cutComment, "CHIP=24C02 ; comment", "CHIP=24C02 "},
        {cutComment, "a\nb;c", "a"},
        {removeBlanks, " A = \"x y\" ,\tB", "A=\"x y\",B"},
        {removeBlanks, "\"open quote  keeps", "\"open quote  keeps"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        c.edit(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

// copyBounded keeps at most size minus one characters, so size 4 gives "abc" and size 0 an empty
// string.
TEST(CopyBounded, KeepsAtMostSizeMinusOne) {
    std::string d;
    copyBounded(d, "abcdef", 4);
    EXPECT_EQ(d, "abc");
    copyBounded(d, "ab", 4);
    EXPECT_EQ(d, "ab");
    copyBounded(d, "ab", 0);
    EXPECT_EQ(d, "");
}

TEST(PrintableText, ControlCharactersNeverReachTheTerminal) {
    struct Case {
        std::string text;
        bool keepLayout;
        std::string shown;
    };
    // Each control byte becomes one '?': C0 controls, DEL, a lone C1 byte and a C1 written as two
    // UTF-8 bytes alike; with keepLayout, tab, CR and LF are kept. Valid UTF-8 and other 8-bit
    // bytes pass as they are.
    const Case cases[] = {
        {"plain C1", false, "plain C1"},
        {"\x1b[2J\x1b]0;title\x07", false, "?[2J?]0;title?"},
        {"a\tb\r\nc", false, "a?b??c"},
        {"a\tb\r\nc", true, "a\tb\r\nc"},
        {std::string("x\0y\x7f", 4), true, "x?y?"},
        {"\x9b"
         "31m",
         false, "?31m"},  // a lone C1 byte (CSI)
        {"\xc2\x9b"
         "31m",
         false, "?31m"},  // CSI written in UTF-8
        {"\xd0\x81\xc3\xa9\xe2\x82\xac", false, "\xd0\x81\xc3\xa9\xe2\x82\xac"},  // Ё é €
        {"\xe9t\xe9", false, "\xe9t\xe9"},  // 8-bit text passes
    };
    for (const Case& c : cases) EXPECT_EQ(printableText(c.text, c.keepLayout), c.shown) << c.text;
}

}  // namespace
}  // namespace zf
