#include "device/sim/scenarios.h"

#include <algorithm>
#include <utility>

namespace zf {

TimelineScenario::TimelineScenario(std::string name, std::vector<Step> steps,
                                   std::uint64_t periodNs)
    : name_(std::move(name)), steps_(std::move(steps)), periodNs_(periodNs == 0 ? 1 : periodNs) {
    if (steps_.empty() || steps_.front().tNs != 0) steps_.insert(steps_.begin(), {0, 0xFF});
}

std::uint8_t TimelineScenario::levelsAt(std::uint64_t tNs) const {
    const std::uint64_t u = tNs % periodNs_;
    auto it = std::upper_bound(steps_.begin(), steps_.end(), u,
                               [](std::uint64_t t, const Step& s) { return t < s.tNs; });
    return std::prev(it)->levels;
}

std::uint64_t TimelineScenario::nextChangeAfter(std::uint64_t tNs) const {
    const std::uint64_t u = tNs % periodNs_;
    const std::uint64_t base = tNs - u;
    auto it = std::upper_bound(steps_.begin(), steps_.end(), u,
                               [](std::uint64_t t, const Step& s) { return t < s.tNs; });
    if (it != steps_.end()) return base + it->tNs;
    // Past the last step: the next change is the wrap, unless the period ends as it began.
    if (steps_.front().levels != steps_.back().levels) return base + periodNs_;
    if (steps_.size() > 1) return base + periodNs_ + steps_[1].tNs;
    return kNever;
}

namespace {

// Builds one period of levels: set lines, let time pass, read back the steps.
class Wave {
public:
    explicit Wave(std::uint8_t idle) : levels_(idle) { steps_.push_back({0, idle}); }

    void set(int line, bool high) {
        const auto bit = static_cast<std::uint8_t>(1u << line);
        const auto next = static_cast<std::uint8_t>(high ? (levels_ | bit) : (levels_ & ~bit));
        put(next);
    }
    void put(std::uint8_t next) {
        if (next == levels_) return;
        levels_ = next;
        if (steps_.back().tNs == t_) {
            steps_.back().levels = next;
            // A change undone at the same instant is no change.
            if (steps_.size() > 1 && steps_[steps_.size() - 2].levels == next) steps_.pop_back();
        } else {
            steps_.push_back({t_, next});
        }
    }
    void wait(std::uint64_t ns) { t_ += ns; }
    void waitUntil(std::uint64_t t) { t_ = std::max(t_, t); }
    std::uint64_t now() const { return t_; }

    std::unique_ptr<Scenario> finish(std::string_view name) {
        return std::make_unique<TimelineScenario>(std::string(name), std::move(steps_), t_);
    }

private:
    std::uint8_t levels_;
    std::uint64_t t_ = 0;
    std::vector<TimelineScenario::Step> steps_;
};

constexpr std::uint64_t kUs = 1000;

// ---- I2C ------------------------------------------------------------------------------------

class I2cBus {
public:
    explicit I2cBus(Wave& w) : w_(w) {}
    static constexpr int kScl = 0, kSda = 1;
    static constexpr std::uint64_t kQuarter = sim_traffic::kI2cBitNs / 4;

