/*
 * Turns fault text into a SimFaultPlan and applies a plan to a SimController. parseSimFaults
 * splits the text at commas and looks up each trimmed name in kNames. Depending on that entry's
 * index, it either sets a bit from kBits or fills one of the plan's other fields. applySimFaults
 * then hands each set bit, the refused block, the unplug count and the boot-loader start to the
 * controller. simFaultNames builds the known-name list that appears in help and in every parse
 * error.
 */
#include "device/sim/sim_faults.h"

#include <array>
#include <charconv>

#include "device/sim/sim_controller.h"

namespace zf {

namespace {

// Says whether a fault takes a number after a colon. The parser and the name list both honour
// Required, though no entry in kNames uses it.
enum class Arg { None, Optional, Required };

// applySimFaults uses this when refuse-block was given without a number, which leaves refusedBlock
// at -1.
constexpr std::int64_t kDefaultRefusedBlock = 3;

struct FaultName {
    std::string_view name;
    Arg arg;
    std::string_view argName;
};

// One entry per fault, in the order the help lists them.
constexpr std::array<FaultName, 10> kNames = {{
    {"short-reply", Arg::None, ""},
    {"bad-checksum", Arg::None, ""},
    {"silence", Arg::None, ""},
    {"busy-frames", Arg::None, ""},
    {"busy-storm", Arg::None, ""},
    {"notices", Arg::None, ""},
    {"unplug", Arg::Optional, "N"},
    {"no-trigger", Arg::None, ""},
    {"refuse-block", Arg::Optional, "N"},
    {"boot-loader", Arg::None, ""},
}};

// This is indexed by position in kNames, so the first six names must stay in this same order.
// Names past the sixth are handled one by one in parseSimFaults.
constexpr SimFault kBits[] = {SimFault::ShortReply, SimFault::BadChecksum, SimFault::Silence,
                              SimFault::BusyFrames, SimFault::BusyStorm,   SimFault::Notices};

// Strips only spaces and tabs from both ends, so a name padded with blanks or tabs still matches.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Accepts only a whole non-negative decimal of at most 12 characters, which keeps it well inside
// int64. "12x" fails because end stops short, and "-1" fails on v < 0.
bool parseCount(std::string_view s, std::int64_t& out) {
    if (s.empty() || s.size() > 12) return false;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < 0) return false;
    out = v;
    return true;
}

}  // namespace

// The result begins "short-reply, bad-checksum, ..." and shows an optional number as "unplug[:N]".
std::string simFaultNames() {
    std::string list;
    for (const FaultName& f : kNames) {
        if (!list.empty()) list += ", ";
        list += f.name;
        if (f.arg == Arg::Optional) list += "[:" + std::string(f.argName) + "]";
        if (f.arg == Arg::Required) list += ":" + std::string(f.argName);
    }
    return list;
}

std::optional<SimFaultPlan> parseSimFaults(std::string_view text, std::string* error) {
    SimFaultPlan plan;
    // Builds the message only when the caller passed an error string; the result is always no
    // plan.
    auto fail = [&](std::string_view item, const char* why) -> std::optional<SimFaultPlan> {
        if (error)
            *error = "ZFTOOL_SIM_FAULTS: " + std::string(why) + " \"" + std::string(item) +
                     "\" (known: " + simFaultNames() + ")";
        return std::nullopt;
    };
    while (true) {
        // "silence, unplug:100,," splits into "silence", "unplug:100" and two empty items, which
        // are skipped. An empty text is one empty item and yields an empty plan.
        const std::size_t comma = text.find(',');
        const std::string_view item = trim(text.substr(0, comma));
        if (!item.empty()) {
            const std::size_t colon = item.find(':');
            const std::string_view name = item.substr(0, colon);
            const FaultName* known = nullptr;
            std::size_t index = 0;
            // The index found here also selects the kBits entry below.
            for (; index < kNames.size(); ++index)
                if (kNames[index].name == name) {
                    known = &kNames[index];
                    break;
                }
            if (known == nullptr) return fail(item, "unknown fault");
            std::int64_t count = 0;
            if (colon != std::string_view::npos) {
                if (known->arg == Arg::None) return fail(item, "no number expected in");
                // The number is checked before the name is acted on, so "unplug:x" fails.
                if (!parseCount(item.substr(colon + 1), count)) return fail(item, "bad number in");
            } else if (known->arg == Arg::Required) {
                return fail(item, "a number is missing in");
            }
            if (index < std::size(kBits)) {
                plan.faults |= static_cast<std::uint32_t>(kBits[index]);
            } else if (name == "unplug") {
                // Without a colon, count stays 0, so a bare "unplug" means unplug after 0 bytes.
                plan.unplugAfterBytes = count;
            } else if (name == "no-trigger") {
                plan.faults |= static_cast<std::uint32_t>(SimFault::NoTrigger);
            } else if (name == "refuse-block") {
                // Block numbers are limited to 16 bits, so refuse-block:70000 fails here.
                if (count > 0xFFFF) return fail(item, "bad number in");
                plan.faults |= static_cast<std::uint32_t>(SimFault::RefuseUpdateBlock);
                // A bare refuse-block leaves refusedBlock at -1, which applySimFaults turns into
                // block 3.
                if (colon != std::string_view::npos) plan.refusedBlock = count;
            } else if (name == "boot-loader") {
                plan.bootLoader = true;
            }
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return plan;
}

void applySimFaults(SimController& sim, const SimFaultPlan& plan) {
    // Walks all 32 bits. Shifting bit 31 left wraps the unsigned value to 0, which ends the loop.
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1)
        if (plan.faults & bit) sim.setFault(static_cast<SimFault>(bit));
    if (plan.faults & static_cast<std::uint32_t>(SimFault::RefuseUpdateBlock)) {
        // The block is refused on either way in: streamed to the boot loader, or staged in
        // area 1, where the image's 256-byte blocks follow the 2048-byte staging block.
        const auto block = static_cast<std::uint32_t>(plan.refusedBlock >= 0 ? plan.refusedBlock
                                                                             : kDefaultRefusedBlock);
        sim.setRefusedBlock(block, 0);
        // For the default block 3, the refused staged write is at offset 2048 + 3 * 256 = 2816.
        sim.setRefusedWrite(1, 2048 + 256 * block);
    }
    if (plan.unplugAfterBytes >= 0)
        sim.setUnplugAfterBytes(static_cast<std::uint64_t>(plan.unplugAfterBytes));
    if (plan.bootLoader) sim.setFirmwareVersion(0);
}

}  // namespace zf
