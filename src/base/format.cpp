/*
 * Provides bounded printf-style formatting into std::string and the display texts built on it.
 * formatTextV does the cutting to the 16 KiB buffer; formatText and every display helper go
 * through it. nearestIndex picks a table entry for a value: an exact match first, otherwise the
 * closest one.
 */
#include "base/format.h"

#include <cstdio>

namespace zf {

std::string formatTextV(const char* format, std::va_list args) {
    char buf[16384];
    // vsnprintf returns the full length the text would need. When that reaches the buffer size,
    // the text is cut to the size - 1 characters written, so a 20000-character result keeps 16383.
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    if (n < 0) return {};
    return std::string(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n)
                                                                     : sizeof buf - 1);
}

std::string formatText(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string out = formatTextV(format, args);
    va_end(args);
    return out;
}

std::string formatDuration(std::uint32_t count, std::uint32_t rate) {
    if (count == 0) return "0";
    static const char* const kUnits[] = {"ns", "us", "ms", "s", "ks"};
    // The step factor is the single-precision value nearest 0.001; repeated steps carry its
    // rounding, and the texts users compare against were made that way.
    constexpr long double kStep = static_cast<long double>(0.001f);
    // Converts the count to nanoseconds, with a rate of 0 treated as 1. For 1500 samples at 1 MHz:
    // 1500000 ns, then 1500 us, then 1.5 ms, shown as "1.50 ms".
    long double value = static_cast<long double>(count) * (1e9L / (rate == 0 ? 1 : rate));
    int unit = 0;
    // The unit stops at ks, so very long spans can show values of 1000 ks or more.
    while (value >= 1000 && unit < 4) {
        value *= kStep;
        ++unit;
    }
    return formatText("%.2Lf %s", value, kUnits[unit]);
}

std::string formatRate(std::uint32_t count, std::uint32_t rate) {
    if (count == 0) return "0";  // a selection of no length has no frequency
    // For 250 samples at 1 MHz: 1000000 / 250 gives "4000.00 Hz".
    return formatText("%.2f Hz", static_cast<double>(rate) / count);
}

std::string formatFrequency(std::uint32_t hz) {
    // 2500000 gives "2.5 MHz", 999 gives "999 Hz", and 1000 gives "1.0 kHz".
    if (hz >= 1000000) return formatText("%.1f MHz", hz * 1e-6);
    if (hz < 1000) return formatText("%u Hz", hz);
    return formatText("%.1f kHz", hz * 0.001);
}

std::size_t nearestIndex(std::span<const std::uint32_t> table, std::uint32_t value) {
    std::size_t n = 0;
    while (n < table.size() && n < 9 && table[n] != 0) ++n;
    for (std::size_t i = 0; i < n; ++i)
        if (table[i] == value) return i;
    std::size_t best = 0;
    std::uint32_t bestDiff = UINT32_MAX;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t diff = table[i] > value ? table[i] - value : value - table[i];
        // The strict < keeps the earliest entry on a tie. For {10, 20, 40} and 30 the differences
        // are 20, 10, 10, so the result is 1.
        if (diff < bestDiff) {
            bestDiff = diff;
            best = i;
        }
    }
    return best;
}

}  // namespace zf
