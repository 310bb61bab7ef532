// Code modules, the flasher started from application mode, and the boot loader's block
// transfer.
#include <algorithm>
#include <iterator>

#include "device/sim/sim_controller.h"

namespace zf {

namespace {

// Smallest image size, in payload bytes, that both the flasher check and the boot loader accept.
constexpr std::uint32_t kMinImage = 32768;
// 960 blocks of 256 bytes cap an image at 245760 payload bytes. Their 960 two-byte trailers fill
// area 1 from offset 128 exactly up to 2048.
constexpr std::uint32_t kMaxBlocks = 960;
// Image header: magic from 0, size at 4, seed at 8, boot header at 16 and version word at 24.
// Blocks start right after it.
constexpr std::size_t kDescriptor = 28;
constexpr std::size_t kStagingBlock = 2048;
// Offset in staged area 1 of the table of two-byte trailers, one per block, in block order.
constexpr std::size_t kTrailerTable = 128;

std::uint32_t readWord32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void writeWord32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Block i holds 256 payload bytes, except the last, which holds the rest. For size 32800, block
// 128 holds 32.
std::uint32_t blockPayload(std::uint32_t size, std::uint32_t i) {
    return std::min<std::uint32_t>(256, size - 256 * i);
}

}  // namespace

// Sum of the payload bytes, kept to 16 bits; for example, 256 bytes of 0xFF give 0xFF00.
std::uint16_t simFirmwareTrailer(const std::uint8_t* payload, std::size_t n) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += payload[i];
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::vector<std::uint8_t> makeSimFirmwareImage(std::uint32_t versionWord, std::uint32_t size,
                                               std::uint32_t seed) {
    // Sizes above 960 blocks are clamped, and a size of 0 gives a header-only image.
    size = std::min<std::uint32_t>(size, kMaxBlocks * 256);
    const std::uint32_t blocks = (size + 255) / 256;
    // The last block holds fewer payload bytes but still its trailer.
    const std::size_t total =
        blocks == 0 ? kDescriptor
                    : kDescriptor + 258u * (blocks - 1) + blockPayload(size, blocks - 1) + 2;
    // For size 32768 there are 128 blocks, giving 28 + 258 * 127 + 256 + 2 = 33052 bytes.
    std::vector<std::uint8_t> img(total, 0);
    std::copy(std::begin(kFirmwareMagic), std::end(kFirmwareMagic), img.begin());
    writeWord32(&img[4], size);
    writeWord32(&img[8], seed);
    // Payload bytes come from a linear congruential sequence started from seed, taking the top
    // byte of each step. The same seed therefore always gives the same image.
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::uint32_t i = 0; i < blocks; ++i) {
        const std::uint32_t c = blockPayload(size, i);
        // Each block takes 258 bytes in the image: payload, then its trailer, low byte first.
        std::uint8_t* p = &img[kDescriptor + 258u * i];
        for (std::uint32_t k = 0; k < c; ++k) {
            x = x * 1664525u + 1013904223u;
            p[k] = static_cast<std::uint8_t>(x >> 24);
        }
        const std::uint16_t t = simFirmwareTrailer(p, c);
        p[c] = static_cast<std::uint8_t>(t & 0xFF);
        p[c + 1] = static_cast<std::uint8_t>(t >> 8);
    }
    std::copy(std::begin(kBootHeader), std::end(kBootHeader), img.begin() + 16);
    writeWord32(&img[24], versionWord);
    return img;
}

// ---- modules and the flasher ----------------------------------------------------------------

void SimController::moduleReceived(const std::vector<std::uint8_t>&) {
    const std::uint64_t at = startTimeMs();
    ++modulesAccepted_;
    // Only the first module after the flasher is armed starts it; every other module is answered
    // with a single 0 byte.
    if (!flasherArmed_) {
        pushBare({0}, at);
        return;
    }
    // The flasher starts, says so, and waits for its guard word.
    flasherArmed_ = false;
    pushBare({0, static_cast<std::uint8_t>(secrets_.flasherAck & 0xFF),
              static_cast<std::uint8_t>(secrets_.flasherAck >> 8)},
             at);
    // From here the next input is taken as the guard word that flasherGuard checks.
    mode_ = Mode::FlasherGuard;
    cmd_.clear();
}

