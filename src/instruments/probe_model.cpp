/*
 * Keeps the pin tester's output levels, input readings and analog texts in step with the
 * controller through DeviceLink. outValue_ holds the boxes and outSent_ the levels last sent;
 * drive keeps both equal, while applyOutputs sends only the pins where they differ. tick, while
 * running on a Ready link, reads the inputs, then the three measurements, and blinks the
 * indicator. The third measurement is stored in z8Reading_ for the next input read. The free
 * functions turn list indices, keys and millivolts into values and texts.
 */
#include "instruments/probe_model.h"

#include <algorithm>
#include <cstdio>

#include "device/device_constants.h"
#include "device/device_protocol.h"

namespace zf {

namespace {

constexpr std::uint32_t kVccFirst = 2000;
constexpr std::uint32_t kVccStep = 250;
constexpr int kNumpadMultiply = '*';
constexpr int kKeyLeftOfOne = '`';

}  // namespace

std::string probeBoxText(int index) {
    char text[16];
    // For example, index 10 gives "A  ".
    std::snprintf(text, sizeof text, "%X  ", static_cast<unsigned>(index));
    return text;
}

std::uint32_t probeVccValue(int index) {
    // Index 4 gives 2000 + 4 × 250 = 3000 mV; index 20 is clamped to 12 and gives 5000 mV.
    return kVccFirst +
           kVccStep * static_cast<std::uint32_t>(std::clamp(index, 0, kProbeVccEntries - 1));
}

int probeVccIndex(std::uint32_t millivolts) {
    int index = 0;
    // Scans every entry and keeps the last one not above the supply: 3100 mV gives index 4 (3000
    // mV), and 1500 mV stays at 0.
    for (int i = 0; i < kProbeVccEntries; ++i)
        if (probeVccValue(i) <= millivolts) index = i;
    return index;
}

std::string probeVoltText(std::uint32_t millivolts) {
    char text[24];
    // Hundredths are truncated: 3257 gives "3.25V".
    std::snprintf(text, sizeof text, "%u.%02uV", millivolts / 1000, millivolts % 1000 / 10);
    return text;
}

ProbeKeyAction probeKeyAction(int key, bool keypad) {
    ProbeKeyAction action;
    if (keypad && key == kNumpadMultiply) {
        action.kind = ProbeKeyAction::Invert;
        return action;
    }
    // Lower-case a..h fold to upper case, so 'f' and 'F' both toggle pin 15; other letters give no
    // action.
    if (key >= 'a' && key <= 'h') key = key - 'a' + 'A';
    int pin = -1;
    if (key >= '0' && key <= '9')
        pin = key - '0';
    else if (key >= 'A' && key <= 'H')
        pin = key - 'A' + 10;
    else if (key == kKeyLeftOfOne)
        pin = 0;
    if (pin >= 0) {
        action.kind = ProbeKeyAction::Toggle;
        action.pin = pin;
    }
    return action;
}

std::string probeMeasureText(int millivolts) {
    if (millivolts < 0) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%i", millivolts);
    return text;
}

ProbeModel::ProbeModel(ProbeOptions options, DeviceLink& link) : options_(options), link_(link) {
    // Both start high, matching the level activateProbe drives, so the first applyOutputs sends
    // only the boxes the user cleared.
    outValue_.fill(true);
    outSent_.fill(true);
}

int ProbeModel::vccIndex() const { return probeVccIndex(options_.targetVcc()); }

bool ProbeModel::activateProbe(bool on) {
    // A repeated call gives false, so the caller does not restart or stop its timer twice.
    if (on == probeRunning_) return false;
    if (on) {
        if (status_) status_("Probe");
        link_.setPower(1, options_.targetVcc());
        link_.setVcc(options_.targetVcc());
        link_.setConfig(cmd::CONFIG_44, 0xFF);
        link_.setConfig(cmd::CONFIG_45, 0);
        // Every activation drives the pins high; the boxes keep what the user last chose, so
        // the next click sends only the pins whose box differs from what was sent before.
        for (int i = 0; i < kProbePins; ++i) link_.setPin(i, 1);
        link_.setConfig(cmd::CONFIG_44, 0xFF);
    } else {
        // Stopping clears the readings but keeps the output state.
        clearInputs();
        voltageTexts_ = {};
    }
    probeRunning_ = on;
    return true;
}

void ProbeModel::clearInputs() {
    inValue_.fill(false);
    previousInputs_.fill(false);
}

void ProbeModel::drive(int pin, bool level) {
    const auto i = static_cast<std::size_t>(pin);
    // Updating both arrays keeps a later applyOutputs from resending this pin.
    outSent_[i] = level;
    outValue_[i] = level;
    link_.setPin(pin, level ? 1 : 0);
}

void ProbeModel::applyOutputs(const Flags& boxes) {
    outValue_ = boxes;
    for (int i = 0; i < kProbePins; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (outValue_[k] == outSent_[k]) continue;
        outSent_[k] = outValue_[k];
        link_.setPin(i, outValue_[k] ? 1 : 0);
    }
    refreshInputs();
}

void ProbeModel::setAll(bool level) {
    for (int i = 0; i < kProbePins; ++i) drive(i, level);
}

void ProbeModel::invert() {
    // Inverts the levels last sent, not the boxes; drive then sets the boxes to match.
    for (int i = 0; i < kProbePins; ++i) drive(i, !outSent_[static_cast<std::size_t>(i)]);
}

void ProbeModel::togglePin(int pin) {
    if (pin < 0 || pin >= kProbePins) return;
    drive(pin, !outSent_[static_cast<std::size_t>(pin)]);
}

bool ProbeModel::onKey(int key, bool keypad) {
    const ProbeKeyAction action = probeKeyAction(key, keypad);
    switch (action.kind) {
        case ProbeKeyAction::Toggle: togglePin(action.pin); return true;
        case ProbeKeyAction::Invert: invert(); return true;
        case ProbeKeyAction::None: break;
    }
    return false;
}

void ProbeModel::selectVcc(int index) {
    if (index < 0 || index >= kProbeVccEntries) return;
    options_.setTargetVcc(probeVccValue(index));
    link_.setVcc(options_.targetVcc());
}

void ProbeModel::selectVpp(int index) {
    if (index < 0 || index >= static_cast<int>(kProbeVppValues.size())) return;
    vppChoice_ = kProbeVppValues[static_cast<std::size_t>(index)];
    link_.setVpp(vppChoice_);
}

void ProbeModel::setTenVolts(bool on) { link_.set10V(on ? 1 : 0); }

bool ProbeModel::tick() {
    if (!probeRunning_ || link_.linkState != LinkReady) return false;
    const bool read = refreshInputs();
    refreshVoltages();
    // This runs on every 4th tick and shows bit 0 of tickCount_/8, so the indicator changes every
    // 8 ticks (160 ms at 20 ms). Ticks 0 and 4 are dark; ticks 8 and 12 are lit.
    if (tickCount_ % 4 == 0 && indicator_) indicator_(((tickCount_ / 8) & 1u) != 0);
    ++tickCount_;
    return read;
}

bool ProbeModel::refreshInputs() {
    const int b = link_.readInputs();
    if (b < 0) {
        clearInputs();
        return false;
    }
    for (int k = 0; k < 8; ++k) inValue_[static_cast<std::size_t>(k)] = ((b >> k) & 1) != 0;
    // Line 8 compares the Z8 input with a third of the target supply (last tick's reading).
    inValue_[8] = static_cast<int>(options_.targetVcc() / 3) < z8Reading_;
    for (int k = kProbeFirstInPin; k < kProbePins; ++k) {
        // A failed read is no level: it shows as low rather than as a set box.
        const int level = link_.readPin(k);
        inValue_[static_cast<std::size_t>(k)] = level > 0;
    }
    return true;
}

void ProbeModel::refreshVoltages() {
    if (link_.linkState != LinkReady) return;
    voltageTexts_[0] = probeMeasureText(link_.measure(0));
    voltageTexts_[1] = probeMeasureText(link_.measure(1));
    // The raw value is kept even when negative, while its text then shows empty.
    z8Reading_ = link_.measure(2);
    voltageTexts_[2] = probeMeasureText(z8Reading_);
}

}  // namespace zf
