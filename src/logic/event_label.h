#pragma once
// How a decoded event reads to a person: the short text of its box on the waveform, of its
// record in an export and of a search, and whether it reports an error.
#include <cstdint>
#include <string>

#include "decoders/chip_catalogue.h"
#include "decoders/decoder_events.h"

namespace zf {

// The data views a value is shown in; none chosen shows hex.
struct EventViews {
    bool hex = true;
    bool dec = false;
    bool ascii = false;
    bool bin = false;
};

// A value in each chosen view, hex first: "41 65 'A' 01000001". `bits` sets the width of the
// hex and bin forms (8 when 0); ascii shows only printable characters, others as '.'.
std::string viewValueText(std::uint32_t value, unsigned bits, const EventViews& views);

// The text of one event of a run of `decoder`. afterStart: the event follows a START on the
// same line, which makes an I2C byte the address byte ("Addr 50 W ACK").
std::string eventLabel(DecoderKind decoder, const DecoderEvent& e, const EventViews& views,
                       bool afterStart);

// An event that reports a fault on the line: a parity, framing or CRC error, a break, a word cut
// short, a code violation, a stuffing error. A NACK is no error: a reader ends with one.
bool isErrorEvent(const DecoderEvent& e);

// The event's flags by name, joined by '|': "nack|incomplete"; empty when none is set.
std::string eventFlagNames(std::uint8_t flags);

}  // namespace zf
