/*
 * Validates firmware files and code modules, builds synthetic images and flasher modules, and runs
 * an update over a DeviceLink. FirmwareImage::load accepts a file only if it holds every block its
 * size field implies, so the block accessors can index without further checks. updateFirmware runs
 * the link, version and permission tests, asks confirmUpdate, opens a progress window and picks a
 * transfer. With a running application (version nonzero), applicationTransfer writes and verifies
 * a staging block and every block, then starts the flasher module. With version zero,
 * bootLoaderTransfer streams the blocks to the boot loader. A transfer that gets through ends in
 * waitReenumeration, which waits for the controller to come back and reconnects.
 */
#include "device/firmware_update.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zf {

namespace {

// Milliseconds bootLoaderTransfer waits for the boot loader's answer byte after each block; the
// next constant is the wait for the answer after the last block.
constexpr std::uint32_t kBootBlockAnswerMs = 1700;
constexpr std::uint32_t kBootFinalAnswerMs = 1200;
// waitReenumeration polls for at most this many 1 ms rounds, and stops early once a device has
// been present for more than kPresentRounds consecutive rounds.
constexpr int kWaitRounds = 5000;
constexpr int kPresentRounds = 100;
// Largest file readWholeFile accepts: 1 << 20 = 1,048,576 bytes. The length is checked before any
// buffer is allocated.
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

// Reads four bytes low byte first; for example, bytes 00 01 00 00 give 256. The caller must supply
// four readable bytes.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Inverse of le32: 0x12345678 is stored as 78 56 34 12.
void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Gets the length by seeking to the end, then reads everything in one call. It fails if the file
// cannot be opened, the length is unknown or above kMaxFileBytes, or the read comes up short. An
// empty file gives an empty vector and true. After a failed read, out may already hold zero-filled
// bytes.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 0 || static_cast<std::uintmax_t>(length) > kMaxFileBytes) return false;
    in.seekg(0, std::ios::beg);
    out.assign(static_cast<std::size_t>(length), 0);
    if (length > 0 && !in.read(reinterpret_cast<char*>(out.data()), length)) return false;
    return true;
}

// Deterministic filler for generated images and modules (xorshift).
class Filler {
public:
    // A zero seed is swapped for a fixed nonzero one, because xorshift state 0 stays 0 and would
    // produce only zero bytes.
    explicit Filler(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    // One xorshift32 step with shifts 13, 17 and 5. Only the low byte of the new state is
    // returned, so a given seed always yields the same byte sequence.
    std::uint8_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<std::uint8_t>(state_);
    }

private:
    std::uint32_t state_;
};

