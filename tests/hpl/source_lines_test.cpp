// Line reading, line preparation, tokens and numbers.
#include <gtest/gtest.h>

#include <sstream>

#include "hpl/hpl_program.h"
#include "hpl/operands.h"
#include "hpl/source_lines.h"

namespace zf {
namespace {

// The reader is taken by value and drained; next returns false once the text runs out.
std::vector<std::string> readAll(HplLineReader reader) {
    std::vector<std::string> lines;
    for (std::string l; reader.next(l);) lines.push_back(l);
    return lines;
}

// "\r\n" and "\n" both end a line, and a line of exactly 511 characters stays whole. A
// 600-character line comes back as 511 and 89, a last line without a newline is kept, and an empty
// view gives no lines. The string and stream constructors must agree on all of this.
TEST(HplLineReader, SplitsLinesOfMoreThan511Characters) {
    const std::string exact(511, 'a');
    const std::string longer(600, 'b');
    const std::string text = "one\r\n\n" + exact + "\n" + longer + "\nlast";
    const std::vector<std::string> want = {"one", "", exact, longer.substr(0, 511),
                                           longer.substr(511), "last"};
    EXPECT_EQ(readAll(HplLineReader(text)), want);
    std::istringstream in(text);
    EXPECT_EQ(readAll(HplLineReader(in)), want);
    EXPECT_TRUE(readAll(HplLineReader(std::string_view())).empty());
}

TEST(HplLines, PreparationCutsCommentsAndBlanksOutsideQuotes) {
    // Blanks and tabs outside quotes are removed, and a ';' or a NUL ends the line. The ';' does
    // so even inside quotes, so "PRINT(\"a;b\")" keeps only "PRINT(\"a".
    const std::pair<std::string, std::string> cases[] = {
        {"  R1 = R2 + 5  ; add", "R1=R2+5"},
        {"PRINT(\" a b \", R1)", "PRINT(\" a b \",R1)"},
        {"PRINT(\"a;b\")", "PRINT(\"a"},
        {"\tLOOP ( 8 ) {", "LOOP(8){"},
        {std::string("R1=1\0R2=2", 9), "R1=1"},
        {"; only a comment", ""},
    };
    for (auto [line, want] : cases) {
        prepareHplLine(line);
        EXPECT_EQ(line, want);
    }
}

TEST(HplTokens, DelimitersBracesAndQuotes) {
    struct Case {
        std::string line;
        std::vector<std::pair<std::string, Delim>> tokens;
    };
    // Each token carries the delimiter that ended it, and EndOfLine comes only after the last
    // token. "}}" splits into two "}" tokens, but "}R1" and "{R1" stay single tokens. A "}" after
    // text ends the token before it, and "=", "," and "(" inside quotes do not split.
    const Case cases[] = {
        {"R1=5,R2?1", {{"R1", Delim::Assign}, {"5", Delim::Comma}, {"R2", Delim::Cond},
                       {"1", Delim::None}, {"", Delim::EndOfLine}}},
        {"}}", {{"}", Delim::None}, {"}", Delim::None}, {"", Delim::EndOfLine}}},
        {"}R1=2", {{"}R1", Delim::Assign}, {"2", Delim::None}}},
        {"SCL=0}", {{"SCL", Delim::Assign}, {"0", Delim::None}, {"}", Delim::None}}},
        {"{R1", {{"{R1", Delim::None}}},
        {"\"a=b,c\"(x)", {{"\"a=b,c\"", Delim::Open}, {"x", Delim::Close}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // pos is advanced by each nextHplToken call, so the tokens of one line must be read in
        // order.
        std::size_t pos = 0;
        for (const auto& [text, delim] : c.tokens) {
            const HplToken t = nextHplToken(c.line, pos);
            EXPECT_EQ(t.text, text);
            EXPECT_EQ(t.delim, delim);
        }
    }
}

TEST(HplNumbers, Forms) {
    // Plain digits are decimal. A trailing B or b means binary and H or h means hex, so "1B" is
    // binary 1 and "12B" is refused because 2 is not a binary digit. "1BH" is hex 27, and a 0x
    // prefix needs at least one digit. 4294967295 is the largest value accepted; one more
    // overflows and gives nothing, as does an empty string.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"27", 27},     {"1B", 1},         {"0x1B", 27},     {"0X1b", 27},
        {"1BH", 27},    {"1bh", 27},       {"101b", 5},      {"0", 0},
        {"12B", {}},    {"0x", {}},        {"H", {}},        {"12a", {}},
        {"4294967295", 0xFFFFFFFF},        {"4294967296", {}}, {"FFFFFFFFH", 0xFFFFFFFF},
        {"", {}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parseHplNumber(text), want) << text;
}

TEST(HplOperands, Classes) {
    // Only channels 0 and 1 get names, so "SCL" classifies as pin 1 and anything else falls
    // through to a name.
    ChannelTable pins;
    pins[0].name = "SDA";
    pins[1].name = "SCL";
    struct Case {
        const char* token;
        bool ok;
        OperandClass cls;
        unsigned reg;
        BitSelect select;
        std::uint32_t bit;
    };
    using C = OperandClass;
    using S = BitSelect;
    // DATA, ADR and CONST match in any case, but MARK, $VALUE and pin names only in upper case;
    // everything else becomes a Name. Register numbers are hex, so RF is 15 and R1F is 31, while
    // R20 (32) is refused, as is a register bit index of 32. DATA takes a fixed bit of 40000 but
    // not 70000. CONST refuses a register as bit index, and a system register with an index, such
    // as "$SIZE[1]", is taken as a name.
    const Case cases[] = {
        {"DATA", true, C::Data, 0, S::None, 0},
        {"data[7]", true, C::Data, 0, S::Fixed, 7},
        {"DATA[40000]", true, C::Data, 0, S::Fixed, 40000},
        {"DATA[70000]", false, C::Data, 0, S::None, 0},
        {"DATA[I]", true, C::Data, 0, S::Index, 0},
        {"DATA[x]", false, C::Data, 0, S::None, 0},
        {"DATAX", true, C::Name, 0, S::None, 0},
        {"Adr[I]", true, C::Adr, 0, S::Index, 0},
        {"MARK", true, C::Mark, 0, S::None, 0},
        {"mark", true, C::Name, 0, S::None, 0},
        {"$VALUE", true, C::Register, kRegValue, S::None, 0},
        {"$value", true, C::Name, 0, S::None, 0},
        {"$SIZE[1]", true, C::Name, 0, S::None, 0},
        {"R0", true, C::Register, 0, S::None, 0},
        {"RF", true, C::Register, 15, S::None, 0},
        {"R1F", true, C::Register, 31, S::None, 0},
        {"R20", false, C::Register, 0, S::None, 0},
        {"R1[31]", true, C::Register, 1, S::Fixed, 31},
        {"R1[32]", false, C::Register, 0, S::None, 0},
        {"R1[I]", true, C::Register, 1, S::Index, 0},
        {"R1[R1F]", true, C::Register, 1, S::Register, 31},
        {"R1[R20]", false, C::Register, 0, S::None, 0},
        {"READ", true, C::Name, 0, S::None, 0},
        {"RAB", true, C::Name, 0, S::None, 0},
        {"CONST", true, C::Register, kRegConst, S::None, 0},
        {"Const[2]", true, C::Register, kRegConst, S::Fixed, 2},
        {"CONST[R1]", false, C::Register, 0, S::None, 0},
        {"0x10", true, C::Constant, 0, S::None, 0},
        {"12B", false, C::Constant, 0, S::None, 0},
        {"I", true, C::Index, 0, S::None, 0},
        {"SCL", true, C::Pin, 0, S::None, 0},
        {"scl", true, C::Name, 0, S::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        const auto op = classifyOperand(c.token, pins);
        ASSERT_EQ(op.has_value(), c.ok);
        if (!op) continue;
        EXPECT_EQ(op->cls, c.cls);
        EXPECT_EQ(op->reg, c.reg);
        EXPECT_EQ(op->select, c.select);
        EXPECT_EQ(op->bit, c.bit);
    }
    EXPECT_EQ(classifyOperand("SCL", pins)->pin, 1u);
    EXPECT_EQ(classifyOperand("0x10", pins)->value, 16u);
}

}  // namespace
}  // namespace zf
