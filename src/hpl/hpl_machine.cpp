/*
 * Interprets a compiled HPL script's P-code against the logic sample buffer. load() copies the
 * slots from the program area along with the inline texts of PRINT and GET, and it reloads
 * whenever the program's generation changes. run() executes one section from a position, with adr
 * and data as the working sample. execute() is the dispatch loop, with a compare flag, a loop
 * stack, a call stack and a bit source; before each instruction it consults the debug hook, the
 * step limit and the progress window's Cancel. runScript() runs INIT, then READ at each position
 * or another section once, then END, and skips READ passes that would only repeat. A fatal result
 * is stored in fatal_, and run() returns it at once while it stays set.
 */
#include "hpl/hpl_machine.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "capture/sample_buffer.h"
#include "decoders/decoder_output.h"
#include "hpl/operands.h"
#include "hpl/print_format.h"
#include "hpl/source_lines.h"
#include "platform/platform.h"

namespace zf {

namespace {

constexpr unsigned kRegA = 0x0A;  // RA: answers of message boxes and the register dialog
constexpr std::size_t kMaxPrintArgs = 8;
constexpr std::size_t kMaxGetRegisters = 31;
constexpr std::string_view kMessageCaption = "LA";

// The bit number is masked to 0..31, so k 33 reads bit 1.
inline std::uint32_t bitOf(std::uint32_t v, std::uint32_t k) { return (v >> (k & 31)) & 1u; }
// Packed operands hold the register in the low 8 bits and the bit number in bits 8..12. Example:
// 0x0305 is register 5, bit 3.
inline unsigned packedReg(std::uint32_t x) { return x & 0xFFu; }
inline std::uint32_t packedBit(std::uint32_t x) { return (x >> 8) & 31u; }
// Every caller here passes k already reduced to 0..31.
inline void setBit(std::uint32_t& v, std::uint32_t k, std::uint32_t b) {
    v = (v & ~(1u << k)) | ((b & 1u) << k);
}

// "\n" written in a PRINT text: CR LF for the decoder text, LF elsewhere.
std::string expandNewlines(std::string_view text, bool crlf) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the two characters backslash and n are replaced; a lone trailing backslash is
        // copied as it is.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += crlf ? "\r\n" : "\n";
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The text between the opening quote and the next quote, and what follows the closing one.
void splitQuoted(std::string_view text, std::string_view& quoted, std::string_view& rest) {
    // The first character is dropped as the opening quote. With no closing quote the whole
    // remainder is quoted and rest is empty. Example: "X=%d",R1 gives quoted X=%d and rest R1.
    text = text.empty() ? text : text.substr(1);
    const std::size_t q = text.find('"');
    quoted = text.substr(0, q);
    rest = q == std::string_view::npos ? std::string_view() : text.substr(q + 1);
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
}

// Instructions that read or write through a register operand, for the $ADR check.
bool operandNamesRegister(OperandKind kind, std::uint32_t field, unsigned reg) {
    switch (kind) {
        case OperandKind::Register: return field == reg;
        case OperandKind::PackedBit: return packedReg(field) == reg;
        // An indexed-bit field names two registers: the one in its low byte and the index register
        // above bit 8.
        case OperandKind::RegIndexedBit: return packedReg(field) == reg || (field >> 8) == reg;
        default: return false;
    }
}

}  // namespace

HplMachine::HplMachine(const ProgramArea& programArea, HplProgram& program,
                       const ChannelTable& pins, SampleBuffer& buffer, DecoderOutput& output,
                       Platform& platform)
    : area_(programArea),
      program_(program),
      pins_(pins),
      buffer_(buffer),
      output_(output),
      platform_(platform) {}

void HplMachine::load() {
    const std::size_t n = program_.count;
    code_.assign(n, PcodeInstr{});
    texts_.assign(n, std::string());
    for (std::size_t s = 0; s < n; ++s) {
        code_[s] = readSlot(area_, s);
        const PcodeOp op = code_[s].code();
        // The inline text of a PRINT or GET fills the a slots after it. Those slots stay in code_
        // as raw slots, and execute jumps over them.
        if (op == PcodeOp::Print || op == PcodeOp::Get)
            texts_[s] = readInlineText(area_, s + 1, code_[s].a);
    }
    loadedGeneration_ = program_.generation;
    // Computed once per load, since it depends only on the code.
    shortcutAllowed_ = !readsAdrRegister();
}

// Whether any instruction names $ADR (or PRINT/GET text mentions it): a READ pass that reads
// it depends on the position even when nothing else does.
bool HplMachine::readsAdrRegister() const {
    for (std::size_t s = 0; s < code_.size(); ++s) {
        const PcodeInstr& in = code_[s];
        if (in.code() == PcodeOp::Print || in.code() == PcodeOp::Get) {
            if (texts_[s].find("$ADR") != std::string::npos) return true;
            // Jumps over the inline text slots so they are not decoded as instructions.
            s += in.a;
            continue;
        }
        const OperandKinds k = operandKinds(in.op);
        if (operandNamesRegister(k.a, in.a, kRegAdr) || operandNamesRegister(k.b, in.b, kRegAdr))
            return true;
    }
    return false;
}

std::uint8_t HplMachine::readSample(std::uint32_t p) const {
    // Reads beyond the area return 0. Writes below are checked against capacity instead, so they
    // may land past the area's end.
    return buffer_.hasStorage() && p < buffer_.areaSize() ? buffer_.getSample(p) : 0;
}

void HplMachine::writeSample(std::uint32_t p, std::uint32_t v) {
    impure_ = true;
    if (buffer_.hasStorage() && p < buffer_.capacity()) buffer_.setSample(p, v);
}

// Holds the sample at ADR for `periods` more positions, never past the end of the buffer.
void HplMachine::hold(std::uint64_t periods) {
    // Every hold marks the pass impure, even when it writes nothing.
    impure_ = true;
    if (adr >= buffer_.capacity()) return;
    const std::uint8_t v = readSample(adr);
    const std::uint64_t room = buffer_.capacity() - 1u - adr;
    const auto n = static_cast<std::uint32_t>(std::min(periods, room));
    // The loop writes n positions while advancing adr, then writes once more at the final adr.
    // Example: adr 10, periods 3, capacity 100 writes 10 to 13 and leaves adr at 13. With adr 98
    // the room is 1, so it writes 98 and 99 and adr ends at 99.
    for (std::uint32_t i = 0; i < n; ++i) writeSample(adr++, v);
    writeSample(adr, v);
}

int HplMachine::pinLevel(std::uint32_t pin) const {
    // A pin outside the table, or one mapped to a channel outside 0..31, reads as 0.
    if (pin >= pins_.entries.size()) return 0;
    const std::int32_t c = pins_[pin].channel;
    return c >= 0 && c < 32 ? static_cast<int>(bitOf(data, static_cast<std::uint32_t>(c))) : 0;
}

void HplMachine::setScriptPin(std::uint32_t pin, std::uint32_t v) {
    if (pin < pins_.entries.size()) {
        const std::int32_t c = pins_[pin].channel;
        if (c >= 0 && c < 32) setBit(data, static_cast<std::uint32_t>(c), v);
    }
    // The sample is written even for an unknown pin. It is then held for cdelay periods when
    // cdelay is positive.
    writeSample(adr, data);
    if (program_.context.cdelay > 0) hold(program_.context.cdelay);
}

void HplMachine::notify(unsigned r) {
    if (r == kRegSize) {
        impure_ = true;
        std::uint32_t& v = reg(r);
        // A new $SIZE is capped at the buffer capacity before it becomes the record length.
        v = std::min(v, buffer_.capacity());
        buffer_.setRecordLength(v);
        buffer_.extendLast(v);
    } else if (r == kRegDump) {
        impure_ = true;
        output_.dumpStore(adr, reg(r), 'X');
    }
}

std::uint32_t HplMachine::indexBit(std::uint32_t v) const {
    return bitOf(v, static_cast<std::uint32_t>(index()));
}

void HplMachine::writeIndexBit(std::uint32_t& target, std::uint32_t v) {
    const std::int32_t i = index();
    if (i < 0 || i > 31) return;  // no such bit: the write is dropped
    setBit(target, static_cast<std::uint32_t>(i), v);
}

int HplMachine::pushLoop(std::int32_t counter, std::int32_t end, std::uint32_t slot) {
    // Each level stores its counter, its end, a step of +1 when end >= counter or -1 otherwise,
    // and its Loop slot cut to 16 bits.
    if (loopDepth_ >= kHplStackLevels) return error("Loop nesting too much");
    loops_[loopDepth_++] = {counter, end, end >= counter ? 1 : -1,
                            static_cast<std::uint16_t>(slot)};
    return kHplRunOk;
}

int HplMachine::fail(int result, std::string text) {
    // Every failure stores its text and tells onError; only a fatal result is kept in fatal_.
    lastError_ = std::move(text);
    if (onError) onError(lastError_);
    if (hplRunFatal(result)) fatal_ = result;
    return result;
}

int HplMachine::run(int section, std::uint32_t position) {
    // A stored fatal result is returned without executing anything.
    if (fatal_ != kHplRunOk) return fatal_;
    if (loadedGeneration_ != program_.generation) load();
    // adr and data are set before the checks, so even a missing section leaves them at the given
    // position.
    adr = position;
    data = readSample(adr);
    // A failed compile leaves no sections; its runs say so instead of silently doing nothing.
    if (program_.lastCompileFailed) return fail(kHplRunNotCompiled, "The script did not compile");
    // A section the script does not define is no error.
    if (!program_.hasSection(section)) return kHplRunOk;
    const int r = execute(section, static_cast<std::uint32_t>(program_.sections[section].start));
    // The section-end hook runs whatever execute returned, including a debugger stop.
    if (debugMode && debugSectionEnd) debugSectionEnd();
    return r;
}

std::uint32_t HplMachine::printArgument(std::string_view token) const {
    const auto op = classifyOperand(token, pins_);
    // Only bare operands give values. Unknown tokens and anything else read as 0.
    if (!op || !op->bare()) return 0;
    switch (op->cls) {
        case OperandClass::Constant: return op->value;
        case OperandClass::Pin: return static_cast<std::uint32_t>(pinLevel(op->pin));
        case OperandClass::Data: return data;
        case OperandClass::Adr: return adr;
        case OperandClass::Register:
            return op->reg < kHplRegisterCount ? program_.registers[op->reg] : 0;
        default: return 0;
    }
}

int HplMachine::print(const PcodeInstr& in, std::uint32_t slot) {
    impure_ = true;
    std::string_view format, rest;
    splitQuoted(texts_[slot], format, rest);
    std::array<std::uint32_t, kMaxPrintArgs> args{};
    std::size_t pos = 0;
    // At most eight arguments are taken and later tokens are ignored. Missing arguments stay 0.
    for (std::size_t n = 0; n < kMaxPrintArgs; ++n) {
        const HplToken t = nextHplToken(rest, pos);
        if (t.text.empty() && t.delim == Delim::EndOfLine) break;
        args[n] = printArgument(t.text);
    }
    const char type = static_cast<char>(in.b);
    const std::string text =
        formatHplPrint(expandNewlines(format, type == 0 || type == 'L'), args, kPrintLimit);
    switch (type) {
        case 'R':
            // A remark is stored only when adr lies within the buffer capacity.
            if (adr < buffer_.capacity()) buffer_.setRemark(adr, text);
            break;
        case 'S': {
            ProgressWindow* w = progressWindow ? progressWindow(true) : nullptr;
            if (!w) break;
            w->setText(text);
            // Cancel in the progress window ends the section with kHplRunExit, not with a failure.
            if (w->pollCancel()) return kHplRunExit;
            break;
        }
        case 'A':
            // RA becomes 1 for OK and 0 for Cancel.
            reg(kRegA) = platform_.messageBox(text, kMessageCaption, MsgButtons::OkCancel,
                                              MsgIcon::Question) == MsgResult::Ok;
            break;
        case 'E':
            platform_.messageBox(text, kMessageCaption, MsgButtons::Ok, MsgIcon::Error);
            break;
        case 'I':
            platform_.messageBox(text, kMessageCaption, MsgButtons::Ok, MsgIcon::Information);
            break;
        default: output_.decoderText(text); break;
    }
    return kHplRunOk;
}

int HplMachine::get(std::uint32_t slot) {
    impure_ = true;
    std::string_view caption, rest;
    splitQuoted(texts_[slot], caption, rest);
    std::vector<RegisterField> fields;
    std::vector<unsigned> listed;  // the registers asked for; the dialog may not change them
    std::size_t pos = 0;
    for (;;) {
        const HplToken t = nextHplToken(rest, pos);
        if (t.text.empty() && t.delim == Delim::EndOfLine) break;
        const auto op = classifyOperand(t.text, pins_);
        // Tokens that are not plain general registers, and any after the 31st field, are skipped
        // silently.
        if (!op || !op->isPlainRegister() || op->reg >= kHplGeneralRegisters) continue;
        if (fields.size() >= kMaxGetRegisters) continue;
        const HplRegisterDefinition& d = program_.registerDefinitions[op->reg];
        fields.push_back({op->reg, d.name, d.format, d.width, d.description, reg(op->reg)});
        listed.push_back(op->reg);
    }
    const bool ok = platform_.editRegisters(caption, fields);
    // Cancel leaves the values as the dialog opened them, which may have lowered a list
    // register to its last item.
    for (std::size_t i = 0; i < listed.size() && i < fields.size(); ++i)
        reg(listed[i]) = fields[i].value;
    reg(kRegA) = ok ? 1 : 0;
    return kHplRunOk;
}

int HplMachine::execute(int section, std::uint32_t start) {
    using Op = PcodeOp;
    std::uint32_t pc = start;
    // Each section starts with a cleared flag, empty loop and call stacks, and the constant
    // register as the bit source.
    flag_ = false;
    loopDepth_ = 0;
    callDepth_ = 0;
    bitSource_ = &reg(kRegConst);
    std::uint64_t steps = 0;
    const std::size_t count = code_.size();

    for (;;) {
        // Running past the end of the code reads as Nop. That ends the section at the top level or
        // returns from a call.
        const PcodeInstr in = pc < count ? code_[pc] : PcodeInstr{};
        const Op op = in.code();
        if (op == Op::Nop || op == Op::Ret) {
            if (callDepth_ == 0) return kHplRunOk;
            const CallFrame& f = calls_[--callDepth_];
            pc = f.returnSlot;
            // The caller's loops are as it left them, whatever the function opened.
            loopDepth_ = f.loopDepth;
            continue;
        }
        // The debugger is asked before the instruction runs; a true answer ends the run as
        // stopped, with the debugger's text.
        if (debugMode && debugStep && debugStep(section, pc, in, adr))
            return fail(kHplRunStopped, debugStopText);
        // steps is counted per section, so stepLimit bounds each execute call separately.
        if (++steps > stepLimit) {
            char text[96];
            std::snprintf(text, sizeof text, "Script stopped after %" PRIu64 " steps", stepLimit);
            return error(text);
        }
        // sinceCancelCheck_ persists across sections, so Cancel is polled every kHplPollInterval
        // instructions over the whole run.
        if (++sinceCancelCheck_ >= kHplPollInterval) {
            sinceCancelCheck_ = 0;
            ProgressWindow* w = progressWindow ? progressWindow(false) : nullptr;
            if (w && w->pollCancel()) return fail(kHplRunStopped, "Stopped by the user");
        }
        ++executed;

        const std::uint32_t a = in.a;
        const std::uint32_t b = in.b;
        std::uint32_t next = pc + 1;
        switch (op) {
            // msDelay holds for the immediate b periods; mksDelay holds for the value in register
            // a.
            case Op::msDelay: hold(b); break;
            case Op::mksDelay: hold(reg(a)); break;
            case Op::SetPin: setScriptPin(a, b); break;
            case Op::SetPinI: setScriptPin(a, indexBit(*bitSource_)); break;
            case Op::SetPinReg: setScriptPin(a, bitOf(reg(packedReg(b)), packedBit(b))); break;
            case Op::SetPinRegI: setScriptPin(a, indexBit(reg(b))); break;
            case Op::LoopData:
            case Op::LoopAdr:
            case Op::LoopConst:
            case Op::Loop:
                if (const int r =
                        pushLoop(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), pc))
                    return r;
                // The loop kind chooses which value the index-bit instructions (SetPinI, GetI)
                // read or write.
                bitSource_ = op == Op::LoopData  ? &data
                             : op == Op::LoopAdr ? &adr
                                                 : &reg(kRegConst);
                if (op == Op::LoopAdr) impure_ = true;
                break;
            case Op::LoopRegReg: {
                // A b of 0xFFFF stands for an end of 1 instead of a register.
                const std::uint32_t end = b == 0xFFFF ? 1u : reg(b);
                if (const int r = pushLoop(static_cast<std::int32_t>(reg(a)),
                                           static_cast<std::int32_t>(end), pc))
                    return r;
                bitSource_ = &reg(kRegConst);
                break;
            }
            case Op::LoopEnd: {
                if (loopDepth_ == 0) break;
                LoopLevel& l = loops_[loopDepth_ - 1];
                // The counter runs to end inclusive. Example: 0 to 3 with step +1 jumps back after
                // the Loop slot at counters 0, 1 and 2, then pops at 3, so the body runs four
                // times.
                if (l.counter == l.end) {
                    --loopDepth_;
                } else {
                    l.counter += l.step;
                    next = a + 1;
                }
                break;
            }
            case Op::Break: {
                // Down to the level of the loop being left, however many loops it holds.
                std::uint32_t d = loopDepth_;
                while (d > 0 && loops_[d - 1].slot != a) --d;
                loopDepth_ = d > 0 ? d - 1 : (loopDepth_ > 0 ? loopDepth_ - 1 : 0);
                next = b + 1;
                break;
            }
            case Op::CmpPin: flag_ = static_cast<std::uint32_t>(pinLevel(a)) == b; break;
            case Op::CmpRegBit: flag_ = bitOf(reg(packedReg(a)), packedBit(a)) == b; break;
            case Op::CmpRegI: flag_ = indexBit(reg(a)) == b; break;
            case Op::CmpReg: flag_ = reg(a) == b; break;
            case Op::CmpNReg: flag_ = reg(a) != b; break;
            case Op::CmpRxLess: flag_ = reg(a) < b; break;
            case Op::CmpRxMore: flag_ = reg(a) > b; break;
            case Op::CmpRxRx: flag_ = reg(a) == reg(b); break;
            case Op::CmpRxNRx: flag_ = reg(a) != reg(b); break;
            case Op::CmpRxLessRx: flag_ = reg(a) < reg(b); break;
            case Op::CmpRxMoreRx: flag_ = reg(a) > reg(b); break;
            case Op::If:
                if (flag_) break;
                // An If with no target (a == 0) makes a false flag fatal, naming source line b.
                if (a == 0) {
                    char text[64];
                    std::snprintf(text, sizeof text, "Chip not respond!\n(line %u)", b);
                    return error(text);
                }
                // A false flag jumps past slot a.
                next = a + 1;
                break;
            case Op::RegEqu: reg(a) = b, notify(a); break;
            case Op::RegAdd: reg(a) += b, notify(a); break;
            case Op::RegAddReg: reg(a) += reg(b); break;
            case Op::RegSub: reg(a) -= b, notify(a); break;
            case Op::RegSubReg: reg(a) -= reg(b), notify(a); break;
            case Op::RegMul: reg(a) *= b, notify(a); break;
            case Op::RegMulReg: reg(a) *= reg(b), notify(a); break;
            case Op::RegDiv:
                if (b == 0) return error("Divide by 0!");
                reg(a) /= b, notify(a);
                break;
            case Op::RegDivReg:
                if (reg(b) == 0) return error("Divide by 0!");
                reg(a) /= reg(b);
                break;
            case Op::RegRem:
                if (b == 0) return error("Divide by 0!");
                reg(a) %= b, notify(a);
                break;
            case Op::RegRemReg:
                if (reg(b) == 0) return error("Divide by 0!");
                reg(a) %= reg(b), notify(a);
                break;
            case Op::RegXor: reg(a) ^= b; break;
            case Op::RegXorReg: reg(a) ^= reg(b), notify(a); break;
            case Op::RegAnd: reg(a) &= b, notify(a); break;
            case Op::RegAndReg: reg(a) &= reg(b), notify(a); break;
            case Op::RegOr: reg(a) |= b, notify(a); break;
            case Op::RegOrReg: reg(a) |= reg(b), notify(a); break;
            case Op::RegRol: reg(a) = std::rotl(reg(a), static_cast<int>(b & 31)), notify(a); break;
            case Op::RegRolReg:
                reg(a) = std::rotl(reg(a), static_cast<int>(reg(b) & 31)), notify(a);
                break;
            case Op::RegRor: reg(a) = std::rotr(reg(a), static_cast<int>(b & 31)), notify(a); break;
            case Op::RegRorReg:
                reg(a) = std::rotr(reg(a), static_cast<int>(reg(b) & 31)), notify(a);
                break;
            case Op::RegMovReg: reg(a) = reg(b), notify(a); break;
            case Op::RegBitEqu: setBit(reg(packedReg(a)), packedBit(a), b); break;
            case Op::RegBitReg:
                setBit(reg(packedReg(a)), packedBit(a), bitOf(reg(packedReg(b)), packedBit(b)));
                break;
            case Op::GetRegPin:
                setBit(reg(packedReg(a)), packedBit(a), static_cast<std::uint32_t>(pinLevel(b)));
                break;
            case Op::GetRegIPin:
                writeIndexBit(reg(packedReg(a)), static_cast<std::uint32_t>(pinLevel(b)));
                break;
            case Op::RegIAdrI:
                impure_ = true;
                writeIndexBit(reg(packedReg(a)), indexBit(adr));
                break;
            // The bit number comes from the register named above bit 8 of a, masked to 0..31.
            case Op::RxrEqu: setBit(reg(packedReg(a)), reg(a >> 8) & 31u, b); break;
            case Op::GetI:
                // Writing a bit of ADR changes the position, so the pass becomes impure.
                if (bitSource_ == &adr) impure_ = true;
                writeIndexBit(*bitSource_, static_cast<std::uint32_t>(pinLevel(a)));
                break;
            case Op::Call:
                if (callDepth_ >= kHplStackLevels) return error("Call stack overflow!");
                // The frame keeps the return slot and the loop depth that Ret restores.
                calls_[callDepth_++] = {pc + 1, loopDepth_};
                next = b;
                break;
            case Op::AdrAdd:
            case Op::AdrSub:
            case Op::AdrEqu:
            case Op::AdrRx:
                impure_ = true;
                adr = op == Op::AdrAdd   ? adr + a
                      : op == Op::AdrSub ? adr - a
                      : op == Op::AdrEqu ? a + (b << 16)
                                         : reg(a);
                // data is reloaded from the new position after each ADR change.
                data = readSample(adr);
                break;
            case Op::RegData: data = readSample(adr), reg(a) = data; break;
            case Op::DataReg: data = reg(a), writeSample(adr, data); break;
            case Op::DataBus: data = b, writeSample(adr, b); break;
            case Op::RegAdr:
                impure_ = true;
                reg(a) = adr, notify(a);
                break;
            case Op::Print:
                if (const int r = print(in, pc)) return r;
                // Execution continues after the inline text slots, as with GET below.
                next = pc + 1 + a;
                break;
            case Op::Get:
                if (const int r = get(pc)) return r;
                next = pc + 1 + a;
                break;
            // runScript treats kHplRunExit from READ as leaving the READ loop, and END still runs.
            case Op::Exit: return kHplRunExit;
            default: {
                char text[96];
                const std::string_view name = pcodeName(in.op);
                std::snprintf(text, sizeof text, "Not executable: %.*s (P-code %04X)",
                              static_cast<int>(name.size()), name.data(), pc);
                // An op without a case here ends the section with kHplRunNotExecutable, naming the
                // op and its slot.
                return fail(kHplRunNotExecutable, text);
            }
        }
        pc = next;
    }
}

