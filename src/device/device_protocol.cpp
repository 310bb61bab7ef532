/*
 * Implements DeviceLink's exchanges with the controller. Outgoing bytes either go straight to
 * usbLink or collect in txQueue until flushQueue writes them in one piece. Incoming bytes come
 * through receiveByte, which refills rxBuffer via waitRead and adds each byte to rxChecksum;
 * readReply builds on it to parse one framed reply. connect runs bringUp and then handshake, and
 * the link becomes LinkReady only after the handshake succeeds. pumping_ is set while idle() or a
 * progress poll runs, and every exchange entry point refuses to run while it is set. replyDepth_,
 * exchangeStartMs_ and slowWait_ time the wait for a reply and hold the progress window a slow
 * reply gets.
 */
#include "device/device_protocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zf {

namespace {

// Timeout for a lone byte written outside the queue, and for the controller's answer to each PING.
constexpr std::uint32_t kSingleByteTimeoutMs = 200;
constexpr std::uint32_t kFrameByteTimeoutMs = 400;  // every byte of a frame after the first
// sendBytes writes at most this many bytes per usbLink.write call, and each call gets its own
// timeout.
constexpr std::size_t kSendChunk = 256;
constexpr std::size_t kFlushPiece = 1024;
constexpr int kPingAttempts = 7;
constexpr std::size_t kInfoBytes = 8;
constexpr std::size_t kInfoExtBytes = 32;
// readSerial accepts a SERIAL reply only if it has at least this many bytes, although it keeps
// just the first 16.
constexpr int kSerialMinBytes = 19;
// handshake returns this when the controller still reports firmware version 0 after the
// boot-loader path, so the link is not made Ready.
constexpr int kHandshakeStillInBoot = 3;

// Little-endian assembly: bytes 01 02 03 04 give 0x04030201.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Keeps connect's nesting depth right on every return path.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    // Refers to connectDepth_, so the guard must not outlive the DeviceLink it was built from.
    int& depth_;
};

}  // namespace

// Only references are stored: the transport, clock and platform must outlive the link.
DeviceLink::DeviceLink(Transport& transport, Clock& clock, Platform& platform)
    : usbLink(transport, clock), transport_(transport), clock_(clock), platform_(platform) {}

// ---------------------------------------------------------------------------------------------
// Byte level

int DeviceLink::sendByte(std::uint8_t b) {
    // With nothing queued the byte is written on its own; otherwise it is appended and the whole
    // queue is flushed, so it cannot overtake bytes queued earlier.
    if (pumping_) return kSendFailed;
    if (txLength == 0) {
        std::size_t written = 0;
        const int r = usbLink.write(&b, 1, &written, kSingleByteTimeoutMs);
        return r == kLinkOk && written == 1 ? 0 : kSendFailed;
    }
    if (queueByte(b) != 0) return kSendFailed;
    return flushQueue() == 0 ? 0 : kSendFailed;
}

int DeviceLink::sendBytes(const std::uint8_t* data, std::size_t n) {
    // Bypasses txQueue, so bytes already queued go out after these unless they were flushed first.
    // Unlike sendByte, this needs linkOpen to be nonzero.
    if (linkOpen == 0 || pumping_) return kSendFailed;
    if (n == 0) return 0;
    if (!data) return kSendFailed;
    for (std::size_t done = 0; done < n;) {
        // Example: 300 bytes go out as 256 bytes with a 612 ms timeout, then 44 bytes with a 188
        // ms timeout.
        const std::size_t chunk = std::min(kSendChunk, n - done);
        std::size_t written = 0;
        const int r = usbLink.write(data + done, chunk, &written,
                                    static_cast<std::uint32_t>(2 * chunk + 100));
        // A short write stops the send. The chunks already written stay written.
        if (r != kLinkOk || written != chunk) return kSendFailed;
        done += chunk;
    }
    return 0;
}

int DeviceLink::sendPair(std::uint8_t a, std::uint8_t b) {
    const std::uint8_t pair[2] = {a, b};
    return sendBytes(pair, 2);
}