// Keeps the re-entry flag right on every return path.
class FlagGuard {
public:
    // The flag is set for the guard's lifetime and cleared by the destructor on any exit from the
    // scope. Copying is deleted, so a second guard cannot clear the flag early.
    explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagGuard() { flag_ = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& flag_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The image

int FirmwareImage::load(std::vector<std::uint8_t> bytes) {
    // Cleared first, so every rejection below leaves the image empty, as the header promises.
    bytes_.clear();
    if (bytes.size() < kFirmwareDescriptorBytes) return 1;
    if (std::memcmp(bytes.data(), kFirmwareMagic, sizeof kFirmwareMagic) != 0) return 1;
    const std::uint32_t size = le32(bytes.data() + 4);
    // Rounded-up block count. For example, size 600 gives (600 + 255) / 256 = 3 blocks.
    const std::size_t blocks = (std::size_t{size} + kFirmwareBlockBytes - 1) / kFirmwareBlockBytes;
    // Every block the size field promises must lie in the file, and every trailer must fit the
    // staging block's table.
    if (blocks > kStagingMaxBlocks) return 1;
    std::size_t needed = kFirmwareDescriptorBytes;
    if (blocks > 0) {
        // Only the last block is short, and the file must reach just past its trailer. For size
        // 600: last = 600 - 512 = 88, and needed = 28 + 258 * 2 + 88 + 2 = 634 bytes.
        const std::size_t last = size - kFirmwareBlockBytes * (blocks - 1);
        needed += kFirmwareBlockStride * (blocks - 1) + last + 2;
    }
    if (bytes.size() < needed) return 1;
    // The caller's buffer is moved in only after every check has passed.
    bytes_ = std::move(bytes);
    return 0;
}

int FirmwareImage::loadFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    // load is never reached on a read failure, so the image is emptied here to keep the same rule.
    if (!readWholeFile(path, bytes)) {
        bytes_.clear();
        return 1;
    }
    return load(std::move(bytes));
}

// Both accessors read descriptor fields (size at offset 4, version word at 24) and give 0 for an
// empty image, so blockCount is 0 too.
std::uint32_t FirmwareImage::size() const { return empty() ? 0 : le32(bytes_.data() + 4); }

std::uint32_t FirmwareImage::versionWord() const { return empty() ? 0 : le32(bytes_.data() + 24); }

// Full blocks carry 256 payload bytes; the last carries the remainder. For size 600, block 2 gets
// min(256, 600 - 512) = 88. An out-of-range i gives 0.
std::size_t FirmwareImage::blockPayloadBytes(std::size_t i) const {
    if (i >= blockCount()) return 0;
    return std::min<std::size_t>(kFirmwareBlockBytes, size() - kFirmwareBlockBytes * i);
}

// Blocks follow the 28-byte descriptor at stride 258 (payload plus 2 trailer bytes). Block 2
// starts at 28 + 516 = 544. An out-of-range i gives nullptr.
const std::uint8_t* FirmwareImage::block(std::size_t i) const {
    if (i >= blockCount()) return nullptr;
    return bytes_.data() + kFirmwareDescriptorBytes + kFirmwareBlockStride * i;
}

std::uint16_t firmwareBlockTrailer(const std::uint8_t* payload, std::size_t n) {
    std::uint16_t sum = 0;
    // The cast after each addition keeps the sum modulo 65536. n = 0 gives 0.
    for (std::size_t i = 0; i < n; ++i) sum = static_cast<std::uint16_t>(sum + payload[i]);
    return sum;
}

std::vector<std::uint8_t> makeFirmwareImage(std::uint32_t version, std::uint32_t imageSize,
                                            std::uint32_t seed) {
    const std::size_t blocks =
        (std::size_t{imageSize} + kFirmwareBlockBytes - 1) / kFirmwareBlockBytes;
    // Allocated with a full stride per block and trimmed below, so the result is exactly as long
    // as load's needed. Bytes 8 to 15 stay zero. imageSize 0 gives the 28-byte descriptor alone.
    std::vector<std::uint8_t> out(kFirmwareDescriptorBytes + blocks * kFirmwareBlockStride, 0);
    std::memcpy(out.data(), kFirmwareMagic, sizeof kFirmwareMagic);
    putLe32(out.data() + 4, imageSize);
    std::memcpy(out.data() + 16, kBootHeader, sizeof kBootHeader);
    putLe32(out.data() + 24, version);
    Filler fill(seed);
    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint8_t* p = out.data() + kFirmwareDescriptorBytes + kFirmwareBlockStride * i;
        const std::size_t n =
            std::min<std::size_t>(kFirmwareBlockBytes, imageSize - kFirmwareBlockBytes * i);
        for (std::size_t k = 0; k < n; ++k) p[k] = fill.next();
        const std::uint16_t trailer = firmwareBlockTrailer(p, n);
        // The trailer is stored low byte first, right after the payload.
        p[n] = static_cast<std::uint8_t>(trailer);
        p[n + 1] = static_cast<std::uint8_t>(trailer >> 8);
    }
    // The last block is shorter; the file ends right after its trailer.
    if (blocks > 0) {
        const std::size_t last = imageSize - kFirmwareBlockBytes * (blocks - 1);
        out.resize(kFirmwareDescriptorBytes + kFirmwareBlockStride * (blocks - 1) + last + 2);
    }
    return out;
}

