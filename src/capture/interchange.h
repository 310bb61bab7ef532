#pragma once
// Exchange of captures with other tools: value change dumps (.vcd), comma-separated rows (.csv)
// and bare sample bytes taken at a rate given by the user.
//
// Export writes channels 0..channelCount-1 of samples 0..recordLength-1. Import parses the whole
// text into a private image first and touches the buffer and the channel table only when the
// text was accepted, so a rejected file leaves the capture in memory as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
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
                            SampleBuffer& out, ChannelDescriptors& channels);

// Rows are placed by their sample column, or by their time column at rate when there is none.
InterchangeResult importCsv(std::string_view text, std::uint32_t rate, std::uint32_t maxSamples,
                            SampleBuffer& out, ChannelDescriptors& channels);

// Helpers shared by the importers.
namespace interchange_detail {

// Puts an accepted image into the buffer: grows it when needed, clears old remarks (they belong
// to the capture being replaced) and repeats the last sample over the tail.
inline InterchangeResult commitImage(std::span<const std::uint8_t> image, SampleBuffer& out) {
    InterchangeResult r;
    if (image.empty()) {
        r.error = "no samples";
        return r;
    }
    const auto length = static_cast<std::uint32_t>(image.size());
    if (length > out.capacity() || !out.hasStorage()) {
        r.buffer = out.grow(length);
        if (r.buffer != BufferResult::Done || !out.hasStorage()) {
            r.error = "not enough memory for " + std::to_string(length) + " samples";
            return r;
        }
    }
    out.clearRemarks();
    out.writeSamples(0, image.data(), image.size());
    out.setRecordLength(length);
    out.extendLast(length);
    r.ok = true;
    r.length = length;
    return r;
}

// Runs a text reader and, when it accepted the text, commits its image and puts its channel
// names (enabled) into the table; the reader's error otherwise. The reader offers run(), error,
// image, names and truncated.
template <typename Reader>
InterchangeResult runImport(Reader& reader, SampleBuffer& out, ChannelDescriptors& channels) {
    if (!reader.run()) {
        InterchangeResult r;
        r.error = reader.error;
        return r;
    }
    InterchangeResult r = commitImage(reader.image, out);
    if (!r.ok) return r;
    // The readers stop at the table's size; the bound keeps a reader fault out of the table.
    const std::size_t count = std::min(reader.names.size(), channels.size());
    r.channelCount = static_cast<std::uint32_t>(count);
    r.truncated = reader.truncated;
    for (std::size_t ch = 0; ch < count; ++ch) {
        channels[ch].name = reader.names[ch];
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
