/*
 * Tests for the resample and transposition dialog models, which read their starting state from a
 * settings record and channel descriptors and turn edits back into stored values. The resample
 * tests cover which tab's rate the dialog opens with, and the rule for parsing a typed rate. The
 * transposition fixture renames channel 2 so that labels and items show custom names. The
 * transposition tests then cover reading the stored 1-based map into 0-based selections, row and
 * item bounds, clearing a row, and restoring the default.
 */
#include "dialogs/edit_dialogs.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "shell/main_window_model.h"

namespace zf {
namespace {

// The dialog opens on the rate of whichever mode is active, so switching activeMode alone changes
// both oldRate and the text shown.
TEST(ResampleDialog, StartsAtTheRateOfTheCurrentTab) {
    SettingsRecord s{};
    makeNewSettings(s);
    s.logicRate = 1000000;
    s.scopeRate = 250000;
    s.activeMode = kModeLogic;
    EXPECT_EQ(ResampleDialogModel::open(s).rateText, "1000000");
    s.activeMode = kModeScope;
    const ResampleDialogModel m = ResampleDialogModel::open(s);
    EXPECT_EQ(m.oldRate, 250000u);
    EXPECT_EQ(m.rateText, "250000");
}

// Only plain decimal digits up to 4294967295 parse. Signs, spaces, letters or one past the 32-bit
// maximum give no rate, while empty text parses as 0.
TEST(ResampleDialog, RateIsDecimalDigitsWithinThirtyTwoBits) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> rate;
    };
    const Case cases[] = {{"2000000", 2000000u},
                          {"", 0u},
                          {"0", 0u},
                          {"4294967295", 4294967295u},
                          {"4294967296", std::nullopt},
                          {"12a", std::nullopt},
                          {"-5", std::nullopt},
                          {" 5", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(ResampleDialogModel::parseRate(c.text), c.rate) << c.text;
}

// Every test starts from fresh settings and reset channel names, with channel index 1 renamed so
// named and default labels can be told apart.
class TranspositionTest : public ::testing::Test {
protected:
    TranspositionTest() {
        makeNewSettings(settings);
        resetChannels(channels);
        channels[1].name = "SDA";
    }
    SettingsRecord settings{};
    ChannelDescriptors channels;
};

TEST_F(TranspositionTest, LabelsAndItemsNameTheChannels) {
    settings.channelCount = 4;
    const TranspositionModel m = TranspositionModel::open(settings, channels);
    EXPECT_EQ(m.labels[0], "1:C1");
    EXPECT_EQ(m.labels[1], "2:SDA");
    EXPECT_EQ(m.labels[7], "8:C8");
    const std::vector<std::string> items{"1: C1", "2: SDA", "3: C3", "4: C4"};
    EXPECT_EQ(m.items, items);
}

// The stored map is 1-based and the selection is 0-based. For example, {2,1,3,...} becomes
// {1,0,2,...}. In the last case, the out-of-range entries 0 and 9 in rows 2 and 3 fall back to
// those rows' own channels.
TEST_F(TranspositionTest, StartsFromTheStoredMap) {
    struct Case {
        std::array<std::uint8_t, 8> stored;
        std::uint32_t channelCount;
        std::array<int, 8> selection;
    };
    const Case cases[] = {
        {{2, 1, 3, 4, 5, 6, 7, 8}, 8, {1, 0, 2, 3, 4, 5, 6, 7}},
        // An unset first or second entry starts from the identity.
        {{0, 3, 1, 1, 1, 1, 1, 1}, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {{3, 0, 1, 1, 1, 1, 1, 1}, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        // Entries beyond the list of channels in use show no selection.
        {{2, 1, 3, 4, 5, 6, 7, 8}, 4, {1, 0, 2, 3, -1, -1, -1, -1}},
        {{2, 1, 0, 9, 5, 6, 7, 8}, 8, {1, 0, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < 8; ++i) settings.channelMap[i] = c.stored[i];
        settings.channelCount = c.channelCount;
        EXPECT_EQ(TranspositionModel::open(settings, channels).selection, c.selection);
    }
}

// select takes a row and a 0-based item. Rows of 8 or more, and items not in the list, leave the
// model unchanged, while -1 clears the row.
TEST_F(TranspositionTest, OkMapAndSetDefault) {
    settings.channelCount = 4;
    TranspositionModel m = TranspositionModel::open(settings, channels);
    m.select(0, 1);
    m.select(1, 0);
    m.select(2, 4);   // not an item: ignored
    m.select(9, 0);   // not a row: ignored
    m.select(3, -1);  // cleared
    // Row 0 holds item 1 and row 1 holds item 0, so they store 2 and 1. Row 2 keeps its opening
    // value of 3, the cleared row 3 stores 0, and rows past the four channels in use store 0.
    EXPECT_EQ(m.map(), (std::array<std::uint8_t, 8>{2, 1, 3, 0, 0, 0, 0, 0}));
    m.setDefault();
    // The default is the identity for the channels in use only, so with 4 channels the last four
    // entries remain 0.
    EXPECT_EQ(m.map(), (std::array<std::uint8_t, 8>{1, 2, 3, 4, 0, 0, 0, 0}));
    settings.channelCount = 8;
    m = TranspositionModel::open(settings, channels);
    m.setDefault();
    EXPECT_EQ(m.map(), (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace zf
