#pragma once
// The emulator configuration: the 86-byte record that is at once the content of an ".emu" file
// and of the controller's memory area 3 at address 0, its check word, the range rules applied
// before every use, the mode list, the Setup dialog's field rules, and the sequence that writes a
// configuration (and, for the CAN adapter, its code module) into the controller.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/le_int.h"

namespace zf {

class Platform;

enum EmulatorMode : std::uint8_t {
    kEmulatorOff = 0,
    kEmulatorUart = 1,
    kEmulatorCanUsb = 2,
};

inline constexpr std::size_t kEmulatorRecordSize = 86;
inline constexpr std::size_t kEmulatorCheckedBytes = 84;  // the check word covers bytes 0..83
inline constexpr std::uint16_t kEmulatorMagic = 0x4548;   // the bytes 'H', 'E'
inline constexpr std::uint8_t kEmulatorFormat = 17;
inline constexpr std::uint16_t kEmulatorConstant4 = 1003;
inline constexpr std::uint16_t kEmulatorConstant6 = 0x5555;
inline constexpr std::uint8_t kEmulatorModuleFlag = 0x80;  // mode bit: the module accompanies it
inline constexpr std::uint8_t kNewLineFlags = 17;
inline constexpr std::uint8_t kLineFlagTxdRxd = 0x20;
inline constexpr std::uint8_t kLineFlagTxdOnly = 0x10;
inline constexpr std::uint32_t kEmulatorMinBaud = 600;
inline constexpr std::uint32_t kEmulatorMaxBaud = 2000000;
inline constexpr std::uint16_t kEmulatorMinVcc = 2000;
inline constexpr std::uint16_t kEmulatorMaxVcc = 5000;

// Controller memory: the record at address 0 of area 3, the CAN adapter's module at 512.
inline constexpr std::uint8_t kEmulatorArea = 3;
inline constexpr std::uint32_t kEmulatorRecordAddress = 0;
inline constexpr std::uint32_t kEmulatorModuleAddress = 512;

inline constexpr std::string_view kDefaultEmulatorFile = "default.emu";

struct EmulatorRecord {
    LeU16 magic;
    std::uint8_t emulatorMode;
    std::uint8_t format;
    LeU16 constant4;
    LeU16 constant6;
    LeU32 baudRate;
    std::uint8_t dataBits;   // 5..8
    std::uint8_t parity;     // 0 None, 1 Odd, 2 Even, 3 Mark, 4 Space
    std::uint8_t stopBits;   // 1 = 1 bit, 2 = 1.5 bits, 3 = 2 bits
    std::uint8_t lineFlags;  // bits 0..1 carried; bit 5 TXD+RXD, else bit 4
    std::uint8_t reserved16[2];
    LeU16 vcc;  // millivolts
    std::uint8_t reserved20[64];
    LeU16 checkWord;

    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(this); }
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
};

static_assert(sizeof(EmulatorRecord) == kEmulatorRecordSize);
static_assert(alignof(EmulatorRecord) == 1);
static_assert(offsetof(EmulatorRecord, magic) == 0);
static_assert(offsetof(EmulatorRecord, emulatorMode) == 2);
static_assert(offsetof(EmulatorRecord, format) == 3);
static_assert(offsetof(EmulatorRecord, constant4) == 4);
static_assert(offsetof(EmulatorRecord, constant6) == 6);
static_assert(offsetof(EmulatorRecord, baudRate) == 8);
static_assert(offsetof(EmulatorRecord, dataBits) == 12);
static_assert(offsetof(EmulatorRecord, parity) == 13);
static_assert(offsetof(EmulatorRecord, stopBits) == 14);
static_assert(offsetof(EmulatorRecord, lineFlags) == 15);
static_assert(offsetof(EmulatorRecord, reserved16) == 16);
static_assert(offsetof(EmulatorRecord, vcc) == 18);
static_assert(offsetof(EmulatorRecord, reserved20) == 20);
static_assert(offsetof(EmulatorRecord, checkWord) == 84);

// CRC-16/ARC: polynomial 0x8005 reflected (0xA001), initial value 0, no final exclusive-or.
std::uint16_t crc16Arc(const std::uint8_t* data, std::size_t size);

// All zeros with the line flags of a new record (17); clampRecord makes the rest valid.
EmulatorRecord makeNewEmulatorRecord();

// Brings every field into range: mode above 2 -> 2; baud to 600..2000000; data bits below 5 or
// above 8 -> 8; parity above 4 -> 0; stop bits above 3 -> 3, then 0 -> 1; Vcc 0 -> 5000, then
// to 2000..5000. Also stores the two constant words.
void clampRecord(EmulatorRecord& record);
// The same field rules without the constant words (the Setup dialog on creation).
void clampRecordFields(EmulatorRecord& record);

// Format byte, magic and check word, as every saved or sent record carries them.
void sealRecord(EmulatorRecord& record);

// Reads the first 86 bytes of a file over the record; a shorter file replaces only the bytes it
// has. The magic and check word are not demanded; the fields are brought into range. An
// unreadable file changes nothing and gives 1, else 0.
int loadEmulatorFile(const std::string& path, EmulatorRecord& record);

// Seals the record and writes it; on failure shows "Error save file" and gives 1, else 0.
int saveEmulatorFile(Platform& platform, const std::string& path, EmulatorRecord& record);

