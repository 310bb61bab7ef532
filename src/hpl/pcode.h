#pragma once
// The compiled form of an HPL script: a flat array of 8-byte instruction slots (P-code).
//
// Slot layout, little-endian whatever the host:
//
//   byte 0     op        instruction code (PcodeOp)
//   byte 1     reserved  always 0
//   bytes 2-3  a         first operand, unsigned 16 bit
//   bytes 4-7  b         second operand, unsigned 32 bit
//
// Operand kinds used by the instructions (see kOperandKinds in pcode.cpp for each op):
//   register     a register number: 0x00..0x1F are R0..R1F, 0x20..0x28 the system registers
//                ($SIZE .. $CONST, HplSystemRegister).
//   packed bit   (bit << 8) | register: the register number is the low 8 bits (it may be a
//                system register, 0x28 for CONST[k]), the bit number 0..31 is bits 8..12.
//   Rn[Rm]       (m << 8) | n: bit R[m] & 31 of register n (RxrEqu, RxrDataI).
//   pin          an index into the decoder channel table (not a channel number).
//   slot         an index into the P-code array (jump and call targets).
//   value        an unsigned 32-bit constant.
//
// Control flow the compiler lays down:
//   - Each section and user function starts at a slot recorded in the program's tables and ends
//     at a Nop (or, for a function, at Ret/Nop).
//   - Loop instructions open a loop; the body follows; LoopEnd has a = the slot of its loop
//     instruction, so "go on" means slot a + 1.
//   - Break has a = the slot of the loop it leaves and b = the slot of that loop's LoopEnd; the
//     statement after the loop is slot b + 1.
//   - If with a = 0 is an assertion whose b is the source line. If with a != 0 opens a
//     conditional block: when the condition fails, execution continues at slot a + 1, which is
//     always the first slot after the block (never inside inline text).
//   - Call has b = the function's first slot.
//   - Print and Get are followed by a inline text slots: the text as written between the
//     parentheses (quotes kept), NUL-terminated, padded with NULs. a = (length + 9) / 8.
//     Print's b is the type letter's character code (I, E, A, S, L, R) or 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zf {

inline constexpr std::size_t kPcodeSlotBytes = 8;
inline constexpr std::size_t kPcodeSlots = 4096;  // the compiler's limit, inline text included

enum class PcodeOp : std::uint8_t {
    Nop = 0x00,
    msDelay = 0x01,
    mksDelay = 0x02,
    SetPin = 0x03,
    SetPinI = 0x04,
    SetPinData = 0x05,
    SetPinDataI = 0x06,
    SetPinAdr = 0x07,
    SetPinAdrI = 0x08,
    SetPinReg = 0x09,
    SetPinRegI = 0x0A,
    LoopData = 0x0B,
    LoopAdr = 0x0C,
    LoopConst = 0x0D,
    Loop = 0x0E,
    LoopRegReg = 0x0F,
    LoopEnd = 0x10,
    CmpPin = 0x11,
    CmpRegBit = 0x12,
    CmpRegI = 0x13,
    CmpReg = 0x14,
    CmpNReg = 0x15,
    CmpRxLess = 0x16,
    CmpRxMore = 0x17,
    CmpRxRx = 0x18,
    CmpRxNRx = 0x19,
    CmpRxLessRx = 0x1A,
    CmpRxMoreRx = 0x1B,
    DataBitEqu = 0x1C,
    DataBitPini = 0x1D,
    DataBitReg = 0x1E,
    DataIPini = 0x1F,
    DataIRegI = 0x20,
    RegEqu = 0x21,
    RegAdd = 0x22,
    RegAddReg = 0x23,
    RegSub = 0x24,
    RegSubReg = 0x25,
    RegMul = 0x26,
    RegMulReg = 0x27,
    RegDiv = 0x28,
    RegDivReg = 0x29,
    RegRem = 0x2A,
    RegRemReg = 0x2B,
    RegXor = 0x2C,
    RegXorReg = 0x2D,  // shown as "RegXor" by the debugger, like 0x2C
    RegAnd = 0x2E,
    RegAndReg = 0x2F,
    RegOr = 0x30,
    RegOrReg = 0x31,
    RegRol = 0x32,
    RegRor = 0x33,
    RegMovReg = 0x34,
    RegBitEqu = 0x35,
    RegBitReg = 0x36,
    GetRegPin = 0x37,
    RegIDataI = 0x38,
    GetRegIPin = 0x39,
    RegIAdrI = 0x3A,
    Call = 0x3B,
    GetI = 0x3C,
    AdrAdd = 0x3D,
    AdrSub = 0x3E,
    AdrEqu = 0x3F,
    AdrRx = 0x40,
    RxrDataI = 0x41,
    RegData = 0x42,
    DataReg = 0x43,
    RegAdr = 0x44,
    Print = 0x45,
    Break = 0x46,
    Exit = 0x47,
    If = 0x48,
    IntEnable = 0x49,
    Get = 0x4A,
    RxrEqu = 0x4B,
    RegMark = 0x4C,
    MarkReg = 0x4D,
    Vcc = 0x4E,
    RegBus = 0x4F,
    BusReg = 0x50,
    BusConst = 0x51,
    BusZ = 0x52,
    BusData = 0x53,
    BusAdr = 0x54,
    DataBus = 0x55,
    Ret = 0x56,
    RegRolReg = 0x57,
    RegRorReg = 0x58,
    Unknow = 0x59,
};
inline constexpr unsigned kPcodeOpCount = 0x5A;

