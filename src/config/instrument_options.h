#pragma once
// What the pin tester and the generator read of the settings record: small handles bound to the
// record, reading and writing its own fields (see view_options.h).
#include <cstdint>

namespace zf {

struct SettingsRecord;

// The pin tester's target supply: shown in its list, applied on start, stored when chosen.
class ProbeOptions {
public:
    explicit ProbeOptions(SettingsRecord& record) : record_(&record) {}
    std::uint32_t targetVcc() const;  // millivolts
    void setTargetVcc(std::uint32_t millivolts);

private:
    SettingsRecord* record_;
};

// The generator's selected entry and the target supply it powers the target with.
class GeneratorOptions {
public:
    explicit GeneratorOptions(SettingsRecord& record) : record_(&record) {}
    std::uint32_t pattern() const;  // entry of the frequency list, as stored
    void setPattern(std::uint32_t entry);
    std::uint32_t targetVcc() const;  // millivolts

private:
    SettingsRecord* record_;
};

}  // namespace zf
