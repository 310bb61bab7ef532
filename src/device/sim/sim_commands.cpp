// The controller's command set: an incremental parser (commands may arrive split over several
// writes, or several in one write) and the handlers.
#include <algorithm>
#include <cstring>
#include <random>

#include "device/sim/sim_controller.h"

namespace zf {

namespace {

// Marker that argumentLength returns for a code the parser does not accept; SIZE_MAX can never be
// a real argument count.
constexpr std::size_t kUnknown = SIZE_MAX;
// Logic and scope recordings longer than this tell the host every so often that they are busy.
constexpr std::uint64_t kBusyEveryMs = 500;
// One "no trigger yet" answer covers this much waiting on the controller.
constexpr std::uint64_t kTriggerWindowMs = 100;
// MEM_READ data comes back in frames of at most this many bytes.
constexpr std::size_t kMemFrame = 128;

// Little-endian: the bytes 0x78 0x56 0x34 0x12 from `at` give 0x12345678. The caller must make
// sure four bytes exist from `at`; feed reads header fields only once cmd_ has reached the fixed
// header length.
std::uint32_t word32(const std::vector<std::uint8_t>& c, std::size_t at) {
    return static_cast<std::uint32_t>(c[at]) | (static_cast<std::uint32_t>(c[at + 1]) << 8) |
           (static_cast<std::uint32_t>(c[at + 2]) << 16) |
           (static_cast<std::uint32_t>(c[at + 3]) << 24);
}

std::uint16_t word16(const std::vector<std::uint8_t>& c, std::size_t at) {
    return static_cast<std::uint16_t>(c[at] | (c[at + 1] << 8));
}

// The time of sample i is worked out from its index each time, so rounding never accumulates. At
// rate 3, sample 1 falls at 333333333 ns and sample 2 at 666666666 ns.
std::uint64_t sampleTimeNs(std::uint64_t i, std::uint32_t rate) {
    return i * 1000000000ull / rate;
}

// Rounds up to whole milliseconds: 1 ns gives 1 ms, 1000000 ns gives 1 ms, and 1000001 ns gives 2
// ms.
std::uint64_t ceilMs(std::uint64_t ns) { return (ns + 999999) / 1000000; }

}  // namespace

// Drops any half-received command and boot-block bytes, and the next byte is read as a command
// code.
void SimController::resetParser() {
    mode_ = Mode::Command;
    cmd_.clear();
    need_ = 0;
    bootBlockBytes_.clear();
}

// Counts the bytes that follow the code. For 0x9D and 0xA1 this is only the header; feed lengthens
// the command once the header has arrived.
std::size_t SimController::argumentLength(std::uint8_t code) const {
    if (inBootLoader()) {
        // The boot loader knows only these; everything else is dropped byte by byte.
        switch (code) {
        case 0x00: case 0x01: case 0x02: case 0x05: return 0;
        case 0x03: return 16;
        default: return kUnknown;
        }
    }
    switch (code) {
    case 0x00: case 0x01: case 0x02: case 0x05: case 0x4E: case 0x4F: case 0x69: return 0;
    case 0x03: return 16;
    case 0x07: case 0x38: case 0x39: case 0x3C: case 0x40:
    case 0x44: case 0x45: case 0x46: case 0x48: return 1;
    case 0x47: case 0x4A: return 2;
    case 0x96: return 4;
    case 0x9D: return 44;
    case 0xA0: case 0xA1: return 9;
    case 0xA3: return 12;
    case 0xA5: return 10;
    default: break;
    }
    // These ranges are the pin set and clear codes and the four measurements that execute decodes
    // from the code itself.
    if ((code >= 0x10 && code <= 0x17) || (code >= 0x20 && code <= 0x37) ||
        (code >= 0x50 && code <= 0x53))
        return 0;
    return kUnknown;
}

// Takes one byte at a time. An empty cmd_ means the byte starts a new command, and need_ holds the
// full length that the command must reach before it runs.
void SimController::feed(std::uint8_t b) {
    if (mode_ == Mode::BootBlocks) {
        bootByte(b);
        return;
    }
    // Exactly four bytes form the guard word. The mode returns to Command before flasherGuard
    // runs, so that handler may switch the mode again.
    if (mode_ == Mode::FlasherGuard) {
        cmd_.push_back(b);
        if (cmd_.size() == 4) {
            const std::uint32_t guard = word32(cmd_, 0);
            cmd_.clear();
            mode_ = Mode::Command;
            flasherGuard(guard);
        }
        return;
    }
    // Only a zero byte at a command boundary counts towards the answer. The same byte is still
    // parsed below as command 0x00, which does nothing.
    if (cmd_.empty()) {
        // Zero bytes right after a notice that asked for it are the host's answer.
        if (b == 0 && noticeAnswerBytes_ > 0 && --noticeAnswerBytes_ == 0) ++noticesAnswered_;
        const std::size_t args = argumentLength(b);
        // An unknown byte is logged on its own and taken as a whole command, so the next byte
        // starts afresh. The boot loader stays silent about it.
        if (args == kUnknown) {
            logCommand({b});
            if (!inBootLoader()) replyError(kSimErrUnknownCommand, b, startTimeMs());
            return;
        }
        need_ = 1 + args;
    }
    cmd_.push_back(b);
    // The need_ == 45 test makes this run once: after need_ grows, the condition no longer holds.
    // A header length of 100 gives need_ 145. A refusal is a bare 0x01 when the header does not
    // start with "DL", or 0x02 when the length lies outside 20..65000.
    if (cmd_[0] == 0x9D && cmd_.size() == 45 && need_ == 45) {
        // The module header tells how much payload follows.
        const std::uint16_t len = word16(cmd_, 3);
        std::uint8_t refuse = 0;
        if (cmd_[1] != 'D' || cmd_[2] != 'L') refuse = 0x01;
        else if (len < 20 || len > 65000) refuse = 0x02;
        if (refuse != 0) {
            logCommand(cmd_);
            cmd_.clear();
            pushBare({refuse}, startTimeMs());
            return;
        }
        need_ = 45 + len;
    }
    // The 10-byte header is the code, an area byte, a 32-bit address and a 32-bit length at offset
    // 6; the data bytes follow it.
    if (cmd_[0] == 0xA1 && cmd_.size() == 10 && need_ == 10) {
        const std::uint32_t len = word32(cmd_, 6);
        if (len > kSimMaxWrite) {
            // More than the controller can buffer: refused before any data is taken.
            logCommand(cmd_);
            cmd_.clear();
            replyError(kSimErrBadCount, len, startTimeMs());
            return;
        }
        need_ = 10 + len;
    }
    // Swapping empties cmd_ before the handler runs, so the next byte fed starts a new command.
    if (cmd_.size() < need_) return;
    std::vector<std::uint8_t> c;
    c.swap(cmd_);
    need_ = 0;
    logCommand(c);
    if (inBootLoader()) executeBoot(c);
    else execute(c);
}

// Only codes that argumentLength accepts in the boot loader reach this point; any other accepted
// code is ignored here without a reply.
void SimController::executeBoot(const std::vector<std::uint8_t>& c) {
    const std::uint64_t at = startTimeMs();
    switch (c[0]) {
    case 0x01: {
        // In the boot loader the first four bytes are zero and the frame is a long block.
        std::uint8_t info[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        putInfoFlags(info);
        replyLongBlock(info, sizeof info, at);
        break;
    }
    // The serial number answers exactly as it does in the application.
    case 0x02: execute(c); break;
    case 0x03: bootUpdateStart(c); break;
    case 0x05: pushBare({0}, at); break;
    default: break;
    }
}

void SimController::execute(const std::vector<std::uint8_t>& c) {
    const std::uint8_t code = c[0];
    const std::uint64_t at = startTimeMs();
    if (code >= 0x10 && code <= 0x17) { pins_[code - 0x08] = false; return; }
    if (code >= 0x20 && code <= 0x27) { pins_[code - 0x18] = true; return; }
    if (code >= 0x28 && code <= 0x2F) { pins_[code - 0x28] = false; return; }
    if (code >= 0x30 && code <= 0x37) { pins_[code - 0x30] = true; return; }
    if (code >= 0x50 && code <= 0x53) { measure(code - 0x50); return; }
    switch (code) {
    case 0x00: break;
    case 0x01: replyInfo(at); break;
    case 0x02: replySerial(at); break;
    case 0x03: replyError(kSimErrUnknownCommand, code, at); break;  // only the boot loader
    case 0x05: pushBare({0}, at); break;
    case 0x07: replyExtendedInfo(c[1], at); break;
    // 0x38 clears and 0x39 sets the pin named in the argument; a pin number out of range is
    // ignored without a reply.
    case 0x38:
    case 0x39:
        if (c[1] < pins_.size()) pins_[c[1]] = (code & 1) != 0;
        break;
    case 0x3C: replyPinLevel(c[1], at); break;
    case 0x40:
        // Port 6 is the input port; the others are not readable and read as 0.
        pushBare({c[1] == 6 ? inputsAt(at * 1000000ull) : std::uint8_t{0}}, at);
        break;
    case 0x44: config_[0] = c[1]; break;
    case 0x45: config_[1] = c[1]; break;
    case 0x46: config_[2] = c[1]; break;
    case 0x48: config_[3] = c[1]; break;
    case 0x47: setTargetVcc(word16(c, 1)); break;
    case 0x4A: vpp_ = std::min<std::uint16_t>(word16(c, 1), 25500); break;
    case 0x4E: tenVolts_ = false; break;
    case 0x4F: tenVolts_ = true; break;
    case 0x69: flasherArmed_ = true; break;
    // The generator phase is counted from the moment the frequency is set.
    case 0x96:
        generatorHz_ = word32(c, 1);
        generatorStartNs_ = nowNs();
        break;
    case 0x9D: moduleReceived(c); break;
    case 0xA0: memRead(c); break;
    case 0xA1: memWrite(c); break;
    case 0xA3: recordLogic(c); break;
    case 0xA5: recordScope(c); break;
    default: replyError(kSimErrUnknownCommand, code, at); break;
    }
}

// The flags word is XORed with the mask and stored little-endian in bytes 4..7.
void SimController::putInfoFlags(std::uint8_t* info) const {
    const std::uint32_t flags = infoFlags_ ^ secrets_.infoFlagsMask;
    for (int i = 0; i < 4; ++i) info[4 + i] = static_cast<std::uint8_t>(flags >> (8 * i));
}

void SimController::replyInfo(std::uint64_t at) {
    // Bytes 0..1 hold the firmware version little-endian, followed by 21 and 0x01; putInfoFlags
    // fills bytes 4..7.
    std::uint8_t info[8] = {static_cast<std::uint8_t>(firmwareVersion_ & 0xFF),
                            static_cast<std::uint8_t>(firmwareVersion_ >> 8), 21, 0x01};
    putInfoFlags(info);
    replyData(info, sizeof info, at);
}

void SimController::replySerial(std::uint64_t at) {
    std::uint8_t s[24] = {};
    // The 16 serial bytes are XORed with the mask. Bytes 16..22 hold the fixed text, and byte 23
    // stays zero.
    for (std::size_t i = 0; i < 16; ++i) s[i] = serial_[i] ^ secrets_.serialMask;
    std::memcpy(s + 16, "ZF21SIM", 7);
    replyData(s, sizeof s, at);
}

void SimController::replyExtendedInfo(std::uint8_t page, std::uint64_t at) {
    // Only page 1 exists; any other page is answered with an error that carries the page number.
    if (page != 1) {
        replyError(kSimErrBadArgument, page, at);
        return;
    }
    std::uint8_t ext[32] = {};
    // The 26 text bytes leave bytes 26..27 zero; bytes 28..29 take the version and the rest stay
    // zero.
    std::memcpy(ext, "Zefar simulated controller", 26);
    ext[28] = static_cast<std::uint8_t>(firmwareVersion_ & 0xFF);
    ext[29] = static_cast<std::uint8_t>(firmwareVersion_ >> 8);
    replyData(ext, sizeof ext, at);
}

void SimController::replyPinLevel(std::uint8_t pin, std::uint64_t at) {
    std::uint8_t level = 0;
    // Pins 0..7 read the scenario inputs at reply time. Higher pins read the driven pin state, and
    // numbers beyond pins_ read 0.
    if (pin < 8)
        level = static_cast<std::uint8_t>((inputsAt(at * 1000000ull) >> pin) & 1);
    else if (pin < pins_.size())
        level = pins_[pin] ? 1 : 0;
    pushBare({level}, at);
}

void SimController::setTargetVcc(std::uint16_t asked) {
    // The regulator never goes above 5 V, whatever it is asked; the same value again leaves the
    // settled supply alone.
    const auto mv = std::min<std::uint16_t>(asked, 5000);
    // The change time moves only when the value changes, so sending the same voltage again does
    // not restart the ramp.
    if (mv != vccMv_) vccSetAtMs_ = clock_.nowMs();
    vccMv_ = mv;
}

void SimController::measure(int n) {
    const std::uint64_t now = clock_.nowMs();
    // The target supply settles within 20 ms of a change.
    const double ramp = std::min(1.0, static_cast<double>(now - std::min(now, vccSetAtMs_)) / 20.0);
    const double vcc = vccMv_ * ramp;
    double value = 0;
    switch (n) {
    case 0: value = 5000.0 / 26.0; break;           // USB supply
    case 1: value = vcc / 26.0; break;              // target supply
    case 2: value = vcc / 2.0 / 21.0; break;        // Z8: a divider at half the target supply
    default: {
        const double mv = vpp_ != 0 ? vpp_ : (tenVolts_ ? 10000.0 : 0.0);
        // Measurement 3 uses vpp_ when it is set, otherwise 10 V when tenVolts_ is on. One count
        // is about 98.8 mV, so 10000 mV reads 101.
        value = mv / (37950.0 / 256.0 * 2.0 / 3.0);
        break;
    }
    }
    // The value is clamped to the byte range before the cast, which then drops the fraction.
    const auto b = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
    replyData(&b, 1, startTimeMs());
}

void SimController::recordLogic(const std::vector<std::uint8_t>& c) {
    const std::uint64_t start = startTimeMs();
    // Bytes 1, 2 and 4 must be 0x00, 0xFF and 0x00. The error carries bytes 1..4 as one word.
    if (c[1] != 0x00 || c[2] != 0xFF || c[4] != 0x00) {
        replyError(kSimErrBadArgument, word32(c, 1), start);
        return;
    }
    const bool trigger = c[3] != 0;
    const std::uint32_t rate = word32(c, 5);
    const std::uint32_t count = word32(c, 9);
    if (!recordingArgsOk(rate, count, start)) return;
    std::uint64_t t0 = start * 1000000ull;
    if (trigger) {
        // With triggerMisses_ at 2, the first two triggered recordings answer "no trigger" and the
        // third records. It then resets the count, so the next two miss again.
        bool miss = hasFault(SimFault::NoTrigger);
        if (!miss && triggerMissed_ < triggerMisses_) {
            ++triggerMissed_;
            miss = true;
        }
        const std::uint64_t change = miss ? Scenario::kNever : scenario_->nextChangeAfter(t0);
        if (change == Scenario::kNever) {
            replyNoTrigger(start);
            return;
        }
        triggerMissed_ = 0;
        // One sample before the change, so the first sample shows the level before it.
        const std::uint64_t pre = sampleTimeNs(1, rate);
        t0 = change > pre ? change - pre : 0;
    }
    std::vector<std::uint8_t> samples(count);
    // Delivered newest first.
    for (std::uint32_t i = 0; i < count; ++i)
        samples[count - 1 - i] = inputsAt(t0 + sampleTimeNs(i, rate));
    // The end of the last sample decides when the reply becomes ready.
    replyRecording(samples, start, t0 + sampleTimeNs(count, rate));
}

bool SimController::recordingArgsOk(std::uint32_t rate, std::uint32_t count,
                                    std::uint64_t startMs) {
    // A rate of 0 would divide by zero in sampleTimeNs.
    if (rate == 0) {
        replyError(kSimErrBadRate, rate, startMs);
        return false;
    }
    if (count > 0xFFFF) {
        replyError(kSimErrBadCount, count, startMs);
        return false;
    }
    return true;
}

void SimController::replyNoTrigger(std::uint64_t startMs) {
    // The controller counts as busy for the whole window that the "no trigger" answer stands for.
    busyUntilMs_ = startMs + kTriggerWindowMs;
    replyError(kSimErrNoTrigger, 0, busyUntilMs_);
}

void SimController::replyRecording(const std::vector<std::uint8_t>& samples, std::uint64_t startMs,
                                   std::uint64_t endNs) {
    // The reply is never earlier than the start. A start at 100 ms and an end at 250300000 ns give
    // ready at 251 ms.
    const std::uint64_t ready = std::max(startMs, ceilMs(endNs));
    busyMeanwhile(startMs, ready);
    busyUntilMs_ = ready;
    replyData(samples.data(), samples.size(), ready);
}

void SimController::busyMeanwhile(std::uint64_t startMs, std::uint64_t readyMs) {
    // At most a thousand busy frames, however slow the recording.
    const std::uint64_t gap = std::max(kBusyEveryMs, (readyMs - startMs) / 1000 + 1);
    for (std::uint64_t k = startMs + gap; k < readyMs; k += gap) pushBusy(k);
}

// A random phase in [0, 1 s) is built from two 32-bit draws.
std::uint64_t SimController::freeRunningScopePhaseNs() {
    std::random_device seed;
    return (std::uint64_t{seed()} << 32 | seed()) % 1000000000ull;
}

void SimController::recordScope(const std::vector<std::uint8_t>& c) {
    const std::uint64_t start = startTimeMs();
    const std::uint8_t edge = c[1];
    // A level of 0 stands for the midpoint, 128.
    const std::uint8_t level = c[2] != 0 ? c[2] : 128;
    const std::uint32_t count = word32(c, 3);
    const std::uint32_t rate = word32(c, 7);
    if (!recordingArgsOk(rate, count, start)) return;
    std::uint64_t t0 = start * 1000000ull;
    // Edge 2 looks for a rising crossing and edge 1 for a falling one; any other value records at
    // once without a trigger.
    if (edge == 1 || edge == 2) {
        // Look for the crossing of the level in the asked direction; keep one sample before it.
        bool found = false;
        std::uint8_t prev = analogAt(t0);
        // The search covers about two seconds of samples (2 * rate + 2), but never more than a
        // million.
        const std::uint64_t limit = std::min<std::uint64_t>(1000000, 2ull * rate + 2);
        for (std::uint64_t i = 1; i < limit; ++i) {
            const std::uint8_t cur = analogAt(t0 + sampleTimeNs(i, rate));
            const bool hit = edge == 2 ? (prev < level && cur >= level)
                                       : (prev >= level && cur < level);
            if (hit) {
                t0 += sampleTimeNs(i - 1, rate);
                found = true;
                break;
            }
            prev = cur;
        }
        if (!found) {
            replyNoTrigger(start);
            return;
        }
    }
    std::vector<std::uint8_t> samples(count);
    // Scope samples come oldest first, the reverse of the logic recording.
    for (std::uint32_t i = 0; i < count; ++i) samples[i] = analogAt(t0 + sampleTimeNs(i, rate));
    replyRecording(samples, start, t0 + sampleTimeNs(count, rate));
}

void SimController::memRead(const std::vector<std::uint8_t>& c) {
    const std::uint64_t at = startTimeMs();
    const std::vector<std::uint8_t>* m = memoryArea(c[1]);
    const std::uint32_t addr = word32(c, 2);
    const std::uint32_t len = word32(c, 6);
    // Testing addr > size first keeps size - addr from wrapping, so a huge addr or len cannot pass
    // the check.
    if (m == nullptr || addr > m->size() || len > m->size() - addr) {
        replyError(kSimErrBadMemory, addr, at);
        return;
    }
    // A zero length still gets an answer: one empty reply instead of no frames.
    if (len == 0) {
        replyEmpty(at);
        return;
    }
    // A length of 300 is sent as frames of 128, 128 and 44 bytes, all stamped with the same time.
    for (std::size_t off = 0; off < len; off += kMemFrame)
        replyData(m->data() + addr + off, std::min<std::size_t>(kMemFrame, len - off), at);
}

void SimController::memWrite(const std::vector<std::uint8_t>& c) {
    const std::uint64_t at = startTimeMs();
    std::vector<std::uint8_t>* m = memoryArea(c[1]);
    const std::uint32_t addr = word32(c, 2);
    const std::uint32_t len = word32(c, 6);
    // The payload must be exactly len bytes long. A refused area of 0 turns the refusal check off.
    if (m == nullptr || addr > m->size() || len > m->size() - addr || c.size() != 10u + len ||
        (refusedWriteArea_ != 0 && c[1] == refusedWriteArea_ && addr == refusedWriteAddress_)) {
        replyError(kSimErrBadMemory, addr, at);
        return;
    }
    // The payload follows the 10-byte header.
    std::copy(c.begin() + 10, c.end(), m->begin() + addr);
    replyEmpty(at);
}

}  // namespace zf
