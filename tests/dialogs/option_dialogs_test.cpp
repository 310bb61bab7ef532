/*
 * Tests for the About, buffer setup, channel, colours, decoder options, view options and remark
 * dialog models. Each model is built from settings or a buffer, edited through its fields or
 * select calls, and only written back by apply, so dropping a model acts as Cancel. The About
 * tests bring up a Workbench with a simulated device to check the serial text with and without an
 * open controller. A RecorderPlatform stands in for the UI: queued colour answers feed the colour
 * dialog, and an empty message list shows that nothing was reported.
 */
#include "dialogs/option_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/sample_buffer.h"
#include "device/device_protocol.h"
#include "logic/view_state.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

// ---- About -------------------------------------------------------------------------------------

TEST(About, SerialIsEightGroupsOfTwoBytes) {
    // Each pair of bytes prints as four upper-case hex digits, and the eight groups are joined
    // with hyphens.
    const std::array<std::uint8_t, 16> serial{0x00, 0x01, 0xAB, 0xCD, 0x10, 0x20, 0x30, 0x40,
                                              0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xFE, 0xFF};
    EXPECT_EQ(formatSerial(serial), "0001-ABCD-1020-3040-5060-7080-90A0-FEFF");
}

// With no device at all, the text falls back to the fixed "Not Read" string.
TEST(About, NotReadWithoutAnAnsweringController) {
    EXPECT_EQ(aboutSerialText(nullptr), "Not Read");

    test::TempDir dir;
    RecorderPlatform ui;
    DeviceOptions sim;
    sim.simulate = true;
    // The Workbench runs with simulate set, so startUp creates a device object without a real
    // controller behind it.
    Workbench wb(ui, pathsFor(dir.path()), sim);
    wb.startUp();
    // The link is built but not connected: the handshake fails quietly.
    EXPECT_EQ(aboutSerialText(wb.device.get()), "Not Read");
    EXPECT_TRUE(ui.messages.empty());
    wb.shutDown(false);
}

TEST(About, ConnectedControllerShowsItsSerial) {
    test::TempDir dir;
    RecorderPlatform ui;
    DeviceOptions sim;
    sim.simulate = true;
    Workbench wb(ui, pathsFor(dir.path()), sim);
    wb.startUp();
    // openController returns 0 on success, and only after that does the handshake yield a serial.
    ASSERT_EQ(wb.openController(false), 0);
    // The simulated controller's own serial, unmasked by the link.
    EXPECT_EQ(aboutSerialText(wb.device.get()), "5A21-0017-102C-8304-9E61-0B72-D435-E84F");
    wb.shutDown(false);
}

// ---- Buffer setup ------------------------------------------------------------------------------

class BufferSetupTest : public ::testing::Test {
protected:
    // The buffer is created at kBufferCapacity, which sets the ceiling for every request below.
    // The cases show Auto and oversized requests resolving to 32768.
    BufferSetupTest() {
        makeNewSettings(settings);
        buffer.create(kBufferCapacity);
    }
    RecorderPlatform ui;
    SettingsRecord settings{};
    SampleBuffer buffer;
};

TEST_F(BufferSetupTest, SizeListReadsAutoThenPowersOfTwo) {
    const std::vector<std::string> expected{"Auto", "256", "512", "1K", "2K",
                                            "4K",   "8K",  "16K", "32K"};
    EXPECT_EQ(BufferSetupModel::sizeItems(), expected);
}

