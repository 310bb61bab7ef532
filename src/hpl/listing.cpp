/*
 * Renders a compiled program as text. hplListing walks every used slot and prints its number,
 * owner and source line, then the instruction name and the operands from describeOperands. Slots
 * that follow a Print or Get hold that instruction's inline text, so they are printed as quoted
 * text instead of being decoded. describeOperands handles the control-flow, loop, address and text
 * instructions itself, and sends all others through the operand kinds of the opcode table.
 * hplSummary prints the program's other tables as ';' lines.
 */
#include "hpl/listing.h"

#include <cstdio>

#include "base/format.h"

namespace zf {

namespace {

std::string value(std::uint32_t v) {
    // Small values are shown plain: 5 gives "5", and 26 gives "26 (0x1A)".
    return v < 10 ? formatText("%u", v) : formatText("%u (0x%X)", v, v);
}

std::string pinText(const ChannelTable& pins, std::uint32_t pin) {
    // A pin outside the used entries is shown by number.
    if (pin < pins.used()) return pins[pin].name;
    return formatText("pin %u", pin);
}

std::string packedText(std::uint32_t v) {
    // The low byte is the register and the next byte the bit: 0x0301 shows register 1 with "[3]".
    return registerText(v & 0xFF) + formatText("[%u]", (v >> 8) & 0xFF);
}

std::string operand(OperandKind kind, std::uint32_t v, const ChannelTable& pins) {
    switch (kind) {
    case OperandKind::Register: return registerText(v);
    case OperandKind::PackedBit: return packedText(v);
    case OperandKind::RegIndexedBit:
        // The low byte is the register and the next byte is the register that holds the bit
        // number.
        return registerText(v & 0xFF) + "[" + registerText((v >> 8) & 0xFF) + "]";
    case OperandKind::Pin: return pinText(pins, v);
    case OperandKind::BitIndex: return formatText("bit %u", v);
    case OperandKind::Slot: return formatText("%04X", v);
    case OperandKind::Line: return formatText("line %u", v);
    case OperandKind::TextSlots: return formatText("%u text slots", v);
    case OperandKind::Value:
    case OperandKind::AdrLow:
    case OperandKind::AdrHigh: return value(v);
    case OperandKind::Raw: return formatText("0x%X", v);
    // These give empty text, which describeOperands leaves out.
    case OperandKind::TypeLetter:
    case OperandKind::None: break;
    }
    return {};
}

// Inline text as a quoted C-like string: control characters and quotes escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // A quote becomes \" and a tab becomes \x09; bytes 0x7F and above are escaped in hex as
        // well.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            out += formatText("\\x%02X", c);
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string functionAt(const HplProgram& program, std::uint32_t start) {
    for (const HplUserFunction& f : program.functions)
        if (f.start >= 0 && static_cast<std::uint32_t>(f.start) == start) return "_" + f.name;
    return {};
}

}  // namespace

std::string describeOperands(const PcodeInstr& in, const HplProgram& program,
                             std::span<const std::uint8_t> area, const ChannelTable& pins,
                             std::size_t slot) {
    switch (in.code()) {
    case PcodeOp::If:
        // a == 0 marks an assert on line b. Otherwise the jump lands one slot after a, so a = 0x11
        // reads "else go to 0012".
        return in.a == 0 ? formatText("assert, line %u", in.b)
                         : formatText("else go to %04X", in.a + 1u);
    case PcodeOp::LoopEnd: return formatText("loop %04X, back to %04X", in.a, in.a + 1u);
    // The target shown is b + 1, following the same one-past convention as If.
    case PcodeOp::Break: return formatText("leave loop %04X, go to %04X", in.a, in.b + 1u);
    case PcodeOp::Call: {
        const std::string name = functionAt(program, in.b);
        return formatText("%04X", in.b) + (name.empty() ? "" : " (" + name + ")");
    }
    case PcodeOp::LoopData:
    case PcodeOp::LoopAdr:
    case PcodeOp::LoopConst:
    case PcodeOp::Loop:
        return "from " + value(in.a) + " to " + value(in.b);
    case PcodeOp::LoopRegReg:
        // A b of 0xFFFF is shown as the bound 1 instead of a register.
        return "from " + registerText(in.a) + " to " + (in.b == 0xFFFF ? "1" : registerText(in.b));
    // a holds the low 16 bits and b the high part: a = 0x1234 with b = 1 gives "70196 (0x11234)".
    case PcodeOp::AdrEqu: return value(in.a + (in.b << 16));
    case PcodeOp::Print:
    case PcodeOp::Get: {
        std::string out;
        // A nonzero b is the type letter.
        if (in.b) out = formatText("type %c, ", static_cast<char>(in.b));
        return out + formatText("%u text slots ", in.a) +
               quoted(readInlineText(area, slot + 1, in.a));
    }
    default: break;
    }
    const OperandKinds k = operandKinds(in.op);
    const std::string a = operand(k.a, in.a, pins);
    const std::string b = operand(k.b, in.b, pins);
    // When one part is empty, the other is returned without a comma.
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + ", " + b;
}

std::string hplSummary(const HplProgram& program, const ChannelTable& pins, int baseDecoder) {
    std::string out = formatText("; %u of %zu slots used\n", program.count, kPcodeSlots);
    if (!program.context.info.empty()) out += "; INFO " + program.context.info + "\n";
    if (!program.context.infoFile.empty()) out += "; INFOFILE " + program.context.infoFile + "\n";
    // Other values of baseDecoder add no BASE line.
    if (baseDecoder == 1 || baseDecoder == 2)
        out += baseDecoder == 1 ? "; BASE I2C\n" : "; BASE SERIAL\n";
    if (program.context.cdelay) out += formatText("; CDELAY %u\n", program.context.cdelay);
    for (std::size_t i = 0; i < pins.used(); ++i)
        out += formatText("; PIN %zu %s = channel %d%s\n", i, pins[i].name.c_str(),
                          pins[i].channel, pins[i].inverted ? ", inverted" : "");
    for (unsigned r = 0; r < program.registerDefinitions.size(); ++r) {
        const HplRegisterDefinition& d = program.registerDefinitions[r];
        // The register number is the index, so entries without a name are skipped but still
        // advance it.
        if (d.name.empty()) continue;
        out += formatText("; %s %s, format %c%u", registerText(r).c_str(), d.name.c_str(),
                          d.format, static_cast<unsigned>(d.width));
        out += d.description.empty() ? "\n" : ", " + d.description + "\n";
    }
    // Section 0 is never listed.
    for (int i = 1; i < kHplSectionCount; ++i)
        if (program.hasSection(i))
            out += formatText("; section %d %s at %04X\n", i,
                              std::string(program.sectionName(i)).c_str(),
                              static_cast<unsigned>(program.sections[i].start));
    for (const HplUserFunction& f : program.functions)
        out += formatText("; function _%s at %04X\n", f.name.c_str(),
                          static_cast<unsigned>(f.start));
    return out;
}

std::string hplListing(const HplProgram& program, std::span<const std::uint8_t> area,
                       const ChannelTable& pins) {
    std::string out = "slot  section               line  instruction\n";
    // Number of slots still to be shown as inline text.
    std::size_t textLeft = 0;
    for (std::size_t s = 0; s < program.count; ++s) {
        const std::string owner = program.ownerOfSlot(s);
        const unsigned line = s < program.slotLines.size() ? program.slotLines[s] : 0;
        out += formatText("%04zX  %-20s %5u  ", s, owner.c_str(), line);
        if (textLeft > 0) {
            --textLeft;
            const std::string chunk = readInlineText(area, s, 1);
            // Each text slot shows its own bytes up to the first NUL.
            out += "  text       " + quoted(chunk.substr(0, kPcodeSlotBytes)) + "\n";
            continue;
        }
        const PcodeInstr in = readSlot(area, s);
        // This opcode's name is set here and not taken from pcodeName.
        const std::string name(in.code() == PcodeOp::RegXorReg ? std::string_view("RegXorReg")
                                                                : pcodeName(in.op));
        const std::string ops = describeOperands(in, program, area, pins, s);
        out += ops.empty() ? name + "\n" : formatText("%-12s %s\n", name.c_str(), ops.c_str());
        // A count that runs past program.count simply ends with the loop.
        if (in.code() == PcodeOp::Print || in.code() == PcodeOp::Get) textLeft = in.a;
    }
    return out;
}

}  // namespace zf
