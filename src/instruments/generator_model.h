#pragma once
// The Generator's model: the fixed list of clock frequencies offered, the selected entry kept in
// the settings, and the activity indicator that blinks while a clock runs.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "config/instrument_options.h"

namespace zf {

class DeviceLink;

struct GeneratorEntry {
    std::uint32_t hz;  // sent with the GENERATOR command; 0 stops the clock
    std::string_view text;
};

inline constexpr int kGeneratorEntries = 25;
inline constexpr int kGeneratorLastEntry = kGeneratorEntries - 1;
inline constexpr std::uint32_t kGeneratorTickMs = 100;

// The list texts, blanks included, line up the numbers and units in the list box.
inline constexpr std::array<GeneratorEntry, kGeneratorEntries> generatorTable = {{
    {0, "Off"},
    {2, "  2  Hz"},
    {5, "  5  Hz"},
    {10, " 10  Hz"},
    {20, " 20  Hz"},
    {50, " 50  Hz"},
    {100, "100  Hz"},
    {200, "200  Hz"},
    {500, "500  Hz"},
    {1000, "  1 KHz"},
    {2000, "  2 KHz"},
    {5000, "  5 KHz"},
    {10000, " 10 KHz"},
    {20000, " 20 KHz"},
    {50000, " 50 KHz"},
    {100000, "100 KHz"},
    {200000, "200 KHz"},
    {500000, "500 KHz"},
    {1000000, "  1 MHz"},
    {2000000, "  2 MHz"},
    {4000000, "  4 MHz"},
    {6000000, "  6 MHz"},
    {8000000, "  8 MHz"},
    {12000000, " 12 MHz"},
    {16000000, " 16 MHz"},
}};

// Brings the stored `generatorPattern` onto the list (above 24 becomes 24, and is stored) and
// gives the entry it selects.
int clampGeneratorPattern(GeneratorOptions& options);

// One step of the activity indicator, run by the 100 ms timer. With no clock running the count
// starts again from 0 each tick, so the indicator stays dark; while the link is Ready the
// indicator shows bit 0 of the count and the count grows by 1. Not Ready: no indicator change.
struct GeneratorTick {
    std::uint32_t count = 0;
    std::optional<bool> indicator;  // none: leave the indicator as it is
};
GeneratorTick generatorTick(std::uint32_t count, std::uint32_t generatorValue, bool linkReady);

// The panel's state apart from its widgets and timer.
class GeneratorModel {
public:
    explicit GeneratorModel(GeneratorOptions options) : options_(options) {}

    // Clamps the stored entry, takes its frequency and gives the entry to select.
    int initPanel();
    // A new list selection: none (index off the list, as for "no selection") does nothing;
    // otherwise the entry is stored and its frequency is given, to be sent with setGenerator
    // (and, when not 0, to start the panel with activateGenerator(1)).
    std::optional<std::uint32_t> select(int index);
    // The timer's step: gives the indicator state to show, if any.
    std::optional<bool> tick(bool linkReady);
    // Bookkeeping of activateGenerator; the device commands and the timer are the caller's.
    void setRunning(bool on);

    // --- With the controller ----------------------------------------------------------------
    // The main window's status text and activity indicator.
    void setStatusSink(std::function<void(std::string_view)> sink) { status_ = std::move(sink); }
    void setIndicatorSink(std::function<void(bool)> sink) { indicator_ = std::move(sink); }

    // on: powers the target, sends the selected frequency and marks the panel running (the
    // caller (re)starts its 100 ms timer). off: clears the status text and the indicator; the
    // controller keeps its clock until the next GENERATOR command or power-down. Command
    // results are not looked at.
    void activateGenerator(bool on, DeviceLink& link);
    // A new list selection sent to the controller: GENERATOR with its frequency, and, for any
    // frequency but "Off", activateGenerator(1). False when nothing was selected.
    bool selectionChanged(int index, DeviceLink& link);
    // The 100 ms timer's step on the link as it stands.
    void timerTick(const DeviceLink& link);

    std::uint32_t generatorValue() const { return generatorValue_; }
    bool running() const { return running_; }
    std::uint32_t tickCount() const { return tickCount_; }

private:
    GeneratorOptions options_;
    std::function<void(std::string_view)> status_;
    std::function<void(bool)> indicator_;
    std::uint32_t generatorValue_ = 0;
    bool running_ = false;
    std::uint32_t tickCount_ = 0;
};

}  // namespace zf
