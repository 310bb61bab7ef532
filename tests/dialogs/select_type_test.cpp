/*
 * Tests for the chip-type selection model, built from a decoder catalogue and the stored chipGroup
 * and chipIndex. The model lists groups and the chips of the selected group as padded text lines.
 * It maps a chip line to a catalogue-wide index, and its accept call stores both selections and
 * prepares the decoder. DecoderBench provides the catalogue, settings and decoder state, and one
 * test first adds a group loaded from a text stream.
 */
#include "dialogs/select_type.h"

#include <gtest/gtest.h>

#include <sstream>

#include "decoders/decoder_bench.h"

namespace zf {
namespace {

TEST(SelectTypeModel, OpensOnTheStoredSelection) {
    DecoderBench b;
    b.settings.chipGroup = 0;
    b.settings.chipIndex = 2;
    const SelectTypeModel m(b.decoders.catalogue, b.settings);
    EXPECT_EQ(m.groupCountText(), "[7]");
    EXPECT_EQ(m.chipCountText(), "[11]");
    ASSERT_EQ(m.groupLines().size(), 7u);
    EXPECT_EQ(m.groupLines()[6], "Other");
    EXPECT_EQ(m.groupLine(), 0);
    ASSERT_EQ(m.chipLines().size(), 11u);
    EXPECT_EQ(m.chipLines()[2], "24C02            256x8");
    EXPECT_EQ(m.chipLines()[0], "I2C Generic     ");
    EXPECT_EQ(m.chipLine(), 2);
    EXPECT_EQ(m.selectedIndex(), 2);
}

TEST(SelectTypeModel, ChangingTheGroupRelistsWithoutSelection) {
    DecoderBench b;
    b.settings.chipIndex = 2;
    SelectTypeModel m(b.decoders.catalogue, b.settings);
    m.selectGroup(2);
    EXPECT_EQ(m.groupLine(), 2);
    EXPECT_EQ(m.chipCountText(), "[13]");
    ASSERT_EQ(m.chipLines().size(), 13u);
    EXPECT_EQ(m.chipLines()[1], "93C46 x16        64x16");
    EXPECT_EQ(m.chipLine(), -1);
    EXPECT_FALSE(m.canAccept());
    EXPECT_EQ(m.selectedIndex(), -1);
    m.selectChip(1);
    EXPECT_EQ(m.selectedIndex(), 25);

    // Lines outside the lists select nothing.
    m.selectChip(13);
    EXPECT_EQ(m.chipLine(), -1);
    m.selectChip(1);
    m.selectGroup(7);
    EXPECT_EQ(m.groupLine(), -1);
    EXPECT_TRUE(m.chipLines().empty());
    EXPECT_EQ(m.chipCountText(), "[0]");
    EXPECT_FALSE(m.canAccept());
}

TEST(SelectTypeModel, AcceptStoresAndPreparesOnlyWithBothSelections) {
    DecoderBench b;
    b.select(2);
    SelectTypeModel m(b.decoders.catalogue, b.settings);
    DecoderEnv env = b.env();
    m.selectGroup(1);
    EXPECT_FALSE(m.accept(env));
    EXPECT_EQ(b.settings.chipIndex, 2u);
    EXPECT_EQ(b.settings.chipGroup, 0u);
    EXPECT_EQ(b.decoders.channelTable[0].name, "SCL");

    m.selectChip(2);
    ASSERT_TRUE(m.accept(env));
    EXPECT_EQ(b.settings.chipIndex, 13u);
    EXPECT_EQ(b.settings.chipGroup, 1u);
    EXPECT_TRUE(b.decoders.decoderReady);
    EXPECT_EQ(b.decoders.channelTable[0].name, "CS");
}

// The loaded group is appended as group 7 and its single chip takes index 54. The size column
// shows "1024x16" rather than the file's own text.
TEST(SelectTypeModel, ListsFileGroupsAndEntries) {
    DecoderBench b;
    std::istringstream file("GROUP=Mine\nCHIP=Part1,2kx16,part1.hpl\n");
    std::string error;
    ASSERT_EQ(loadChipCatalogueFrom(b.decoders.catalogue, &file, error), 0) << error;
    b.settings.chipGroup = 7;
    b.settings.chipIndex = 54;
    const SelectTypeModel m(b.decoders.catalogue, b.settings);
    EXPECT_EQ(m.groupCountText(), "[8]");
    EXPECT_EQ(m.groupLines().back(), "Mine");
    EXPECT_EQ(m.chipCountText(), "[1]");
    ASSERT_EQ(m.chipLines().size(), 1u);
    EXPECT_EQ(m.chipLines()[0], "Part1            1024x16");
    EXPECT_EQ(m.chipLine(), 0);
}

}  // namespace
}  // namespace zf