// Sends the value least significant byte first, which matches le32 and receiveWord32.
int DeviceLink::sendWord32(std::uint32_t v) {
    const std::uint8_t word[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                  static_cast<std::uint8_t>(v >> 16),
                                  static_cast<std::uint8_t>(v >> 24)};
    return sendBytes(word, 4);
}

int DeviceLink::queueByte(std::uint8_t b) {
    int r = 0;
    // A full queue is flushed before the new byte is stored, so the 1025th byte starts a fresh
    // queue. The byte is queued even if that flush fails, and the flush's result is returned.
    if (txLength >= kTxQueueBytes) r = flushQueue();
    txQueue[txLength++] = b;
    return r;
}

int DeviceLink::queueBytes(const std::uint8_t* data, std::size_t n) {
    int r = 0;
    // A null pointer queues nothing and reports 0. Otherwise the result is that of the last
    // queueByte call.
    if (!data) return 0;
    for (std::size_t i = 0; i < n; ++i) r = queueByte(data[i]);
    return r;
}

int DeviceLink::queueWord16(std::uint16_t v) {
    // Low byte first. Only the second byte's status is returned.
    queueByte(static_cast<std::uint8_t>(v));
    return queueByte(static_cast<std::uint8_t>(v >> 8));
}

int DeviceLink::queueWord32(std::uint32_t v) {
    int r = 0;
    for (int i = 0; i < 4; ++i) r = queueByte(static_cast<std::uint8_t>(v >> (8 * i)));
    return r;
}

int DeviceLink::flushQueue() {
    if (txLength == 0) return 0;
    if (pumping_) {
        // Another exchange is waiting for its reply: this one must not cut into it.
        txLength = 0;
        // Discarding the queue keeps these bytes from reaching the controller later, in the middle
        // of the waiting exchange's reply.
        return kLinkTimeout;
    }
    const std::size_t length = txLength;
    txLength = 0;  // emptied whatever the outcome
    std::size_t written = 0;
    // The timeout grows with the length: a full queue of 1024 bytes gets 2248 ms.
    const int r = usbLink.write(txQueue.data(), length, &written,
                                static_cast<std::uint32_t>(2 * length + 200));
    if (r != kLinkOk) return r;
    // A partial write is reported as kLinkTimeout. The queue is already empty either way.
    return written == length ? 0 : kLinkTimeout;
}

int DeviceLink::waitRead(std::uint8_t* data, std::size_t capacity, std::size_t* got,
                         std::uint32_t timeoutMs) {
    // Without idle, or for waits of 15 ms or less, this is a single read. A wait outside readReply
    // starts the slow-wait clock itself.
    if (!idle || timeoutMs <= kWaitSliceMs) return usbLink.read(data, capacity, got, timeoutMs);
    const std::uint64_t start = clock_.nowMs();
    if (replyDepth_ == 0) exchangeStartMs_ = start;
    for (;;) {
        const std::uint64_t spent = clock_.nowMs() - start;
        if (spent >= timeoutMs) return kLinkTimeout;
        // The wait is read in slices of at most 15 ms: a 40 ms timeout becomes reads of 15, 15 and
        // 10 ms.
        const auto slice =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kWaitSliceMs, timeoutMs - spent));
        const int r = usbLink.read(data, capacity, got, slice);
        if (r != kLinkTimeout || (got && *got > 0)) return r;
        // Between slices the window is kept alive. Cancel ends the wait as a timeout.
        if (pumpWhileWaiting()) return kLinkTimeout;
    }
}

