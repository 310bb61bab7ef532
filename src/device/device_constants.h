#pragma once
// Values both ends of the controller link must agree on: command codes, the controller type, the
// fixed masks and guard words our firmware uses, and the result codes of the exchanges. The
// simulated controller takes its values from here too, so the two sides cannot drift apart.
#include <cstdint>

namespace zf {

// Command codes, host to controller.
namespace cmd {
inline constexpr std::uint8_t NOP = 0x00;
inline constexpr std::uint8_t INFO = 0x01;
inline constexpr std::uint8_t SERIAL = 0x02;
inline constexpr std::uint8_t BOOT_UPDATE = 0x03;
inline constexpr std::uint8_t PING = 0x05;
inline constexpr std::uint8_t INFO_EXT = 0x07;
inline constexpr std::uint8_t PIN_B_LOW = 0x10;   // + pin - 8, pins 8..15
inline constexpr std::uint8_t PIN_B_HIGH = 0x20;  // + pin - 8, pins 8..15
inline constexpr std::uint8_t PIN_A_LOW = 0x28;   // + pin, pins 0..7
inline constexpr std::uint8_t PIN_A_HIGH = 0x30;  // + pin, pins 0..7
inline constexpr std::uint8_t PIN_EXT_LOW = 0x38;
inline constexpr std::uint8_t PIN_EXT_HIGH = 0x39;
inline constexpr std::uint8_t READ_PIN = 0x3C;
inline constexpr std::uint8_t READ_PORT = 0x40;
inline constexpr std::uint8_t CONFIG_44 = 0x44;
inline constexpr std::uint8_t CONFIG_45 = 0x45;
inline constexpr std::uint8_t CONFIG_46 = 0x46;
inline constexpr std::uint8_t SET_VCC = 0x47;
inline constexpr std::uint8_t CONFIG_48 = 0x48;
inline constexpr std::uint8_t SET_VPP = 0x4A;
inline constexpr std::uint8_t SET_10V_OFF = 0x4E;
inline constexpr std::uint8_t SET_10V_ON = 0x4F;
inline constexpr std::uint8_t MEASURE = 0x50;  // + channel 0..3
inline constexpr std::uint8_t CONTROL_69 = 0x69;
inline constexpr std::uint8_t GENERATOR = 0x96;
inline constexpr std::uint8_t MODULE = 0x9D;
inline constexpr std::uint8_t MEM_READ = 0xA0;
inline constexpr std::uint8_t MEM_WRITE = 0xA1;
inline constexpr std::uint8_t RECORD_LOGIC = 0xA3;
inline constexpr std::uint8_t RECORD_SCOPE = 0xA5;
}  // namespace cmd

// Reply codes, controller to host.
namespace reply {
inline constexpr std::uint8_t EMPTY = 0;
inline constexpr std::uint8_t BYTE1 = 1;
inline constexpr std::uint8_t BYTE2 = 2;
inline constexpr std::uint8_t BYTE4 = 3;
inline constexpr std::uint8_t COUNTED = 4;  // count byte m, then m + 1 bytes
inline constexpr std::uint8_t LONG = 5;     // u16 count n, then n bytes
inline constexpr std::uint8_t NOTICE = 8;
inline constexpr std::uint8_t BUSY = 9;
inline constexpr std::uint8_t ERROR_FIRST = 128;
}  // namespace reply

inline constexpr std::uint8_t kDeviceType = 21;       // byte 2 of the INFO reply
inline constexpr std::uint8_t kErrorNoTrigger = 253;  // RECORD_LOGIC: no trigger yet

// Our controller firmware's private values. INFO bytes 4..7 and the serial number travel
// scrambled with these masks; the guard words and the flasher's acknowledgement protect the
// update paths against stray bytes.
inline constexpr std::uint32_t kInfoFlagsMask = 0x5A3C96E1u;
inline constexpr std::uint8_t kSerialMask = 0xA5u;
inline constexpr std::uint32_t kBootGuard = 0xB007C0DEu;      // follows BOOT_UPDATE
inline constexpr std::uint32_t kFlasherGuard = 0xF1A5C0DEu;   // sent to the started flasher
inline constexpr std::uint16_t kFlasherAck = 0x4B4Fu;         // the flasher's "started" word
inline constexpr std::uint32_t kInfoFlagUpdatable = 1u << 4;  // infoFlags: update allowed

// Our firmware files: the descriptor starts with this tag, and the boot header the boot loader
// is given ahead of the blocks names the image format. Each block's trailer is the 16-bit sum
// of its payload bytes.
inline constexpr char kFirmwareMagic[4] = {'Z', 'F', 'F', 'W'};
inline constexpr std::uint8_t kBootHeader[8] = {'Z', 'F', 'B', 'O', 'O', 'T', 0, 1};

// Memory areas of MEM_READ / MEM_WRITE.
inline constexpr std::uint8_t kAreaStaging = 1;   // firmware staging memory
inline constexpr std::uint8_t kAreaEmulator = 3;  // emulator configuration and module

// Results of controller exchanges.
inline constexpr int kBadReplyCode = -3;
inline constexpr int kNoReply = -241;  // nothing in time, receive error or bad checksum
inline constexpr int kSendFailed = -242;

enum LinkState : int { LinkClosed = 0, LinkReset = 1, LinkOpen = 2, LinkReady = 3 };

}  // namespace zf