int HplMachine::runScript(int mode, std::uint32_t runStart) {
    beginRun();
    int r = run(kSectionInit, 0);
    // A fatal INIT result ends the script at once, without END.
    if (hplRunFatal(r)) return r;
    if (mode == kSectionRead) {
        // The shortcut is off in debug mode, so every pass can be stepped.
        const bool shortcut = equalRunShortcut && !debugMode;
        // The last position is $SIZE as INIT left it, but never beyond the buffer; the counter
        // is 64 bits so that a last position of 2^32 - 1 cannot wrap.
        const std::uint64_t last = std::min(reg(kRegSize), buffer_.capacity());
        std::array<std::uint32_t, kHplRegisterCount> before{};
        for (std::uint64_t p = runStart; p <= last;) {
            const auto pos = static_cast<std::uint32_t>(p);
            reg(kRegAdr) = pos;
            if (shortcut) {
                if (loadedGeneration_ != program_.generation) load();
                // Reloading first keeps shortcutAllowed_ in step with the current program. The
                // registers are snapshotted and impure_ cleared so that the pass can be judged
                // afterwards.
                before = program_.registers;
                impure_ = false;
            }
            r = run(kSectionRead, pos);
            // A non-fatal result other than OK (such as Exit) ends the READ loop, and END still
            // runs.
            if (r != kHplRunOk) {
                if (hplRunFatal(r)) return r;
                break;
            }
            ++p;
            // A pass that changed no register, wrote nothing and never looked at its position
            // would do the same over every following equal sample: those passes are left out.
            if (shortcut && shortcutAllowed_ && !impure_ && before == program_.registers) {
                const std::uint8_t s = readSample(pos);
                std::uint64_t q = p;
                while (q <= last && readSample(static_cast<std::uint32_t>(q)) == s) ++q;
                if (q > p) {
                    skippedPasses += q - p;
                    reg(kRegAdr) = static_cast<std::uint32_t>(q - 1);
                    p = q;
                }
            }
        }
    } else {
        r = run(mode, 0);
        if (hplRunFatal(r)) return r;
    }
    r = run(kSectionEnd, 0);
    // A non-fatal END result, such as Exit, is reported as OK.
    return hplRunFatal(r) ? r : kHplRunOk;
}

}  // namespace zf
