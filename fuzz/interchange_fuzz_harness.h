#pragma once
// Shared check for the text-import fuzz targets: any text must give either an accepted capture
// within the limits or an error, and a rejected text must leave the capture in memory as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "capture/interchange.h"

namespace zf::fuzz {

using ImportFn = InterchangeResult (*)(std::string_view, std::uint32_t, std::uint32_t,
                                       SampleBuffer&, ChannelDescriptors&, LongerText,
                                       const TextDone&);
using ExportFn = std::string (*)(const SampleBuffer&, const ChannelDescriptors&, std::uint32_t,
                                 std::uint32_t);

inline int checkImport(const std::uint8_t* data, std::size_t size, ImportFn importText,
                       ExportFn exportText) {
    constexpr std::uint32_t kMaxSamples = 100000;
    SampleBuffer buffer;
    buffer.create(256);
    buffer.setRecordLength(256);
    buffer.setSample(0, 0xa5);
    ChannelDescriptors channels{};
    resetChannels(channels);
    // The first byte picks a rate, so resampling both ways gets exercised.
    static constexpr std::uint32_t kRates[] = {1000000, 3000000, 1, 4294967295u};
    const std::uint32_t rate = size > 0 ? kRates[data[0] % 4] : 1000000;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Refused for its length, a text changes nothing either; otherwise it reads as below.
    constexpr std::uint32_t kFewSamples = 64;
    const InterchangeResult few =
        importText(text, rate, kFewSamples, buffer, channels, LongerText::Refuse, {});
    if (few.ok && (few.truncated || few.length > kFewSamples)) std::abort();
    if (!few.ok) {
        if (few.error.empty() || buffer.recordLength() != 256 || buffer.capacity() != 256)
            std::abort();
        if (buffer.getSample(0) != 0xa5 || channels[0].name != "C1") std::abort();
    }
    // The rest starts again from the same buffer and table.
    buffer.create(256);
    buffer.setRecordLength(256);
    buffer.setSample(0, 0xa5);
    resetChannels(channels);

    // Each pass hands the text on in order, each part where the last one ended, the whole of it.
    std::size_t next = 0;
    const TextDone done = [&](std::string_view part) {
        if (part.data() < text.data()) std::abort();
        const auto at = static_cast<std::size_t>(part.data() - text.data());
        if (at != next || part.size() > text.size() - at) std::abort();
        next = at + part.size() == text.size() ? 0 : at + part.size();
    };
    const InterchangeResult r =
        importText(text, rate, kMaxSamples, buffer, channels, LongerText::Cut, done);
    if (next != 0) std::abort();
    if (r.ok) {
        if (r.length == 0 || r.length > kMaxSamples) std::abort();
        if (buffer.recordLength() != r.length) std::abort();
        if (r.channelCount == 0 || r.channelCount > 8) std::abort();
        for (const auto& ch : channels)
            if (ch.name.size() > kMaxImportedNameLength) std::abort();
        // What we accepted must come back sample for sample through our own export.
        const std::string again = exportText(buffer, channels, r.channelCount, rate);
        SampleBuffer copy;
        copy.create(256);
        ChannelDescriptors names{};
        const InterchangeResult back =
            importText(again, rate, kMaxSamples, copy, names, LongerText::Cut, {});
        if (!back.ok || back.length != r.length || back.channelCount != r.channelCount)
            std::abort();
        const auto mask = static_cast<std::uint8_t>((1u << r.channelCount) - 1);
        for (std::uint32_t i = 0; i < r.length; ++i)
            if (copy.getSample(i) != (buffer.getSample(i) & mask)) std::abort();
    } else {
        if (r.error.empty() || buffer.recordLength() != 256 || buffer.capacity() != 256)
            std::abort();
        if (buffer.getSample(0) != 0xa5 || channels[0].name != "C1") std::abort();
    }
    return 0;
}

}  // namespace zf::fuzz
