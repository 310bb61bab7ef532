#pragma once
// The in-memory capture: one byte per sample (bit i = channel C(i+1)) and a parallel remark area
// holding NUL-terminated texts at the positions they annotate. Both arrays carry a guard area
// past `capacity`, so views and decoders may read a little beyond the record without checks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zf {

// What a storage operation of the buffer reports; the caller tells the user.
enum class BufferResult {
    Done,         // done, or nothing needed doing
    OutOfMemory,  // storage ran out ("Error Memory allocation!"); see each operation for what is
                  // left
    TooSmall,     // the buffer holds fewer samples than asked for ("Buffer too small!")
};

// A count of samples or bytes, with what stopped the operation short.
struct BlockResult {
    BufferResult status = BufferResult::Done;
    std::uint32_t count = 0;
};

// The channel count a capture may use, and whether the one asked for was refused.
struct ChannelsResult {
    std::uint32_t count = 0;
    bool refused = false;  // more than 8 were asked for ("Error set channels!")
};

// Gives back the storage of a sample buffer's array (see SampleBuffer::allocateBytes).
struct FreeSampleBytes {
    std::size_t bytes = 0;
    void operator()(std::uint8_t* p) const;
};

class SampleBuffer {
public:
    // Bytes each array holds beyond `capacity`.
    static constexpr std::size_t kGuardBytes = 2048;
    // `extendLast` fills up to this many positions past `capacity`.
    static constexpr std::size_t kFillBeyond = 1024;
    // `clearAll` and `clearRemarks` clear this many bytes past `capacity`.
    static constexpr std::size_t kSampleClearBeyond = 1274;
    static constexpr std::size_t kRemarkClearBeyond = 1025;
    // Largest capacity whose arrays (guard included) can still be indexed by a 32-bit position.
    static constexpr std::uint32_t kMaxCapacity =
        0xFFFFFFFFu - static_cast<std::uint32_t>(kGuardBytes);

    // Storage of one array: zeroed pages straight from the system, so pages nobody writes (the
    // remark area of most captures, the part of a buffer a load is about to fill) cost neither
    // time nor memory.
    using Bytes = std::unique_ptr<std::uint8_t[], FreeSampleBytes>;

    SampleBuffer() = default;
    virtual ~SampleBuffer() = default;
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;

    // --- creation and storage ---
    // Makes a cleared buffer of that capacity; when storage runs out it is left empty.
    BufferResult create(std::uint32_t newCapacity);
    void release();
    // Done also when already large enough; OutOfMemory leaves everything as it was.
    BufferResult grow(std::uint32_t newCapacity);
    void clearAll();
    void clearRemarks();
    // The channel count to use: n, or 8 (refused) when n is larger.
    ChannelsResult setChannels(std::uint32_t n);

    // --- the record ---
    std::uint32_t capacity() const { return capacity_; }
    std::uint32_t recordLength() const { return recordLength_; }
    // Never above `capacity`: a longer length is cut to it.
    void setRecordLength(std::uint32_t n);
    // Both arrays are there, or neither (before `create`, after `release` or a failed one).
    bool hasStorage() const { return samples_ != nullptr; }
    // Counts every change to the arrays, the record length and the storage, so that a view can
    // tell whether what it drew from is still current.
    std::uint64_t changeCount() const { return changes_; }
    // The same, leaving out changes to the remarks alone: what was read from the samples (a
    // decoder's findings) holds while this stays.
    std::uint64_t sampleChangeCount() const { return changes_ - remarkChanges_; }

    // --- sample access: unchecked on purpose, callers walk whole captures per sample ---
    // The arrays themselves (`areaSize()` bytes each, nullptr without storage), for scans.
    const std::uint8_t* sampleData() const { return samples_.get(); }
    const std::uint8_t* remarkData() const { return remarks_.get(); }
    // Write access for block work; taking it counts as a change. Take it for one operation and
    // do not keep it: `grow`, `create` and `release` replace the arrays.
    std::uint8_t* writableSamples() {
        ++changes_;
        return samples_.get();
    }
    std::uint8_t* writableRemarks() {
        ++changes_;
        ++remarkChanges_;
        return remarks_.get();
    }
    std::uint8_t getSample(std::uint32_t p) const { return samples_[p]; }
    void setSample(std::uint32_t p, std::uint32_t v) {
        ++changes_;
        samples_[p] = static_cast<std::uint8_t>(v);
    }
    std::uint8_t maskedSample(std::uint32_t p) const {
        return static_cast<std::uint8_t>(samples_[p] & channelMask);
    }
    // Positions at or beyond `capacity` read the last sample.
    int getBit(std::uint32_t p, unsigned ch) const;
    void setBit(std::uint32_t p, unsigned ch, int level);
    void setMask(std::uint32_t m) { channelMask = m; }
    // The channels selected by `channelMask`, lowest first, packed into the low bits. Decoders
    // call it per sample, so it reads a table kept for the current mask.
    std::uint32_t gatherBits(std::uint32_t p) const {
        if (!samples_ || p >= areaSize()) return 0;
        if (channelMask != gatherMask_) buildGatherTable();
        return gatherTable_[samples_[p]];
    }
    // The inverse of gatherBits; unselected channels are written as 0.
    void scatterBits(std::uint32_t p, std::uint32_t v);

