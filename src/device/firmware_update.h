#pragma once
// Keeping the controller's firmware current: the image we carry, the version check, and the
// two ways of transferring it (staged through the application with a flasher module, or
// streamed to the boot loader), ending with the wait for the controller to come back.
//
// Firmware file layout (little-endian): a 28-byte descriptor - "ZFFW", u32 image size, 8 opaque
// bytes, the 8-byte boot header, the u32 version word - then one block per 256 image bytes,
// each its payload followed by a 2-byte trailer, blocks 258 bytes apart.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "device/device_protocol.h"
#include "platform/platform.h"

namespace zf {

inline constexpr std::size_t kFirmwareDescriptorBytes = 28;
inline constexpr std::size_t kFirmwareBlockBytes = 256;
inline constexpr std::size_t kFirmwareBlockStride = 258;
inline constexpr std::uint32_t kFirmwareMinSize = 32768;
inline constexpr std::size_t kStagingBlockBytes = 2048;
inline constexpr std::size_t kStagingTrailerOffset = 128;
// The staging block's trailer table has room for this many blocks, which bounds the image.
inline constexpr std::size_t kStagingMaxBlocks = (kStagingBlockBytes - kStagingTrailerOffset) / 2;
inline constexpr std::uint16_t kFlasherPayloadBytes = 2822;

class FirmwareImage {
public:
    // Takes a firmware file's bytes. 0 on success; 1 when the file is not one of ours or its
    // size field promises blocks the file does not hold (the image is then left empty).
    int load(std::vector<std::uint8_t> bytes);
    // As load, from a file. 1 also when the file cannot be read.
    int loadFile(const std::string& path);

    bool empty() const { return bytes_.empty(); }
    std::uint32_t size() const;         // image bytes (0 when empty)
    std::uint32_t versionWord() const;  // 0 when empty
    std::size_t blockCount() const {
        return (size() + kFirmwareBlockBytes - 1) / kFirmwareBlockBytes;
    }
    std::size_t blockPayloadBytes(std::size_t i) const;
    // Start of block i inside the file: its payload, then the 2 trailer bytes.
    const std::uint8_t* block(std::size_t i) const;
    const std::uint8_t* descriptor() const { return bytes_.data(); }
    const std::uint8_t* bootHeader() const { return bytes_.data() + 16; }

private:
    std::vector<std::uint8_t> bytes_;
};

// The trailer our firmware expects after each block: the 16-bit sum of its payload bytes.
std::uint16_t firmwareBlockTrailer(const std::uint8_t* payload, std::size_t n);
// A well-formed image of the given version with imageSize pseudo-random image bytes.
std::vector<std::uint8_t> makeFirmwareImage(std::uint32_t version, std::uint32_t imageSize,
                                            std::uint32_t seed = 1);
// A flasher code module: "DL" header and a pseudo-random payload of the flasher's size.
std::vector<std::uint8_t> makeFlasherModule(std::uint32_t seed = 2);
// Reads a code module file (header checked as downloadModule does). 0, or 1 on any fault.
int loadCodeModuleFile(const std::string& path, std::vector<std::uint8_t>& out);

// What went wrong during an update, reported the moment it happens. The updater shows nothing
// itself: its owner turns each report into a message (session/workbench.h,
// showFirmwareReports).
enum class UpdateFault {
    ImageTooSmall,      // no image carried, or one shorter than kFirmwareMinSize
    NotUpdatable,       // the controller does not allow updates
    BadVersionWord,     // the image's version word is 0 or all ones
    FlasherNotStarted,  // the flasher module did not answer
    FlasherRefused,     // value: the flasher's answer to its guard
    TransferFailed,     // value: the staged transfer's failure code (updateFirmware's result)
    BlockNotSent,       // value: the interface's code; offset: the block's first image byte
    BlockRefused,       // value: the boot loader's answer; offset: the block's first image byte
    FinalRefused,       // value: the boot loader's answer after the last block
};

struct UpdateReport {
    UpdateFault fault = UpdateFault::ImageTooSmall;
    std::uint32_t value = 0;  // negative codes as their 32-bit pattern
    std::uint32_t offset = 0;
};

class FirmwareUpdater {
public:
    // Hooks itself into the link, so a handshake that finds the boot loader can update. The
    // platform serves the progress window only.
    FirmwareUpdater(DeviceLink& link, Platform& platform);
    ~FirmwareUpdater();
    FirmwareUpdater(const FirmwareUpdater&) = delete;
    FirmwareUpdater& operator=(const FirmwareUpdater&) = delete;

    // forced: 0 the check after connecting, 1 the controller sits in its boot loader, 2 and up
    // skip the first version test. 0 nothing needed or carried out, 1 declined or impossible,
    // 20 the controller does not allow updates, else the staged transfer's failure code.
    int updateFirmware(int forced);

    // Set by the owner: each fault as it happens, and the question before a transfer starts
    // (no transfer without a yes; unset counts as no).
    std::function<void(const UpdateReport&)> report;
    std::function<bool()> confirmUpdate;
    int startFlasher();
    int waitReenumeration(ProgressWindow& progress);
    std::vector<std::uint8_t> buildStagingBlock();

    FirmwareImage image;
    std::vector<std::uint8_t> flasher;

private:
    int applicationTransfer(ProgressWindow& progress);
    void bootLoaderTransfer(ProgressWindow& progress);
    void fault(UpdateFault f, std::uint32_t value = 0, std::uint32_t offset = 0);

    DeviceLink& link_;
    Platform& platform_;
    std::mt19937 filler_;
    bool updating_ = false;
};

}  // namespace zf