std::vector<std::uint8_t> makeFlasherModule(std::uint32_t seed) {
    // Header of kModuleHeaderBytes: "DL", then the payload length low byte first, with any
    // remaining header bytes zero. The filler's bytes follow.
    std::vector<std::uint8_t> out(kModuleHeaderBytes + kFlasherPayloadBytes, 0);
    out[0] = 'D';
    out[1] = 'L';
    out[2] = static_cast<std::uint8_t>(kFlasherPayloadBytes);
    out[3] = static_cast<std::uint8_t>(kFlasherPayloadBytes >> 8);
    Filler fill(seed);
    for (std::size_t i = kModuleHeaderBytes; i < out.size(); ++i) out[i] = fill.next();
    return out;
}

int loadCodeModuleFile(const std::string& path, std::vector<std::uint8_t>& out) {
    out.clear();
    std::vector<std::uint8_t> bytes;
    // Short or unreadable files fail before the header is inspected. out was cleared above, so it
    // stays empty on every failure.
    if (!readWholeFile(path, bytes) || bytes.size() < kModuleHeaderBytes) return 1;
    if (bytes[0] != 'D' || bytes[1] != 'L') return 1;
    // The declared payload length is little-endian in header bytes 2 and 3. It must lie within the
    // module limits.
    const std::size_t payload = std::size_t{bytes[2]} | std::size_t{bytes[3]} << 8;
    if (payload < kModuleMinPayload || payload > kModuleMaxPayload) return 1;
    // This cannot go below zero, because the size was checked against the header length above.
    // Bytes beyond the declared payload are kept.
    if (bytes.size() - kModuleHeaderBytes < payload) return 1;
    out = std::move(bytes);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The update

FirmwareUpdater::FirmwareUpdater(DeviceLink& link, Platform& platform)
    : link_(link), platform_(platform), filler_(std::random_device{}()) {
    // The link calls back through this hook. The destructor clears it so the link is not left
    // holding this updater. filler_ is seeded from std::random_device, so staging filler differs
    // between updaters.
    link_.firmwareUpdate = [this](int forced) { return updateFirmware(forced); };
}

FirmwareUpdater::~FirmwareUpdater() { link_.firmwareUpdate = nullptr; }

void FirmwareUpdater::fault(UpdateFault f, std::uint32_t value, std::uint32_t offset) {
    // With no report set, the fault is dropped.
    if (report) report(UpdateReport{f, value, offset});
}

int FirmwareUpdater::updateFirmware(int forced) {
    // A handshake inside the update (reconnecting after it) must not start another one.
    if (updating_) return 1;
    FlagGuard guard(updating_);

    // A closed or reset link ends with 1 and no report.
    if (link_.linkState == LinkClosed || link_.linkState == LinkReset) return 1;
    // An unloaded image has size 0, so it is reported here as ImageTooSmall.
    if (image.size() < kFirmwareMinSize) {
        fault(UpdateFault::ImageTooSmall);
        return 1;
    }
    // A failed readInfo counts as nothing needed, so the result is 0.
    if (link_.readInfo() != 0) return 0;
    const std::uint32_t v = link_.deviceInfo.firmwareVersion;
    // Only the after-connect check (forced 0) on a device with firmware consults probeAppMode; a
    // nonzero result from it ends with 0.
    if (v != 0 && forced == 0 && link_.probeAppMode() != 0) return 0;
    const std::uint32_t word = image.versionWord();
    // For forced 0 or 1, an image no newer than the device needs nothing. forced 2 and up skip
    // this test.
    if (forced < 2 && word <= v) return 0;
    if (!(link_.deviceInfo.infoFlags & kInfoFlagUpdatable)) {
        fault(UpdateFault::NotUpdatable);
        return 20;
    }
    if (word == 0 || word == 0xFFFFFFFFu) {
        fault(UpdateFault::BadVersionWord);
        return 1;
    }
    // This test applies even when forced. It compares only the low 16 bits of the word: word
    // 0x00010005 against device version 5 passes the test above (0x00010005 > 5), but ends here
    // because 5 >= 5.
    if (v >= (word & 0xFFFFu)) return 0;
    if (!confirmUpdate || !confirmUpdate()) return 1;

    std::unique_ptr<ProgressWindow> progress = platform_.openProgress("Configure New Software:");
    if (!progress) return 1;
    // The registration is held until this function returns, covering either transfer.
    ProgressRegistration registration(link_, progress.get());
    // The range is in image bytes, matching the byte offsets and counts both transfers report.
    progress->setRange(0, static_cast<int>(image.size()));
    progress->setStep(1);
    progress->setText("Please, wait...");
    // A device that reports firmware takes the staged path, whose code is returned and reported. A
    // device reporting 0 takes the boot loader path, which reports only through faults, so the
    // result is 0.
    if (v != 0) {
        const int r = applicationTransfer(*progress);
        if (r != 0) fault(UpdateFault::TransferFailed, static_cast<std::uint32_t>(r));
        return r;
    }
    bootLoaderTransfer(*progress);
    return 0;
}

std::vector<std::uint8_t> FirmwareUpdater::buildStagingBlock() {
    std::vector<std::uint8_t> block(kStagingBlockBytes);
    // Fresh filler for every update, so stale staging memory never looks like a good copy.
    for (auto& b : block) b = static_cast<std::uint8_t>(filler_());
    if (image.empty()) return block;
    // The descriptor fills the start of the block. Each block's two trailer bytes go into the
    // table at kStagingTrailerOffset; block 3's trailer lands at bytes 134 and 135. An empty image
    // leaves the block all filler.
    std::memcpy(block.data(), image.descriptor(), kFirmwareDescriptorBytes);
    const std::size_t blocks = std::min(image.blockCount(), kStagingMaxBlocks);
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::uint8_t* trailer = image.block(i) + image.blockPayloadBytes(i);
        block[kStagingTrailerOffset + 2 * i] = trailer[0];
        block[kStagingTrailerOffset + 2 * i + 1] = trailer[1];
    }
    return block;
}