    // From the idle bus: SDA falls while SCL is high.
    void start() {
        w_.set(kSda, false);
        w_.wait(2 * kQuarter);
        w_.set(kScl, false);
        w_.wait(kQuarter);
    }
    // With SCL low: release SDA, raise SCL, then SDA falls while SCL is high.
    void repeatedStart() {
        w_.set(kSda, true);
        w_.wait(kQuarter);
        w_.set(kScl, true);
        w_.wait(2 * kQuarter);
        w_.set(kSda, false);
        w_.wait(2 * kQuarter);
        w_.set(kScl, false);
        w_.wait(kQuarter);
    }
    // SDA changes only while SCL is low.
    void bit(bool b) {
        w_.set(kSda, b);
        w_.wait(kQuarter);
        w_.set(kScl, true);
        w_.wait(2 * kQuarter);
        w_.set(kScl, false);
        w_.wait(kQuarter);
    }
    void byte(std::uint8_t v, bool ack) {
        for (int i = 7; i >= 0; --i) bit(((v >> i) & 1) != 0);
        bit(!ack);
    }
    void stop() {
        w_.set(kSda, false);
        w_.wait(kQuarter);
        w_.set(kScl, true);
        w_.wait(2 * kQuarter);
        w_.set(kSda, true);
        w_.wait(2 * kQuarter);
    }

private:
    Wave& w_;
};

std::unique_ptr<Scenario> makeI2cEeprom() {
    using namespace sim_traffic;
    Wave w(0xFF);
    I2cBus bus(w);
    w.wait(100 * kUs);
    // Page write.
    bus.start();
    bus.byte(kI2cDevice, true);
    bus.byte(kI2cWordAddress, true);
    for (std::uint8_t d : kI2cData) bus.byte(d, true);
    bus.stop();
    w.wait(200 * kUs);
    // Acknowledge poll while the chip is still writing: no ACK.
    bus.start();
    bus.byte(kI2cDevice, false);
    bus.stop();
    w.wait(300 * kUs);
    // Random read: set the address, repeated START, read with ACK, NACK on the last byte.
    bus.start();
    bus.byte(kI2cDevice, true);
    bus.byte(kI2cWordAddress, true);
    bus.repeatedStart();
    bus.byte(kI2cDevice | 1, true);
    for (std::size_t i = 0; i < kI2cData.size(); ++i)
        bus.byte(kI2cData[i], i + 1 < kI2cData.size());
    bus.stop();
    w.wait(200 * kUs);
    // Current-address read continues after the bytes just read; that cell was never written.
    bus.start();
    bus.byte(kI2cDevice | 1, true);
    bus.byte(0xFF, false);
    bus.stop();
    w.wait(1000 * kUs);
    return w.finish("i2c-eeprom");
}

// ---- UART -----------------------------------------------------------------------------------

std::unique_ptr<Scenario> makeUart() {
    using namespace sim_traffic;
    Wave w(0xFF);
    std::uint64_t t = 1000 * kUs;
    for (char ch : kUartText) {
        const auto c = static_cast<std::uint8_t>(ch);
        // Start bit, 8 data bits LSB first, stop bit; edges on exact multiples of the bit time
        // measured from the start bit, so rounding never accumulates.
        for (int k = 0; k < 10; ++k) {
            bool level = true;
            if (k == 0) level = false;
            else if (k <= 8) level = ((c >> (k - 1)) & 1) != 0;
            w.waitUntil(t + static_cast<std::uint64_t>(k) * 1000000000ull / kUartBaud);
            w.set(0, level);
        }
        t += 10ull * 1000000000ull / kUartBaud;
    }
    w.waitUntil(t + 5000 * kUs);
    return w.finish("uart");
}

// ---- SPI ------------------------------------------------------------------------------------

class SpiBus {
public:
    static constexpr int kCs = 0, kSck = 1, kMosi = 2, kMiso = 3;
    explicit SpiBus(Wave& w) : w_(w) {}

