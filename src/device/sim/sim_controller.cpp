/*
 * Simulates the controller's side of the link as a Transport: presence and re-enumeration, the two
 * pipes, reply framing and checksums, and the injected faults, all timed on the given Clock. write
 * hands each request byte to feed. The command code answers through the reply helpers, which frame
 * each answer and pass it to pushFrame; pushFrame queues it in out_ as a Segment with the time it
 * becomes ready. read then drains out_ in order, never before a segment's ready time. Unplugging
 * or a completed reboot increments deviceEpoch_. Any handle opened before that is stale, so the
 * host must close and open again. Fault bits in faults_ are checked both while queueing and while
 * reading.
 */
#include "device/sim/sim_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace zf {

namespace {

// Bytes the controller holds for the host before it stops answering (a stalled pipe).
constexpr std::size_t kMaxPending = 1u << 20;
// logCommand keeps at most this many commands and drops the oldest first.
constexpr std::size_t kMaxLog = 4096;
// A busy storm hands out one busy byte per read, this far apart.
constexpr std::uint32_t kStormGapMs = 10;
// Returned when a non-empty transfer comes with a null buffer.
constexpr int kInvalidParameter = 87;

// The sum starts at 0xFF and keeps only its low byte, e.g. {1, 0x41}: 0xFF+1+0x41 = 0x141, giving
// 0x41.
std::uint8_t frameChecksum(const std::vector<std::uint8_t>& f) {
    unsigned sum = 0xFF;
    for (std::uint8_t b : f) sum += b;
    return static_cast<std::uint8_t>(sum & 0xFF);
}

// Appends low byte first, e.g. 0x00010002 gives 02 00 01 00.
void putWord32(std::vector<std::uint8_t>& v, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
}

}  // namespace

SimController::SimController(Clock& clock, std::unique_ptr<Scenario> scenario)
    : clock_(clock), scenario_(std::move(scenario)) {
    // A null scenario is replaced by the default one, so scenario_ is never null afterwards.
    if (!scenario_) scenario_ = makeScenario(kDefaultScenario);
    // All pins start high, so inputsAt pulls no input low until the host drives a pin.
    pins_.fill(true);
    area1_.assign(kSimArea1Size, 0xFF);
    area3_.assign(kSimArea3Size, 0xFF);
}

SimController::~SimController() = default;

void SimController::dropPending() {
    // Replies in flight are lost, and so is the work that would have produced them.
    out_.clear();
    // Clearing the busy horizon lets the next reply start now rather than after the lost work (see
    // startTimeMs).
    busyUntilMs_ = 0;
}

void SimController::setScenario(std::unique_ptr<Scenario> scenario) {
    // A null argument keeps the current scenario.
    if (scenario) scenario_ = std::move(scenario);
}

// ---- faults ---------------------------------------------------------------------------------

void SimController::setFault(SimFault fault, bool on) {
    // Each SimFault value is its own bit mask in faults_.
    const auto bit = static_cast<std::uint32_t>(fault);
    const bool was = (faults_ & bit) != 0;
    if (on) faults_ |= bit;
    else faults_ &= ~bit;
    // Only the off-to-on edge of Unplug counts, so setting it twice bumps the epoch once.
    if (fault == SimFault::Unplug && on && !was) {
        // Whatever was in flight is lost, and a handle from before never works again.
        ++deviceEpoch_;
        dropPending();
        resetParser();
    }
    // Switching NoTrigger on or off restarts the count of missed triggers.
    if (fault == SimFault::NoTrigger) triggerMissed_ = 0;
}

void SimController::clearFaults() {
    for (int i = 0; i < 32; ++i)
        if (faults_ & (1u << i)) setFault(static_cast<SimFault>(1u << i), false);
    faults_ = 0;
    // Also stops the setUnplugAfterBytes countdown.
    unplugArmed_ = false;
}

bool SimController::hasFault(SimFault fault) const {
    return (faults_ & static_cast<std::uint32_t>(fault)) != 0;
}

// ---- presence and re-enumeration --------------------------------------------------------------

void SimController::scheduleReboot(std::uint16_t newVersion) {
    rebootPending_ = true;
    rebootVersion_ = newVersion;
    // The controller restarts once the host has taken the last answer, or a little later.
    rebootDeadlineMs_ = clock_.nowMs() + 100;
}

void SimController::applyPendingReboot() {
    if (!rebootPending_) return;
    rebootPending_ = false;
    firmwareVersion_ = rebootVersion_;
    ++deviceEpoch_;
    dropPending();
    resetParser();
    flasherArmed_ = false;
    // The controller is off the bus for reenumerationMs_, e.g. a reboot at 1000 ms with the
    // default 300 keeps it absent until 1300 ms.
    absentUntilMs_ = clock_.nowMs() + reenumerationMs_;
    ++updatesCompleted_;
}