    // --- remarks ---
    std::uint8_t getMark(std::uint32_t p) const;
    std::string remarkText(std::uint32_t p) const;
    void setMark(std::uint32_t p, std::uint8_t b);
    void setRemark(std::uint32_t p, std::string_view text);
    // Written whatever the remark view option says: decoders annotate what they decode.
    void formatRemark(std::uint32_t p, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // As formatRemark, for a text the caller has already built (no format to parse).
    void writeRemark(std::uint32_t p, std::string_view text);
    std::uint32_t remarkStart(std::uint32_t p) const;
    std::uint32_t remarksEnd() const;

    // --- block operations ---
    void copyWithin(std::uint32_t dst, std::uint32_t src, std::uint32_t n);
    void writeSamples(std::uint32_t p, const std::uint8_t* data, std::size_t n);
    void writeSamples(std::uint32_t p, std::span<const std::uint8_t> data) {
        writeSamples(p, data.data(), data.size());
    }
    void extendLast(std::uint32_t p);
    void reverse(std::uint32_t n);
    // Expands n samples packed w bits each (1, 2, 4, 8) from the start of the sample array in
    // place; the count is the samples expanded. TooSmall and OutOfMemory change nothing.
    BlockResult expandPacked(unsigned w, std::uint32_t n);
    BlockResult expandIfPacked(unsigned w, unsigned flag, std::uint32_t n);
    // Writes at most out.size() bytes; returns the count written.
    std::uint32_t pack(unsigned w, std::uint32_t n, std::span<std::uint8_t> out) const;
    // An `out` without storage (data() == nullptr) is reported as OutOfMemory.
    BlockResult packTo(unsigned w, unsigned flag, std::uint32_t n, std::span<std::uint8_t> out);

    // --- scans ---
    std::uint32_t lastChange() const;
    std::uint32_t lastMaskedChange() const;
    std::uint32_t changingChannels() const;

    // Whether remarks are kept (the owner sets it from the view's remark option): setMark,
    // setRemark and the edits write and move remarks only then. formatRemark and writeRemark
    // always write.
    void setKeepRemarks(bool on) { keepRemarks_ = on; }
    bool remarksShown() const { return keepRemarks_; }
    // No remark is written at all, not even by formatRemark: for a front end that never shows
    // them (the command line's decode), so that decoding a long capture does not write remarks
    // all over its remark area. Decoders read remarks only to place their own.
    void setDropRemarks(bool on) { dropRemarks_ = on; }
    bool remarksDropped() const { return dropRemarks_; }

    // Size of each array: `capacity` plus the guard area.
    std::size_t areaSize() const { return static_cast<std::size_t>(capacity_) + kGuardBytes; }

    std::uint32_t channelMask = 255;
    std::uint32_t dataBits = 8;

protected:
    // All storage comes from here (zero-filled, nullptr when none can be had), so a test can
    // make it run out.
    virtual Bytes allocateBytes(std::size_t count);

private:
    std::uint32_t lastChangeUnder(std::uint8_t mask) const;
    void buildGatherTable() const;

    Bytes samples_;
    Bytes remarks_;
    std::uint32_t capacity_ = 0;
    std::uint32_t recordLength_ = 0;
    std::uint64_t changes_ = 0;
    std::uint64_t remarkChanges_ = 0;  // of changes_, those to the remarks alone
    bool keepRemarks_ = false;
    bool dropRemarks_ = false;
    // gatherBits for every sample value under gatherMask_; all zero is right for mask 0.
    mutable std::uint32_t gatherMask_ = 0;
    mutable std::array<std::uint8_t, 256> gatherTable_{};
};

}  // namespace zf
