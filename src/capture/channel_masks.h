#pragma once
// Channel masks over the channels in use, and the longest record the current mode allows.
#include <cstdint>

#include "capture/channel.h"

namespace zf {

struct SettingsRecord;

std::uint32_t allChannelsMask(const SettingsRecord& settings);
std::uint32_t enabledChannelsMask(const SettingsRecord& settings,
                                  const ChannelDescriptors& channels);
std::uint32_t markedChannelsMask(const SettingsRecord& settings,
                                 const ChannelDescriptors& channels);
// 65536 on the Logic tab with at most 4 channels (packed samples), else 32768.
std::uint32_t maxRecordLength(const SettingsRecord& settings);
std::uint32_t maxRecordLength(int activeMode, std::uint32_t channelCount);

}  // namespace zf
