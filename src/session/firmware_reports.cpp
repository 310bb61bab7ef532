/*
 * Turns the firmware updater's fault reports into message-box text and icons. It also wires an
 * updater so that its reports and its update question go through the platform's message boxes.
 */
#include "session/firmware_reports.h"

#include "base/format.h"
#include "platform/messages.h"

namespace zf {

std::string firmwareReportText(const UpdateReport& r) {
    // Each listed fault returns from its own case, and a value outside the enum falls through to
    // an empty text. "%02X" prints the value as two hex digits, so value 5 at offset 768 gives
    // "Update error 05 at 768".
    switch (r.fault) {
        case UpdateFault::ImageTooSmall: return "Data error 16!";
        case UpdateFault::NotUpdatable: return "Internal Error 92";
        case UpdateFault::BadVersionWord: return "Internal Error 93";
        case UpdateFault::FlasherNotStarted: return "Hard Error 94";
        case UpdateFault::FlasherRefused: return formatText("Hard Error 2-%u", r.value);
        case UpdateFault::TransferFailed: return formatText("Update error %u", r.value);
        case UpdateFault::BlockNotSent:
            return formatText("Update interface error %u at %u", r.value, r.offset);
        case UpdateFault::BlockRefused:
            return formatText("Update error %02X at %u", r.value, r.offset);
        case UpdateFault::FinalRefused: return formatText("Update Error %02X!", r.value);
    }
    return {};
}

MsgIcon firmwareReportIcon(UpdateFault fault) {
    // Only FlasherRefused, BlockNotSent, BlockRefused and FinalRefused get the error icon. Every
    // other fault, including the data, internal and hard errors, shows no icon.
    switch (fault) {
        case UpdateFault::FlasherRefused:
        case UpdateFault::BlockNotSent:
        case UpdateFault::BlockRefused:
        case UpdateFault::FinalRefused: return MsgIcon::Error;
        default: return MsgIcon::None;
    }
}

void showFirmwareReports(FirmwareUpdater& updater, Platform& platform) {
    // Both callbacks hold the platform by reference, so the platform must outlive the updater. A
    // second call replaces both callbacks. confirmUpdate is true only when the user presses OK.
    updater.report = [&platform](const UpdateReport& r) {
        platform.messageBox(firmwareReportText(r), kAppCaption, MsgButtons::Ok,
                            firmwareReportIcon(r.fault));
    };
    updater.confirmUpdate = [&platform] {
        return platform.messageBox("Update Firmware?", kAppCaption, MsgButtons::OkCancel,
                                   MsgIcon::Information) == MsgResult::Ok;
    };
}

}  // namespace zf
