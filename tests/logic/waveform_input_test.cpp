/*
 * Drives the waveform view's input handlers (keys, button presses, pointer moves and the context
 * menu) against a WaveformFixture. It checks the view state, the sample buffer and the ViewUpdate
 * that each handler returns. Each test first fills the record with setRecord or setRecordLength
 * and then calls lay, so plotWidth, row tops and scrollStep exist before a handler reads them. At
 * zoom 128 with viewStart 0, sample n sits at x = kPlotLeft + n, so x 190 is sample 100. Status
 * texts and message boxes are read back from the recorder platform's lists.
 */
#include "logic/waveform_input.h"

#include <gtest/gtest.h>

#include <string>

#include "waveform_fixture.h"

namespace zf {
namespace {

using test::WaveformFixture;

constexpr KeyModifiers kNoMods{};
// The first field is Shift and the second is Ctrl.
constexpr KeyModifiers kShift{true, false};
constexpr KeyModifiers kCtrl{false, true};

// Channel row r's upper and lower halves in client coordinates.
int upperY(const WaveformState& st, int row) { return kImageTop + rowTop(st, row) + 5; }
// Six pixels above the row's bottom edge, where drawing gives a low level. upperY, five pixels
// below the top, gives a high one.
int lowerY(const WaveformState& st, int row) {
    return kImageTop + rowTop(st, row) + rowHeight(st, row) - 6;
}

// Only bit 0 changes. Its edges fall at 5, 10, 15 and so on, and every other channel stays 0.
std::uint8_t squareWave(std::uint32_t i) { return (i / 5) % 2 == 0 ? 1 : 0; }  // C1: 5 high, 5 low

// The selection helpers return signed values because -1 marks an end that isn't set.
class WaveformInputTest : public ::testing::Test {
protected:
    WaveformFixture f;
    std::string lastStatus() const {
        // Gives an empty string when no status has been shown, so callers need no size check.
        return f.platform.statusTexts.empty() ? "" : f.platform.statusTexts.back();
    }
    std::int32_t selStart() const { return f.view.selStart; }
    std::int32_t selEnd() const { return f.view.selEnd; }
};

// With 128 samples visible and scrollStep 2, a page is 64 units. From unit 100, PageDown gives 164
// and PageUp 36. Left and Right move two units, Up and Down one, and End goes to scrollMax 16321.
TEST_F(WaveformInputTest, KeyboardScrolling) {
    const struct {
        ViewKey key;
        std::uint32_t pos;
    } cases[] = {
        {ViewKey::PageDown, 164}, {ViewKey::PageUp, 36}, {ViewKey::Home, 0}, {ViewKey::End, 16321},
        {ViewKey::Left, 98},      {ViewKey::Right, 102}, {ViewKey::Up, 99},  {ViewKey::Down, 101},
    };
    // Each case relays out and scrolls to unit 100 (viewStart 200), so every key starts from the
    // same place.
    for (const auto& c : cases) {
        f.buffer.setRecordLength(32768);
        f.lay(610, 512);  // scrollStep 2, 128 samples visible: a page is 64 units
        scrollTo(f.st, f.view, 100);
        const ViewUpdate u = handleKey(f.model, f.st, c.key, kNoMods);
        EXPECT_EQ(f.st.scrollPos, c.pos) << static_cast<int>(c.key);
        EXPECT_EQ(f.view.viewStart, 2 * c.pos);
        EXPECT_TRUE(u.handled);
        EXPECT_TRUE(u.repaint && u.scrollBarMoved && u.showCursor);
    }
    // At the ends the keys change nothing and ask for no repaint.
    scrollTo(f.st, f.view, 0);
    // Left at unit 0 changes nothing, and so no repaint is asked for.
    const ViewUpdate u = handleKey(f.model, f.st, ViewKey::Left, kNoMods);
    EXPECT_EQ(f.st.scrollPos, 0u);
    EXPECT_FALSE(u.repaint);
}

// handleKey is the hook and onKeyDown is the view's own handler. A press should take effect
// through only one of them.
TEST_F(WaveformInputTest, EachKeyActsOnce) {
    f.buffer.setRecordLength(32768);
    f.lay(610, 512);
    // The hook reports every key of the table as handled, so the press goes no further.
    for (ViewKey k :
         {ViewKey::PageDown, ViewKey::NumPlus, ViewKey::Insert, ViewKey::T, ViewKey::Shift})
        EXPECT_TRUE(handleKey(f.model, f.st, k, kNoMods).handled) << static_cast<int>(k);
    // Other is outside the hook's table and passes through unhandled.
    EXPECT_FALSE(handleKey(f.model, f.st, ViewKey::Other, kNoMods).handled);
    // Sets zoom back to 512, which the NumPlus press above had changed, so the PageDown case below
    // scrolls by the same page.
    f.lay(610, 512);
    // With Ctrl held the hook leaves everything but A to the panel and the view.
    scrollTo(f.st, f.view, 100);
    EXPECT_FALSE(handleKey(f.model, f.st, ViewKey::PageDown, kCtrl).handled);
    EXPECT_EQ(f.st.scrollPos, 100u);
    onKeyDown(f.model, f.st, ViewKey::PageDown, kCtrl);
    // The view's handler does the scroll that the hook declined: 100 + 64.
    EXPECT_EQ(f.st.scrollPos, 164u);
    // Ctrl+A belongs to the hook alone.
    onKeyDown(f.model, f.st, ViewKey::A, kCtrl);
    // The view's handler leaves Ctrl+A alone, so nothing is selected yet.
    EXPECT_EQ(f.view.selShown, 0u);
    EXPECT_TRUE(handleKey(f.model, f.st, ViewKey::A, kCtrl).handled);
    EXPECT_EQ(f.view.selShown, 1u);
}

TEST_F(WaveformInputTest, SelectAllCoversTheRecord) {
    const struct {
        std::uint32_t record;
        std::int32_t end;
    } cases[] = {{32768, 32768}, {100, 100}, {0, 0}};
    // All cases share one fixture, so each one sets the record length and relays out. Ctrl+A
    // selects from 0 to the record length, which is [0, 0] for an empty record.
    for (const auto& c : cases) {
        f.buffer.setRecordLength(c.record);
        f.lay(610, 128);
        const ViewUpdate u = handleKey(f.model, f.st, ViewKey::A, kCtrl);
        EXPECT_EQ(selStart(), 0);
        EXPECT_EQ(selEnd(), c.end) << c.record;
        EXPECT_TRUE(u.panelUpdate && u.repaint);
    }
}

// NumPlus doubles the stored zoom up to 2560, so 2048 gives 2560. NumMinus halves it down to 1, so
// 3 gives 1. A stored 0 counts as 1, so plus gives 2.
TEST_F(WaveformInputTest, ZoomKeys) {
    const struct {
        std::uint32_t from;
        ViewKey key;
        std::uint32_t to;
    } cases[] = {
        {2560, ViewKey::NumPlus, 2560}, {2048, ViewKey::NumPlus, 2560}, {1024, ViewKey::NumPlus, 2048},
        {512, ViewKey::NumPlus, 1024},  {128, ViewKey::NumPlus, 256},
        {1, ViewKey::NumMinus, 1},      {2, ViewKey::NumMinus, 1},     {3, ViewKey::NumMinus, 1},
        {256, ViewKey::NumMinus, 128},  {0, ViewKey::NumPlus, 2},
    };
    for (const auto& c : cases) {
        f.buffer.setRecordLength(32768);
        f.lay(610, 128);
        // Set after lay so that the key handler, not the layout's clamp, meets the raw value.
        f.settings.zoom = c.from;
        const ViewUpdate u = handleKey(f.model, f.st, c.key, kNoMods);
        EXPECT_EQ(f.settings.zoom, c.to) << c.from;
        // The geometry follows at once.
        EXPECT_EQ(f.st.visibleSamples, 512u * 128 / c.to);
        EXPECT_TRUE(u.repaint && u.layoutChanged);
    }
}

// Shift down enters select mode and Ctrl down enters draw mode, each posting its status text, and
// key up returns to normal. Releasing Ctrl with the button held returns a confine rectangle
// widened back to the plot, because draw mode holds the pointer to one row.
TEST_F(WaveformInputTest, EditModesFollowShiftAndCtrl) {
    onKeyDown(f.model, f.st, ViewKey::Shift, kShift);
    EXPECT_EQ(f.st.editMode, kEditSelect);
    EXPECT_EQ(lastStatus(), "Select block");
    EXPECT_EQ(pointerShape(f.st), PointerShape::Select);
    onKeyUp(f.model, f.st, ViewKey::Shift, kNoMods);
    EXPECT_EQ(f.st.editMode, kEditNormal);
    onKeyDown(f.model, f.st, ViewKey::Control, kCtrl);
    EXPECT_EQ(f.st.editMode, kEditDraw);
    EXPECT_EQ(lastStatus(), "Edit data");
    f.st.buttonDown = true;
    const ViewUpdate u = onKeyUp(f.model, f.st, ViewKey::Control, kNoMods);
    ASSERT_TRUE(u.confine.has_value());
    EXPECT_TRUE(u.confine->active);  // back to the whole plot while the button is held
    EXPECT_EQ(u.confine->left, kPlotLeft);
}

// The anchor is the sample under the press. A move puts the selection between the anchor and the
// pointer in increasing order, whatever row the pointer is on. Button up hides the tracking line
// but keeps the selection.
TEST_F(WaveformInputTest, ShiftDragSelectsABlock) {
    f.setRecord(1000, [](std::uint32_t) { return 0; });
    f.lay(610, 128);
    onKeyDown(f.model, f.st, ViewKey::Shift, kShift);
    leftButtonDown(f.model, f.st, 190, upperY(f.st, 0), kShift);  // sample 100
    EXPECT_EQ(f.st.anchor, 100);
    pointerMove(f.model, f.st, 240, upperY(f.st, 0));
    EXPECT_EQ(selStart(), 100);
    EXPECT_EQ(selEnd(), 150);
    EXPECT_EQ(f.view.selShown, 1u);
    // Dragging back over the anchor swaps the ends.
    const ViewUpdate u = pointerMove(f.model, f.st, 140, upperY(f.st, 1));
    EXPECT_EQ(selStart(), 50);
    EXPECT_EQ(selEnd(), 100);
    EXPECT_TRUE(u.repaint && u.panelUpdate);
    EXPECT_TRUE(f.st.trackShown);
    EXPECT_EQ(f.st.trackX, 140);
    leftButtonUp(f.model, f.st, 140, upperY(f.st, 1));
    EXPECT_FALSE(f.st.trackShown);
    EXPECT_EQ(selEnd(), 100);
}

// The press at 150 is sample 60. The move to sample 410 is past the 100-sample record, so both the
// selection end and the cursor are held at 100.
TEST_F(WaveformInputTest, SelectionAndCursorStayOnAShortRecord) {
    f.setRecord(100, [](std::uint32_t) { return 0; });
    f.lay(610, 128);  // 512 samples visible, so the extent is 512
    onKeyDown(f.model, f.st, ViewKey::Shift, kShift);
    leftButtonDown(f.model, f.st, 150, upperY(f.st, 0), kShift);
    pointerMove(f.model, f.st, 500, upperY(f.st, 0));  // sample 410
    EXPECT_EQ(selStart(), 60);
    EXPECT_EQ(selEnd(), 100);
    EXPECT_EQ(f.view.cursorPos, 100u);
}

// x 120 is sample 30, which holds 0xA5. With showDataBits the status shows its bits, and button up
// clears it again.
TEST_F(WaveformInputTest, PlainClickClearsTheSelectionAndShowsTheBits) {
    f.setRecord(100, [](std::uint32_t i) { return i == 30 ? 0xA5 : 0; });
    f.settings.showDataBits = 1;
    f.settings.channelCount = 8;
    f.lay(610, 128);
    setSelection(f.model, 10, 20);
    const ViewUpdate u = leftButtonDown(f.model, f.st, 120, upperY(f.st, 2), kNoMods);
    EXPECT_EQ(f.view.cursorPos, 30u);
    EXPECT_EQ(f.view.selShown, 0u);
    EXPECT_EQ(selStart(), -1);
    EXPECT_EQ(selEnd(), -1);
    EXPECT_EQ(lastStatus(), "Data:  10100101");
    EXPECT_TRUE(u.takeFocus && u.panelUpdate);
    leftButtonUp(f.model, f.st, 120, upperY(f.st, 2));
    EXPECT_EQ(lastStatus(), "");
}

// In the names column, x 40 asks for the channel dialog with a zero-based channel index. x 70 only
// takes focus unless double-clicked. x 5 toggles the channel's view mark.
TEST_F(WaveformInputTest, NamesColumnClicks) {
    f.lay(610, 128);
    ViewUpdate u = leftButtonDown(f.model, f.st, 40, upperY(f.st, 2), kNoMods);
    EXPECT_EQ(u.command, ViewCommand::OpenChannelDialog);
    EXPECT_EQ(u.channel, 2u);  // channel 3
    u = leftButtonDown(f.model, f.st, 70, upperY(f.st, 2), kNoMods);
    EXPECT_EQ(u.command, ViewCommand::None);
    EXPECT_TRUE(u.takeFocus);
    EXPECT_FALSE(u.repaint);
    u = leftDoubleClick(f.model, f.st, 70, upperY(f.st, 4));
    EXPECT_EQ(u.command, ViewCommand::OpenChannelDialog);
    EXPECT_EQ(u.channel, 4u);

    leftButtonDown(f.model, f.st, 5, upperY(f.st, 1), kNoMods);
    EXPECT_EQ(f.channels[1].viewMark, 1u);
    leftButtonDown(f.model, f.st, 5, upperY(f.st, 1), kNoMods);
    EXPECT_EQ(f.channels[1].viewMark, 0u);
    // In data editing the same spot switches the channel off; a disabled channel loses its mark.
    f.channels[1].viewMark = 1;
    f.st.editMode = kEditDraw;
    // In draw mode the x 5 spot disables the channel instead of toggling the mark.
    leftButtonDown(f.model, f.st, 5, upperY(f.st, 1), kNoMods);
    EXPECT_EQ(f.channels[1].enabled, 0u);
    f.st.editMode = kEditNormal;
    leftButtonDown(f.model, f.st, 5, upperY(f.st, 1), kNoMods);
    // The next press on the disabled channel clears its mark instead of setting it.
    EXPECT_EQ(f.channels[1].viewMark, 0u);
    // Below the last channel row nothing is hit.
    f.settings.channelCount = 2;
    u = leftButtonDown(f.model, f.st, 40, upperY(f.st, 3), kNoMods);
    EXPECT_EQ(u.command, ViewCommand::None);
}

// The edge between rows 0 and 1 lies at rowTop(1). Dragging it changes row 0's height, which is
// held at kMinRowHeight from below, and that height stays in rowHeights after button up.
TEST_F(WaveformInputTest, DraggingARowEdgeResizesTheRow) {
    f.settings.channelCount = 3;
    f.lay(610, 128);
    const int h = rowHeight(f.st, 0);
    const int edge = kImageTop + rowTop(f.st, 1);
    // Over the edge in the names column the pointer tells it can be dragged.
    ViewUpdate u = pointerMove(f.model, f.st, 40, edge);
    ASSERT_TRUE(u.pointer.has_value());
    EXPECT_EQ(*u.pointer, PointerShape::ResizeRow);
    u = leftButtonDown(f.model, f.st, 40, edge, kNoMods);
    EXPECT_EQ(u.command, ViewCommand::None);  // not the channel's dialog
    EXPECT_TRUE(pointerMove(f.model, f.st, 40, edge - 15).repaint);
    EXPECT_EQ(rowHeight(f.st, 0), h - 15);
    pointerMove(f.model, f.st, 40, edge - 500);
    EXPECT_EQ(rowHeight(f.st, 0), kMinRowHeight);
    leftButtonUp(f.model, f.st, 40, edge - 500);
    EXPECT_EQ(f.st.rowHeights[0], kMinRowHeight);
    pointerMove(f.model, f.st, 40, edge + 50);  // the button is up: the row stays
    EXPECT_EQ(rowHeight(f.st, 0), kMinRowHeight);
    // A double click on the edge lets the row share the height again.
    leftDoubleClick(f.model, f.st, 40, kImageTop + rowTop(f.st, 1));
    // A stored height of 0 means the row shares the height again, giving back the original h.
    EXPECT_EQ(f.st.rowHeights[0], 0);
    EXPECT_EQ(rowHeight(f.st, 0), h);
}

// Every sample is 0x04, with bit 2 set. Row 1 is bit 1. Dragging in the upper half from sample 100
// back to 50 sets bit 1 across [50, 100], giving 0x06, and the returned confine keeps the pointer
// inside that row.
TEST_F(WaveformInputTest, DrawingLevels) {
    f.setRecord(200, [](std::uint32_t) { return 0x04; });
    f.lay(610, 128);
    onKeyDown(f.model, f.st, ViewKey::Control, kCtrl);
    leftButtonDown(f.model, f.st, 190, upperY(f.st, 1), kCtrl);  // sample 100, channel 2
    ViewUpdate u = pointerMove(f.model, f.st, 140, upperY(f.st, 1));
    ASSERT_TRUE(u.confine.has_value());
    EXPECT_EQ(u.confine->top, kImageTop + rowTop(f.st, 1));  // held to the row
    for (std::uint32_t i = 45; i <= 105; ++i) {
        const std::uint8_t want = (i >= 50 && i <= 100) ? 0x06 : 0x04;
        EXPECT_EQ(f.buffer.getSample(i), want) << i;
    }
    // The lower half of the row draws low.
    pointerMove(f.model, f.st, 160, lowerY(f.st, 1));
    // The move runs from the last point, sample 50, to sample 70 in the lower half. It clears bit
    // 1 there and leaves 0x04.
    EXPECT_EQ(f.buffer.getSample(60), 0x04);
    EXPECT_EQ(f.buffer.getSample(70), 0x04);
    EXPECT_EQ(f.buffer.getSample(49), 0x04);
    // A disabled channel is not drawn on.
    f.channels[3].enabled = 0;
    leftButtonUp(f.model, f.st, 160, lowerY(f.st, 1));
    leftButtonDown(f.model, f.st, 100, upperY(f.st, 3), kCtrl);
    pointerMove(f.model, f.st, 150, upperY(f.st, 3));
    // Row 3 is bit 3 (0x08). Its channel is disabled, so the drag from sample 10 to 60 leaves that
    // bit clear.
    EXPECT_EQ(f.buffer.getSample(50) & 0x08, 0);
}

TEST_F(WaveformInputTest, DrawingNeverLengthensTheRecordBeyondTheBuffer) {
    f.setRecord(10, [](std::uint32_t) { return 0; });
    f.lay(610, 128);
    // viewStart is set without a relayout, so a sample is 32700 + x - kPlotLeft: x 100 is 32710
    // and x 500 is 33110.
    f.view.viewStart = 32700;  // the record's page allowance aside, a drawing may go here
    onKeyDown(f.model, f.st, ViewKey::Control, kCtrl);
    leftButtonDown(f.model, f.st, 100, upperY(f.st, 0), kCtrl);  // sample 32710
    pointerMove(f.model, f.st, 500, upperY(f.st, 0));            // sample 33110, past the buffer
    // The cursor and the drawing stop at the buffer's last sample. The record grows to 32768 but
    // no further, and 32709, left of the press, stays 0.
    EXPECT_EQ(f.view.cursorPos, 32767u);
    EXPECT_EQ(f.buffer.recordLength(), 32768u);
    EXPECT_EQ(f.buffer.getSample(32767), 1);
    EXPECT_EQ(f.buffer.getSample(32709), 0);
    // Inside the buffer the record grows to take in the drawn samples.
    WaveformFixture g;
    g.setRecord(10, [](std::uint32_t) { return 0; });
    g.lay(610, 128);
    onKeyDown(g.model, g.st, ViewKey::Control, kCtrl);
    leftButtonDown(g.model, g.st, 100, upperY(f.st, 0), kCtrl);
    pointerMove(g.model, g.st, 120, upperY(f.st, 0));
    // The drag covers samples 10 to 30, so the 10-sample record grows to 31 to take in the last
    // drawn sample.
    EXPECT_EQ(g.buffer.recordLength(), 31u);
}

// The tracking line shows only over a channel row in the plot. With two channels row 2 doesn't
// exist, and x 50 lies in the names column.
TEST_F(WaveformInputTest, PointerOffTheRowsHidesTheTrackingLine) {
    f.setRecord(300, [](std::uint32_t) { return 0; });
    f.settings.channelCount = 2;
    f.lay(610, 128);
    leftButtonDown(f.model, f.st, 200, upperY(f.st, 0), kNoMods);
    EXPECT_TRUE(f.st.trackShown);
    pointerMove(f.model, f.st, 200, upperY(f.st, 2));
    EXPECT_FALSE(f.st.trackShown);
    pointerMove(f.model, f.st, 50, upperY(f.st, 0));
    EXPECT_FALSE(f.st.trackShown);
    // At the right edge the line shows only when the view cannot scroll further.
    pointerMove(f.model, f.st, 607, upperY(f.st, 0));
    EXPECT_TRUE(f.st.trackShown);
    f.setRecord(32768, [](std::uint32_t) { return 0; });
    f.lay(610, 128);
    pointerMove(f.model, f.st, 607, upperY(f.st, 0));
    EXPECT_FALSE(f.st.trackShown);
}

// --- pulse tools ---------------------------------------------------------------------------------

class PulseToolTest : public WaveformInputTest {
protected:
    // At a logicRate of 1000000, the 10-sample period of squareWave is 100000 Hz. The pulse keys
    // need hasFocus.
    void SetUp() override {
        f.setRecord(100, squareWave);
        f.settings.logicRate = 1000000;
        f.lay(610, 128);
        f.st.hasFocus = true;
    }
    // Valid only at zoom 128 with viewStart 0, where x = kPlotLeft + sample. It points into the
    // row's upper half.
    void pointAt(std::uint32_t sample, int row) {
        f.st.pointerX = kPlotLeft + static_cast<int>(sample);
        f.st.pointerY = upperY(f.st, row);
    }
};

// The selection [0, 30) is trimmed to start at its first edge, 5. The edges at 5, 10, 15, 20 and
// 25 make 5, and the end stays at 30.
TEST_F(PulseToolTest, FrequencyOverTheSelection) {
    setSelection(f.model, 0, 30);
    pointAt(12, 0);
    const ViewUpdate u = handleKey(f.model, f.st, ViewKey::F, kNoMods);
    EXPECT_EQ(selStart(), 5);
    EXPECT_EQ(selEnd(), 30);
    EXPECT_EQ(lastStatus(), "Channel 1, Edges 5, Freqency 100000.00 Hz");
    EXPECT_TRUE(u.repaint && u.panelUpdate);
}

TEST_F(PulseToolTest, FrequencyWithoutASelectionUsesTheRecord) {
    pointAt(12, 0);
    handleKey(f.model, f.st, ViewKey::F, kNoMods);
    // Last change at 95; first edge at 5: 18 edges over 90 samples.
    EXPECT_EQ(selStart(), 5);
    EXPECT_EQ(selEnd(), 95);
    EXPECT_EQ(lastStatus(), "Channel 1, Edges 18, Freqency 100000.00 Hz");
    pointAt(12, 1);  // channel 2 never changes
    handleKey(f.model, f.st, ViewKey::F, kNoMods);
    EXPECT_EQ(lastStatus(), "Channel 2 - No pulses");
}

// T selects the run of one level that holds the pointed sample, and P selects that run plus the
// next one. Sample 12 is in the high run 10 to 14, so T gives [10, 15) and P gives [10, 20).
// Sample 7 is in the low run [5, 10). Sample 300 is past the record and gets the last run.
TEST_F(PulseToolTest, PulseAndPeriod) {
    const struct {
        ViewKey key;
        std::uint32_t at;
        std::int32_t start, end;
    } cases[] = {
        {ViewKey::T, 12, 10, 15},
        {ViewKey::T, 7, 5, 10},
        {ViewKey::P, 12, 10, 20},
        {ViewKey::P, 0, 0, 10},
        // The last pulse ends with the record, not with the buffer's fill after it.
        {ViewKey::T, 97, 95, 100},
        {ViewKey::T, 300, 95, 100},
    };
    for (const auto& c : cases) {
        pointAt(c.at, 0);
        handleKey(f.model, f.st, c.key, kNoMods);
        EXPECT_EQ(selStart(), c.start) << c.at;
        EXPECT_EQ(selEnd(), c.end) << c.at;
        EXPECT_EQ(lastStatus(), "Select pulse on channel 1");
    }
}

// Three cases each leave the selection unshown: no focus, the pointer in the names column, and the
// pointer on row 1 when only one channel is shown.
TEST_F(PulseToolTest, NeedTheFocusAndAChannelRow) {
    pointAt(12, 0);
    f.st.hasFocus = false;
    handleKey(f.model, f.st, ViewKey::T, kNoMods);
    EXPECT_EQ(f.view.selShown, 0u);
    f.st.hasFocus = true;
    f.st.pointerX = 60;  // names column
    handleKey(f.model, f.st, ViewKey::T, kNoMods);
    EXPECT_EQ(f.view.selShown, 0u);
    f.settings.channelCount = 1;
    pointAt(12, 1);
    handleKey(f.model, f.st, ViewKey::T, kNoMods);
    EXPECT_EQ(f.view.selShown, 0u);
}

// --- insertion
// ------------------------------------------------------------------------------------

TEST_F(WaveformInputTest, InsertDoublesTheSampleAtTheCursor) {
    // Samples 0 to 9 take their own index and the rest take 10. Insert at cursor 4 repeats sample
    // 4 and shifts the later ones right. The length goes from 20 to 21 and the last change from 10
    // to 11.
    f.setRecord(20, [](std::uint32_t i) { return static_cast<std::uint8_t>(i < 10 ? i : 10); });
    f.lay(610, 128);
    f.view.cursorPos = 4;
    const ViewUpdate u = handleKey(f.model, f.st, ViewKey::Insert, kNoMods);
    const std::uint8_t want[] = {0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 10};
    for (std::size_t i = 0; i < sizeof want; ++i) EXPECT_EQ(f.buffer.getSample(i), want[i]) << i;
    EXPECT_EQ(f.buffer.recordLength(), 21u);
    EXPECT_EQ(f.buffer.lastChange(), 11u);
    EXPECT_TRUE(u.repaint && u.panelUpdate && u.handled);
}

TEST_F(WaveformInputTest, InsertWithoutRoom) {
    // A full record whose last sample differs leaves no room, so a message box is shown and the
    // length stays as it was.
    f.setRecord(32768, [](std::uint32_t i) { return i == 32767 ? 1 : 0; });
    f.lay(610, 128);
    handleKey(f.model, f.st, ViewKey::Insert, kNoMods);
    ASSERT_EQ(f.platform.messages.size(), 1u);
    EXPECT_EQ(f.platform.messages[0].text, "No room to instertion");
    EXPECT_EQ(f.platform.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(f.buffer.recordLength(), 32768u);
    // The buffer setting counts as well as the buffer.
    WaveformFixture g;
    // A 300-sample record with a change at 260 gets the message under a 256-sample setting, even
    // though the buffer holds 32768.
    g.settings.bufferSize = 256;
    g.setRecord(300, [](std::uint32_t i) { return i == 260 ? 1 : 0; });
    g.lay(610, 128);
    insertSample(g.model, g.st);
    EXPECT_EQ(g.platform.messages.size(), 1u);
}

// --- context menu
// ---------------------------------------------------------------------------------

TEST_F(WaveformInputTest, ContextMenuItems) {
    auto labels = [](const std::vector<ContextMenuItem>& items) {
        std::string s;
        // Separator items have id 0 and show as "-", so the string records the menu's order.
        for (const auto& i : items) s += std::string(i.id ? i.label : "-") + "|";
        return s;
    };
    // Mode 2 with remarks kept adds Copy To, Swap and Remark. Mode 3 without them leaves Fill 0,
    // Fill 1, Invert, Begin and End.
    f.settings.activeMode = 2;
    f.settings.showRemarks = 1;
    f.buffer.setKeepRemarks(true);
    EXPECT_EQ(labels(contextMenuItems(f.model.options)),
              "Fill 0|Fill 1|Invert|Copy To|Swap|-|Begin|End|Remark|");
    f.settings.activeMode = 3;
    f.settings.showRemarks = 0;
    f.buffer.setKeepRemarks(false);
    EXPECT_EQ(labels(contextMenuItems(f.model.options)), "Fill 0|Fill 1|Invert|-|Begin|End|");

    f.lay(610, 128);
    // The menu starts at x 91. contextChannel is one-based, so row 2 gives 3, and it falls back to
    // 0 when no menu is given.
    EXPECT_TRUE(contextMenuRequest(f.model, f.st, 90, upperY(f.st, 2)).empty());
    EXPECT_EQ(f.st.contextChannel, 0u);
    EXPECT_FALSE(contextMenuRequest(f.model, f.st, 91, upperY(f.st, 2)).empty());
    EXPECT_EQ(f.st.contextChannel, 3u);
    f.settings.channelCount = 2;
    EXPECT_TRUE(contextMenuRequest(f.model, f.st, 200, upperY(f.st, 2)).empty());
    EXPECT_EQ(f.st.contextChannel, 0u);
}

// Begin sets the start at the sample under contextX and End sets the end there. An end that isn't
// set becomes 0 or the record's end, and ends out of order are swapped. x 599 is sample 509.
TEST_F(WaveformInputTest, BeginAndEndMarks) {
    f.setRecord(1000, [](std::uint32_t) { return 0; });
    f.lay(610, 128);
    const struct {
        std::int32_t start, end;  // before
        std::uint32_t menu;
        int x;
        std::int32_t wantStart, wantEnd;
        std::uint32_t shown;
    } cases[] = {
        {-1, -1, kMenuBegin, 190, 100, 1000, 1},  // the end becomes the record's end
        {-1, 50, kMenuBegin, 190, 50, 100, 1},    // swapped
        {-1, -1, kMenuEnd, 190, 0, 100, 1},       // the start becomes 0
        {300, -1, kMenuEnd, 190, 100, 300, 1},
        {-1, -1, kMenuEnd, 90, -1, 0, 0},      // an end at 0 alone selects nothing
        {-1, -1, kMenuBegin, 40, 0, 1000, 1},  // left of the plot counts as its start
        {-1, -1, kMenuBegin, 599, 509, 1000, 1},
    };
    for (const auto& c : cases) {
        f.view.selStart = c.start;
        f.view.selEnd = c.end;
        f.view.selShown = 0;
        f.st.contextX = c.x;
        contextMenuCommand(f.model, f.st, c.menu);
        EXPECT_EQ(selStart(), c.wantStart) << c.x;
        EXPECT_EQ(selEnd(), c.wantEnd) << c.x;
        EXPECT_EQ(f.view.selShown, c.shown) << c.x;
    }
    // Past the record the marks stop at its end.
    f.view.viewStart = 900;
    // At viewStart 900, x 500 is sample 1310, which is past the record, so End stops at 1000.
    f.st.contextX = 500;
    f.view.selStart = f.view.selEnd = -1;
    contextMenuCommand(f.model, f.st, kMenuEnd);
    EXPECT_EQ(selEnd(), 1000);
}

TEST_F(WaveformInputTest, RemarkAsksForTheDialogAtTheTextStart) {
    f.settings.showRemarks = 1;
    f.buffer.setKeepRemarks(true);
    f.setRecord(100, [](std::uint32_t) { return 0; });
    f.buffer.setRemark(40, "ACK");
    f.lay(610, 128);
    // x is at sample 42, inside the remark that starts at 40, so the dialog is asked for at the
    // text's start. The R key uses the pointer's sample, 70, as it is.
    f.st.contextX = kPlotLeft + 42;
    ViewUpdate u = contextMenuCommand(f.model, f.st, kMenuRemark);
    EXPECT_EQ(u.command, ViewCommand::EditRemark);
    EXPECT_EQ(u.position, 40u);
    f.st.pointerX = kPlotLeft + 70;
    u = handleKey(f.model, f.st, ViewKey::R, kNoMods);
    EXPECT_EQ(u.command, ViewCommand::EditRemark);
    EXPECT_EQ(u.position, 70u);
    f.settings.showRemarks = 0;
    f.buffer.setKeepRemarks(false);
    EXPECT_EQ(handleKey(f.model, f.st, ViewKey::R, kNoMods).command, ViewCommand::None);
}

TEST_F(WaveformInputTest, ChannelFillsAndInvertOnTheSelection) {
    // contextChannel 2 is bit 1. Fill 1 sets it over [10, 20). With no selection, Invert covers
    // the whole record [0, 100) and leaves the buffer's fill at 100. Fill 0 then clears the bit
    // again.
    f.setRecord(100, [](std::uint32_t) { return 0x01; });
    f.lay(610, 128);
    contextMenuRequest(f.model, f.st, 200, upperY(f.st, 1));  // channel 2
    setSelection(f.model, 10, 20);
    contextMenuCommand(f.model, f.st, kMenuFill1);
    EXPECT_EQ(f.buffer.getSample(9), 0x01);
    EXPECT_EQ(f.buffer.getSample(10), 0x03);
    EXPECT_EQ(f.buffer.getSample(19), 0x03);
    EXPECT_EQ(f.buffer.getSample(20), 0x01);
    f.view.clearSelection();
    contextMenuCommand(f.model, f.st, kMenuInvert);
    EXPECT_EQ(f.buffer.getSample(0), 0x03);
    EXPECT_EQ(f.buffer.getSample(15), 0x01);
    EXPECT_EQ(f.buffer.getSample(99), 0x03);
    EXPECT_EQ(f.buffer.getSample(100), 0x01);  // the fill after the record stays
    contextMenuCommand(f.model, f.st, kMenuFill0);
    EXPECT_EQ(f.buffer.getSample(0), 0x01);
}

}  // namespace
}  // namespace zf
