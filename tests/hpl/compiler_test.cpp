// Source lines against the slots they compile to: one row per statement form and operand kind.
#include <gtest/gtest.h>

#include <algorithm>

#include "hpl_fixture.h"

namespace zf {
namespace {

using test::I;
using Op = PcodeOp;

// Every row is compiled after this prelude: three pins, a function at slot 0 and READ from
// slot 2 on. The row's first line is line 7.
constexpr std::string_view kPrelude =
    "PIN=SDA,1\nPIN=SCL,0\nPIN=#CS,2\n[_send]\nRETURN\n[READ]\n";
// Slots 0 and 1 belong to the prelude: _send's RETURN and the Nop that ends the function. Jump
// operands in the rows are absolute slot numbers, so they are written as kBase plus an offset into
// the row's own code.
constexpr std::uint16_t kBase = 2;
// The prelude has six lines (three PINs, [_send], RETURN, [READ]). An assertion without a block,
// compiled as If 0, carries the source line in its second operand, so every such row expects 7
// there.
constexpr std::uint32_t kLine = 7;

// One table case: a source fragment, the slots it must produce and the inline texts it must leave.
struct Row {
    // Appended after kPrelude, so it may hold several lines and may open or close blocks.
    const char* source;
    std::vector<PcodeInstr> code;    // from slot 2 on, the final Nop left out
    // Left empty for every row that has no PRINT or GET, so b.texts() must come back empty for
    // those rows too.
    std::vector<std::string> texts = {};  // inline texts of PRINT and GET, in order
};

// Worked numbers: "1BH" is hex 27, but "1B" reads as binary 1. ADR=0x12345 splits into 0x2345 and
// 1. A register bit packs bit<<8|register, so R2[3] is 0x302. LOOP(8) becomes first 0, last 7, and
// LOOP(0) wraps to 0xFFFFFFFF. LoopEnd names its Loop slot, and Break names its loop's slot and
// that loop's LoopEnd slot. A call puts its arguments in R0, R1, … and the count in RA before
// Call. Print's first operand counts text slots: "hello" with its quotes is 7 characters, so
// (7+9)/8 = 2.
const Row kRows[] = {
    // register assignments and numbers
    {"R1=5", {I(Op::RegEqu, 1, 5)}},
    {"R1=0x1B", {I(Op::RegEqu, 1, 27)}},
    {"R1=1BH", {I(Op::RegEqu, 1, 27)}},
    {"R1=1B", {I(Op::RegEqu, 1, 1)}},
    {"R1=101b", {I(Op::RegEqu, 1, 5)}},
    {"R1=4294967295", {I(Op::RegEqu, 1, 0xFFFFFFFF)}},
    {"R1F=1", {I(Op::RegEqu, 0x1F, 1)}},
    {"RA=2", {I(Op::RegEqu, 0x0A, 2)}},
    {"R1 = R2", {I(Op::RegMovReg, 1, 2)}},
    {"R1=DATA", {I(Op::RegData, 1)}},
    {"R1=ADR", {I(Op::RegAdr, 1)}},
    {"R1=MARK", {I(Op::RegMark, 1)}},
    {"$SIZE=10", {I(Op::RegEqu, kRegSize, 10)}},
    {"R1=$FREQ", {I(Op::RegMovReg, 1, kRegFreq)}},
    {"const=3", {I(Op::RegEqu, kRegConst, 3)}},
    {"CONST[3]=1", {I(Op::RegBitEqu, 0x300 | kRegConst, 1)}},
    // compound operators, constant and register forms
    {"R1=+5", {I(Op::RegAdd, 1, 5)}},
    {"R1=+R2", {I(Op::RegAddReg, 1, 2)}},
    {"R1=-5", {I(Op::RegSub, 1, 5)}},
    {"R1=-R2", {I(Op::RegSubReg, 1, 2)}},
    {"R1=*5", {I(Op::RegMul, 1, 5)}},
    {"R1=*R2", {I(Op::RegMulReg, 1, 2)}},
    {"R1=/5", {I(Op::RegDiv, 1, 5)}},
    {"R1=/R2", {I(Op::RegDivReg, 1, 2)}},
    {"R1=%5", {I(Op::RegRem, 1, 5)}},
    {"R1=%R2", {I(Op::RegRemReg, 1, 2)}},
    {"R1=&0xFE", {I(Op::RegAnd, 1, 0xFE)}},
    {"R1=&R2", {I(Op::RegAndReg, 1, 2)}},
    {"R1=|1", {I(Op::RegOr, 1, 1)}},
    {"R1=|R2", {I(Op::RegOrReg, 1, 2)}},
    {"R1=^1", {I(Op::RegXor, 1, 1)}},
    {"R1=^R2", {I(Op::RegXorReg, 1, 2)}},
    {"R1=<<1", {I(Op::RegRol, 1, 1)}},
    {"R1=<<R2", {I(Op::RegRolReg, 1, 2)}},
    {"R1=>>3", {I(Op::RegRor, 1, 3)}},
    {"R1=>>R2", {I(Op::RegRorReg, 1, 2)}},
    {"R1=+0", {I(Op::RegAdd, 1, 0)}},
    // ADR, DATA, MARK, P
    {"ADR=0x12345", {I(Op::AdrEqu, 0x2345, 1)}},
    {"ADR=R3", {I(Op::AdrRx, 3)}},
    {"ADR=+2", {I(Op::AdrAdd, 2)}},
    {"ADR=-1", {I(Op::AdrSub, 1)}},
    {"adr=$ADR", {I(Op::AdrRx, kRegAdr)}},
    {"DATA=R2", {I(Op::DataReg, 2)}},
    {"DATA=0xFF", {I(Op::DataBus, 0, 0xFF)}},
    {"DATA[3]=1", {I(Op::DataBitEqu, 3, 1)}},
    {"DATA[3]=SDA", {I(Op::DataBitPini, 3, 0)}},
    {"DATA[3]=R2[5]", {I(Op::DataBitReg, 3, 0x502)}},
    {"MARK=R4", {I(Op::MarkReg, 4)}},
    {"P=100", {I(Op::msDelay, 0, 100)}},
    {"P=R5", {I(Op::mksDelay, 5)}},
    // pins and register bits
    {"SCL=1", {I(Op::SetPin, 1, 1)}},
    {"CS=0", {I(Op::SetPin, 2, 0)}},
    {"SCL=R2[3]", {I(Op::SetPinReg, 1, 0x302)}},
    {"R2[3]=1", {I(Op::RegBitEqu, 0x302, 1)}},
    {"R2[31]=SDA", {I(Op::GetRegPin, 0x1F02, 0)}},
    {"R2[3]=R4[5]", {I(Op::RegBitReg, 0x302, 0x504)}},
    {"R2[R3]=1", {I(Op::RxrEqu, 0x302, 1)}},
    // loop index forms
    {"LOOP(8){DATA[I]=SDA}",
     {I(Op::Loop, 0, 7), I(Op::DataIPini, 0), I(Op::LoopEnd, kBase)}},
    {"LOOP(8){DATA[I]=R1[I]}",
     {I(Op::Loop, 0, 7), I(Op::DataIRegI, 1), I(Op::LoopEnd, kBase)}},
    {"LOOP(8){SCL=R2[I]}", {I(Op::Loop, 0, 7), I(Op::SetPinRegI, 1, 2), I(Op::LoopEnd, kBase)}},
    {"LOOP=DATA(0,7){SCL=I}",
     {I(Op::LoopData, 0, 7), I(Op::SetPinI, 1), I(Op::LoopEnd, kBase)}},
    {"LOOP=DATA(7,0){I=SDA}", {I(Op::LoopData, 7, 0), I(Op::GetI, 0), I(Op::LoopEnd, kBase)}},
    {"LOOP(8){R2[I]=SDA}", {I(Op::Loop, 0, 7), I(Op::GetRegIPin, 2, 0), I(Op::LoopEnd, kBase)}},
    {"LOOP(8){R2[I]=DATA[I]}", {I(Op::Loop, 0, 7), I(Op::RegIDataI, 2), I(Op::LoopEnd, kBase)}},
    {"LOOP(8){R2[I]=ADR[I]}", {I(Op::Loop, 0, 7), I(Op::RegIAdrI, 2), I(Op::LoopEnd, kBase)}},
    {"LOOP(8){R2[R3]=DATA[I]}",
     {I(Op::Loop, 0, 7), I(Op::RxrDataI, 0x302), I(Op::LoopEnd, kBase)}},
    {"SDA?1{\nR1[I]=SDA\n}", {I(Op::CmpPin, 0, 1), I(Op::If, kBase + 2), I(Op::GetRegIPin, 1, 0)}},
    // conditions and assertions
    {"SDA?0", {I(Op::CmpPin, 0, 0), I(Op::If, 0, kLine)}},
    {"SDA?!1", {I(Op::CmpPin, 0, 0), I(Op::If, 0, kLine)}},
    {"SDA?<1", {I(Op::CmpPin, 0, 3), I(Op::If, 0, kLine)}},
    {"R1[3]?1", {I(Op::CmpRegBit, 0x301, 1), I(Op::If, 0, kLine)}},
    {"LOOP(8){R1[I]?!0}", {I(Op::Loop, 0, 7), I(Op::CmpRegI, 1, 1), I(Op::If, 0, kLine),
                           I(Op::LoopEnd, kBase)}},
    {"R1?5", {I(Op::CmpReg, 1, 5), I(Op::If, 0, kLine)}},
    {"R1?!5", {I(Op::CmpNReg, 1, 5), I(Op::If, 0, kLine)}},
    {"R1?<5", {I(Op::CmpRxLess, 1, 5), I(Op::If, 0, kLine)}},
    {"R1?>5", {I(Op::CmpRxMore, 1, 5), I(Op::If, 0, kLine)}},
    {"R1?R2", {I(Op::CmpRxRx, 1, 2), I(Op::If, 0, kLine)}},
    {"R1?!R2", {I(Op::CmpRxNRx, 1, 2), I(Op::If, 0, kLine)}},
    {"R1?<R2", {I(Op::CmpRxLessRx, 1, 2), I(Op::If, 0, kLine)}},
    {"R1?>$SIZE", {I(Op::CmpRxMoreRx, 1, kRegSize), I(Op::If, 0, kLine)}},
    {"SDA?1{R1=1}", {I(Op::CmpPin, 0, 1), I(Op::If, kBase + 2), I(Op::RegEqu, 1, 1)}},
    {"SDA?1{\nR1=1\n}\nR2=2",
     {I(Op::CmpPin, 0, 1), I(Op::If, kBase + 2), I(Op::RegEqu, 1, 1), I(Op::RegEqu, 2, 2)}},
    // The block's end jump lands after the PRINT's text, not inside it.
    {"SDA?1{PRINT(\"hello\")}",
     {I(Op::CmpPin, 0, 1), I(Op::If, kBase + 4), I(Op::Print, 2, 0)},
     {"\"hello\""}},
    {"SDA?1{PRINT(\"a longer text\")}",
     {I(Op::CmpPin, 0, 1), I(Op::If, kBase + 5), I(Op::Print, 3, 0)},
     {"\"a longer text\""}},
    // loops
    {"LOOP(3){R1=+1}", {I(Op::Loop, 0, 2), I(Op::RegAdd, 1, 1), I(Op::LoopEnd, kBase)}},
    {"LOOP(5,3){R1=+1}", {I(Op::Loop, 5, 3), I(Op::RegAdd, 1, 1), I(Op::LoopEnd, kBase)}},
    {"LOOP=(4){R1=+1}", {I(Op::Loop, 0, 3), I(Op::RegAdd, 1, 1), I(Op::LoopEnd, kBase)}},
    {"LOOP=(65535,9){R1=+1}",
     {I(Op::Loop, 65535, 9), I(Op::RegAdd, 1, 1), I(Op::LoopEnd, kBase)}},
    {"LOOP(0){R1=+1}", {I(Op::Loop, 0, 0xFFFFFFFF), I(Op::RegAdd, 1, 1), I(Op::LoopEnd, kBase)}},
    {"loop(R1){R2=+1}", {I(Op::LoopRegReg, 1, 0xFFFF), I(Op::RegAdd, 2, 1), I(Op::LoopEnd, kBase)}},
    {"LOOP(R1,R2){R3=+1}",
     {I(Op::LoopRegReg, 1, 2), I(Op::RegAdd, 3, 1), I(Op::LoopEnd, kBase)}},
    {"LOOP=ADR(0,15){R1=+1}", {I(Op::LoopAdr, 0, 15), I(Op::RegAdd, 1, 1), I(Op::LoopEnd, kBase)}},
    {"LOOP=CONST(0,7){R1=+1}",
     {I(Op::LoopConst, 0, 7), I(Op::RegAdd, 1, 1), I(Op::LoopEnd, kBase)}},
    // Without a '{' the rest of the line is skipped and the body starts on the next line.
    {"LOOP(3)R1=+1\nR2=1\n}", {I(Op::Loop, 0, 2), I(Op::RegEqu, 2, 1), I(Op::LoopEnd, kBase)}},
    {"LOOP(2)junk{R1=+1}", {I(Op::Loop, 0, 1), I(Op::RegAdd, 1, 1), I(Op::LoopEnd, kBase)}},
    {"LOOP(8){SCL=1,SCL=0}",
     {I(Op::Loop, 0, 7), I(Op::SetPin, 1, 1), I(Op::SetPin, 1, 0), I(Op::LoopEnd, kBase)}},
    {"LOOP(2){LOOP(3){R1=+1}}",
     {I(Op::Loop, 0, 1), I(Op::Loop, 0, 2), I(Op::RegAdd, 1, 1), I(Op::LoopEnd, kBase + 1),
      I(Op::LoopEnd, kBase)}},
    {"LOOP(2){R1=+1},R2=1",
     {I(Op::Loop, 0, 1), I(Op::RegAdd, 1, 1), I(Op::LoopEnd, kBase), I(Op::RegEqu, 2, 1)}},
    // BREAK waits for its loop's end; it leaves the innermost count or register loop.
    {"LOOP(10){\nSDA?1{BREAK}\nR1=+1\n}",
     {I(Op::Loop, 0, 9), I(Op::CmpPin, 0, 1), I(Op::If, kBase + 3), I(Op::Break, kBase, kBase + 5),
      I(Op::RegAdd, 1, 1), I(Op::LoopEnd, kBase)}},
    {"LOOP(R1){\nLOOP=DATA(0,7){BREAK}\n}",
     {I(Op::LoopRegReg, 1, 0xFFFF), I(Op::LoopData, 0, 7), I(Op::Break, kBase, kBase + 4),
      I(Op::LoopEnd, kBase + 1), I(Op::LoopEnd, kBase)}},
    // calls
    {"_send", {I(Op::Call, 0, 0)}},
    {"_send(R5,3)",
     {I(Op::RegMovReg, 0, 5), I(Op::RegEqu, 1, 3), I(Op::RegEqu, 0x0A, 2), I(Op::Call, 0, 0)}},
    {"_send(DATA,ADR,R2)",
     {I(Op::RegData, 0), I(Op::RegAdr, 1), I(Op::RegEqu, 0x0A, 3), I(Op::Call, 0, 0)}},
    {"_send(1),R1=2", {I(Op::RegEqu, 0, 1), I(Op::RegEqu, 0x0A, 1), I(Op::Call, 0, 0),
                       I(Op::RegEqu, 1, 2)}},
    {"EXIT", {I(Op::Exit)}},
    {"RETURN", {I(Op::Ret)}},
    // PRINT and GET keep their text as written between the parentheses.
    {"PRINT(\"x=%u\",R1)", {I(Op::Print, 2, 0)}, {"\"x=%u\",R1"}},
    {"PRINT=E(\"Bad %X\",R1)", {I(Op::Print, 2, 'E')}, {"\"Bad %X\",R1"}},
    {"PRINT=(\"a)b\")", {I(Op::Print, 1, 0)}, {"\"a)b\""}},
    {"PRINT(Error %X,R1)", {I(Op::Print, 2, 'E')}, {"rror%X,R1"}},
    {"PRINT=S(\"busy\"),R1=1", {I(Op::Print, 1, 'S'), I(Op::RegEqu, 1, 1)}, {"\"busy\""}},
    {"PRINT(a;b)", {I(Op::Print, 1, 0)}, {"a"}},
    {"PRINT()R1=1", {}},
    {"GET=(\"Setup\",R1,R2)", {I(Op::Get, 2, 0)}, {"\"Setup\",R1,R2"}},
};

// Each row gets a fresh bench, so no row's registers, texts or slots can reach the next one.
TEST(HplCompiler, StatementsCompileToTheirSlots) {
    for (const Row& row : kRows) {
        // Names the failing row's source in every assertion message raised inside the loop.
        SCOPED_TRACE(row.source);
        test::HplBench b;
        // A nonzero result means the compile failed; the bench's error text then says where and
        // why.
        ASSERT_EQ(b.compile(std::string(kPrelude) + row.source), 0) << b.error.text();
        std::vector<PcodeInstr> code = b.code();
        // Two prelude slots plus the ending Nop; even the row with no code of its own
        // ("PRINT()R1=1") leaves these three.
        ASSERT_GE(code.size(), 3u);
        // Every compiled program ends with a Nop; it is checked once here and then dropped, so
        // rows need not list it.
        EXPECT_EQ(code.back(), I(Op::Nop));
        code.pop_back();
        // Strips the prelude's slots, so each row's expectation starts at slot kBase. The expected
        // lists name no text slots; texts are compared on their own below.
        code.erase(code.begin(), code.begin() + kBase);
        EXPECT_EQ(code, row.code);
        // Texts come back in the order they appear in the source, with quotes kept as written.
        EXPECT_EQ(b.texts(), row.texts);
    }
}

TEST(HplCompiler, InlineTextSlotsAndTheBlockEndJump) {
    test::HplBench b;
    // 7 characters take (7 + 9) / 8 = 2 slots.
    ASSERT_EQ(b.compile("[READ]\nR1?1{\nPRINT(abcdefg)\n}\nR2=1\n"), 0) << b.error.text();
    // An If's operand is the last slot of its block, here the second text slot at 4. When the
    // block runs, execution goes on at 5.
    EXPECT_EQ(b.slot(1), I(PcodeOp::If, 4));
    // Seven characters fill the two text slots 3 and 4 that follow the Print.
    EXPECT_EQ(b.slot(2), I(PcodeOp::Print, 2));
    EXPECT_EQ(b.slot(5), I(PcodeOp::RegEqu, 2, 1));  // the If goes on at 4 + 1
    // Reads the two slots from slot 3; the text comes back without the PRINT's parentheses.
    EXPECT_EQ(readInlineText(b.programArea, 3, 2), "abcdefg");
    EXPECT_EQ(b.hplProgram.slotLines[2], 3);
    EXPECT_EQ(b.hplProgram.slotLines[5], 5);
}

// Slot layout: INIT R1=1 at 0 and its Nop at 1; _f's RETURN at 2 and Nop at 3; READ's lone Nop at
// 4; read's at 5; END's Call at 6 and Nop at 7. That makes 8 slots in all.
TEST(HplCompiler, SectionsFunctionsAndTheirEndingNops) {
    test::HplBench b;
    ASSERT_EQ(b.compile("[INIT]\nR1=1\n[_f]\nRETURN\n[READ]\n[read]\n[END]\n_f\n"), 0)
        << b.error.text();
    const HplProgram& p = b.hplProgram;
    EXPECT_EQ(p.sections[1].start, 0);  // INIT
    EXPECT_EQ(b.slot(1), I(PcodeOp::Nop));
    ASSERT_EQ(p.functions.size(), 1u);
    // The function's name is kept without its leading underscore.
    EXPECT_EQ(p.functions[0].name, "f");
    EXPECT_EQ(p.functions[0].start, 2);
    EXPECT_EQ(p.sections[2].start, 4);  // READ: empty, its Nop is its only slot
    // Section headers are matched case-sensitively, so [read] gets its own index 9, apart from
    // READ at 2.
    EXPECT_EQ(p.sections[9].name, "read");
    EXPECT_EQ(p.sections[9].start, 5);
    EXPECT_EQ(p.sections[7].start, 6);  // END
    // The Call's second operand is _f's start slot, 2.
    EXPECT_EQ(b.slot(6), I(PcodeOp::Call, 0, 2));
    EXPECT_EQ(b.slot(7), I(PcodeOp::Nop));
    EXPECT_EQ(p.count, 8);
    // No section 8 appears in the script, so it stays undefined.
    EXPECT_FALSE(p.hasSection(8));
    EXPECT_EQ(p.findSection("read"), 9);
    EXPECT_EQ(p.findSection("READ"), 2);
    // Unknown names map to kHplSectionUndefined, and sectionName turns that index and any
    // out-of-range one into "undefined".
    EXPECT_EQ(p.findSection("nothing"), kHplSectionUndefined);
    EXPECT_EQ(p.sectionName(kHplSectionUndefined), "undefined");
    EXPECT_EQ(p.sectionName(25), "undefined");
    // Slot 3 is _f's ending Nop, so it still belongs to _f. Slot 100 lies past count and has no
    // owner.
    EXPECT_EQ(p.ownerOfSlot(3), "_f");
    EXPECT_EQ(p.ownerOfSlot(6), "END");
    EXPECT_EQ(p.ownerOfSlot(100), "undefined");
}

TEST(HplCompiler, AScriptWithoutSectionsDefinesNothing) {
    test::HplBench b;
    // Comments, blank lines and header keys produce no slots; only section headers start code.
    ASSERT_EQ(b.compile("; nothing but a comment\n\nINFO=x\n"), 0);
    EXPECT_EQ(b.hplProgram.count, 0);
    for (int i = 0; i < kHplSectionCount; ++i) EXPECT_FALSE(b.hplProgram.hasSection(i));
}

TEST(HplCompiler, HeaderKeys) {
    test::HplBench b;
    // The info value ends at its closing quote and ')', yet CDELAY on the same line is still read.
    // '#' before a pin name sets inverted and is dropped from the name.
    const char* script =
        "info=\"Hello, (world)\"),CDELAY=2\n"
        "INFOFILE=help.txt\n"
        "DUMPVIEW=1\n"
        "BASE=serial\n"
        "PIN=SDA,1\n"
        "PIN=#CLK,2\n"
        "R1=Mode,L2,\"Off, Slow\",Fast\n"
        "R2=Count\n"
        "R3=Speed,D40\n"
        "R4=Flags,c0\n"
        "R5=\"My Name Is Long Really\"\n";
    ASSERT_EQ(b.compile(script), 0) << b.error.text();
    const HplProgram& p = b.hplProgram;
    EXPECT_EQ(p.context.info, "Hello, (world)");
    EXPECT_EQ(p.context.infoFile, "help.txt");
    EXPECT_EQ(p.context.cdelay, 2u);
    EXPECT_EQ(b.settings.decoderDumpView, 1u);
    // "serial" maps to base decoder 2; the next test shows "I2C" as 1.
    EXPECT_EQ(b.decoders.baseDecoder, 2);
    const ChannelTable& pins = b.decoders.channelTable;
    ASSERT_EQ(pins.used(), 2u);
    EXPECT_EQ(pins[0].name, "SDA");
    EXPECT_EQ(pins[0].channel, 1);
    EXPECT_EQ(pins[0].inverted, 0);
    EXPECT_EQ(pins[1].name, "CLK");
    EXPECT_EQ(pins[1].channel, 2);
    EXPECT_EQ(pins[1].inverted, 1);

    const auto& r = p.registerDefinitions;
    EXPECT_EQ(r[1].name, "Mode");
    EXPECT_EQ(r[1].format, 'L');
    EXPECT_EQ(r[1].width, 2);
    // Quoted parts lose their quotes and keep their inner comma, and the parts are joined with
    // ','.
    EXPECT_EQ(r[1].description, "Off, Slow,Fast");
    // R2 gives only a name, so format H and width 1 apply.
    EXPECT_EQ(r[2].format, 'H');
    EXPECT_EQ(r[2].width, 1);
    EXPECT_EQ(r[3].format, 'D');
    // "D40" yields width 32.
    EXPECT_EQ(r[3].width, 32);
    EXPECT_EQ(r[4].format, 'c');
    EXPECT_EQ(r[4].width, 1);
    // The quoted name is cut to its first 15 characters.
    EXPECT_EQ(r[5].name, "My Name Is Long");
    EXPECT_EQ(p.registerDefinitionCount, 5u);
}

TEST(HplCompiler, ABlankInfoEndsTheLineAndBaseTakesI2C) {
    test::HplBench b;
    ASSERT_EQ(b.compile("INFO=),BASE=I2C\nBASE=i2c\n"), 0) << b.error.text();
    EXPECT_EQ(b.hplProgram.context.info, "");
    EXPECT_EQ(b.decoders.baseDecoder, 1);
}

TEST(HplCompiler, AFailedCompileLeavesNothingAndASuccessClearsTheFlag) {
    test::HplBench b;
    // "R1=)" on the last line fails the compile, which returns 1.
    ASSERT_EQ(b.compile("BASE=I2C\nPIN=SDA,1\nR1=Mode\n[READ]\nR1=5\n[END]\nR1=)\n"), 1);
    const HplProgram& p = b.hplProgram;
    EXPECT_TRUE(p.lastCompileFailed);
    // A failure undoes everything the earlier lines set: slots, sections, pins, base decoder and
    // register definitions.
    EXPECT_EQ(p.count, 0);
    EXPECT_FALSE(p.hasSection(2));
    EXPECT_EQ(b.decoders.channelTable.used(), 0u);
    EXPECT_EQ(b.decoders.baseDecoder, 0);
    EXPECT_TRUE(p.registerDefinitions[1].name.empty());
    EXPECT_EQ(readSlot(b.programArea, 0), I(PcodeOp::Nop));

    // The flag describes only the latest compile, so one success clears it.
    ASSERT_EQ(b.compile("[READ]\nR1=5\n"), 0);
    EXPECT_FALSE(b.hplProgram.lastCompileFailed);
}

// A reset clears only the slots the compile wrote; nothing of the old program may stay behind,
// text slots and the slots a failing compile got to included.
TEST(HplCompiler, ResetLeavesTheWholeAreaZero) {
    // Checks every byte of the program area, not just the slots a program reports, so leftover
    // text bytes are caught.
    const auto allZero = [](const ProgramArea& area) {
        return std::all_of(area.begin(), area.end(), [](std::uint8_t v) { return v == 0; });
    };
    test::HplBench b;
    // Sixteen characters take (16+9)/8 = 3 text slots, so the program spans well past its code
    // slots.
    ASSERT_EQ(b.compile("[READ]\nR1?1{\nPRINT(abcdefghijklmnop)\n}\nR2=1\n"), 0);
    ASSERT_FALSE(allZero(b.programArea));
    HplTarget t = hplTarget(b);
    hplReset(t);
    EXPECT_TRUE(allZero(b.programArea));

    // This compile writes a Print and its text before failing at "R1=)". The check shows the
    // failure also zeroes the slots it had reached.
    ASSERT_EQ(b.compile("[READ]\nPRINT(abcdefghijklmnop)\nR1=5\nR1=)\n"), 1);
    EXPECT_TRUE(allZero(b.programArea));
}

TEST(HplCompiler, ResetKeepsTheSystemRegisters) {
    test::HplBench b;
    // Register 3 is an ordinary register, while kRegSize is a system register.
    b.hplProgram.registers[3] = 7;
    b.hplProgram.registers[kRegSize] = 100;
    HplTarget t = hplTarget(b);
    hplReset(t);
    EXPECT_EQ(b.hplProgram.registers[3], 0u);
    // Reset zeroes ordinary registers but leaves $SIZE at the value it already had.
    EXPECT_EQ(b.hplProgram.registers[kRegSize], 100u);
}

}  // namespace
}  // namespace zf
