#pragma once
// The Emulator panel's state without its widgets: the configuration record kept for the run
// (from "default.emu" and the controller's copy at start-up, saved back each time the tab is
// left), the mode list, the Open and Save commands, and "Set Emulation Mode" with the CAN
// adapter's code module.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/emulator_config.h"

namespace zf {

class DeviceLink;
class Platform;

// The CAN adapter's code module as we carry it: "DL" header and the module's 4248 payload bytes.
inline constexpr std::uint16_t kEmulatorModulePayload = 4248;
std::vector<std::uint8_t> makeEmulatorModule(std::uint32_t seed = 3);
// The module file "firmware/emulator.bin" in the data directory when it is present and sound.
// Without one only the simulated controller gets the generated stand-in; a real controller gets
// nothing (empty), so that made-up code never reaches a device.
std::vector<std::uint8_t> carriedEmulatorModule(const std::string& exeDir, bool simulated);
// Shown by "Set Emulation Mode" for the CAN adapter when there is no usable module.
inline constexpr std::string_view kEmulatorModuleMissing =
    "The CAN adapter module (firmware/emulator.bin) is missing or damaged.\n"
    "Nothing was written to the controller.";

class EmulatorModel {
public:
    EmulatorModel(Platform& platform, std::string exeDir);

    // The main window's status text; without a sink the platform's status line gets it.
    void setStatusSink(std::function<void(std::string_view)> sink) { status_ = std::move(sink); }
    // The CAN adapter's module; none until one is given (see carriedEmulatorModule).
    void setModule(std::vector<std::uint8_t> module) { module_ = std::move(module); }
    const std::vector<std::uint8_t>& module() const { return module_; }

    // Panel creation: a new record, "default.emu" over it when readable, then the mode of the
    // controller's copy when a controller is connected (memory not null) and its copy carries
    // the magic; finally the record is brought into range.
    void startUp(EmulatorMemory* memory);
    void startUp(DeviceLink& link);

    int listIndex() const { return listIndex_; }
    // A list selection (indices off the list are ignored).
    void selectMode(int index);
    // The list follows the record's mode and the record is brought into range.
    void refreshPanel();
    bool configureEnabled() const { return zf::configureEnabled(listIndex_); }

    // Switching to the tab (status "Emulator...") and away from it (status cleared, the list's
    // mode stored, the record saved as "default.emu"). Repeated calls do nothing.
    void activate(bool on);
    bool active() const { return active_; }

    // Open: a file chosen with the platform's dialog read over the record. False when
    // cancelled or unreadable (the record is then unchanged).
    bool onOpen();
    // Save and Save As: a name chosen with the platform's dialog, its extension made ".emu".
    bool onSave();
    bool openFile(const std::string& path);
    bool saveFile(const std::string& chosenPath);

    // "Set Emulation Mode" for the list's selection; 0 on success. The CAN adapter without a
    // module is refused with kEmulatorModuleMissing before anything is written.
    int setEmulationMode(EmulatorMemory& memory);
    int setEmulationMode(DeviceLink& link);

    EmulatorRecord& record() { return record_; }
    const EmulatorRecord& record() const { return record_; }
    std::string defaultPath() const { return defaultEmulatorPath(exeDir_); }

private:
    void status(std::string_view text);

    Platform& platform_;
    std::string exeDir_;
    std::function<void(std::string_view)> status_;
    std::vector<std::uint8_t> module_;
    EmulatorRecord record_ = makeNewEmulatorRecord();
    int listIndex_ = kEmulatorOff;
    bool active_ = false;
};

}  // namespace zf
