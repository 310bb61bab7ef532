/*
 * Maps section indexes and register numbers to their names and back, and lets a compiled program
 * name its sections and functions and find which one a slot lies in. Both name tables are indexed
 * by offset: section index directly, system register by its distance from kHplGeneralRegisters.
 */
#include "hpl/hpl_program.h"

#include <cstdio>

namespace zf {

namespace {

// Index 0 is the header's empty name, so the array index equals the section index; findSection
// starts at 1, so an empty name never finds the header.
constexpr std::array<std::string_view, kHplFirstUserSection> kFixedNames = {
    "", "INIT", "READ", "WRITE", "WRITEINIT", "WRITEEND", "READBLOCK", "END", "SETUP"};

// kSystemNames[i] names register kHplGeneralRegisters + i, for example "ADR" at index 4 is 0x24.
constexpr std::array<std::string_view, kHplRegisterCount - kHplGeneralRegisters> kSystemNames = {
    "SIZE", "MAXSIZE", "FREQ", "DUMP", "ADR", "CHNS", "VALUE", "DECODEVIEW", "CONST"};

}  // namespace

std::string_view fixedSectionName(int index) {
    return index >= 0 && index < kHplFirstUserSection ? kFixedNames[index] : std::string_view();
}

std::string_view systemRegisterName(unsigned reg) {
    return reg >= kHplGeneralRegisters && reg < kHplRegisterCount
               ? kSystemNames[reg - kHplGeneralRegisters]
               : std::string_view();
}

int systemRegisterNumber(std::string_view name) {
    for (unsigned i = 0; i < kSystemNames.size(); ++i)
        if (kSystemNames[i] == name) return static_cast<int>(kHplGeneralRegisters + i);
    return -1;
}

std::string registerText(unsigned reg) {
    if (reg >= kHplGeneralRegisters && reg < kHplRegisterCount)
        return "$" + std::string(systemRegisterName(reg));
    char buf[16];
    // Upper-case hex without padding: register 31 gives "R1F", register 5 gives "R5".
    std::snprintf(buf, sizeof buf, "R%X", reg);
    return buf;
}

int HplProgram::findSection(std::string_view name) const {
    for (int i = 1; i < kHplFirstUserSection; ++i)
        if (kFixedNames[i] == name) return i;
    for (int i = kHplFirstUserSection; i < kHplSectionCount; ++i)
        if (sections[i].start != kNoCode && sections[i].name == name) return i;
    return kHplSectionUndefined;
}

std::string_view HplProgram::sectionName(int index) const {
    if (index < 0 || index >= kHplSectionCount) return kHplUndefinedName;
    if (index < kHplFirstUserSection) return kFixedNames[index];
    return sections[index].name;
}

int HplProgram::findFunction(std::string_view name) const {
    for (std::size_t i = 0; i < functions.size(); ++i)
        if (functions[i].name == name) return static_cast<int>(i);
    return -1;
}

std::string HplProgram::ownerOfSlot(std::size_t slot) const {
    std::int32_t best = kNoCode;
    std::string owner(kHplUndefinedName);
    if (slot >= count) return owner;
    const auto consider = [&](std::int32_t start, std::string name) {
        // The owner is the defined start nearest at or below slot: with READ at 10 and _send at
        // 40, slot 45 gives "_send". Since the test is strict, on equal starts the first one
        // considered wins, which means sections before functions.
        if (start != kNoCode && static_cast<std::size_t>(start) <= slot && start > best) {
            best = start;
            owner = std::move(name);
        }
    };
    for (int i = 1; i < kHplSectionCount; ++i)
        consider(sections[i].start, std::string(sectionName(i)));
    for (const HplUserFunction& f : functions) consider(f.start, "_" + f.name);
    return owner;
}

}  // namespace zf
