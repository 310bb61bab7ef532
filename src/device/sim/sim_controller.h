#pragma once
// The simulated controller: the controller's side of the whole command set behind the
// Transport seam. Requests are parsed here with code of its own (never the host's), replies are
// framed and checksummed here, and all timing runs on the given Clock, so tests never sleep.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/clock.h"
#include "device/device_constants.h"
#include "device/sim/scenarios.h"
#include "device/transport.h"

namespace zf {

// Faults the simulator can be told to show; several may be on at once.
enum class SimFault : std::uint32_t {
    ShortReply = 1u << 0,         // framed replies lose their second half (checksum included)
    BadChecksum = 1u << 1,        // framed replies carry a wrong checksum byte
    Silence = 1u << 2,            // the controller takes requests and answers nothing
    BusyFrames = 1u << 3,         // a few busy frames (code 9) before every framed reply
    BusyStorm = 1u << 4,          // only busy frames while a framed reply is due, forever
    Notices = 1u << 5,            // a notice frame (code 8) before every framed reply
    Unplug = 1u << 6,             // controller gone: no ports, open fails, pipes fail
    NoTrigger = 1u << 7,          // a triggered logic recording never triggers (error 253)
    RefuseUpdateBlock = 1u << 8,  // the boot loader refuses one image block
};

// Values the controller's firmware shares with the host program: by default the ones our
// firmware uses. Tests may change them to see the host refuse a foreign controller.
struct SimSecrets {
    std::uint32_t infoFlagsMask = kInfoFlagsMask;  // XORed over the INFO flags word
    std::uint8_t serialMask = kSerialMask;         // XORed over each serial number byte
    std::uint32_t guardA = kBootGuard;             // after BOOT_UPDATE
    std::uint32_t guardB = kFlasherGuard;          // to the started flasher
    std::uint16_t flasherAck = kFlasherAck;        // the flasher's "started" word
};

// Controller error codes this simulator uses besides 253 (no trigger yet).
inline constexpr std::uint8_t kSimErrBadArgument = 0xE0;
inline constexpr std::uint8_t kSimErrBadCount = 0xE1;
inline constexpr std::uint8_t kSimErrBadRate = 0xE2;
inline constexpr std::uint8_t kSimErrBadMemory = 0xE4;
inline constexpr std::uint8_t kSimErrNoTrigger = 0xFD;
inline constexpr std::uint8_t kSimErrUnknownCommand = 0xFE;

// Boot loader and flasher status bytes.
inline constexpr std::uint8_t kSimBootBadGuard = 0x01;
inline constexpr std::uint8_t kSimBootBadSize = 0x02;
inline constexpr std::uint8_t kSimBootBadImage = 0x03;
inline constexpr std::uint8_t kSimBootBadTrailer = 0x0C;

// System code of a pipe whose controller has gone (unplugged or re-enumerating).
inline constexpr int kSimDeviceGone = 1167;

// Memory areas: 1 stages a firmware image, 3 holds the emulator record and module.
inline constexpr std::size_t kSimArea1Size = 2048 + 960 * 256;
inline constexpr std::size_t kSimArea3Size = 512 + 44 + 65000;
// Longest MEM_WRITE the controller buffers.
inline constexpr std::uint32_t kSimMaxWrite = 65536;

// One complete command as the controller parsed it: the code byte and its arguments.
struct SimCommand {
    std::vector<std::uint8_t> bytes;
};

class SimController : public Transport {
public:
    SimController(Clock& clock, std::unique_ptr<Scenario> scenario);
    ~SimController() override;
    SimController(const SimController&) = delete;
    SimController& operator=(const SimController&) = delete;

    // Transport.
    std::vector<std::string> enumeratePorts() override;
    int open() override;
    void close() override;
    bool isOpen() const override { return open_; }
    int write(const std::uint8_t* data, std::size_t length, std::size_t* written,
              std::uint32_t timeoutMs) override;
    int read(std::uint8_t* data, std::size_t capacity, std::size_t* got,
             std::uint32_t timeoutMs) override;
    int driverSelect(std::uint8_t value) override;
    int driverReset() override;
    int driverResync() override;
    std::uint32_t deviceCount() override;

