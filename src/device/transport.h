#pragma once
// The seam between the controller protocol and whatever carries its bytes: libusb on real
// hardware, or the simulated controller. Result codes follow the link's conventions:
// 0 success, 6 no handle / open failed, 1247 already open, 1460 timed out (nothing moved),
// other values are system errors.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zf {

inline constexpr int kLinkOk = 0;
inline constexpr int kLinkNoHandle = 6;
inline constexpr int kLinkAlreadyOpen = 1247;
inline constexpr int kLinkTimeout = 1460;

class Transport {
public:
    virtual ~Transport() = default;

    // Paths of the controllers present now (at most 20 are used).
    virtual std::vector<std::string> enumeratePorts() = 0;
    // Opens the first openable controller: control channel, the IN pipe ("PIPE01") and the OUT
    // pipe ("PIPE00"). 0, or an error code with nothing left open.
    virtual int open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // One bulk transfer each way. written/got are set to the bytes moved. A read returns as soon
    // as one transfer has completed (it may be shorter than capacity) or 1460 when nothing
    // arrived within timeoutMs.
    virtual int write(const std::uint8_t* data, std::size_t length, std::size_t* written,
                      std::uint32_t timeoutMs) = 0;
    virtual int read(std::uint8_t* data, std::size_t capacity, std::size_t* got,
                     std::uint32_t timeoutMs) = 0;

    // Control requests: select (value 1 at open), reset the pipes, resynchronise. 0 success.
    virtual int driverSelect(std::uint8_t value) = 0;
    virtual int driverReset() = 0;
    virtual int driverResync() = 0;

    // Number of controllers attached, as last seen by hot-plug (or polling); 0 = none.
    virtual std::uint32_t deviceCount() = 0;

    // True once after the set of attached controllers changed (the arrival/removal notice).
    // Transports that only report a count leave it to the caller to compare counts.
    virtual bool takeDeviceChange() { return false; }
};

}  // namespace zf
