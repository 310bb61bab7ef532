/*
 * Checks the channel bit masks derived from the settings' channel count and the descriptors, and
 * the largest record length each mode and channel count allows.
 */
#include "capture/channel_masks.h"

#include <gtest/gtest.h>

#include "config/settings.h"

namespace zf {
namespace {

TEST(ChannelMasks, FollowChannelCountAndDescriptors) {
    SettingsRecord s{};
    ChannelDescriptors ch{};
    resetChannels(ch);
    ch[1].enabled = 0;
    ch[2].viewMark = 1;
    // With four channels, 0x0D sets bits 0, 2 and 3 because channel 1 is disabled. At eight
    // channels, the mark on channel 6 counts as well, giving 0x44.
    ch[6].viewMark = 1;  // beyond the channels in use: ignored
    s.channelCount = 4;
    EXPECT_EQ(allChannelsMask(s), 0x0Fu);
    EXPECT_EQ(enabledChannelsMask(s, ch), 0x0Du);
    EXPECT_EQ(markedChannelsMask(s, ch), 0x04u);
    s.channelCount = 8;
    EXPECT_EQ(allChannelsMask(s), 0xFFu);
    EXPECT_EQ(markedChannelsMask(s, ch), 0x44u);
}

TEST(MaxRecordLength, DoubledOnlyOnTheLogicTabWithFourChannelsOrFewer) {
    struct Case {
        std::uint8_t mode;
        std::uint32_t channels;
        std::uint32_t expected;
    };
    // Only mode 2 with four or fewer channels gets 65536. Five channels, mode 3 or mode 0 stay at
    // 32768.
    const Case cases[] = {{2, 4, 65536}, {2, 1, 65536}, {2, 5, 32768},
                          {2, 8, 32768}, {3, 4, 32768}, {0, 1, 32768}};
    for (const Case& c : cases) {
        SettingsRecord s{};
        s.activeMode = c.mode;
        s.channelCount = c.channels;
        EXPECT_EQ(maxRecordLength(s), c.expected) << int(c.mode) << "/" << c.channels;
    }
}

}  // namespace
}  // namespace zf
