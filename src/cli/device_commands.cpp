// record, device list, device info and firmware update: the controller without a window. Each
// command connects as the window does at start-up (without its firmware question, except for
// firmware update) and says "Hardware not detected!" when no controller answers.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "base/file_utils.h"
#include "base/text_utils.h"
#include "cli/capture_input.h"
#include "cli/cli_session.h"
#include "device/device_protocol.h"
#include "device/firmware_update.h"
#include "session/recording.h"

namespace zf::cli {

namespace {

constexpr char kNoHardware[] = "Hardware not detected!";

int noHardware(Workbench& wb) {
    wb.platform.error(kNoHardware);
    return kExitError;
}

// Brings the link up at devicePort. 0 when it is Ready.
int connectController(Workbench& wb) {
    if (!wb.device) return 1;
    wb.device->resetLinkInfo();
    return wb.device->connect(wb.settings.devicePort);
}

struct RecordArgs {
    std::string out;
    std::uint32_t rate = 0;
    std::uint32_t length = 0;
    bool trigger = false;
    std::uint32_t channels = 0;
    double timeout = 0;
};

int recordCommand(const GlobalOptions& options, const RecordArgs& a) {
    const CaptureFileType type = fileTypeOf(a.out);
    if (type == CaptureFileType::Unknown || type == CaptureFileType::Rva) {
        std::fprintf(stderr, "%s: a logic capture is written as rvd, raw, txt, vcd or csv\n",
                     a.out.c_str());
        return kExitUsage;
    }
    CliSession session(options, Controller::Used);
    if (!session.open()) return kExitError;
    Workbench& wb = session.workbench();
    if (!wb.device || connectController(wb) != 0) return noHardware(wb);

    // None of these reach the settings file: the command line never saves it here.
    if (a.rate) wb.settings.logicRate = a.rate;
    if (a.length) wb.settings.bufferSize = a.length;
    if (a.channels) wb.settings.channelCount = a.channels;
    wb.settings.logicTrigger = a.trigger ? 1 : 0;
    wb.settings.decoderAutorun = 0;
    if (a.timeout > 0) {
        // Measured on the link's clock, so a simulated controller times out in simulated time.
        Clock& clock = *wb.clock;
        const std::uint64_t deadline =
            clock.nowMs() + static_cast<std::uint64_t>(a.timeout * 1000.0);
        session.platform().cancelCheck = [&clock, deadline] { return clock.nowMs() >= deadline; };
    }
    RecordReport report;
    const int r = record(wb, {}, &report);
    session.platform().cancelCheck = nullptr;
    if (r == kRecordNoHardware) return kExitError;
    // A recording that did not finish writes nothing: the output keeps what it held.
    if (r == kRecordError) {
        std::fprintf(stderr, "Record error\n");
        return kExitError;
    }
    if (r == kRecordCancelled) {
        std::fprintf(stderr, "Record cancelled\n");
        return kExitError;
    }
    return saveCaptureOutput(wb, a.out, wb.logicBuffer, wb.settings.channelCount,
                             wb.settings.logicRate);
}

int deviceList(const GlobalOptions& options) {
    CliSession session(options, Controller::Used);
    if (!session.open()) return kExitError;
    Workbench& wb = session.workbench();
    if (!wb.device) return noHardware(wb);
    UsbLink& usb = wb.device->usbLink;
    usb.enumeratePorts();
    int shown = 0;
    for (int i = 0; i < static_cast<int>(UsbLink::kPortCount); ++i) {
        const std::string_view path = usb.portPath(i);
        if (path.empty()) continue;
        std::printf("%s\t%.*s\n", deviceSetupEntry(static_cast<unsigned>(i), path).c_str(),
                    static_cast<int>(path.size()), path.data());
        ++shown;
    }
    return shown ? kExitOk : noHardware(wb);
}

void printIdentity(Workbench& wb) {
    const DeviceInfo& info = wb.device->deviceInfo;
    std::printf("firmware: %u.%02u\n", info.firmwareVersion >> 8, info.firmwareVersion & 0xFFu);
    std::printf("type: %u\n", info.deviceType);
}

int deviceInfo(const GlobalOptions& options) {
    CliSession session(options, Controller::Used);
    if (!session.open()) return kExitError;
    Workbench& wb = session.workbench();
    if (!wb.device || connectController(wb) != 0) return noHardware(wb);
    DeviceLink& link = *wb.device;
    if (link.readInfo() != 0) return noHardware(wb);
    std::uint8_t serial[16] = {};
    const int s = link.readSerial(serial);
    // A controller may have no serial number to give; one that no longer answers at all has
    // gone, and its identity is not reported as read.
    if (s != 0 && link.readInfo() != 0) return noHardware(wb);
    printIdentity(wb);
    std::printf("serial: %s\n", s == 0 ? formatSerial(serial).c_str() : "unknown");
    return kExitOk;
}

struct FirmwareArgs {
    std::string image;
    std::string flasher;
    bool force = false;
};

int firmwareUpdate(const GlobalOptions& options, const FirmwareArgs& a) {
    CliSession session(options, Controller::Used);
    if (!session.open()) return kExitError;
    Workbench& wb = session.workbench();
    if (!wb.device || !wb.firmware) return noHardware(wb);
    FirmwareUpdater& fw = *wb.firmware;
    // A file that cannot be read says why; only one read and found wrong is "not an image".
    for (const std::string* file : {&a.image, &a.flasher}) {
        char probe = 0;
        FileFault fault;
        if (!file->empty() && readWholeFile(*file, &probe, 1, nullptr, &fault) != 0) {
            printFileFault("Error open file:", *file, fault);
            return kExitError;
        }
    }
    if (!a.image.empty() && fw.image.loadFile(a.image) != 0) {
        std::fprintf(stderr, "%s: not a firmware image\n", printableText(a.image).c_str());
        return kExitError;
    }
    if (!a.flasher.empty() && loadCodeModuleFile(a.flasher, fw.flasher) != 0) {
        std::fprintf(stderr, "%s: not a code module\n", printableText(a.flasher).c_str());
        return kExitError;
    }
    // The command is the user's yes to "Update Firmware?". A controller found in its boot
    // loader is updated from inside the connection, as the window does.
    session.platform().answerOk = true;
    if (connectController(wb) != 0) return noHardware(wb);
    const int r = fw.updateFirmware(a.force ? 2 : 0);
    if (wb.device->linkState != LinkReady || wb.device->readInfo() != 0) return noHardware(wb);
    printIdentity(wb);
    if (r != 0) return kExitError;
    // The update's own result says "nothing to do" in several ways (no answer to the check, a
    // boot-loader transfer that failed): only the version the controller now reports tells
    // whether an image newer than its firmware went in.
    const std::uint32_t word = fw.image.versionWord();
    const std::uint32_t offered = word & 0xFFFFu;
    const std::uint32_t running = wb.device->deviceInfo.firmwareVersion;
    if (word != 0 && word != 0xFFFFFFFFu && running < offered) {
        std::fprintf(stderr,
                     "Firmware not updated: the controller runs %u.%02u, the image is %u.%02u\n",
                     running >> 8, running & 0xFFu, offered >> 8, offered & 0xFFu);
        return kExitError;
    }
    return kExitOk;
}

}  // namespace

void addDeviceCommands(CLI::App& app, const GlobalOptions& options, Action& action) {
    auto rec = std::make_shared<RecordArgs>();
    CLI::App* r = app.add_subcommand("record", "One logic recording, as the Record button");
    r->add_option("-o,--output", rec->out, "Capture file; its extension picks the format")
        ->required();
    r->add_option("--rate", rec->rate, "Sample rate in Hz")->check(CLI::Range(1u, 5000000u));
    r->add_option("--length", rec->length, "Samples to record (default: the bufferSize setting)")->check(CLI::Range(1u, 32768u));
    r->add_flag("--trigger", rec->trigger, "Start at the first change of the inputs");
    r->add_option("--channels", rec->channels, "Channels in use (1..8)")
        ->check(CLI::Range(1u, 8u));
    r->add_option("--timeout", rec->timeout, "Seconds before the recording is cancelled")
        ->check(CLI::Range(0.0, 1.0e6));
    r->callback([&options, &action, rec] {
        action = [&options, rec] { return recordCommand(options, *rec); };
    });

    CLI::App* dev = app.add_subcommand("device", "The controller");
    dev->require_subcommand(1);
    dev->add_subcommand("list", "Controllers present, as the Device Setup list shows them")
        ->callback([&options, &action] { action = [&options] { return deviceList(options); }; });
    dev->add_subcommand("info", "Firmware version, type and serial number")
        ->callback([&options, &action] { action = [&options] { return deviceInfo(options); }; });

    auto fwArgs = std::make_shared<FirmwareArgs>();
    CLI::App* fw = app.add_subcommand("firmware", "The controller's firmware");
    fw->require_subcommand(1);
    CLI::App* up = fw->add_subcommand("update", "Bring the controller's firmware up to date");
    up->add_option("--image", fwArgs->image, "Firmware image (default: the carried one)");
    up->add_option("--flasher", fwArgs->flasher, "Flasher module (default: the carried one)");
    up->add_flag("--force", fwArgs->force, "Skip the first version test");
    up->callback([&options, &action, fwArgs] {
        action = [&options, fwArgs] { return firmwareUpdate(options, *fwArgs); };
    });
}

}  // namespace zf::cli
