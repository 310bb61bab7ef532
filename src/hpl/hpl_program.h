#pragma once
// Everything a compiled HPL script leaves behind besides its P-code (which lives in the
// Workbench's program area): the section and user function tables, the register definitions,
// the register values, the script context, and the source line of every slot.
//
// One script is loaded at a time. The compiler fills these tables; the interpreter and the
// debugger read them; hplReset clears them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hpl/pcode.h"

namespace zf {

// Section indexes: 0 is the script header (no code), 1..8 the fixed sections, 9..24 the user
// sections in order of definition.
inline constexpr int kHplSectionCount = 25;
inline constexpr int kHplFirstUserSection = 9;
inline constexpr int kHplUserSections = 16;
// A section name that names no section, and a slot that belongs to none.
inline constexpr int kHplSectionUndefined = -1;
inline constexpr std::string_view kHplUndefinedName = "undefined";
inline constexpr std::int32_t kNoCode = -1;

inline constexpr std::size_t kHplMaxFunctions = 100;
inline constexpr std::size_t kHplNameChars = 20;        // section or function header name
inline constexpr std::size_t kHplRegisterNameChars = 15;
inline constexpr std::size_t kHplDescriptionChars = 512;
inline constexpr std::size_t kHplInfoChars = 496;
inline constexpr std::size_t kHplInfoFileChars = 240;
inline constexpr std::size_t kHplPinNameChars = 31;
inline constexpr std::size_t kHplMaxPins = 7;

// The fixed sections' names, index 1..8 (index 0 is empty: the header).
std::string_view fixedSectionName(int index);

// Register numbers: R0..R1F are 0x00..0x1F; the system registers follow.
inline constexpr unsigned kHplGeneralRegisters = 32;
inline constexpr unsigned kHplRegisterCount = 41;
enum HplSystemRegister : std::uint8_t {
    kRegSize = 0x20,
    kRegMaxSize = 0x21,
    kRegFreq = 0x22,
    kRegDump = 0x23,
    kRegAdr = 0x24,
    kRegChns = 0x25,
    kRegValue = 0x26,
    kRegDecodeView = 0x27,
    kRegConst = 0x28,  // also what the operand keyword CONST names
};
// "SIZE" for 0x20 ... "CONST" for 0x28; empty for other numbers.
std::string_view systemRegisterName(unsigned reg);
// The register a system register name stands for (exact case), or -1.
int systemRegisterNumber(std::string_view name);
// "R1F" for a general register, "$SIZE" for a system register.
std::string registerText(unsigned reg);

struct HplSection {
    std::string name;              // fixed name, or the user section's name
    std::int32_t start = kNoCode;  // first slot, kNoCode: not defined
};

struct HplUserFunction {
    std::string name;  // without the leading '_'
    std::int32_t start = kNoCode;
};

struct HplRegisterDefinition {
    std::string name;  // display name; empty: not defined
    char format = 'H';
    std::uint8_t width = 1;  // 1..32
    std::string description;
};

struct ScriptContext {
    std::string info;      // INFO=
    std::string infoFile;  // INFOFILE=
    std::uint32_t cdelay = 0;
};

struct HplProgram {
    std::array<HplSection, kHplSectionCount> sections{};
    std::vector<HplUserFunction> functions;  // at most kHplMaxFunctions
    std::array<HplRegisterDefinition, kHplGeneralRegisters> registerDefinitions{};
    unsigned registerDefinitionCount = 0;  // definitions made
    std::array<std::uint32_t, kHplRegisterCount> registers{};
    ScriptContext context;
    std::uint16_t count = 0;              // slots written, inline text included
    std::vector<std::uint16_t> slotLines; // source line of each written slot
    bool lastCompileFailed = false;       // a run then does nothing (result 9)
    // Changes whenever the P-code may have changed (every reset), so whoever keeps a decoded
    // copy of it knows when to read it again.
    std::uint32_t generation = 0;

    // The section index of a name (fixed names exact case, then user sections), or
    // kHplSectionUndefined.
    int findSection(std::string_view name) const;
    // The name of section `index`; "undefined" for an index outside the table.
    std::string_view sectionName(int index) const;
    bool hasSection(int index) const {
        return index >= 0 && index < kHplSectionCount && sections[index].start != kNoCode;
    }
    // Index of the user function, or -1.
    int findFunction(std::string_view name) const;
    // The section or function that slot belongs to: "READ", "_send", or "undefined".
    std::string ownerOfSlot(std::size_t slot) const;
};

}  // namespace zf