// Leading digits are read and anything after them is ignored, so "12x" gives 12. A K suffix
// multiplies by 1024, even after a space. Results above 32768 are capped, so "300 K" (307200)
// gives 32768. Text with no digits, or "Auto" in any case, gives 0.
TEST_F(BufferSetupTest, TypedSizesGiveTheRequest) {
    struct Case {
        const char* text;
        std::uint32_t request;
    };
    const Case cases[] = {
        {"20000", 20000},
        {"64K", 32768},
        {"8k", 8192},
        {"auto", 0},
        {"Auto", 0},
        {"2K", 2048},
        {"abc", 0},
        {"", 0},
        {"40000", 32768},
        {"1k", 1024},
        {"12x", 12},
        {"300 K", 32768},
        // A number that overflows 32 bits (on its own or once multiplied) must not wrap round
        // to a small size: 4194304K is exactly 2^32.
        {"4194304K", 32768},
        {"99999999999999999999", 32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BufferSetupModel::parseSizeText(c.text), c.request) << c.text;
        // Each case also goes through apply. The raw request is stored in bufferRequest, and the
        // resolved size is stored in bufferSize and used as the buffer's record length.
        BufferSetupModel m = BufferSetupModel::fromSettings(settings);
        m.sizeText = c.text;
        m.apply(settings, buffer);
        // A request of 0 means Auto, which resolves to the full 32768.
        const std::uint32_t size = c.request == 0 ? 32768 : c.request;
        EXPECT_EQ(settings.bufferRequest, c.request) << c.text;
        EXPECT_EQ(settings.bufferSize, size) << c.text;
        EXPECT_EQ(buffer.recordLength(), size) << c.text;
    }
}

// The index is that of the largest list entry not above the request, but the text keeps the exact
// number. For example, 3000 selects index 4 (2K) and still shows "3000". Values below 256 fall
// back to Auto at index 0.
TEST_F(BufferSetupTest, OpeningSelectsTheLastSizeNotAboveTheRequest) {
    struct Case {
        std::uint32_t stored;
        int index;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Auto"},  {100, 0, "100"},   {255, 0, "255"},   {256, 1, "256"}, {3000, 4, "3000"},
        {2048, 4, "2K"}, {32768, 8, "32K"}, {90000, 8, "32K"},  // a stored request above the buffer
                                                                // is lowered first
    };
    for (const Case& c : cases) {
        settings.bufferRequest = c.stored;
        const BufferSetupModel m = BufferSetupModel::fromSettings(settings);
        EXPECT_EQ(m.sizeIndex, c.index) << c.stored;
        EXPECT_EQ(m.sizeText, c.text) << c.stored;
    }
}

// Applying without edits must not round 3000 down to the selected 2K entry, because the text, not
// the index, is what gets parsed.
TEST_F(BufferSetupTest, OkWithoutChangesKeepsTheRequest) {
    settings.bufferRequest = 3000;
    BufferSetupModel::fromSettings(settings).apply(settings, buffer);
    EXPECT_EQ(settings.bufferRequest, 3000u);
    EXPECT_EQ(settings.bufferSize, 3000u);
}

// Index 5 counts from Auto at 0: 256, 512, 1K, 2K, then 4K. The list has nine entries, so index 9
// is out of range.
TEST_F(BufferSetupTest, PickingASizePutsItsText) {
    BufferSetupModel m = BufferSetupModel::fromSettings(settings);
    m.selectSize(5);
    EXPECT_EQ(m.sizeText, "4K");
    m.selectSize(9);  // beyond the list: ignored
    EXPECT_EQ(m.sizeText, "4K");
    m.apply(settings, buffer);
    EXPECT_EQ(settings.bufferRequest, 4096u);
}

// The channel list reads 1, 2, 4, 8 at indices 0 to 3. For example, a stored 3 shows index 2 and
// is saved as 4.
TEST_F(BufferSetupTest, ChannelCounts) {
    struct Case {
        std::uint32_t stored;
        int index;
        int pick;  // -1: keep
        std::uint32_t stored_after;
    };
    // A count not on the list (a hand-edited settings file) shows the next larger entry
    // instead of none, which OK would have turned into 0 channels.
    const Case cases[] = {{8, 3, -1, 8}, {1, 0, -1, 1}, {4, 2, -1, 4},
                          {3, 2, -1, 4}, {5, 3, -1, 8}, {8, 3, 1, 2}};
    for (const Case& c : cases) {
        settings.channelCount = c.stored;
        BufferSetupModel m = BufferSetupModel::fromSettings(settings);
        EXPECT_EQ(m.channelIndex, c.index) << c.stored;
        if (c.pick >= 0) m.selectChannels(c.pick);
        m.apply(settings, buffer);
        EXPECT_EQ(settings.channelCount, c.stored_after) << c.stored;
    }
    EXPECT_TRUE(ui.messages.empty());
}

