// The edit commands on the Workbench: what they take from the shared state (selection, cursor,
// marks and enabled channels, rates, mode), the questions and messages, the clipboard and the view
// after them. The edits themselves are tested on plain buffers in capture/buffer_edits_test.cpp.
#include "session/edit_commands.h"

#include "session/capture_undo.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "capture/clipboard_block.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Pattern = std::function<std::uint8_t(std::uint32_t)>;

// A fresh Workbench for every test, bound to a temporary directory and a RecorderPlatform whose
// clipboard, message log and queued answers the tests read and set; the helpers below write
// straight into the logic buffer and the view state rather than going through commands.
class EditCommandsTest : public ::testing::Test {
protected:
    // Members are built in declaration order (dir, ui, wb), so the directory and platform exist
    // before wb takes them; startUp runs before any test body touches the buffers.
    EditCommandsTest() : wb(ui, pathsFor(dir.path())) { wb.startUp(); }

    // Only the logic capture; the scope test reaches wb.scopeBuffer itself.
    SampleBuffer& buf() { return wb.logicBuffer; }

    // Samples pattern(0 .. length-1), the last one repeated to the end as a loaded file has it.
    void setRecord(std::uint32_t length, const Pattern& pattern) {
        for (std::uint32_t i = 0; i < length; ++i) buf().setSample(i, pattern(i));
        // After the loop, so the repeated value is pattern(length-1): for length 1000, samples
        // 1000 up to the capacity all equal pattern(999).
        buf().extendLast(length);
        buf().setRecordLength(length);
    }
    // The whole buffer from one pattern, guard area untouched.
    void setWholeBuffer(const Pattern& pattern) {
        // Leaves the record length as it was; the invert and clock tests check a length derived
        // from lastChange() instead.
        for (std::uint32_t i = 0; i < buf().capacity(); ++i) buf().setSample(i, pattern(i));
    }
    Bytes samples(std::uint32_t from, std::uint32_t n) {
        // A plain copy from sampleData(), so from + n must stay within the capacity.
        return Bytes(buf().sampleData() + from, buf().sampleData() + from + n);
    }
    // Snapshot used before and after a refused command to show that no byte moved, the tail past
    // the record included.
    Bytes wholeBuffer() { return samples(0, buf().capacity()); }
    // Start and end are stored as given, so reversed or -1 values reach the commands unchanged;
    // selShown is forced on.
    void select(std::int32_t start, std::int32_t end) {
        wb.viewState.selStart = start;
        wb.viewState.selEnd = end;
        wb.viewState.selShown = 1;
    }
    // Bit ch of mask enables channel ch, e.g. 0b11 leaves only channels 0 and 1 enabled.
    void enableOnly(std::uint32_t mask) {
        for (unsigned ch = 0; ch < 8; ++ch) wb.channels[ch].enabled = (mask >> ch) & 1u;
    }
    void putOnClipboard(const Bytes& block) { ui.clipboard.set(kClipboardFormat, block); }
    std::optional<Bytes> clipboard() { return ui.clipboard.get(kClipboardFormat); }
    // A new empty MemoryClipboard, so clipboard() returns nullopt until a command writes a block.
    void clearClipboard() { ui.clipboard = MemoryClipboard{}; }

    test::TempDir dir;
    RecorderPlatform ui;
    Workbench wb;
};

// Values 0..250 repeating every 251 samples, so any two positions less than 251 apart hold
// different values and a shifted sample is told apart from its neighbours.
std::uint8_t mod251(std::uint32_t i) { return static_cast<std::uint8_t>(i % 251); }

// ---------------------------------------------------------------------------------------------
// Selection handling shared by copy, cut and crop

TEST_F(EditCommandsTest, CutRemovesTheSelectionAndMovesTheTailDown) {
    setRecord(1000, mod251);
    // End is exclusive: samples 100..199 go, 100 in all, and the old sample 200 lands at 100.
    select(100, 200);
    ASSERT_EQ(cutSelection(wb), 0);
    EXPECT_EQ(buf().recordLength(), 900u);
    EXPECT_EQ(buf().getSample(100), mod251(200));
    EXPECT_EQ(buf().getSample(99), mod251(99));
    EXPECT_EQ(buf().getSample(899), mod251(999));
    // 900 is the new record length, so this is the first sample of the tail.
    EXPECT_EQ(buf().getSample(900), mod251(999));  // the tail repeats the new last sample
    EXPECT_EQ(wb.viewState.selShown, 0u);
    // A cut clears the selection to -1/-1 as well as hiding it.
    EXPECT_EQ(wb.viewState.selStart, -1);
    EXPECT_EQ(wb.viewState.selEnd, -1);
    ASSERT_TRUE(clipboard());
    Bytes cut(100);
    for (std::uint32_t i = 0; i < 100; ++i) cut[i] = mod251(100 + i);
    // The clipboard holds the encoded block; decoding gives back exactly the cut samples
    // mod251(100..199).
    EXPECT_EQ(decodeClipboardBlock(*clipboard()), cut);
}