// "default.emu" in the data directory.
std::string defaultEmulatorPath(const std::string& exeDir);
// The name chosen in a save dialog with its extension replaced by ".emu".
std::string emulatorFileName(std::string chosen);

// --- Mode list ------------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 3> kEmulatorModeTexts = {"Off", "UART", "CANUSB"};

// The list entry a stored or received mode byte selects: the module flag dropped, then above 2
// becomes 2, so no byte can select past the list's end.
int emulatorModeIndex(std::uint8_t mode);
// "Configure" is offered only while "UART" is selected.
bool configureEnabled(int listIndex);
// Start-up: the controller's copy of the record (n bytes read) sets the mode when it carries the
// magic. The record is then clamped either way; the result is the list entry to select.
int applyControllerCopy(EmulatorRecord& record, const std::uint8_t* copy, std::size_t n);

// --- Setup dialog ---------------------------------------------------------------------------

inline constexpr std::array<std::uint32_t, 9> kSetupBaudRates = {600,   1200,  2400,  9600,  14400,
                                                                 19200, 38400, 57600, 115200};
inline constexpr int kSetupBaudDefine = 9;   // the "Define" button after the nine rates
inline constexpr int kSetupVccEntries = 13;  // 2.00V .. 5.00V in steps of 0.25V

// The button of a rate: 0..8, or kSetupBaudDefine for any other rate.
int setupBaudIndex(std::uint32_t baud);
// The last Vcc entry whose value is not above vcc (entry 0 for anything below 2000).
int setupVccIndex(std::uint32_t vcc);
std::uint16_t setupVccValue(int index);  // index clamped to the list
std::string setupVccText(int index);     // "2.00V" .. "5.00V"
// The number typed for "Define": leading blanks skipped, decimal digits up to the first other
// character, saturating; no digits gives 0 (clampRecord later raises it to 600).
std::uint32_t parseDefinedBaud(std::string_view text);
// Line flags at OK: implausible old flags become 17, then bits 0..1 stay and bit 5 (TXD+RXD)
// or bit 4 is set.
std::uint8_t setupLineFlags(std::uint8_t old, bool txdRxd);

struct SetupChoice {
    int baudIndex = 0;              // 0..8, or kSetupBaudDefine
    std::uint32_t definedBaud = 0;  // used with kSetupBaudDefine
    int dataBitsIndex = 3;          // 0..3 -> 5..8 bits
    int parityIndex = 0;            // 0..4
    int stopBitsIndex = 0;          // 0..2 -> 1, 1.5, 2 bits
    bool txdRxd = false;
    int vccIndex = kSetupVccEntries - 1;
};

// The dialog's state when opened on a record (which it first brings into range).
SetupChoice setupChoiceFor(EmulatorRecord& record);
// OK: the choice stored into the record; indices out of their groups are clamped.
void applySetupChoice(EmulatorRecord& record, const SetupChoice& choice);

// --- Writing into the controller ------------------------------------------------------------

// The two memory operations the sequence needs, so it runs against the device link or a fake.
// Results as the link gives them: 0 success, anything else a failure.
class EmulatorMemory {
public:
    virtual ~EmulatorMemory() = default;
    virtual int readMemory(std::uint8_t area, std::uint32_t address, std::uint32_t length,
                           std::uint8_t* dst) = 0;
    virtual int writeMemory(std::uint8_t area, std::uint32_t address, std::uint32_t length,
                            const std::uint8_t* src) = 0;
};

// Adapts anything with the link's readMemory/writeMemory (the device link) to EmulatorMemory.
template <typename Link>
class LinkEmulatorMemory : public EmulatorMemory {
public:
    explicit LinkEmulatorMemory(Link& link) : link_(link) {}
    int readMemory(std::uint8_t area, std::uint32_t address, std::uint32_t length,
                   std::uint8_t* dst) override {
        return link_.readMemory(area, address, length, dst);
    }
    int writeMemory(std::uint8_t area, std::uint32_t address, std::uint32_t length,
                    const std::uint8_t* src) override {
        return link_.writeMemory(area, address, length, src);
    }

private:
    Link& link_;
};

// Writes 86 bytes to area 3 address 0 unless the controller already holds exactly them (then
// 0). A failed write shows "Error set configuration" and is the result.
int writeEmulatorRecord(EmulatorMemory& memory, Platform& platform, const std::uint8_t* data86);

// A code module is usable when it has the "DL" magic, a payload length in range and all the
// bytes that length promises. Gives the module's full size (header and payload), else 0.
std::size_t emulatorModuleSize(const std::uint8_t* module, std::size_t size);

// "Set Emulation Mode" with the list showing listIndex. Off erases the record (86 bytes of
// 0xFF). UART writes the sealed record. CANUSB first checks the module ("Internal Data Error!")
// and writes it to address 512, and only then the record with Vcc 5000 and the module flag, so
// the controller never holds a record that points at a missing module. The first failure stops
// the sequence and is the result. Off ends after its write; UART and CANUSB end with the status
// text "Set mode". 0 on success.
int setEmulationMode(EmulatorRecord& record, int listIndex, EmulatorMemory& memory,
                     Platform& platform, const std::uint8_t* module, std::size_t moduleSize);

}  // namespace zf
