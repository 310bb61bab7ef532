/*
 * Compiles an HPL script into P-code slots and tables held by an HplTarget. All of HplCompile,
 * hplCompileFile, hplCompileStream and hplCompileText end in compileFrom, except for file errors,
 * which skip compiling. compileFrom resets the target, runs a Compiler over a line reader and
 * resets again on failure. Compiler::run hands each prepared line to compileLine, which sends
 * every token to a section header, a header statement or a section statement. emit and
 * emitWithText append instructions and note each slot's source line, and report keeps only the
 * first error, after which every step stops.
 */
#include "hpl/compiler.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "base/data_dir.h"
#include "base/path_utils.h"
#include "hpl/compiler_internal.h"
#include "hpl/hpx_reader.h"

namespace zf {

namespace hplc {

// Only the first error is kept: once failed_ is set, later reports return at once. Moving pos_ to
// the end of the line means no further token of it is read.
void Compiler::report(const char* text, bool box) {
    if (failed_) return;
    failed_ = true;
    error_.result = kHplCompileError;
    error_.line = lineNo_;
    error_.message = text ? text : "";
    error_.sourceLine = line_;
    error_.errorBox = box;
    skipLine();
}

// Appends at slot count. slotLines gains one entry per slot written, so slotLines[i] stays the
// source line of slot i.
bool Compiler::emit(PcodeOp op, std::uint32_t a, std::uint32_t b) {
    if (failed_) return false;
    HplProgram& p = t_.program;
    // With count at kPcodeSlots the area is full: nothing is written and the overflow goes to an
    // error box.
    if (p.count >= kPcodeSlots) {
        boxError(msg::kOverflow);
        return false;
    }
    writeSlot(t_.programArea, p.count, makeInstr(op, a, b));
    p.slotLines.push_back(lineNo_);
    ++p.count;
    return true;
}

// The instruction's a field holds the number of text slots that follow it, so the text can be
// stepped over as a unit.
bool Compiler::emitWithText(PcodeOp op, std::uint32_t b, std::string_view text) {
    const std::size_t slots = textSlots(text.size());
    if (failed_) return false;
    // The text is written only while count + slots stays below 4096 once its instruction is in.
    if (count() + 1u + slots >= kPcodeSlots) {
        boxError(msg::kOverflow);
        return false;
    }
    // emit has already advanced count past the instruction, so bytes below addresses the first
    // slot after it.
    if (!emit(op, static_cast<std::uint32_t>(slots), b)) return false;
    HplProgram& p = t_.program;
    std::uint8_t* bytes = t_.programArea.data() + std::size_t{p.count} * kPcodeSlotBytes;
    // Zero-filling the whole slot range before copying leaves every byte after the text zero.
    std::fill_n(bytes, slots * kPcodeSlotBytes, std::uint8_t{0});
    std::copy(text.begin(), text.end(), bytes);
    // Each text slot is charged to the current line, like the instruction before it.
    p.slotLines.insert(p.slotLines.end(), slots, lineNo_);
    p.count = static_cast<std::uint16_t>(p.count + slots);
    return true;
}

bool Compiler::run(HplLineReader& reader) {
    // The area must hold all kPcodeSlots slots before anything is compiled.
    if (t_.programArea.size() < kPcodeSlots * kPcodeSlotBytes) {
        boxError(msg::kAllocation);
        return false;
    }
    // lineNo_ counts every line read, including those that preparation leaves empty, so error line
    // numbers match the script.
    while (!failed_ && reader.next(line_)) {
        ++lineNo_;
        prepareHplLine(line_);
        if (line_.empty()) continue;
        compileLine();
    }
    if (failed_) return false;
    // The last section or function gets the same closing Nop that endPreviousSection gives the
    // others when a new header starts.
    if (inSection_) emit(PcodeOp::Nop);
    // A loop or If block still open at end of input has no '}' and fails the compile.
    if (!failed_ && !blocks_.empty()) namedError(msg::kLoopEndMissing);
    return !failed_;
}

// Statements joined by ',' on one line are compiled in turn, because each handler leaves pos_ just
// after what it consumed.
void Compiler::compileLine() {
    pos_ = 0;
    while (!failed_) {
        const HplToken tok = next();
        if (tok.text.empty()) {
            // An empty token is accepted only at end of line; for example a stray ',' with nothing
            // before it is a syntax error.
            if (tok.delim != Delim::EndOfLine) syntaxError();
            return;
        }
        // Before the first header every statement is a header key; after it, a section statement.
        if (tok.text.front() == '[')
            sectionHeader(tok);
        else if (!inSection_)
            headerStatement(tok);
        else
            statement(tok);
    }
}

void Compiler::endPreviousSection() {
    // No Nop is written before the first header; each later one separates two sections, so a new
    // start is never the previous section's last slot.
    if (inSection_) emit(PcodeOp::Nop);
    inSection_ = true;
}

void Compiler::sectionHeader(const HplToken& tok) {
    // The name is the text after '[' up to ']', quotes dropped: ["Read"] gives Read.
    std::string name;
    for (std::size_t i = 1; i < tok.text.size() && tok.text[i] != ']'; ++i)
        if (tok.text[i] != '"') name.push_back(tok.text[i]);
    if (!blocks_.empty()) return namedError(msg::kLoopEndMissing);
    if (!endsStatement(tok.delim)) return syntaxError();
    if (name.size() > kHplNameChars) return namedError(msg::kNameTooBig);
    if (name.empty() || name == "_") return syntaxError();
    HplProgram& p = t_.program;

    // A leading '_' defines a user function: [_crc] records crc starting at the current count.
    if (name.front() == '_') {
        const std::string fn = name.substr(1);
        if (p.findFunction(fn) >= 0) return namedError(msg::kAlreadyDefined);
        if (p.functions.size() >= kHplMaxFunctions) return namedError(msg::kTooManyFunctions);
        endPreviousSection();
        // endPreviousSection can fail with an overflow; then no section or function is recorded.
        if (failed_) return;
        p.functions.push_back(HplUserFunction{fn, p.count});
        return;
    }
    // Fixed sections sit at indices 1 up to kHplFirstUserSection - 1 and are matched by name;
    // index 0 is never matched.
    for (int i = 1; i < kHplFirstUserSection; ++i) {
        if (fixedSectionName(i) != name) continue;
        if (p.sections[i].start != kNoCode) return namedError(msg::kAlreadyDefined);
        endPreviousSection();
        if (failed_) return;
        p.sections[i].name = name;
        p.sections[i].start = p.count;
        return;
    }
    // The scan keeps going after the first free entry so that a duplicate name anywhere among the
    // user sections is still found.
    int free = -1;
    for (int i = kHplFirstUserSection; i < kHplSectionCount; ++i) {
        if (p.sections[i].start == kNoCode) {
            if (free < 0) free = i;
        } else if (p.sections[i].name == name) {
            return namedError(msg::kAlreadyDefined);
        }
    }
    if (free < 0) return namedError(msg::kTooManySections);
    endPreviousSection();
    if (failed_) return;
    p.sections[free].name = name;
    p.sections[free].start = p.count;
}

}  // namespace hplc

std::string HplCompileError::text() const {
    char head[40];
    std::snprintf(head, sizeof head, "Error at line %u:", static_cast<unsigned>(line));
    return message.empty() ? std::string(head) : std::string(head) + "\n" + message;
}

void hplReset(HplTarget& target) {
    HplProgram& p = target.program;
    // The failure flag, the registers and the generation survive the reset; all else goes back to
    // HplProgram's defaults.
    const bool failed = p.lastCompileFailed;
    const auto system = p.registers;
    const std::uint32_t generation = p.generation;
    // The compiler writes no slot at or beyond its count, so the area past the count is still
    // zero: clearing the used slots leaves all of it zero without touching untouched pages.
    const std::size_t written = std::size_t{p.count} * kPcodeSlotBytes;
    p = HplProgram{};
    // Each reset raises the generation by one, so every compile changes it.
    p.generation = generation + 1;
    // Only the system registers, from kHplGeneralRegisters up, keep their values.
    for (unsigned r = kHplGeneralRegisters; r < kHplRegisterCount; ++r) p.registers[r] = system[r];
    p.lastCompileFailed = failed;
    // The min keeps the clear inside an area shorter than count slots.
    const std::size_t used = std::min(target.programArea.size(), written);
    std::fill_n(target.programArea.begin(), used, std::uint8_t{0});
    target.channelTable = ChannelTable{};
    target.baseDecoder = 0;
}

namespace {

int compileFrom(HplTarget& target, HplLineReader& reader, HplCompileError* error) {
    // The target is reset before compiling and again after a failure, so a failed compile leaves
    // no partial program.
    hplReset(target);
    hplc::Compiler compiler(target);
    const bool ok = compiler.run(reader);
    if (!ok) hplReset(target);
    // Set after the second reset, which itself only carries the old flag over.
    target.program.lastCompileFailed = !ok;
    // On success the copied error keeps its default result, kHplCompiled.
    if (error) *error = compiler.error();
    return ok ? kHplCompiled : kHplCompileError;
}

}  // namespace

int hplCompileText(HplTarget& target, std::string_view text, HplCompileError* error) {
    HplLineReader reader(text);
    return compileFrom(target, reader, error);
}

int hplCompileStream(HplTarget& target, std::istream& in, HplCompileError* error) {
    HplLineReader reader(in);
    return compileFrom(target, reader, error);
}

namespace {

// Resets the target and marks the compile failed without reading any script; the error is rebuilt
// from scratch so no line or message from earlier remains.
int fileError(HplTarget& target, const std::string& path, HplCompileError* error,
              std::string reason = {}) {
    hplReset(target);
    target.program.lastCompileFailed = true;
    if (error) {
        *error = HplCompileError{};
        error->result = kHplFileError;
        error->fileName = path;
        error->reason = std::move(reason);
    }
    return kHplFileError;
}

}  // namespace

int hplCompileFile(HplTarget& target, const std::string& path, HplCompileError* error,
                   const Profile* profile) {
    std::string ext = extensionOf(path);
    // ASCII lowercasing lets "HPX" or "Hpx" select the enciphered path.
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (ext == "hpx") {
        const HpxText plain = readHpxFile(path, profile);
        if (!plain.ok) return fileError(target, path, error, plain.reason);
        HplLineReader reader(plain.lines);
        return compileFrom(target, reader, error);
    }
    struct stat st {};
    // Missing paths and entries that are not regular files, such as directories, fail before any
    // open.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fileError(target, path, error);
    std::ifstream in(path, std::ios::binary);
    if (!in) return fileError(target, path, error);
    return hplCompileStream(target, in, error);
}

std::optional<std::string> findHplScript(const std::string& dataDir, std::string_view fileName) {
    // The data directory is tried before the share directory; a base without the HPL directory is
    // skipped.
    for (const std::string& base : {dataDir, std::string(ZFTOOL_SHARE_DIR)}) {
        const auto dir = findEntryIn(base, kHplDirectory, true);
        if (!dir) continue;
        if (auto file = findEntryIn(*dir, fileName)) return file;
    }
    return std::nullopt;
}

int HplCompile(HplTarget& target, const std::string& dataDir, std::string_view fileName,
               HplCompileError* error, const Profile* profile) {
    const auto path = findHplScript(dataDir, fileName);
    // When no script is found, the error names the file as given.
    if (!path) return fileError(target, std::string(fileName), error);
    return hplCompileFile(target, *path, error, profile);
}

}  // namespace zf
