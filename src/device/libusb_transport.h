#pragma once
// The controller over libusb-1.0: the first bulk OUT endpoint of interface 0 is the write pipe
// ("PIPE00"), the first bulk IN endpoint the read pipe ("PIPE01"). The controller is recognised
// only by the USB ids it is configured with (application and boot-loader pair); without ids
// nothing is listed and nothing opens.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/transport.h"

struct libusb_context;
struct libusb_device_handle;
struct libusb_device;

namespace zf {

class Profile;

struct UsbIds {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint16_t bootVid = 0;  // the boot loader may enumerate under ids of its own
    std::uint16_t bootPid = 0;
    bool any() const { return (vid && pid) || (bootVid && bootPid); }
    bool matches(std::uint16_t v, std::uint16_t p) const {
        return (vid && v == vid && p == pid) || (bootVid && v == bootVid && p == bootPid);
    }
};

struct UsbIdPair {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
};

// "VID:PID" in hexadecimal (1..4 digits each, optional 0x), neither 0.
std::optional<UsbIdPair> parseUsbIdPair(std::string_view text);
// One hexadecimal id (1..4 digits, optional 0x), not 0.
std::optional<std::uint16_t> parseUsbId(std::string_view text);
// The profile's [USB] section: vid, pid, bootVid, bootPid. Missing or bad keys stay 0.
UsbIds usbIdsFromProfile(const Profile& profile);
// "usb#vid_VVVV&pid_PPPP#B-P1.P2..." for a device on bus B behind the given port numbers.
// Empty when the path would not fit a port list entry.
std::string usbPortPath(std::uint16_t vid, std::uint16_t pid, std::uint8_t bus,
                        const std::uint8_t* ports, int portCount);
// A libusb error as one of the link's result codes (1460 for a time-out).
int linkCodeFromLibusb(int libusbError);

// libusb is opened with the first transport, not at program start: commands that never talk
// to the controller do not load it (nor udev behind it).
inline constexpr const char* kLibusbLibrary = "libusb-1.0.so.0";
struct LibusbApi;
// Why `library` cannot serve as libusb (it does not open, or lacks a function the transport
// calls); "" when it can.
std::string libusbLoadFault(const char* library);

class LibusbTransport : public Transport {
public:
    explicit LibusbTransport(UsbIds ids);
    ~LibusbTransport() override;
    LibusbTransport(const LibusbTransport&) = delete;
    LibusbTransport& operator=(const LibusbTransport&) = delete;

    std::vector<std::string> enumeratePorts() override;
    int open() override;
    void close() override;
    bool isOpen() const override { return handle_ != nullptr; }
    int write(const std::uint8_t* data, std::size_t length, std::size_t* written,
              std::uint32_t timeoutMs) override;
    int read(std::uint8_t* data, std::size_t capacity, std::size_t* got,
             std::uint32_t timeoutMs) override;
    int driverSelect(std::uint8_t value) override;
    int driverReset() override;
    int driverResync() override;
    std::uint32_t deviceCount() override;
    bool takeDeviceChange() override;
    // Called from libusb's hot-plug callback.
    void noteDeviceChange() { changed_ = true; }
    // Why libusb could not be loaded ("" when it was): nothing is then listed or opened.
    const std::string& unavailableReason() const { return unavailable_; }

private:
    void pumpEvents();
    std::uint32_t countDevices();
    int openDevice(libusb_device* device);

    UsbIds ids_;
    std::string unavailable_;
    const LibusbApi* usb_ = nullptr;
    libusb_context* ctx_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    unsigned char outEndpoint_ = 0;
    unsigned char inEndpoint_ = 0;
    bool hotplug_ = false;
    int hotplugHandle_ = 0;
    bool changed_ = false;
    std::uint32_t count_ = 0;
};

}  // namespace zf
