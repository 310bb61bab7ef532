#pragma once
// A small logic view to test against: its own settings, buffer, view state and channels; the
// view reads the settings through the model's options, as the program's view does.
#include <cstdint>
#include <functional>

#include "config/settings.h"
#include "logic/waveform_geometry.h"
#include "support/recorder_platform.h"

namespace zf::test {

struct WaveformFixture {
    RecorderPlatform platform;
    SettingsRecord settings{};
    SampleBuffer buffer;
    ViewState view;
    ChannelDescriptors channels{};
    WaveformModel model{platform, ViewOptions(settings), buffer, view, channels};
    WaveformState st;

    WaveformFixture() {
        makeNewSettings(settings);
        settings.activeMode = 2;
        settings.bufferSize = 32768;
        buffer.create(32768);
        resetChannels(channels);
    }

    // Samples pattern(0 .. length-1), the last repeated to the end, as a recording leaves them.
    void setRecord(std::uint32_t length,
                   const std::function<std::uint8_t(std::uint32_t)>& pattern) {
        for (std::uint32_t i = 0; i < length; ++i) buffer.setSample(i, pattern(i));
        buffer.extendLast(length);
        buffer.setRecordLength(length);
    }
    LayoutResult lay(int width, std::uint32_t zoom, int height = 300) {
        settings.zoom = zoom;
        return layout(st, model, width, height);
    }
};

}  // namespace zf::test
