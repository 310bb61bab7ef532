/*
 * Describes the record's named fields as a table of name, byte offset, width and kind, built once
 * from the record layout. fieldText and setFieldFromText use an entry to read or write the
 * little-endian bytes at its offset, with the kind deciding how a value prints and which text is
 * accepted.
 */
#include "config/settings_fields.h"

#include <charconv>
#include <cstring>

#include "base/format.h"

namespace zf {

namespace {

// Expands to a writable entry whose name is the member's spelling and whose offset and width come
// from the struct, so the table follows the layout.
#define ZF_FIELD(name, kind)                                                            \
    SettingsField {                                                                     \
#name, offsetof(SettingsRecord, name), sizeof(SettingsRecord::name), kind, true \
    }

std::vector<SettingsField> buildFields() {
    using K = FieldKind;
    // magic, version and checksum are listed as not writable: they can be shown, but
    // setFieldFromText refuses them.
    std::vector<SettingsField> f = {
        {"magic", offsetof(SettingsRecord, magic), 4, K::Text, false},
        {"version", offsetof(SettingsRecord, version), 2, K::Unsigned, false},
        ZF_FIELD(activeMode, K::Unsigned),
        ZF_FIELD(decoderAutorun, K::Unsigned),
        ZF_FIELD(zoom, K::Unsigned),
        ZF_FIELD(channelCount, K::Unsigned),
        ZF_FIELD(decoderDumpView, K::Unsigned),
        ZF_FIELD(gridShow, K::Unsigned),
        ZF_FIELD(gridPoints, K::Unsigned),
        ZF_FIELD(devicePort, K::Unsigned),
        ZF_FIELD(deviceOption, K::Unsigned),
        ZF_FIELD(captureMode, K::Unsigned),
        ZF_FIELD(logicTrigger, K::Unsigned),
        ZF_FIELD(scopeTrigger, K::Unsigned),
        ZF_FIELD(logicRate, K::Unsigned),
        ZF_FIELD(scopeRate, K::Unsigned),
        ZF_FIELD(bufferRequest, K::Unsigned),
        ZF_FIELD(bufferSize, K::Unsigned),
        ZF_FIELD(decoderAppend, K::Unsigned),
        ZF_FIELD(timeScale, K::Unsigned),
        ZF_FIELD(chipIndex, K::Unsigned),
        ZF_FIELD(chipGroup, K::Unsigned),
        ZF_FIELD(targetVcc, K::Unsigned),
        ZF_FIELD(decoderShowHeader, K::Unsigned),
        ZF_FIELD(viewHex, K::Unsigned),
        ZF_FIELD(viewDec, K::Unsigned),
        ZF_FIELD(viewAscii, K::Unsigned),
        ZF_FIELD(viewBin, K::Unsigned),
        ZF_FIELD(showRemarks, K::Unsigned),
        ZF_FIELD(showDataBits, K::Unsigned),
        ZF_FIELD(generatorPattern, K::Unsigned),
    };
    for (int i = 0; i < 32; ++i)
        f.push_back({"colors[" + std::to_string(i) + "]", offsetof(SettingsRecord, colors) + 4u * i,
                     4, K::Color, true});
    const std::size_t wp = offsetof(SettingsRecord, windowPlacement);
    const char* placement[] = {"length", "flags", "showCmd", "minX",  "minY",  "maxX",
                               "maxY",   "left",  "top",     "right", "bottom"};
    // The first three placement words are unsigned; the eight coordinates are signed so negative
    // positions print and parse with a minus.
    for (int i = 0; i < 11; ++i)
        f.push_back({std::string("windowPlacement.") + placement[i], wp + 4u * i, 4,
                     i < 3 ? K::Unsigned : K::Signed, true});
    for (int j = 0; j < 8; ++j)
        f.push_back({"channelMap[" + std::to_string(j) + "]",
                     offsetof(SettingsRecord, channelMap) + j, 1, K::Unsigned, true});
    f.push_back({"checksum", offsetof(SettingsRecord, checksum), 2, K::Unsigned, false});
    return f;
}
#undef ZF_FIELD

std::uint64_t rawValue(const SettingsRecord& r, const SettingsField& f) {
    std::uint64_t v = 0;
    // Assembles the little-endian bytes from the highest down: bytes 34 12 give 0x12, then 0x1234.
    for (std::size_t i = f.width; i-- > 0;) v = (v << 8) | r.bytes()[f.offset + i];
    return v;
}

}  // namespace

const std::vector<SettingsField>& settingsFields() {
    // Built on the first call and kept for the program's life, so the returned reference and the
    // pointers findSettingsField hands out stay valid.
    static const std::vector<SettingsField> fields = buildFields();
    return fields;
}

const SettingsField* findSettingsField(std::string_view name) {
    for (const auto& f : settingsFields())
        if (f.name == name) return &f;
    return nullptr;
}

std::string fieldText(const SettingsRecord& r, const SettingsField& f) {
    const std::uint64_t v = rawValue(r, f);
    switch (f.kind) {
        case FieldKind::Text:
            // Stops at the first NUL or at the field width, so the text never reads past the
            // field.
            return std::string(
                reinterpret_cast<const char*>(r.bytes() + f.offset),
                strnlen(reinterpret_cast<const char*>(r.bytes() + f.offset), f.width));
        case FieldKind::Color: return formatText("0x%06llX", static_cast<unsigned long long>(v));
        case FieldKind::Signed: {
            const std::uint64_t sign = 1ull << (8 * f.width - 1);
            // Sign-extends from the field width: width 4, stored 0xFFFFFFFE, sign 0x80000000,
            // gives 0x7FFFFFFE minus 0x80000000 = -2.
            const auto s = static_cast<long long>((v ^ sign)) - static_cast<long long>(sign);
            return std::to_string(s);
        }
        case FieldKind::Unsigned: break;
    }
    return std::to_string(v);
}

bool setFieldFromText(SettingsRecord& r, const SettingsField& f, std::string_view text,
                      std::string* error) {
    auto fail = [&](std::string msg) {
        if (error) *error = std::move(msg);
        return false;
    };
    if (!f.writable) return fail(f.name + " cannot be set");
    bool negative = false;
    std::string_view digits = text;
    // A leading minus is taken only for Signed fields; for others it reaches from_chars, which
    // rejects it for an unsigned target.
    if (!digits.empty() && digits.front() == '-' && f.kind == FieldKind::Signed) {
        negative = true;
        digits.remove_prefix(1);
    }
    int base = 10;
    // The prefix is stripped only when digits follow it; a bare "0x" stays decimal and fails the
    // full-consumption check below.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        return fail("not a number: " + std::string(text));
    const unsigned bits = 8 * static_cast<unsigned>(f.width);
    if (f.kind == FieldKind::Signed) {
        const std::uint64_t limit = 1ull << (bits - 1);
        // A negative magnitude may equal the limit itself: width 2 accepts -32768 but positive
        // values only up to 32767.
        if (negative ? v > limit : v >= limit) return fail("out of range for " + f.name);
        // Two's complement masked to the width: -2 at width 4 becomes 0xFFFFFFFE; at width 8 the
        // mask wraps round to all ones.
        if (negative) v = (~v + 1) & ((bits == 64 ? 0 : (1ull << bits)) - 1);
    } else if (bits < 64 && v >> bits) {
        return fail("out of range for " + f.name);
    }
    // Stores little-endian, the inverse of rawValue; it is reached only after every check has
    // passed, which leaves the record untouched on failure.
    for (std::size_t i = 0; i < f.width; ++i)
        r.bytes()[f.offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return true;
}

}  // namespace zf
