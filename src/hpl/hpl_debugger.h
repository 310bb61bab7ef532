#pragma once
// The step debugger's state: the interpreter asks it before each instruction whether to go on,
// and it stops there when the user is stepping or a breakpoint's line is reached. At a stop it
// holds what the debugger window shows (section, slot, instruction, source line, registers,
// ADR and the sample there, why it stopped) and hands control to its front end, which returns
// the user's choice: Step, Continue or Cancel.
//
// One session lives as long as the script engine. A decoder run starts it afresh (stepping
// from the first instruction); a Cancel ends the whole run, and nothing stops again until the
// next run, however many base decoder events still arrive.
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hpl/hpl_program.h"
#include "hpl/pcode.h"
#include "logic/view_state.h"

namespace zf {

class SampleBuffer;

enum class HplDebugAction { Step, Continue, Cancel };
enum class HplStopReason {
    None,        // not stopped
    Start,       // the first instruction of a run
    Step,        // the next instruction after Step
    Breakpoint,  // the first instruction of a line with a breakpoint
};

class HplDebugSession {
public:
    HplDebugSession(const HplProgram& program, const SampleBuffer& buffer);

    // Asked at each stop; returns the user's choice. Unset: the session never stops.
    std::function<HplDebugAction(HplDebugSession&)> frontEnd;
    // Told when a run ends, however it ended.
    std::function<void(HplDebugSession&)> runEnded;
    // Told when a section returns (the registers are still as its last instruction left them).
    std::function<void(HplDebugSession&)> sectionEnded;
    // Set by a front end before it answers Cancel: the text the user is told instead of the
    // place the run stopped at. Cleared when a run begins.
    std::string cancelMessage;

    // The script file the program was compiled from (its text is read when first asked for);
    // empty: none.
    void setSource(std::string path);
    const std::string& sourcePath() const { return sourcePath_; }
    // The script's lines as the compiler counted them (line n is element n - 1).
    const std::vector<std::string>& sourceLines();

    // Breakpoints on source lines (1-based); Continue runs to the next one.
    void toggleBreakpoint(unsigned line);
    bool hasBreakpoint(unsigned line) const { return breakpoints_.count(line) != 0; }
    const std::set<unsigned>& breakpoints() const { return breakpoints_; }
    void clearBreakpoints() { breakpoints_.clear(); }

    void beginRun();
    void endRun();
    bool running() const { return running_; }
    bool cancelled() const { return cancelled_; }

    // The interpreter's question before the instruction at slot: true ends the run.
    bool onStep(int section, std::uint32_t slot, const PcodeInstr& instr, std::uint32_t adr);
    void onSectionEnd() {
        if (sectionEnded && !cancelled_) sectionEnded(*this);
    }

    // --- the current stop ---
    bool stopped() const { return reason_ != HplStopReason::None; }
    HplStopReason reason() const { return reason_; }
    int section() const { return section_; }
    std::uint32_t slot() const { return slot_; }
    const PcodeInstr& instruction() const { return instr_; }
    unsigned line() const { return line_; }  // 0: the slot has no source line
    std::uint32_t adr() const { return adr_; }
    std::uint8_t sampleAtAdr() const;
    // R0..R1F and the system registers as the stop found them.
    const std::array<std::uint32_t, kHplRegisterCount>& registers() const { return regs_; }
    // Whether register r differs from the stop before (within this run).
    bool changed(unsigned r) const;
    std::uint64_t stops() const { return stops_; }

    // "READ", "_send" (a user function), "" for the header.
    std::string sectionText() const;
    // "Pcode-0012: RegEqu 1H 5H".
    std::string instructionText() const;
    // "R1F=0000002A".
    std::string registerText(unsigned r) const;
    std::string adrText() const;   // "ADR:00000010"
    std::string dataText() const;  // "DATA:3F"
    // "Step", "Breakpoint at line 12", ...
    std::string reasonText() const;
    // What the user is told when Cancel ended the run.
    std::string cancelText() const;

private:
    unsigned lineOf(std::uint32_t slot) const;

    const HplProgram& program_;
    const SampleBuffer& buffer_;
    std::string sourcePath_;
    std::vector<std::string> source_;
    bool sourceRead_ = false;
    std::set<unsigned> breakpoints_;

    bool running_ = false;
    bool continuing_ = false;
    bool cancelled_ = false;
    bool firstStop_ = true;
    // The instruction executed last, to tell a line newly entered from one still running.
    unsigned lastLine_ = 0;
    std::int64_t lastSlot_ = -1;

    HplStopReason reason_ = HplStopReason::None;
    int section_ = 0;
    std::uint32_t slot_ = 0;
    PcodeInstr instr_{};
    unsigned line_ = 0;
    std::uint32_t adr_ = 0;
    std::array<std::uint32_t, kHplRegisterCount> regs_{};
    std::array<std::uint32_t, kHplRegisterCount> previous_{};
    bool havePrevious_ = false;
    std::uint64_t stops_ = 0;
};

// The Logic view's cursor follows ADR at a stop: it moves there (within the record), and the view
// scrolls to put it in the middle when it lies outside the visible samples.
void followAdr(ViewState& view, std::uint32_t adr, std::uint32_t recordLength);

}  // namespace zf
