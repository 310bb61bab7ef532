#pragma once
// The device link: the one object that owns the connection to the controller (control channel,
// read pipe, write pipe) and moves bytes over it with per-call time-outs. Results are the link's
// system-style codes (0, 6, 1247, 1460, ...), kept in lastError as well. The bytes themselves
// are carried by a Transport (libusb, or the simulated controller).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/clock.h"
#include "device/transport.h"

namespace zf {

class UsbLink {
public:
    static constexpr std::size_t kPortCount = 20;
    static constexpr std::size_t kPortPathChars = 128;  // with the terminating NUL
    static constexpr std::uint32_t kNoTimeout = 0xFFFFFFFFu;

    UsbLink(Transport& transport, Clock& clock);
    UsbLink(const UsbLink&) = delete;
    UsbLink& operator=(const UsbLink&) = delete;

    // Opens the first controller that can be opened. The name and queue sizes are accepted for
    // the callers' sake; the transport always opens its first controller.
    int open(std::string_view name = {}, std::uint32_t inQueueSize = 8192,
             std::uint32_t outQueueSize = 2048);
    int close();
    bool isOpen() const { return transport_.isOpen(); }

    int checkWritable();
    int checkReadable();

    // Transfers, always synchronous. written/readCount may be null; they are set to 0 first.
    int writeText(std::string_view text, std::size_t* written, std::uint32_t timeoutMs);
    int write(const std::uint8_t* data, std::size_t length, std::size_t* written,
              std::uint32_t timeoutMs);
    int read(std::uint8_t* data, std::size_t length, std::size_t* readCount,
             std::uint32_t timeoutMs);

    // The controllers present now, into portPaths. Paths that do not fit an entry are skipped
    // rather than cut, since a cut path names nothing.
    int enumeratePorts();
    // Entry index of the last listing; empty for an index outside 0..19 or an unused entry.
    std::string_view portPath(int index) const;

    void driverSelect(std::uint8_t value);
    int driverReset();
    int driverResync();

    // Controllers attached as the transport last saw them (hot-plug or polling).
    std::uint32_t deviceCountFromRegistry();

    std::uint32_t lastError = 0;
    // The driver's device count last seen by the arrival/removal check; 0 after closeLink.
    std::uint32_t driverDeviceCount = 0;

private:
    Transport& transport_;
    Clock& clock_;
    std::array<std::array<char, kPortPathChars>, kPortCount> portPaths_{};
};

// Text of Device Setup list entry `index` (0-based) for a controller path: "USB<index+1>" and a
// short suffix naming the controller instance taken from the path.
std::string deviceSetupEntry(unsigned index, std::string_view path);

}  // namespace zf