bool DeviceLink::pumpWhileWaiting() {
    // A wait reached from inside idle() or a poll does not pump again.
    if (pumping_) return false;
    // A wait that goes on past a second gets a progress window, so the user sees what the
    // program waits for and can stop it.
    if (!activeProgress && !slowWait_ && clock_.nowMs() - exchangeStartMs_ >= kSlowWaitMs) {
        // openProgress may give no window, in which case the idle() path below is used instead.
        // The window lives until the outermost readReply returns.
        slowWait_ = platform_.openProgress("Controller");
        if (slowWait_) slowWait_->setText("Waiting for the controller...");
    }
    // A progress window's poll replaces idle() for this slice.
    if (activeProgress || slowWait_) return pollProgressCancel();
    pumping_ = true;
    idle();
    pumping_ = false;
    return false;
}

int DeviceLink::receiveByte(std::uint32_t timeoutMs) {
    // Bytes are served from rxBuffer, which is read again only when it is used up, so bytes left
    // over from one frame are consumed by the next receiveByte.
    if (pumping_) return kNoReply;
    if (rxPos >= rxCount) {
        rxPos = rxCount = 0;
        std::size_t got = 0;
        const int r = waitRead(rxBuffer.data(), rxBuffer.size(), &got, timeoutMs);
        if (r != kLinkOk || got == 0) return kNoReply;
        // The clamp keeps rxCount inside rxBuffer even if a larger count is reported.
        rxCount = std::min(got, rxBuffer.size());
    }
    const std::uint8_t b = rxBuffer[rxPos++];
    // The running sum wraps at 256. readReply seeds it with 0xFF before each frame.
    rxChecksum = static_cast<std::uint8_t>(rxChecksum + b);
    return b;
}

int DeviceLink::receiveWord16() {
    const int lo = receiveByte(kFrameByteTimeoutMs);
    if (lo < 0) return lo;
    const int hi = receiveByte(kFrameByteTimeoutMs);
    if (hi < 0) return hi;
    // Example: 0x34 then 0x12 gives 0x1234.
    return lo | hi << 8;
}

std::uint32_t DeviceLink::receiveWord32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int b = receiveByte(kFrameByteTimeoutMs);
        // A failed read gives 0, which looks the same as a received zero word.
        if (b < 0) return 0;
        v |= static_cast<std::uint32_t>(b) << (8 * i);
    }
    return v;
}

int DeviceLink::drainReceived() {
    if (pumping_) return 0;  // the bytes belong to the exchange that is waiting
    // Drops only bytes already buffered and reads nothing from the link, unlike flushReceive.
    rxPos = rxCount = 0;
    return 0;
}

int DeviceLink::flushReceive() {
    if (pumping_) return 0;
    rxPos = rxCount = 0;
    // A controller that keeps streaming must not hold us here: the flush stops after a while,
    // after a bounded amount of data, or on Cancel.
    std::array<std::uint8_t, kFlushPiece> scratch{};
    const std::uint64_t start = clock_.nowMs();
    std::size_t discarded = 0;
    for (;;) {
        std::size_t got = 0;
        // Each read waits 1 ms, and the first empty or failed read ends the flush. The result is
        // the number of bytes discarded.
        const int r = usbLink.read(scratch.data(), scratch.size(), &got, 1);
        if (r != kLinkOk || got == 0) break;
        discarded += got;
        if (discarded >= kFlushByteLimit || clock_.nowMs() - start >= kFlushDeadlineMs) break;
        if (pollProgressCancel()) break;
    }
    return static_cast<int>(std::min<std::size_t>(discarded, std::numeric_limits<int>::max()));
}

bool DeviceLink::pollProgressCancel() {
    // A registered activeProgress takes precedence over the link's own slow-wait window.
    ProgressWindow* progress = activeProgress ? activeProgress : slowWait_.get();
    if (!progress || pumping_) return false;
    // pumping_ is set during the poll so that window events cannot start an exchange.
    pumping_ = true;
    const bool cancel = progress->pollCancel();
    pumping_ = false;
    if (!cancel) return false;
    // The flag stays set until takeCancel reads it.
    cancelled_ = true;
    return true;
}

bool DeviceLink::takeCancel() {
    const bool was = cancelled_;
    cancelled_ = false;
    return was;
}

