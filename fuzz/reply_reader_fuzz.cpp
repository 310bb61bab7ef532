// The controller's replies are untrusted: any byte stream, cut into transfers anywhere, must
// give a result from the reply conventions, stay inside the caller's buffer and end in bounded
// time. The first input byte picks the buffer's capacity, the second how the rest is split.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device/device_protocol.h"
#include "support/recorder_platform.h"

namespace {

class FuzzTransport : public zf::Transport {
public:
    FuzzTransport(zf::SimulatedClock& clock, const std::uint8_t* data, std::size_t size,
                  std::size_t piece)
        : clock_(clock), data_(data), size_(size), piece_(piece ? piece : 1) {}
    std::vector<std::string> enumeratePorts() override { return {}; }
    int open() override { return 0; }
    void close() override {}
    bool isOpen() const override { return true; }
    int write(const std::uint8_t*, std::size_t length, std::size_t* written,
              std::uint32_t) override {
        *written = length;
        return 0;
    }
    int read(std::uint8_t* out, std::size_t capacity, std::size_t* got,
             std::uint32_t timeoutMs) override {
        *got = 0;
        if (pos_ >= size_) {
            clock_.sleepMs(timeoutMs);
            return zf::kLinkTimeout;
        }
        std::size_t n = piece_ < capacity ? piece_ : capacity;
        if (n > size_ - pos_) n = size_ - pos_;
        for (std::size_t i = 0; i < n; ++i) out[i] = data_[pos_ + i];
        pos_ += n;
        clock_.sleepMs(1);
        *got = n;
        return 0;
    }
    int driverSelect(std::uint8_t) override { return 0; }
    int driverReset() override { return 0; }
    int driverResync() override { return 0; }
    std::uint32_t deviceCount() override { return 1; }

private:
    zf::SimulatedClock& clock_;
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t piece_;
    std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t capacity = data[0];
    const std::size_t piece = data[1] % 64 + 1;
    zf::SimulatedClock clock;
    FuzzTransport transport(clock, data + 2, size - 2, piece);
    zf::RecorderPlatform platform;
    zf::DeviceLink link(transport, clock, platform);
    link.usbLink.open();
    link.linkOpen = 1;
    link.linkState = zf::LinkOpen;

    // Exactly `capacity` bytes, so the sanitizer sees any write past them.
    std::vector<std::uint8_t> buf(capacity);
    for (int reply = 0; reply < 8; ++reply) {
        const int r = link.readReply(buf.data(), buf.size(), 200);
        const bool known =
            r == -3 || r == -241 || (r <= -128 && r >= -255) || (r >= 0 && r <= 65535);
        if (!known) std::abort();
        if (r == -241 && link.rxPos >= link.rxCount) break;
    }
    // The memory read loop on the same bytes: it must end and never overrun its chunk.
    std::vector<std::uint8_t> mem(300);
    const int r = link.readMemory(1, 0, static_cast<std::uint32_t>(mem.size()), mem.data());
    if (r > 1) std::abort();
    return 0;
}
