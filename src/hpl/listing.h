#pragma once
// A readable listing of a compiled script: one line per slot with its number (hexadecimal, as
// the debugger shows it), the section or function it belongs to, its source line, the
// instruction's name and its operands in script terms (registers, pins, jump targets), and
// inline text shown as text.
#include <cstdint>
#include <span>
#include <string>

#include "decoders/decoder_run.h"
#include "hpl/hpl_program.h"

namespace zf {

// The operands of one instruction as text ("R1, 5", "SDA, 1", "else go to 0012").
std::string describeOperands(const PcodeInstr& in, const HplProgram& program,
                             std::span<const std::uint8_t> area, const ChannelTable& pins,
                             std::size_t slot);

// The tables besides the code: BASE, pins, register definitions, sections and functions, and
// the slots used. One line each, starting with ';'.
std::string hplSummary(const HplProgram& program, const ChannelTable& pins, int baseDecoder);

std::string hplListing(const HplProgram& program, std::span<const std::uint8_t> area,
                       const ChannelTable& pins);

}  // namespace zf
