/*
 * Formats a script's PRINT text in a single pass over the format. Plain runs and "%%" are copied
 * as they are. Each other '%' is parsed into a Spec (flags, width, precision, skipped length
 * letters). A recognized conversion takes the next argument and is rendered by convert, which
 * builds a sign, a prefix and a digit body and then pads to the width. Every piece goes through
 * one appender that cuts at limit, and the scan stops once limit is reached.
 */
#include "hpl/print_format.h"

#include <algorithm>

namespace zf {

namespace {

// One parsed conversion; conv stays 0 until a conversion letter is read.
struct Spec {
    bool left = false, zero = false, plus = false, space = false, alt = false;
    unsigned width = 0;
    int precision = -1;  // -1: none
    char conv = 0;
};

// Reads a decimal field (width or precision) and bounds it.
unsigned readField(std::string_view f, std::size_t& i) {
    unsigned n = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        // Capping at 1000 on every digit keeps n * 10 from overflowing however long the digit run
        // is: "99999" stops at 1000 and the final min makes it 32.
        n = std::min(n * 10 + static_cast<unsigned>(f[i] - '0'), 1000u);
        ++i;
    }
    return std::min(n, kHplMaxFieldWidth);
}

// The do-while makes 0 give "0" rather than an empty string; digits are collected least
// significant first, hence the reverse.
std::string digits(std::uint32_t v, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    do {
        s.push_back(set[v % base]);
        v /= base;
    } while (v != 0);
    std::reverse(s.begin(), s.end());
    return s;
}

std::string convert(const Spec& s, std::uint32_t arg) {
    std::string sign, prefix, body;
    switch (s.conv) {
        case 'd':
        case 'i': {
            const auto v = static_cast<std::int32_t>(arg);
            // The magnitude is taken in unsigned arithmetic, so 0x80000000 gives 2147483648
            // without signed overflow.
            const std::uint32_t mag = v < 0 ? 0u - arg : arg;
            body = digits(mag, 10, false);
            sign = v < 0 ? "-" : s.plus ? "+" : s.space ? " " : "";
            break;
        }
        case 'u': body = digits(arg, 10, false); break;
        case 'x':
        case 'X':
            body = digits(arg, 16, s.conv == 'X');
            if (s.alt && arg != 0) prefix = s.conv == 'X' ? "0X" : "0x";
            break;
        case 'o':
            body = digits(arg, 8, false);
            // The '#' prefix is only needed when the body does not already start with 0, so "%#o"
            // of 0 stays "0".
            if (s.alt && body[0] != '0') prefix = "0";
            break;
        case 'c': {
            const char c = static_cast<char>(arg & 0xFF);
            // A character code of 0 writes nothing, so the output never holds a NUL.
            body = c == 0 ? std::string() : std::string(1, c);
            break;
        }
        default: break;
    }
    if (s.conv != 'c' && s.precision >= 0) {
        // As printf: the precision is the least number of digits; 0 with precision 0 is empty.
        if (s.precision == 0 && arg == 0) body.clear();
        if (body.size() < static_cast<std::size_t>(s.precision))
            body.insert(0, static_cast<std::size_t>(s.precision) - body.size(), '0');
    }
    const std::size_t len = sign.size() + prefix.size() + body.size();
    const std::size_t pad = s.width > len ? s.width - len : 0;
    if (s.left) return sign + prefix + body + std::string(pad, ' ');
    // '-' wins over '0', and '0' counts only without a precision. Zeros go between the prefix and
    // the digits: "%#06x" of 255 has len 4 and pad 2, giving "0x00ff".
    if (s.zero && s.precision < 0 && s.conv != 'c')
        return sign + prefix + std::string(pad, '0') + body;
    return std::string(pad, ' ') + sign + prefix + body;
}

}  // namespace

std::string formatHplPrint(std::string_view f, std::span<const std::uint32_t> args,
                           std::size_t limit) {
    std::string out;
    std::size_t next = 0;
    // Each piece is cut to what is left below limit, so out never grows past it.
    const auto put = [&](std::string_view t) {
        if (out.size() < limit) out.append(t.substr(0, limit - out.size()));
    };
    for (std::size_t i = 0; i < f.size() && out.size() < limit;) {
        if (f[i] != '%') {
            // With no further '%', find gives npos and min turns it into the end of the format.
            const std::size_t end = std::min(f.find('%', i), f.size());
            put(f.substr(i, end - i));
            i = end;
            continue;
        }
        const std::size_t start = i++;
        if (i < f.size() && f[i] == '%') {
            put("%");
            ++i;
            continue;
        }
        Spec s;
        for (; i < f.size(); ++i) {
            const char c = f[i];
            if (c == '-')
                s.left = true;
            else if (c == '0')
                s.zero = true;
            else if (c == '+')
                s.plus = true;
            else if (c == ' ')
                s.space = true;
            else if (c == '#')
                s.alt = true;
            else
                break;
        }
        s.width = readField(f, i);
        if (i < f.size() && f[i] == '.') {
            ++i;
            s.precision = static_cast<int>(readField(f, i));
        }
        while (i < f.size() && std::string_view("hlLqjzt").find(f[i]) != std::string_view::npos)
            ++i;
        // An unknown or unfinished spec is copied from its '%' to where the scan stopped and takes
        // no argument. The stopping character is read as plain text on the next pass: "%5k" copies
        // "%5", then "k".
        if (i >= f.size() || std::string_view("diuxXoc").find(f[i]) == std::string_view::npos) {
            // Not a conversion of ours: the text stays as written.
            put(f.substr(start, i - start));
            continue;
        }
        s.conv = f[i++];
        // A missing argument reads 0 but still advances next, so later conversions keep their
        // positions.
        const std::uint32_t arg = next < args.size() ? args[next] : 0;
        ++next;
        put(convert(s, arg));
    }
    return out;
}

}  // namespace zf
