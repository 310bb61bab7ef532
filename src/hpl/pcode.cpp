/*
 * Stores and reads the fixed-size slots of the program area. In each slot, byte 0 is the opcode,
 * byte 1 is reserved, bytes 2 and 3 hold operand a and bytes 4 to 7 hold operand b, all
 * little-endian. The slot number times kPcodeSlotBytes gives the slot's offset. Print and Get are
 * followed by slots of raw text, which readInlineText reads back. kNames and kinds give each
 * opcode a name and the way its two operands are shown.
 */
#include "hpl/pcode.h"

#include <algorithm>
#include <array>
#include <new>

namespace zf {

namespace {

// Indexed directly by opcode value; pcodeName uses the last entry for any opcode out of range.
constexpr std::array<std::string_view, kPcodeOpCount> kNames = {
    "Nop",         "msDelay",     "mksDelay",    "SetPin",      "SetPinI",     "SetPinData",
    "SetPinDataI", "SetPinAdr",   "SetPinAdrI",  "SetPinReg",   "SetPinRegI",  "LoopData",
    "LoopAdr",     "LoopConst",   "Loop",        "LoopRegReg",  "LoopEnd",     "CmpPin",
    "CmpRegBit",   "CmpRegI",     "CmpReg",      "CmpNReg",     "CmpRxLess",   "CmpRxMore",
    "CmpRxRx",     "CmpRxNRx",    "CmpRxLessRx", "CmpRxMoreRx", "DataBitEqu",  "DataBitPini",
    "DataBitReg",  "DataIPini",   "DataIRegI",   "RegEqu",      "RegAdd",      "RegAddReg",
    "RegSub",      "RegSubReg",   "RegMul",      "RegMulReg",   "RegDiv",      "RegDivReg",
    "RegRem",      "RegRemReg",   "RegXor",      "RegXor",      "RegAnd",      "RegAndReg",
    "RegOr",       "RegOrReg",    "RegRol",      "RegRor",      "RegMovReg",   "RegBitEqu",
    "RegBitReg",   "GetRegPin",   "RegIDataI",   "GetRegIPin",  "RegIAdrI",    "Call",
    "GetI",        "AdrAdd",      "AdrSub",      "AdrEqu",      "AdrRx",       "RxrDataI",
    "RegData",     "DataReg",     "RegAdr",      "Print",       "Break",       "Exit",
    "If",          "IntEnable",   "Get",         "RxrEqu",      "RegMark",     "MarkReg",
    "Vcc",         "RegBus",      "BusReg",      "BusConst",    "BusZ",        "BusData",
    "BusAdr",      "DataBus",     "Ret",         "RegRolReg",   "RegRorReg",   "Unknow",
};

using K = OperandKind;

constexpr OperandKinds kinds(PcodeOp op) {
    // Opcodes with no case here, such as IntEnable, Vcc and the bus instructions other than
    // DataBus, show both operands as raw hex.
    switch (op) {
    case PcodeOp::Nop:
    case PcodeOp::Exit:
    case PcodeOp::Ret: return {K::None, K::None};
    // The delay is held in b; a is not shown.
    case PcodeOp::msDelay: return {K::None, K::Value};
    case PcodeOp::mksDelay:
    case PcodeOp::DataIRegI:
    case PcodeOp::RegIDataI:
    case PcodeOp::RegIAdrI:
    case PcodeOp::AdrRx:
    case PcodeOp::RegData:
    case PcodeOp::DataReg:
    case PcodeOp::RegAdr:
    case PcodeOp::RegMark:
    case PcodeOp::MarkReg: return {K::Register, K::None};
    case PcodeOp::SetPin:
    case PcodeOp::CmpPin: return {K::Pin, K::Value};
    case PcodeOp::SetPinI:
    case PcodeOp::DataIPini:
    case PcodeOp::GetI: return {K::Pin, K::None};
    case PcodeOp::SetPinReg: return {K::Pin, K::PackedBit};
    case PcodeOp::SetPinRegI: return {K::Pin, K::Register};
    case PcodeOp::LoopData:
    case PcodeOp::LoopAdr:
    case PcodeOp::LoopConst:
    case PcodeOp::Loop: return {K::Value, K::Value};
    case PcodeOp::LoopRegReg: return {K::Register, K::Register};
    case PcodeOp::LoopEnd: return {K::Slot, K::None};
    case PcodeOp::CmpRegBit:
    case PcodeOp::RegBitEqu: return {K::PackedBit, K::Value};
    case PcodeOp::CmpRegI:
    case PcodeOp::CmpReg:
    case PcodeOp::CmpNReg:
    case PcodeOp::CmpRxLess:
    case PcodeOp::CmpRxMore:
    case PcodeOp::RegEqu:
    case PcodeOp::RegAdd:
    case PcodeOp::RegSub:
    case PcodeOp::RegMul:
    case PcodeOp::RegDiv:
    case PcodeOp::RegRem:
    case PcodeOp::RegXor:
    case PcodeOp::RegAnd:
    case PcodeOp::RegOr:
    case PcodeOp::RegRol:
    case PcodeOp::RegRor: return {K::Register, K::Value};
    case PcodeOp::CmpRxRx:
    case PcodeOp::CmpRxNRx:
    case PcodeOp::CmpRxLessRx:
    case PcodeOp::CmpRxMoreRx:
    case PcodeOp::RegAddReg:
    case PcodeOp::RegSubReg:
    case PcodeOp::RegMulReg:
    case PcodeOp::RegDivReg:
    case PcodeOp::RegRemReg:
    case PcodeOp::RegXorReg:
    case PcodeOp::RegAndReg:
    case PcodeOp::RegOrReg:
    case PcodeOp::RegRolReg:
    case PcodeOp::RegRorReg:
    case PcodeOp::RegMovReg: return {K::Register, K::Register};
    case PcodeOp::DataBitEqu: return {K::BitIndex, K::Value};
    case PcodeOp::DataBitPini: return {K::BitIndex, K::Pin};
    case PcodeOp::DataBitReg: return {K::BitIndex, K::PackedBit};
    case PcodeOp::RegBitReg: return {K::PackedBit, K::PackedBit};
    case PcodeOp::GetRegPin: return {K::PackedBit, K::Pin};
    case PcodeOp::GetRegIPin: return {K::Register, K::Pin};
    // The target slot is in b; a is not shown.
    case PcodeOp::Call: return {K::None, K::Slot};
    case PcodeOp::AdrAdd:
    case PcodeOp::AdrSub: return {K::Value, K::None};
    case PcodeOp::AdrEqu: return {K::AdrLow, K::AdrHigh};
    case PcodeOp::RxrDataI: return {K::RegIndexedBit, K::None};
    case PcodeOp::RxrEqu: return {K::RegIndexedBit, K::Value};
    // a counts the text slots that follow, and b holds the type letter or 0.
    case PcodeOp::Print: return {K::TextSlots, K::TypeLetter};
    case PcodeOp::Get: return {K::TextSlots, K::None};
    case PcodeOp::Break: return {K::Slot, K::Slot};
    case PcodeOp::If: return {K::Slot, K::Line};
    case PcodeOp::DataBus: return {K::None, K::Value};
    default: return {K::Raw, K::Raw};
    }
}

}  // namespace

ProgramArea::ProgramArea(std::size_t bytes) {
    // A zero size leaves the area without storage.
    if (bytes == 0) return;
    // calloc hands over fresh pages without writing them.
    bytes_.reset(static_cast<std::uint8_t*>(std::calloc(bytes, 1)));
    // On failure the size stays unset and the constructor throws.
    if (!bytes_) throw std::bad_alloc();
    size_ = bytes;
}

PcodeInstr readSlot(std::span<const std::uint8_t> area, std::size_t slot) {
    PcodeInstr in;
    // Only whole slots count, because the division truncates; reading past them gives a default
    // instruction.
    if (slot >= area.size() / kPcodeSlotBytes) return in;
    const std::uint8_t* p = area.data() + slot * kPcodeSlotBytes;
    in.op = p[0];
    in.reserved = p[1];
    // Bytes 0x34, 0x12 give a = 0x1234.
    in.a = static_cast<std::uint16_t>(p[2] | p[3] << 8);
    in.b = static_cast<std::uint32_t>(p[4]) | static_cast<std::uint32_t>(p[5]) << 8 |
           static_cast<std::uint32_t>(p[6]) << 16 | static_cast<std::uint32_t>(p[7]) << 24;
    return in;
}

void writeSlot(std::span<std::uint8_t> area, std::size_t slot, const PcodeInstr& in) {
    // Writes past the last whole slot are dropped without notice.
    if (slot >= area.size() / kPcodeSlotBytes) return;
    std::uint8_t* p = area.data() + slot * kPcodeSlotBytes;
    p[0] = in.op;
    p[1] = in.reserved;
    p[2] = static_cast<std::uint8_t>(in.a);
    p[3] = static_cast<std::uint8_t>(in.a >> 8);
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<std::uint8_t>(in.b >> (8 * i));
}

std::string_view pcodeName(std::uint8_t op) {
    return op < kNames.size() ? kNames[op] : kNames.back();
}

std::string readInlineText(std::span<const std::uint8_t> area, std::size_t first,
                           std::size_t slots) {
    std::string text;
    const std::size_t begin = first * kPcodeSlotBytes;
    // The text ends at the first NUL, after the given number of slots or at the area's end. A
    // start past the area yields an empty string, because end is then below begin.
    const std::size_t end = std::min(area.size(), (first + slots) * kPcodeSlotBytes);
    for (std::size_t i = begin; i < end && area[i] != 0; ++i)
        text.push_back(static_cast<char>(area[i]));
    return text;
}

OperandKinds operandKinds(std::uint8_t op) {
    // Opcodes of kPcodeOpCount or more show both operands raw.
    return op < kPcodeOpCount ? kinds(static_cast<PcodeOp>(op)) : OperandKinds{K::Raw, K::Raw};
}

}  // namespace zf