// Reads the checksum byte of a frame: true when it matches the running sum before it.
int DeviceLink::receiveChecksum() {
    // The expected value is taken before reading, because receiveByte adds the checksum byte
    // itself to the sum. The result is 1 on a match and 0 otherwise.
    const std::uint8_t expected = rxChecksum;
    const int b = receiveByte(kFrameByteTimeoutMs);
    return b >= 0 && static_cast<std::uint8_t>(b) == expected;
}

// A notice frame is a flags byte, a u32, and then either a checksum (flag 0x80 set) or a second
// u32 and a checksum. Only the 0x80 form is acknowledged, with four zero bytes. An unreadable
// flags byte is answered with eight queued zero bytes.
void DeviceLink::handleNotice() {
    const int flags = receiveByte(kFrameByteTimeoutMs);
    if (flags < 0) {
        queueWord32(0);
        queueWord32(0);
        flushQueue();
        return;
    }
    receiveWord32();
    if (flags & 0x80) {
        if (receiveChecksum()) sendWord32(0);
        return;
    }
    receiveWord32();
    receiveChecksum();
}

// Frame: code byte, payload, checksum byte. Example: BYTE1 with value 0x10 sums to 0xFF + 0x01 +
// 0x10, which wraps to 0x10, so the checksum byte must be 0x10.
int DeviceLink::readReply(std::uint8_t* buf, std::size_t capacity, std::uint32_t timeoutMs) {
    if (pumping_) return kNoReply;
    // One wait from the request to the whole reply, busy frames included: the slow-wait
    // progress window goes with the reply.
    if (replyDepth_++ == 0) exchangeStartMs_ = clock_.nowMs();
    struct ReplyScope {
        DeviceLink& link;
        ~ReplyScope() {
            // Runs on every return path, closing the slow-wait window when the outermost readReply
            // ends.
            if (--link.replyDepth_ == 0) link.slowWait_.reset();
        }
    } scope{*this};
    // With a null buffer the payload is still read and checked, but it is stored nowhere.
    if (!buf) capacity = 0;
    // Busy and notice frames restart the wait; they may do so only for a bounded time.
    const std::uint64_t deadline = clock_.nowMs() + std::uint64_t{timeoutMs} + kInterruptDeadlineMs;
    std::uint32_t interrupts = 0;
    for (;;) {
        // The sum is reseeded for every frame, so busy and notice frames do not affect the
        // checksum of the real reply.
        rxChecksum = 0xFF;
        const int c = receiveByte(timeoutMs);
        if (c < 0) return c;
        // An EMPTY reply carries no checksum byte.
        if (c == reply::EMPTY) return 0;
        if (c == reply::BUSY || c == reply::NOTICE) {
            if (c == reply::NOTICE) handleNotice();
            if (pollProgressCancel()) return kNoReply;
            if (++interrupts >= kInterruptFrameLimit || clock_.nowMs() >= deadline) return kNoReply;
            continue;
        }
        if (c >= reply::ERROR_FIRST) {
            for (int i = 0; i < 4; ++i)
                if (receiveByte(kFrameByteTimeoutMs) < 0) return -c;
            // Error frame: four bytes are discarded, and -code is returned only if the checksum
            // matches (253 gives -253). If those bytes never arrive, -code is still returned.
            return receiveChecksum() ? -c : kNoReply;
        }
        std::size_t length = 0;
        switch (c) {
            case reply::BYTE1: length = 1; break;
            case reply::BYTE2: length = 2; break;
            case reply::BYTE4: length = 4; break;
            case reply::COUNTED: {
                const int m = receiveByte(kFrameByteTimeoutMs);
                if (m < 0) return kNoReply;
                // The count byte is one less than the length: m = 7 means 8 bytes, the size of the
                // INFO reply.
                length = static_cast<std::size_t>(m) + 1;
                break;
            }
            case reply::LONG: {
                // A count that never arrives is a missing reply, not an empty one.
                const int n = receiveWord16();
                if (n < 0) return kNoReply;
                // A LONG count of 0 returns at once, with no checksum byte read.
                if (n == 0) return 0;
                length = static_cast<std::size_t>(n);
                break;
            }
            // After an unknown code the frame boundaries are lost, so everything pending is
            // discarded.
            default: flushReceive(); return kBadReplyCode;
        }
        for (std::size_t i = 0; i < length; ++i) {
            const int b = receiveByte(kFrameByteTimeoutMs);
            if (b < 0) return b;
            if (i < capacity) buf[i] = static_cast<std::uint8_t>(b);
        }
        // The full frame length is returned even if it exceeds capacity, so callers compare it
        // with the size they expect.
        return receiveChecksum() ? static_cast<int>(length) : kNoReply;
    }
}