int FirmwareUpdater::applicationTransfer(ProgressWindow& progress) {
    const std::vector<std::uint8_t> staging = buildStagingBlock();
    // Each staging step has its own code: 0xDF01 for a failed write, 0xDF02 for a failed
    // read-back, and 0xDF03 for a mismatched copy.
    if (link_.writeMemory(kAreaStaging, 0, kStagingBlockBytes, staging.data()) != 0) return 0xDF01;
    std::vector<std::uint8_t> copy(kStagingBlockBytes, 0);
    if (link_.readMemory(kAreaStaging, 0, kStagingBlockBytes, copy.data()) != 0) return 0xDF02;
    if (copy != staging) return 0xDF03;

    std::vector<std::uint8_t> check(kFirmwareBlockBytes);
    // Only the payloads are written, without trailers, directly after the staging block at 2048 +
    // 256 * i (block 1 at 2304). Each is read back and compared. A link error is returned as is,
    // and a mismatch returns 3.
    for (std::size_t i = 0; i < image.blockCount(); ++i) {
        const std::uint32_t n = static_cast<std::uint32_t>(image.blockPayloadBytes(i));
        const std::uint32_t address =
            static_cast<std::uint32_t>(kStagingBlockBytes + kFirmwareBlockBytes * i);
        if (const int r = link_.writeMemory(kAreaStaging, address, n, image.block(i)); r != 0)
            return r;
        if (const int r = link_.readMemory(kAreaStaging, address, n, check.data()); r != 0)
            return r;
        if (std::memcmp(check.data(), image.block(i), n) != 0) return 3;
        progress.setPosition(static_cast<int>(kFirmwareBlockBytes * i));
    }

    if (startFlasher() != 0) {
        fault(UpdateFault::FlasherNotStarted);
        return 1;
    }
    // The flasher must answer the guard word with byte 0 within 400 ms. Any other answer is
    // reported and returned as the result.
    link_.sendWord32(kFlasherGuard);
    const int b = link_.receiveByte(400);
    if (b != 0) {
        fault(UpdateFault::FlasherRefused, static_cast<std::uint32_t>(b));
        return b;
    }
    link_.waitMs(2);
    link_.drainReceived();
    // Its presence count is not used, so a successful staged transfer always returns 0.
    waitReenumeration(progress);
    return 0;
}

