#pragma once
// The settings record's named fields as data, for reading and writing them by name
// (`zftool-cli settings`). Reserved stretches are not listed: they are carried, never edited.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"

namespace zf {

enum class FieldKind { Unsigned, Signed, Color, Text };

struct SettingsField {
    std::string name;  // "logicRate", "colors[4]", "windowPlacement.left"
    std::size_t offset;
    std::size_t width;  // bytes
    FieldKind kind;
    bool writable;
};

const std::vector<SettingsField>& settingsFields();
const SettingsField* findSettingsField(std::string_view name);

// The field's value as text: decimal, colours as 0xRRGGBB-style hex of the stored word, text as is.
std::string fieldText(const SettingsRecord& record, const SettingsField& field);

// Parses text (decimal, or hex with 0x) and stores it. Fails, leaving the record unchanged, when
// the field is read-only or the value does not fit its width.
bool setFieldFromText(SettingsRecord& record, const SettingsField& field, std::string_view text,
                      std::string* error);

}  // namespace zf