bool SimController::gone() {
    // Polling presence is what makes a deadline-driven reboot happen when nobody reads or closes.
    if (rebootPending_ && clock_.nowMs() >= rebootDeadlineMs_) applyPendingReboot();
    return hasFault(SimFault::Unplug) || clock_.nowMs() < absentUntilMs_;
}

std::vector<std::string> SimController::enumeratePorts() {
    if (gone()) return {};
    return {"sim:zefar0"};
}

std::uint32_t SimController::deviceCount() { return gone() ? 0u : 1u; }

int SimController::open() {
    // A second open is refused even when the first handle has gone stale; close comes first.
    if (open_) return kLinkAlreadyOpen;
    if (gone()) return kLinkNoHandle;
    open_ = true;
    // Later pipe calls compare this with deviceEpoch_ through stale().
    openEpoch_ = deviceEpoch_;
    dropPending();
    resetParser();
    return kLinkOk;
}

void SimController::close() {
    // Closing does not wait for the reboot deadline.
    if (rebootPending_) applyPendingReboot();
    open_ = false;
    dropPending();
    resetParser();
}

int SimController::driverSelect(std::uint8_t) {
    if (stale() || gone()) return kLinkNoHandle;
    return kLinkOk;
}

int SimController::driverReset() {
    if (stale() || gone()) return kLinkNoHandle;
    // A pipe reset throws away whatever the controller had queued for the host.
    dropPending();
    return kLinkOk;
}

int SimController::driverResync() {
    if (stale() || gone()) return kLinkNoHandle;
    // The firmware drops a half-received command so that the next byte starts a new one.
    resetParser();
    return kLinkOk;
}

// ---- pipes ----------------------------------------------------------------------------------

int SimController::write(const std::uint8_t* data, std::size_t length, std::size_t* written,
                         std::uint32_t) {
    // Zeroed before any early return, so failures report nothing written.
    if (written) *written = 0;
    if (!open_) return kLinkNoHandle;
    if (gone() || stale()) {
        // A pipe on a vanished controller costs 1 ms of clock time before failing.
        clock_.sleepMs(1);
        return kSimDeviceGone;
    }
    if (length > 0 && data == nullptr) return kInvalidParameter;
    for (std::size_t i = 0; i < length; ++i) feed(data[i]);
    if (written) *written = length;
    return kLinkOk;
}

int SimController::read(std::uint8_t* data, std::size_t capacity, std::size_t* got,
                        std::uint32_t timeoutMs) {
    if (got) *got = 0;
    if (!open_) return kLinkNoHandle;
    if (gone() || stale()) {
        clock_.sleepMs(1);
        return kSimDeviceGone;
    }
    if (capacity > 0 && data == nullptr) return kInvalidParameter;
    if (capacity == 0) return kLinkOk;
    // The countdown caps this read to end exactly at the count, e.g. a limit of 10 with 7
    // delivered turns a 64-byte read into at most 3 bytes.
    if (unplugArmed_) {
        if (bytesDelivered_ >= unplugAfterBytes_) {
            // Raises Unplug again if it was switched off while the countdown stayed armed.
            delivered(0);
            clock_.sleepMs(1);
            return kSimDeviceGone;
        }
        capacity = static_cast<std::size_t>(
            std::min<std::uint64_t>(capacity, unplugAfterBytes_ - bytesDelivered_));
    }
    if (out_.empty()) {
        // With nothing queued the whole timeout passes on the clock.
        clock_.sleepMs(timeoutMs);
        return kLinkTimeout;
    }
    // The framed head is never consumed; each read of at least 10 ms yields one busy byte (9)
    // instead.
    if (hasFault(SimFault::BusyStorm) && out_.front().framed) {
        // The reply never comes; the controller keeps saying it is busy.
        if (timeoutMs < kStormGapMs) {
            clock_.sleepMs(timeoutMs);
            return kLinkTimeout;
        }
        clock_.sleepMs(kStormGapMs);
        data[0] = 9;
        if (got) *got = 1;
        delivered(1);
        return kLinkOk;
    }
    const std::uint64_t now = clock_.nowMs();
    const std::uint64_t ready = out_.front().readyAtMs;
    // A reply still being prepared is waited for only if it is ready within the timeout, e.g. now
    // 100, ready 130, timeout 50: sleep 30 and deliver.
    if (ready > now) {
        if (ready - now > timeoutMs) {
            clock_.sleepMs(timeoutMs);
            return kLinkTimeout;
        }
        clock_.sleepMs(static_cast<std::uint32_t>(ready - now));
    }
    // One bulk transfer: everything that is ready, up to the capacity asked.
    const std::uint64_t at = clock_.nowMs();
    std::size_t n = 0;
    // Several ready segments can go out in one transfer; a partly taken segment keeps its pos for
    // the next read.
    while (n < capacity && !out_.empty() && out_.front().readyAtMs <= at) {
        Segment& s = out_.front();
        // Stops before a framed segment so the next read takes the storm branch.
        if (n > 0 && hasFault(SimFault::BusyStorm) && s.framed) break;
        const std::size_t take = std::min(capacity - n, s.bytes.size() - s.pos);
        std::memcpy(data + n, s.bytes.data() + s.pos, take);
        n += take;
        s.pos += take;
        if (s.pos == s.bytes.size()) out_.pop_front();
    }
    if (got) *got = n;
    // The reboot waits until the host has read the final answer.
    if (rebootPending_ && out_.empty()) applyPendingReboot();
    delivered(n);
    return kLinkOk;
}

