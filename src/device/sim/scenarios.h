#pragma once
// Target circuits for the simulated controller: what its 8 logic inputs see over time. Every
// built-in scenario is one period of protocol-correct traffic that repeats forever, so any
// recording window shows complete transactions.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zf {

class Scenario {
public:
    static constexpr std::uint64_t kNever = UINT64_MAX;

    virtual ~Scenario() = default;
    virtual std::string_view name() const = 0;
    // Input levels at tNs nanoseconds of simulated time; bit i = input C(i+1), 1 = high.
    virtual std::uint8_t levelsAt(std::uint64_t tNs) const = 0;
    // The first time after tNs at which any input changes, or kNever.
    virtual std::uint64_t nextChangeAfter(std::uint64_t tNs) const = 0;
};

// A scenario given as the level changes of one period, repeated.
class TimelineScenario : public Scenario {
public:
    struct Step {
        std::uint64_t tNs;
        std::uint8_t levels;
    };

    // steps must start at 0 and be strictly increasing in time, all below periodNs.
    TimelineScenario(std::string name, std::vector<Step> steps, std::uint64_t periodNs);

    std::string_view name() const override { return name_; }
    std::uint8_t levelsAt(std::uint64_t tNs) const override;
    std::uint64_t nextChangeAfter(std::uint64_t tNs) const override;

    std::uint64_t periodNs() const { return periodNs_; }
    const std::vector<Step>& steps() const { return steps_; }

private:
    std::string name_;
    std::vector<Step> steps_;
    std::uint64_t periodNs_;
};

inline constexpr std::string_view kDefaultScenario = "i2c-eeprom";

// The built-in scenario names, default first.
const std::vector<std::string_view>& scenarioNames();
// "" and "default" give the default scenario; an unknown name gives nullptr.
std::unique_ptr<Scenario> makeScenario(std::string_view name);

// What the built-in scenarios carry, for their users and tests.
namespace sim_traffic {

// i2c-eeprom: SCL = C1, SDA = C2, 100 kHz. A 24C02 at bus address 0xA0: a page write of
// kI2cData at kI2cWordAddress, one acknowledge poll answered with NACK, a random read of the
// same 8 bytes, then a current-address read of one byte (0xFF, never written).
inline constexpr std::uint64_t kI2cBitNs = 10000;
inline constexpr std::uint8_t kI2cDevice = 0xA0;
inline constexpr std::uint8_t kI2cWordAddress = 0x10;
inline constexpr std::array<std::uint8_t, 8> kI2cData = {'Z', 'E', 'F', 'A', 'R', '-', '2', '4'};

// uart: 9600 bit/s, 8 data bits, no parity, 1 stop bit, idle high, on C1.
inline constexpr std::uint32_t kUartBaud = 9600;
inline constexpr std::string_view kUartText = "Hello, ZFTOOL!\r\n";

// spi-eeprom: CS = C1 (active low), SCK = C2 (idle low, data read on the rising edge),
// MOSI = C3, MISO = C4 (high while released); 100 kHz clock; a 25C020 with one address byte:
// WREN, WRITE kSpiData at kSpiAddress, RDSR (0x03, busy), RDSR (0x00), READ of the same bytes.
inline constexpr std::uint64_t kSpiBitNs = 10000;
inline constexpr std::uint8_t kSpiAddress = 0x20;
inline constexpr std::array<std::uint8_t, 4> kSpiData = {0xC0, 0xFF, 0xEE, 0x42};

// can: 125 kbit/s on C1 (recessive high), standard frames with correct CRC-15 and stuffing,
// acknowledged: ID 0x123 with 8 data bytes, then ID 0x7E0 with 2 zero bytes.
inline constexpr std::uint32_t kCanBitRate = 125000;
inline constexpr std::uint16_t kCanId1 = 0x123;
inline constexpr std::array<std::uint8_t, 8> kCanData1 = {0x5A, 0x45, 0x46, 0x41,
                                                         0x52, 0x00, 0x01, 0xFF};
inline constexpr std::uint16_t kCanId2 = 0x7E0;
inline constexpr std::array<std::uint8_t, 2> kCanData2 = {0x00, 0x00};

// onewire: on C1. Reset (480 us low) with presence, READ ROM (0x33) and the 8 ROM bytes read
// back (family 0x28, serial, CRC-8); then reset, presence, SKIP ROM (0xCC), CONVERT T (0x44).
inline constexpr std::array<std::uint8_t, 7> kOneWireRomBody = {0x28, 0x1D, 0x39, 0xA4,
                                                                0x05, 0x00, 0x00};

// idle: nothing attached; all inputs stay high and never change (a trigger never comes).

// counter: C1..C8 carry an 8-bit binary counter (C1 = bit 0) that counts up every 10 us.
inline constexpr std::uint64_t kCounterStepNs = 10000;

}  // namespace sim_traffic

}  // namespace zf
