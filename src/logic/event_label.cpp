/*
 * Makes the text shown in an event's box and matched by search, from its decoder, kind, value,
 * flags and the chosen number views. eventLabel first looks the kind up in a table of fixed names,
 * then formats the rest by kind. It uses viewValueText for plain values and an I2C form for
 * address bytes, and appends the error flags through flagSuffix on every path. isErrorEvent and
 * eventFlagNames classify and name the flags for search and export.
 */
#include "logic/event_label.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "decoders/decoder_output.h"

namespace zf {

namespace {

std::string hexText(std::uint32_t value, unsigned digits) {
    char text[16];
    // The decoder text's own writer; it ends the number with a space, left out here.
    const std::size_t n = zf::hexText(text, value, std::min(digits, 8u));
    return std::string(text, n - 1);
}

bool isI2c(DecoderKind decoder) {
    return decoder == DecoderKind::I2cGeneric || decoder == DecoderKind::Eeprom24;
}

// What the flags add to a data event's text.
std::string flagSuffix(const DecoderEvent& e) {
    std::string out;
    // The suffixes come in a fixed order, each with a leading space, so parity plus framing reads
    // " PARITY FRAMING".
    if (e.flags & kEventParityError) out += " PARITY";
    if (e.flags & kEventFramingError) out += " FRAMING";
    if (e.flags & kEventBreak) out += " BREAK";
    if (e.flags & kEventCrcError) out += " CRC ERROR";
    if (e.flags & kEventIncomplete) out += " CUT";
    return out;
}

std::string i2cByte(const DecoderEvent& e, const EventViews& views, bool afterStart) {
    std::string out;
    if (afterStart) {
        // After a START the byte is the address byte: the upper seven bits are the address and bit
        // 0 the direction, so 0xA1 gives "Addr 50 R".
        out = "Addr " + hexText(e.value >> 1, 2) + ((e.value & 1) ? " R" : " W");
    } else {
        out = viewValueText(e.value, e.bits, views);
    }
    // Every I2C byte ends in ACK or NACK from the NACK flag, which flagSuffix does not cover.
    out += (e.flags & kEventNack) ? " NACK" : " ACK";
    return out;
}

// Kinds whose text is a fixed name, with the value after it where the value means something.
struct NamedKind {
    EventKind kind;
    const char* name;
    bool withValue;
};
// eventLabel scans this table before its switch, so a kind listed here never reaches the switch;
// for the kinds marked true, the value follows the name in decimal.
constexpr NamedKind kNamed[] = {
    {EventKind::Start, "START", false},
    {EventKind::Stop, "STOP", false},
    {EventKind::Gap, "GAP", false},
    {EventKind::Reset, "RESET", false},
    {EventKind::Presence, "PRESENCE", false},
    {EventKind::Violation, "VIOLATION", false},
    {EventKind::StuffError, "STUFF ERROR", false},
    {EventKind::FrameStart, "SOF", false},
    {EventKind::Srr, "SRR", true},
    {EventKind::Ide, "IDE", true},
    {EventKind::Rtr, "RTR", true},
    {EventKind::CrcDelimiter, "CRC DEL", false},
    {EventKind::Ack, "ACK", true},
    {EventKind::EndOfData, "EOD", false},
    {EventKind::FrameEnd, "EOF", false},
};

}  // namespace

std::string viewValueText(std::uint32_t value, unsigned bits, const EventViews& views) {
    // A width of 0 means 8, and widths over 32 are cut to 32; the width sets both the hex digit
    // count and the number of binary digits.
    const unsigned width = bits == 0 ? 8 : (bits > 32 ? 32 : bits);
    // With no view chosen, hex is used, so the text is never empty.
    const bool hex = views.hex || !(views.dec || views.ascii || views.bin);
    std::string out;
    auto add = [&out](const std::string& part) {
        if (!out.empty()) out += ' ';
        out += part;
    };
    // Values of up to 8 bits get two hex digits; wider ones get one digit per four bits, rounded
    // up, so 12 bits give three.
    if (hex) add(hexText(value, width <= 8 ? 2 : (width + 3) / 4));
    if (views.dec) add(std::to_string(value));
    if (views.ascii) {
        // Values outside printable ASCII show as '.'.
        const char c = value >= 0x20 && value < 0x7F ? static_cast<char>(value) : '.';
        add(std::string("'") + c + "'");
    }
    if (views.bin) {
        std::string b;
        // Most significant bit first, exactly width digits; value 0x41 with 8 bits and all four
        // views gives "41 65 'A' 01000001".
        for (unsigned i = width; i-- > 0;) b += ((value >> i) & 1) ? '1' : '0';
        add(b);
    }
    return out;
}

std::string eventLabel(DecoderKind decoder, const DecoderEvent& e, const EventViews& views,
                       bool afterStart) {
    for (const NamedKind& n : kNamed)
        if (n.kind == e.kind)
            return std::string(n.name) + (n.withValue ? " " + std::to_string(e.value) : "") +
                   flagSuffix(e);
    switch (e.kind) {
        case EventKind::Bit: return std::to_string(e.value & 1) + flagSuffix(e);
        case EventKind::Pulse: return std::to_string(e.value) + flagSuffix(e);
        case EventKind::Byte:
            // Only I2C decoders give bytes the address form; other decoders show the value in the
            // chosen views.
            if (isI2c(decoder)) return i2cByte(e, views, afterStart) + flagSuffix(e);
            return viewValueText(e.value, e.bits, views) + flagSuffix(e);
        case EventKind::Read:
        case EventKind::Write:
            // aux holds the accessed address, printed in four hex digits between the R or W and
            // the '=' before the value.
            return std::string(e.kind == EventKind::Read ? "R " : "W ") + hexText(e.aux, 4) + "=" +
                   viewValueText(e.value, e.bits, views) + flagSuffix(e);
        case EventKind::Address: return "ADDR " + hexText(e.value, 4) + flagSuffix(e);
        case EventKind::Command: return "CMD " + hexText(e.value, 2) + flagSuffix(e);
        case EventKind::Identifier: return "ID " + hexText(e.value, 3) + flagSuffix(e);
        case EventKind::Control: return "CTRL " + std::to_string(e.value) + flagSuffix(e);
        case EventKind::Crc: return "CRC " + hexText(e.value, 4) + flagSuffix(e);
        default: return viewValueText(e.value, e.bits, views) + flagSuffix(e);
    }
}

bool isErrorEvent(const DecoderEvent& e) {
    // A NACK alone does not count as an error; Violation and StuffError kinds count whatever their
    // flags.
    constexpr std::uint8_t kErrorFlags =
        kEventParityError | kEventFramingError | kEventBreak | kEventCrcError | kEventIncomplete;
    return (e.flags & kErrorFlags) != 0 || e.kind == EventKind::Violation ||
           e.kind == EventKind::StuffError;
}

std::string eventFlagNames(std::uint8_t flags) {
    // Bit i of flags is named by kNames[i], and the names are joined by '|', which the JSON export
    // splits again: bits 0 and 3 give "nack|break".
    static constexpr const char* kNames[] = {"nack",     "parity_error", "framing_error",
                                             "break",    "crc_error",    "incomplete",
                                             "code_bit", "flag_128"};
    std::string out;
    for (unsigned i = 0; i < std::size(kNames); ++i) {
        if ((flags & (1u << i)) == 0) continue;
        if (!out.empty()) out += '|';
        out += kNames[i];
    }
    return out;
}

}  // namespace zf
