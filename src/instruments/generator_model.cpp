/*
 * Tracks the Generator's selected frequency entry and drives the activity indicator. select stores
 * the entry in the options and caches its frequency in generatorValue_. activateGenerator sends
 * that frequency to the controller, and generatorTick uses it to decide whether the indicator
 * blinks.
 */
#include "instruments/generator_model.h"

#include "device/device_constants.h"
#include "device/device_protocol.h"

namespace zf {

int clampGeneratorPattern(GeneratorOptions& options) {
    // Only a value above the last entry is rewritten; for example, 30 becomes 24 (16 MHz).
    if (options.pattern() > static_cast<std::uint32_t>(kGeneratorLastEntry))
        options.setPattern(static_cast<std::uint32_t>(kGeneratorLastEntry));
    return static_cast<int>(options.pattern());
}

GeneratorTick generatorTick(std::uint32_t count, std::uint32_t generatorValue, bool linkReady) {
    GeneratorTick step;
    step.count = generatorValue == 0 ? 0 : count;
    if (linkReady) {
        // The indicator shows bit 0 before the increment, so with a clock running and the link
        // Ready it alternates every tick: count 0 is off, count 1 is on.
        step.indicator = (step.count & 1u) != 0;
        ++step.count;
    }
    return step;
}

int GeneratorModel::initPanel() {
    const int index = clampGeneratorPattern(options_);
    generatorValue_ = generatorTable[static_cast<std::size_t>(index)].hz;
    return index;
}

std::optional<std::uint32_t> GeneratorModel::select(int index) {
    if (index < 0 || index > kGeneratorLastEntry) return std::nullopt;
    options_.setPattern(static_cast<std::uint32_t>(index));
    generatorValue_ = generatorTable[static_cast<std::size_t>(index)].hz;
    return generatorValue_;
}

std::optional<bool> GeneratorModel::tick(bool linkReady) {
    const GeneratorTick step = generatorTick(tickCount_, generatorValue_, linkReady);
    tickCount_ = step.count;
    return step.indicator;
}

void GeneratorModel::setRunning(bool on) { running_ = on; }

void GeneratorModel::activateGenerator(bool on, DeviceLink& link) {
    if (on) {
        link.setPower(1, options_.targetVcc());
        link.setVcc(options_.targetVcc());
        if (status_) status_("Generator...");
        link.setGenerator(generatorValue_);
    } else {
        if (status_) status_("");
        if (indicator_) indicator_(false);
    }
    running_ = on;
}

bool GeneratorModel::selectionChanged(int index, DeviceLink& link) {
    const std::optional<std::uint32_t> hz = select(index);
    if (!hz) return false;
    link.setGenerator(*hz);
    // Choosing "Off" sends GENERATOR 0 but leaves running_ and the status as they were.
    if (*hz != 0) activateGenerator(true, link);
    return true;
}

void GeneratorModel::timerTick(const DeviceLink& link) {
    const std::optional<bool> shown = tick(link.linkState == LinkReady);
    if (shown && indicator_) indicator_(*shown);
}

}  // namespace zf
