/*
 * Implements UsbLink on top of a Transport: open and close, single synchronous transfers, the port
 * listing and the driver control requests, plus the Device Setup entry text. Each transfer resets
 * lastError, checks that the transport is open, forwards one call and clamps the reported byte
 * count to the caller's buffer. The result code is both returned and kept in lastError.
 * enumeratePorts fills the fixed path table that portPath later reads.
 */
#include "device/usb_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zf {

namespace {
constexpr std::uint32_t kOpenSettleMs = 25;  // the driver needs a moment after the select
}

UsbLink::UsbLink(Transport& transport, Clock& clock) : transport_(transport), clock_(clock) {}

// An already open link puts 1247 in lastError but returns 6. A transport failure also returns 6,
// with the transport's own code in lastError.
int UsbLink::open(std::string_view, std::uint32_t, std::uint32_t) {
    lastError = kLinkOk;
    if (transport_.isOpen()) {
        lastError = kLinkAlreadyOpen;
        return kLinkNoHandle;
    }
    const int r = transport_.open();
    if (r != kLinkOk) {
        transport_.close();  // whatever it managed to open goes again
        lastError = static_cast<std::uint32_t>(r);
        return kLinkNoHandle;
    }
    driverSelect(1);
    // After the settle time, the result is whatever checkWritable leaves: 0 if the transport is
    // still open, 6 otherwise.
    clock_.sleepMs(kOpenSettleMs);
    checkWritable();
    return static_cast<int>(lastError);
}

int UsbLink::close() {
    lastError = kLinkOk;
    if (transport_.isOpen()) transport_.close();
    return kLinkOk;
}

int UsbLink::checkWritable() {
    lastError = transport_.isOpen() ? kLinkOk : kLinkNoHandle;
    return static_cast<int>(lastError);
}

int UsbLink::checkReadable() { return checkWritable(); }

int UsbLink::writeText(std::string_view text, std::size_t* written, std::uint32_t timeoutMs) {
    return write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), written,
                 timeoutMs);
}

int UsbLink::write(const std::uint8_t* data, std::size_t length, std::size_t* written,
                   std::uint32_t timeoutMs) {
    std::size_t local = 0;
    // Binding to a local when written is null lets the code below set count unconditionally.
    std::size_t& count = written ? *written : local;
    count = 0;
    lastError = kLinkOk;
    if (!transport_.isOpen()) {
        lastError = kLinkNoHandle;
        return kLinkNoHandle;
    }
    // A zero-length write succeeds before data is checked, so null data with length 0 returns 0.
    // read, by contrast, rejects length 0.
    if (length == 0) return kLinkOk;
    if (!data) {
        lastError = kLinkNoHandle;
        return kLinkNoHandle;
    }
    std::size_t moved = 0;
    const int r = transport_.write(data, length, &moved, timeoutMs);
    count = std::min(moved, length);
    lastError = static_cast<std::uint32_t>(r);
    return r;
}

int UsbLink::read(std::uint8_t* data, std::size_t length, std::size_t* readCount,
                  std::uint32_t timeoutMs) {
    std::size_t local = 0;
    std::size_t& count = readCount ? *readCount : local;
    count = 0;
    lastError = kLinkOk;
    if (!transport_.isOpen()) {
        lastError = kLinkNoHandle;
        return kLinkNoHandle;
    }
    if (!data || length == 0) {
        lastError = kLinkNoHandle;
        return kLinkNoHandle;
    }
    std::size_t got = 0;
    const int r = transport_.read(data, length, &got, timeoutMs);
    // Never trust the count beyond the buffer we handed over.
    count = std::min(got, length);
    lastError = static_cast<std::uint32_t>(r);
    return r;
}

int UsbLink::enumeratePorts() {
    // Every entry is cleared first, so paths from an earlier, longer listing cannot show through
    // portPath.
    for (auto& entry : portPaths_) entry.fill('\0');
    int count = 0;
    for (const std::string& path : transport_.enumeratePorts()) {
        if (count >= static_cast<int>(kPortCount)) break;
        // strlen stops at an embedded NUL, so only the part before it is stored.
        const std::size_t len = std::min(path.size(), std::strlen(path.c_str()));
        // A 127-character path is kept and a 128-character one is skipped, so each stored path
        // keeps its terminating NUL. Skipped paths do not use up an index.
        if (len == 0 || len >= kPortPathChars) continue;
        std::memcpy(portPaths_[static_cast<std::size_t>(count)].data(), path.data(), len);
        ++count;
    }
    return count;
}

std::string_view UsbLink::portPath(int index) const {
    if (index < 0 || index >= static_cast<int>(kPortCount)) return {};
    // Reads up to the first NUL, so an unused, all-zero entry gives an empty view.
    return std::string_view(portPaths_[static_cast<std::size_t>(index)].data());
}

void UsbLink::driverSelect(std::uint8_t value) {
    if (transport_.isOpen()) transport_.driverSelect(value);  // its result does not matter
}

int UsbLink::driverReset() {
    if (!transport_.isOpen()) return 1;
    // Folds any transport failure to 1 and leaves lastError untouched.
    return transport_.driverReset() == kLinkOk ? 0 : 1;
}

int UsbLink::driverResync() {
    if (!transport_.isOpen()) {
        lastError = kLinkNoHandle;
        return 0;
    }
    return transport_.driverResync() == kLinkOk ? 0 : 1;
}

std::uint32_t UsbLink::deviceCountFromRegistry() { return transport_.deviceCount(); }

std::string deviceSetupEntry(unsigned index, std::string_view path) {
    char head[16];
    std::snprintf(head, sizeof head, "USB%u", index + 1);
    // Only the part up to a NUL counts, and never more than an entry holds.
    path = path.substr(0, std::min(path.find('\0'), UsbLink::kPortPathChars - 1));
    std::string_view rest = path;
    // For example, "a&pid_0000#inst#rest" with index 0 becomes "USB1#inst". With no "pid", or
    // "pid" at the very start, the whole path is appended.
    const std::size_t p = path.find("pid");
    if (p != std::string_view::npos && p > 0) {
        // Drop everything up to and including "pid_XXXX"; keep the instance part up to the
        // next '#'.
        rest = p + 8 <= path.size() ? path.substr(p + 8) : std::string_view{};
        // The search starts at 2, past the leading '#' that follows the id.
        const std::size_t hash = rest.size() > 2 ? rest.find('#', 2) : std::string_view::npos;
        if (hash != std::string_view::npos) rest = rest.substr(0, hash);
    }
    std::string entry(head);
    entry.append(rest);
    return entry;
}

}  // namespace zf
