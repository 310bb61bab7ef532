// The interpreter, instruction by instruction and through the safety rules it keeps whatever a
// script does.
#include "hpl/hpl_machine.h"

#include <gtest/gtest.h>

#include "hpl/print_format.h"
#include "hpl_run_fixture.h"

namespace zf {
namespace {

using test::RunBench;

// A script of pins A (channel 0) and B (channel 1) whose INIT section is body.
std::string initScript(std::string_view body, std::string_view extraHeader = "") {
    return "PIN=A,0\nPIN=B,1\nR1=Speed,D8\nR2=Mode,L2,\"Off,On\"\n" + std::string(extraHeader) +
           "[INIT]\n" + std::string(body) + "\n";
}

// A bench whose capture holds B high and A low at every position, with script compiled.
struct Scripted : RunBench {
    explicit Scripted(const std::string& script, std::uint32_t capacity = 64) : RunBench(capacity) {
        samples(std::vector<std::uint8_t>(32, 0x02));
        ok = compile(script) == 0;
    }
    bool ok = false;
};

struct RegCase {
    const char* body;
    unsigned reg;
    std::uint32_t value;
};

TEST(HplMachine, RegisterInstructions) {
    const RegCase cases[] = {
        {"R1=5", 1, 5},
        {"R1=5,R1=+3", 1, 8},
        {"R1=5,R1=-7", 1, 0xFFFFFFFE},
        {"R1=6,R1=*7", 1, 42},
        {"R1=7,R1=/2", 1, 3},
        {"R1=7,R1=%4", 1, 3},
        {"R1=0xF0,R1=^0xFF", 1, 0x0F},
        {"R1=0xF0,R1=&0x30", 1, 0x30},
        {"R1=0xF0,R1=|1", 1, 0xF1},
        {"R1=0x80000001,R1=<<1", 1, 3},
        {"R1=0x80000001,R1=>>1", 1, 0xC0000000},
        {"R1=5,R2=3,R1=+R2", 1, 8},
        {"R1=5,R2=3,R1=-R2", 1, 2},
        {"R1=5,R2=3,R1=*R2", 1, 15},
        {"R1=9,R2=2,R1=/R2", 1, 4},
        {"R1=9,R2=4,R1=%R2", 1, 1},
        {"R1=6,R2=3,R1=^R2", 1, 5},
        {"R1=6,R2=3,R1=&R2", 1, 2},
        {"R1=6,R2=3,R1=|R2", 1, 7},
        {"R1=0x80000001,R2=33,R1=<<R2", 1, 3},  // counts are taken modulo 32
        {"R1=0x80000001,R2=1,R1=>>R2", 1, 0xC0000000},
        {"R2=77,R1=R2", 1, 77},
        {"R1[3]=1", 1, 8},
        {"R1=0xFF,R1[0]=0", 1, 0xFE},
        {"R2=8,R1[0]=R2[3]", 1, 1},
        {"R2=5,R1[R2]=1", 1, 32},
        {"R2=37,R1[R2]=1", 1, 32},  // the bit number is taken modulo 32
        {"R1[1]=B", 1, 2},
        {"R1[1]=A", 1, 0},
        {"R1=DATA", 1, 2},
        {"ADR=7,R1=ADR", 1, 7},
        {"ADR=7,ADR=+3,R1=ADR", 1, 10},
        {"ADR=7,ADR=-3,R1=ADR", 1, 4},
        {"R2=12,ADR=R2,R1=ADR", 1, 12},
        {"CONST=0x70,R1=CONST", 1, 0x70},  // CONST is $CONST
        {"CONST[4]=1,R1=$CONST", 1, 0x10},
        // Conditions, as blocks and with each comparison.
        {"R1=5,R1?5{R2=1}", 2, 1},
        {"R1=5,R1?!5{R2=1}", 2, 0},
        {"R1=5,R1?<6{R2=1}", 2, 1},
        {"R1=5,R1?>5{R2=1}", 2, 0},
        {"R1=5,R3=5,R1?R3{R2=1}", 2, 1},
        {"R1=5,R3=5,R1?!R3{R2=1}", 2, 0},
        {"R1=5,R3=6,R1?<R3{R2=1}", 2, 1},
        {"R1=7,R3=6,R1?>R3{R2=1}", 2, 1},
        {"B?1{R2=1}", 2, 1},
        {"B?!1{R2=1}", 2, 0},
        {"A?0{R2=1}", 2, 1},
        {"R1=4,R1[2]?1{R2=1}", 2, 1},
        {"R1=4,LOOP(2,2){R1[I]?1{R2=1}}", 2, 1},
        // Loops: the body runs |end - start| + 1 times, LOOP(0) twice.
        {"LOOP(3){R1=+1}", 1, 3},
        {"LOOP(5,3){R1=+1}", 1, 3},
        {"LOOP(3,5){R1=+1}", 1, 3},
        {"LOOP(0){R1=+1}", 1, 2},
        {"R2=4,LOOP(R2){R1=+1}", 1, 4},
        {"R2=2,R3=6,LOOP(R2,R3){R1=+1}", 1, 5},
        {"LOOP(0,7){R1[I]=B}", 1, 0xFF},
        {"ADR=5,LOOP(0,3){R1[I]=ADR[I]}", 1, 5},
        {"LOOP(10){R1=+1,R1?3{BREAK}}", 1, 3},
        {"LOOP(3){LOOP(4){R1=+1}}", 1, 12},
        // The bit source of the I forms: $CONST for count loops, DATA for LOOP=DATA.
        {"CONST=5,LOOP=CONST(0,2){R1[I]=B},R2=CONST", 2, 5},
        {"LOOP=DATA(0,0){I=B},A?1{R1=1}", 1, 1},
        // Calls load their arguments into R0.., RA holds the count.
        {"_f(4,R5)", 3, 4},
        {"_f(4,R5)", 0xA, 2},
    };
    for (const RegCase& c : cases) {
        SCOPED_TRACE(c.body);
        RunBench b;
        b.samples(std::vector<std::uint8_t>(32, 0x02));
        ASSERT_EQ(b.compile("PIN=A,0\nPIN=B,1\n[_f]\nR3=R0\nRETURN\n[INIT]\n" +
                            std::string(c.body) + "\n"),
                  0)
            << b.error.text() << "\n"
            << b.error.sourceLine;
        EXPECT_EQ(b.run(kSectionInit), 0) << b.machine().lastError();
        EXPECT_EQ(b.R(c.reg), c.value);
    }
}

struct ResultCase {
    const char* script;
    int result;
    const char* error;
};

TEST(HplMachine, ResultsAndErrorTexts) {
    const ResultCase cases[] = {
        {"[READ]\nR1=1", 0, ""},  // INIT not written: nothing to do
        {"[INIT]\nR1=1\nEXIT\nR1=2", 1, ""},
        {"PIN=A,0\n[INIT]\n\nA?1", 2, "Chip not respond!\n(line 4)"},
        {"[INIT]\nR2=0,R1=/R2", 2, "Divide by 0!"},
        {"[INIT]\nR2=0,R1=%R2", 2, "Divide by 0!"},
        {"[_f]\n_f\n[INIT]\n_f", 2, "Call stack overflow!"},
        // Each call opens a loop before calling again: the 33rd loop is one too many.
        {"[_f]\nLOOP(2){\n_f\n}\n[INIT]\nLOOP(2){\n_f\n}", 2, "Loop nesting too much"},
        {"[INIT]\nDATA[3]=1", 12, "Not executable: DataBitEqu (P-code 0000)"},
        {"[INIT]\nR1=MARK", 12, "Not executable: RegMark (P-code 0000)"},
        {"[INIT]\nR1=(", 9, "The script did not compile"},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.script);
        RunBench b;
        b.compile(c.script);
        EXPECT_EQ(b.run(kSectionInit), c.result);
        if (c.result != 0 && c.result != 1) {
            EXPECT_EQ(b.machine().lastError(), c.error);
            EXPECT_EQ(b.lastError, c.error);  // the shared last-error text
        }
    }
}

TEST(HplMachine, StepLimitAndCancelStopEndlessScripts) {
    Scripted b("[INIT]\nR1=0xFFFFFF\nLOOP(R1){\nLOOP(R1){\nR2=+1\n}\n}\n");
    ASSERT_TRUE(b.ok);
    b.machine().stepLimit = 1000;
    EXPECT_EQ(b.run(kSectionInit), 2);
    EXPECT_EQ(b.machine().lastError(), "Script stopped after 1000 steps");

    // Cancel in the progress window that a long run opens stops it (result 13).
    Scripted c("[INIT]\nR1=0xFFFFFF\nLOOP(R1){\nLOOP(R1){\nR2=+1\n}\n}\n");
    c.platform.cancelAfterPolls = 2;
    // Every look at the clock finds a second passed, so the first check opens the window.
    c.engine.now = [t = 0]() mutable {
        return std::chrono::steady_clock::time_point{} + std::chrono::seconds(++t);
    };
    c.decoders.script.beginRun();
    EXPECT_EQ(c.decoders.script.runScript(kSectionFirstUser, 0), 13);
    EXPECT_EQ(c.decoders.scriptError, "Stopped by the user");
    EXPECT_EQ(c.platform.polls, 3);
    EXPECT_EQ(c.machine().executed, 3ull * kHplPollInterval - 1);
}

TEST(HplMachine, PrintTypes) {
    Scripted b(
        initScript("R1=0x5A\nPRINT(\"a%02Xb\\n\",R1)\nPRINT=L(\"L\\n\")\n"
                   "PRINT=R(\"rem %u\",B)\nADR=10\nPRINT=R(\"at10\")\n"
                   "PRINT=S(\"step %u\",R1)\nPRINT=E(\"bad\\n%d\",R5)\n"
                   "PRINT=I(\"fyi\")\nPRINT=A(\"sure?\")\nR6=RA\nPRINT=A(\"again?\")"));
    ASSERT_TRUE(b.ok) << b.error.text();
    b.R(5) = 0xFFFFFFFF;
    b.platform.answers = {MsgResult::Ok, MsgResult::Ok, MsgResult::Ok, MsgResult::Cancel};
    EXPECT_EQ(b.run(kSectionInit), 0);
    EXPECT_EQ(b.text(), "a5Ab\r\nL\r\n");
    EXPECT_EQ(b.logicBuffer.remarkText(0), "rem 1");
    EXPECT_EQ(b.logicBuffer.remarkText(10), "at10");
    EXPECT_EQ(b.platform.progressTexts, (std::vector<std::string>{"step 90"}));
    ASSERT_EQ(b.platform.messages.size(), 4u);
    EXPECT_EQ(b.platform.messages[0].text, "bad\n-1");
    EXPECT_EQ(b.platform.messages[0].caption, "LA");
    EXPECT_EQ(b.platform.messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(b.platform.messages[1].icon, MsgIcon::Information);
    EXPECT_EQ(b.platform.messages[2].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(b.platform.messages[2].icon, MsgIcon::Question);
    EXPECT_EQ(b.R(6), 1u);    // OK
    EXPECT_EQ(b.R(0xA), 0u);  // Cancel
}

TEST(HplMachine, PrintArgumentsAreEvaluatedNow) {
    // Numbers, pins, DATA, ADR and registers give their values; I, bit selections and names 0.
    Scripted b(
        initScript("ADR=4\nR3=9\nLOOP(2,2){\nPRINT(\"%u %u %u %u %u %u %u %u|\","
                   "7,B,DATA,ADR,R3,$SIZE,I,R3[0])\n}\nPRINT(\"%x %X %o %c%c %5u|"
                   "%04x %% %q %08.3u\",255,255,8,65,0,42,31,5)"));
    ASSERT_TRUE(b.ok) << b.error.text();
    EXPECT_EQ(b.run(kSectionInit), 0);
    EXPECT_EQ(b.text(), "7 1 2 4 9 32 0 0|ff FF 10 A    42|001f % %q      005");
}

TEST(HplMachine, PrintFormatterIsBounded) {
    const std::uint32_t args[] = {1, 2};
    EXPECT_EQ(formatHplPrint("%999999d|%s|%n|%.99x", args, 2047),
              std::string(31, ' ') + "1|%s|%n|" + std::string(31, '0') + "2");
    EXPECT_EQ(formatHplPrint("%d %d %d", args, 2047), "1 2 0");
    EXPECT_EQ(formatHplPrint("%-+5d|% d|%#x|%#o|%ld", {{5, 6, 255, 8, 9}}, 2047),
              "+5   | 6|0xff|010|9");
    EXPECT_EQ(formatHplPrint(std::string(5000, 'x'), {}, 2047).size(), 2047u);
    EXPECT_EQ(formatHplPrint("%d", {{0x80000000u}}, 2047), "-2147483648");
}

TEST(HplMachine, GetShowsTheRegisterDialog) {
    Scripted b(initScript("R1=3\nGET=(\"Setup\",R1,R2,$SIZE,5,R1F)\nR7=RA\nGET=(\"Again\",R1)"));
    ASSERT_TRUE(b.ok) << b.error.text();
    b.platform.registerAnswers.push_back(std::vector<std::uint32_t>{7, 1, 9});
    b.platform.registerAnswers.push_back(std::nullopt);
    EXPECT_EQ(b.run(kSectionInit), 0);
    ASSERT_EQ(b.platform.registerDialogs.size(), 2u);
    EXPECT_EQ(b.platform.registerDialogs[0].first, "Setup");
    const auto& f = b.platform.registerDialogs[0].second;
    ASSERT_EQ(f.size(), 3u);  // general registers only
    EXPECT_EQ(f[0].name, "Speed");
    EXPECT_EQ(f[0].format, 'D');
    EXPECT_EQ(f[0].width, 8u);
    EXPECT_EQ(f[0].value, 3u);
    EXPECT_EQ(f[1].description, "Off,On");
    EXPECT_EQ(f[2].reg, 0x1Fu);
    EXPECT_EQ(b.R(1), 7u);
    EXPECT_EQ(b.R(2), 1u);
    EXPECT_EQ(b.R(0x1F), 9u);
    EXPECT_EQ(b.R(7), 1u);    // OK
    EXPECT_EQ(b.R(0xA), 0u);  // the second was cancelled
}

// A dialog that renumbers its fields and adds one of its own writes only the values of the
// registers the script listed, in their order.
TEST(HplMachine, GetWritesOnlyTheListedRegisters) {
    struct Tampering : RecorderPlatform {
        bool editRegisters(std::string_view, std::vector<RegisterField>& fields) override {
            for (RegisterField& f : fields) {
                f.reg = kRegSize;
                f.value = 11;
            }
            fields.push_back({100000, "", 'D', 8, "", 99});
            return true;
        }
    } tampering;
    Scripted b(initScript("R1=3\nR2=4\nGET=(\"Setup\",R2)"));
    ASSERT_TRUE(b.ok) << b.error.text();
    const std::uint32_t size = b.R(kRegSize);
    HplMachine m(b.programArea, b.hplProgram, b.decoders.channelTable, b.logicBuffer,
                 b.decoders.output, tampering);
    EXPECT_EQ(m.run(kSectionInit, 0), 0);
    EXPECT_EQ(b.R(1), 3u);
    EXPECT_EQ(b.R(2), 11u);
    EXPECT_EQ(b.R(kRegSize), size);
    EXPECT_EQ(b.R(0xA), 1u);
}

// Each mend of the interpreter, as the fault would show.
TEST(HplMachine, LoopIndexBreakAndReturnMends) {
    struct Case {
        const char* script;
        unsigned reg;
        std::uint32_t value;
    };
    const Case cases[] = {
        // I with no loop open (inside a plain block, or a function called outside loops) is 0.
        {"PIN=B,1\n[INIT]\nR5?0{\nR1[I]=B\n}", 1, 1},
        {"PIN=B,1\n[_f]\nR5?0{\nR1[I]=B\n}\nRETURN\n[INIT]\n_f", 1, 1},
        // A bit write at an I outside 0..31 is dropped.
        {"PIN=B,1\n[INIT]\nLOOP(40,40){\nR5?0{\nR1[I]=B\n}\n}", 1, 0},
        {"PIN=B,1\n[INIT]\nLOOP=DATA(40,40){\nI=B\n}\nR1=DATA", 1, 2},
        // BREAK from inside an inner loop leaves the loop it names, not only the innermost.
        {"PIN=B,1\n[INIT]\nLOOP=CONST(2,2){\nLOOP(5){\nLOOP=DATA(0,0){\nBREAK\n}\n}\n"
         "R1[I]=B\n}",
         1, 4},
        // A return from inside the callee's loop gives the caller its own loop back.
        {"PIN=B,1\n[_f]\nLOOP(5){\nRETURN\n}\n[INIT]\nLOOP=CONST(3,3){\n_f\nR1[I]=B\n}", 1, 8},
        // ... so a loop that calls such a function 40 times does not overflow the loop stack.
        {"[_f]\nLOOP(5){\nRETURN\n}\n[INIT]\nLOOP(40){\n_f\nR1=+1\n}", 1, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Scripted b(c.script);
        ASSERT_TRUE(b.ok) << b.error.text();
        EXPECT_EQ(b.run(kSectionInit), 0) << b.machine().lastError();
        EXPECT_EQ(b.R(c.reg), c.value);
    }
}

TEST(HplMachine, SamplesPinsAndHolds) {
    // A pin write replaces its bit of DATA and writes DATA at ADR.
    Scripted b(initScript("ADR=3\nA=1\nB=0\nADR=4\nDATA=0x81\nR1=ADR"));
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.run(kSectionInit), 0);
    EXPECT_EQ(b.logicBuffer.getSample(3), 0x01);
    EXPECT_EQ(b.logicBuffer.getSample(4), 0x81);
    EXPECT_EQ(b.logicBuffer.getSample(5), 0x02);

    // CDELAY=2: the changed sample is written at ADR, ADR+1 and ADR+2, and ADR ends two higher.
    Scripted c(initScript("ADR=10\nA=1\nR1=ADR", "CDELAY=2\n"));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.run(kSectionInit), 0);
    EXPECT_EQ(c.R(1), 12u);
    for (std::uint32_t p : {10u, 11u, 12u}) EXPECT_EQ(c.logicBuffer.getSample(p), 0x03) << p;
    EXPECT_EQ(c.logicBuffer.getSample(13), 0x02);

    // P=n holds the sample at ADR n periods without changing it.
    Scripted d(initScript("ADR=20\nDATA=0x40\nP=3\nR1=ADR\nR2=3\nP=R2"));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.run(kSectionInit), 0);
    EXPECT_EQ(d.R(1), 23u);
    for (std::uint32_t p = 20; p <= 26; ++p) EXPECT_EQ(d.logicBuffer.getSample(p), 0x40) << p;
}

TEST(HplMachine, EveryAccessAtAdrStaysInsideTheBuffer) {
    // Capacity 64: reads may use the guard area, beyond it they give 0; writes stop below the
    // capacity; a hold stops at the buffer's end.
    Scripted b(
        initScript("ADR=70\nR1=DATA\nADR=0xFFFFFFF0\nR2=DATA\nDATA=5\nA=1\n"
                   "PRINT=R(\"x\")\n$DUMP=1\nADR=64\nDATA=9\nADR=60\nP=1000000\n"
                   "R3=ADR\nR4=0xFFFFFFFF\nP=R4\nADR=0xFFFFFFFF\nP=5\nA=1"));
    ASSERT_TRUE(b.ok) << b.error.text();
    b.logicBuffer.writableSamples()[70] = 0x33;  // guard area
    b.logicBuffer.setSample(60, 0x44);
    EXPECT_EQ(b.run(kSectionInit), 0);
    EXPECT_EQ(b.R(1), 0x33u);
    EXPECT_EQ(b.R(2), 0u);
    EXPECT_EQ(b.logicBuffer.getSample(64), 0);
    EXPECT_EQ(b.R(3), 63u);
    EXPECT_EQ(b.logicBuffer.getSample(63), 0x44);
}

TEST(HplMachine, SystemRegisterNotifies) {
    Scripted b(initScript("$SIZE=10\nR1=$SIZE\n$SIZE=0xFFFFFF\nR2=$SIZE\nADR=3\n$DUMP=0x41"));
    ASSERT_TRUE(b.ok);
    b.decoders.run.dumpMode = true;
    b.decoders.run.size = 16;
    b.decoders.run.dataWidth = 8;
    b.decoders.output.decoderResetOutput(1);
    EXPECT_EQ(b.run(kSectionInit), 0);
    EXPECT_EQ(b.R(1), 10u);
    EXPECT_EQ(b.R(2), 64u);  // lowered to the capacity
    EXPECT_EQ(b.logicBuffer.recordLength(), 64u);
    const auto dump = b.decoders.output.dumpImage();
    ASSERT_EQ(dump.size(), 32u);
    EXPECT_EQ(dump[3], 0x41);
    EXPECT_EQ(dump[16 + 3], 'X');
}

TEST(HplMachine, UndefinedSectionsAndFailedCompiles) {
    RunBench b;
    EXPECT_EQ(b.run(kSectionRead), 0);
    EXPECT_EQ(b.compile("[READ]\nR1=1\n"), 0);
    EXPECT_EQ(b.run(kSectionInit), 0);
    EXPECT_EQ(b.R(1), 0u);
    EXPECT_EQ(b.run(kSectionRead), 0);
    EXPECT_EQ(b.R(1), 1u);
    // A recompile is picked up by the next run.
    EXPECT_EQ(b.compile("[READ]\nR1=2\n"), 0);
    EXPECT_EQ(b.run(kSectionRead), 0);
    EXPECT_EQ(b.R(1), 2u);
    EXPECT_EQ(b.compile("[READ]\nR1=\n"), 1);
    EXPECT_EQ(b.run(kSectionRead), 9);
}

}  // namespace
}  // namespace zf
