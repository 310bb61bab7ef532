#pragma once
// Faults for the simulated controller named in text, as testers and set-up scripts give them
// ($ZFTOOL_SIM_FAULTS): comma-separated short names, some with a number after a colon.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zf {

class SimController;

struct SimFaultPlan {
    std::uint32_t faults = 0;             // SimFault bits switched on from the start
    std::int64_t unplugAfterBytes = -1;   // unplug once the host has read this many bytes
    std::int64_t refusedBlock = -1;       // the image block refused (-1: block 3)
    bool bootLoader = false;              // the controller starts in its boot loader
    bool empty() const {
        return faults == 0 && unplugAfterBytes < 0 && refusedBlock < 0 && !bootLoader;
    }
};

// The names known, as one line for messages and help.
std::string simFaultNames();

// Parses "fault[,fault...]"; blanks around names are ignored and an empty text is no fault.
// None, with *error naming the offending item and the known names, on anything unknown.
std::optional<SimFaultPlan> parseSimFaults(std::string_view text, std::string* error);

void applySimFaults(SimController& sim, const SimFaultPlan& plan);

}  // namespace zf
