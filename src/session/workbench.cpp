/*
 * Builds and tears down the state of one session. resolveDeviceOptions first merges the command
 * line with the environment and checks it. The constructor makes the sample buffers. startUp then
 * loads the profile, settings, catalogue and chip selection, sets up the script area and engine,
 * and calls startDevice. startDevice builds clock, transport, link and firmware updater in that
 * order and loads the carried firmware files. shutDown closes the link and saves the chip
 * selection, settings and profile, and the destructor drops the device objects in reverse order of
 * their dependencies.
 */
#include "session/workbench.h"

#include <charconv>
#include <cstdlib>
#include <new>
#include <sys/stat.h>

#include "base/path_utils.h"
#include "decoders/builtin_decoders.h"
#include "device/clock.h"
#include "device/device_protocol.h"
#include "device/firmware_update.h"
#include "device/libusb_transport.h"
#include "device/sim/sim_controller.h"
#include "device/sim/sim_faults.h"
#include "logic/waveform_geometry.h"
#include "platform/messages.h"
#include "session/firmware_reports.h"

namespace zf {

namespace {

constexpr char kFirmwareImageName[] = "zefar_firmware.bin";
constexpr char kBootModeWarning[] =
    "Warning!\nZefar controller run in BOOT mode!\nRepair firmware, please!";
constexpr char kFlasherName[] = "flasher.bin";

// An empty name and "default" both mean the default scenario and pass without a lookup. Any other
// name must match one of scenarioNames() exactly.
bool knownScenario(std::string_view name) {
    if (name.empty() || name == "default") return true;
    for (std::string_view known : scenarioNames())
        if (known == name) return true;
    return false;
}

// Joins the scenario names with ", " for the error text: names a and b give "a, b".
std::string scenarioList() {
    std::string list;
    for (std::string_view known : scenarioNames()) {
        if (!list.empty()) list += ", ";
        list += known;
    }
    return list;
}

// True only for an existing regular file; a directory or a failed stat gives false.
bool regularFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<DeviceOptions> resolveDeviceOptions(bool simulateGiven, const std::string& scenario,
                                                  const std::string& usbId, std::string* error) {
    DeviceOptions o;
    o.usbId = usbId;
    // The command-line flag wins, and then $ZFTOOL_DEVICE is not read at all. The scenario
    // argument is used only in this branch.
    if (simulateGiven) {
        o.simulate = true;
        o.scenario = scenario;
    } else if (const char* env = std::getenv("ZFTOOL_DEVICE"); env && *env) {
        const std::string_view v(env);
        // "sim" leaves the scenario empty, which is the default one. "sim:NAME" takes everything
        // after the four-character prefix. "usb", or an unset or empty variable, keeps the real
        // controller.
        if (v == "sim") {
            o.simulate = true;
        } else if (v.rfind("sim:", 0) == 0) {
            o.simulate = true;
            o.scenario = std::string(v.substr(4));
        } else if (v != "usb") {
            if (error) *error = "ZFTOOL_DEVICE: expected sim, sim:SCENARIO or usb, got \"" +
                                std::string(v) + "\"";
            return std::nullopt;
        }
    }
    // The scenario is checked only when the simulator is chosen. A scenario argument given without
    // the flag is dropped.
    if (o.simulate && !knownScenario(o.scenario)) {
        if (error)
            *error = "Unknown simulator scenario \"" + o.scenario + "\" (known: " +
                     scenarioList() + ")";
        return std::nullopt;
    }
    // Checked whichever controller is used, so a misspelt fault never goes unnoticed; only the
    // simulator shows them.
    if (const char* faults = std::getenv("ZFTOOL_SIM_FAULTS"); faults && *faults) {
        if (!parseSimFaults(faults, error)) return std::nullopt;
        o.simFaults = faults;
    }
    // An empty id means the profile's ids. startDevice parses the id again and falls back to the
    // profile's ids when parsing gives nothing.
    if (!o.usbId.empty() && !parseUsbIdPair(o.usbId)) {
        if (error) *error = "Bad USB id \"" + o.usbId + "\": expected VID:PID in hexadecimal";
        return std::nullopt;
    }
    return o;
}

Workbench::Workbench(Platform& p, AppPaths appPaths, DeviceOptions deviceOpts)
    : platform(p), paths(std::move(appPaths)), deviceOptions(std::move(deviceOpts)) {
    // Both buffers are created at kBufferCapacity first; a failure is shown in a message, but
    // construction goes on. settingsChanged then hands the still-default showRemarks to the
    // buffers.
    for (SampleBuffer* b : {&logicBuffer, &scopeBuffer})
        reportBufferResult(platform, b->create(kBufferCapacity), "Error");
    settingsChanged();
    registerBuiltInDecoders(decoders.registry);
}

Workbench::~Workbench() {
    // The updater hooks into the link and the link refers to the transport and clock; the
    // simulator refers to the clock too.
    firmware.reset();
    device.reset();
    transport.reset();
    clock.reset();
}

void Workbench::startDevice() {
    // Same order as the destructor, so a restart drops the updater and link before the transport
    // and clock they refer to. After an early return below, all four stay null.
    firmware.reset();
    device.reset();
    transport.reset();
    clock.reset();
    if (deviceOptions.simulate) {
        std::unique_ptr<SimulatedClock> simClock =
            deviceOptions.pacedSimulation ? std::make_unique<PacedSimulatedClock>()
                                          : std::make_unique<SimulatedClock>();
        std::unique_ptr<SimController> sim = makeSimulator(deviceOptions.scenario, *simClock);
        // On an unknown scenario, simClock is dropped here and device stays null. requireHardware
        // then reports "Hardware not detected!".
        if (!sim) {
            // Front ends check the name first; this keeps a bad one from going unnoticed.
            const std::string text =
                "Unknown simulator scenario \"" + deviceOptions.scenario + "\"";
            platform.error(text);
            return;
        }
        // Parsed again without an error sink. When no plan comes back, the simulator runs without
        // faults.
        if (const auto plan = parseSimFaults(deviceOptions.simFaults, nullptr))
            applySimFaults(*sim, *plan);
        clock = std::move(simClock);
        transport = std::move(sim);
    } else {
        // The profile's ids are the base. A --usb-id pair that parses replaces vid and pid
        // together.
        UsbIds ids = usbIdsFromProfile(profile);
        if (const auto pair = parseUsbIdPair(deviceOptions.usbId)) {
            ids.vid = pair->vid;
            ids.pid = pair->pid;
        }
        clock = std::make_unique<SystemClock>();
        auto usb = std::make_unique<LibusbTransport>(ids);
        // An unavailable USB layer is reported, yet the transport, link and updater are still
        // built on it.
        if (!usb->unavailableReason().empty())
            platform.error("USB support is not available: " + usb->unavailableReason());
        transport = std::move(usb);
    }
    // The link needs both the transport and the clock, so it is built only after they are set. The
    // boot-loader warning and report callbacks are attached before startDevice returns.
    device = std::make_unique<DeviceLink>(*transport, *clock, platform);
    warnOfBootLoader(*device, platform);
    firmware = std::make_unique<FirmwareUpdater>(*device, platform);
    showFirmwareReports(*firmware, platform);

    // The carried files: in the data directory, then the share directory, then beside the
    // executable's folder (a build tree keeps them in build/firmware).
    auto find = [this](const char* name) -> std::string {
        // First tries findDataFile under exeDir for "firmware/NAME", then the executable's
        // folder's sibling "../firmware". For example, an executable in build/bin looks in
        // build/firmware. A name not found in either place gives "".
        if (auto f = findDataFile(paths.exeDir, std::string("firmware/") + name)) return *f;
        std::string dir = executablePath();
        stripLastComponent(dir);
        if (dir.empty()) return {};
        const std::string candidate = joinPath(joinPath(dir, "../firmware"), name);
        return regularFile(candidate) ? candidate : std::string();
    };
    firmwareImagePath = find(kFirmwareImageName);
    flasherPath = find(kFlasherName);
    // A missing or damaged file leaves the image empty; the update then reports "Data error 16!".
    if (!firmwareImagePath.empty()) firmware->image.loadFile(firmwareImagePath);
    // The flasher is loaded only when found; otherwise firmware->flasher stays as the updater was
    // built.
    if (!flasherPath.empty()) loadCodeModuleFile(flasherPath, firmware->flasher);
}

namespace {
constexpr const char* kSelectionSection = "Decoder";
}  // namespace

// ChipIndex must be digits only. "12" gives index 12, and then the group and name are read too. An
// empty text, "12x", or a number too large for 32 bits returns the default memo with none of them
// read.
ChipSelectionMemo Workbench::savedChipSelection() const {
    ChipSelectionMemo memo;
    const std::string text = profile.value(kSelectionSection, "ChipIndex");
    std::uint32_t index = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return memo;
    memo.index = index;
    memo.group = profile.value(kSelectionSection, "ChipGroup");
    memo.name = profile.value(kSelectionSection, "Chip");
    return memo;
}

void Workbench::saveChipSelection() {
    const ChipSelectionMemo memo = chipSelectionMemo(decoders.catalogue, settings.chipIndex);
    // With no selected name nothing is written, and the profile keeps the previous selection.
    if (memo.name.empty()) return;
    const std::string index = std::to_string(memo.index);
    // setValue marks the profile changed only when a value differs.
    profile.setValue(kSelectionSection, "ChipIndex", index);
    profile.setValue(kSelectionSection, "ChipGroup", memo.group);
    profile.setValue(kSelectionSection, "Chip", memo.name);
}

void Workbench::startUp(bool saveNewSettings) {
    // The profile file is ours to rewrite: a write-protected one is made writable when saved.
    viewState = ViewState{};
    profile.load(paths.profileFile);

    // A zero bufferSize is replaced first, because each buffer whose record length is still zero
    // takes bufferSize as its record length.
    if (settings.bufferSize == 0) settings.bufferSize = kBufferCapacity;
    for (SampleBuffer* b : {&logicBuffer, &scopeBuffer})
        if (b->recordLength() == 0) b->setRecordLength(settings.bufferSize);

    // loadSettings replaces the settings record. An Unreadable file is only warned about here, and
    // saveSettingsNow later refuses to overwrite it.
    settingsLoad = loadSettings(settings, paths.settingsFile, saveNewSettings);
    if (settingsLoad.status == SettingsLoad::Unreadable)
        platform.messageBox(
            fileFaultText("Error read file", paths.settingsFile, settingsLoad.fault) +
                "\nThe default settings are used; the file is left as it is.",
            kAppCaption, MsgButtons::Ok, MsgIcon::Warning);

    {
        // A missing catalogue file is no error: the built-in entries stand alone.
        std::string catalogueError;
        const auto cfg = findDataFile(paths.exeDir, "la.cfg");
        loadChipCatalogue(decoders.catalogue, cfg.value_or(std::string()), catalogueError);
        // The text goes through "%s" so that a '%' in it is not read as a format. An empty
        // catalogueError leaves an empty last-error text.
        setLastErrorText("%s", catalogueError.c_str());
    }
    // The catalogue is loaded first because the saved group and name are looked up in it.
    // syncChipSelection and clampRates then work on the restored selection.
    restoreChipSelection(settings, decoders.catalogue, savedChipSelection());
    syncChipSelection(settings, decoders.catalogue);
    clampRates(settings);
    // loadSettings may bring back a zero bufferSize, so the capacity is set again.
    if (settings.bufferSize == 0) settings.bufferSize = kBufferCapacity;
    settingsChanged();

    try {
        programArea = ProgramArea(kProgramAreaBytes);
    } catch (const std::bad_alloc&) {
        fatalError(platform, "Memory allocation error");
    }

    hpl = std::make_unique<HplEngine>(hplEngineParts(*this));
    hpl->install();
    {
        DecoderEnv env = decoderEnv(*this);
        prepareDecoder(env);
    }
    resetChannels(channels);
    // started_ is set even when no controller is started, so shutDown still runs its saves.
    if (!deviceOptions.noController) startDevice();
    started_ = true;
}

void Workbench::shutDown(bool saveSettingsFile) {
    // Does nothing before startUp and after an earlier shutDown.
    if (!started_) return;
    if (device) device->closeLink();
    programArea.clear();
    // The selection is saved while the catalogue is still loaded, since chipSelectionMemo reads
    // it; releaseChipCatalogue follows.
    if (saveSettingsFile) saveChipSelection();
    releaseChipCatalogue(decoders.catalogue);
    if (saveSettingsFile) {
        // When start-up could not read the settings file, nothing is written to it. A changed
        // profile is still saved.
        saveSettingsNow();
        profile.saveIfChanged();  // the recent files, should a change not have been saved yet
    }
    started_ = false;
}

int Workbench::saveSettingsNow() {
    // Otherwise the result is whatever saveSettings returns.
    if (settingsLoad.status == SettingsLoad::Unreadable) return 1;
    return saveSettings(settings, paths.settingsFile);
}

int Workbench::setLastErrorText(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    lastErrorText_ = formatTextV(format, args);
    va_end(args);
    // The result is always 2, whatever the text.
    return 2;
}

int Workbench::requireHardware() {
    // With no link built the result is kNoReply, so the error is shown in that case too.
    const int result = device ? device->handshake() : kNoReply;
    if (result != 0) platform.error("Hardware not detected!");
    return result;
}

int Workbench::openController(bool showError) {
    // A result of 0 means success, or a failure that was shown to the user. Only a silent failure
    // returns 1.
    if (!device) {
        if (!showError) return 1;
        platform.error("Hardware Initialization error");
        return 0;
    }
    device->resetLinkInfo();
    if (device->connect(settings.devicePort) != 0) {
        if (!showError) return 1;
        // The link's error numbers have no text of their own.
        platform.error("Hardware Initialization error");
        return 0;
    }
    // The firmware check runs only after a successful connect, and only when an updater was built.
    if (firmware) firmware->updateFirmware(0);
    return 0;
}

void Workbench::settingsChanged() {
    // Both buffers get the same keep-remarks flag; any nonzero showRemarks means true.
    for (SampleBuffer* b : {&logicBuffer, &scopeBuffer})
        b->setKeepRemarks(settings.showRemarks != 0);
}

void reportBufferResult(Platform& platform, BufferResult r, std::string_view caption) {
    switch (r) {
        case BufferResult::Done: break;
        // Done shows nothing, and the caption defaults to kAppCaption.
        case BufferResult::OutOfMemory: platform.error("Error Memory allocation!", caption); break;
        case BufferResult::TooSmall: platform.error("Buffer too small!", caption); break;
    }
}

void warnOfBootLoader(DeviceLink& link, Platform& platform) {
    // Replaces any earlier bootLoaderFound callback. The platform is held by reference, so it must
    // outlive the link.
    link.bootLoaderFound = [&platform] {
        platform.messageBox(kBootModeWarning, kAppCaption, MsgButtons::Ok, MsgIcon::Error);
    };
}

WaveformModel logicWaveformModel(Workbench& wb) {
    // Pairs the logic buffer, view state and channels with ViewOptions made from the current
    // settings.
    return {wb.platform, ViewOptions(wb.settings), wb.logicBuffer, wb.viewState, wb.channels};
}

}  // namespace zf
