#pragma once
// What a token stands for in operand position: DATA, ADR, MARK, a register (with an optional bit
// selector), a constant, the loop index I, a pin, or a plain name.
#include <cstdint>
#include <optional>
#include <string_view>

#include "decoders/decoder_run.h"

namespace zf {

enum class OperandClass : std::uint8_t { Data, Adr, Mark, Register, Constant, Index, Pin, Name };

// A bit selector after DATA, ADR, a register or CONST.
enum class BitSelect : std::uint8_t {
    None,
    Fixed,     // [n]
    Index,     // [I]
    Register,  // [Rm]: the bit number is taken from register m at run time
};

struct HplOperand {
    OperandClass cls = OperandClass::Name;
    unsigned reg = 0;             // Register: 0..0x28 (CONST is 0x28)
    BitSelect select = BitSelect::None;
    std::uint32_t bit = 0;        // Fixed: the bit; Register: m
    std::uint32_t value = 0;      // Constant
    unsigned pin = 0;             // Pin: index in the channel table
    std::string_view text;        // the token

    bool usesIndex() const { return cls == OperandClass::Index || select == BitSelect::Index; }
    bool bare() const { return select == BitSelect::None; }
    bool isBitValue() const { return cls == OperandClass::Constant && value <= 1; }
    bool isPlainRegister() const { return cls == OperandClass::Register && bare(); }
    bool isBareData() const { return cls == OperandClass::Data && bare(); }
    // (bit << 8) | register, for a register with a fixed bit.
    std::uint32_t packedBit() const { return bit << 8 | reg; }
};

// Classes a token; none when the token is malformed as its class (a register number of 32 or
// more, a bit index out of range, a number with leftover characters, an unknown selector).
std::optional<HplOperand> classifyOperand(std::string_view token, const ChannelTable& pins);

// A pin by exact name, up to the table's first empty entry; -1 when there is none.
int findPin(const ChannelTable& pins, std::string_view name);

}  // namespace zf
