/*
 * Builds the Device Setup model and writes its choice back. There is one entry per index from the
 * link's last port listing, or bare "USB<n>" labels when there is no link. The selection comes
 * from the stored port, and apply writes a valid selection back.
 */
#include "dialogs/device_setup.h"

#include "config/settings.h"
#include "device/usb_link.h"

namespace zf {

DeviceSetupModel DeviceSetupModel::open(const SettingsRecord& settings, const UsbLink* link) {
    DeviceSetupModel m;
    m.entries.reserve(kEntryCount);
    for (int i = 0; i < kEntryCount; ++i) {
        const std::string_view path = link ? link->portPath(i) : std::string_view{};
        m.entries.push_back(deviceSetupEntry(static_cast<unsigned>(i), path));
    }
    m.select(settings.devicePort);
    return m;
}

void DeviceSetupModel::select(int index) {
    // An out-of-range stored port leaves nothing selected, so apply then returns false without
    // touching settings.
    selection = index >= 0 && index < kEntryCount ? index : -1;
}

bool DeviceSetupModel::apply(SettingsRecord& settings) const {
    if (selection < 0 || selection >= kEntryCount) return false;
    settings.devicePort = static_cast<std::uint16_t>(selection);
    // deviceOption is written back as it was: the dialog has no control for it.
    return true;
}

}  // namespace zf
