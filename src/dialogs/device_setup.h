#pragma once
// The Device Setup dialog without its widgets: the Port list of the 20 controller slots, each
// named by the controller found there at the last listing, and the chosen slot.
#include <string>
#include <string_view>
#include <vector>

namespace zf {

struct SettingsRecord;

class UsbLink;

inline constexpr std::string_view kDeviceSetupCaption = "Device Setup";
inline constexpr std::string_view kDevicePortLabel = "Port";

struct DeviceSetupModel {
    static constexpr int kEntryCount = 20;

    std::vector<std::string> entries;  // "USB1#INSTANCE", "USB2", ...
    int selection = -1;                // -1: nothing selected

    // Entries from the link's last listing (bare "USBn" without a link); the selection starts
    // at devicePort, or none when that is not one of the entries.
    static DeviceSetupModel open(const SettingsRecord& settings, const UsbLink* link);
    void select(int index);
    // Stores the selection in devicePort. False with no selection: the dialog stays open.
    bool apply(SettingsRecord& settings) const;
};

}  // namespace zf