// ---------------------------------------------------------------------------------------------
// Link

int DeviceLink::bringUp(int port) {
    if (!linkUsable()) {
        // Pipes left open under a Reset state are taken as they are.
        if (usbLink.open() != kLinkOk && usbLink.lastError != kLinkAlreadyOpen) {
            linkErrorTextId = kLinkErrorOpen;
            return 1;
        }
    }
    portNumber = port;
    // linkOpen is port + 1, so port 0 gives 1 and any nonzero value means open. The state is
    // LinkOpen, not Ready, until the handshake passes.
    linkOpen = static_cast<std::uint16_t>(port + 1);
    linkState = LinkOpen;
    rxPos = rxCount = 0;
    usbLink.driverReset();
    resync();
    return 0;
}

int DeviceLink::connect(int port) {
    // The port index only numbers the Device Setup list; keep it inside it so that linkOpen
    // never wraps to 0.
    port = std::clamp(port, 0, static_cast<int>(UsbLink::kPortCount) - 1);
    if (connectDepth_ > 0) {
        // Reached again from inside a bring-up (the firmware update waiting for the controller
        // to return): reopen the pipes only; the outer handshake decides whether it is Ready.
        return bringUp(port);
    }
    // While this guard lives, a nested connect made by firmwareUpdate only runs bringUp.
    DepthGuard guard(connectDepth_);
    initTiming();
    usbLink.enumeratePorts();
    // The count recorded here is the one checkDeviceChange compares against.
    usbLink.driverDeviceCount = usbLink.deviceCountFromRegistry();
    if (const int r = bringUp(port); r != 0) return r;
    const int r = handshake();
    if (r != 0) {
        // A failed handshake leaves linkState at LinkOpen and records the error text id.
        linkErrorTextId = kLinkErrorHandshake;
        return r;
    }
    linkState = LinkReady;
    return 0;
}

int DeviceLink::handshake() {
    if (linkOpen == 0) return 1;
    sendPair(cmd::NOP, cmd::NOP);
    waitMs(4);
    flushReceive();
    // PING is answered by a 0 byte. After any other answer, four zero bytes are sent and the
    // buffered bytes dropped before the next try. Running out of tries does not end the handshake.
    for (int attempt = 0; attempt < kPingAttempts; ++attempt) {
        if (sendByte(cmd::PING) != 0) {
            usbLink.driverReset();
            continue;
        }
        if (receiveByte(kSingleByteTimeoutMs) == 0) break;
        sendWord32(0);
        drainReceived();
    }
    sendWord32(0);
    waitMs(5);
    flushReceive();
    if (const int r = sendByte(cmd::INFO); r != 0) return r;

    std::array<std::uint8_t, 128> info{};
    // First try waits 200 ms. If the reply is not 8 bytes, the link is resynced and INFO retried
    // with a 6000 ms wait.
    int n = readReply(info.data(), info.size(), 200);
    if (n != static_cast<int>(kInfoBytes)) {
        resync();
        waitMs(8);
        flushReceive();
        sendByte(cmd::INFO);
        n = readReply(info.data(), info.size(), 6000);
        if (n != static_cast<int>(kInfoBytes)) return 1;
    }
    // Four zero bytes at the start of the INFO reply are taken as the boot loader. The update's
    // result is not checked; probeAppMode and readInfo then decide.
    if (info[0] == 0 && info[1] == 0 && info[2] == 0 && info[3] == 0) {
        if (bootLoaderFound) bootLoaderFound();
        if (firmwareUpdate) firmwareUpdate(1);
        if (const int r = probeAppMode(); r != 0) return r;
        // The probe only sees that a counted block came back, which the boot loader sends as
        // well: ask for the information itself, so a controller still in its boot loader (the
        // update declined, refused or failed) never makes the link Ready.
        if (readInfo() != 0) return 1;
        if (deviceInfo.firmwareVersion == 0) return kHandshakeStillInBoot;
        if (deviceInfo.deviceType != kDeviceType) return 2;
    } else if (info[2] != kDeviceType) {
        return 2;
    }
    // connect has already set ticksPerMs to 1000; this covers a handshake run on its own.
    if (ticksPerMs < 10) initTiming();
    return 0;
}

