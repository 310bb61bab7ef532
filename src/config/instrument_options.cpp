/*
 * Accessors reading and writing settings-record fields through the stored record pointer; probe
 * and generator share the one targetVcc field, so setting it in one changes both.
 */
#include "config/instrument_options.h"

#include "config/settings.h"

namespace zf {

std::uint32_t ProbeOptions::targetVcc() const { return record_->targetVcc; }
void ProbeOptions::setTargetVcc(std::uint32_t millivolts) { record_->targetVcc = millivolts; }

std::uint32_t GeneratorOptions::pattern() const { return record_->generatorPattern; }
void GeneratorOptions::setPattern(std::uint32_t entry) { record_->generatorPattern = entry; }
std::uint32_t GeneratorOptions::targetVcc() const { return record_->targetVcc; }

}  // namespace zf
