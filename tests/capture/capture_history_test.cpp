#include "capture/capture_history.h"

#include <gtest/gtest.h>

#include "capture/sample_buffer.h"

namespace zf {
namespace {

class CaptureHistoryTest : public ::testing::Test {
protected:
    CaptureHistoryTest() {
        buf.setKeepRemarks(true);
        buf.create(32768);
    }
    CaptureSnapshot snap() const {
        CaptureSnapshot s;
        takeSamples(buf, s);
        return s;
    }
    // One edit as the window makes it: snapshot, change, record.
    void edit(std::uint8_t value, std::uint32_t length) {
        CaptureSnapshot before = snap();
        for (std::uint32_t i = 0; i < length; ++i) buf.setSample(i, value);
        buf.extendLast(length);
        buf.setRecordLength(length);
        history.recorded(std::move(before));
    }
    bool undo() {
        auto s = history.undo(snap());
        return s && restoreSamples(buf, *s);
    }
    bool redo() {
        auto s = history.redo(snap());
        return s && restoreSamples(buf, *s);
    }

    SampleBuffer buf;
    CaptureHistory history;
};

TEST_F(CaptureHistoryTest, UndoAndRedoWalkThroughTheChanges) {
    buf.setRemark(3, "keep");
    edit(1, 10);
    edit(2, 20);
    edit(3, 30);
    ASSERT_TRUE(undo());
    EXPECT_EQ(buf.getSample(0), 2);
    EXPECT_EQ(buf.recordLength(), 20u);
    ASSERT_TRUE(undo());
    ASSERT_TRUE(undo());
    EXPECT_EQ(buf.getSample(0), 0);
    EXPECT_EQ(buf.recordLength(), 0u);
    EXPECT_EQ(buf.remarkText(3), "keep");
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(undo());

    ASSERT_TRUE(redo());
    ASSERT_TRUE(redo());
    EXPECT_EQ(buf.getSample(25), 2);
    EXPECT_EQ(buf.recordLength(), 20u);
    // A new change forgets what could have been redone.
    edit(9, 5);
    EXPECT_FALSE(history.canRedo());
    ASSERT_TRUE(undo());
    EXPECT_EQ(buf.getSample(0), 2);
}

TEST_F(CaptureHistoryTest, KeepsAtLeastFiftyStepsAndDropsTheOldest) {
    CaptureHistory small(10);  // asked for fewer: still fifty
    for (int i = 0; i < 60; ++i) small.recorded(snap());
    EXPECT_EQ(small.undoSteps(), 50u);
    for (int i = 1; i <= 120; ++i) edit(static_cast<std::uint8_t>(i), 100);
    EXPECT_EQ(history.undoSteps(), 100u);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(undo());
    EXPECT_EQ(buf.getSample(0), 20);
    EXPECT_FALSE(undo());
}

// Snapshots of long captures weigh megabytes: the oldest go once the steps outgrow the bound,
// and the newest stays whatever it weighs.
TEST_F(CaptureHistoryTest, LongCapturesKeepAsManyStepsAsTheirBytesAllow) {
    const std::size_t each = snap().samples.size() * 2;
    CaptureHistory bounded(100, 3 * each + each / 2);
    for (int i = 0; i < 10; ++i) bounded.recorded(snap());
    EXPECT_EQ(bounded.undoSteps(), 3u);
    CaptureHistory tiny(100, 1);
    for (int i = 0; i < 3; ++i) tiny.recorded(snap());
    EXPECT_EQ(tiny.undoSteps(), 1u);
}

// A change made without a snapshot (no memory for one): no step leads across it, and the
// state it made is not the saved one.
TEST_F(CaptureHistoryTest, AChangeWithoutASnapshotForgetsTheSteps) {
    history.markSaved();
    edit(1, 10);
    history.lost();
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.atSaved());
    edit(2, 10);
    undo();
    EXPECT_FALSE(history.atSaved());
}

TEST_F(CaptureHistoryTest, TellsWhetherTheCaptureIsBackAtTheSavedState) {
    history.markSaved();
    EXPECT_TRUE(history.atSaved());
    edit(1, 10);
    EXPECT_FALSE(history.atSaved());
    undo();
    EXPECT_TRUE(history.atSaved());
    redo();
    EXPECT_FALSE(history.atSaved());
    history.markSaved();
    edit(2, 10);
    undo();
    EXPECT_TRUE(history.atSaved());
    undo();
    EXPECT_FALSE(history.atSaved());
    // A change made after an undo is another state, even with the same count of steps.
    edit(3, 10);
    EXPECT_FALSE(history.atSaved());
}

TEST_F(CaptureHistoryTest, RestoresACaptureOfAnotherSize) {
    edit(1, 10);
    CaptureSnapshot before = snap();
    ASSERT_EQ(buf.grow(65536), BufferResult::Done);
    for (std::uint32_t i = 0; i < 65536; ++i) buf.setSample(i, 7);
    buf.setRecordLength(65536);
    history.recorded(std::move(before));
    ASSERT_TRUE(undo());
    EXPECT_EQ(buf.recordLength(), 10u);
    EXPECT_EQ(buf.getSample(9), 1);
    // The grown part holds the restored record's last sample, as any tail does.
    EXPECT_EQ(buf.getSample(40000), 1);
    ASSERT_TRUE(redo());
    EXPECT_EQ(buf.capacity(), 65536u);
    EXPECT_EQ(buf.getSample(65535), 7);
    EXPECT_EQ(buf.recordLength(), 65536u);
}

}  // namespace
}  // namespace zf
