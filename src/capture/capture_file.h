#pragma once
// Capture files: native logic (.rvd) and scope (.rva) files with header, description, channel
// descriptors, samples (packed for few channels) and remarks; raw sample files (.raw, .txt).
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/le_int.h"

namespace zf {

// The 60-byte header that opens a native file.
struct CaptureHeader {
    char magic[4];              // "RVD" / "RVA" and a NUL
    std::uint8_t version;       // 0x10 unpacked, 0x11 packed-capable
    std::uint8_t mode;          // low byte of captureMode
    std::uint8_t dataType;      // 1 logic, 2 scope
    std::uint8_t channels;
    LeU32 channelMask;
    LeU32 rate;
    LeU32 reserved16;
    LeU32 reserved20;           // written 1
    std::uint8_t reserved24[8];
    LeU32 descLength;           // description length + its NUL
    LeU32 recordLength;
    std::uint8_t packWidth;     // 1, 2, 4 bits per sample; 0 = one byte per sample
    LeU32 remarkBytes;
    std::uint8_t reserved45[15];
};
static_assert(sizeof(CaptureHeader) == 60);
static_assert(offsetof(CaptureHeader, channelMask) == 8);
static_assert(offsetof(CaptureHeader, rate) == 12);
static_assert(offsetof(CaptureHeader, descLength) == 32);
static_assert(offsetof(CaptureHeader, recordLength) == 36);
static_assert(offsetof(CaptureHeader, packWidth) == 40);
static_assert(offsetof(CaptureHeader, remarkBytes) == 41);

enum class CaptureKind { Logic, Scope };
enum class CaptureFormat { Native, Raw, Text, None };

// What the capture-file commands remember for the whole run.
struct CaptureFileState {
    CaptureHeader logicHeader{};
    CaptureHeader scopeHeader{};
    std::string description;     // shared by logic and scope files
    std::string rememberedDir;   // directory of the last file chosen in a dialog
    std::string logicFileName;   // current file names, set by Save As
    std::string scopeFileName;
};

}  // namespace zf