    // Identity. Firmware version 0 means the controller sits in its boot loader.
    void setFirmwareVersion(std::uint16_t version) { firmwareVersion_ = version; }
    std::uint16_t firmwareVersion() const { return firmwareVersion_; }
    bool inBootLoader() const { return firmwareVersion_ == 0; }
    void setInfoFlags(std::uint32_t flags) { infoFlags_ = flags; }  // bit 4: updates allowed
    void setSerial(const std::array<std::uint8_t, 16>& serial) { serial_ = serial; }
    void setSecrets(const SimSecrets& s) { secrets_ = s; }
    const SimSecrets& secrets() const { return secrets_; }

    void setScenario(std::unique_ptr<Scenario> scenario);
    const Scenario& scenario() const { return *scenario_; }

    // Faults.
    void setFault(SimFault fault, bool on = true);
    void clearFaults();
    bool hasFault(SimFault fault) const;
    // Triggered recordings answer "no trigger yet" this many times before they trigger.
    void setTriggerMisses(int n) { triggerMisses_ = n < 0 ? 0 : n; }
    // With RefuseUpdateBlock, block `index` of a boot-loader transfer is answered with status.
    // The controller is unplugged once the host has read this many bytes from it: the read
    // that reaches the count ends there, and every pipe fails afterwards. 0: unplugged now.
    void setUnplugAfterBytes(std::uint64_t n) {
        unplugAfterBytes_ = n;
        unplugArmed_ = true;
        bytesDelivered_ = 0;
        if (n == 0) setFault(SimFault::Unplug);
    }
    void setRefusedBlock(std::uint32_t index, std::uint8_t status) {
        refusedBlock_ = index;
        refusedStatus_ = status == 0 ? 0x05 : status;
    }
    // How long the controller stays off the bus after an update.
    void setReenumerationMs(std::uint32_t ms) { reenumerationMs_ = ms; }
    // A MEM_WRITE whose data starts at this address of this area is refused (kSimErrBadMemory)
    // and stores nothing; area 0 turns it off.
    void setRefusedWrite(std::uint8_t area, std::uint32_t address) {
        refusedWriteArea_ = area;
        refusedWriteAddress_ = address;
    }
    // Image blocks must carry the trailer of simFirmwareTrailer (on by default).
    void setCheckTrailers(bool on) { checkTrailers_ = on; }
    // The version the firmware programmed through the boot loader reports once it runs. The
    // boot loader is given no descriptor, so it cannot read the version word itself; the real
    // controller finds it inside the firmware code.
    void setBootImageVersion(std::uint16_t version) { bootImageVersion_ = version ? version : 1; }

    // The scope input: a sine or a triangle between 28 and 228 counts (700 Hz sine at first).
    enum class Waveform { Sine, Triangle };
    void setScopeWaveform(Waveform w, std::uint32_t hz) {
        waveform_ = w;
        waveHz_ = hz == 0 ? 1 : hz;
    }
    std::uint8_t analogAt(std::uint64_t tNs) const;
    // Where the scope input's wave stands at time 0. Each simulator starts at a phase of its
    // own, as a real signal runs freely against the moment a program starts, so free-running
    // recordings of two runs differ; tests set it to repeat a trace.
    void setScopePhaseNs(std::uint64_t ns) { scopePhaseNs_ = ns; }

    // Inputs as the controller sees them: scenario, output pins (wired-AND, loop-back) and the
    // generator's clock on C8.
    std::uint8_t inputsAt(std::uint64_t tNs) const;
    std::uint64_t nowNs() const { return clock_.nowMs() * 1000000ull; }

    // What the host has set.
    std::uint16_t vccMillivolts() const { return vccMv_; }
    std::uint16_t vppValue() const { return vpp_; }
    bool tenVolts() const { return tenVolts_; }
    std::uint32_t generatorHz() const { return generatorHz_; }
    bool pinLevel(int pin) const { return pin >= 0 && pin < 18 && pins_[pin]; }
    std::uint8_t configValue(std::uint8_t code) const;
    // A memory area (1 or 3), or nullptr.
    const std::vector<std::uint8_t>* memoryArea(int area) const;
    std::vector<std::uint8_t>* memoryArea(int area);

