#pragma once
// The firmware updater's faults and its question, shown to the user: the updater (device/)
// reports, this layer words the messages.
#include <string>

#include "device/firmware_update.h"
#include "platform/platform.h"

namespace zf {

// Has the updater's faults shown as message boxes, and its question ("Update Firmware?", OK or
// Cancel) asked, as they happen. The Workbench wires its updater so; so must anyone who builds
// an updater of their own.
void showFirmwareReports(FirmwareUpdater& updater, Platform& platform);

// A fault's message text ("Update error 05 at 768", ...) and its box's icon.
std::string firmwareReportText(const UpdateReport& report);
MsgIcon firmwareReportIcon(UpdateFault fault);

}  // namespace zf
