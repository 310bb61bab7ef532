#pragma once
// The HPL compiler: one script file in, P-code and tables out.
//
// A compile resets everything compiled before, reads the script line by line, handles the
// header (INFO, INFOFILE, DUMPVIEW, BASE, CDELAY, PIN, register definitions) and the section
// headers here, and hands every statement inside a section or function to the statement
// compiler (compiler_statements.cpp). It stops at the first error. Results: 0 compiled,
// 1 compile error (described in HplCompileError), 10 the file cannot be read.
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decoders/decoder_run.h"
#include "hpl/hpl_program.h"

namespace zf {

class Profile;
struct SettingsRecord;

inline constexpr int kHplCompiled = 0;
inline constexpr int kHplCompileError = 1;
inline constexpr int kHplFileError = 10;

// The directory, inside the data directory and the installed share folder, that holds scripts.
inline constexpr std::string_view kHplDirectory = "HPL";

struct HplCompileError {
    int result = kHplCompiled;
    std::uint16_t line = 0;   // the line counter when the error was found
    std::string message;      // a named message; empty for a plain syntax error
    std::string sourceLine;   // the prepared line the error was found on
    // The two errors that are shown in a plain error box rather than the compile error dialog
    // ("Allocation error", "P-code buffer overflow!").
    bool errorBox = false;
    std::string fileName;     // result 10: the file that could not be read
    std::string reason;       // result 10 of an enciphered script: why it could not be read

    // "Error at line %u:" or "Error at line %u:\n%s".
    std::string text() const;
};

// What a compile writes: the program area (its first 4096 slots), the program's tables, the
// decoder channel table (PIN), the BASE decoder and the settings field decoderDumpView.
struct HplTarget {
    std::span<std::uint8_t> programArea;
    HplProgram& program;
    ChannelTable& channelTable;
    int& baseDecoder;
    SettingsRecord& settings;
};

// The target of a workbench-like owner (members programArea, hplProgram, decoders, settings).
template <typename Bench>
HplTarget hplTarget(Bench& bench) {
    return HplTarget{bench.programArea, bench.hplProgram, bench.decoders.channelTable,
                     bench.decoders.baseDecoder, bench.settings};
}

// Clears everything compiled: section addresses and user section names, user functions,
// register definitions and the general register values (not the system registers), the
// P-code and its count, the channel table, INFO, INFOFILE, CDELAY and BASE.
void hplReset(HplTarget& target);

// Compiles script text; on failure the tables are reset and *error (when given) says why.
int hplCompileText(HplTarget& target, std::string_view text, HplCompileError* error = nullptr);
int hplCompileStream(HplTarget& target, std::istream& in, HplCompileError* error = nullptr);
// Compiles the file at path; 10 when it cannot be read. A name ending in .hpx (any case) is an
// enciphered script (hpx_reader.h), deciphered with the key of the profile's [HPX] section
// (the built-in key without a profile); it gives 10 also when its header or body is short or
// wrong, a line is too long or the profile's key is malformed.
int hplCompileFile(HplTarget& target, const std::string& path, HplCompileError* error = nullptr,
                   const Profile* profile = nullptr);

// A script by file name: in the HPL directory of the data directory, then of the installed share
// folder; each time the name as written, then any case-insensitive match.
std::optional<std::string> findHplScript(const std::string& dataDir, std::string_view fileName);

// The catalogue's way in: the script named by an entry, looked up as findHplScript does.
int HplCompile(HplTarget& target, const std::string& dataDir, std::string_view fileName,
               HplCompileError* error = nullptr, const Profile* profile = nullptr);

}  // namespace zf