    // Every command parsed (newest last; the oldest are dropped beyond 4096).
    const std::deque<SimCommand>& commandLog() const { return log_; }
    void clearCommandLog() { log_.clear(); }
    // Notices that asked for an answer and got their four zero bytes.
    int noticesAnswered() const { return noticesAnswered_; }
    int noticesSent() const { return noticesSent_; }
    int modulesAccepted() const { return modulesAccepted_; }
    int updatesCompleted() const { return updatesCompleted_; }
    // Bytes waiting for the host.
    std::size_t pendingBytes() const;

private:
    struct Segment {
        std::uint64_t readyAtMs;
        std::vector<std::uint8_t> bytes;
        std::size_t pos = 0;
        bool framed = false;  // a framed reply (busy storms hold these back)
    };
    enum class Mode { Command, BootBlocks, FlasherGuard };

    // sim_controller.cpp: pipes, timing, framing, faults.
    bool gone();
    bool stale() const { return !open_ || openEpoch_ != deviceEpoch_; }
    void applyPendingReboot();
    void scheduleReboot(std::uint16_t newVersion);
    std::uint64_t startTimeMs();
    void pushFrame(std::vector<std::uint8_t> frame, std::uint64_t readyAtMs);
    void pushBare(std::vector<std::uint8_t> bytes, std::uint64_t readyAtMs);
    void pushBusy(std::uint64_t readyAtMs);
    void replyData(const std::uint8_t* data, std::size_t n, std::uint64_t readyAtMs);
    void replyLongBlock(const std::uint8_t* data, std::size_t n, std::uint64_t readyAtMs);
    void replyEmpty(std::uint64_t readyAtMs);
    void replyError(std::uint8_t code, std::uint32_t detail, std::uint64_t readyAtMs);
    void resetParser();
    void dropPending();
    // Counts bytes handed to the host for setUnplugAfterBytes.
    void delivered(std::size_t n);

    // sim_commands.cpp: the command set.
    void feed(std::uint8_t b);
    std::size_t argumentLength(std::uint8_t code) const;
    void execute(const std::vector<std::uint8_t>& c);
    void executeBoot(const std::vector<std::uint8_t>& c);
    void recordLogic(const std::vector<std::uint8_t>& c);
    void recordScope(const std::vector<std::uint8_t>& c);
    static std::uint64_t freeRunningScopePhaseNs();
    void busyMeanwhile(std::uint64_t startMs, std::uint64_t readyMs);
    // The checks and replies both recordings share. recordingArgsOk gives false after replying
    // with the error of a zero rate or a count beyond one reply.
    bool recordingArgsOk(std::uint32_t rate, std::uint32_t count, std::uint64_t startMs);
    void replyNoTrigger(std::uint64_t startMs);
    // The samples, ready once the last of them (at endNs) was taken, busy frames meanwhile.
    void replyRecording(const std::vector<std::uint8_t>& samples, std::uint64_t startMs,
                        std::uint64_t endNs);
    void memRead(const std::vector<std::uint8_t>& c);
    void memWrite(const std::vector<std::uint8_t>& c);
    void measure(int n);
    // Replies and settings of single commands.
    void putInfoFlags(std::uint8_t* info) const;  // bytes 4..7 of the info block
    void replyInfo(std::uint64_t at);
    void replySerial(std::uint64_t at);
    void replyExtendedInfo(std::uint8_t page, std::uint64_t at);
    void replyPinLevel(std::uint8_t pin, std::uint64_t at);
    void setTargetVcc(std::uint16_t asked);
    void logCommand(const std::vector<std::uint8_t>& c);

    // sim_firmware.cpp: module download, flasher, boot loader.
    void moduleReceived(const std::vector<std::uint8_t>& c);
    void flasherGuard(std::uint32_t guard);
    void bootUpdateStart(const std::vector<std::uint8_t>& c);
    void bootByte(std::uint8_t b);
    std::uint8_t checkStagedImage(std::uint16_t* version) const;

