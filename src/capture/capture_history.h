#pragma once
// Undo and Redo of a capture: whole snapshots of the capture (samples, remarks, record length and
// what describes them), kept on two stacks of bounded depth. A buffer of 32768 samples makes a
// snapshot of some 70 KiB, so a hundred steps cost less memory than one imported capture.
//
// The caller takes a snapshot before each change and records it once the change was made; Undo
// hands back the snapshot to restore and keeps the present one for Redo. Each snapshot carries a
// number, so the history can tell whether the capture is back at the state last saved.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "capture/channel.h"

namespace zf {

class SampleBuffer;

struct CaptureSnapshot {
    std::vector<std::uint8_t> samples;  // the whole arrays, guard area included
    std::vector<std::uint8_t> remarks;
    std::uint32_t capacity = 0;
    std::uint32_t recordLength = 0;
    // What the edits change beside the samples: the rate (resample), the channel names and
    // flags (loads), the capture mode and channel count (loads), the channel map (transposition).
    std::uint32_t rate = 0;
    std::uint32_t captureMode = 0;
    std::uint32_t channelCount = 0;
    ChannelDescriptors channels{};
    std::array<std::uint8_t, 8> channelMap{};
    std::int64_t trigger = -1;
    std::uint64_t id = 0;  // set by the history
};

// The buffer's part of a snapshot: its arrays, capacity and record length.
void takeSamples(const SampleBuffer& buffer, CaptureSnapshot& out);
// Puts them back; false (buffer unchanged) when storage for a larger capacity cannot be had.
bool restoreSamples(SampleBuffer& buffer, const CaptureSnapshot& in);

class CaptureHistory {
public:
    // At least 50 steps are kept while they fit in maxBytes (captures of millions of samples
    // make snapshots of many megabytes); the oldest go first, the newest always stays.
    static constexpr std::size_t kDefaultMaxBytes = std::size_t{512} << 20;
    explicit CaptureHistory(std::size_t depth = 100, std::size_t maxBytes = kDefaultMaxBytes)
        : depth_(depth < 50 ? 50 : depth), maxBytes_(maxBytes) {}

    // A change was made; before is the capture as it stood before it. Redo is forgotten.
    void recorded(CaptureSnapshot before);
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    std::size_t undoSteps() const { return undo_.size(); }
    // The snapshot to restore, none when there is nothing to undo; present (the capture as it
    // is now) is kept for Redo. After restoring, the capture is that snapshot's state.
    std::optional<CaptureSnapshot> undo(CaptureSnapshot present);
    std::optional<CaptureSnapshot> redo(CaptureSnapshot present);
    // A restore that failed: the present state is the one handed in again.
    void undoFailed(CaptureSnapshot restore, bool wasUndo);

    // The capture as it is now was saved (or opened); whether it is at that state.
    void markSaved() { saved_ = current_; }
    bool atSaved() const { return saved_ == current_; }
    // Forgets every step; the saved mark stays where it is.
    void clear();
    // The capture changed without a snapshot of the state before (none could be had): every
    // step is forgotten and the present state is a new one.
    void lost();

private:
    std::size_t depth_;
    std::size_t maxBytes_;
    std::deque<CaptureSnapshot> undo_;
    std::deque<CaptureSnapshot> redo_;
    std::uint64_t current_ = 0;  // number of the present state
    std::uint64_t next_ = 1;
    std::uint64_t saved_ = 0;
};

}  // namespace zf