// The record length is clamped to the buffer's own 1024 capacity, while settings still record the
// 32768 that Auto resolved to.
TEST_F(BufferSetupTest, RecordLengthNeverPassesTheBuffer) {
    SampleBuffer small;
    small.create(1024);
    BufferSetupModel m = BufferSetupModel::fromSettings(settings);
    m.sizeText = "Auto";
    m.apply(settings, small);
    EXPECT_EQ(settings.bufferSize, 32768u);
    EXPECT_EQ(small.recordLength(), 1024u);
}

// ---- Channel -----------------------------------------------------------------------------------

TEST(ChannelDialog, ShowsAndStoresOneChannel) {
    // open returns nothing for an index outside the eight channels. The caption is 1-based, and
    // apply returns 0 and changes only the chosen channel.
    ChannelDescriptors channels;
    resetChannels(channels);
    channels[2].enabled = 0;
    EXPECT_FALSE(ChannelDialogModel::open(channels, 8));
    auto m = ChannelDialogModel::open(channels, 2);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->caption(), "Channel 3");
    EXPECT_EQ(m->name, "C3");
    EXPECT_FALSE(m->enabled);
    m->name = "SDA";
    m->enabled = true;
    EXPECT_EQ(m->apply(channels), 0);
    EXPECT_EQ(channels[2].name, "SDA");
    EXPECT_EQ(channels[2].enabled, 1u);
    EXPECT_EQ(channels[1].name, "C2");
}

