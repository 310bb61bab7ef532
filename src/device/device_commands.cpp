// The controller operations the instruments use: supply, pins, inputs, configuration,
// generator, measurements, memory areas and code modules.
#include <algorithm>
#include <array>

#include "device/device_protocol.h"

namespace zf {

namespace {
constexpr std::uint32_t kMaxVccMv = 5000;  // the target supply's ceiling
constexpr std::uint32_t kMinVccMv = 1000;
constexpr std::uint32_t kMaxVpp = 25500;
constexpr std::uint32_t kReplyTimeoutMs = 6000;
constexpr std::uint32_t kReadChunk = 256;
constexpr std::uint32_t kWriteChunk = 512;
constexpr std::uint8_t kInputPort = 6;
constexpr int kPowerPolls = 50;
}  // namespace

// Powering on sets the supply and then polls measurement 1 until it passes three quarters of the
// target, e.g. 3300 mV needs more than 2475. After 50 polls of 10 ms it goes on regardless, and it
// always settles 50 ms at the end. Values of on other than 0 or 1 do nothing but still return 0.
int DeviceLink::setPower(int on, std::uint32_t targetVcc) {
    if (linkOpen == 0) return 1;
    if (on == 1) {
        const std::uint32_t target = targetVcc;
        ensureInfo();
        setConfig(cmd::CONFIG_46, 0xFF);
        setVcc(target);
        waitMs(3);
        for (int i = 0; i < kPowerPolls; ++i) {
            waitMs(10);
            const int v = measure(1);
            // v > 0.75 x target; a failed measurement (negative) never counts as reached.
            if (v > 0 && std::uint64_t(v) * 4 > std::uint64_t(target) * 3) break;
        }
        waitMs(50);
    } else if (on == 0) {
        // The controller is only commanded while the link is ready; received bytes are drained
        // either way.
        if (linkState == LinkReady) {
            setConfig(cmd::CONFIG_48, 0);
            setVcc(0);
            waitMs(1);
            setConfig(cmd::CONFIG_46, 0xFF);
        }
        drainReceived();
    }
    return 0;
}

int DeviceLink::setVcc(std::uint32_t mV) {
    // Switching off leaves lastVcc alone, so a later call with 1 restores the previous voltage.
    if (mV == 0) {
        queueByte(cmd::SET_VCC);
        queueWord16(0);
        flushQueue();
        return 0;
    }
    if (mV == 1) {
        // Repeat the last value; it was limited when it was stored.
        queueByte(cmd::SET_VCC);
        queueWord16(static_cast<std::uint16_t>(std::min(lastVcc, kMaxVccMv)));
        flushQueue();
        waitMs(2);
        return 0;
    }
    std::uint32_t value = mV;
    // Values 2 to 10 are taken as volts, e.g. 3 becomes 3000. Anything from 11 up to 1000 is
    // raised to 1000 mV, and anything above 5000 is cut to 5000.
    if (value <= 10) value *= 1000;  // given in volts
    if (value <= kMinVccMv) value = kMinVccMv;
    // The supply must never be asked for more than the target can take.
    value = std::min(value, kMaxVccMv);
    queueByte(cmd::SET_VCC);
    queueWord16(static_cast<std::uint16_t>(value));
    flushQueue();
    lastVcc = value;
    // The supply needs 1.5 ms to settle before anything else is sent.
    delayMicroseconds(1500);
    return 0;
}

int DeviceLink::setVpp(std::uint32_t v) {
    // 1 repeats the stored value. A failed send clears the stored value, so a later repeat asks
    // for 0.
    if (v == 1) v = lastVpp;
    v = std::min(v, kMaxVpp);
    queueByte(cmd::SET_VPP);
    queueWord16(static_cast<std::uint16_t>(v));
    if (flushQueue() != 0) {
        lastVpp = 0;
        return 1;
    }
    lastVpp = v;
    return 0;
}

int DeviceLink::set10V(int on) {
    sendByte((on & 1) ? cmd::SET_10V_ON : cmd::SET_10V_OFF);
    return 0;
}

// Returns -1 when the link is unusable or the reply is not exactly one byte, -2 for n outside
// 0..3, and kSendFailed when the request cannot be sent. Otherwise it returns the reply byte
// scaled per channel, e.g. 100 on channel 1 gives 2600.
int DeviceLink::measure(int n) {
    if (!linkUsable()) return -1;
    if (n < 0 || n > 3) return -2;
    if (sendByte(static_cast<std::uint8_t>(cmd::MEASURE + n)) != 0) {
        waitMs(1);
        flushReceive();
        return kSendFailed;
    }
    std::array<std::uint8_t, 512> buf{};
    if (readReply(buf.data(), buf.size(), kReplyTimeoutMs) != 1) return -1;
    const int b = buf[0];
    switch (n) {
        case 3: return static_cast<int>(b * 37950.0 / 256.0 * 2.0 / 3.0);
        case 2: return b * 21;
        default: return b * 26;
    }
}

int DeviceLink::setPin(int pin, int level) {
    if (pin < 0 || pin > 0xFF) return kSendFailed;
    const int l = level ? 1 : 0;
    // Pins 0-7 take one byte, (level+5)*8+pin: pin 3 high is 51 and low is 43. Pins 8-15 use
    // level*16+pin+8, so pin 10 high is 34 and low is 18. Higher pins send a command followed by
    // the pin number.
    if (pin < 8) return sendByte(static_cast<std::uint8_t>((l + 5) * 8 + pin));
    if (pin < 16) return sendByte(static_cast<std::uint8_t>(l * 16 + pin + 8));
    return sendPair(static_cast<std::uint8_t>(cmd::PIN_EXT_LOW + l),
                    static_cast<std::uint8_t>(pin));
}

int DeviceLink::readPin(int pin) {
    if (pin < 0 || pin > 0xFF) return kSendFailed;
    if (pin < 8) {
        // Pins 0-7 come from one read of input port 6, one bit per pin. Higher pins are read one
        // by one, and the received byte is returned as it is.
        if (const int r = sendPair(cmd::READ_PORT, kInputPort); r != 0) return r;
        const int b = receiveByte(400);
        if (b < 0) return b;  // a failure is never a pin level
        return (b >> pin) & 1;
    }
    if (const int r = sendPair(cmd::READ_PIN, static_cast<std::uint8_t>(pin)); r != 0) return r;
    return receiveByte(400);
}

int DeviceLink::readInputs() {
    if (const int r = sendPair(cmd::READ_PORT, kInputPort); r != 0) return r;
    return receiveByte(400);
}

int DeviceLink::setConfig(std::uint8_t code, std::uint8_t value) { return sendPair(code, value); }

int DeviceLink::setGenerator(std::uint32_t value) {
    queueByte(cmd::GENERATOR);
    queueWord32(value);
    return flushQueue();
}

int DeviceLink::readMemory(std::uint8_t area, std::uint32_t address, std::uint32_t length,
                           std::uint8_t* dst) {
    if (length == 0) return 0;
    if (!dst) return 1;
    for (std::uint32_t done = 0; done < length;) {
        // Requests go in 256-byte chunks, e.g. 600 bytes as 256, 256 and 88, each with its own
        // address.
        const std::uint32_t chunk = std::min(kReadChunk, length - done);
        queueByte(cmd::MEM_READ);
        queueByte(area);
        queueWord32(address + done);
        queueWord32(chunk);
        if (flushQueue() != 0) return 1;
        std::uint32_t got = 0;
        int r = 0;
        while (got < chunk) {
            // Each reply gets only the room left in this chunk.
            r = readReply(dst + done + got, chunk - got, kReplyTimeoutMs);
            // An empty reply would never fill the chunk; one that brings more than the room
            // left does not belong to it.
            if (r <= 0 || static_cast<std::uint32_t>(r) > chunk - got) break;
            got += static_cast<std::uint32_t>(r);
        }
        // A short chunk returns the last negative read result, or kNoReply when replies stopped or
        // overran. Bytes already read into dst stay there.
        if (got != chunk) return r < 0 ? r : kNoReply;
        done += chunk;
    }
    return 0;
}

int DeviceLink::writeMemory(std::uint8_t area, std::uint32_t address, std::uint32_t length,
                            const std::uint8_t* src) {
    if (length == 0) return 0;
    if (!src) return 1;
    for (std::uint32_t done = 0; done < length;) {
        // Writes go in 512-byte chunks. Each chunk must be answered by a reply with no payload
        // before the next one is sent.
        const std::uint32_t chunk = std::min(kWriteChunk, length - done);
        queueByte(cmd::MEM_WRITE);
        queueByte(area);
        queueWord32(address + done);
        queueWord32(chunk);
        queueBytes(src + done, chunk);
        if (const int r = flushQueue(); r != 0) return r;
        if (const int r = readReply(nullptr, 0, kReplyTimeoutMs); r != 0) return r;
        done += chunk;
    }
    return 0;
}

int DeviceLink::downloadModule(const std::uint8_t* module, std::size_t size) {
    if (!module || size < kModuleHeaderBytes) return 1;
    if (module[0] != 'D' || module[1] != 'L') return 2;
    // The payload length is little-endian in header bytes 2 and 3 and must lie within the module
    // limits.
    const std::size_t payload = std::size_t{module[2]} | std::size_t{module[3]} << 8;
    if (payload < kModuleMinPayload || payload > kModuleMaxPayload) return 3;
    // The header's length must not promise more than the module holds.
    if (size - kModuleHeaderBytes < payload) return 3;
    // Received bytes are cleared before the header goes out, and again if sending it fails.
    flushReceive();
    queueByte(cmd::MODULE);
    queueBytes(module, kModuleHeaderBytes);
    if (const int r = flushQueue(); r != 0) {
        flushReceive();
        return r;
    }
    // The payload follows the header straight from the module, bypassing the command queue; its
    // send result is the method's result.
    return sendBytes(module + kModuleHeaderBytes, payload);
}

}  // namespace zf
