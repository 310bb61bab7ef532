// Bad sources against the message and line they are reported with.
#include <gtest/gtest.h>

#include "hpl_fixture.h"

namespace zf {
namespace {

// Joins n copies of s; n of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Applies format to each i from 0 to n − 1. Each piece is cut to 63 characters by snprintf.
std::string numbered(const char* format, int n) {
    std::string out;
    char buf[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, format, i);
        out += buf;
    }
    return out;
}

struct Bad {
    std::string source;
    std::string message;  // "" for a plain syntax error
    unsigned line;
};

std::vector<Bad> badSources() {
    const std::string pins = "PIN=SDA,1\nPIN=SCL,0\n";  // two lines
    return {
        // header
        {"FOO=1\n", "", 1},
        {"INFO\n", "", 1},
        {"R1=1\n", "", 1},
        {"R1=Mode,8\n", "", 1},
        {"$SIZE=Length\n", "", 1},
        {"CONST=Value\n", "", 1},
        {"R1[3]=Bit\n", "", 1},
        {"R1=Mode\nR2=Mode\n", "Register use defined name", 2},
        {"R1=Mode\nR1=Mode\n", "Register use defined name", 2},
        {"BASE=SPI\n", "Wrong BASE decoder name", 1},
        {"BASE=5\n", "", 1},
        {"DUMPVIEW=on\n", "", 1},
        {"CDELAY=12B\n", "", 1},
        {"PIN=R1,2\n", "Wrong pin name", 1},
        {"PIN=data,2\n", "Wrong pin name", 1},
        {"PIN=" + std::string(32, 'p') + ",2\n", "Wrong pin name", 1},
        {"PIN=SDA,32\n", "", 1},
        {"PIN=SDA,x\n", "", 1},
        {"PIN=5,1\n", "", 1},
        {"PIN=#,1\n", "", 1},
        {numbered("PIN=P%d,1\n", 8), "Too many channels defined", 8},
        // sections
        {"[READ]\n[READ]\n", "Section already defined", 2},
        {"[mine]\n[mine]\n", "Section already defined", 2},
        {"[_f]\n[_f]\n", "Section already defined", 2},
        {"[" + std::string(21, 'A') + "]\n", "Section name too big", 1},
        {"[_" + std::string(20, 'f') + "]\n", "Section name too big", 1},
        {numbered("[user%d]\n", 17), "Too many user sections", 17},
        {numbered("[_f%d]\n", 101), "Too many user functions", 101},
        {"[]\n", "", 1},
        {"[READ]\nLOOP(2){\n[END]\n", "Loop end '}' not found", 3},
        {"[READ]\nLOOP(2){\nR1=1\n\n", "Loop end '}' not found", 4},
        // statements
        {"[READ]\nR1=5)\n", "", 2},
        {"[READ]\nR1=5=6\n", "", 2},
        {"[READ]\nR1\n", "", 2},
        {"[READ]\n,R1=5\n", "", 2},
        {"[READ]\nR20=1\n", "", 2},
        {"[READ]\nR1[32]=1\n", "", 2},
        {"[READ]\nR1[x]=1\n", "", 2},
        {"[READ]\nR1=12B\n", "", 2},
        {"[READ]\nR1=0x\n", "", 2},
        {"[READ]\nR1=99999999999\n", "", 2},
        {"[READ]\nR1=<<0\n", "", 2},
        {"[READ]\nR1=>>0\n", "", 2},
        {"[READ]\nR1=/0\n", "", 2},
        {"[READ]\nR1=%0\n", "", 2},
        {"[READ]\nR1=+SDA\n", "", 2},
        {"[READ]\nP=0\n", "", 2},
        {"[READ]\nADR=+R1\n", "", 2},
        {"[READ]\nDATA[3]=2\n", "", 2},
        {"[READ]\nMARK=5\n", "", 2},
        {pins + "[READ]\nSDA=2\n", "", 4},
        {pins + "[READ]\nSDA?2\n", "", 4},
        {pins + "[READ]\nSDA?1,{\nR1=1\n}\n", "", 4},
        {"[READ]\nR1?DATA\n", "", 2},
        {"[READ]\nDATA?1\n", "", 2},
        {"[READ]\n}\n", "", 2},
        {"[READ]\nBREAK\n", "", 2},
        {"[READ]\nLOOP(2){\nR1=1\n}R1=2\n", "", 4},
        {"[READ]\nLOOP(2)\n{\nR1=1\n}\n", "", 3},
        {"[READ]\nLOOP(2){\n}\n", "Loop/If body empty", 3},
        {"[READ]\nR1?1{}\n", "Loop/If body empty", 2},
        {pins + "[READ]\nR1[I]=SDA\n", "Index used without LOOP", 4},
        {pins + "[READ]\nSCL=I\n", "Index used without LOOP", 4},
        {pins + "[READ]\nSCL=R1[I]\n", "Index used without LOOP", 4},
        {pins + "[READ]\nLOOP(40){\nR1[I]=SDA\n}\n", "Loop index too large for use", 5},
        {pins + "[READ]\nLOOP(R1){SCL=R2[I]}\n", "Loop index too large for use", 4},
        {pins + "[READ]\nLOOP(R1,R2){SCL=R2[I]}\n", "", 0},  // registers 1 and 2: allowed
        {pins + "[READ]\nLOOP(8){SCL=I}\n", "LOOP index type undefined", 4},
        {pins + "[READ]\nLOOP=ADR(0,7){I=SDA}\n", "LOOP index read only", 4},
        {pins + "[READ]\nLOOP=CONST(0,7){I=SDA}\n", "LOOP index read only", 4},
        {"[READ]\nLOOP=DATA(0,7){\nBREAK\n}\n", "LOOP for BREAK not found", 3},
        {"[READ]\nLOOP(40){\n" + repeat("BREAK\n", 32) + "}\n", "Too many BREAKs used", 34},
        {"[READ]\nLOOP(70000,1){R1=1}\n", "LOOP value too big", 2},
        {"[READ]\nLOOP=DATA(65536,1){R1=1}\n", "LOOP value too big", 2},
        {"[READ]\nLOOP=DATA(8){R1=1}\n", "", 2},
        {"[READ]\nLOOP(R1,3){R1=1}\n", "", 2},
        {"[READ]\nLOOP(3,R1){R1=1}\n", "", 2},
        {"[READ]\nLOOP=SIZE(1,2){R1=1}\n", "", 2},
        {"[READ]\n" + repeat("LOOP(2){\n", 33), "", 34},
        {"[READ]\n" + repeat("R1?1{\n", 33), "", 34},
        {"[READ]\n_send\n[_send]\nRETURN\n", "", 2},
        {"[_send]\nRETURN\n[READ]\n_send()\n", "", 4},
        {"[_send]\nRETURN\n[READ]\n_send(I)\n", "", 4},
        {"[_send]\nRETURN\n[READ]\n_send(R1[2])\n", "", 4},
        {"[_send]\nRETURN\n[READ]\n_send(" + repeat("1,", 16) + "1)\n", "", 4},
        {"[_send]\nRETURN\n[READ]\n_send=1\n", "", 4},
        {"[READ]\nGET(\"x\")\n", "", 2},
        {"[READ]\nPRINT=\"x\"\n", "", 2},
        {"[READ]\nPRINT(\"abc)\n", "", 2},
        {"[READ]\nPRINT(\"a;b\")\n", "", 2},  // the ';' cuts the line inside the quotes
        {"[READ]\nEXIT=1\n", "", 2},
        // A line over 511 characters is read as two lines: the second piece of a long comment
        // is no comment.
        {";" + std::string(600, 'x') + "\n[READ]\n", "", 2},
        {"[READ]\n" + repeat("R1=100,", 73) + "R1=100\nR1=)\n", "", 4},
    };
}

// Each failing source must also leave no error box, set lastCompileFailed and leave the program
// count at zero.
TEST(HplCompileErrors, MessagesAndLines) {
    for (const Bad& bad : badSources()) {
        SCOPED_TRACE(bad.source.substr(0, 120));
        test::HplBench b;
        const int result = b.compile(bad.source);
        if (bad.line == 0) {
            EXPECT_EQ(result, 0) << b.error.text();
            continue;
        }
        ASSERT_EQ(result, 1);
        EXPECT_EQ(b.error.result, 1);
        EXPECT_EQ(b.error.message, bad.message);
        EXPECT_EQ(b.error.line, bad.line);
        EXPECT_FALSE(b.error.errorBox);
        EXPECT_TRUE(b.hplProgram.lastCompileFailed);
        EXPECT_EQ(b.hplProgram.count, 0);
    }
}

TEST(HplCompileErrors, TextFormsAndTheSourceLine) {
    test::HplBench b;
    // Spaces and the trailing comment are dropped from the reported source line. An empty message
    // leaves text() as the heading alone, while a message follows it on a new line.
    ASSERT_EQ(b.compile("[READ]\n  R1 = 5 )  ; comment\n"), 1);
    EXPECT_EQ(b.error.text(), "Error at line 2:");
    EXPECT_EQ(b.error.sourceLine, "R1=5)");
    ASSERT_EQ(b.compile("[READ]\n[READ]\n"), 1);
    EXPECT_EQ(b.error.text(), "Error at line 2:\nSection already defined");
}

// These are the largest accepted values, one below each limit refused in badSources: 20-character
// section names, "_" plus 19 characters, 16 user sections with 100 functions, 7 pins, 31 BREAKs
// and 32 nested LOOPs.
TEST(HplCompileErrors, NamesOfTwentyCharactersAreAccepted) {
    test::HplBench b;
    EXPECT_EQ(b.compile("[" + std::string(20, 'A') + "]\n[_" + std::string(19, 'f') + "]\n"), 0)
        << b.error.text();
    EXPECT_EQ(b.compile(numbered("[user%d]\n", 16) + numbered("[_f%d]\n", 100)), 0);
    EXPECT_EQ(b.compile(numbered("PIN=P%d,1\n", 7)), 0);
    EXPECT_EQ(b.compile("[READ]\nLOOP(40){\n" + repeat("BREAK\n", 31) + "}\n"), 0);
    EXPECT_EQ(b.compile("[READ]\n" + repeat("LOOP(2){\n", 32) + "R1=1\n" + repeat("}\n", 32)), 0)
        << b.error.text();
}

TEST(HplCompileErrors, TheSlotLimit) {
    test::HplBench b;
    // 4095 instructions and the final Nop fill the buffer exactly.
    EXPECT_EQ(b.compile("[READ]\n" + repeat("R1=1\n", 4095)), 0) << b.error.text();
    EXPECT_EQ(b.hplProgram.count, 4096);

    ASSERT_EQ(b.compile("[READ]\n" + repeat("R1=1\n", 4096)), 1);
    EXPECT_EQ(b.error.message, "P-code buffer overflow!");
    EXPECT_TRUE(b.error.errorBox);
    EXPECT_EQ(b.error.line, 4097);

    // Inline text is written only while it ends below the last slot.
    ASSERT_EQ(b.compile("[READ]\n" + repeat("R1=1\n", 4094) + "PRINT(x)\n"), 1);
    EXPECT_EQ(b.error.message, "P-code buffer overflow!");
    // After 4093 statements, two slots remain for the PRINT besides the final Nop. After 4094 only
    // one remains, and that case overflows.
    EXPECT_EQ(b.compile("[READ]\n" + repeat("R1=1\n", 4093) + "PRINT(x)\n"), 0)
        << b.error.text();
}

TEST(HplCompileErrors, AMissingProgramAreaIsAnAllocationError) {
    test::HplBench b;
    // With the program area emptied, compiling fails with "Allocation error" and sets errorBox,
    // even for a valid source.
    b.programArea.clear();
    ASSERT_EQ(b.compile("[READ]\nR1=1\n"), 1);
    EXPECT_EQ(b.error.message, "Allocation error");
    EXPECT_TRUE(b.error.errorBox);
}

// Long names, texts and lines are cut to their limits, never written past them (a pin name,
// which statements must match, is refused instead when longer; a name at its limit is kept).
TEST(HplCompileErrors, LongTextsAreBounded) {
    test::HplBench b;
    ASSERT_EQ(b.compile("INFO=" + std::string(500, 'i') + "\nINFOFILE=" + std::string(300, 'f') +
                        "\nPIN=" + std::string(31, 'p') + ",1\nR1=" + std::string(40, 'n') +
                        ",H8," + std::string(460, 'd') + "\n"),
              0)
        << b.error.text();
    // INFO is cut to 496 characters and INFOFILE to 240. The register name is cut to 15, while its
    // 460-character description and the 31-character pin name are kept whole.
    EXPECT_EQ(b.hplProgram.context.info, std::string(496, 'i'));
    EXPECT_EQ(b.hplProgram.context.infoFile, std::string(240, 'f'));
    EXPECT_EQ(b.decoders.channelTable[0].name, std::string(31, 'p'));
    EXPECT_EQ(b.hplProgram.registerDefinitions[1].name, std::string(15, 'n'));
    EXPECT_EQ(b.hplProgram.registerDefinitions[1].description, std::string(460, 'd'));

    // A PRINT text stops at 496 characters; the rest of the line is read as statements.
    ASSERT_EQ(b.compile("[READ]\nPRINT(" + std::string(496, 'a') + ")\n"), 1);
    EXPECT_EQ(b.error.line, 2);
    ASSERT_EQ(b.compile("[READ]\nPRINT(" + std::string(495, 'a') + ")\n"), 0);
    // texts() holds the PRINT text as stored, so the 495-character text is kept whole.
    EXPECT_EQ(b.texts().at(0).size(), 495u);
}

}  // namespace
}  // namespace zf
