// Statements inside sections and user functions: blocks, calls, EXIT, RETURN, BREAK,
// conditions, loops, PRINT, GET and assignments.
#include <strings.h>

#include <array>

#include "hpl/compiler_internal.h"

namespace zf::hplc {

namespace {

using OC = OperandClass;
using BS = BitSelect;

// The compound operators of register assignments: constant form, register form, and whether a
// constant 0 is refused.
struct RegisterOperator {
    // Matched as a prefix of the right side; the remainder is classified as the operand.
    std::string_view symbol;
    PcodeOp withConstant;
    PcodeOp withRegister;
    // For these operators a constant 0 matches no form and becomes a syntax error.
    bool refusesZero;
};
// registerOperator takes the first entry whose symbol prefixes the right side.
constexpr std::array<RegisterOperator, 10> kOperators = {{
    {"<<", PcodeOp::RegRol, PcodeOp::RegRolReg, true},
    {">>", PcodeOp::RegRor, PcodeOp::RegRorReg, true},
    {"+", PcodeOp::RegAdd, PcodeOp::RegAddReg, false},
    {"-", PcodeOp::RegSub, PcodeOp::RegSubReg, false},
    {"*", PcodeOp::RegMul, PcodeOp::RegMulReg, false},
    {"/", PcodeOp::RegDiv, PcodeOp::RegDivReg, true},
    {"%", PcodeOp::RegRem, PcodeOp::RegRemReg, true},
    {"&", PcodeOp::RegAnd, PcodeOp::RegAndReg, false},
    {"|", PcodeOp::RegOr, PcodeOp::RegOrReg, false},
    {"^", PcodeOp::RegXor, PcodeOp::RegXorReg, false},
}};

// A register with one fixed bit selected.
bool regBit(const HplOperand& o) { return o.cls == OC::Register && o.select == BS::Fixed; }
// A register selected by the loop index.
bool regI(const HplOperand& o) { return o.cls == OC::Register && o.select == BS::Index; }
// DATA selected by the loop index.
bool dataI(const HplOperand& o) { return o.cls == OC::Data && o.select == BS::Index; }

}  // namespace

// The op of the innermost open block's head slot, or -1 when no block is open.
int Compiler::innermostOp() const {
    return blocks_.empty() ? -1 : slot(blocks_.back()).op;
}

// Checked before a block's head is emitted, so a refused block writes nothing; at most kMaxBlocks
// blocks nest.
bool Compiler::openBlock() {
    if (blocks_.size() >= kMaxBlocks) {
        syntaxError();
        return false;
    }
    return true;
}

void Compiler::statement(const HplToken& tok) {
    if (tok.text == "}") return closeBlock(tok);

    const auto x = classify(tok.text);
    if (!x) return syntaxError();
    // Any operand that uses the loop index needs some open block.
    if (x->usesIndex() && blocks_.empty()) return namedError(msg::kIndexWithoutLoop);

    // '_' followed by a defined function's name is a call; other '_' names fall through to the
    // forms below.
    if (tok.text.front() == '_') {
        const int fn = t_.program.findFunction(std::string_view(tok.text).substr(1));
        if (fn >= 0) return call(tok, t_.program.functions[static_cast<std::size_t>(fn)]);
    }
    // EXIT and RETURN match case-sensitively and take no operand.
    if (tok.text == "EXIT" || tok.text == "RETURN") {
        if (!endsStatement(tok.delim)) return syntaxError();
        emit(tok.text == "EXIT" ? PcodeOp::Exit : PcodeOp::Ret);
        return;
    }
    if (tok.text == "BREAK") return breakStatement(tok);
    if (tok.delim == Delim::Cond) return condition(*x);
    const bool opens = tok.delim == Delim::Assign || tok.delim == Delim::Open;
    // LOOP is matched in any case; PRINT and GET only in upper case.
    if (opens && ::strcasecmp(tok.text.c_str(), "LOOP") == 0) return loop(tok);
    if (opens && tok.text == "PRINT") return textStatement(tok, true);
    if (opens && tok.text == "GET") return textStatement(tok, false);
    if (tok.delim == Delim::Assign) return assignment(*x);
    syntaxError();
}

void Compiler::closeBlock(const HplToken& tok) {
    if (blocks_.empty() || !endsStatement(tok.delim)) return syntaxError();
    const std::uint16_t open = blocks_.back();
    // The head is the last slot written, so nothing lies between it and the '}'.
    if (count() == open + 1) return namedError(msg::kBodyEmpty);
    PcodeInstr head = slot(open);
    // An If block is closed by patching its head; no instruction is written for the '}'.
    if (head.code() == PcodeOp::If) {
        // A failed condition goes on at a + 1: the first slot after the block, so a as the last
        // slot written (inline text included).
        head.a = static_cast<std::uint16_t>(count() - 1);
        patch(open, head);
        blocks_.pop_back();
        return;
    }
    // The slot the LoopEnd will take; its a points back at the loop head.
    const std::uint16_t end = count();
    if (!emit(PcodeOp::LoopEnd, open)) return;
    // Walks backwards so erasing an entry does not shift the ones still to visit; Breaks of outer
    // loops have another head in a and stay pending.
    for (std::size_t i = pendingBreaks_.size(); i-- > 0;) {
        PcodeInstr br = slot(pendingBreaks_[i]);
        if (br.a != open) continue;
        br.b = end;
        patch(pendingBreaks_[i], br);
        pendingBreaks_.erase(pendingBreaks_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    blocks_.pop_back();
}

// _name or _name(arg, ...): argument i is loaded into Ri, RA gets the count, then Call.
void Compiler::call(const HplToken& tok, const HplUserFunction& fn) {
    // Example: _f(5,R3) emits RegEqu 0,5, RegMovReg 1,3, RegEqu 0x0A,2, then Call.
    if (tok.delim == Delim::Open) {
        std::uint32_t args = 0;
        for (;;) {
            const HplToken arg = next();
            // An empty argument, as in _f(), or a seventeenth argument is a syntax error.
            if (arg.text.empty() || args >= kMaxCallArguments) return syntaxError();
            const auto op = classify(arg.text);
            if (!op) return syntaxError();
            if (op->isBareData())
                emit(PcodeOp::RegData, args);
            else if (op->cls == OC::Adr && op->bare())
                emit(PcodeOp::RegAdr, args);
            else if (op->isPlainRegister()) {
                // No move is needed when the register is already the argument's own.
                if (op->reg != args) emit(PcodeOp::RegMovReg, args, op->reg);
            } else if (op->cls == OC::Constant)
                emit(PcodeOp::RegEqu, args, op->value);
            else
                return syntaxError();
            ++args;
            if (arg.delim == Delim::Close) break;
            if (arg.delim != Delim::Comma) return syntaxError();
        }
        emit(PcodeOp::RegEqu, 0x0A, args);
        // A ',' after the ')' separates the next statement on the line.
        takeChar(',');
    } else if (!endsStatement(tok.delim)) {
        return syntaxError();
    }
    // b carries the function's start slot, recorded when its header was read.
    emit(PcodeOp::Call, 0, static_cast<std::uint32_t>(fn.start));
}

// BREAK leaves the innermost count or register loop.
void Compiler::breakStatement(const HplToken& tok) {
    if (blocks_.empty() || !endsStatement(tok.delim)) return syntaxError();
    // Searches from the innermost block outward, passing over If blocks and the DATA, ADR and
    // CONST loops.
    for (std::size_t i = blocks_.size(); i-- > 0;) {
        const PcodeOp op = slot(blocks_[i]).code();
        if (op != PcodeOp::Loop && op != PcodeOp::LoopRegReg) continue;
        if (pendingBreaks_.size() >= kMaxPendingBreaks) return namedError(msg::kTooManyBreaks);
        const std::uint16_t at = count();
        // The Break's a names its loop's head; b is filled in when that loop closes, and the Break
        // is recorded only if it was written.
        if (emit(PcodeOp::Break, blocks_[i])) pendingBreaks_.push_back(at);
        return;
    }
    namedError(msg::kBreakWithoutLoop);
}

// X ? [!<>] Y, then '{' opens a conditional block, else an assertion.
void Compiler::condition(const HplOperand& x) {
    // code: 0 equal, 1 '!', 2 '<', 3 '>'.
    std::uint32_t code = 0;
    if (takeChar('!'))
        code = 1;
    else if (takeChar('<'))
        code = 2;
    else if (takeChar('>'))
        code = 3;
    const HplToken yt = next();
    const auto y = classify(yt.text);
    if (!y) return syntaxError();

    if (x.cls == OC::Pin && y->isBitValue()) {
        // For bit operands the test and the bit merge into one number: ?!1 gives 1 ^ 1 = 0, ?1
        // gives 1.
        emit(PcodeOp::CmpPin, x.pin, code ^ y->value);
    } else if (x.cls == OC::Register && x.select == BS::Fixed && y->isBitValue()) {
        emit(PcodeOp::CmpRegBit, x.packedBit(), code ^ y->value);
    } else if (x.cls == OC::Register && x.select == BS::Index && y->isBitValue()) {
        emit(PcodeOp::CmpRegI, x.reg, code ^ y->value);
    } else if (x.isPlainRegister() && y->cls == OC::Constant) {
        // Indexed by code, so the order follows the code values above.
        static constexpr PcodeOp ops[] = {PcodeOp::CmpReg, PcodeOp::CmpNReg, PcodeOp::CmpRxLess,
                                          PcodeOp::CmpRxMore};
        emit(ops[code], x.reg, y->value);
    } else if (x.isPlainRegister() && y->isPlainRegister()) {
        static constexpr PcodeOp ops[] = {PcodeOp::CmpRxRx, PcodeOp::CmpRxNRx,
                                          PcodeOp::CmpRxLessRx, PcodeOp::CmpRxMoreRx};
        emit(ops[code], x.reg, y->reg);
    } else {
        return syntaxError();
    }
    if (failed_) return;

    // A '{' right after Y opens a block; its If gets its a when the block closes, and pos_ steps
    // over the '{'.
    if (yt.delim == Delim::None && peekChar() == '{') {
        if (!openBlock()) return;
        const std::uint16_t at = count();
        if (!emit(PcodeOp::If)) return;
        blocks_.push_back(at);
        ++pos_;
        return;
    }
    if (!endsStatement(yt.delim)) return syntaxError();
    // Without a block the If carries the source line number in b.
    emit(PcodeOp::If, 0, lineNo_);
}

// LOOP(n), LOOP(x,y), LOOP(Rn), LOOP(Rn,Rm), LOOP=(...), LOOP=DATA(x,y), LOOP=ADR(x,y),
// LOOP=CONST(x,y). The body starts after the next '{' on the line, or on the next line.
void Compiler::loop(const HplToken& tok) {
    PcodeOp prefixed = PcodeOp::Nop;  // Nop: the count or register form
    if (tok.delim == Delim::Assign) {
        // The prefixes match case-sensitively, and each skip includes the '('.
        const std::string_view rest = restOfLine();
        if (rest.starts_with("(")) {
            pos_ += 1;
        } else if (rest.starts_with("DATA(")) {
            prefixed = PcodeOp::LoopData;
            pos_ += 5;
        } else if (rest.starts_with("ADR(")) {
            prefixed = PcodeOp::LoopAdr;
            pos_ += 4;
        } else if (rest.starts_with("CONST(")) {
            prefixed = PcodeOp::LoopConst;
            pos_ += 6;
        } else {
            return syntaxError();
        }
    }
    const HplToken xt = next();
    const auto x = classify(xt.text);
    if (!x) return syntaxError();
    std::optional<HplOperand> y;
    if (xt.delim == Delim::Comma) {
        const HplToken yt = next();
        y = classify(yt.text);
        if (!y || yt.delim != Delim::Close) return syntaxError();
    } else if (xt.delim != Delim::Close) {
        return syntaxError();
    }
    // Checked once both bounds are read, before any instruction is written.
    if (!openBlock()) return;

    PcodeOp op;
    std::uint32_t a = 0, b = 0;
    if (prefixed != PcodeOp::Nop) {
        // The one-bound prefixed forms have no second bound to give the loop: refused.
        if (x->cls != OC::Constant || !y || y->cls != OC::Constant) return syntaxError();
        if (x->value > kMaxLoopBound) return namedError(msg::kLoopValueTooBig);
        op = prefixed;
        a = x->value;
        b = y->value;
    } else if (x->cls == OC::Constant) {
        if (y && y->cls != OC::Constant) return syntaxError();
        if (y && x->value > kMaxLoopBound) return namedError(msg::kLoopValueTooBig);
        op = PcodeOp::Loop;
        // LOOP(n) runs over 0 to n - 1: LOOP(8) gives a = 0, b = 7.
        a = y ? x->value : 0;
        b = y ? y->value : x->value - 1;
    } else if (x->isPlainRegister()) {
        if (y && !y->isPlainRegister()) return syntaxError();
        op = PcodeOp::LoopRegReg;
        a = x->reg;
        // With one register, 0xFFFF in b stands where a second register number would be.
        b = y ? y->reg : 0xFFFF;
    } else {
        return syntaxError();
    }
    const std::uint16_t at = count();
    if (!emit(op, a, b)) return;
    blocks_.push_back(at);
    // The body starts after the next '{' on this line; without one the rest of the line is skipped
    // and the body starts on the next line.
    const std::size_t brace = std::string_view(line_).find('{', pos_);
    pos_ = brace == std::string_view::npos ? line_.size() : brace + 1;
}

// The text of PRINT and GET, after the '(': up to the first ')' outside quotes, at most 496
// characters. false for an unbalanced quote.
bool Compiler::readText(std::string& text) {
    bool quoted = false;
    // Quotes are kept in the text; reaching kMaxTextChars ends the read with true.
    while (pos_ < line_.size() && text.size() < kMaxTextChars) {
        const char c = line_[pos_];
        if (c == '"') quoted = !quoted;
        if (c == ')' && !quoted) {
            ++pos_;
            return true;
        }
        text.push_back(c);
        ++pos_;
    }
    // Fails only when the line ends with a quote still open.
    return !(quoted && pos_ >= line_.size());
}

void Compiler::textStatement(const HplToken& tok, bool print) {
    std::uint32_t type = 0;
    // PRINT may carry one type letter from IEASLR right after it; its character code goes into b.
    if (print && peekChar() != '\0' && std::string_view("IEASLR").find(peekChar()) != std::string_view::npos)
        type = static_cast<unsigned char>(line_[pos_++]);
    // After PRINT= and for GET a '(' must follow.
    if ((tok.delim == Delim::Assign || !print) && !takeChar('(')) return syntaxError();
    std::string text;
    if (!readText(text)) return syntaxError();
    // An empty text emits nothing and drops the rest of the line.
    if (text.empty()) return skipLine();
    if (!emitWithText(print ? PcodeOp::Print : PcodeOp::Get, type, text)) return;
    takeChar(',');
}

// Forms with Rn[I] need an open block; a loop's bounds (or register numbers) must be bits.
bool Compiler::indexBlockCheck() {
    if (blocks_.empty()) {
        namedError(msg::kLoopUndefined);
        return false;
    }
    const PcodeInstr head = slot(blocks_.back());
    // Bounds or register numbers above 31 cannot select a bit, e.g. LOOP(0,40); If heads are not
    // checked.
    if (head.code() != PcodeOp::If && (head.a > 31 || head.b > 31)) {
        namedError(msg::kIndexTooLarge);
        return false;
    }
    return true;
}

// True whenever the right side begins with an operator symbol, even when an error was reported, so
// assignment tries no other form.
bool Compiler::registerOperator(const HplOperand& x, std::string_view rhs) {
    for (const RegisterOperator& o : kOperators) {
        if (!rhs.starts_with(o.symbol)) continue;
        const auto y = classify(rhs.substr(o.symbol.size()));
        if (y && y->cls == OC::Constant && !(o.refusesZero && y->value == 0))
            emit(o.withConstant, x.reg, y->value);
        else if (y && y->isPlainRegister())
            emit(o.withRegister, x.reg, y->reg);
        else
            syntaxError();
        return true;
    }
    return false;
}

void Compiler::assignment(const HplOperand& x) {
    const HplToken yt = next();
    if (!endsStatement(yt.delim) || yt.text.empty()) return syntaxError();
    const std::string_view rhs = yt.text;

    // Compound forms first: their right side is not an operand of its own.
    if (x.isPlainRegister() && registerOperator(x, rhs)) return;
    // ADR=+n and ADR=-n keep only the low 16 bits of n.
    if (x.cls == OC::Adr && x.bare() && (rhs.front() == '+' || rhs.front() == '-')) {
        const auto v = classify(rhs.substr(1));
        if (!v || v->cls != OC::Constant) return syntaxError();
        emit(rhs.front() == '+' ? PcodeOp::AdrAdd : PcodeOp::AdrSub, v->value & 0xFFFF);
        return;
    }

    const auto y = classify(rhs);
    if (!y) return syntaxError();
    if (y->usesIndex() && blocks_.empty()) return namedError(msg::kIndexWithoutLoop);
    const bool regIndex = regI(x) || regI(*y);
    if (regIndex && !indexBlockCheck()) return;
    // A form refused with a named error is not overwritten by a syntax error.
    if (!assignTo(x, *y) && !failed()) syntaxError();
}

// One plain assignment x=y by the kind of its target. False when no instruction has that form.
bool Compiler::assignTo(const HplOperand& x, const HplOperand& y) {
    switch (x.cls) {
    case OC::Adr:
        if (!x.bare()) return false;
        // The constant is split into 16-bit halves: 0x12345 gives a = 0x2345, b = 0x1.
        if (y.cls == OC::Constant) return emit(PcodeOp::AdrEqu, y.value & 0xFFFF, y.value >> 16);
        if (y.isPlainRegister()) return emit(PcodeOp::AdrRx, y.reg);
        return false;
    case OC::Data: return assignData(x, y);
    case OC::Mark: return y.isPlainRegister() && emit(PcodeOp::MarkReg, y.reg);
    case OC::Pin: return assignPin(x, y);
    // Inside a LoopAdr or LoopConst block the index cannot be written.
    case OC::Index: {
        const int inner = innermostOp();
        if (inner == static_cast<int>(PcodeOp::LoopAdr) ||
            inner == static_cast<int>(PcodeOp::LoopConst)) {
            namedError(msg::kIndexReadOnly);
            return false;
        }
        return y.cls == OC::Pin && emit(PcodeOp::GetI, y.pin);
    }
    case OC::Register: return assignRegister(x, y);
    case OC::Name:
        if (x.text != "P") return false;
        // A constant delay of 0 matches no form and becomes a syntax error.
        if (y.cls == OC::Constant && y.value != 0) return emit(PcodeOp::msDelay, 0, y.value);
        return y.isPlainRegister() && emit(PcodeOp::mksDelay, y.reg);
    default: return false;
    }
}

bool Compiler::assignData(const HplOperand& x, const HplOperand& y) {
    if (x.bare()) {
        if (y.isPlainRegister()) return emit(PcodeOp::DataReg, y.reg);
        if (y.cls == OC::Constant) return emit(PcodeOp::DataBus, 0, y.value);
    } else if (x.select == BS::Fixed) {
        // The target bit number goes in a, the source in b.
        if (y.isBitValue()) return emit(PcodeOp::DataBitEqu, x.bit, y.value);
        if (y.cls == OC::Pin) return emit(PcodeOp::DataBitPini, x.bit, y.pin);
        if (regBit(y)) return emit(PcodeOp::DataBitReg, x.bit, y.packedBit());
    } else if (x.select == BS::Index) {
        if (y.cls == OC::Pin) return emit(PcodeOp::DataIPini, y.pin);
        if (regI(y)) return emit(PcodeOp::DataIRegI, y.reg);
    }
    return false;
}

bool Compiler::assignPin(const HplOperand& x, const HplOperand& y) {
    if (regBit(y)) return emit(PcodeOp::SetPinReg, x.pin, y.packedBit());
    if (regI(y)) return emit(PcodeOp::SetPinRegI, x.pin, y.reg);
    if (y.isBitValue()) return emit(PcodeOp::SetPin, x.pin, y.value);
    if (y.cls != OC::Index) return false;
    // Pin = index is refused when the innermost block is a plain count loop.
    if (innermostOp() == static_cast<int>(PcodeOp::Loop)) {
        namedError(msg::kIndexTypeUndefined);
        return false;
    }
    return emit(PcodeOp::SetPinI, x.pin);
}

bool Compiler::assignRegister(const HplOperand& x, const HplOperand& y) {
    switch (x.select) {
        case BS::Fixed:
            if (y.isBitValue()) return emit(PcodeOp::RegBitEqu, x.packedBit(), y.value);
            if (y.cls == OC::Pin) return emit(PcodeOp::GetRegPin, x.packedBit(), y.pin);
            return regBit(y) && emit(PcodeOp::RegBitReg, x.packedBit(), y.packedBit());
        case BS::Index:
            if (y.cls == OC::Pin) return emit(PcodeOp::GetRegIPin, x.reg, y.pin);
            if (dataI(y)) return emit(PcodeOp::RegIDataI, x.reg);
            return y.cls == OC::Adr && y.select == BS::Index && emit(PcodeOp::RegIAdrI, x.reg);
        case BS::Register: {
            // The bit field goes above the register number: bit 3 of register 2 gives 0x302.
            const std::uint32_t rxr = x.bit << 8 | x.reg;
            if (y.isBitValue()) return emit(PcodeOp::RxrEqu, rxr, y.value);
            return dataI(y) && emit(PcodeOp::RxrDataI, rxr);
        }
        default:
            // A plain register target: DATA, ADR, MARK, a constant or another register.
            if (y.isBareData()) return emit(PcodeOp::RegData, x.reg);
            if (y.cls == OC::Adr && y.bare()) return emit(PcodeOp::RegAdr, x.reg);
            if (y.cls == OC::Mark) return emit(PcodeOp::RegMark, x.reg);
            if (y.cls == OC::Constant) return emit(PcodeOp::RegEqu, x.reg, y.value);
            return y.isPlainRegister() && emit(PcodeOp::RegMovReg, x.reg, y.reg);
    }
}

}  // namespace zf::hplc