struct PcodeInstr {
    std::uint8_t op = 0;
    std::uint8_t reserved = 0;
    std::uint16_t a = 0;
    std::uint32_t b = 0;

    PcodeOp code() const { return static_cast<PcodeOp>(op); }
    friend bool operator==(const PcodeInstr&, const PcodeInstr&) = default;
};

inline PcodeInstr makeInstr(PcodeOp op, std::uint32_t a = 0, std::uint32_t b = 0) {
    return PcodeInstr{static_cast<std::uint8_t>(op), 0, static_cast<std::uint16_t>(a), b};
}

// The bytes compiled scripts are written to. They start as zeros straight from the allocator
// (fresh pages are not written), so an area no script is compiled into costs no memory.
class ProgramArea {
public:
    ProgramArea() = default;
    // `bytes` zero bytes; throws std::bad_alloc when they cannot be had.
    explicit ProgramArea(std::size_t bytes);

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + size_; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size_; }
    // Gives the bytes back; the area is then empty.
    void clear() {
        bytes_.reset();
        size_ = 0;
    }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::size_t size_ = 0;
};

// Slot i of a program area; slots beyond the area read as Nop and are not written.
PcodeInstr readSlot(std::span<const std::uint8_t> area, std::size_t slot);
void writeSlot(std::span<std::uint8_t> area, std::size_t slot, const PcodeInstr& instr);

// The name the debugger shows for an instruction code ("Unknow" above the table).
std::string_view pcodeName(std::uint8_t op);

// Number of slots inline text of `length` characters occupies after its instruction.
inline constexpr std::size_t textSlots(std::size_t length) { return (length + 9) / 8; }

// The inline text stored in `slots` slots from `first`: up to its NUL, at most slots * 8 bytes.
std::string readInlineText(std::span<const std::uint8_t> area, std::size_t first,
                           std::size_t slots);

// What an operand field holds, for listings and the debugger.
enum class OperandKind : std::uint8_t {
    None,
    Register,
    PackedBit,
    RegIndexedBit,  // Rn[Rm]
    Pin,
    Value,
    BitIndex,  // a bit number of DATA
    Slot,
    Line,
    TextSlots,
    TypeLetter,
    AdrLow,   // AdrEqu: a is the low half of the address
    AdrHigh,  // AdrEqu: b is the high half
    Raw,      // codes the compiler never writes
};
struct OperandKinds {
    OperandKind a;
    OperandKind b;
};
OperandKinds operandKinds(std::uint8_t op);

}  // namespace zf
