/*
 * Turns each debugger stop into one output line. attach installs three callbacks on the session:
 * frontEnd runs onStop before each instruction, and runEnded and sectionEnded run flush. onStop
 * first flushes the previous instruction's line. It then stores the new instruction's text and a
 * copy of the registers, and returns Step so that one instruction runs. flush compares the
 * registers with that copy, appends each one that changed and hands the line to out_. pending_
 * ensures each stored line is written at most once.
 */
#include "hpl/hpl_trace.h"

#include <cstdio>

namespace zf {

HplTracer::HplTracer(const HplProgram& program, std::function<void(std::string_view)> out,
                     std::uint64_t limit)
    : program_(program), out_(std::move(out)), limit_(limit) {}

void HplTracer::attach(HplDebugSession& session) {
    // The lambdas capture this, so the tracer must outlive every call the session makes through
    // them.
    session.frontEnd = [this](HplDebugSession& s) { return onStop(s); };
    session.runEnded = [this](HplDebugSession&) { flush(); };
    // The frame sets registers between sections ($ADR of the next READ pass): the last
    // instruction's line is written before that.
    session.sectionEnded = [this](HplDebugSession&) { flush(); };
}

HplDebugAction HplTracer::onStop(HplDebugSession& s) {
    // Flushing comes before the limit check, so the last traced instruction's line is still
    // written when the run is cancelled.
    flush();
    // With limit 2, stops one and two are traced and the third stop cancels. With limit 0, the
    // first stop cancels and nothing is written.
    if (traced_ >= limit_) {
        limitReached_ = true;
        s.cancelMessage = "Trace stopped after " + std::to_string(limit_) + " steps";
        return HplDebugAction::Cancel;
    }
    ++traced_;
    char head[48];
    std::snprintf(head, sizeof head, " %04X line %u ", static_cast<unsigned>(s.slot()), s.line());
    std::string text = s.sectionText();
    if (text.empty()) text = "-";
    text += head;
    // "Pcode-0003: RegAdd 1H 1H" without its prefix: the slot is already shown.
    const std::string instr = s.instructionText();
    const auto colon = instr.find(": ");
    // Text without ": " is kept whole.
    text += colon == std::string::npos ? instr : instr.substr(colon + 2);
    pendingText_ = std::move(text);
    before_ = program_.registers;
    pending_ = true;
    return HplDebugAction::Step;
}

void HplTracer::flush() {
    if (!pending_) return;
    pending_ = false;
    std::string line = std::move(pendingText_);
    bool first = true;
    for (unsigned r = 0; r < kHplRegisterCount; ++r) {
        // Only registers that differ from the copy taken in onStop are listed; a line with no
        // changes ends right after the instruction.
        if (program_.registers[r] == before_[r]) continue;
        char item[32];
        std::snprintf(item, sizeof item, "%s=%08X", registerText(r).c_str(),
                      static_cast<unsigned>(program_.registers[r]));
        line += first ? ": " : " ";
        line += item;
        first = false;
    }
    line += '\n';
    // With no output function the pending line is dropped, though pending_ is still cleared.
    if (out_) out_(line);
}

}  // namespace zf
