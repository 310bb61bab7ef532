#pragma once
// The pin tester: 18 output pins driven from check boxes, the input lines read back every 20 ms,
// three analog readings and the target supply controls. The panel owns the widgets and the timer;
// this model owns the state and every exchange with the controller.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "config/instrument_options.h"

namespace zf {

class DeviceLink;

inline constexpr int kProbePins = 18;
inline constexpr std::uint32_t kProbeTickMs = 20;

// In boxes exist for lines 0..8 and pins 14..17; indices 9..13 have none.
inline constexpr int kProbeInLines = 9;
inline constexpr int kProbeFirstInPin = 14;
inline bool probeHasInBox(int index) {
    return (index >= 0 && index < kProbeInLines) ||
           (index >= kProbeFirstInPin && index < kProbePins);
}
// "%X  ": the index in hexadecimal followed by two blanks.
std::string probeBoxText(int index);

// Target supply list: 2.00V .. 5.00V in steps of 0.25V.
inline constexpr int kProbeVccEntries = 13;
std::uint32_t probeVccValue(int index);  // index clamped to the list
// The entry to show for a supply: the last one not above it (entry 0 below 2.00V).
int probeVccIndex(std::uint32_t millivolts);
// Programming voltage list: 0, 5, 10, 15, 20 V.
inline constexpr std::array<std::uint32_t, 5> kProbeVppValues = {0, 5000, 10000, 15000, 20000};
// "%u.%02uV" of millivolts.
std::string probeVoltText(std::uint32_t millivolts);

// What a key does on the panel: toggle a pin, invert all, or nothing (normal dispatch).
struct ProbeKeyAction {
    enum Kind { None, Toggle, Invert } kind = None;
    int pin = -1;
};
// key: '0'..'9', 'A'..'H' (either case), '`' for the key left of '1', '*' with keypad true for
// the numeric keypad's multiply key.
ProbeKeyAction probeKeyAction(int key, bool keypad);

// A read-only measurement field: "%i" millivolts, empty for a failed measurement.
std::string probeMeasureText(int millivolts);

class ProbeModel {
public:
    using Flags = std::array<bool, kProbePins>;

    ProbeModel(ProbeOptions options, DeviceLink& link);

    // The main window's status text and activity indicator.
    void setStatusSink(std::function<void(std::string_view)> sink) { status_ = std::move(sink); }
    void setIndicatorSink(std::function<void(bool)> sink) { indicator_ = std::move(sink); }

    // Starts or stops the probe; gives true when the running state changed (the caller then
    // starts or stops its 20 ms timer). Starting powers the target and drives all pins high.
    bool activateProbe(bool on);

    // The Out boxes as the user left them: every pin whose box differs from the level last sent
    // is sent, then the inputs are read back.
    void applyOutputs(const Flags& boxes);
    void setAll(bool level);  // Set / Reset
    void invert();
    void togglePin(int pin);
    // Runs a key's action; true when the key was used.
    bool onKey(int key, bool keypad);

    // Supply controls. selectVcc stores the setting and sends it; selectVpp ignores a negative
    // index (nothing selected).
    void selectVcc(int index);
    void selectVpp(int index);
    void setTenVolts(bool on);

    // The 20 ms step: inputs, voltages and the indicator, only while running on a Ready link.
    // True when the inputs were read (the boxes need redrawing).
    bool tick();
    // One read of the inputs; false when the read failed (the In state is cleared, not shown).
    bool refreshInputs();
    void refreshVoltages();

    const Flags& outValue() const { return outValue_; }
    const Flags& outSent() const { return outSent_; }
    const Flags& inValue() const { return inValue_; }
    const std::array<std::string, 3>& voltageTexts() const { return voltageTexts_; }
    int z8Reading() const { return z8Reading_; }
    std::uint32_t vppChoice() const { return vppChoice_; }
    bool probeRunning() const { return probeRunning_; }
    std::uint32_t tickCount() const { return tickCount_; }
    // The Vcc list entry the panel shows for the stored target supply.
    int vccIndex() const;

private:
    void drive(int pin, bool level);
    void clearInputs();

    ProbeOptions options_;
    DeviceLink& link_;
    std::function<void(std::string_view)> status_;
    std::function<void(bool)> indicator_;
    Flags outValue_{};
    Flags outSent_{};
    Flags inValue_{};
    Flags previousInputs_{};
    std::array<std::string, 3> voltageTexts_{};
    int z8Reading_ = 0;
    std::uint32_t vppChoice_ = 0;
    bool probeRunning_ = false;
    std::uint32_t tickCount_ = 0;
};

}  // namespace zf