    void select() {
        w_.set(kCs, false);
        w_.wait(sim_traffic::kSpiBitNs / 2);
    }
    void deselect() {
        w_.set(kMosi, false);
        w_.set(kMiso, true);
        w_.wait(sim_traffic::kSpiBitNs / 2);
        w_.set(kCs, true);
        w_.wait(30 * kUs);
    }
    // Mode 0: data is set up while SCK is low and taken on the rising edge. A released MISO
    // reads high.
    void byte(std::uint8_t mosi, int miso /* -1 = released */) {
        for (int i = 7; i >= 0; --i) {
            w_.set(kMosi, ((mosi >> i) & 1) != 0);
            w_.set(kMiso, miso < 0 ? true : (((miso >> i) & 1) != 0));
            w_.wait(sim_traffic::kSpiBitNs / 2);
            w_.set(kSck, true);
            w_.wait(sim_traffic::kSpiBitNs / 2);
            w_.set(kSck, false);
        }
    }

private:
    Wave& w_;
};

std::unique_ptr<Scenario> makeSpiEeprom() {
    using namespace sim_traffic;
    // Idle: CS high, SCK low, MOSI low, MISO released (high), unused inputs high.
    Wave w(0xF9);
    SpiBus bus(w);
    w.wait(100 * kUs);
    bus.select();
    bus.byte(0x06, -1);  // WREN
    bus.deselect();
    bus.select();
    bus.byte(0x02, -1);  // WRITE
    bus.byte(kSpiAddress, -1);
    for (std::uint8_t d : kSpiData) bus.byte(d, -1);
    bus.deselect();
    bus.select();
    bus.byte(0x05, -1);  // RDSR: write in progress, write enabled
    bus.byte(0x00, 0x03);
    bus.deselect();
    w.wait(200 * kUs);
    bus.select();
    bus.byte(0x05, -1);  // RDSR: done
    bus.byte(0x00, 0x00);
    bus.deselect();
    bus.select();
    bus.byte(0x03, -1);  // READ
    bus.byte(kSpiAddress, -1);
    for (std::uint8_t d : kSpiData) bus.byte(0x00, d);
    bus.deselect();
    w.wait(1000 * kUs);
    return w.finish("spi-eeprom");
}

// ---- CAN ------------------------------------------------------------------------------------

std::uint16_t canCrc15(const std::vector<bool>& bits) {
    std::uint16_t crc = 0;
    for (bool b : bits) {
        const bool feedback = b != (((crc >> 14) & 1) != 0);
        crc = static_cast<std::uint16_t>((crc << 1) & 0x7FFF);
        if (feedback) crc ^= 0x4599;
    }
    return crc;
}

// The bits of a standard data frame as they appear on the bus, SOF to the end of EOF.
std::vector<bool> canFrame(std::uint16_t id, const std::uint8_t* data, std::size_t len) {
    std::vector<bool> raw;
    auto put = [&](std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) raw.push_back(((v >> i) & 1) != 0);
    };
    put(0, 1);              // SOF
    put(id & 0x7FF, 11);    // identifier
    put(0, 1);              // RTR: data frame
    put(0, 1);              // IDE: standard
    put(0, 1);              // r0
    put(static_cast<std::uint32_t>(len), 4);
    for (std::size_t i = 0; i < len; ++i) put(data[i], 8);
    put(canCrc15(raw), 15);
    // Stuffing covers SOF to the end of the CRC sequence: after five equal bits, the opposite.
    std::vector<bool> bus;
    int run = 0;
    bool last = false;
    for (bool b : raw) {
        if (run > 0 && b == last) {
            ++run;
        } else {
            run = 1;
            last = b;
        }
        bus.push_back(b);
        // The stuff bit starts the next run.
        if (run == 5) {
            bus.push_back(!b);
            last = !b;
            run = 1;
        }
    }
    bus.push_back(true);   // CRC delimiter
    bus.push_back(false);  // ACK slot, driven by a receiver
    bus.push_back(true);   // ACK delimiter
    for (int i = 0; i < 7; ++i) bus.push_back(true);  // EOF
    return bus;
}

std::unique_ptr<Scenario> makeCan() {
    using namespace sim_traffic;
    Wave w(0xFF);
    const std::uint64_t bitNs = 1000000000ull / kCanBitRate;
    auto send = [&](const std::vector<bool>& bits) {
        for (bool b : bits) {
            w.set(0, b);
            w.wait(bitNs);
        }
        w.wait(3 * bitNs);  // intermission
    };
    w.wait(100 * kUs);
    send(canFrame(kCanId1, kCanData1.data(), kCanData1.size()));
    w.wait(100 * kUs);
    send(canFrame(kCanId2, kCanData2.data(), kCanData2.size()));
    w.wait(1000 * kUs);
    return w.finish("can");
}

// ---- 1-Wire ---------------------------------------------------------------------------------

std::uint8_t crc8Maxim(const std::uint8_t* p, std::size_t n) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = p[i];
        for (int k = 0; k < 8; ++k) {
            const bool mix = ((crc ^ b) & 1) != 0;
            crc = static_cast<std::uint8_t>(crc >> 1);
            if (mix) crc ^= 0x8C;
            b = static_cast<std::uint8_t>(b >> 1);
        }
    }
    return crc;
}

