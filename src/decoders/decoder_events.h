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
    Start,      // bus start condition (also a repeated START); a character's start edge
    Stop,       // bus stop condition
    Bit,        // one bit: value 0 or 1, aux = its place (I2C from 1; a character's start bit 0)
    Byte,       // a word on the bus: value, bits, kEventNack; aux = the sample its label goes on
    Read,       // a memory read: value = data, aux = address
    Write,      // a memory write: value = data, aux = address
    Character,  // an asynchronous character: value, bits, error flags; aux = where its label
                // may begin
    Gap,        // the line was quiet longer than the decoder's timeout
    Count
};

// Flags of an event.
enum EventFlag : std::uint8_t {
    kEventNack = 1,          // Byte: not acknowledged
    kEventParityError = 2,   // Character
    kEventFramingError = 4,  // Character: the stop bit was low
    kEventBreak = 8,         // Character: a whole frame low, stop bit included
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

// "start", "byte", ...: the kind's name for export and search.
std::string_view eventKindName(EventKind kind);

}  // namespace zf
