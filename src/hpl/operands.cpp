#include "hpl/operands.h"

#include <strings.h>

#include "hpl/hpl_program.h"
#include "hpl/source_lines.h"

namespace zf {

namespace {

bool isHex(char c) { return hexDigitValue(c) >= 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
unsigned hexValue(char c) { return static_cast<unsigned>(hexDigitValue(c)); }

// `word` alone or followed by '[' (any letter case).
bool keywordBase(std::string_view token, std::string_view word) {
    // "data[3]" matches DATA, while "DATAX" does not.
    if (token.size() < word.size() || ::strncasecmp(token.data(), word.data(), word.size()) != 0)
        return false;
    return token.size() == word.size() || token[word.size()] == '[';
}

enum class Selectors { IndexOnly, WithRegister };

// Reads the selector that follows an operand's base; false when it is malformed. maxBit is the
// highest fixed bit allowed.
bool readSelector(std::string_view rest, std::uint32_t maxBit, Selectors allowed,
                  HplOperand& op) {
    // No selector: select stays None.
    if (rest.empty()) return true;
    if (rest.front() != '[' || rest.back() != ']') return false;
    const std::string_view inside = rest.substr(1, rest.size() - 2);
    // Rejects "[]" and chains such as "[1][2]".
    if (inside.find(']') != std::string_view::npos || inside.empty()) return false;
    if (inside == "I") {
        op.select = BitSelect::Index;
        return true;
    }
    if (isDigit(inside.front())) {
        const auto n = parseHplNumber(inside);
        // maxBit is 65535 for DATA and ADR and 31 for registers and CONST, so "R1[32]" fails.
        if (!n || *n > 65535 || *n > maxBit) return false;
        op.select = BitSelect::Fixed;
        op.bit = *n;
        return true;
    }
    // "[Rm]" takes one or two hex digits naming a general register, and only after a register
    // base.
    if (allowed == Selectors::WithRegister && inside.front() == 'R' &&
        (inside.size() == 2 || inside.size() == 3)) {
        unsigned m = 0;
        for (std::size_t i = 1; i < inside.size(); ++i) {
            if (!isHex(inside[i])) return false;
            m = m * 16 + hexValue(inside[i]);
        }
        if (m >= kHplGeneralRegisters) return false;
        op.select = BitSelect::Register;
        op.bit = m;
        return true;
    }
    return false;
}

// "R" + hex digit, or "R" + decimal digit + hex digit, then the end or '['. Returns the length of
// the register part, 0 when the token is not of that shape.
std::size_t registerShape(std::string_view t) {
    // "R5" and "RA" give 2, and "R1F" gives 3. "RAF" gives 0 because a three-character number must
    // start with a decimal digit, and "R12x" gives 0 as well.
    if (t.size() < 2 || t[0] != 'R' || !isHex(t[1])) return 0;
    if (t.size() == 2 || t[2] == '[') return 2;
    if (isDigit(t[1]) && isHex(t[2]) && (t.size() == 3 || t[3] == '[')) return 3;
    return 0;
}

}  // namespace

int findPin(const ChannelTable& pins, std::string_view name) {
    // Entries after the first empty name are never searched.
    for (std::size_t i = 0; i < pins.entries.size() && !pins[i].name.empty(); ++i)
        if (pins[i].name == name) return static_cast<int>(i);
    return -1;
}

std::optional<HplOperand> classifyOperand(std::string_view token, const ChannelTable& pins) {
    HplOperand op;
    op.text = token;
    if (keywordBase(token, "DATA")) {
        op.cls = OperandClass::Data;
        if (!readSelector(token.substr(4), 65535, Selectors::IndexOnly, op)) return std::nullopt;
        return op;
    }
    if (keywordBase(token, "ADR")) {
        op.cls = OperandClass::Adr;
        if (!readSelector(token.substr(3), 65535, Selectors::IndexOnly, op)) return std::nullopt;
        return op;
    }
    if (token == "MARK") {
        op.cls = OperandClass::Mark;
        return op;
    }
    if (!token.empty() && token[0] == '$') {
        // An unknown $ name is not rejected here; it goes on to the later checks.
        const int reg = systemRegisterNumber(token.substr(1));
        if (reg >= 0) {
            op.cls = OperandClass::Register;
            op.reg = static_cast<unsigned>(reg);
            return op;
        }
    }
    if (const std::size_t n = registerShape(token)) {
        unsigned reg = 0;
        // The digits are hex: "R2F" gives 0x2F, which the next line tests against the general
        // register count.
        for (std::size_t i = 1; i < n; ++i) reg = reg * 16 + hexValue(token[i]);
        if (reg >= kHplGeneralRegisters) return std::nullopt;
        op.cls = OperandClass::Register;
        op.reg = reg;
        if (!readSelector(token.substr(n), 31, Selectors::WithRegister, op)) return std::nullopt;
        return op;
    }
    if (keywordBase(token, "CONST")) {
        op.cls = OperandClass::Register;
        // CONST becomes register kRegConst and allows only "[n]" up to 31 or "[I]".
        op.reg = kRegConst;
        if (!readSelector(token.substr(5), 31, Selectors::IndexOnly, op)) return std::nullopt;
        return op;
    }
    // A leading digit commits the token to Constant, so a parse failure rejects it instead of
    // making it a name.
    if (!token.empty() && isDigit(token[0])) {
        const auto v = parseHplNumber(token);
        if (!v) return std::nullopt;
        op.cls = OperandClass::Constant;
        op.value = *v;
        return op;
    }
    if (token == "I") {
        op.cls = OperandClass::Index;
        return op;
    }
    if (const int pin = findPin(pins, token); pin >= 0) {
        op.cls = OperandClass::Pin;
        op.pin = static_cast<unsigned>(pin);
        return op;
    }
    // Anything left is a name; this step never fails.
    op.cls = OperandClass::Name;
    return op;
}

}  // namespace zf
