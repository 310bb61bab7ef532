/*
 * Checks LogicPanelModel, which turns the panel's list choices and typed text into the settings
 * record and the shared ViewState, and checks how ViewState keeps its marks inside a record of a
 * given length. PanelFixture builds one settings record, view and sample buffer. The model is
 * built over all three and writes the rate, the trigger, the clock index, the cursor and the view
 * start back into them. It reads the selection marks for its measurement text. The tests change
 * these objects directly, and the model then reads the new values.
 */
#include "logic/logic_panel_model.h"

#include <gtest/gtest.h>

#include "capture/sample_buffer.h"
#include "config/settings.h"
#include "support/recorder_platform.h"

namespace zf {
namespace {

// Members are built before the constructor body runs, so the model is built over the settings and
// buffer that makeNewSettings and create fill afterwards.
struct PanelFixture {
    PanelFixture() {
        makeNewSettings(settings);
        buffer.create(32768);
    }
    RecorderPlatform platform;
    SettingsRecord settings{};
    ViewState view;
    SampleBuffer buffer;
    LogicPanelModel model{CaptureOptions(settings), view, buffer};
};

// The shared marks after the record changed length.
TEST(ViewStateMarks, StayInsideTheRecord) {
    struct Case {
        std::int32_t selStart, selEnd;
        std::uint32_t cursor;
        std::uint32_t length;
        std::int32_t wantStart, wantEnd;
        std::uint32_t wantCursor;
    };
    const Case cases[] = {
        {10, 20, 15, 100, 10, 20, 15},    // inside: untouched
        {10, 90, 95, 50, 10, 50, 50},     // cut short at the end
        {60, 90, 95, 50, -1, -1, 50},     // wholly past the end: dropped
        {-1, -1, 7, 0, -1, -1, 0},        // an empty record
    };
    for (const Case& c : cases) {
        ViewState v;
        v.selStart = c.selStart;
        v.selEnd = c.selEnd;
        v.selShown = c.selStart >= 0;
        v.cursorPos = c.cursor;
        // The view start is put at the cursor so that, where the cursor lies past the length,
        // clampTo must also pull the view start back to at most the length.
        v.viewStart = c.cursor;
        v.clampTo(c.length);
        EXPECT_EQ(v.selStart, c.wantStart);
        EXPECT_EQ(v.selEnd, c.wantEnd);
        EXPECT_EQ(v.cursorPos, c.wantCursor);
        EXPECT_LE(v.viewStart, c.length);
        EXPECT_EQ(v.selShown != 0, c.wantStart >= 0);
    }
    ViewState v;
    v.selStart = 3;
    v.selEnd = 9;
    v.selShown = 1;
    v.cursorPos = 5;
    v.viewStart = 2;
    v.clockIndex = 4;
    v.resetForNewRecord();
    EXPECT_EQ(v.selShown, 0u);
    EXPECT_EQ(v.cursorPos, 0u);
    EXPECT_EQ(v.viewStart, 0u);
    EXPECT_EQ(v.clockIndex, 4u);  // the panel's list stays as it is
}

TEST(LogicPanelModel, RateListTexts) {
    const char* texts[] = {"2.7 MHz",   "2.0 MHz",  "1.0 MHz",  "500.0 kHz", "200.0 kHz",
                           "100.0 kHz", "50.0 kHz", "20.0 kHz", "10.0 kHz"};
    for (std::size_t i = 0; i < kLogicRates.size(); ++i) EXPECT_EQ(logicRateText(i), texts[i]);
    // Index 9 is one past the nine rates and yields an empty text.
    EXPECT_EQ(logicRateText(9), "");
}

TEST(LogicPanelModel, RefreshListsPicksTheNearestRate) {
    const struct {
        std::uint32_t rate;
        int index;
    } cases[] = {{1500000, 1}, {2700000, 0}, {9000000, 0}, {0, 8}, {499999, 3}, {12000, 8}};
    PanelFixture f;
    for (const auto& c : cases) {
        f.settings.logicRate = c.rate;
        EXPECT_EQ(f.model.refreshLists().clockIndex, c.index) << c.rate;
    }
}

TEST(LogicPanelModel, ModeTableEnablesLists) {
    const struct {
        int mode;
        bool clock, trigger;
    } cases[] = {{0, true, true}, {1, true, false}, {2, false, false}, {3, false, false}};
    PanelFixture f;
    // A 250-sample selection gives the measurement something to show, so an empty text for modes 2
    // and 3 comes from the mode alone.
    f.view.selStart = 100;
    f.view.selEnd = 350;
    for (const auto& c : cases) {
        const CaptureListState s = f.model.onMode(c.mode);
        EXPECT_EQ(s.captureMode, c.mode);
        EXPECT_EQ(s.clockEnabled, c.clock);
        EXPECT_EQ(s.triggerEnabled, c.trigger);
        // Delta and Ext.Clk have no fixed rate to measure with.
        EXPECT_EQ(f.model.measureText().empty(), c.mode >= 2);
    }
    // An index outside the list leaves the mode alone.
    EXPECT_EQ(f.model.onMode(7).captureMode, 3);
    EXPECT_EQ(f.model.onMode(-1).captureMode, 3);
}

TEST(LogicPanelModel, ClockSelectionIsClamped) {
    PanelFixture f;
    // An index of -1 is taken as 0 (2.7 MHz) and 42 as the last, 8 (10 kHz). onTrigger(-1)
    // likewise falls back to 0.
    f.model.onClock(-1);  // no selection
    EXPECT_EQ(f.view.clockIndex, 0u);
    EXPECT_EQ(f.settings.logicRate, 2700000u);
    f.model.onClock(42);
    EXPECT_EQ(f.view.clockIndex, 8u);
    EXPECT_EQ(f.settings.logicRate, 10000u);
    f.model.onTrigger(1);
    EXPECT_EQ(f.settings.logicTrigger, 1u);
    f.model.onTrigger(-1);
    EXPECT_EQ(f.settings.logicTrigger, 0u);
}

TEST(LogicPanelModel, MeasurementCyclesTimeFreqPoints) {
    PanelFixture f;
    f.settings.captureMode = 0;
    f.model.onClock(2);  // 1 MHz
    f.view.selStart = 100;
    f.view.selEnd = 350;
    EXPECT_EQ(f.model.displayLabel(), "Time");
    // At 1 MHz, 250 samples last 250 us, which as a frequency is 1 / 250 us = 4000 Hz.
    EXPECT_EQ(f.model.measureText(), "250.00 us");
    // Each cycleDisplay call moves to the next kind and returns that kind's label.
    EXPECT_EQ(f.model.cycleDisplay(), "Freq");
    EXPECT_EQ(f.model.measureText(), "4000.00 Hz");
    EXPECT_EQ(f.model.cycleDisplay(), "Pnt");
    EXPECT_EQ(f.model.measureText(), "250");
    EXPECT_EQ(f.model.cycleDisplay(), "Time");
}

TEST(LogicPanelModel, GoToPosition) {
    const struct {
        const char* typed;
        std::uint32_t maxStart;
        std::uint32_t cursor, viewStart;
    } cases[] = {
        {"999999", 10000, 5000, 4999},  // capped at the record length
        {"0", 10000, 0, 0},
        {"1", 10000, 1, 1},
        {"2", 10000, 2, 1},
        {"4000", 3000, 4000, 3000},  // the view never starts past its largest first sample
        {"  12abc", 10000, 12, 11},
        {"abc", 10000, 0, 0},
        {"-5", 10000, 0, 0},
        {"99999999999999999999999", 10000, 5000, 4999},  // saturates instead of wrapping
    };
    PanelFixture f;
    // The record length of 5000 is the cap on the cursor.
    f.buffer.setRecordLength(5000);
    for (const auto& c : cases) {
        // For the cursors 2, 12 and 5000 the view starts one sample earlier. It is held to
        // maxStart: a cursor of 4000 with maxStart 3000 starts the view at 3000.
        f.view.maxStart = c.maxStart;
        const std::string shown = f.model.goToPosition(c.typed);
        EXPECT_EQ(f.view.cursorPos, c.cursor) << c.typed;
        EXPECT_EQ(f.view.viewStart, c.viewStart) << c.typed;
        EXPECT_EQ(shown, std::to_string(c.cursor));
    }
    // Only the first 63 characters count.
    f.view.maxStart = 10000;
    // The 64th character, the 7, is dropped, leaving 63 zeros that read as 0.
    EXPECT_EQ(f.model.goToPosition(std::string(63, '0') + "7"), "0");
}

}  // namespace
}  // namespace zf
