// The register dialog's rows by format letter, what OK and Cancel leave in the registers, and
// Decoder > Configuration for a script entry.
#include <gtest/gtest.h>

#include "hpl/register_dialog.h"
#include "hpl_run_fixture.h"

namespace zf {
namespace {

// The register's name is always "Reg" followed by its number, so the label check in staticAt can
// predict it.
RegisterField field(unsigned reg, char format, unsigned width, std::string description,
                    std::uint32_t value) {
    return RegisterField{reg,   "Reg" + std::to_string(reg), format,
                         width, std::move(description),      value};
}

// The caption of the static control at (left, top) of row k, or "<none>".
std::string staticAt(const CDynDialogEx& d, int left, std::size_t row) {
    // Rows are laid out 20 units apart starting at top 8, so row k is matched by top 8 + 20k; row
    // 31 sits at 628.
    for (const DynControl& c : d.controls())
        if (c.className == kDynStatic && c.rect.left == left &&
            c.rect.top == 8 + 20 * static_cast<int>(row))
            return c.caption;
    return "<none>";
}

TEST(RegisterDialog, EditFieldsShowAndReadBackByFormat) {
    struct Case {
        char format;
        unsigned width;
        std::uint32_t value;
        std::string shown, label, typed;
        std::uint32_t stored;
    };
    // Shown text depends on format and width. 'B' with width 4 shows 5 as "0101"; 'b' with width 3
    // shows only the low bits of 9 (1001) as "001"; 'H' with width 12 shows three hex digits,
    // "0AB". Typed text is read only up to the first character the format rejects, so "12x" stores
    // 12 and "1G" stores 1.
    const Case cases[] = {
        {'D', 8, 300, "300", "D", "70000", 70000},  // decimal is not cut to the width
        {'d', 8, 7, "7", "d", "12x", 12},
        {'B', 4, 5, "0101", "B", "1111", 15},
        {'b', 3, 9, "001", "b", "2", 0},  // only the low bits are shown; no binary digit is 0
        {'H', 12, 0xAB, "0AB", "H", "1G", 1},
        {'h', 32, 0xDEADBEEF, "DEADBEEF", "h", "0x10", 16},
        {'X', 8, 0x5, "05", "X", "ff", 255},  // unknown letters edit as hexadecimal
        {'7', 8, 0x5, "05", "", "a", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.format));
        std::vector<RegisterField> fields = {field(3, c.format, c.width, "", c.value)};
        RegisterDialog d("Regs", fields);
        d.open();
        EXPECT_EQ(d.valueText(0), c.shown);
        EXPECT_EQ(staticAt(d, 10, 0), "Reg3");
        // The column at left 145 holds the format letter as a label; the letter '7' gets an empty
        // label.
        EXPECT_EQ(staticAt(d, 145, 0), c.label);
        d.valueText(0) = c.typed;
        ASSERT_TRUE(d.pressOk());
        // Values only reach the fields through storeValues, after pressOk has accepted the edits.
        d.storeValues(fields);
        EXPECT_EQ(fields[0].value, c.stored);
    }
}

TEST(RegisterDialog, CheckBoxesOnePerBitMostSignificantFirst) {
    for (const char format : {'C', 'c'}) {
        // 0xF8 with width 4 keeps only the low bits 1000. Box 0 is bit 3 (set) and box 3 is bit 0
        // (clear), so checking box 3 gives 1001 = 9 and the bits 0xF0 are lost.
        std::vector<RegisterField> fields = {field(1, format, 4, "A,B,C,D", 0xF8)};
        RegisterDialog d("Regs", fields);
        d.open();
        std::vector<std::string> labels;
        int boxes = 0;
        for (const DynControl& c : d.controls()) {
            // The per-bit labels are the statics from left 70 onwards, one for each
            // comma-separated name in the description.
            if (c.className == kDynStatic && c.rect.left >= 70) labels.push_back(c.caption);
            if (c.style & kDynCheckBox) ++boxes;
        }
        EXPECT_EQ(labels, (std::vector<std::string>{"A", "B", "C", "D"}));
        EXPECT_EQ(boxes, 4);
        EXPECT_EQ(d.checkState(0, 0), 1u);  // bit 3
        EXPECT_EQ(d.checkState(0, 3), 0u);  // bit 0
        d.checkState(0, 3) = 1;
        ASSERT_TRUE(d.pressOk());
        d.storeValues(fields);
        EXPECT_EQ(fields[0].value, 0x9u);  // bits above the width are gone
    }
}

TEST(RegisterDialog, ListClampsOnOpeningEvenWhenCancelled) {
    for (const char format : {'L', 'l'}) {
        // Value 7 is past the three list items, so opening the dialog moves the selection to the
        // last item, 2. That clamped value is what storeValues writes back even without OK.
        std::vector<RegisterField> fields = {field(2, format, 8, "Off,Slow,Fast", 7)};
        RegisterDialog d("Regs", fields);
        d.open();
        EXPECT_EQ(d.list(0).items, (std::vector<std::string>{"Off", "Slow", "Fast"}));
        EXPECT_EQ(d.list(0).selected, 2);
        d.storeValues(fields);  // as after Cancel
        EXPECT_EQ(fields[0].value, 2u);
        d.list(0).selected = 1;
        ASSERT_TRUE(d.pressOk());
        d.storeValues(fields);
        EXPECT_EQ(fields[0].value, 1u);
    }
}

TEST(RegisterDialog, RowsFollowTheFieldsAndStopAt32) {
    std::vector<RegisterField> fields;
    // 40 fields with register numbers wrapping at 32; only the first 32 become rows, so row 31 is
    // field 31, "Reg31".
    for (unsigned i = 0; i < 40; ++i) fields.push_back(field(i % 32, 'H', 8, "", i));
    RegisterDialog d("Many", fields);
    d.open();
    EXPECT_EQ(d.rows().size(), 32u);
    EXPECT_EQ(d.title(), "Many");
    EXPECT_EQ(staticAt(d, 10, 31), "Reg31");
}

TEST(ConfigurationRegisters, NamedRegistersInRegisterOrder) {
    test::RunBench b;
    // R5 is defined before R2, yet the dialog lists R2 first: rows follow register number, not the
    // order of definition.
    ASSERT_EQ(b.compile("R5=Mode,L8,\"Off,Slow,Fast\"\nR2=Count,D16\n[READ]\nR1=1\n"), 0);
    b.R(2) = 10;
    b.R(5) = 1;
    // The queued answer gives the new values in row order, 20 for R2 and 2 for R5. When OK is
    // pressed, configurationRegisters returns 1 and writes them into the registers.
    b.platform.registerAnswers.push_back(std::vector<std::uint32_t>{20, 2});
    EXPECT_EQ(configurationRegisters(b.hplProgram, b.platform), 1);
    ASSERT_EQ(b.platform.registerDialogs.size(), 1u);
    const auto& [caption, shown] = b.platform.registerDialogs[0];
    EXPECT_EQ(caption, "Configuration Registers");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].reg, 2u);
    EXPECT_EQ(shown[0].name, "Count");
    EXPECT_EQ(shown[0].format, 'D');
    EXPECT_EQ(shown[0].width, 16u);
    EXPECT_EQ(shown[1].reg, 5u);
    EXPECT_EQ(shown[1].description, "Off,Slow,Fast");
    EXPECT_EQ(shown[1].value, 1u);
    EXPECT_EQ(b.R(2), 20u);
    EXPECT_EQ(b.R(5), 2u);

    // A nullopt answer acts as Cancel: the call returns 0 and R2 keeps the 20 stored by the
    // previous OK.
    b.platform.registerAnswers.push_back(std::nullopt);  // Cancel
    EXPECT_EQ(configurationRegisters(b.hplProgram, b.platform), 0);
    EXPECT_EQ(b.R(2), 20u);

    // A script without register definitions shows nothing.
    ASSERT_EQ(b.compile("[READ]\nR1=1\n"), 0);
    // With no register definitions no dialog is shown, so the count stays at the 2 dialogs opened
    // by the two calls above.
    EXPECT_EQ(configurationRegisters(b.hplProgram, b.platform), 0);
    EXPECT_EQ(b.platform.registerDialogs.size(), 2u);
}

}  // namespace
}  // namespace zf