class OneWireBus {
public:
    explicit OneWireBus(Wave& w) : w_(w) {}
    static constexpr std::uint64_t kSlot = 70 * kUs;

    void resetWithPresence() {
        w_.set(0, false);
        w_.wait(480 * kUs);
        w_.set(0, true);
        w_.wait(30 * kUs);
        w_.set(0, false);  // presence pulse from the device
        w_.wait(120 * kUs);
        w_.set(0, true);
        w_.wait(330 * kUs);
    }
    // Writing: 6 us low for a 1, 60 us low for a 0. Reading: the master's 6 us pulse, which
    // the device stretches to 30 us for a 0.
    void slot(std::uint64_t lowNs) {
        w_.set(0, false);
        w_.wait(lowNs);
        w_.set(0, true);
        w_.wait(kSlot - lowNs);
    }
    void writeByte(std::uint8_t v) {
        for (int i = 0; i < 8; ++i) slot(((v >> i) & 1) ? 6 * kUs : 60 * kUs);
    }
    void readByte(std::uint8_t v) {
        for (int i = 0; i < 8; ++i) slot(((v >> i) & 1) ? 6 * kUs : 30 * kUs);
    }

private:
    Wave& w_;
};

std::unique_ptr<Scenario> makeOneWire() {
    using namespace sim_traffic;
    Wave w(0xFF);
    OneWireBus bus(w);
    w.wait(200 * kUs);
    bus.resetWithPresence();
    bus.writeByte(0x33);  // READ ROM
    for (std::uint8_t b : kOneWireRomBody) bus.readByte(b);
    bus.readByte(crc8Maxim(kOneWireRomBody.data(), kOneWireRomBody.size()));
    w.wait(300 * kUs);
    bus.resetWithPresence();
    bus.writeByte(0xCC);  // SKIP ROM
    bus.writeByte(0x44);  // CONVERT T
    w.wait(2000 * kUs);
    return w.finish("onewire");
}

// ---- counter --------------------------------------------------------------------------------

std::unique_ptr<Scenario> makeCounter() {
    std::vector<TimelineScenario::Step> steps;
    for (unsigned v = 0; v < 256; ++v)
        steps.push_back({v * sim_traffic::kCounterStepNs, static_cast<std::uint8_t>(v)});
    return std::make_unique<TimelineScenario>("counter", std::move(steps),
                                              256 * sim_traffic::kCounterStepNs);
}

// ---- idle -----------------------------------------------------------------------------------

// Nothing attached: every input stays high, so a triggered recording waits forever.
class IdleScenario : public Scenario {
public:
    std::string_view name() const override { return "idle"; }
    std::uint8_t levelsAt(std::uint64_t) const override { return 0xFF; }
    std::uint64_t nextChangeAfter(std::uint64_t) const override { return kNever; }
};

}  // namespace

const std::vector<std::string_view>& scenarioNames() {
    static const std::vector<std::string_view> names = {
        "i2c-eeprom", "uart", "spi-eeprom", "can", "onewire", "counter", "idle"};
    return names;
}

std::unique_ptr<Scenario> makeScenario(std::string_view name) {
    if (name.empty() || name == "default") name = kDefaultScenario;
    if (name == "i2c-eeprom") return makeI2cEeprom();
    if (name == "uart") return makeUart();
    if (name == "spi-eeprom") return makeSpiEeprom();
    if (name == "can") return makeCan();
    if (name == "onewire") return makeOneWire();
    if (name == "counter") return makeCounter();
    if (name == "idle") return std::make_unique<IdleScenario>();
    return nullptr;
}

}  // namespace zf
