#pragma once
// A workbench for window tests, optionally with the simulated controller connected.
#include <gtest/gtest.h>

#include "gui_app.h"
#include "session/workbench.h"
#include "shell/main_window_model.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf::test {

// A workbench on a recording platform, optionally with the simulated controller connected.
struct ShellFixture {
    TempDir dir;
    RecorderPlatform ui;
    Workbench wb;
    explicit ShellFixture(bool simulate = false, int mode = kModeGenerator)
        : wb(ui, pathsFor(dir.path()), options(simulate)) {
        guiApp();
        wb.startUp();
        wb.settings.activeMode = static_cast<std::uint8_t>(mode);
        if (simulate) {
            wb.settings.bufferSize = 32768;
            wb.settings.logicRate = 1000000;
            wb.settings.channelCount = 8;
            EXPECT_EQ(wb.openController(false), 0);
        }
    }
    ~ShellFixture() { wb.shutDown(false); }
    static DeviceOptions options(bool simulate) {
        DeviceOptions o;
        o.simulate = simulate;
        return o;
    }
};

// 100 samples counting up, 8 channels at 1 MHz.
inline void fillCounter(Workbench& wb) {
    wb.settings.channelCount = 8;
    wb.settings.logicRate = 1000000;
    for (std::uint32_t i = 0; i < 100; ++i) wb.logicBuffer.setSample(i, i);
    wb.logicBuffer.extendLast(100);
    wb.logicBuffer.setRecordLength(100);
}

}  // namespace zf::test
