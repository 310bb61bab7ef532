#pragma once
// The table of the 8 input channels shared by the views, the decoders and the capture files.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zf {

inline constexpr std::size_t kChannelCount = 8;

struct ChannelDescriptor {
    std::string name;            // shown in the views, decoder logs and capture files
    std::uint32_t enabled = 1;   // 0/1: the channel is in use
    std::uint32_t viewMark = 0;  // 0/1: toggled on a channel by the waveform view
};

// Index 0..7 stands for channel "C1".."C8" (sample bit 0..7).
using ChannelDescriptors = std::array<ChannelDescriptor, kChannelCount>;

// The start state: names "C1".."C8", all enabled, no view marks.
inline void resetChannels(ChannelDescriptors& channels) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i].name = "C" + std::to_string(i + 1);
        channels[i].enabled = 1;
        channels[i].viewMark = 0;
    }
}

}  // namespace zf