TEST_F(EditCommandsTest, SelectionReachingPastTheRecordIsCutAtItsEnd) {
    // The last sample of the record can be cut like any other.
    setRecord(1000, mod251);
    // The end is clipped to the record length 1000, leaving 100 samples to cut; the new last
    // sample is the old 899, repeated at 900.
    select(900, 5000);
    ASSERT_EQ(cutSelection(wb), 0);
    EXPECT_EQ(buf().recordLength(), 900u);
    EXPECT_EQ(decodeClipboardBlock(*clipboard())->size(), 100u);
    EXPECT_EQ(buf().getSample(900), mod251(899));
}

// Every selection below covers no sample of a 1000-sample record; copy and cut must return nonzero
// and leave buffer, length, clipboard and selection as they found them.
TEST_F(EditCommandsTest, SelectionsCoveringNoSampleOfTheRecordDoNothing) {
    struct Sel {
        const char* name;
        std::uint32_t shown;
        std::int32_t start, end;
    };
    const Sel selections[] = {
        {"not shown", 0, 10, 20},
        {"start unset", 1, -1, 20},
        {"both unset", 1, -1, -1},
        {"empty 10..10", 1, 10, 10},
        {"reversed", 1, 200, 100},
        {"beyond the record", 1, 1200, 1300},
        {"starting at the end", 1, 1000, 1001},
    };
    struct Op {
        const char* name;
        int (*run)(Workbench&);
    };
    // Both commands share the signature int(Workbench&), so plain function pointers fit the table.
    const Op ops[] = {{"copy", copySelection}, {"cut", cutSelection}};
    for (const Op& op : ops) {
        for (const Sel& s : selections) {
            setRecord(1000, mod251);
            const Bytes before = wholeBuffer();
            // Emptied first, so a nullopt afterwards proves the command wrote nothing.
            clearClipboard();
            // Set field by field rather than with select(), which would force selShown on and lose
            // the "not shown" case.
            wb.viewState.selShown = s.shown;
            wb.viewState.selStart = s.start;
            wb.viewState.selEnd = s.end;
            EXPECT_NE(op.run(wb), 0) << op.name << ", " << s.name;
            EXPECT_EQ(buf().recordLength(), 1000u) << op.name << ", " << s.name;
            EXPECT_EQ(wholeBuffer(), before) << op.name << ", " << s.name;
            EXPECT_EQ(clipboard(), std::nullopt) << op.name << ", " << s.name;
            EXPECT_EQ(wb.viewState.selStart, s.start) << op.name << ", " << s.name;
        }
    }
    // Crop takes the same selections, except that with none shown it trims the record.
    for (const Sel& s : selections) {
        if (!s.shown) continue;
        setRecord(1000, mod251);
        const Bytes before = wholeBuffer();
        // select() shows the selection, which is what crop needs here; the hidden case was skipped
        // above.
        select(s.start, s.end);
        EXPECT_NE(cropToSelection(wb), 0) << s.name;
        EXPECT_EQ(buf().recordLength(), 1000u) << s.name;
        EXPECT_EQ(wholeBuffer(), before) << s.name;
    }
}

TEST_F(EditCommandsTest, CutKeepsTheRecordWhenTheClipboardRefuses) {
    // Overrides only the clipboard write so that it fails; a second Workbench is needed because wb
    // is bound to ui.
    class RefusingClipboard : public RecorderPlatform {
    public:
        bool setClipboardBlock(std::string_view, const std::vector<std::uint8_t>&) override {
            return false;
        }
    } refusing;
    Workbench other(refusing, pathsFor(dir.path()));
    other.startUp();
    // No extendLast here: only the first 1000 samples are set and checked.
    for (std::uint32_t i = 0; i < 1000; ++i) other.logicBuffer.setSample(i, mod251(i));
    other.logicBuffer.setRecordLength(1000);
    other.viewState.selStart = 100;
    other.viewState.selEnd = 200;
    other.viewState.selShown = 1;
    // The failed clipboard write must turn the whole cut into a failure: record, samples and shown
    // selection stay as they were.
    EXPECT_NE(cutSelection(other), 0);
    EXPECT_EQ(other.logicBuffer.recordLength(), 1000u);
    EXPECT_EQ(other.logicBuffer.getSample(100), mod251(100));
    EXPECT_EQ(other.viewState.selShown, 1u);
}

