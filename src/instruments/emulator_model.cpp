/*
 * Holds the Emulator panel's configuration record and its mode-list selection, and moves the
 * record between files, the controller and the panel. startUp fills the record from a new record,
 * then the default file, then the controller's stored copy when one can be read. selectMode and
 * openFile change the record, and refreshPanel then derives listIndex_ from it. In the other
 * direction, activate(false) and saveFile copy listIndex_ back into the record before writing it,
 * so the saved mode is the list's. setEmulationMode hands the record, the selection and the
 * carried code module to the protocol layer, refusing the CAN adapter when no module is set.
 */
#include "instruments/emulator_model.h"

#include <algorithm>

#include "base/data_dir.h"
#include "device/device_constants.h"
#include "device/device_protocol.h"
#include "device/firmware_update.h"
#include "platform/platform.h"

namespace zf {

namespace {

const std::vector<FileFilter>& openFilters() {
    static const std::vector<FileFilter> filters = {{"All Supported Files", {"*.emu"}},
                                                    {"All Files", {"*.*"}}};
    return filters;
}

const std::vector<FileFilter>& saveFilters() {
    static const std::vector<FileFilter> filters = {{"Emulator files (*.emu)", {"*.emu"}},
                                                    {"All Files (*.*)", {"*.*"}}};
    return filters;
}

}  // namespace

// Fills the module header with 'D', 'L' and the payload length, low byte first: 4248 gives 152,
// then 16. Any further header bytes stay 0.
std::vector<std::uint8_t> makeEmulatorModule(std::uint32_t seed) {
    std::vector<std::uint8_t> out(kModuleHeaderBytes + kEmulatorModulePayload, 0);
    out[0] = 'D';
    out[1] = 'L';
    out[2] = static_cast<std::uint8_t>(kEmulatorModulePayload & 0xFF);
    out[3] = static_cast<std::uint8_t>(kEmulatorModulePayload >> 8);
    // The payload is the controller's business; a fixed pseudo-random fill stands in for it.
    std::uint32_t state = seed * 2654435761u + 1;
    // Each payload byte is the top 8 bits of the state after one multiply-and-add step, so a given
    // seed always yields the same bytes.
    for (std::size_t i = kModuleHeaderBytes; i < out.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        out[i] = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

std::vector<std::uint8_t> carriedEmulatorModule(const std::string& exeDir, bool simulated) {
    if (const auto path = findDataFile(exeDir, "firmware/emulator.bin")) {
        std::vector<std::uint8_t> module;
        // A file that is present but fails to load is treated like no file.
        if (loadCodeModuleFile(*path, module) == 0) return module;
    }
    if (simulated) return makeEmulatorModule();
    return {};
}

EmulatorModel::EmulatorModel(Platform& platform, std::string exeDir)
    : platform_(platform), exeDir_(std::move(exeDir)) {}

void EmulatorModel::status(std::string_view text) {
    if (status_)
        status_(text);
    else
        platform_.setStatus(text);
}

void EmulatorModel::startUp(EmulatorMemory* memory) {
    record_ = makeNewEmulatorRecord();
    loadEmulatorFile(defaultPath(), record_);  // a missing file leaves the new record
    std::uint8_t copy[kEmulatorRecordSize];
    if (memory &&
        memory->readMemory(kEmulatorArea, kEmulatorRecordAddress, kEmulatorRecordSize, copy) == 0) {
        // The controller's mode byte is clamped before it picks a list entry, so a damaged
        // copy cannot select past the list.
        listIndex_ = applyControllerCopy(record_, copy, sizeof copy);
    } else {
        // Reached with no memory or a failed read: the record from the file, or the new record, is
        // brought into range and the list follows its mode.
        clampRecord(record_);
        listIndex_ = emulatorModeIndex(record_.emulatorMode);
    }
}

void EmulatorModel::startUp(DeviceLink& link) {
    // A link that is not Ready is handled as no controller, so no read is attempted.
    if (link.linkState != LinkReady) {
        startUp(nullptr);
        return;
    }
    LinkEmulatorMemory<DeviceLink> memory(link);
    startUp(&memory);
}

void EmulatorModel::selectMode(int index) {
    if (index < 0 || index >= static_cast<int>(kEmulatorModeTexts.size())) return;
    record_.emulatorMode = static_cast<std::uint8_t>(index);
    refreshPanel();
}

void EmulatorModel::refreshPanel() {
    listIndex_ = emulatorModeIndex(record_.emulatorMode);
    clampRecord(record_);
}

void EmulatorModel::activate(bool on) {
    if (on == active_) return;
    active_ = on;
    if (on) {
        status("Emulator...");
        return;
    }
    status("");
    // listIndex_ may hold the controller's mode from startUp, so it is written into the record
    // before the record goes to the default file.
    record_.emulatorMode = static_cast<std::uint8_t>(listIndex_);
    saveEmulatorFile(platform_, defaultPath(), record_);
}

bool EmulatorModel::openFile(const std::string& path) {
    if (loadEmulatorFile(path, record_) != 0) return false;
    refreshPanel();
    return true;
}

bool EmulatorModel::saveFile(const std::string& chosenPath) {
    const std::string path = emulatorFileName(chosenPath);
    record_.emulatorMode = static_cast<std::uint8_t>(listIndex_);
    clampRecord(record_);
    return saveEmulatorFile(platform_, path, record_) == 0;
}

bool EmulatorModel::onOpen() {
    const auto path = platform_.chooseOpenFile("Open", openFilters(), exeDir_);
    return path && openFile(*path);
}

bool EmulatorModel::onSave() {
    const auto path = platform_.chooseSaveFile("Save As", saveFilters(), exeDir_);
    return path && saveFile(*path);
}

int EmulatorModel::setEmulationMode(EmulatorMemory& memory) {
    if (listIndex_ == kEmulatorCanUsb && module_.empty()) {
        platform_.error(kEmulatorModuleMissing);
        return 1;
    }
    // For modes other than the CAN adapter, an empty module is passed with size 0.
    return zf::setEmulationMode(record_, listIndex_, memory, platform_, module_.data(),
                                module_.size());
}

int EmulatorModel::setEmulationMode(DeviceLink& link) {
    LinkEmulatorMemory<DeviceLink> memory(link);
    return setEmulationMode(memory);
}

}  // namespace zf
