#pragma once
// The command protocol spoken with the controller over the device link: the send queue and
// receive buffer, framed replies with their checksum, busy and notice frames, link bring-up
// (connect, handshake, resync, boot-mode detection), the controller's identity, and one small
// operation per controller command. Results: 0 success, a positive count or failure code as
// each operation says, -3 unknown reply code, -241 nothing in time / bad checksum,
// -242 send failed, -128..-255 the controller's own error code.
//
// Everything is synchronous on the caller's thread. While a progress window is registered in
// activeProgress, waits for a busy controller keep the user interface alive and notice Cancel.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "device/clock.h"
#include "device/device_constants.h"
#include "device/transport.h"
#include "device/usb_link.h"
#include "platform/platform.h"

namespace zf {

// The INFO reply as kept by readInfo; infoFlags is stored unscrambled.
struct DeviceInfo {
    std::uint16_t firmwareVersion = 0;  // 0 while the controller runs its boot loader
    std::uint8_t deviceType = 0;
    std::uint8_t reserved = 0;
    std::uint32_t infoFlags = 0;
};

// Code modules start with a 44-byte header: "DL", the u16 payload length, 40 opaque bytes.
inline constexpr std::size_t kModuleHeaderBytes = 44;
inline constexpr std::uint16_t kModuleMinPayload = 20;
inline constexpr std::uint16_t kModuleMaxPayload = 65000;

// Limits on how long the controller may keep the host waiting without delivering the answer.
inline constexpr std::uint32_t kInterruptDeadlineMs = 30000;  // busy/notice frames, per reply
inline constexpr std::uint32_t kInterruptFrameLimit = 200000;
inline constexpr std::uint32_t kFlushDeadlineMs = 2000;
inline constexpr std::size_t kFlushByteLimit = 1u << 20;

class DeviceLink {
public:
    static constexpr std::size_t kTxQueueBytes = 1024;
    static constexpr std::size_t kRxBufferBytes = 4096;
    static constexpr int kLinkErrorOpen = 39036;
    static constexpr int kLinkErrorHandshake = 39001;

    DeviceLink(Transport& transport, Clock& clock, Platform& platform);
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // --- Byte level -------------------------------------------------------------------------
    int sendByte(std::uint8_t b);
    int sendBytes(const std::uint8_t* data, std::size_t n);
    int sendPair(std::uint8_t a, std::uint8_t b);
    int sendWord32(std::uint32_t v);
    int queueByte(std::uint8_t b);
    int queueBytes(const std::uint8_t* data, std::size_t n);
    int queueWord16(std::uint16_t v);
    int queueWord32(std::uint32_t v);
    int flushQueue();
    int receiveByte(std::uint32_t timeoutMs);
    int receiveWord16();
    std::uint32_t receiveWord32();
    int drainReceived();
    int flushReceive();
    // One framed reply into buf (bytes beyond capacity are counted, summed and dropped).
    int readReply(std::uint8_t* buf, std::size_t capacity, std::uint32_t timeoutMs);

    // --- Link -------------------------------------------------------------------------------
    int connect(int port);
    int handshake();
    int resync();
    void closeLink();
    int resetLinkInfo();
    int readInfo();
    int probeAppMode();
    int readSerial(std::uint8_t* out16);
    int ensureInfo();
    // Device arrival/removal: -1 the controller went (the link is closed), 0 nothing changed,
    // else the new device count.
    int checkDeviceChange();
    // True when the transport reports a change of the attached controllers since the last call
    // (the Linux stand-in for the desktop's device-change notice).
    bool pollDeviceChange();

    // --- Device operations ------------------------------------------------------------------
    // on 1: the target supply at targetVcc (mV, the probe's setting), waiting until it is up;
    // on 0: supply off. targetVcc is not read otherwise.
    int setPower(int on, std::uint32_t targetVcc);
    int setVcc(std::uint32_t mV);
    int setVpp(std::uint32_t v);
    int set10V(int on);
    int measure(int n);
    int setPin(int pin, int level);
    int readPin(int pin);
    int readInputs();
    int setConfig(std::uint8_t code, std::uint8_t value);
    int setGenerator(std::uint32_t value);
    int readMemory(std::uint8_t area, std::uint32_t address, std::uint32_t length,
                   std::uint8_t* dst);
    int writeMemory(std::uint8_t area, std::uint32_t address, std::uint32_t length,
                    const std::uint8_t* src);
    // module: the 44-byte header and payload, size bytes in all.
    int downloadModule(const std::uint8_t* module, std::size_t size);

