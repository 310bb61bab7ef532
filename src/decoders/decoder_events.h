#pragma once
// What a decoder found, as typed events: a START, a byte with its acknowledge, a memory access,
// a character with its errors. Decoders hand events to an EventSink; its formatter makes the
// decoder text, the remarks and the dump from them, and the sink can also keep them, in order,
// for whoever wants more than text. An event is a small plain value, and the list that keeps
// them is reused from run to run, so recording costs no allocation per event.
#include <cstdint>
#include <string_view>
#include <vector>

namespace zf {

enum class EventKind : std::uint8_t {
    Start,       // bus start condition (also a repeated START); a character's start edge
    Stop,        // bus stop condition
    Bit,         // one bit: value 0 or 1, aux = its place (I2C from 1; a character's start bit 0)
    Byte,        // a word on the bus: value, bits, kEventNack; aux = the sample its label goes on
    Read,        // a memory read: value = data, aux = address
    Write,       // a memory write: value = data, aux = address
    Address,     // the address a memory command names: value = address
    Character,   // an asynchronous character: value, bits, error flags; aux = where its label
                 // may begin
    Gap,         // the line was quiet longer than the decoder's timeout
    Word,        // a word of `bits` bits (1..32); row = the line it came on (DI 0, DO 1)
    Pulse,       // one period of a pulse-width line, rise to rise: value = the bit its length
                 // means, aux = where its high part ends
    Reset,       // a 1-Wire reset pulse; a memory chip's reset
    Presence,    // a device answering a reset
    Command,     // a command byte (1-Wire ROM and function commands): as Byte; a memory
                 // chip's command: value = its code, aux = the address it names, if any
    Violation,   // the line broke its code: a cell without its mid-bit change, a change too
                 // soon, a pulse that fits no time slot (kEventCodeBit: at a code bit); a VAN
                 // data field running past its longest
    StuffError,  // a sixth equal bit where a stuff bit belongs
    FrameStart,  // a frame's start of frame
    Identifier,  // a frame's identifier; aux 1 for the second part of an extended one
    Srr,         // substitute remote request bit
    Ide,         // identifier extension bit
    Rtr,         // remote transmission request bit
    Control,     // control field: data length code, command bits
    Crc,         // CRC field: value = received, aux = computed, kEventCrcError when they differ
    CrcDelimiter,
    Ack,        // acknowledge field
    EndOfData,  // VAN end of data
    FrameEnd,   // end of frame
    Count
};

// Flags of an event.
enum EventFlag : std::uint8_t {
    kEventNack = 1,          // Byte: not acknowledged
    kEventParityError = 2,   // Character
    kEventFramingError = 4,  // Character: the stop bit was low
    kEventBreak = 8,         // Character: a whole frame low, stop bit included
    kEventCrcError = 16,     // Crc: the received CRC is not the computed one
    kEventIncomplete = 32,   // a field or byte cut short (an error, a gap, the capture's end):
                             // bits = the bits it got
    kEventCodeBit = 64,      // Bit: a bit the line code adds, carrying no data
};

struct DecoderEvent {
    std::uint32_t start = 0;  // first sample of the event
    std::uint32_t end = 0;    // last sample of the event
    std::uint32_t value = 0;
    std::uint32_t aux = 0;  // what the kind says it is
    EventKind kind = EventKind::Start;
    std::uint8_t flags = 0;
    std::uint8_t row = 0;   // which line or direction (RX1 = 0, RX2 = 1 on a duplex line)
    std::uint8_t bits = 0;  // width of value in bits
};

// An event of `kind` over the samples start..end.
constexpr DecoderEvent makeEvent(EventKind kind, std::uint32_t start, std::uint32_t end,
                                 std::uint32_t value = 0, std::uint32_t aux = 0,
                                 std::uint8_t bits = 0, std::uint8_t flags = 0) {
    DecoderEvent e;
    e.start = start;
    e.end = end;
    e.value = value;
    e.aux = aux;
    e.kind = kind;
    e.flags = flags;
    e.bits = bits;
    return e;
}

// "start", "byte", ...: the kind's name for export and search.
std::string_view eventKindName(EventKind kind);

}  // namespace zf