    Clock& clock_;
    std::unique_ptr<Scenario> scenario_;
    SimSecrets secrets_;

    // Link.
    bool open_ = false;
    std::uint32_t deviceEpoch_ = 0;
    std::uint32_t openEpoch_ = 0;
    std::deque<Segment> out_;
    std::uint64_t busyUntilMs_ = 0;
    bool rebootPending_ = false;
    std::uint16_t rebootVersion_ = 0;
    std::uint64_t rebootDeadlineMs_ = 0;
    std::uint64_t absentUntilMs_ = 0;
    std::uint32_t reenumerationMs_ = 300;

    // Parser.
    Mode mode_ = Mode::Command;
    std::vector<std::uint8_t> cmd_;
    std::size_t need_ = 0;
    int noticeAnswerBytes_ = 0;

    // Controller state.
    std::uint16_t firmwareVersion_ = 0x0102;
    std::uint32_t infoFlags_ = 0x10;
    std::array<std::uint8_t, 16> serial_ = {0x5A, 0x21, 0x00, 0x17, 0x10, 0x2C, 0x83, 0x04,
                                            0x9E, 0x61, 0x0B, 0x72, 0xD4, 0x35, 0xE8, 0x4F};
    std::array<bool, 18> pins_{};
    std::array<std::uint8_t, 4> config_{};  // 0x44, 0x45, 0x46, 0x48
    std::uint16_t vccMv_ = 0;
    std::uint64_t vccSetAtMs_ = 0;
    std::uint16_t vpp_ = 0;
    bool tenVolts_ = false;
    std::uint32_t generatorHz_ = 0;
    std::uint64_t generatorStartNs_ = 0;
    Waveform waveform_ = Waveform::Sine;
    std::uint32_t waveHz_ = 700;  // not a divisor of 1 ms, so free-running traces move
    std::uint64_t scopePhaseNs_ = freeRunningScopePhaseNs();
    std::vector<std::uint8_t> area1_;
    std::vector<std::uint8_t> area3_;
    bool flasherArmed_ = false;

    // Boot loader transfer.
    std::uint32_t bootSize_ = 0;
    std::array<std::uint8_t, 8> bootHeader_{};
    std::uint8_t bootError_ = 0;
    std::uint32_t bootBlock_ = 0;
    std::vector<std::uint8_t> bootBlockBytes_;
    std::uint16_t bootImageVersion_ = 0x0100;

    // Faults and their settings.
    std::uint32_t faults_ = 0;
    int triggerMisses_ = 2;
    int triggerMissed_ = 0;
    std::uint32_t refusedBlock_ = 3;
    std::uint8_t refusedStatus_ = 0x05;
    bool checkTrailers_ = true;
    std::uint8_t refusedWriteArea_ = 0;
    std::uint32_t refusedWriteAddress_ = 0;
    int noticeToggle_ = 0;
    bool unplugArmed_ = false;
    std::uint64_t unplugAfterBytes_ = 0;
    std::uint64_t bytesDelivered_ = 0;

    std::deque<SimCommand> log_;
    int noticesAnswered_ = 0;
    int noticesSent_ = 0;
    int modulesAccepted_ = 0;
    int updatesCompleted_ = 0;
};

// A simulator watching the named scenario ("" and "default": i2c-eeprom); nullptr when the
// name is unknown.
std::unique_ptr<SimController> makeSimulator(std::string_view scenario, Clock& clock);

// Firmware images the simulator accepts (the host's format): the 28-byte descriptor ("ZFFW",
// size at 4, boot header "ZFBOOT\0\1" at 16, version word at 24), then blocks of up to 256
// payload bytes 258 bytes apart, each followed by its trailer, the 16-bit sum of its payload.
std::vector<std::uint8_t> makeSimFirmwareImage(std::uint32_t versionWord, std::uint32_t size,
                                               std::uint32_t seed);
std::uint16_t simFirmwareTrailer(const std::uint8_t* payload, std::size_t n);

}  // namespace zf
