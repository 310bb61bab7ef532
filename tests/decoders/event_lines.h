#pragma once
// Decoder events as lines a test compares: a mismatch then shows which event differs and how.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "decoders/decoder_events.h"

namespace zf {

// "word 41 17..44 aux 17 bits 8", with " row R" and " flags F" only when they are not 0.
inline std::string eventLine(const DecoderEvent& e) {
    char text[160];
    int n = std::snprintf(text, sizeof text, "%s %X %u..%u aux %u bits %u",
                          std::string(eventKindName(e.kind)).c_str(), e.value, e.start, e.end,
                          e.aux, e.bits);
    if (e.row != 0 && n > 0 && static_cast<std::size_t>(n) < sizeof text)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " row %u", e.row);
    if (e.flags != 0 && n > 0 && static_cast<std::size_t>(n) < sizeof text)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " flags %X", e.flags);
    return text;
}

inline std::vector<std::string> eventLines(const std::vector<DecoderEvent>& events) {
    std::vector<std::string> out;
    for (const DecoderEvent& e : events) out.push_back(eventLine(e));
    return out;
}

// An expected event, written in the order a table reads best.
inline DecoderEvent ev(EventKind kind, std::uint32_t start, std::uint32_t end, std::uint32_t value,
                       std::uint32_t aux = 0, std::uint8_t bits = 0, std::uint8_t flags = 0,
                       std::uint8_t row = 0) {
    DecoderEvent e;
    e.kind = kind;
    e.start = start;
    e.end = end;
    e.value = value;
    e.aux = aux;
    e.bits = bits;
    e.flags = flags;
    e.row = row;
    return e;
}

inline std::vector<std::string> eventLines(std::initializer_list<DecoderEvent> events) {
    return eventLines(std::vector<DecoderEvent>(events));
}

}  // namespace zf
