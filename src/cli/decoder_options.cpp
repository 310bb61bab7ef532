/*
 * Turns the text of decode's options into values: parseNumber reads an unsigned number that must
 * fill the whole text. applyParam and applyChannel split NAME=VALUE at the first '=', then match
 * the name case-insensitively against the parameter span or the channel table. applyView instead
 * rewrites the four data-view flags of the settings record.
 */
#include "cli/decoder_options.h"

#include <charconv>
#include <cstdio>

#include "base/text_utils.h"
#include "config/settings.h"

namespace zf::cli {

// Only text longer than two characters switches to base 16, so "0x" alone stays decimal and fails
// on the 'x', while "0x1F" becomes "1F" and gives 31.
std::optional<std::uint32_t> parseNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // Rejected here are empty text, a sign (from_chars takes none for an unsigned type), a value
    // past 32 bits (result_out_of_range) and trailing characters, as in "12a".
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

bool applyParam(std::span<DecoderParam> params, const std::string& assignment) {
    const auto eq = assignment.find('=');
    if (eq == std::string::npos) {
        std::fprintf(stderr, "--param wants NAME=VALUE: %s\n", assignment.c_str());
        return false;
    }
    const std::string_view name(assignment.data(), eq);
    // VALUE is everything after the first '=', so it may itself contain '='.
    const std::string_view value(assignment.data() + eq + 1, assignment.size() - eq - 1);
    for (DecoderParam& p : params) {
        // The first parameter whose name matches is the one changed; a later one with the same
        // name is never reached.
        if (!equalsNoCase(p.name, name)) continue;
        if (paramKindOf(p.kind) == ParamKind::List && !p.options.empty()) {
            // A list takes one of its option texts (or the option's index).
            std::string option;
            std::string_view rest = p.options;
            for (std::uint32_t index = 0;; ++index) {
                const auto next = nextField(option, rest, 256);
                trimRight(option);
                if (equalsNoCase(option, value)) {
                    // The value stored is the option's zero-based position, so the second option
                    // text stores 1.
                    p.value = index;
                    return true;
                }
                if (!next) break;
                rest.remove_prefix(*next);
            }
        }
        // Reached when no option text matched or the parameter is not a list, so a list can also
        // be given its index as a number.
        if (const auto n = parseNumber(value)) {
            p.value = *n;
            return true;
        }
        std::fprintf(stderr, "Bad value for %s: %.*s\n", p.name.c_str(),
                     static_cast<int>(value.size()), value.data());
        return false;
    }
    std::fprintf(stderr, "Unknown parameter: %.*s\n", static_cast<int>(name.size()), name.data());
    return false;
}

// SIGNAL=N sets the logic channel of a decoder signal; N is C1..C8 or 1..8.
bool applyChannel(ChannelTable& table, const std::string& assignment) {
    const auto eq = assignment.find('=');
    std::string_view value =
        eq == std::string::npos ? std::string_view{} : std::string_view(assignment).substr(eq + 1);
    if (!value.empty() && (value[0] == 'C' || value[0] == 'c')) value.remove_prefix(1);
    const auto n = parseNumber(value);
    if (eq == std::string::npos || !n || *n < 1 || *n > 8) {
        std::fprintf(stderr, "--channel wants SIGNAL=C1..C8: %s\n", assignment.c_str());
        return false;
    }
    const std::string_view name(assignment.data(), eq);
    for (std::size_t k = 0; k < table.used(); ++k) {
        if (equalsNoCase(table[k].name, name)) {
            // Channels are stored zero-based: "C3" and "3" both give 2.
            table[k].channel = static_cast<std::int32_t>(*n - 1);
            return true;
        }
    }
    std::fprintf(stderr, "Unknown signal: %.*s\n", static_cast<int>(name.size()), name.data());
    return false;
}

bool applyView(SettingsRecord& s, const std::string& view) {
    if (view.empty()) return true;
    // A non-empty choice replaces the views: all four flags are cleared first, so only the named
    // ones end up set.
    s.viewHex = s.viewDec = s.viewAscii = s.viewBin = 0;
    std::string_view rest = view;
    std::string item;
    for (;;) {
        const auto next = nextField(item, rest, 16);
        if (equalsNoCase(item, "hex"))
            s.viewHex = 1;
        else if (equalsNoCase(item, "dec"))
            s.viewDec = 1;
        else if (equalsNoCase(item, "ascii"))
            s.viewAscii = 1;
        else if (equalsNoCase(item, "bin"))
            s.viewBin = 1;
        else {
            std::fprintf(stderr, "--view takes hex, dec, ascii and bin: %s\n", view.c_str());
            return false;
        }
        if (!next) return true;
        rest.remove_prefix(*next);
    }
}

}  // namespace zf::cli
