/*
 * Builds bit masks over the channels in use, with bit i for channel i, and gives the longest
 * record allowed for a mode and channel count.
 */
#include "capture/channel_masks.h"

#include <algorithm>

#include "config/mode.h"
#include "config/settings.h"

namespace zf {

namespace {
std::uint32_t usedChannels(const SettingsRecord& s) {
    // Counts above 8 are capped, so the shift in allChannelsMask stays below 32: 8 channels give
    // 0xFF, 3 give 0x07.
    return std::min<std::uint32_t>(s.channelCount, 8);
}
}  // namespace

std::uint32_t allChannelsMask(const SettingsRecord& settings) {
    return (1u << usedChannels(settings)) - 1u;
}

std::uint32_t enabledChannelsMask(const SettingsRecord& settings,
                                  const ChannelDescriptors& channels) {
    std::uint32_t mask = 0;
    for (std::uint32_t i = 0; i < usedChannels(settings); ++i)
        if (channels[i].enabled) mask |= 1u << i;
    return mask;
}

std::uint32_t markedChannelsMask(const SettingsRecord& settings,
                                 const ChannelDescriptors& channels) {
    std::uint32_t mask = 0;
    for (std::uint32_t i = 0; i < usedChannels(settings); ++i)
        if (channels[i].viewMark) mask |= 1u << i;
    return mask;
}

std::uint32_t maxRecordLength(const SettingsRecord& settings) {
    return maxRecordLength(settings.activeMode, settings.channelCount);
}

std::uint32_t maxRecordLength(int activeMode, std::uint32_t channelCount) {
    // Only the Logic mode with 4 channels or fewer gets 65536; any other mode or count gets 32768.
    return activeMode == kModeLogic && channelCount <= 4 ? 65536 : 32768;
}

}  // namespace zf
