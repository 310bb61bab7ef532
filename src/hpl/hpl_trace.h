#pragma once
// The debugger without a window: a front end for HplDebugSession that steps through every
// instruction and writes one line per executed instruction, with the registers it changed:
//
//   READ 0003 line 12 RegAdd 1H 1H: R1=00000002
//
// (section or function, slot, source line, instruction and its operands, then each register
// that differs after it ran). A limit on the lines written ends the run.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hpl/hpl_debugger.h"

namespace zf {

class HplTracer {
public:
    // `limit` instructions are traced; the next one ends the run ("Trace stopped after N
    // steps").
    HplTracer(const HplProgram& program, std::function<void(std::string_view line)> out,
              std::uint64_t limit);

    // Makes this tracer the session's front end.
    void attach(HplDebugSession& session);

    std::uint64_t traced() const { return traced_; }
    bool limitReached() const { return limitReached_; }

private:
    HplDebugAction onStop(HplDebugSession& s);
    // Writes the line of the instruction that ran last, now that its effect is known.
    void flush();

    const HplProgram& program_;
    std::function<void(std::string_view)> out_;
    std::uint64_t limit_;
    std::uint64_t traced_ = 0;
    bool limitReached_ = false;
    bool pending_ = false;
    std::string pendingText_;
    std::array<std::uint32_t, kHplRegisterCount> before_{};
};

}  // namespace zf
