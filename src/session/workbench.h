#pragma once
// The one owner of the process-wide objects: settings, both sample buffers, the channel table, the
// shared view state, the capture-file state, the profile, the compiled script area and the shared
// last-error text.
// Start-up builds them in order; shut-down releases them in the reverse order and saves the
// settings. There are no globals: every front end and every test makes its own Workbench.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/data_dir.h"
#include "base/format.h"
#include "capture/capture_file.h"
#include "capture/channel.h"
#include "capture/sample_buffer.h"
#include "config/profile.h"
#include "config/settings.h"
#include "decoders/decoder_context.h"
#include "hpl/hpl_engine.h"
#include "hpl/hpl_program.h"
#include "logic/view_state.h"
#include "platform/platform.h"

namespace zf {

class Transport;
class Clock;
class DeviceLink;
class FirmwareUpdater;
struct WaveformModel;

inline constexpr std::size_t kProgramAreaBytes = 256 * 1024;

// Which controller the front end talks to: the simulated one (with a scenario) or the real one
// over USB (ids from --usb-id, else from the profile's [USB] section).
struct DeviceOptions {
    bool simulate = false;
    std::string scenario;  // "" or "default": the default scenario
    std::string simFaults; // $ZFTOOL_SIM_FAULTS, checked; the simulator shows these faults
    std::string usbId;     // "VID:PID"; empty: the profile's ids
    // The window waits on the simulator as it would on hardware: simulated time then also
    // passes in real time while the program waits. The command line and tests leave it off.
    bool pacedSimulation = false;
    // The front end will not talk to a controller in this run (a command-line command on files):
    // start-up builds no transport, no link and no updater, and reads no firmware file.
    bool noController = false;
};

// Combines the command-line choice with $ZFTOOL_DEVICE ("sim" or "sim:SCENARIO"; the option
// wins) and checks the scenario name, the faults of $ZFTOOL_SIM_FAULTS and the USB id. None, with *error filled, when either is
// not usable.
std::optional<DeviceOptions> resolveDeviceOptions(bool simulateGiven, const std::string& scenario,
                                                  const std::string& usbId, std::string* error);

class Workbench {
public:
    Workbench(Platform& platform, AppPaths paths, DeviceOptions device = {});
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;
    ~Workbench();

    // Everything before the main window: settings, catalogue, clamps, the script area, the
    // selected decoder and the channels' start state, then the device link (transport, clock,
    // protocol, firmware updater with the carried image and flasher) unless the device options
    // say no controller is used. Ends the process on a fatal failure.
    // saveNewSettings: a new record made at start-up is written at once (the window); the
    // command line passes false and leaves the file alone.
    void startUp(bool saveNewSettings = true);
    // Closes the device link first, releases the script area and the catalogue, then saves the
    // settings and a changed profile unless told not to (the command line leaves them alone).
    void shutDown(bool saveSettingsFile = true);
    bool started() const { return started_; }

    // Stores the shared last-error text read by scripts and the catalogue loader; returns 2.
    int setLastErrorText(const char* format, ...) ZF_PRINTF(2, 3);
    const std::string& lastErrorText() const { return lastErrorText_; }

    // Runs the controller handshake; without an answer shows "Hardware not detected!" and
    // returns the handshake's result, else 0.
    int requireHardware();

    // Resets the link information and connects at devicePort; on success the firmware check runs
    // (updateFirmware with forced 0) and the result is 0. A failed connection shows the link's
    // error text and gives 0 with showError, and gives 1 silently without it.
    int openController(bool showError);

    // Writes the settings file; 1 without writing when start-up could not read it (a file we
    // could not read is never replaced).
    int saveSettingsNow();

    // Hands the settings' options to the objects that keep their own copy (whether the buffers
    // keep remarks). Start-up calls it; so must whoever changes `settings` afterwards.
    void settingsChanged();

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
    ProgramArea programArea;                // compiled script code (P-code slots)
    HplProgram hplProgram;                  // the compiled script's tables
    std::unique_ptr<HplEngine> hpl;         // compiles and runs scripts for the decoders
    SettingsLoadResult settingsLoad;        // what start-up found in the settings file

    const DeviceOptions deviceOptions;
    // The device link, built by startUp. The transport and clock outlive the link built on them.
    std::unique_ptr<Transport> transport;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<DeviceLink> device;
    std::unique_ptr<FirmwareUpdater> firmware;
    // Where the carried firmware image and flasher were found ("" when missing).
    std::string firmwareImagePath;
    std::string flasherPath;

private:
    // The selected entry's group and name kept in the profile, so that a catalogue that gained
    // entries still selects the same one.
    ChipSelectionMemo savedChipSelection() const;
    void saveChipSelection();

    void startDevice();

    std::string lastErrorText_;
    bool started_ = false;
};

// Tells the user that a buffer operation failed: "Error Memory allocation!" or "Buffer too
// small!" with the error icon; nothing for Done.
void reportBufferResult(Platform& platform, BufferResult r, std::string_view caption = kAppCaption);

// Has the link tell the user, with an error box, when it finds the controller in its boot
// loader ("Warning! ... BOOT mode ..."), just before the forced firmware update.
void warnOfBootLoader(DeviceLink& link, Platform& platform);

// What the logic view works on: the Workbench's logic buffer, settings, view state and channels.
WaveformModel logicWaveformModel(Workbench& wb);

}  // namespace zf