void SimController::delivered(std::size_t n) {
    if (!unplugArmed_) return;
    bytesDelivered_ += n;
    if (bytesDelivered_ >= unplugAfterBytes_) setFault(SimFault::Unplug);
}

std::size_t SimController::pendingBytes() const {
    std::size_t n = 0;
    for (const Segment& s : out_) n += s.bytes.size() - s.pos;
    return n;
}

// ---- reply framing --------------------------------------------------------------------------

std::uint64_t SimController::startTimeMs() {
    // A new reply cannot begin before the work already promised ends.
    return std::max(clock_.nowMs(), busyUntilMs_);
}

void SimController::pushBare(std::vector<std::uint8_t> bytes, std::uint64_t readyAtMs) {
    if (hasFault(SimFault::Silence) || bytes.empty()) return;
    // Over 1 MiB pending, the new bytes are dropped whole rather than truncated.
    if (pendingBytes() + bytes.size() > kMaxPending) return;
    out_.push_back({readyAtMs, std::move(bytes), 0, false});
}

void SimController::pushBusy(std::uint64_t readyAtMs) {
    if (hasFault(SimFault::Silence)) return;
    // Busy bytes are unframed, so BusyStorm never holds them back.
    out_.push_back({readyAtMs, {9}, 0, false});
}

void SimController::pushFrame(std::vector<std::uint8_t> frame, std::uint64_t readyAtMs) {
    if (hasFault(SimFault::Silence) || frame.empty()) return;
    if (pendingBytes() + frame.size() > kMaxPending) return;
    std::uint64_t at = readyAtMs;
    if (hasFault(SimFault::BusyFrames)) {
        // Busy bytes at at, at+20 and at+40 ms, then the reply at at+60.
        for (int i = 0; i < 3; ++i) pushBusy(at + 20ull * static_cast<unsigned>(i));
        at += 60;
    }
    if (hasFault(SimFault::Notices)) {
        // Alternately a notice that wants an answer (flag bit 7, one word) and one that does
        // not (two words).
        const bool ask = (noticeToggle_++ % 2) == 0;
        std::vector<std::uint8_t> n = {8, static_cast<std::uint8_t>(ask ? 0x81 : 0x01)};
        // The word counts up from 0x00010000 with each notice sent.
        putWord32(n, 0x00010000u + static_cast<std::uint32_t>(noticesSent_));
        if (!ask) putWord32(n, 0xA5A5A5A5u);
        n.push_back(frameChecksum(n));
        out_.push_back({at, std::move(n), 0, false});
        ++noticesSent_;
        if (ask) noticeAnswerBytes_ = 4;
    }
    const std::uint8_t code = frame[0];
    // A one-byte frame or a busy frame has no checksum to corrupt.
    const bool hasChecksum = frame.size() > 1 && code != 9;
    if (hasChecksum && hasFault(SimFault::BadChecksum)) frame.back() ^= 0x01;
    // Applied after the checksum flip, e.g. a 6-byte error frame keeps its first 3 bytes.
    if (hasFault(SimFault::ShortReply) && frame.size() > 1) frame.resize(frame.size() / 2);
    out_.push_back({at, std::move(frame), 0, true});
}

void SimController::replyEmpty(std::uint64_t readyAtMs) { pushFrame({0}, readyAtMs); }

void SimController::replyData(const std::uint8_t* data, std::size_t n, std::uint64_t readyAtMs) {
    std::vector<std::uint8_t> f;
    if (n == 0) {
        replyEmpty(readyAtMs);
        return;
    }
    // The code tells the length: 1 and 2 bytes use codes 1 and 2, and 4 bytes uses code 3. Other
    // lengths up to 256 use code 4 plus a count-1 byte, e.g. 3 bytes gives 4, 0x02, data,
    // checksum.
    if (n == 1 || n == 2 || n == 4) {
        f.push_back(n == 4 ? 3 : static_cast<std::uint8_t>(n));
    } else if (n <= 256) {
        f.push_back(4);
        f.push_back(static_cast<std::uint8_t>(n - 1));
    } else {
        replyLongBlock(data, n, readyAtMs);
        return;
    }
    f.insert(f.end(), data, data + n);
    f.push_back(frameChecksum(f));
    pushFrame(std::move(f), readyAtMs);
}