// ---------------------------------------------------------------------------------------------
// Clipboard: copy and paste

TEST_F(EditCommandsTest, CopyThenPasteRoundTripsThroughThePlatformClipboard) {
    setRecord(1000, mod251);
    select(5, 15);
    // Copy leaves the record as it is; selection 5..15 yields 10 samples.
    ASSERT_EQ(copySelection(wb), 0);
    Bytes copied(10);
    for (std::uint32_t i = 0; i < 10; ++i) copied[i] = mod251(5 + i);
    ASSERT_TRUE(clipboard());
    // Compared as raw bytes against encodeClipboardBlock, so the command writes the same encoding
    // the test helper produces.
    EXPECT_EQ(*clipboard(), encodeClipboardBlock(copied));
    EXPECT_EQ(buf().recordLength(), 1000u);

    wb.viewState.cursorPos = 600;
    ASSERT_EQ(pasteAtCursor(wb), 0);
    // Paste overwrites at the cursor instead of inserting: 599 and 610 still hold their own
    // values.
    EXPECT_EQ(samples(600, 10), copied);
    EXPECT_EQ(buf().getSample(599), mod251(599));
    EXPECT_EQ(buf().getSample(610), mod251(610));
    // Afterwards the pasted range 600..610 is selected and shown, with the cursor at its end.
    EXPECT_EQ(wb.viewState.selStart, 600);
    EXPECT_EQ(wb.viewState.selEnd, 610);
    EXPECT_EQ(wb.viewState.cursorPos, 610u);
    EXPECT_EQ(wb.viewState.selShown, 1u);
    // Paste recomputes the record length as the position of the last change plus two.
    EXPECT_EQ(buf().recordLength(), buf().lastChange() + 2);
}

TEST_F(EditCommandsTest, PasteRefusesWhatItCannotPlace) {
    struct Case {
        const char* name;
        std::optional<Bytes> block;
        std::uint32_t cursor;
    };
    // The count comes first, as four little-endian bytes (see the 1000-sample block below): two
    // bytes hold no count, a zero count holds nothing, and a cursor at or past the capacity of
    // 32768 leaves no room.
    const Case cases[] = {
        {"no block", std::nullopt, 10},
        {"block without a count", Bytes{1, 0}, 10},
        {"empty block", Bytes{0, 0, 0, 0}, 10},
        {"cursor at the capacity", encodeClipboardBlock(Bytes{1, 2, 3}), 32768},
        {"cursor beyond the capacity", encodeClipboardBlock(Bytes{1, 2, 3}), 40000},
    };
    for (const Case& c : cases) {
        setRecord(1000, mod251);
        // A default ViewState, so selShown starts at 0 and any selection set by a paste would
        // show.
        wb.viewState = ViewState{};
        wb.viewState.cursorPos = c.cursor;
        clearClipboard();
        if (c.block) putOnClipboard(*c.block);
        const Bytes before = wholeBuffer();
        EXPECT_NE(pasteAtCursor(wb), 0) << c.name;
        EXPECT_EQ(wholeBuffer(), before) << c.name;
        EXPECT_EQ(buf().recordLength(), 1000u) << c.name;
        EXPECT_EQ(wb.viewState.selShown, 0u) << c.name;
        // A refused paste leaves the cursor where it was.
        EXPECT_EQ(wb.viewState.cursorPos, c.cursor) << c.name;
    }
}

TEST_F(EditCommandsTest, PasteTakesOnlyTheSamplesTheBlockHolds) {
    setRecord(1000, [](std::uint32_t) { return 0; });
    // The count claims 1000 samples, the block holds 3 and then ends.
    putOnClipboard(Bytes{0xE8, 0x03, 0x00, 0x00, 7, 8, 9});
    wb.viewState.cursorPos = 100;
    ASSERT_EQ(pasteAtCursor(wb), 0);
    // 99 and 103 stay 0, so exactly positions 100..102 were written.
    EXPECT_EQ(samples(99, 5), (Bytes{0, 7, 8, 9, 0}));
    // The selection and cursor end after the samples actually written, not after the claimed
    // count.
    EXPECT_EQ(wb.viewState.selEnd, 103);
    EXPECT_EQ(wb.viewState.cursorPos, 103u);
}

