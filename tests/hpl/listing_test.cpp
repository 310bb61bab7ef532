// The listing shows each slot in script terms.
#include <gtest/gtest.h>

#include "hpl/listing.h"
#include "hpl_fixture.h"

namespace zf {
namespace {

// Cuts the text at each newline and drops whatever follows the last one, so a listing that ends in
// "\n" gives exactly its lines; "a\nb" gives only {"a"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The loop condition both finds the next newline and stops when none is left; start then moves
    // past the newline just used.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// The function _f is compiled first, so it takes slots 0 and 1 and the READ section starts at slot
// 2, as the rows and the summary below both expect.
TEST(HplListing, OneLinePerSlotInScriptTerms) {
    test::HplBench b;
    ASSERT_EQ(b.compile("PIN=SDA,1\n[_f]\nRETURN\n[READ]\nLOOP(8){\nR1[I]=SDA\nSDA?1{PRINT=E(\"x\\n\")}\n}\n"
                        "_f(R2)\nR1=^R2\nADR=0x12345\nSDA?0\n"),
              0)
        << b.error.text();
    // The listing needs the channel table to print SDA by name instead of by its channel number.
    const auto l = lines(hplListing(b.hplProgram, b.programArea, b.decoders.channelTable));
    struct Row {
        const char* owner;
        unsigned line;
        const char* instruction;
    };
    const Row rows[] = {
        {"_f", 3, "Ret"},
        {"_f", 4, "Nop"},
        {"READ", 5, "Loop         from 0 to 7"},
        {"READ", 6, "GetRegIPin   R1, SDA"},
        {"READ", 7, "CmpPin       SDA, 1"},
        {"READ", 7, "If           else go to 0008"},
        {"READ", 7, "Print        type E, 1 text slots \"\\\"x\\\\n\\\"\""},
        {"READ", 7, "  text       \"\\\"x\\\\n\\\"\""},
        {"READ", 8, "LoopEnd      loop 0002, back to 0003"},
        {"READ", 9, "RegMovReg    R0, R2"},
        {"READ", 9, "RegEqu       RA, 1"},
        {"READ", 9, "Call         0000 (_f)"},
        {"READ", 10, "RegXorReg    R1, R2"},
        {"READ", 11, "AdrEqu       74565 (0x12345)"},
        {"READ", 12, "CmpPin       SDA, 0"},
        {"READ", 12, "If           assert, line 12"},
        {"READ", 12, "Nop"},
    };
    // Each expected line is built with the listing's own layout. Row 2, for example, becomes
    // "0002", two blanks, "READ" padded to 20 columns, a blank, the line number 5 right-aligned in
    // 5 columns, two blanks, and then the instruction.
    std::vector<std::string> want = {"slot  section               line  instruction"};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%04zX  %-20s %5u  %s", i, rows[i].owner, rows[i].line,
                      rows[i].instruction);
        want.push_back(buf);
    }
    EXPECT_EQ(l, want);

    const std::string summary =
        hplSummary(b.hplProgram, b.decoders.channelTable, b.decoders.baseDecoder);
    // 17 matches the 17 rows above, one per slot used.
    EXPECT_NE(summary.find("; 17 of 4096 slots used\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("; PIN 0 SDA = channel 1\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("; section 2 READ at 0002\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("; function _f at 0000\n"), std::string::npos) << summary;
}

TEST(HplListing, OperandsOfSystemRegistersAndBits) {
    test::HplBench b;
    ASSERT_EQ(b.compile("[READ]\n$SIZE=+1\nCONST[3]=1\nR2[R3]=1\nDATA[4]=R1[2]\nP=R5\nLOOP(R1){R2=1}\n"),
              0)
        << b.error.text();
    const auto l = lines(hplListing(b.hplProgram, b.programArea, b.decoders.channelTable));
    ASSERT_GE(l.size(), 8u);
    // Column 34 is where the instruction starts: 4 slot digits, 2 blanks, 20 for the section, 1
    // blank, 5 for the line and 2 blanks. l[0] is the header, so l[1] is slot 0, because a script
    // without functions starts READ at slot 0.
    EXPECT_EQ(l[1].substr(34), "RegAdd       $SIZE, 1");
    EXPECT_EQ(l[2].substr(34), "RegBitEqu    $CONST[3], 1");
    EXPECT_EQ(l[3].substr(34), "RxrEqu       R2[R3], 1");
    EXPECT_EQ(l[4].substr(34), "DataBitReg   bit 4, R1[2]");
    EXPECT_EQ(l[5].substr(34), "mksDelay     R5");
    EXPECT_EQ(l[6].substr(34), "LoopRegReg   from R1 to 1");
}

}  // namespace
}  // namespace zf
