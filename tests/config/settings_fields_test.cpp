/*
 * Tests for the table of named fields over SettingsRecord. settingsFields() gives each field's
 * name, byte offset and width, and findSettingsField finds one by name, including indexed names
 * such as "colors[31]". setFieldFromText and fieldText convert between text and the record's
 * bytes, and refused input must leave every byte unchanged.
 */
#include "config/settings_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace zf {
namespace {

TEST(SettingsFields, NamesAreUniqueAndInsideTheRecord) {
    std::set<std::string> names;
    for (const auto& f : settingsFields()) {
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        // Every field must end inside the kSettingsSize bytes, so access by name stays within the
        // record.
        EXPECT_LE(f.offset + f.width, kSettingsSize) << f.name;
    }
    EXPECT_TRUE(findSettingsField("colors[31]"));
    EXPECT_TRUE(findSettingsField("channelMap[7]"));
    // Indexed names exist only up to the last element: colors[31] is found and colors[32] is not.
    EXPECT_FALSE(findSettingsField("colors[32]"));
}

TEST(SettingsFields, TextRoundTrip) {
    struct Case {
        const char* name;
        const char* input;
        const char* shown;  // nullptr: refused
    };
    // Hex input is accepted and shown in decimal for logicRate, while colours are shown as six hex
    // digits; a signed field takes -2147483648 but not 2147483648; trailing letters, a minus sign
    // on an unsigned field and empty text are refused; version, checksum and magic refuse even
    // well-formed numbers.
    const Case cases[] = {
        {"logicRate", "200000", "200000"},
        {"logicRate", "0x10", "16"},
        {"logicRate", "4294967296", nullptr},  // wider than the field
        {"devicePort", "65535", "65535"},
        {"devicePort", "65536", nullptr},
        {"activeMode", "256", nullptr},
        {"colors[4]", "0xFFD7CD", "0xFFD7CD"},
        {"windowPlacement.minX", "-1", "-1"},
        {"windowPlacement.minX", "-2147483648", "-2147483648"},
        {"windowPlacement.minX", "2147483648", nullptr},
        {"channelMap[2]", "5", "5"},
        {"zoom", "12abc", nullptr},
        {"zoom", "-3", nullptr},
        {"zoom", "", nullptr},
        {"version", "22", nullptr},
        {"checksum", "1", nullptr},
        {"magic", "ABC", nullptr},
    };
    for (const Case& c : cases) {
        // Starting from the defaults and keeping a copy lets a refused case prove that not one
        // byte moved.
        SettingsRecord r{};
        makeNewSettings(r);
        const SettingsRecord before = r;
        const SettingsField* f = findSettingsField(c.name);
        ASSERT_TRUE(f) << c.name;
        std::string error;
        const bool ok = setFieldFromText(r, *f, c.input, &error);
        EXPECT_EQ(ok, c.shown != nullptr) << c.name << "=" << c.input;
        if (c.shown)
            EXPECT_EQ(fieldText(r, *f), c.shown) << c.name;
        else
            EXPECT_EQ(std::memcmp(r.bytes(), before.bytes(), kSettingsSize), 0) << c.name;
    }
}

// Members are written through the struct and read back by name, so the table's offsets must match
// the struct's layout.
TEST(SettingsFields, NamedAccessMatchesTheStruct) {
    SettingsRecord r{};
    makeNewSettings(r);
    r.windowPlacement.right = -7;
    r.chipGroup = 3;
    // magic is shown as text, not as a number.
    EXPECT_EQ(fieldText(r, *findSettingsField("magic")), "ZFT");
    EXPECT_EQ(fieldText(r, *findSettingsField("windowPlacement.right")), "-7");
    EXPECT_EQ(fieldText(r, *findSettingsField("chipGroup")), "3");
    EXPECT_EQ(fieldText(r, *findSettingsField("colors[5]")), "0x0A1EF0");
}

}  // namespace
}  // namespace zf
