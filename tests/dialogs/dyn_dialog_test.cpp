#include "dialogs/dyn_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture_file.h"

namespace zf {
namespace {

// --- builder arithmetic ---

TEST(DynDialog, AddControlGrowsExtentAndNextLine) {
    CDynDialogEx d("T");
    EXPECT_EQ(d.nextLine(), 10);
    const int a = d.addControl(kDynStatic, "a", 0, 0, DynRect{10, 8, 60, 19});
    EXPECT_EQ(d.nextLine(), 25);
    EXPECT_EQ(d.extent(), (DynRect{0, 0, 65, 24}));
    // A combo box counts with its closed height, not its dropped-down list.
    const int b = d.addControl(kDynComboBox, "", 0, 0, DynRect{70, 26, 153, 75});
    EXPECT_EQ(d.nextLine(), 54);
    EXPECT_EQ(d.extent(), (DynRect{0, 0, 158, 80}));
    // A control inside the extent changes nothing; ids count up from the first automatic one.
    const int c = d.addControl(kDynEdit, "", 0, 0, DynRect{20, 10, 40, 20});
    EXPECT_EQ(d.nextLine(), 54);
    EXPECT_EQ(d.extent(), (DynRect{0, 0, 158, 80}));
    EXPECT_EQ(a, kDynFirstAutoId);
    EXPECT_EQ(b, kDynFirstAutoId + 1);
    EXPECT_EQ(c, kDynFirstAutoId + 2);
    EXPECT_EQ(d.addControl(kDynButton, "x", 0, 0, DynRect{0, 0, 1, 1}, {}, 165), 165);
    ASSERT_EQ(d.controls().size(), 4u);
    EXPECT_EQ(d.controls()[1].className, "COMBOBOX");
}

TEST(DynDialog, OkAndCancelCentredBelowTheControls) {
    struct Case {
        int right;  // of the one control
        DynRect ok, cancel;
    };
    // Narrow dialogs still centre the buttons on a width of 140.
    const Case cases[] = {
        {95, {10, 30, 65, 44}, {75, 30, 130, 44}},
        {135, {10, 30, 65, 44}, {75, 30, 130, 44}},
        {195, {40, 30, 95, 44}, {105, 30, 160, 44}},
    };
    for (const Case& c : cases) {
        CDynDialogEx d;
        d.addControl(kDynStatic, "x", 0, 0, DynRect{10, 8, c.right, 19});
        d.open();
        d.open();  // a second open adds nothing
        ASSERT_EQ(d.controls().size(), 3u) << c.right;
        const DynControl* ok = d.control(kDynIdOk);
        const DynControl* cancel = d.control(kDynIdCancel);
        ASSERT_TRUE(ok && cancel);
        EXPECT_EQ(ok->rect, c.ok) << c.right;
        EXPECT_EQ(cancel->rect, c.cancel) << c.right;
        EXPECT_EQ(ok->caption, "OK");
        EXPECT_EQ(cancel->caption, "Cancel");
        EXPECT_TRUE(ok->style & kDynPushButton);
    }
}

// --- value rules ---

TEST(ParamValue, Formats) {
    struct Case {
        char kind;
        std::uint32_t value;
        std::uint8_t bits;
        const char* text;
    };
    const Case cases[] = {
        {'H', 0, 8, "00"},        {'H', 255, 8, "FF"},   {'H', 5, 0, "05"},
        {'h', 0x123, 12, "123"},  {'H', 0xABC, 4, "ABC"}, {'Z', 10, 4, "A"},
        {'H', 0xFFFFFFFF, 32, "FFFFFFFF"},
        {'B', 5, 4, "0101"},      {'b', 5, 0, "00000101"},
        {'B', 1, 40, "00000000000000000000000000000001"},  // no more digits than the value has
        {'D', 300, 8, "300"},     {'d', 4294967295u, 0, "4294967295"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatParamValue(c.kind, c.value, c.bits), c.text) << c.kind << " " << c.value;
}

TEST(ParamValue, ReadsAsFarAsTheTextIsANumber) {
    struct Case {
        char kind;
        const char* text;
        std::uint32_t value;
    };
    const std::string ones33(33, '1');
    const std::string ones32(32, '1');
    const Case cases[] = {
        {'H', "1f", 31},          {'H', " 0x1F ", 31},     {'h', "0X00ff", 255},
        {'H', "+7", 7},           {'H', "FFFFFFFF", 0xFFFFFFFF},
        {'D', "300", 300},        {'d', "4294967295", 4294967295u}, {'D', "007", 7},
        {'B', "101", 5},          {'B', ones32.c_str(), 0xFFFFFFFF},
        // Never refused: a partial number gives its leading digits, no digit gives 0.
        {'H', "1G", 1},           {'H', "0x", 0},          {'H', "", 0},
        {'H', "   ", 0},          {'D', "12a", 12},        {'D', "1 2", 1},
        {'B', "102", 2},          {'B', "0b1", 0},         {'H', "0xG", 0},
        // A minus sign negates modulo 2^32; beyond 32 bits is all ones.
        {'H', "-1", 0xFFFFFFFF},  {'D', "-2", 4294967294u}, {'H', "1FFFFFFFF", 0xFFFFFFFF},
        {'D', "4294967296", 0xFFFFFFFF}, {'B', ones33.c_str(), 0xFFFFFFFF},
        {'D', "99999999999999999999999999", 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseParamValue(c.kind, c.text), c.value) << c.kind << " \"" << c.text << "\"";
}

// --- parameter dialog ---

ParameterRow row(const char* name, char kind, std::uint32_t value, std::uint8_t bits = 0,
                 const char* options = "") {
    ParameterRow r;
    r.name = name;
    r.kind = kind;
    r.value = value;
    r.bits = bits;
    r.options = options;
    return r;
}

// The controls of a dialog, in order, without OK and Cancel.
std::vector<DynControl> rowControls(const CDynDialogEx& d) {
    std::vector<DynControl> out;
    for (const DynControl& c : d.controls())
        if (c.id != kDynIdOk && c.id != kDynIdCancel) out.push_back(c);
    return out;
}

ChipCatalogue builtIns() {
    ChipCatalogue cat;
    installBuiltInCatalogue(cat);
    return cat;
}

std::uint32_t indexOf(const ChipCatalogue& cat, const std::string& name) {
    for (std::uint32_t i = 0; i < cat.entryCount(); ++i)
        if (cat.entries[i].name == name) return i;
    ADD_FAILURE() << name;
    return 0;
}

TEST(ParameterDialog, I2cConfigurationRowsAndRefusedText) {
    ChipCatalogue cat = builtIns();
    ConfigurationDialog config(cat, indexOf(cat, "I2C Generic"));
    ASSERT_FALSE(config.empty());
    ParameterDialog& d = *config.dialog;
    EXPECT_EQ(d.title(), "I2C Generic Configuration");
    d.open();
    const std::vector<DynControl> cs = rowControls(d);
    ASSERT_EQ(cs.size(), 6u);
    // Per row: name, edit, kind letter; the second row 20 units lower.
    EXPECT_EQ(cs[0].caption, "Filter Lo");
    EXPECT_EQ(cs[0].rect, (DynRect{10, 8, 60, 19}));
    EXPECT_EQ(cs[1].className, "EDIT");
    EXPECT_EQ(cs[1].rect, (DynRect{70, 6, 140, 18}));
    EXPECT_FALSE(cs[1].style & kDynDigitsOnly);
    EXPECT_FALSE(cs[1].style & kDynAutoHScroll);
    EXPECT_TRUE(cs[1].exStyle & kDynClientEdge);
    EXPECT_EQ(cs[2].caption, "H");
    EXPECT_EQ(cs[2].rect, (DynRect{145, 8, 156, 19}));
    EXPECT_EQ(cs[3].rect, (DynRect{10, 28, 60, 39}));
    EXPECT_EQ(d.valueText(0), "00");
    EXPECT_EQ(d.valueText(1), "FF");
    ASSERT_EQ(std::get<std::string*>(cs[1].value), &d.valueText(0));

    // "1G" is read as far as it is a number.
    d.valueText(0) = "1G";
    d.valueText(1) = "7F";
    EXPECT_TRUE(d.pressOk());
    EXPECT_TRUE(d.errorText().empty());
    // The catalogue changes only when the caller applies the accepted rows.
    const std::uint32_t i2c = indexOf(cat, "I2C Generic");
    EXPECT_EQ(cat.paramsOf(cat.entries[i2c])[0].value, 0u);
    config.apply();
    EXPECT_EQ(cat.paramsOf(cat.entries[i2c])[0].value, 1u);
    EXPECT_EQ(cat.paramsOf(cat.entries[i2c])[1].value, 0x7Fu);
}

TEST(ParameterDialog, ConfigurationOnlyForBuiltInEntriesWithParameters) {
    ChipCatalogue cat = builtIns();
    EXPECT_TRUE(ConfigurationDialog(cat, indexOf(cat, "24C02")).empty());
    EXPECT_TRUE(ConfigurationDialog(cat, 9999).empty());
    // A script entry from the file: no built-in parameters to offer.
    ChipEntry script;
    script.name = "Part1";
    script.scriptFile = "part1.hpl";
    script.group = 6;
    cat.entries.push_back(script);
    EXPECT_TRUE(ConfigurationDialog(cat, cat.entryCount() - 1).empty());

    // Manchester and Bi-Phase share their list: a change through one is seen by the other.
    ConfigurationDialog man(cat, indexOf(cat, "Manchester"));
    ASSERT_FALSE(man.empty());
    man.dialog->open();
    man.dialog->valueText(0) = "9600";
    ASSERT_TRUE(man.dialog->pressOk());
    man.apply();
    EXPECT_EQ(cat.paramsOf(cat.entries[indexOf(cat, "Bi-Phase")])[0].value, 9600u);
}

TEST(ParameterDialog, DecimalRowsTakeDigitsWithoutLabelForLowerCase) {
    ParameterDialog d({row("Data Size", 'd', 8), row("Count", 'D', 1, 8)}, "T");
    d.open();
    const std::vector<DynControl> cs = rowControls(d);
    ASSERT_EQ(cs.size(), 6u);
    EXPECT_TRUE(cs[1].style & kDynDigitsOnly);
    EXPECT_TRUE(cs[1].style & kDynAutoHScroll);
    EXPECT_EQ(cs[2].caption, "");   // lower-case kind: no letter
    EXPECT_EQ(cs[5].caption, "D");
    EXPECT_EQ(d.valueText(0), "8");
    // The value is not cut to the row's bits.
    d.valueText(1) = "300";
    ASSERT_TRUE(d.pressOk());
    EXPECT_EQ(d.rows()[1].value, 300u);
    EXPECT_EQ(d.rows()[0].value, 8u);
}

TEST(ParameterDialog, ZeroBitsMeansEight) {
    ParameterDialog d({row("X", 'H', 0xA, 0), row("Y", 'B', 3, 0)}, "T");
    EXPECT_EQ(d.rows()[0].bits, 8u);
    EXPECT_EQ(d.valueText(0), "0A");
    EXPECT_EQ(d.valueText(1), "00000011");
}

TEST(ParameterDialog, CheckBoxRows) {
    // RS232 "Detect STOP": one box, value 1 → checked; cleared → 0.
    {
        ParameterDialog d({row("Detect STOP", 'C', 1, 1)}, "T");
        d.open();
        const std::vector<DynControl> cs = rowControls(d);
        ASSERT_EQ(cs.size(), 2u);
        EXPECT_EQ(cs[1].rect, (DynRect{70, 6, 82, 18}));
        EXPECT_TRUE(cs[1].style & kDynCheckBox);
        EXPECT_EQ(d.checkState(0, 0), 1u);
        d.checkState(0, 0) = 0;
        ASSERT_TRUE(d.pressOk());
        EXPECT_EQ(d.rows()[0].value, 0u);
    }
    // Bits above the boxes are dropped on OK.
    {
        ParameterDialog d({row("Flags", 'c', 0xF5, 1)}, "T");
        d.open();
        EXPECT_EQ(d.checkState(0, 0), 1u);
        ASSERT_TRUE(d.pressOk());
        EXPECT_EQ(d.rows()[0].value, 1u);
    }
    // Labelled boxes: each label pushes the boxes right by 4 per character + 8; the first box is
    // the most significant bit.
    {
        ParameterDialog d({row("Set", 'C', 0b101, 3, "A,BB")}, "T");
        d.open();
        const std::vector<DynControl> cs = rowControls(d);
        ASSERT_EQ(cs.size(), 6u);
        EXPECT_EQ(cs[1].caption, "A");
        EXPECT_EQ(cs[1].rect, (DynRect{70, 8, 82, 18}));
        EXPECT_EQ(cs[2].rect, (DynRect{82, 6, 94, 18}));
        EXPECT_EQ(cs[3].caption, "BB");
        EXPECT_EQ(cs[3].rect, (DynRect{94, 8, 110, 18}));
        EXPECT_EQ(cs[4].rect, (DynRect{110, 6, 122, 18}));
        EXPECT_EQ(cs[5].rect, (DynRect{122, 6, 134, 18}));
        EXPECT_EQ(d.checkState(0, 0), 1u);
        EXPECT_EQ(d.checkState(0, 1), 0u);
        EXPECT_EQ(d.checkState(0, 2), 1u);
        d.checkState(0, 1) = 1;
        d.checkState(0, 2) = 0;
        ASSERT_TRUE(d.pressOk());
        EXPECT_EQ(d.rows()[0].value, 0b110u);
    }
    // More boxes than the value has bits: 32 at most, all bits reachable.
    {
        ParameterDialog d({row("Wide", 'C', 0x80000001u, 200)}, "T");
        d.open();
        EXPECT_EQ(rowControls(d).size(), 33u);
        EXPECT_EQ(d.checkState(0, 0), 1u);
        EXPECT_EQ(d.checkState(0, 31), 1u);
        ASSERT_TRUE(d.pressOk());
        EXPECT_EQ(d.rows()[0].value, 0x80000001u);
    }
}

TEST(ParameterDialog, ListRows) {
    ParameterDialog d({row("Direction", 'L', 5, 0, "MSB first,LSB first"), row("Empty", 'L', 3)},
                      "T");
    d.open();
    const std::vector<DynControl> cs = rowControls(d);
    ASSERT_EQ(cs.size(), 4u);
    EXPECT_EQ(cs[1].className, "COMBOBOX");
    EXPECT_EQ(cs[1].rect, (DynRect{70, 6, 153, 55}));
    // An index past the items is lowered to the last one on opening.
    EXPECT_EQ(d.list(0).items, (std::vector<std::string>{"MSB first", "LSB first"}));
    EXPECT_EQ(d.list(0).selected, 1);
    EXPECT_EQ(d.rows()[0].value, 1u);
    EXPECT_TRUE(d.list(1).items.empty());
    EXPECT_EQ(d.list(1).selected, -1);
    d.list(0).selected = 0;
    ASSERT_TRUE(d.pressOk());
    EXPECT_EQ(d.rows()[0].value, 0u);
    // A list without a selection stores the "none" index.
    EXPECT_EQ(d.rows()[1].value, 4294967295u);
}

TEST(ParameterDialog, TextRows) {
    std::string name = "abc";
    std::string wide = "w";
    std::vector<ParameterRow> rows = {row("Name", 'S', 0, 0), row("", 's', 0, 20)};
    rows[0].text = &name;
    rows[1].text = &wide;
    ParameterDialog d(rows, "T");
    d.open();
    const std::vector<DynControl> cs = rowControls(d);
    ASSERT_EQ(cs.size(), 4u);
    EXPECT_EQ(cs[1].rect, (DynRect{70, 6, 140, 18}));
    EXPECT_EQ(cs[1].maxLength, 8u);
    // Without a name the field starts at 5; more than 8 characters widen it.
    EXPECT_EQ(cs[3].rect, (DynRect{5, 26, 5 + 7 * 20 + 3, 38}));
    EXPECT_EQ(cs[3].maxLength, 20u);
    EXPECT_EQ(d.text(0), "abc");

    d.text(0) = "too long!";
    d.text(1) = "fine";
    EXPECT_FALSE(d.pressOk());
    EXPECT_EQ(name, "abc");
    EXPECT_EQ(wide, "w");
    d.text(0) = "new";
    ASSERT_TRUE(d.pressOk());
    EXPECT_EQ(name, "new");
    EXPECT_EQ(wide, "fine");
}

TEST(ParameterDialog, RowsAndFieldsAreBounded) {
    std::vector<ParameterRow> rows(40, row("A very long parameter name indeed", 'H', 1));
    ParameterDialog d(rows, "T");
    ASSERT_EQ(d.rows().size(), kMaxParameterRows);
    EXPECT_EQ(d.rows()[0].name.size(), kParamNameChars);
    d.open();
    // The last row lies 31 rows down.
    const DynControl last = rowControls(d).back();
    EXPECT_EQ(last.rect.top, 8 + 20 * 31);
    EXPECT_TRUE(d.pressOk());
}

// --- channel dialogs ---

ChannelDescriptors namedChannels() {
    ChannelDescriptors ch{};
    resetChannels(ch);
    return ch;
}

TEST(DecoderChannelsDialog, ListsChannelsInUseAndClampsAtOnce) {
    ChannelDescriptors ch = namedChannels();
    ChannelTable table;
    table[0] = {"SCL", 0, 0};
    table[1] = {"SDA", 6, 0};
    table[2] = {"", 2, 0};
    table[3] = {"XX", 3, 0};  // after the end of the table
    DecoderChannelsDialog d(table, ch, 4);
    EXPECT_EQ(d.title(), "Decoder Channels Setup");
    ASSERT_EQ(d.rowCount(), 2u);
    d.open();
    const std::vector<DynControl> cs = rowControls(d);
    ASSERT_EQ(cs.size(), 4u);
    EXPECT_EQ(cs[2].caption, "SDA");
    EXPECT_EQ(cs[3].rect, (DynRect{70, 26, 153, 75}));
    EXPECT_EQ(d.list(0).items, (std::vector<std::string>{"1: C1", "2: C2", "3: C3", "4: C4"}));
    EXPECT_EQ(d.list(0).selected, 0);
    // Channel 7 is not in use: the entry moves onto the fourth channel already, even if the
    // dialog is then cancelled.
    EXPECT_EQ(d.list(1).selected, 3);
    EXPECT_EQ(table[1].channel, 3);

    d.list(0).selected = 2;
    ASSERT_TRUE(d.pressOk());
    EXPECT_EQ(table[0].channel, 2);
    EXPECT_EQ(table[1].channel, 3);
    EXPECT_EQ(table[3].channel, 3);
}

TEST(DecoderChannelsDialog, BadChannelNumbersAndCounts) {
    ChannelDescriptors ch = namedChannels();
    ChannelTable table;
    table[0] = {"RX", -5, 0};
    {
        DecoderChannelsDialog d(table, ch, 8);
        d.open();
        EXPECT_EQ(table[0].channel, 7);
        EXPECT_EQ(d.list(0).items.size(), 8u);
    }
    // Without channels in use there is nothing to choose and the entry is left alone.
    table[0].channel = 5;
    {
        DecoderChannelsDialog d(table, ch, 0);
        d.open();
        EXPECT_TRUE(d.list(0).items.empty());
        EXPECT_EQ(d.list(0).selected, -1);
        EXPECT_TRUE(d.pressOk());
        EXPECT_EQ(table[0].channel, 5);
    }
    // A count beyond the descriptors lists the 8 there are.
    DecoderChannelsDialog d(table, ch, 200);
    d.open();
    EXPECT_EQ(d.list(0).items.size(), 8u);
}

TEST(ChannelsSetupDialog, EditsOnlyTheChannelsInUse) {
    ChannelDescriptors ch = namedChannels();
    ch[1].enabled = 0;
    ChannelsSetupDialog d(ch, 2);
    EXPECT_EQ(d.title(), "Channels Setup");
    ASSERT_EQ(d.rowCount(), 2u);
    d.open();
    const std::vector<DynControl> cs = rowControls(d);
    ASSERT_EQ(cs.size(), 4u);
    EXPECT_EQ(cs[0].rect, (DynRect{20, 8, 30, 20}));
    EXPECT_TRUE(cs[0].style & kDynCheckBox);
    EXPECT_TRUE(cs[0].style & kDynGroup);
    EXPECT_EQ(cs[3].rect, (DynRect{40, 28, 130, 39}));
    EXPECT_EQ(d.enabled(0), 1u);
    EXPECT_EQ(d.enabled(1), 0u);
    EXPECT_EQ(d.name(1), "C2");

    d.name(0) = "CLK";
    d.enabled(0) = 0;
    d.name(1) = std::string(kMaxChannelNameBytes + 1, 'n');
    d.enabled(1) = 1;
    EXPECT_FALSE(d.pressOk());
    EXPECT_NE(d.errorText().find("Channel 2"), std::string::npos);
    EXPECT_EQ(ch[0].name, "C1");
    EXPECT_EQ(ch[0].enabled, 1u);

    d.name(1) = "DATA";
    ASSERT_TRUE(d.pressOk());
    EXPECT_EQ(ch[0].name, "CLK");
    EXPECT_EQ(ch[0].enabled, 0u);
    EXPECT_EQ(ch[1].name, "DATA");
    EXPECT_EQ(ch[1].enabled, 1u);
    EXPECT_EQ(ch[2].name, "C3");
    EXPECT_EQ(ch[2].enabled, 1u);
}

}  // namespace
}  // namespace zf
