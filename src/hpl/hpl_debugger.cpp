/*
 * Keeps the step debugger's state for each run and turns the current stop into the texts its
 * window shows. While debug mode is on, the interpreter calls onStep before each instruction.
 * onStep decides whether that instruction is a stop, records its slot, line, ADR and registers,
 * and hands control to frontEnd. The front end's answer sets continuing_ or cancelled_. beginRun
 * resets this state for each decoder run, and endRun tells runEnded that the run is over. The text
 * methods read only the last recorded stop. The script source is read lazily, once after each
 * setSource call.
 */
#include "hpl/hpl_debugger.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "capture/sample_buffer.h"
#include "hpl/source_lines.h"

namespace zf {

namespace {

// Line numbers of slots are 16 bits wide; the window shows no more lines than can be named.
constexpr std::size_t kMaxSourceLines = 65535;

}  // namespace

HplDebugSession::HplDebugSession(const HplProgram& program, const SampleBuffer& buffer)
    : program_(program), buffer_(buffer) {}

void HplDebugSession::setSource(std::string path) {
    sourcePath_ = std::move(path);
    source_.clear();
    sourceRead_ = false;
}

// The first call after setSource reads the file. The result is cached even when the path is empty
// or the file will not open, so a failed open is not retried until setSource is called again.
const std::vector<std::string>& HplDebugSession::sourceLines() {
    if (sourceRead_) return source_;
    sourceRead_ = true;
    if (sourcePath_.empty()) return source_;
    std::ifstream in(sourcePath_, std::ios::binary);
    if (!in) return source_;
    // Read as the compiler reads it, so line n here is the compiler's line n.
    HplLineReader reader(in);
    std::string line;
    while (source_.size() < kMaxSourceLines && reader.next(line)) source_.push_back(line);
    return source_;
}

void HplDebugSession::toggleBreakpoint(unsigned line) {
    if (line == 0) return;
    if (!breakpoints_.erase(line)) breakpoints_.insert(line);
}

void HplDebugSession::beginRun() {
    // firstStop_ makes the first instruction a Start stop. lastSlot_ at -1 makes that instruction
    // count as entering its line. havePrevious_ false keeps changed() from reporting anything at
    // the first stop.
    running_ = true;
    cancelMessage.clear();
    continuing_ = false;
    cancelled_ = false;
    firstStop_ = true;
    lastLine_ = 0;
    lastSlot_ = -1;
    reason_ = HplStopReason::None;
    havePrevious_ = false;
}

void HplDebugSession::endRun() {
    const bool was = running_;
    running_ = false;
    reason_ = HplStopReason::None;
    // runEnded fires only when a run was in progress, so a repeated endRun, or one with no
    // beginRun before it, stays silent.
    if (was && runEnded) runEnded(*this);
}

unsigned HplDebugSession::lineOf(std::uint32_t slot) const {
    // A slot beyond the table reads as 0, the same as a slot with no source line.
    return slot < program_.slotLines.size() ? program_.slotLines[slot] : 0u;
}

bool HplDebugSession::onStep(int section, std::uint32_t slot, const PcodeInstr& instr,
                             std::uint32_t adr) {
    // After a Cancel, every further instruction of this run returns true at once, without asking
    // the front end.
    if (cancelled_) return true;
    if (!frontEnd) return false;
    const unsigned line = lineOf(slot);
    // A breakpoint stops where its line is entered: from another line, or again from a jump
    // back (a loop, the next READ pass), not at every instruction of the line.
    const bool entered = line != lastLine_ || static_cast<std::int64_t>(slot) <= lastSlot_;
    lastLine_ = line;
    lastSlot_ = slot;
    const bool atBreakpoint = entered && line != 0 && hasBreakpoint(line);
    // While continuing, only a breakpoint entry stops; in stepping mode every instruction stops.
    if (continuing_ && !atBreakpoint) return false;

    reason_ = firstStop_     ? HplStopReason::Start
              : atBreakpoint ? HplStopReason::Breakpoint
                             : HplStopReason::Step;
    firstStop_ = false;
    section_ = section;
    slot_ = slot;
    instr_ = instr;
    line_ = line;
    adr_ = adr;
    // previous_ keeps the registers of the last stop before regs_ is overwritten. At a run's first
    // stop both arrays get the same values, so no register reads as changed.
    if (havePrevious_) previous_ = regs_;
    regs_ = program_.registers;
    if (!havePrevious_) previous_ = regs_;
    havePrevious_ = true;
    ++stops_;

    const HplDebugAction action = frontEnd(*this);
    // reason_ returns to None as soon as the front end answers, so stopped() is true only while
    // frontEnd is running.
    reason_ = HplStopReason::None;
    switch (action) {
        case HplDebugAction::Step: continuing_ = false; return false;
        case HplDebugAction::Continue: continuing_ = true; return false;
        case HplDebugAction::Cancel: break;
    }
    // A true return makes the engine end the run with cancelText() as the machine's stop text.
    cancelled_ = true;
    // Remember where: the message names the place even though the stop is over.
    line_ = line;
    section_ = section;
    return true;
}

std::uint8_t HplDebugSession::sampleAtAdr() const {
    // A buffer without storage, or a position outside its area, reads as 0.
    return buffer_.hasStorage() && adr_ < buffer_.areaSize() ? buffer_.getSample(adr_) : 0;
}

bool HplDebugSession::changed(unsigned r) const {
    return r < kHplRegisterCount && regs_[r] != previous_[r];
}

std::string HplDebugSession::sectionText() const {
    // Instructions of user functions belong to no section: name the function instead.
    const std::string owner = program_.ownerOfSlot(slot_);
    // Only an owner name beginning with '_' replaces the section name; any other owner falls back
    // to sectionName.
    if (!owner.empty() && owner.front() == '_') return owner;
    return std::string(program_.sectionName(section_));
}

std::string HplDebugSession::instructionText() const {
    const std::string_view name = pcodeName(instr_.op);
    char text[96];
    // The slot is shown as four hex digits, then the op name, then a and b in hex with an H
    // suffix. snprintf cuts off anything past 95 characters.
    std::snprintf(text, sizeof text, "Pcode-%04X: %.*s %XH %XH", static_cast<unsigned>(slot_),
                  static_cast<int>(name.size()), name.data(), static_cast<unsigned>(instr_.a),
                  static_cast<unsigned>(instr_.b));
    return text;
}

std::string HplDebugSession::registerText(unsigned r) const {
    char text[32];
    std::snprintf(text, sizeof text, "R%X=%08X", r,
                  static_cast<unsigned>(r < kHplRegisterCount ? regs_[r] : 0u));
    return text;
}

std::string HplDebugSession::adrText() const {
    char text[32];
    std::snprintf(text, sizeof text, "ADR:%08X", static_cast<unsigned>(adr_));
    return text;
}

std::string HplDebugSession::dataText() const {
    char text[32];
    std::snprintf(text, sizeof text, "DATA:%02X", static_cast<unsigned>(sampleAtAdr()));
    return text;
}

std::string HplDebugSession::reasonText() const {
    switch (reason_) {
        case HplStopReason::None: return running_ ? "Running" : "Not running";
        case HplStopReason::Start: return "Stopped at the start of the run";
        case HplStopReason::Step: return "Step";
        case HplStopReason::Breakpoint: return "Breakpoint at line " + std::to_string(line_);
    }
    return {};
}

std::string HplDebugSession::cancelText() const {
    // A message the front end set before answering Cancel replaces the generated place text.
    if (!cancelMessage.empty()) return cancelMessage;
    std::string text = "Stopped in the debugger";
    if (line_ != 0) text += " at line " + std::to_string(line_);
    const std::string where = sectionText();
    if (!where.empty()) text += " (" + where + ")";
    return text;
}

void followAdr(ViewState& view, std::uint32_t adr, std::uint32_t recordLength) {
    // The cursor is clamped to recordLength. If it already lies in [viewStart, viewStart + span),
    // the view stays. The end is summed in 64 bits so that a viewStart near 2^32 cannot wrap. A
    // zero visibleSamples counts as 1.
    view.cursorPos = std::min(adr, recordLength);
    const std::uint32_t span = std::max<std::uint32_t>(view.visibleSamples, 1);
    const std::uint64_t end = std::uint64_t{view.viewStart} + span;
    if (view.cursorPos >= view.viewStart && view.cursorPos < end) return;
    // Example: span 100, cursor 500, viewStart 0. The cursor is outside, so start becomes 450,
    // then is capped at maxStart. A cursor below 50 gives start 0.
    const std::uint32_t start = view.cursorPos > span / 2 ? view.cursorPos - span / 2 : 0;
    view.viewStart = std::min(start, view.maxStart);
}

}  // namespace zf