void SimController::replyLongBlock(const std::uint8_t* data, std::size_t n,
                                   std::uint64_t readyAtMs) {
    // Lengths beyond 16 bits become an error whose detail is the requested length.
    if (n > 0xFFFF) {
        replyError(kSimErrBadCount, static_cast<std::uint32_t>(n), readyAtMs);
        return;
    }
    // Code 5 with a little-endian length, e.g. 300 bytes gives 5, 0x2C, 0x01.
    std::vector<std::uint8_t> f = {5, static_cast<std::uint8_t>(n & 0xFF),
                                   static_cast<std::uint8_t>(n >> 8)};
    if (n == 0) {
        // A zero-length block carries no data and no checksum byte.
        pushFrame(std::move(f), readyAtMs);
        return;
    }
    f.insert(f.end(), data, data + n);
    f.push_back(frameChecksum(f));
    pushFrame(std::move(f), readyAtMs);
}

void SimController::replyError(std::uint8_t code, std::uint32_t detail, std::uint64_t readyAtMs) {
    // Code, four detail bytes and checksum: six bytes in all.
    std::vector<std::uint8_t> f = {code};
    putWord32(f, detail);
    f.push_back(frameChecksum(f));
    pushFrame(std::move(f), readyAtMs);
}

// ---- state seen by the host -----------------------------------------------------------------

std::uint8_t SimController::configValue(std::uint8_t code) const {
    switch (code) {
    case 0x44: return config_[0];
    case 0x45: return config_[1];
    case 0x46: return config_[2];
    case 0x48: return config_[3];
    // Codes without a slot read as 0.
    default: return 0;
    }
}

const std::vector<std::uint8_t>* SimController::memoryArea(int area) const {
    if (area == 1) return &area1_;
    if (area == 3) return &area3_;
    return nullptr;
}

std::vector<std::uint8_t>* SimController::memoryArea(int area) {
    if (area == 1) return &area1_;
    if (area == 3) return &area3_;
    return nullptr;
}

std::uint8_t SimController::inputsAt(std::uint64_t tNs) const {
    std::uint8_t v = scenario_->levelsAt(tNs);
    // Output pins 0..7 are wired to inputs C1..C8: a pin driven low pulls its input low.
    for (int i = 0; i < 8; ++i)
        if (!pins_[static_cast<std::size_t>(i)]) v = static_cast<std::uint8_t>(v & ~(1u << i));
    if (generatorHz_ != 0 && tNs >= generatorStartNs_) {
        // Square wave on C8, high for the first half of each period.
        const unsigned __int128 halves =
            static_cast<unsigned __int128>(tNs - generatorStartNs_) * 2u * generatorHz_ /
            1000000000u;
        if (halves % 2 != 0) v = static_cast<std::uint8_t>(v & 0x7F);
    }
    return v;
}

std::uint8_t SimController::analogAt(std::uint64_t tNs) const {
    // A 700 Hz wave gives 1428571 ns; the floor of 1 guards very high rates.
    const std::uint64_t periodNs = std::max<std::uint64_t>(1, 1000000000ull / waveHz_);
    // Both terms are reduced modulo the period before adding, so the sum stays small.
    const std::uint64_t at = (tNs % periodNs + scopePhaseNs_ % periodNs) % periodNs;
    const double phase = static_cast<double>(at) / static_cast<double>(periodNs);
    double v;
    if (waveform_ == Waveform::Sine) {
        v = 128.0 + 100.0 * std::sin(2.0 * 3.14159265358979323846 * phase);
    } else {
        // Rises through 128 at phase 0, peaks at 1/4, falls through 128 at 1/2.
        const double tri = phase < 0.25 ? phase * 4.0 : phase < 0.75 ? 2.0 - phase * 4.0
                                                                      : phase * 4.0 - 4.0;
        v = 128.0 + 100.0 * tri;
    }
    // The wave spans 28..228; rounding gives the nearest count.
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

void SimController::logCommand(const std::vector<std::uint8_t>& c) {
    // Drops the oldest entry first to hold the log at kMaxLog.
    if (log_.size() >= kMaxLog) log_.pop_front();
    log_.push_back({c});
}

// ---- selection ------------------------------------------------------------------------------

std::unique_ptr<SimController> makeSimulator(std::string_view scenario, Clock& clock) {
    auto s = makeScenario(scenario);
    // An unknown scenario name yields nullptr instead of a simulator.
    if (!s) return nullptr;
    return std::make_unique<SimController>(clock, std::move(s));
}

}  // namespace zf