// Sends zero words and flushes with 50, 30 and 30 ms pauses in between. Returns the byte count
// discarded by the last flush.
int DeviceLink::resync() {
    usbLink.driverResync();
    waitMs(50);
    sendWord32(0);
    flushReceive();
    waitMs(30);
    sendWord32(0);
    waitMs(30);
    return flushReceive();
}

void DeviceLink::closeLink() {
    usbLink.close();
    linkState = LinkClosed;
    usbLink.driverDeviceCount = 0;
    // Zeroing the version makes ensureInfo read INFO again. linkOpen is left as it is.
    deviceInfo.firmwareVersion = 0;
}

int DeviceLink::resetLinkInfo() {
    // Clears the identity and linkOpen. Under LinkReset, bringUp reopens the pipes.
    deviceInfo = DeviceInfo{};
    linkOpen = 0;
    linkState = LinkReset;
    return 0;
}

int DeviceLink::readInfo() {
    flushReceive();
    if (const int r = sendByte(cmd::INFO); r != 0) return r;
    std::array<std::uint8_t, kInfoBytes> raw{};
    if (readReply(raw.data(), raw.size(), 200) != static_cast<int>(kInfoBytes)) {
        deviceInfo.firmwareVersion = 0;
        return 1;
    }
    deviceInfo.firmwareVersion = static_cast<std::uint16_t>(raw[0] | raw[1] << 8);
    deviceInfo.deviceType = raw[2];
    deviceInfo.reserved = raw[3];
    // Bytes 4..7 arrive XOR-scrambled with kInfoFlagsMask, and the stored value is unscrambled.
    deviceInfo.infoFlags = le32(raw.data() + 4) ^ kInfoFlagsMask;
    // A boot loader (version 0) gets no INFO_EXT. Its 32-byte reply is only checked for length,
    // and its content is not kept.
    if (deviceInfo.firmwareVersion == 0) return 0;
    if (const int r = sendPair(cmd::INFO_EXT, 1); r != 0) return r;
    std::array<std::uint8_t, kInfoExtBytes> ext{};
    if (readReply(ext.data(), ext.size(), 6000) != static_cast<int>(kInfoExtBytes)) return 1;
    return 0;
}