    // --- Timing -----------------------------------------------------------------------------
    void initTiming();
    void delayMicroseconds(std::uint32_t us);
    void waitMs(std::uint32_t ms) { clock_.sleepMs(ms); }

    // True (once) when the user pressed Cancel while an exchange was waiting; the exchange
    // then ended with -241. Lets a recording loop tell Cancel from a broken reply.
    bool takeCancel();

    // --- Link variables ---------------------------------------------------------------------
    int linkState = LinkClosed;
    int portNumber = 0;
    std::uint16_t linkOpen = 0;
    std::array<std::uint8_t, kTxQueueBytes> txQueue{};
    std::size_t txLength = 0;
    std::array<std::uint8_t, kRxBufferBytes> rxBuffer{};
    std::size_t rxPos = 0;
    std::size_t rxCount = 0;
    std::uint8_t rxChecksum = 0;
    DeviceInfo deviceInfo;
    std::uint32_t lastVcc = 0;
    std::uint32_t lastVpp = 0;
    ProgressWindow* activeProgress = nullptr;
    int linkErrorTextId = 0;
    bool timingEnabled = false;
    std::uint64_t ticksPerMs = 0;

    UsbLink usbLink;

    // The handshake found the controller in its boot loader; called before the forced update.
    // The link shows nothing itself: the owner tells the user (see session/workbench.h).
    std::function<void()> bootLoaderFound;
    // Runs the firmware update (argument: forced). Set by whoever owns the updater; the
    // handshake calls it when the controller sits in its boot loader.
    std::function<int(int)> firmwareUpdate;
    // The main window's reaction to a device-change notice; waits that must see the
    // controller come back call it (without one, checkDeviceChange runs alone).
    std::function<void()> deviceChangeHandler;
    // Keeps the window alive while the controller is waited for. With it set, every wait is
    // cut into slices of kWaitSliceMs with idle() between them; an exchange still waiting after
    // kSlowWaitMs opens a progress window with Cancel of its own. Without it (command line,
    // tests) a wait is one read.
    std::function<void()> idle;
    static constexpr std::uint32_t kWaitSliceMs = 15;
    static constexpr std::uint64_t kSlowWaitMs = 1000;
    // True while idle() or a progress window runs the window's events inside a wait: the link
    // then refuses any other exchange, which would cut into the one waiting.
    bool waiting() const { return pumping_; }
    // User actions put off until the link is free. Work the window repeats on its own (the
    // scope's continuous recording) skips its turn while any wait, so they get the link next.
    int heldBack = 0;

    Transport& transport() { return transport_; }
    Clock& clock() { return clock_; }
    Platform& platform() { return platform_; }

private:
    bool linkUsable() const { return linkState != LinkClosed && linkState != LinkReset; }
    bool pollProgressCancel();
    // Reads for up to timeoutMs, keeping the window alive meanwhile (see idle).
    int waitRead(std::uint8_t* data, std::size_t capacity, std::size_t* got,
                 std::uint32_t timeoutMs);
    // Between two slices of a wait: the progress window's poll, or idle(); true on Cancel.
    bool pumpWhileWaiting();
    void handleNotice();
    int receiveChecksum();
    int bringUp(int port);

    Transport& transport_;
    Clock& clock_;
    Platform& platform_;
    bool cancelled_ = false;
    bool pumping_ = false;
    // The exchange in progress: when its wait began, and the progress window a slow one got.
    std::uint64_t exchangeStartMs_ = 0;
    int replyDepth_ = 0;
    std::unique_ptr<ProgressWindow> slowWait_;
    int connectDepth_ = 0;
    std::uint32_t lastSeenCount_ = 0;
};

// Registers a progress window as the link's activeProgress for one scope.
class ProgressRegistration {
public:
    ProgressRegistration(DeviceLink& link, ProgressWindow* window)
        : link_(link), previous_(link.activeProgress) {
        link_.activeProgress = window;
    }
    ~ProgressRegistration() { link_.activeProgress = previous_; }
    ProgressRegistration(const ProgressRegistration&) = delete;
    ProgressRegistration& operator=(const ProgressRegistration&) = delete;

private:
    DeviceLink& link_;
    ProgressWindow* previous_;
};

// The progress bar holds 16-bit values: ranges from 32701 up are divided by this scale.
int progressScale(int max);

// The About box's rendering of the 16 serial-number bytes.
std::string formatSerial(const std::uint8_t* serial16);

}  // namespace zf
