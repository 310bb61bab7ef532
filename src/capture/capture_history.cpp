/*
 * Copies a sample buffer's arrays, capacity and record length into a snapshot and back, and keeps
 * numbered snapshots on an undo and a redo deque. Undo and redo each move the present state onto
 * the opposite deque and make the popped snapshot's id current_, which markSaved and atSaved
 * compare against.
 */
#include "capture/capture_history.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "capture/sample_buffer.h"

namespace zf {

void takeSamples(const SampleBuffer& buffer, CaptureSnapshot& out) {
    // A buffer without storage counts as capacity 0; such a snapshot holds no arrays, and
    // restoring it empties the record.
    out.capacity = buffer.hasStorage() ? buffer.capacity() : 0;
    out.recordLength = buffer.recordLength();
    if (out.capacity == 0) {
        out.samples.clear();
        out.remarks.clear();
        return;
    }
    const std::size_t n = buffer.areaSize();
    out.samples.assign(buffer.sampleData(), buffer.sampleData() + n);
    out.remarks.assign(buffer.remarkData(), buffer.remarkData() + n);
}

bool restoreSamples(SampleBuffer& buffer, const CaptureSnapshot& in) {
    if (in.capacity == 0) {
        if (buffer.hasStorage()) buffer.clearAll();
        buffer.setRecordLength(0);
        return true;
    }
    // The buffer grows only when it lacks storage or is smaller than the snapshot; if growing
    // fails, false comes back before any byte is written.
    if (in.capacity > buffer.capacity() || !buffer.hasStorage()) {
        if (buffer.grow(in.capacity) != BufferResult::Done) return false;
    }
    // A buffer grown since keeps its size; what lies past the snapshot's arrays is cleared.
    const std::size_t n = std::min(in.samples.size(), buffer.areaSize());
    std::memcpy(buffer.writableSamples(), in.samples.data(), n);
    std::memcpy(buffer.writableRemarks(), in.remarks.data(), n);
    if (buffer.areaSize() > n) {
        // The snapshot's last sample runs on, as a shorter record's tail always does.
        const std::uint8_t last = in.samples[in.capacity - 1];
        std::memset(buffer.writableSamples() + n, last, buffer.areaSize() - n);
        std::memset(buffer.writableRemarks() + n, 0, buffer.areaSize() - n);
    }
    buffer.setRecordLength(in.recordLength);
    return true;
}

void CaptureHistory::recorded(CaptureSnapshot before) {
    // The snapshot is stamped with the state it stood for, and the present state gets a fresh
    // number, so no id is reused.
    before.id = current_;
    current_ = next_++;
    redo_.clear();
    undo_.push_back(std::move(before));
    auto bytes = [this] {
        std::size_t n = 0;
        for (const CaptureSnapshot& s : undo_) n += s.samples.size() + s.remarks.size();
        return n;
    };
    while (undo_.size() > depth_ || (undo_.size() > 1 && bytes() > maxBytes_)) undo_.pop_front();
}

std::optional<CaptureSnapshot> CaptureHistory::undo(CaptureSnapshot present) {
    if (undo_.empty()) return std::nullopt;
    CaptureSnapshot back = std::move(undo_.back());
    undo_.pop_back();
    // present is stamped before it goes to redo; current_ then takes the restored snapshot's id.
    present.id = current_;
    redo_.push_back(std::move(present));
    current_ = back.id;
    return back;
}

std::optional<CaptureSnapshot> CaptureHistory::redo(CaptureSnapshot present) {
    if (redo_.empty()) return std::nullopt;
    CaptureSnapshot forward = std::move(redo_.back());
    redo_.pop_back();
    present.id = current_;
    undo_.push_back(std::move(present));
    current_ = forward.id;
    return forward;
}

void CaptureHistory::undoFailed(CaptureSnapshot restore, bool wasUndo) {
    // Put the steps back as they were: the snapshot returns to its stack, the present one leaves
    // the other.
    auto& from = wasUndo ? undo_ : redo_;
    auto& to = wasUndo ? redo_ : undo_;
    // to.back() is the present snapshot just pushed; its id was current_ before the move.
    if (to.empty()) return;
    current_ = to.back().id;
    to.pop_back();
    from.push_back(std::move(restore));
}

void CaptureHistory::clear() {
    undo_.clear();
    redo_.clear();
}

void CaptureHistory::lost() {
    clear();
    // A new number makes atSaved false even if the mark matched the old state.
    current_ = next_++;
}

}  // namespace zf