TEST_F(EditCommandsTest, PasteNearTheEndIsCutAtTheCapacity) {
    setRecord(1000, [](std::uint32_t) { return 0; });
    // 20 samples, but a cursor at 32760 leaves only 8 places before the capacity, so 32760..32767
    // get 0x33 and the rest is dropped.
    putOnClipboard(encodeClipboardBlock(Bytes(20, 0x33)));
    wb.viewState.cursorPos = 32760;
    ASSERT_EQ(pasteAtCursor(wb), 0);
    EXPECT_EQ(buf().capacity(), 32768u);
    EXPECT_EQ(samples(32759, 9), (Bytes{0, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}));
    EXPECT_EQ(wb.viewState.selEnd, 32768);
    EXPECT_EQ(wb.viewState.cursorPos, 32768u);
    EXPECT_LE(buf().recordLength(), buf().capacity());
    // The view follows the cursor.
    EXPECT_EQ(wb.viewState.viewStart, 32768u - wb.viewState.visibleSamples);
}

TEST_F(EditCommandsTest, PasteLeavesTheViewAloneWhileTheCursorIsVisible) {
    setRecord(1000, [](std::uint32_t) { return 0; });
    putOnClipboard(encodeClipboardBlock(Bytes{1, 2}));
    wb.viewState.viewStart = 100;
    wb.viewState.cursorPos = 150;
    // Writes 1 and 2 at 150 and 151; with the cursor already on screen, viewStart must stay 100.
    ASSERT_EQ(pasteAtCursor(wb), 0);
    EXPECT_EQ(wb.viewState.viewStart, 100u);
    EXPECT_EQ(buf().recordLength(), 154u);  // last change at 152 (2 -> 0), + 2
}

// ---------------------------------------------------------------------------------------------
// Invert and the fills

TEST_F(EditCommandsTest, InvertFlipsTheMarkedChannelsOrAllInUse) {
    struct Case {
        const char* name;
        std::uint32_t channelCount;
        std::uint32_t marks;
        std::uint8_t flipped;
    };
    // With no mark, the lowest channelCount bits flip; with marks, only marked channels inside
    // channelCount do. Case names count channels from 1, so "channel 6" is bit 5, and in 0x81 with
    // 4 channels bit 7 is dropped and only bit 0 flips.
    const Case cases[] = {
        {"no mark, 4 channels", 4, 0, 0x0F},
        {"no mark, 8 channels", 8, 0, 0xFF},
        {"channel 6 marked", 8, 1u << 5, 0x20},
        {"marks beyond the channels in use count for nothing", 4, 0x81, 0x01},
    };
    for (const Case& c : cases) {
        wb.settings.channelCount = c.channelCount;
        for (unsigned ch = 0; ch < 8; ++ch) wb.channels[ch].viewMark = (c.marks >> ch) & 1u;
        // Values 0..99, then 0 up to the capacity, so the check at 32767 shows invert covers the
        // whole buffer, not just a record.
        setWholeBuffer([](std::uint32_t i) { return static_cast<std::uint8_t>(i < 100 ? i : 0); });
        ASSERT_EQ(invertChannels(wb), 0) << c.name;
        for (std::uint32_t i : {0u, 1u, 55u, 99u, 100u, 32767u}) {
            const std::uint8_t old = static_cast<std::uint8_t>(i < 100 ? i : 0);
            EXPECT_EQ(buf().getSample(i), old ^ c.flipped) << c.name << " at " << i;
        }
        // After invert the length is derived from the last change plus one, unlike paste's plus
        // two.
        EXPECT_EQ(buf().recordLength(), buf().lastChange() + 1) << c.name;
    }
}

