#pragma once
// The one owner of the process-wide objects: settings, both sample buffers, the channel table, the
// shared view state, the capture-file state, the profile, the compiled script area and the shared
// last-error text.
// Start-up builds them in order; shut-down releases them in the reverse order and saves the
// settings. There are no globals: every front end and every test makes its own Workbench.
#include <cstdint>
#include <string>
#include <vector>

#include "app/data_dir.h"
#include "app/format.h"
#include "app/platform.h"
#include "app/profile.h"
#include "app/settings.h"
#include "capture/capture_file.h"
#include "capture/channel.h"
#include "capture/sample_buffer.h"
#include "decoders/decoder_context.h"
#include "logic/view_state.h"

namespace zf {

inline constexpr std::size_t kProgramAreaBytes = 256 * 1024;

class Workbench {
public:
    Workbench(Platform& platform, AppPaths paths);
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;
    ~Workbench();

    // Everything before the main window: settings, catalogue, clamps, the script area, the
    // selected decoder and the channels' start state. Ends the process on a fatal failure.
    void startUp();
    // Closes the device link, releases the script area and the catalogue, then saves the settings
    // unless told not to (the command line leaves the file alone).
    void shutDown(bool saveSettingsFile = true);
    bool started() const { return started_; }

    // Stores the shared last-error text read by scripts and the catalogue loader; returns 2.
    int setLastErrorText(const char* format, ...) ZF_PRINTF(2, 3);
    const std::string& lastErrorText() const { return lastErrorText_; }

    // Runs the controller handshake; without an answer shows "Hardware not detected!" and
    // returns the handshake's result, else 0.
    int requireHardware();

    int saveSettingsNow() { return saveSettings(settings, paths.settingsFile); }

    Platform& platform;
    const AppPaths paths;
    SettingsRecord settings{};
    Profile profile;
    SampleBuffer logicBuffer;
    SampleBuffer scopeBuffer;
    ChannelDescriptors channels{};
    ViewState viewState;
    CaptureFileState files;
    DecoderState decoders;  // catalogue, channel table, run context, output, script hooks
    std::vector<std::uint8_t> programArea;  // compiled script code

private:
    int handshake();

    std::string lastErrorText_;
    bool started_ = false;
};

}  // namespace zf