int FirmwareUpdater::startFlasher() {
    // The order is fixed: control byte, Vcc off, module download. A download error is returned as
    // is, without the cleanup below.
    link_.sendByte(cmd::CONTROL_69);
    link_.setVcc(0);
    if (const int r = link_.downloadModule(flasher.data(), flasher.size()); r != 0) return r;
    // The word is read only after a 0 byte arrives. Either a wrong byte or a wrong word drains the
    // input, resyncs and returns 1.
    if (link_.receiveByte(400) != 0 || link_.receiveWord16() != kFlasherAck) {
        link_.drainReceived();
        link_.resync();
        return 1;
    }
    return 0;
}

void FirmwareUpdater::bootLoaderTransfer(ProgressWindow& progress) {
    // The header sequence is: a NOP, a flushed input, the update command, the guard, the image
    // size and the 8-byte boot header, followed by a 2 ms pause before the first block.
    link_.sendByte(cmd::NOP);
    link_.flushReceive();
    link_.sendByte(cmd::BOOT_UPDATE);
    link_.sendWord32(kBootGuard);
    link_.sendWord32(image.size());
    link_.sendBytes(image.bootHeader(), 8);
    link_.waitMs(2);

    std::size_t sent = 0;
    for (std::size_t i = 0; i < image.blockCount(); ++i) {
        const std::size_t n = image.blockPayloadBytes(i);
        const auto offset = static_cast<std::uint32_t>(kFirmwareBlockBytes * i);
        // Unlike the staged path, each block goes out with its 2-byte trailer (n + 2 bytes). The
        // fault offset is the block's first image byte, for example 512 for block 2.
        if (const int r = link_.sendBytes(image.block(i), n + 2); r != 0) {
            fault(UpdateFault::BlockNotSent, static_cast<std::uint32_t>(r), offset);
        } else if (const int b = link_.receiveByte(kBootBlockAnswerMs); b != 0) {
            fault(UpdateFault::BlockRefused, static_cast<std::uint32_t>(b), offset);
            link_.sendByte(cmd::NOP);
        } else {
            // Progress counts payload bytes acknowledged, so it ends at image.size(), the range
            // set by updateFirmware.
            sent += n;
            progress.setPosition(static_cast<int>(sent));
            continue;
        }
        // Ended early: the controller stays in its boot loader and offers the update again.
        link_.flushReceive();
        link_.resync();
        link_.drainReceived();
        return;
    }
    // A nonzero final answer is only reported; the text and the wait still follow.
    if (const int b = link_.receiveByte(kBootFinalAnswerMs); b != 0)
        fault(UpdateFault::FinalRefused, static_cast<std::uint32_t>(b));
    progress.setText("Configuration complete");
    waitReenumeration(progress);
    link_.drainReceived();
}

int FirmwareUpdater::waitReenumeration(ProgressWindow& progress) {
    // After the link is closed, the first poll absorbs the change already pending, so only later
    // changes count.
    link_.closeLink();
    link_.pollDeviceChange();  // the controller still attached now is no arrival
    progress.setText("Wait");
    progress.setRange(0, kWaitRounds);
    progress.setPosition(0);
    link_.waitMs(100);
    int present = 0;
    // Each round lasts 1 ms plus the time spent in its calls. present counts consecutive rounds
    // that see a driver device and falls back to 0 when none is seen. The loop breaks on the 101st
    // consecutive round.
    for (int j = 0; j < kWaitRounds; ++j) {
        link_.waitMs(1);
        progress.pollCancel();  // keeps the window alive; Cancel cannot stop the wait
        if (link_.pollDeviceChange()) {
            // The owner's handler takes precedence; checkDeviceChange runs only when no handler is
            // set.
            if (link_.deviceChangeHandler)
                link_.deviceChangeHandler();
            else
                link_.checkDeviceChange();
        }
        if (link_.usbLink.driverDeviceCount == 0) {
            present = 0;
        } else {
            ++present;
            if (present == 1) progress.setText("Init");
            if (present > kPresentRounds) break;
        }
        progress.setPosition(j);
    }
    // If the device-change handling has not brought the link back to ready, it is reset and
    // reconnected on the same port number.
    if (link_.linkState != LinkReady) {
        link_.resetLinkInfo();
        link_.connect(link_.portNumber);
    }
    // The result is 101 when the device settled, or the final consecutive count (possibly 0) when
    // all rounds ran out.
    return present;
}

}  // namespace zf