// Names are stored in at most 32 bytes. A multi-byte character that would cross that limit is
// dropped whole, and an embedded NUL ends the name.
TEST(ChannelDialog, NamesAreCutTo32BytesOnACharacterBoundary) {
    ChannelDescriptors channels;
    resetChannels(channels);
    auto m = ChannelDialogModel::open(channels, 0);
    ASSERT_TRUE(m);
    struct Case {
        std::string typed, stored;
    };
    const Case cases[] = {
        {std::string(40, 'x'), std::string(32, 'x')},
        {std::string(31, 'a') + "\xC3\xA9", std::string(31, 'a')},  // é would straddle byte 32
        {std::string(30, 'a') + "\xC3\xA9", std::string(30, 'a') + "\xC3\xA9"},
        {std::string("ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) {
        m->name = c.typed;
        m->apply(channels);
        EXPECT_EQ(channels[0].name, c.stored);
    }
    // An index outside the channel table makes apply return 1.
    m->index = 9;
    EXPECT_EQ(m->apply(channels), 1);
}

// ---- Colors Setup ------------------------------------------------------------------------------

class ColorsTest : public ::testing::Test {
protected:
    ColorsTest() {
        makeNewSettings(settings);
        // Every one of the 32 entries gets a distinct 24-bit value, for example 0x101010 for entry
        // 0. A byte copy of the whole record is then kept for exact comparison.
        for (std::size_t i = 0; i < 32; ++i) settings.colors[i] = 0x101010u * (i + 1) & 0xFFFFFF;
        std::memcpy(&before, &settings, sizeof settings);
    }
    RecorderPlatform ui;
    SettingsRecord settings{};
    SettingsRecord before{};
};

// restoreDefaults changes only the model, so the settings must stay byte-for-byte equal to the
// snapshot.
TEST_F(ColorsTest, DefaultThenCancelLeavesTheSettings) {
    ColorsModel m = ColorsModel::fromSettings(settings);
    m.restoreDefaults();
    // Cancel: the model is dropped without apply.
    EXPECT_EQ(std::memcmp(&settings, &before, sizeof settings), 0);
}

// Only the first six entries are listed and reset. Entries 6 to 31 must keep their earlier values.
TEST_F(ColorsTest, DefaultResetsTheSixUsedEntriesOnly) {
    ColorsModel m = ColorsModel::fromSettings(settings);
    m.restoreDefaults();
    m.apply(settings);
    SettingsRecord fresh{};
    makeNewSettings(fresh);
    for (std::size_t i = 0; i < 32; ++i) {
        const std::uint32_t expected = i < 6 ? fresh.colors[i] : before.colors[i];
        EXPECT_EQ(settings.colors[i], expected) << i;
    }
}

// Each change call takes the next queued answer from the platform. A value replaces the selected
// colour, while nullopt acts as a cancelled colour dialog and leaves the colour unchanged.
TEST_F(ColorsTest, ChangeUsesTheColourDialogAndCancelKeepsTheColour) {
    ColorsModel m = ColorsModel::fromSettings(settings);
    m.select(4);
    m.select(6);  // not a listed name: ignored
    EXPECT_EQ(m.selected, 4);
    ui.colorAnswers.push_back(0x123456);
    m.change(ui);
    EXPECT_EQ(m.selectedColor(), 0x123456u);
    ui.colorAnswers.push_back(std::nullopt);
    m.change(ui);
    EXPECT_EQ(m.selectedColor(), 0x123456u);
    m.apply(settings);
    EXPECT_EQ(settings.colors[4], 0x123456u);
    EXPECT_EQ(settings.colors[3], before.colors[3]);
}

// ---- Decoder and View Options ------------------------------------------------------------------

TEST(DecoderOptions, EveryBoxReachesItsField) {
    SettingsRecord s{};
    makeNewSettings(s);
    bool debug = false;
    // The debug flag is passed separately from the settings record and is written back through the
    // same apply call.
    DecoderOptionsModel m = DecoderOptionsModel::fromSettings(s, debug);
    EXPECT_TRUE(m.viewHex);
    EXPECT_FALSE(m.dumpView);
    m.viewHex = false;
    m.viewDec = m.viewBin = m.viewAscii = m.autorun = m.dumpView = m.appendNew = m.showHeader =
        m.debugMode = true;
    m.apply(s, debug);
    EXPECT_EQ(s.viewHex, 0);
    EXPECT_EQ(s.viewDec, 1);
    EXPECT_EQ(s.viewBin, 1);
    EXPECT_EQ(s.viewAscii, 1);
    EXPECT_EQ(s.decoderAutorun, 1);
    EXPECT_EQ(s.decoderDumpView, 1u);
    EXPECT_EQ(s.decoderAppend, 1);
    EXPECT_EQ(s.decoderShowHeader, 1);
    EXPECT_TRUE(debug);
    // A stored non-zero value other than 1 reads as on and is written back as 1.
    s.decoderDumpView = 7;
    DecoderOptionsModel::fromSettings(s, debug).apply(s, debug);
    EXPECT_EQ(s.decoderDumpView, 1u);
}

// Surrounding spaces are allowed. Fractions, signs, letters and empty text are rejected, and the
// largest value accepted is 2147483647.
TEST(ViewOptions, GridPointsMustBeAnInteger) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {{"10", 10},
                          {" 25 ", 25},
                          {"0", 0},
                          {"", std::nullopt},
                          {"1.5", std::nullopt},
                          {"-3", std::nullopt},
                          {"12a", std::nullopt},
                          {"2147483647", 2147483647u},
                          {"2147483648", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(ViewOptionsModel::parseGridPoints(c.text), c.value) << c.text;

    SettingsRecord s{};
    makeNewSettings(s);
    s.gridPoints = 8;
    // While the grid text is invalid, apply returns 1 and stores none of the fields, including the
    // unrelated check boxes. A later valid apply stores all of them together.
    ViewOptionsModel m = ViewOptionsModel::fromSettings(s);
    EXPECT_EQ(m.gridPointsText, "8");
    m.gridShow = false;
    m.showRemarks = true;
    m.gridPointsText = "x";
    EXPECT_FALSE(m.valid());
    EXPECT_EQ(m.apply(s), 1);  // nothing stored while the dialog stays open
    EXPECT_EQ(s.gridShow, 1);
    EXPECT_EQ(s.showRemarks, 0);
    m.gridPointsText = "16";
    m.timeScale = m.showDataBits = true;
    EXPECT_EQ(m.apply(s), 0);
    EXPECT_EQ(s.gridShow, 0);
    EXPECT_EQ(s.gridPoints, 16u);
    EXPECT_EQ(s.timeScale, 1);
    EXPECT_EQ(s.showRemarks, 1);
    EXPECT_EQ(s.showDataBits, 1);
}

// ---- Remark ------------------------------------------------------------------------------------

class RemarkTest : public ::testing::Test {
protected:
    // Remark keeping is enabled before create, and each remark occupies marks at consecutive
    // positions starting from its own position.
    RemarkTest() {
        makeNewSettings(settings);
        settings.showRemarks = 1;
        buffer.setKeepRemarks(true);
        buffer.create(kCap);
    }
    static constexpr std::uint32_t kCap = 128;
    RecorderPlatform ui;
    SettingsRecord settings{};
    SampleBuffer buffer;
    ViewState view;
};

// "HELLO" at 10 fills positions 10 to 14. After replacement, every position from the new text's
// end up to 15 must read as mark 0, while the separate remark at 20 stays intact.
TEST_F(RemarkTest, ShorterOrEmptyTextReplacesTheWholeRemark) {
    for (const std::string replacement : {"AB", ""}) {
        buffer.clearRemarks();
        buffer.setRemark(10, "HELLO");
        buffer.setRemark(20, "NEXT");
        RemarkModel m = RemarkModel::open(buffer, 10);
        EXPECT_EQ(m.positionText(), "10");
        EXPECT_EQ(m.text, "HELLO");
        m.text = replacement;
        EXPECT_EQ(m.apply(buffer, settings), 0);
        EXPECT_EQ(buffer.remarkText(10), replacement);
        // No stale tail of the old text is left to show up as a remark of its own.
        for (std::uint32_t p = 10 + static_cast<std::uint32_t>(replacement.size()); p < 16; ++p)
            EXPECT_EQ(buffer.getMark(p), 0) << p;
        EXPECT_EQ(buffer.remarkText(20), "NEXT");
    }
}

// With remarks hidden, apply still returns 0 but leaves the buffer unchanged. A position beyond
// capacity returns 1.
TEST_F(RemarkTest, LongerTextAndHiddenRemarks) {
    buffer.setRemark(10, "AB");
    RemarkModel m = RemarkModel::open(buffer, 10);
    m.text = "ABCDEF";
    m.apply(buffer, settings);
    EXPECT_EQ(buffer.remarkText(10), "ABCDEF");
    // With the remark view off the buffer's remarks are left as they are.
    settings.showRemarks = 0;
    m.text = "X";
    EXPECT_EQ(m.apply(buffer, settings), 0);
    EXPECT_EQ(buffer.remarkText(10), "ABCDEF");
    m.position = kCap + 1;
    EXPECT_EQ(m.apply(buffer, settings), 1);
}

// next finds the following remark start, loads its full text even when it begins with a multi-byte
// character, and scrolls the view so it starts there.
TEST_F(RemarkTest, NextMovesToTheFollowingRemark) {
    buffer.setRemark(10, "FIRST");
    buffer.setRemark(40, "\xC3\xA9t\xC3\xA9");  // starts with a multi-byte character
    buffer.setRemark(90, "LAST");
    RemarkModel m = RemarkModel::open(buffer, 10);
    ASSERT_TRUE(m.next(buffer, view));
    EXPECT_EQ(m.position, 40u);
    EXPECT_EQ(m.text, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(view.viewStart, 40u);
    ASSERT_TRUE(m.next(buffer, view));
    EXPECT_EQ(m.position, 90u);
    EXPECT_EQ(m.text, "LAST");
    // Nothing further: nothing changes.
    EXPECT_FALSE(m.next(buffer, view));
    EXPECT_EQ(m.position, 90u);
    EXPECT_EQ(m.text, "LAST");
    EXPECT_EQ(view.viewStart, 90u);
}

// Opening at a position without a remark gives empty text. Position kCap - 1 is the last one next
// can reach.
TEST_F(RemarkTest, NextFromAnEmptyPositionAndNearTheEnd) {
    buffer.setRemark(kCap - 1, "Z");  // the last position below capacity
    RemarkModel m = RemarkModel::open(buffer, 0);
    EXPECT_EQ(m.text, "");
    ASSERT_TRUE(m.next(buffer, view));
    EXPECT_EQ(m.position, kCap - 1);
    EXPECT_FALSE(m.next(buffer, view));
    // A remark written into the guard area past capacity is never reached.
    RemarkModel far = RemarkModel::open(buffer, kCap);
    EXPECT_FALSE(far.next(buffer, view));
}

}  // namespace
}  // namespace zf