TEST_F(EditCommandsTest, FillClockAlternatesTheMarkedChannels) {
    struct Case {
        const char* name;
        std::uint32_t marks;
        std::uint8_t clock;
    };
    // No mark falls back to bit 0; marking bit 1 moves the clock there.
    const Case cases[] = {{"channel 2 marked", 0b10, 0b10}, {"no mark: channel 1", 0, 0b01}};
    for (const Case& c : cases) {
        // bufferSize 1000 limits the fill to samples 0..999; sample 1000 keeps 0xA5.
        wb.settings.bufferSize = 1000;
        for (unsigned ch = 0; ch < 8; ++ch) wb.channels[ch].viewMark = (c.marks >> ch) & 1u;
        setWholeBuffer([](std::uint32_t) { return 0xA5; });
        ASSERT_EQ(fillClock(wb), 0) << c.name;
        for (std::uint32_t i : {0u, 1u, 2u, 998u, 999u}) {
            // Odd positions get the clock bits set and even ones cleared, the other bits of 0xA5
            // untouched.
            const std::uint8_t want = (i & 1) ? (0xA5 | c.clock) : (0xA5 & ~c.clock);
            EXPECT_EQ(buf().getSample(i), want) << c.name << " at " << i;
        }
        EXPECT_EQ(buf().getSample(1000), 0xA5) << c.name;
        EXPECT_EQ(buf().recordLength(), buf().lastChange() + 1) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Expand and compress

TEST_F(EditCommandsTest, ExpandOfALongRecordAsksFirst) {
    struct Case {
        MsgResult answer;
        int result;
        std::uint32_t length;
    };
    // 20001 samples doubled would be 40002, past the 32768 capacity, so expand asks; Cancel
    // returns 1 and changes nothing, Ok returns 0 and stops at the capacity.
    for (const Case c : {Case{MsgResult::Cancel, 1, 20001}, Case{MsgResult::Ok, 0, 32768}}) {
        ui.messages.clear();
        setRecord(20001, [](std::uint32_t i) { return static_cast<std::uint8_t>(i); });
        const Bytes before = wholeBuffer();
        ui.answers = {c.answer};
        EXPECT_EQ(expandTime(wb), c.result);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "Buffer too small for expand.\nContinue anyway?");
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::OkCancel);
        EXPECT_EQ(buf().recordLength(), c.length);
        if (c.answer == MsgResult::Cancel) {
            EXPECT_EQ(wholeBuffer(), before);
        } else {
            // Each sample appears twice, so positions 32766 and 32767 both come from sample 16383,
            // cast to a byte as the pattern casts it.
            EXPECT_EQ(buf().getSample(32766), static_cast<std::uint8_t>(16383));
            EXPECT_EQ(buf().getSample(32767), static_cast<std::uint8_t>(16383));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Resample

// Samples 1..100 at positions 0..99: the last change is at 99.
std::uint8_t ramp(std::uint32_t i) { return static_cast<std::uint8_t>(i < 100 ? i + 1 : 100); }

TEST_F(EditCommandsTest, ResampleStretchesOrShrinksTheRecordAndTakesTheNewRate) {
    struct Case {
        const char* name;
        std::uint32_t oldRate, newRate;
        std::uint32_t length;
        double factor;
    };
    // Expected lengths are the old length times the factor plus two: 100 × 2 + 2 = 202 and 100 ×
    // 0.5 + 2 = 52. A rise to 5 MHz is still allowed.
    const Case cases[] = {
        {"x2", 1000000, 2000000, 202, 2.0},
        {"x0.5", 1000000, 500000, 52, 0.5},
        {"up to the highest rate", 2500000, 5000000, 202, 2.0},
    };
    for (const Case& c : cases) {
        wb.settings.logicRate = c.oldRate;
        // A marker value: resampling the logic capture must not touch the scope rate.
        wb.settings.scopeRate = 7;
        setRecord(100, ramp);
        ASSERT_EQ(resampleTo(wb, c.newRate), 0) << c.name;
        EXPECT_EQ(buf().recordLength(), c.length) << c.name;
        for (std::uint32_t i = 0; i < c.length; ++i) {
            // Each new sample copies the old sample at i / factor rounded down; for ×0.5, new 10
            // is old 20.
            const auto from = static_cast<std::uint32_t>(i / c.factor);
            ASSERT_EQ(buf().getSample(i), ramp(from)) << c.name << " at " << i;
        }
        // The tail past the new record repeats its last sample.
        EXPECT_EQ(buf().getSample(c.length + 5), buf().getSample(c.length - 1)) << c.name;
        // The record now holds samples at the new rate: the time axis and a later save use it.
        EXPECT_EQ(wb.settings.logicRate, c.newRate) << c.name;
        EXPECT_EQ(wb.settings.scopeRate, 7u) << c.name;
    }
}

// The trigger mark stays on its sample when an edit moves the samples, and goes with its sample.
TEST_F(EditCommandsTest, TheTriggerMarkFollowsItsSample) {
    struct Case {
        const char* name;
        std::int32_t trigger;
        std::int32_t selStart, selEnd;  // -1: no selection
        int (*edit)(Workbench&);
        std::int32_t expected;
    };
    // Unary + below turns these captureless lambdas into plain function pointers so they fit the
    // edit field.
    const auto toDouble = [](Workbench& w) { return resampleTo(w, 2000000); };
    const auto toHalf = [](Workbench& w) { return resampleTo(w, 500000); };
    // Cut 10..30 removes 20 samples before 60, giving 40; a cut or crop over the mark drops it to
    // -1; crop 50..70 shifts 60 to 10; a trim keeps 60; expand doubles 30 to 60. Resampling 31 by
    // 0.5 gives 15.5, which comes out as 16, not the 15 truncation would give.
    const Case cases[] = {
        {"cut before it", 60, 10, 30, cutSelection, 40},
        {"cut after it", 60, 70, 80, cutSelection, 60},
        {"cut over it", 60, 50, 70, cutSelection, -1},
        {"crop keeping it", 60, 50, 70, cropToSelection, 10},
        {"crop without it", 60, 10, 30, cropToSelection, -1},
        {"trim keeping it", 60, -1, -1, cropToSelection, 60},
        {"expand", 30, -1, -1, expandTime, 60},
        {"resample up", 31, -1, -1, +toDouble, 62},
        {"resample down", 31, -1, -1, +toHalf, 16},
        {"resample without a mark", -1, -1, -1, +toHalf, -1},
    };
    for (const Case& c : cases) {
        // Reset every round because resampling rewrites the rate.
        wb.settings.logicRate = 1000000;
        setRecord(100, ramp);
        // Cleared first so the cases without a selection get none from the case before.
        wb.viewState.clearSelection();
        if (c.selStart >= 0) select(c.selStart, c.selEnd);
        wb.viewState.triggerPos = c.trigger;
        ASSERT_EQ(c.edit(wb), 0) << c.name;
        EXPECT_EQ(wb.viewState.triggerPos, c.expected) << c.name;
    }
}

TEST_F(EditCommandsTest, ResampleRefusals) {
    struct Case {
        const char* name;
        std::uint32_t logicRate, newRate, captureMode;
    };
    // Mode 2 is Delta and mode 3 the external clock, both refused; 1000 Hz from 1 MHz turns 100
    // samples into 0.1, less than one.
    const Case cases[] = {
        {"same rate", 1000000, 1000000, 0},      {"new rate 0", 1000000, 0, 0},
        {"old rate 0", 0, 1000000, 0},           {"delta mode", 1000000, 2000000, 2},
        {"external clock", 1000000, 2000000, 3}, {"less than one sample left", 1000000, 1000, 0},
    };
    for (const Case& c : cases) {
        wb.settings.logicRate = c.logicRate;
        wb.settings.captureMode = c.captureMode;
        setRecord(100, ramp);
        const Bytes before = wholeBuffer();
        EXPECT_NE(resampleTo(wb, c.newRate), 0) << c.name;
        EXPECT_EQ(wholeBuffer(), before) << c.name;
        EXPECT_EQ(buf().recordLength(), 100u) << c.name;
    }
    // Every refusal above is silent: no message box for any case.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(EditCommandsTest, ResampleAboveTheHighestRateIsRefused) {
    // A capture cannot keep a rate above 5 MHz (files and settings bring it down on loading),
    // so its samples are not converted to one.
    wb.settings.logicRate = 5000000;
    setRecord(100, ramp);
    const Bytes before = wholeBuffer();
    EXPECT_NE(resampleTo(wb, 5000001), 0);
    EXPECT_EQ(wholeBuffer(), before);
    EXPECT_EQ(wb.settings.logicRate, 5000000u);
    // Unlike the silent refusals, this one shows a warning, and the rate stays at 5 MHz.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kResampleRateTooHigh);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
}

TEST_F(EditCommandsTest, ScopeCropAndResampleWorkOnTheScopeTraceOnly) {
    // The logic capture is hidden while the Scope tab is shown: it must come through untouched.
    wb.settings.logicRate = 1000000;
    setRecord(100, ramp);
    const Bytes logicBefore = wholeBuffer();
    SampleBuffer& scope = wb.scopeBuffer;
    for (std::uint32_t i = 0; i < 200; ++i) scope.setSample(i, static_cast<std::uint8_t>(i));
    scope.extendLast(200);
    scope.setRecordLength(200);

    select(50, 150);
    // Crop keeps scope samples 50..149 at 0..99, repeats 149 in the tail and hides the selection.
    ASSERT_EQ(cropScopeToSelection(wb), 0);
    EXPECT_EQ(scope.recordLength(), 100u);
    EXPECT_EQ(scope.getSample(0), 50);
    EXPECT_EQ(scope.getSample(99), 149);
    EXPECT_EQ(scope.getSample(100), 149);
    EXPECT_FALSE(wb.viewState.selShown);

    // A Delta mode left by the Logic tab does not concern the scope's fixed-rate samples.
    wb.settings.captureMode = 2;
    wb.settings.scopeRate = 100000;
    // Scope samples are doubled like the logic ×2 case: 100 becomes 202, and position 199 holds
    // the old 99, the value 149.
    ASSERT_EQ(resampleScopeTo(wb, 200000), 0);
    EXPECT_EQ(scope.recordLength(), 202u);
    EXPECT_EQ(scope.getSample(0), 50);
    EXPECT_EQ(scope.getSample(1), 50);
    EXPECT_EQ(scope.getSample(199), 50 + 99);
    EXPECT_EQ(wb.settings.scopeRate, 200000u);

    // The logic buffer, its length and its rate come through both scope edits unchanged.
    EXPECT_EQ(wholeBuffer(), logicBefore);
    EXPECT_EQ(buf().recordLength(), 100u);
    EXPECT_EQ(wb.settings.logicRate, 1000000u);
}

TEST_F(EditCommandsTest, ResampleBeyondTheBufferAsksFirst) {
    struct Case {
        const char* name;
        std::uint32_t oldRate, newRate;
        MsgResult answer;
        int result;
        std::uint32_t length;
    };
    // A factor of 100 from 20001 samples gives a cut record of 32602; rate 1 to 100000 makes even
    // one sample exceed the capacity, so Ok still fails with 1 and nothing changes.
    const Case cases[] = {
        {"cancel", 1000000, 2000000, MsgResult::Cancel, 1, 20001},
        {"ok truncates", 1000000, 2000000, MsgResult::Ok, 0, 32768},
        {"ok truncates a large factor", 50000, 5000000, MsgResult::Ok, 0, 32602},
        // Even one sample would become more than the buffer holds.
        {"ok with a factor beyond the buffer", 1, 100000, MsgResult::Ok, 1, 20001},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        wb.settings.logicRate = c.oldRate;
        setRecord(20001, [](std::uint32_t i) { return static_cast<std::uint8_t>(i); });
        ui.answers = {c.answer};
        EXPECT_EQ(resampleTo(wb, c.newRate), c.result) << c.name;
        // The new rate is taken only when resample returns 0.
        EXPECT_EQ(wb.settings.logicRate, c.result == 0 ? c.newRate : c.oldRate) << c.name;
        // The question is asked once in every case, including the one that then fails.
        ASSERT_EQ(ui.messages.size(), 1u) << c.name;
        EXPECT_EQ(ui.messages[0].text, "Buffer too small for resample.\nContinue anyway?");
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::OkCancel);
        EXPECT_EQ(buf().recordLength(), c.length) << c.name;
        // No outcome leaves a record longer than the buffer.
        EXPECT_LE(buf().recordLength(), buf().capacity()) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Join and append

class FileEditsTest : public EditCommandsTest {
protected:
    // A raw capture file: its bytes are its samples.
    std::string rawFile(const Bytes& content) {
        // The counter gives each call its own file name, so a later file never overwrites an
        // earlier one in the same test.
        const std::string path = dir.file("capture" + std::to_string(++files_) + ".raw");
        EXPECT_TRUE(writeFileAtomic(path, content.data(), content.size()));
        return path;
    }
    // Sets only the header remembered from the last open or save, not the capture in memory.
    void setLastFileLength(std::uint32_t length) { wb.files.logicHeader.recordLength = length; }

private:
    int files_ = 0;
};

TEST_F(FileEditsTest, JoinAndAppendWorkOnTheCaptureInMemoryNotTheLastFile) {
    // A recording (or any edit) after the last open or save leaves the remembered file header
    // behind: it must not decide how much of the capture survives.
    const auto recorded = [](std::uint32_t i) { return static_cast<std::uint8_t>(i % 4); };
    struct Case {
        const char* name;
        std::uint32_t lastFileLength;
    };
    const Case cases[] = {
        {"no file since start", 0}, {"a shorter file", 5}, {"a longer file", 3000}};
    for (const Case& c : cases) {
        setLastFileLength(c.lastFileLength);
        setRecord(1000, recorded);
        // The appended file goes after the 1000 samples in memory whatever the header says: 1003
        // samples, the last file byte 0xA2 repeated after them.
        ASSERT_EQ(appendFile(wb, rawFile({0xA0, 0xA1, 0xA2})), 0) << c.name;
        EXPECT_EQ(buf().recordLength(), 1003u) << c.name;
        for (std::uint32_t i = 0; i < 1000; ++i)
            ASSERT_EQ(buf().getSample(i), recorded(i)) << c.name << " at " << i;
        EXPECT_EQ(samples(1000, 4), (Bytes{0xA0, 0xA1, 0xA2, 0xA2})) << c.name;

        // Join depends on the enabled channels, so only 0 and 1 are left on; setRecord does not
        // reset this.
        enableOnly(0b11);
        setRecord(1000, recorded);
        ASSERT_EQ(joinFile(wb, rawFile({0x10, 0x20})), 0) << c.name;
        EXPECT_EQ(buf().recordLength(), 1000u) << c.name;
        // Each expected value is the file sample ORed with recorded(i), with the file's last
        // sample 0x20 standing in for every position past its end, up to 999.
        EXPECT_EQ(samples(0, 3), (Bytes{0x10, 0x21, 0x22})) << c.name;
        EXPECT_EQ(buf().getSample(999), 0x20 | recorded(999)) << c.name;
        // Restored so the next case's append runs with all channels enabled.
        enableOnly(0xFF);
    }
}

TEST_F(FileEditsTest, AppendBeyondTheBufferIsCutWithAMessage) {
    // 32760 + 20 samples would pass the 32768 capacity, so only 8 are appended; the command still
    // returns 0 but tells the user.
    setRecord(32760, [](std::uint32_t) { return 1; });
    ASSERT_EQ(appendFile(wb, rawFile(Bytes(20, 0x40))), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "File size too large for append!");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(buf().recordLength(), 32768u);
    EXPECT_EQ(buf().getSample(32767), 0x40);
}

TEST_F(FileEditsTest, AFileThatCannotBeLoadedChangesNothing) {
    setRecord(100, mod251);
    const Bytes before = wholeBuffer();
    const std::string missing = dir.file("missing.raw");
    // Both commands share one function pointer type, so they fit one braced list.
    for (auto op : {joinFile, appendFile}) {
        ui.messages.clear();
        EXPECT_NE(op(wb, missing), 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        // The message joins the path with the system's text for the failed open.
        EXPECT_EQ(ui.messages[0].text,
                  "Error open file:\n" + missing + ": No such file or directory");
        EXPECT_EQ(wholeBuffer(), before);
        EXPECT_EQ(buf().recordLength(), 100u);
    }
}

// ---------------------------------------------------------------------------------------------
// Transposition

TEST_F(EditCommandsTest, TranspositionStoresTheMapAndMovesTheChannels) {
    const std::array<std::uint8_t, 8> map{2, 1, 3, 4, 5, 6, 7, 8};
    setWholeBuffer([](std::uint32_t i) { return static_cast<std::uint8_t>(i % 2 ? 0b01 : 0); });
    ASSERT_EQ(transposeChannels(wb, map), 0);
    // With map{2, 1, ...} channel 1's bit moves to channel 2: odd samples go from 0b01 to 0b10.
    EXPECT_EQ(buf().getSample(1), 0b10);
    // std::to_array copies the built-in channelMap array into a std::array so it can be compared
    // with the map.
    EXPECT_EQ(std::to_array(wb.settings.channelMap), map);
}

// Undo and Redo on the Workbench: a change that reports nothing is no step; undo brings back the
// samples and the rate and, back at the saved state, clears the change mark; redo replays.
TEST_F(EditCommandsTest, UndoAndRedoFollowTheCaptureAndItsChangeMark) {
    setRecord(100, [](std::uint32_t i) { return static_cast<std::uint8_t>(i); });
    const std::uint32_t rate = wb.settings.logicRate;
    CaptureHistory history;
    // The history starts at the saved state and the file is marked unmodified, so undoing back
    // here must clear the mark again.
    history.markSaved();
    wb.files.logicModified = false;

    // A change that returns false records no undo step.
    EXPECT_FALSE(recordChange(wb, history, [] { return false; }));
    EXPECT_FALSE(history.canUndo());

    // One recorded step changes a sample, the rate and the modified mark together; undo and redo
    // must carry all three.
    EXPECT_TRUE(recordChange(wb, history, [&] {
        buf().setSample(5, 0xEE);
        wb.settings.logicRate = rate / 2;
        wb.files.logicModified = true;
        return true;
    }));
    ASSERT_TRUE(history.canUndo());

    ASSERT_TRUE(undoCapture(wb, history));
    EXPECT_EQ(buf().getSample(5), 5);
    EXPECT_EQ(wb.settings.logicRate, rate);
    EXPECT_FALSE(wb.files.logicModified);
    // The one step is undone, so a second undo returns false and changes nothing.
    EXPECT_FALSE(undoCapture(wb, history));  // nothing further back

    ASSERT_TRUE(redoCapture(wb, history));
    EXPECT_EQ(buf().getSample(5), 0xEE);
    EXPECT_EQ(wb.settings.logicRate, rate / 2);
    EXPECT_TRUE(wb.files.logicModified);
    // Redo replays just the one step; a second redo finds nothing.
    EXPECT_FALSE(redoCapture(wb, history));
}

}  // namespace
}  // namespace zf
