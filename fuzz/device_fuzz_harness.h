#pragma once
// Shared set-up for the fuzz targets of the controller's replies: a Workbench whose link talks to
// the simulated controller through a transport that lets the input rewrite what the host reads.
//
// The input is a script of bulk reads, one step per read the host makes:
//   0x00          the read times out
//   0x01..0xEF    the read brings that many bytes taken from the input (forged, whatever the
//                 controller would have said)
//   0xF0          the read passes the controller's own bytes through
//   0xF1 P X      as 0xF0, with byte P (modulo the count) XORed with X
//   0xF2 N        as 0xF0, cut to N bytes (modulo the count); the rest is lost
//   0xF3..0xFE    as 0xF0
//   0xFF          the controller is unplugged; every pipe fails from then on
// When the script ends every read passes through, so a short input still ends a whole exchange.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "device/clock.h"
#include "device/device_protocol.h"
#include "device/firmware_update.h"
#include "device/sim/sim_controller.h"
#include "fuzz_temp_dir.h"
#include "session/firmware_reports.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"

namespace zf::fuzz {

class ScriptedTransport : public Transport {
public:
    ScriptedTransport(std::unique_ptr<SimController> sim, Clock& clock, const std::uint8_t* data,
                      std::size_t size)
        : sim_(std::move(sim)), clock_(clock), data_(data), size_(size) {}

    SimController& sim() { return *sim_; }

    std::vector<std::string> enumeratePorts() override {
        return gone_ ? std::vector<std::string>{} : sim_->enumeratePorts();
    }
    int open() override { return gone_ ? kLinkNoHandle : sim_->open(); }
    void close() override { sim_->close(); }
    bool isOpen() const override { return sim_->isOpen(); }
    int write(const std::uint8_t* data, std::size_t length, std::size_t* written,
              std::uint32_t timeoutMs) override {
        if (gone_) {
            if (written) *written = 0;
            clock_.sleepMs(1);
            return kSimDeviceGone;
        }
        return sim_->write(data, length, written, timeoutMs);
    }
    int read(std::uint8_t* out, std::size_t capacity, std::size_t* got,
             std::uint32_t timeoutMs) override {
        if (got) *got = 0;
        if (gone_) {
            clock_.sleepMs(1);
            return kSimDeviceGone;
        }
        if (pos_ >= size_ || capacity == 0) return sim_->read(out, capacity, got, timeoutMs);
        const std::uint8_t step = data_[pos_++];
        if (step == 0x00) {
            clock_.sleepMs(timeoutMs);
            return kLinkTimeout;
        }
        if (step == 0xFF) {
            gone_ = true;
            clock_.sleepMs(1);
            return kSimDeviceGone;
        }
        if (step <= 0xEF) {
            const std::size_t n = std::min<std::size_t>({step, capacity, size_ - pos_});
            std::copy(data_ + pos_, data_ + pos_ + n, out);
            pos_ += std::min<std::size_t>(step, size_ - pos_);
            clock_.sleepMs(1);
            if (got) *got = n;
            return kLinkOk;
        }
        std::size_t n = 0;
        const int r = sim_->read(out, capacity, &n, timeoutMs);
        if (r == kLinkOk && n > 0 && step == 0xF1 && pos_ + 1 < size_) {
            out[data_[pos_] % n] ^= data_[pos_ + 1];
            pos_ += 2;
        } else if (r == kLinkOk && n > 0 && step == 0xF2 && pos_ < size_) {
            n = data_[pos_++] % n;
        }
        if (got) *got = n;
        return r;
    }
    int driverSelect(std::uint8_t value) override {
        return gone_ ? kLinkNoHandle : sim_->driverSelect(value);
    }
    int driverReset() override { return gone_ ? kLinkNoHandle : sim_->driverReset(); }
    int driverResync() override { return gone_ ? kLinkNoHandle : sim_->driverResync(); }
    std::uint32_t deviceCount() override { return gone_ ? 0u : sim_->deviceCount(); }

private:
    std::unique_ptr<SimController> sim_;
    Clock& clock_;
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool gone_ = false;
};

struct DeviceHarness {
    FuzzTempDir folder{"device"};
    const std::string dir = folder.path();
    RecorderPlatform ui;
    std::unique_ptr<Workbench> wb;
    ScriptedTransport* transport = nullptr;

    DeviceHarness() {
        DeviceOptions options;
        options.simulate = true;
        wb = std::make_unique<Workbench>(ui, pathsFor(dir), options);
        wb->startUp();
    }
    ~DeviceHarness() { wb.reset(); }

    // A fresh controller and link for one input; nothing carries over from the last one.
    void attach(const std::uint8_t* data, std::size_t size, std::string_view scenario = "") {
        wb->firmware.reset();
        wb->device.reset();
        wb->transport.reset();
        wb->clock = std::make_unique<SimulatedClock>();
        std::unique_ptr<SimController> sim = makeSimulator(scenario, *wb->clock);
        if (!sim) std::abort();
        sim->setScopePhaseNs(0);  // the same trace for the same input
        auto t = std::make_unique<ScriptedTransport>(std::move(sim), *wb->clock, data, size);
        transport = t.get();
        wb->transport = std::move(t);
        wb->device = std::make_unique<DeviceLink>(*wb->transport, *wb->clock, ui);
        warnOfBootLoader(*wb->device, ui);
        wb->firmware = std::make_unique<FirmwareUpdater>(*wb->device, ui);
        showFirmwareReports(*wb->firmware, ui);
        ui.messages.clear();
        ui.statusTexts.clear();
        ui.progressTexts.clear();
        ui.answers.clear();
        ui.polls = 0;
        ui.cancelAfterPolls = -1;
    }
};

inline DeviceHarness& deviceHarness() {
    static DeviceHarness h;
    return h;
}

}  // namespace zf::fuzz
