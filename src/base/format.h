#pragma once
// Number formatting for the panels and decoders, and bounded printf-style formatting.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zf {

#define ZF_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

// printf-style text, cut to at most 16 KiB - 1 characters. The format must be the program's own.
std::string formatText(const char* format, ...) ZF_PRINTF(1, 2);
std::string formatTextV(const char* format, std::va_list args);

// "1.50 ms": count samples at rate Hz in the largest unit (ns..ks) that keeps the value below 1000.
std::string formatDuration(std::uint32_t count, std::uint32_t rate);

// "4000.00 Hz": the frequency whose period is count samples at rate Hz; "0" for a count of 0.
std::string formatRate(std::uint32_t count, std::uint32_t rate);

// "999 Hz", "1.0 kHz", "2.5 MHz".
std::string formatFrequency(std::uint32_t hz);

// Index of the first entry equal to value, else of the nearest one (earliest on a tie). The table
// ends at its first 0 or after 9 entries; 0 for an empty table.
std::size_t nearestIndex(std::span<const std::uint32_t> table, std::uint32_t value);

}  // namespace zf