// Checks the image staged in area 1 in this order: magic and boot header, size, version word,
// trailers. The first failure decides the status. 0 means good, with the low 16 bits of the
// version word written to *version.
std::uint8_t SimController::checkStagedImage(std::uint16_t* version) const {
    const std::uint8_t* a = area1_.data();
    const std::uint32_t size = readWord32(a + 4);
    const std::uint32_t word = readWord32(a + 24);
    const std::uint32_t blocks = (size + 255) / 256;
    if (!std::equal(std::begin(kFirmwareMagic), std::end(kFirmwareMagic), a) ||
        !std::equal(std::begin(kBootHeader), std::end(kBootHeader), a + 16))
        return kSimBootBadImage;
    // For size 32768, area 1 must hold at least 2048 + 32768 = 34816 bytes.
    if (size < kMinImage || blocks > kMaxBlocks || kStagingBlock + size > area1_.size())
        return kSimBootBadSize;
    // A version word of 0 or all ones is refused, so images made with version word 0 never pass.
    if (word == 0 || word == 0xFFFFFFFFu) return kSimBootBadImage;
    if (checkTrailers_) {
        for (std::uint32_t i = 0; i < blocks; ++i) {
            const std::uint8_t* t = a + kTrailerTable + 2 * i;
            const std::uint16_t want = static_cast<std::uint16_t>(t[0] | (t[1] << 8));
            // Staged payload lies contiguously from offset 2048 with no trailers between blocks;
            // each block's trailer is read from the table at 128 instead.
            if (simFirmwareTrailer(a + kStagingBlock + 256 * i, blockPayload(size, i)) != want)
                return kSimBootBadTrailer;
        }
    }
    *version = static_cast<std::uint16_t>(word & 0xFFFF);
    return 0;
}

void SimController::flasherGuard(std::uint32_t guard) {
    const std::uint64_t at = startTimeMs();
    // A wrong guard is answered with kSimBootBadGuard, and the staged image is not checked.
    if (guard != secrets_.guardB) {
        pushBare({kSimBootBadGuard}, at);
        return;
    }
    std::uint16_t version = 0;
    const std::uint8_t status = checkStagedImage(&version);
    pushBare({status}, at);
    // The reboot is scheduled only after the status byte has been queued, and only for status 0.
    if (status == 0) scheduleReboot(version);
}

// ---- boot loader ----------------------------------------------------------------------------

void SimController::bootUpdateStart(const std::vector<std::uint8_t>& c) {
    // Command layout: guard at bytes 1..4, size at 5..8 and boot header at 9..16, so c must hold
    // at least 17 bytes.
    const std::uint32_t guard = readWord32(&c[1]);
    bootSize_ = readWord32(&c[5]);
    std::copy(c.begin() + 9, c.begin() + 17, bootHeader_.begin());
    bootError_ = 0;
    // Only the first failing check is recorded, in the order guard, size, header.
    if (guard != secrets_.guardA) bootError_ = kSimBootBadGuard;
    else if (bootSize_ < kMinImage || (bootSize_ + 255) / 256 > kMaxBlocks)
        bootError_ = kSimBootBadSize;
    else if (!std::equal(bootHeader_.begin(), bootHeader_.end(), std::begin(kBootHeader)))
        bootError_ = kSimBootBadImage;  // not an image of ours
    bootBlock_ = 0;
    bootBlockBytes_.clear();
    // The mode switches to block transfer even on error, so the host's first block is still taken
    // in before the error is answered.
    mode_ = Mode::BootBlocks;
}

void SimController::bootByte(std::uint8_t b) {
    // A refused transfer still takes one whole block before it answers.
    const std::uint32_t payload = bootError_ != 0 ? 256 : blockPayload(bootSize_, bootBlock_);
    bootBlockBytes_.push_back(b);
    if (bootBlockBytes_.size() < payload + 2u) return;

    const std::uint64_t at = startTimeMs();
    std::uint8_t status = bootError_;
    // A refused block only replaces a zero status, so errors from the start command take
    // precedence.
    if (status == 0 && hasFault(SimFault::RefuseUpdateBlock) && bootBlock_ == refusedBlock_)
        status = refusedStatus_;
    const std::uint8_t* p = bootBlockBytes_.data();
    // The trailer is the two bytes after the payload, low byte first.
    const std::uint16_t trailer = static_cast<std::uint16_t>(p[payload] | (p[payload + 1] << 8));
    if (status == 0 && checkTrailers_ && simFirmwareTrailer(p, payload) != trailer)
        status = kSimBootBadTrailer;
    if (status != 0) {
        // The transfer is over; the boot loader waits for commands again.
        pushBare({status}, at);
        bootBlockBytes_.clear();
        mode_ = Mode::Command;
        return;
    }
    bootBlockBytes_.clear();
    // Each good block is acknowledged with one 0 byte.
    ++bootBlock_;
    pushBare({0}, at);
    if (bootBlock_ < (bootSize_ + 255) / 256) return;

    // Every block passed its trailer check: programmed.
    mode_ = Mode::Command;
    // After the last block's own 0, a second 0 follows five milliseconds later, and then the
    // reboot is scheduled.
    pushBare({0}, at + 5);
    scheduleReboot(bootImageVersion_);
}

}  // namespace zf
