#pragma once
// Exchange of captures with other tools: value change dumps (.vcd), comma-separated rows (.csv)
// and bare sample bytes taken at a rate given by the user.
//
// Export writes channels 0..channelCount-1 of samples 0..recordLength-1. Import reads the whole
// text once to check it and learn its length, and touches the buffer and the channel table only
// when the text was accepted, so a rejected file leaves the capture in memory as it was; a second
// pass then writes the samples straight into the buffer, sized once. The text may be a mapping
// of the file: nothing of it is kept. Should the second pass read something else than the first
// (the file changed in between), the samples are already overwritten: the record is emptied.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "capture/channel.h"
#include "capture/sample_buffer.h"

namespace zf {

struct InterchangeResult {
    bool ok = false;
    std::string error;               // "line 12: unknown identifier 'q'" when !ok
    std::uint32_t length = 0;        // samples now in the record
    std::uint32_t channelCount = 0;  // channels the file carried (1..8)
    bool truncated = false;          // the file ran past maxSamples; the rest was dropped
    std::uint32_t rate = 0;          // sample rate of the record (a VCD's inferred one)
    BufferResult buffer = BufferResult::Done;  // OutOfMemory: the buffer could not grow
};

// Longest channel name an import produces (decoders print names into bounded log lines).
inline constexpr std::size_t kMaxImportedNameLength = 64;

// What an import does with a text holding more than maxSamples samples: keep the first
// maxSamples (truncated set), or take nothing (not ok, truncated set, the buffer untouched).
enum class LongerText { Cut, Refuse };

// Told of each part of the text a pass has read through, in order, in large blocks, so that a
// mapped text can let those pages go (they are read again from the file if ever needed).
using TextDone = std::function<void(std::string_view part)>;

// Value change dump of the record. The time unit is the coarsest of 1/10/100 s, ms, us, ns, ps in
// which a sample period is whole (else 1 ps, time stamps rounded); a last time stamp marks the
// end of the record so its length survives. An empty text for rate 0.
std::string exportVcd(const SampleBuffer& buffer, const ChannelDescriptors& channels,
                      std::uint32_t channelCount, std::uint32_t rate);

// "time_s,sample,<names>" then one row per change, plus a row for the last sample.
// An empty text for rate 0.
std::string exportCsv(const SampleBuffer& buffer, const ChannelDescriptors& channels,
                      std::uint32_t channelCount, std::uint32_t rate);

// Resamples the dump onto rate: sample i holds the value the file gives for time i / rate, read at
// the file's resolution (the instant rounded to the nearest time unit). At most maxSamples
// samples are kept; the buffer grows when it needs more room. Rate 0 takes the dump's own rate:
// the greatest common divisor of its time stamps (or, for stamps rounded to the time unit, the
// period they all lie close to), at most one sample per time unit and 1 GHz.
// The result's rate is the one used.
InterchangeResult importVcd(std::string_view text, std::uint32_t rate, std::uint32_t maxSamples,
                            SampleBuffer& out, ChannelDescriptors& channels,
                            LongerText longer = LongerText::Cut, const TextDone& done = {});

// Rows are placed by their sample column, or by their time column at rate when there is none.
InterchangeResult importCsv(std::string_view text, std::uint32_t rate, std::uint32_t maxSamples,
                            SampleBuffer& out, ChannelDescriptors& channels,
                            LongerText longer = LongerText::Cut, const TextDone& done = {});

// Helpers shared by the importers.
namespace interchange_detail {

// Hands a pass's text on to a TextDone in blocks as the pass moves through it.
class TextRelease {
public:
    // done: none, or one that outlives the pass.
    TextRelease(std::string_view text, const TextDone* done)
        : text_(text), done_(done && *done ? done : nullptr) {}
    // The pass has read everything before pos.
    void passed(std::size_t pos) {
        if (pos - from_ < kBlock || !done_) return;
        (*done_)(text_.substr(from_, pos - from_));
        from_ = pos;
    }
    // The pass is over: the rest goes too.
    void finish() {
        if (done_ && from_ < text_.size()) (*done_)(text_.substr(from_));
        from_ = 0;
    }

private:
    static constexpr std::size_t kBlock = 8u << 20;
    std::string_view text_;
    const TextDone* done_;
    std::size_t from_ = 0;
};

// Where a writing pass puts its samples: runs of one value, each up to a position, never past
// the length it was given.
class SampleRuns {
public:
    void start(std::uint8_t* out, std::uint32_t length) {
        out_ = out;
        length_ = length;
        written_ = 0;
    }
    void stop() { out_ = nullptr; }
    bool writing() const { return out_ != nullptr; }
    // Samples from the last position filled up to (not including) upTo hold value.
    void fillTo(std::uint64_t upTo, std::uint8_t value) {
        if (!out_) return;
        upTo = std::min<std::uint64_t>(upTo, length_);
        if (upTo <= written_) return;
        std::memset(out_ + written_, value, static_cast<std::size_t>(upTo - written_));
        written_ = upTo;
    }

private:
    std::uint8_t* out_ = nullptr;
    std::uint64_t length_ = 0;
    std::uint64_t written_ = 0;
};

// Makes room for length samples and clears old remarks (they belong to the capture being
// replaced); false, with the error in r, when the buffer cannot grow.
inline bool prepareBuffer(std::uint32_t length, SampleBuffer& out, InterchangeResult& r) {
    if (length > out.capacity() || !out.hasStorage()) {
        r.buffer = out.grow(length);
        if (r.buffer != BufferResult::Done || !out.hasStorage()) {
            r.error = "not enough memory for " + std::to_string(length) + " samples";
            return false;
        }
    }
    out.clearRemarks();
    return true;
}

// Puts an accepted image into the buffer: grows it when needed, clears old remarks and repeats
// the last sample over the tail.
inline InterchangeResult commitImage(std::span<const std::uint8_t> image, SampleBuffer& out) {
    InterchangeResult r;
    if (image.empty()) {
        r.error = "no samples";
        return r;
    }
    const auto length = static_cast<std::uint32_t>(image.size());
    if (!prepareBuffer(length, out, r)) return r;
    out.writeSamples(0, image.data(), image.size());
    out.setRecordLength(length);
    out.extendLast(length);
    r.ok = true;
    r.length = length;
    return r;
}

// Stores a text a first pass (scan) accepted as length samples: sizes the buffer once, clears
// its old remarks, has a second reader (writer) put the first n samples straight into it (false,
// or an end other than the scan's: the text changed in between), repeats the last sample over
// the tail and puts the scan's channel names (enabled) into the table. A reader offers fail(),
// error, names, writeSamples(out, n) and sameEnd(other).
template <typename Reader>
InterchangeResult storeImport(Reader& scan, Reader& writer, std::uint64_t length,
                              std::uint32_t maxSamples, LongerText longer, SampleBuffer& out,
                              ChannelDescriptors& channels) {
    InterchangeResult r;
    if (length == 0) {
        scan.fail("no samples");
        r.error = scan.error;
        return r;
    }
    if (length > maxSamples) {
        r.truncated = true;
        if (longer == LongerText::Refuse) {
            r.error = "longer than " + std::to_string(maxSamples) + " samples";
            return r;
        }
        length = maxSamples;
    }
    const auto n = static_cast<std::uint32_t>(length);
    if (!prepareBuffer(n, out, r)) return r;
    if (!writer.writeSamples(out.writableSamples(), n) || !writer.sameEnd(scan)) {
        out.setRecordLength(0);
        r.truncated = false;
        r.error = "the file changed while it was read";
        return r;
    }
    out.setRecordLength(n);
    out.extendLast(n);
    r.ok = true;
    r.length = n;
    // The readers stop at the table's size; the bound keeps a reader fault out of the table.
    const std::size_t count = std::min(scan.names.size(), channels.size());
    r.channelCount = static_cast<std::uint32_t>(count);
    for (std::size_t ch = 0; ch < count; ++ch) {
        channels[ch].name = scan.names[ch];
        channels[ch].enabled = 1;
    }
    return r;
}

}  // namespace interchange_detail

// Bare sample bytes (one per sample, bit i = channel i+1), at most maxSamples of them; the buffer
// grows when it needs more room. Channel names are left as they are.
inline InterchangeResult importRaw(std::span<const std::uint8_t> bytes, SampleBuffer& out,
                                   std::uint32_t maxSamples) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), maxSamples);
    InterchangeResult r = interchange_detail::commitImage(bytes.first(n), out);
    if (r.ok) {
        r.channelCount = static_cast<std::uint32_t>(kChannelCount);
        r.truncated = n < bytes.size();
    }
    return r;
}

}  // namespace zf