int DeviceLink::probeAppMode() {
    if (!linkUsable()) return 1;
    sendByte(cmd::NOP);
    flushReceive();
    sendByte(cmd::INFO);
    // Busy and notice frames may come first, as before any reply: they are taken as readReply
    // takes them, within the same bounds, and the INFO frame follows them.
    const std::uint64_t deadline =
        clock_.nowMs() + std::uint64_t{kFrameByteTimeoutMs} + kInterruptDeadlineMs;
    std::uint32_t interrupts = 0;
    int first = -1;
    for (;;) {
        rxChecksum = 0xFF;
        first = receiveByte(kFrameByteTimeoutMs);
        // Busy and notice frames are skipped. A failed read also ends the loop, with first below
        // 0.
        if (first != reply::BUSY && first != reply::NOTICE) break;
        if (first == reply::NOTICE) handleNotice();
        if (pollProgressCancel() || ++interrupts >= kInterruptFrameLimit ||
            clock_.nowMs() >= deadline) {
            // Setting first to -1 skips the reads below and makes the result 2.
            first = -1;
            break;
        }
    }
    // The raw INFO frame of the application: code 4, count 7, 8 data bytes, checksum.
    for (int i = 1; i < 11 && first >= 0; ++i) {
        if (receiveByte(kFrameByteTimeoutMs) < 0) first = -1;
    }
    if (first < 0) {
        flushReceive();
        return 2;
    }
    // 0 when the first code was COUNTED, 3 for any other code, 2 when a byte was missing, Cancel
    // was pressed or the limits were hit.
    if (first == reply::COUNTED) return 0;
    flushReceive();
    return 3;
}

int DeviceLink::ensureInfo() {
    if (const int r = probeAppMode(); r != 0) return r;
    // INFO is read only while the version is still 0, and readInfo's own result is ignored.
    if (deviceInfo.firmwareVersion == 0) readInfo();
    return 0;
}

int DeviceLink::readSerial(std::uint8_t* out16) {
    if (!out16) return 1;
    // Zeroed first, so every failure below leaves 16 zero bytes.
    std::memset(out16, 0, 16);
    if (!linkUsable()) {
        connect(portNumber);
        if (!linkUsable()) return 1;
    }
    flushReceive();
    sendByte(cmd::SERIAL);
    std::array<std::uint8_t, 32> buf{};
    // A negative readReply result also falls below the minimum and gives -2. The bytes are
    // XOR-scrambled with kSerialMask.
    if (readReply(buf.data(), buf.size(), 200) < kSerialMinBytes) return -2;
    for (std::size_t i = 0; i < 16; ++i) out16[i] = static_cast<std::uint8_t>(buf[i] ^ kSerialMask);
    return 0;
}

int DeviceLink::checkDeviceChange() {
    waitMs(200);  // let the count settle
    const std::uint32_t n = usbLink.deviceCountFromRegistry();
    // A count of 0 closes the link. An unchanged count gives 0, and a new count is stored and
    // returned, clamped to int.
    if (n == 0) {
        closeLink();
        return -1;
    }
    if (n == usbLink.driverDeviceCount) return 0;
    usbLink.driverDeviceCount = n;
    return static_cast<int>(std::min<std::uint32_t>(n, std::numeric_limits<int>::max()));
}

bool DeviceLink::pollDeviceChange() {
    bool changed = transport_.takeDeviceChange();
    const std::uint32_t count = transport_.deviceCount();
    // lastSeenCount_ starts at 0, so the first call with a controller attached reports a change.
    if (count != lastSeenCount_) {
        lastSeenCount_ = count;
        changed = true;
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Timing

void DeviceLink::initTiming() {
    // The clock counts microseconds, far finer than the settling delays need.
    timingEnabled = true;
    ticksPerMs = 1000;
}

void DeviceLink::delayMicroseconds(std::uint32_t us) {
    // Until initTiming runs, delayMicroseconds does nothing.
    if (timingEnabled) clock_.sleepUs(us);
}

// ---------------------------------------------------------------------------------------------

int progressScale(int max) {
    if (max < 32701) return 1;
    // Rounds up: 32701 gives 2 and 100000 gives 4 (25000 per step). long long keeps max + 32699
    // from overflowing int.
    const long long scale = (static_cast<long long>(max) + 32699) / 32700;
    return static_cast<int>(std::max(1LL, scale));
}

std::string formatSerial(const std::uint8_t* s) {
    if (!s) return {};
    char text[48];
    // 16 bytes become 8 hyphen-separated groups of 4 hex digits, 39 characters in all, which fits
    // the 48-byte buffer.
    std::snprintf(text, sizeof text,
                  "%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X", s[0],
                  s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13],
                  s[14], s[15]);
    return text;
}

}  // namespace zf
