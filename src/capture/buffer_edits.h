#pragma once
// The edits of a capture: removing and placing ranges, crop, invert, the clock and counter fills,
// expand and compress in time, resampling, joining and appending another capture and moving
// channels to other positions. Each takes the buffer, the range and the channel masks it needs
// and reports what it did; none shows anything or asks anything. An edit that would have to cut
// the record answers AskFirst and changes nothing; the caller asks the user and runs it again
// with the cut allowed. Remarks follow their samples while the buffer keeps remarks.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "capture/sample_buffer.h"

namespace zf {

struct SettingsRecord;

// Samples [start, end) of the record.
struct SampleRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// A selection as a view holds it: its marks may be unset (-1), reversed or beyond the record.
struct Selection {
    bool shown = false;
    std::int32_t start = -1;
    std::int32_t end = -1;
};

enum class EditStatus {
    Done,          // the capture changed
    Unchanged,     // nothing to do, or refused without a word
    AskFirst,      // it would cut the record: ask, then run it again with the cut allowed
    DoneShortened  // done, but cut at the end of the buffer (append)
};

// The part of an active selection inside the record; none unless it covers at least one sample.
std::optional<SampleRange> selectionInRecord(const SampleBuffer& buf, const Selection& sel);

// The samples of r, only the channels of enabledMask packed into the low bits unless it is 255.
// None when storage for them cannot be had.
std::optional<std::vector<std::uint8_t>> copyRange(const SampleBuffer& buf, SampleRange r,
                                                   std::uint32_t enabledMask);

// Removes r from the record; the tail moves down and its last sample repeats to the end.
void removeRange(SampleBuffer& buf, SampleRange r);

struct PasteResult {
    std::optional<SampleRange> placed;       // the range the samples took; none: nothing placed
    BufferResult grow = BufferResult::Done;  // OutOfMemory: could not grow, the block was cut
};

// Writes data at p (only onto the channels of enabledMask, low bits first, unless it is 255);
// a block reaching the grow limit grows the buffer, else it is cut at the capacity.
PasteResult pasteSamples(SampleBuffer& buf, std::uint32_t p, std::span<const std::uint8_t> data,
                         std::uint32_t enabledMask);

// Keeps only the selection; without an active one trims the record to its last change.
EditStatus cropRecord(SampleBuffer& buf, const Selection& sel);

// XORs every sample with mask.
EditStatus invertSamples(SampleBuffer& buf, std::uint32_t mask);

// Alternating 0/1 on the channels of mask over the first length samples.
EditStatus fillClockSamples(SampleBuffer& buf, std::uint32_t mask, std::uint32_t length);

// A binary counter over the channels of enabledMask (lowest channel = bit 0) over the first
// length samples, which become the record.
EditStatus fillCounterSamples(SampleBuffer& buf, std::uint8_t enabledMask, std::uint32_t length);

// Every sample doubled, up to the last change on the channels of mask. A record too long to
// double asks first; mayCut doubles only what fits.
EditStatus expandSamples(SampleBuffer& buf, std::uint32_t mask, bool mayCut);

// Runs of equal samples shortened; every change of value survives.
EditStatus compressSamples(SampleBuffer& buf);

// Stretches or shrinks the record from oldRate to newRate. A result too long for the buffer
// asks first; mayCut keeps what fits. Equal or zero rates do nothing.
EditStatus resampleSamples(SampleBuffer& buf, std::uint32_t oldRate, std::uint32_t newRate,
                           bool mayCut);

// ORs the first count samples of file into the record, whose channels outside keepMask are
// cleared first; the longer of the two decides the length.
EditStatus joinSamples(SampleBuffer& buf, const SampleBuffer& file, std::uint32_t count,
                       std::uint32_t keepMask);

// Adds the first count samples of file after the record; the standard length bounds the result
// (a longer record is never shortened), which answers DoneShortened when it cut the file.
EditStatus appendSamples(SampleBuffer& buf, const SampleBuffer& file, std::uint32_t count);

// Moves every sample's channel j+1 to channel map[j]; an entry of 0 (or out of range) leaves
// that channel where it is.
EditStatus transposeSamples(SampleBuffer& buf, const std::array<std::uint8_t, 8>& map);

// The map the transposition dialog starts from: `channelMap`, or the identity when its first or
// second entry is unset; unset or out-of-range entries show the channel staying put.
std::array<std::uint8_t, 8> transpositionStartMap(const SettingsRecord& settings);

// The length join and append read a capture file into: the standard buffer length.
inline constexpr std::uint32_t kEditLength = 32768;

}  // namespace zf
