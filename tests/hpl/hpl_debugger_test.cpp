// The step debugger's session (stops, breakpoints, Step/Continue/Cancel, what a stop shows) and
// the trace built on it, driven through the script engine as a decoder run drives it.
#include <gtest/gtest.h>

#include <fstream>

#include "decoders/decoder_run.h"
#include "hpl/hpl_trace.h"
#include "hpl_run_fixture.h"
#include "temp_dir.h"

namespace zf {
namespace {

using test::RunBench;

// A bench whose engine stops in the debugger, answering from a list (then Step).
struct DebugBench : RunBench {
    std::vector<HplDebugAction> answers;
    std::size_t asked = 0;
    // What each stop looked like: reason, line, R1, ADR.
    struct Stop {
        HplStopReason reason;
        unsigned line;
        std::uint32_t r1;
        std::uint32_t adr;
    };
    std::vector<Stop> stops;
    std::function<void(HplDebugSession&)> atStop;

    DebugBench() {
        decoders.debugMode = true;
        debugger().frontEnd = [this](HplDebugSession& s) {
            stops.push_back({s.reason(), s.line(), s.registers()[1], s.adr()});
            if (atStop) atStop(s);
            return asked < answers.size() ? answers[asked++] : HplDebugAction::Step;
        };
    }
    HplDebugSession& debugger() { return engine.debugger(); }
    // A whole run of the script entry: INIT, READ over the record (or `mode`), END.
    int runScript(int mode = kSectionRead) {
        decoders.script.beginRun();
        const int r = decoders.script.runScript(mode, 0);
        decoders.script.endRun();
        return r;
    }
};

constexpr std::string_view kThree = "[INIT]\nR1=1\nR2=2\nR3=3\n[END]\nR5=5\n";

TEST(HplDebugger, CancelInInitEndsTheRunBeforeTheInstruction) {
    DebugBench b;
    ASSERT_EQ(b.compile(kThree), 0);
    b.answers = {HplDebugAction::Step, HplDebugAction::Cancel};
    EXPECT_EQ(b.runScript(), kHplRunStopped);
    ASSERT_EQ(b.stops.size(), 2u);
    EXPECT_EQ(b.stops[0].reason, HplStopReason::Start);
    EXPECT_EQ(b.stops[0].line, 2u);
    EXPECT_EQ(b.stops[1].reason, HplStopReason::Step);
    EXPECT_EQ(b.stops[1].line, 3u);
    // The first instruction ran, the cancelled one and everything after it did not; END is left
    // out too.
    EXPECT_EQ(b.R(1), 1u);
    EXPECT_EQ(b.R(2), 0u);
    EXPECT_EQ(b.R(3), 0u);
    EXPECT_EQ(b.R(5), 0u);
    EXPECT_EQ(b.decoders.scriptResult, kHplRunStopped);
    EXPECT_EQ(b.decoders.scriptError, "Stopped in the debugger at line 3 (INIT)");
    EXPECT_FALSE(b.debugger().running());
}

TEST(HplDebugger, StepsEveryInstructionToTheEnd) {
    DebugBench b;
    ASSERT_EQ(b.compile(kThree), 0);
    EXPECT_EQ(b.runScript(kSectionFirstUser), kHplRunOk);  // INIT and END only
    std::vector<unsigned> lines;
    for (const auto& s : b.stops) lines.push_back(s.line);
    EXPECT_EQ(lines, (std::vector<unsigned>{2, 3, 4, 6}));
    EXPECT_EQ(b.R(3), 3u);
    EXPECT_EQ(b.R(5), 5u);
    EXPECT_EQ(b.decoders.scriptResult, 0);
}

TEST(HplDebugger, NoStopsWithoutDebugModeOrFrontEnd) {
    for (const bool mode : {false, true}) {
        DebugBench b;
        ASSERT_EQ(b.compile(kThree), 0);
        b.decoders.debugMode = mode;
        if (mode) b.debugger().frontEnd = nullptr;
        EXPECT_EQ(b.runScript(), kHplRunOk);
        EXPECT_TRUE(b.stops.empty());
        EXPECT_EQ(b.R(5), 5u);
    }
}

// Line numbers below are those of the text; line 6 is "R2=R1".
constexpr std::string_view kCounter =
    "R1=Count,D8\n"
    "[INIT]\n"
    "R1=0\n"
    "[READ]\n"
    "R1=+1\n"
    "R2=R1\n"
    "[END]\n"
    "R3=7\n";

TEST(HplDebugger, ContinueRunsToTheBreakpointEachTimeItsLineIsEntered) {
    DebugBench b;
    ASSERT_EQ(b.compile(kCounter), 0);
    b.samples({0, 1, 1, 0});  // READ runs at positions 0..4 ($SIZE inclusive)
    b.atStop = [&b](HplDebugSession& s) {
        if (s.reason() == HplStopReason::Start) s.toggleBreakpoint(6);
    };
    b.answers.assign(10, HplDebugAction::Continue);
    EXPECT_EQ(b.runScript(), kHplRunOk);
    ASSERT_EQ(b.stops.size(), 6u);
    EXPECT_EQ(b.stops[0].reason, HplStopReason::Start);
    for (std::uint32_t pass = 0; pass < 5; ++pass) {
        const auto& s = b.stops[pass + 1];
        EXPECT_EQ(s.reason, HplStopReason::Breakpoint);
        EXPECT_EQ(s.line, 6u);
        EXPECT_EQ(s.r1, pass + 1);  // the line before it ran
        EXPECT_EQ(s.adr, pass);
    }
    EXPECT_EQ(b.R(3), 7u);

    // The breakpoint stays for the next run; without it Continue runs to the end.
    b.stops.clear();
    b.asked = 0;
    b.atStop = nullptr;
    b.debugger().toggleBreakpoint(6);
    EXPECT_FALSE(b.debugger().hasBreakpoint(6));
    EXPECT_EQ(b.runScript(), kHplRunOk);
    EXPECT_EQ(b.stops.size(), 1u);
}

TEST(HplDebugger, AStopShowsTheStateOfTheMachine) {
    test::TempDir dir;
    const std::string path = dir.file("counter.hpl");
    std::ofstream(path) << kCounter;
    DebugBench b;
    ASSERT_EQ(b.compile(kCounter), 0);
    b.debugger().setSource(path);
    b.samples({0x11, 0x22, 0x3F});
    bool seen = false;
    b.atStop = [&](HplDebugSession& s) {
        if (s.line() != 6 || s.adr() != 2) return;
        seen = true;
        EXPECT_EQ(s.sectionText(), "READ");
        EXPECT_EQ(s.sourceLines().at(s.line() - 1), "R2=R1");
        EXPECT_EQ(s.instructionText().substr(0, 5), "Pcode");
        EXPECT_NE(s.instructionText().find(": RegMovReg 2H 1H"), std::string::npos)
            << s.instructionText();
        EXPECT_EQ(s.registerText(1), "R1=00000003");
        EXPECT_EQ(s.adrText(), "ADR:00000002");
        EXPECT_EQ(s.dataText(), "DATA:3F");
        // R1 changed since the stop before (R1=+1), R2 did not yet.
        EXPECT_TRUE(s.changed(1));
        EXPECT_FALSE(s.changed(2));
    };
    EXPECT_EQ(b.runScript(), kHplRunOk);
    EXPECT_TRUE(seen);
}

// A base decoder hands the script one event after another; a Cancel ends them all, and the
// debugger does not come back for the events still to come.
TEST(HplDebugger, CancelEndsEveryLaterEventOfTheRun) {
    DebugBench b;
    ASSERT_EQ(b.compile("[EVENT]\nR1=+1\nR2=+1\n"), 0);
    b.answers = {HplDebugAction::Step, HplDebugAction::Cancel};
    b.decoders.script.beginRun();
    for (std::uint32_t p = 0; p < 5; ++p)
        EXPECT_EQ(b.decoders.script.run(kSectionFirstUser, p), kHplRunStopped);
    b.decoders.script.endRun();
    EXPECT_EQ(b.stops.size(), 2u);
    EXPECT_EQ(b.R(1), 1u);
    EXPECT_EQ(b.R(2), 0u);
    EXPECT_EQ(b.decoders.scriptError, "Stopped in the debugger at line 3 (EVENT)");

    // The next run starts stepping again.
    b.stops.clear();
    b.decoders.scriptResult = 0;
    b.decoders.script.beginRun();
    EXPECT_EQ(b.decoders.script.run(kSectionFirstUser, 0), kHplRunOk);
    b.decoders.script.endRun();
    EXPECT_EQ(b.stops.size(), 2u);
}

// The window's Run shows why the run ended.
TEST(HplDebugger, TheRunCommandSaysTheDebuggerStoppedIt) {
    DebugBench b;
    ASSERT_EQ(b.compile(kThree), 0);
    ChipEntry entry;
    entry.name = "Script";
    entry.scriptFile = "three.hpl";
    b.decoders.catalogue.entries.push_back(entry);
    b.settings.chipIndex = static_cast<std::uint32_t>(b.decoders.catalogue.entries.size() - 1);
    b.decoders.decoderReady = true;
    b.answers = {HplDebugAction::Cancel};
    DecoderEnv env = decoderEnv(b);
    runCommand(env);
    EXPECT_EQ(b.platform.messageTexts(),
              std::vector<std::string>{"Stopped in the debugger at line 2 (INIT)"});
}

TEST(HplDebugger, TheViewCursorFollowsAdr) {
    ViewState v;
    v.visibleSamples = 100;
    v.maxStart = 900;
    followAdr(v, 50, 1000);  // visible: the view stays
    EXPECT_EQ(v.cursorPos, 50u);
    EXPECT_EQ(v.viewStart, 0u);
    followAdr(v, 500, 1000);  // centred
    EXPECT_EQ(v.viewStart, 450u);
    followAdr(v, 990, 1000);  // never beyond the last start
    EXPECT_EQ(v.viewStart, 900u);
    followAdr(v, 5000, 1000);  // ADR beyond the record: the cursor stops at its end
    EXPECT_EQ(v.cursorPos, 1000u);
    followAdr(v, 10, 1000);
    EXPECT_EQ(v.viewStart, 0u);
}

TEST(HplTrace, OneLinePerInstructionWithTheRegistersItChanged) {
    RunBench b;
    b.decoders.debugMode = true;
    ASSERT_EQ(b.compile("[INIT]\nR1=5\nR2=R1\nR1?5{\nR2=+1\n}\n"), 0);
    std::string out;
    HplTracer tracer(
        b.hplProgram, [&out](std::string_view l) { out += l; }, 100);
    tracer.attach(b.engine.debugger());
    b.decoders.script.beginRun();
    EXPECT_EQ(b.decoders.script.runScript(kSectionFirstUser, 0), kHplRunOk);
    b.decoders.script.endRun();
    EXPECT_EQ(out,
              "INIT 0000 line 2 RegEqu 1H 5H: R1=00000005\n"
              "INIT 0001 line 3 RegMovReg 2H 1H: R2=00000005\n"
              "INIT 0002 line 4 CmpReg 1H 5H\n"
              "INIT 0003 line 4 If 4H 0H\n"
              "INIT 0004 line 5 RegAdd 2H 1H: R2=00000006\n");
    EXPECT_EQ(tracer.traced(), 5u);
    EXPECT_FALSE(tracer.limitReached());
}

TEST(HplTrace, TheLimitEndsTheRun) {
    RunBench b;
    b.decoders.debugMode = true;
    ASSERT_EQ(b.compile("[INIT]\nLOOP(1000){\nR1=+1\n}\n"), 0);
    std::string out;
    HplTracer tracer(
        b.hplProgram, [&out](std::string_view l) { out += l; }, 3);
    tracer.attach(b.engine.debugger());
    b.decoders.script.beginRun();
    EXPECT_EQ(b.decoders.script.runScript(kSectionFirstUser, 0), kHplRunStopped);
    b.decoders.script.endRun();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
    EXPECT_TRUE(tracer.limitReached());
    EXPECT_EQ(b.decoders.scriptError, "Trace stopped after 3 steps");
}

}  // namespace
}  // namespace zf
