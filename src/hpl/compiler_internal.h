#pragma once
// The compiler's working state, shared by its three parts: the line loop and section headers
// (compiler.cpp), the script header (compiler_header.cpp) and the statements
// (compiler_statements.cpp). Not part of the interface.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hpl/compiler.h"
#include "hpl/operands.h"
#include "hpl/pcode.h"
#include "hpl/source_lines.h"

namespace zf::hplc {

inline constexpr std::size_t kMaxBlocks = 32;
inline constexpr std::size_t kMaxPendingBreaks = 31;
inline constexpr std::size_t kMaxCallArguments = 16;
inline constexpr std::size_t kMaxTextChars = 496;
inline constexpr std::uint32_t kMaxLoopBound = 65535;
inline constexpr unsigned kMaxPinChannel = 31;

// The texts of the named compile errors.
namespace msg {
inline constexpr const char* kAllocation = "Allocation error";
inline constexpr const char* kOverflow = "P-code buffer overflow!";
inline constexpr const char* kNameTooBig = "Section name too big";
inline constexpr const char* kAlreadyDefined = "Section already defined";
inline constexpr const char* kTooManySections = "Too many user sections";
inline constexpr const char* kTooManyFunctions = "Too many user functions";
inline constexpr const char* kRegisterName = "Register use defined name";
inline constexpr const char* kWrongBase = "Wrong BASE decoder name";
inline constexpr const char* kWrongPin = "Wrong pin name";
inline constexpr const char* kTooManyPins = "Too many channels defined";
inline constexpr const char* kLoopEndMissing = "Loop end '}' not found";
inline constexpr const char* kLoopUndefined = "Loop undefined";
inline constexpr const char* kIndexTooLarge = "Loop index too large for use";
inline constexpr const char* kBodyEmpty = "Loop/If body empty";
inline constexpr const char* kIndexWithoutLoop = "Index used without LOOP";
inline constexpr const char* kTooManyBreaks = "Too many BREAKs used";
inline constexpr const char* kBreakWithoutLoop = "LOOP for BREAK not found";
inline constexpr const char* kLoopValueTooBig = "LOOP value too big";
inline constexpr const char* kIndexTypeUndefined = "LOOP index type undefined";
inline constexpr const char* kIndexReadOnly = "LOOP index read only";
}  // namespace msg

// A delimiter that may end a statement: ',' or the end of the token without a delimiter.
inline bool endsStatement(Delim d) {
    return d == Delim::Comma || d == Delim::None || d == Delim::EndOfLine;
}

class Compiler {
public:
    explicit Compiler(HplTarget& target) : t_(target) {}
    // Compiles every line; true when no error was reported.
    bool run(HplLineReader& reader);
    const HplCompileError& error() const { return error_; }

    // --- shared by the parts ---
    bool failed() const { return failed_; }
    void syntaxError() { report(nullptr, false); }
    void namedError(const char* text) { report(text, false); }
    void boxError(const char* text) { report(text, true); }

    HplToken next() { return nextHplToken(line_, pos_); }
    char peekChar() const { return pos_ < line_.size() ? line_[pos_] : '\0'; }
    bool takeChar(char c) {
        if (peekChar() != c || pos_ >= line_.size()) return false;
        ++pos_;
        return true;
    }
    void skipLine() { pos_ = line_.size(); }
    std::string_view restOfLine() const {
        return std::string_view(line_).substr(std::min(pos_, line_.size()));
    }

    // Writes one instruction; false (overflow reported) when 4096 slots are used.
    bool emit(PcodeOp op, std::uint32_t a = 0, std::uint32_t b = 0);
    // Writes the instruction and its inline text.
    bool emitWithText(PcodeOp op, std::uint32_t b, std::string_view text);
    PcodeInstr slot(std::size_t i) const { return readSlot(t_.programArea, i); }
    void patch(std::size_t i, const PcodeInstr& in) { writeSlot(t_.programArea, i, in); }
    std::uint16_t count() const { return t_.program.count; }

    std::optional<HplOperand> classify(std::string_view token) const {
        return classifyOperand(token, t_.channelTable);
    }

private:
    void compileLine();
    void sectionHeader(const HplToken& tok);
    void endPreviousSection();

    // compiler_header.cpp
    void headerStatement(const HplToken& key);
    void headerText(std::string& dst, std::size_t limit);
    void pinDefinition();
    void registerDefinition(unsigned reg);

    // compiler_statements.cpp
    void statement(const HplToken& tok);
    void closeBlock(const HplToken& tok);
    void call(const HplToken& tok, const HplUserFunction& fn);
    void breakStatement(const HplToken& tok);
    void condition(const HplOperand& x);
    void loop(const HplToken& tok);
    void textStatement(const HplToken& tok, bool print);
    bool readText(std::string& text);
    void assignment(const HplOperand& x);
    bool assignTo(const HplOperand& x, const HplOperand& y);
    bool assignData(const HplOperand& x, const HplOperand& y);
    bool assignPin(const HplOperand& x, const HplOperand& y);
    bool assignRegister(const HplOperand& x, const HplOperand& y);
    bool registerOperator(const HplOperand& x, std::string_view rhs);
    bool indexBlockCheck();
    bool openBlock();
    int innermostOp() const;

    void report(const char* text, bool box);

    HplTarget& t_;
    HplCompileError error_;
    bool failed_ = false;
    std::string line_;
    std::size_t pos_ = 0;
    std::uint16_t lineNo_ = 0;
    bool inSection_ = false;  // a section or function header has been read
    std::size_t pinCount_ = 0;
    std::vector<std::uint16_t> blocks_;         // slots of open loops and If blocks
    std::vector<std::uint16_t> pendingBreaks_;  // slots of Breaks waiting for their LoopEnd
};

}  // namespace zf::hplc
