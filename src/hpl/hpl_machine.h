#pragma once
// The P-code interpreter: runs one section of a compiled script (and, through calls, its user
// functions) against the logic sample buffer. It keeps the script's machine state (the 41
// registers live in the program's tables; ADR and DATA here), writes decoder text, remarks and
// dump values, and asks the platform for message boxes and the register dialog.
//
// Safety rules the interpreter keeps whatever the script does:
//   - every sample read at ADR stays inside the buffer's area (guard area included; beyond it
//     reads 0) and every write stays below the capacity (beyond it is dropped);
//   - hold counts stop at the end of the buffer;
//   - the loop index I reads 0 with no loop open, and a bit write at an I outside 0..31 is
//     dropped;
//   - BREAK leaves exactly the loop it names, and a return gives the caller its own loop depth;
//   - PRINT texts go through our own formatter (print_format.h), never the C library's;
//   - a section that runs for more than stepLimit instructions ends with result 2.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/decoder_run.h"
#include "hpl/hpl_program.h"
#include "hpl/pcode.h"

namespace zf {

class SampleBuffer;
class DecoderOutput;
class Platform;
class ProgressWindow;

// Results of a run.
inline constexpr int kHplRunOk = 0;
inline constexpr int kHplRunExit = 1;   // EXIT, or Cancel of a PRINT=S progress text
inline constexpr int kHplRunError = 2;  // a run-time error; lastError() says which
inline constexpr int kHplRunNotCompiled = 9;
inline constexpr int kHplRunNotExecutable = 12;
inline constexpr int kHplRunStopped = 13;  // the user stopped the run

// Results that end a whole decoder run, not only the section.
inline constexpr bool hplRunFatal(int result) {
    return result == kHplRunError || result == kHplRunNotCompiled ||
           result == kHplRunNotExecutable || result == kHplRunStopped;
}

inline constexpr int kHplStackLevels = 32;
// Instructions one section may execute before it is stopped (about ten seconds).
inline constexpr std::uint64_t kHplDefaultStepLimit = 1'000'000'000;
// How many instructions run between two looks at the cancel hook.
inline constexpr std::uint32_t kHplPollInterval = 1u << 16;

class HplMachine {
public:
    // The area is read again whenever the program's generation changes (each compile).
    HplMachine(const ProgramArea& programArea, HplProgram& program, const ChannelTable& pins,
               SampleBuffer& buffer, DecoderOutput& output, Platform& platform);

    // Runs `section` with ADR at position. 0 also when the section is not defined.
    int run(int section, std::uint32_t position);

    // A whole decoder run of the script: INIT, then READ once for each position from runStart
    // up to and including min($SIZE, capacity) (stopping at the first non-zero result), or,
    // with mode not READ, section `mode` once at position 0; then END. A result that is fatal
    // (hplRunFatal) ends the run at once and is returned; otherwise 0.
    int runScript(int mode, std::uint32_t runStart);

    // Starts a decoder run: a fatal result of an earlier run no longer blocks runs.
    void beginRun() { fatal_ = kHplRunOk; }
    // The fatal result that ended the current run, or 0. While it is set, run() does nothing
    // and returns it, so a base decoder's later events do not run the script again.
    int fatalResult() const { return fatal_; }
    // The text of the last error (results 2, 9, 12, 13), as the user is shown it.
    const std::string& lastError() const { return lastError_; }

    std::uint32_t& reg(unsigned r) {
        return r < kHplRegisterCount ? program_.registers[r] : scratch_;
    }

    // Machine state shared by all runs of the script.
    std::uint32_t adr = 0;
    std::uint32_t data = 0;

    std::uint64_t stepLimit = kHplDefaultStepLimit;
    // Skip READ passes over runs of equal samples when a pass can be shown to change nothing.
    bool equalRunShortcut = true;
    // The progress window PRINT=S writes into (asked with openNow = true) and the cancel check
    // polls (openNow = false: the owner opens one only once the run has lasted a while). May
    // return null: then PRINT=S does nothing.
    std::function<ProgressWindow*(bool openNow)> progressWindow;
    // Called when an error text is stored (the shared last-error text).
    std::function<void(const std::string&)> onError;
    // The debugger: called before each instruction while debugMode is set; true stops the run
    // (result 13).
    bool debugMode = false;
    std::function<bool(int section, std::uint32_t slot, const PcodeInstr& instr, std::uint32_t adr)>
        debugStep;
    // Called when a section returns while debugMode is set, before anyone else changes a register.
    std::function<void()> debugSectionEnd;
    // The text of a run the debugger stopped (the hook may set a more precise one).
    std::string debugStopText = "Stopped in the debugger";

    // Counters for tests and benchmarks.
    std::uint64_t executed = 0;       // instructions executed since construction
    std::uint64_t skippedPasses = 0;  // READ passes the shortcut left out

private:
    struct LoopLevel {
        std::int32_t counter;
        std::int32_t end;
        std::int32_t step;
        std::uint16_t slot;  // the loop instruction
    };
    struct CallFrame {
        std::uint32_t returnSlot;
        std::uint32_t loopDepth;
    };

    void load();
    int execute(int section, std::uint32_t start);
    int fail(int result, std::string text);
    int error(std::string text) { return fail(kHplRunError, std::move(text)); }

    std::uint8_t readSample(std::uint32_t p) const;
    void writeSample(std::uint32_t p, std::uint32_t v);
    void hold(std::uint64_t periods);
    int pinLevel(std::uint32_t pin) const;
    void setScriptPin(std::uint32_t pin, std::uint32_t v);
    void notify(unsigned r);
    std::int32_t index() const { return loopDepth_ ? loops_[loopDepth_ - 1].counter : 0; }
    std::uint32_t indexBit(std::uint32_t v) const;
    void writeIndexBit(std::uint32_t& target, std::uint32_t v);
    int pushLoop(std::int32_t counter, std::int32_t end, std::uint32_t slot);
    int print(const PcodeInstr& in, std::uint32_t slot);
    int get(std::uint32_t slot);
    std::uint32_t printArgument(std::string_view token) const;
    bool readsAdrRegister() const;

    const ProgramArea& area_;
    HplProgram& program_;
    const ChannelTable& pins_;
    SampleBuffer& buffer_;
    DecoderOutput& output_;
    Platform& platform_;

    std::vector<PcodeInstr> code_;
    std::vector<std::string> texts_;  // inline text of each Print and Get slot
    std::uint32_t loadedGeneration_ = ~0u;
    bool shortcutAllowed_ = false;  // the program never reads $ADR

    // Per-run state.
    std::array<LoopLevel, kHplStackLevels> loops_{};
    std::uint32_t loopDepth_ = 0;
    std::array<CallFrame, kHplStackLevels> calls_{};
    std::uint32_t callDepth_ = 0;
    std::uint32_t* bitSource_ = nullptr;
    bool flag_ = false;
    // Set by anything a READ pass does besides changing registers, or that depends on ADR.
    bool impure_ = false;

    std::uint32_t scratch_ = 0;
    std::uint32_t sinceCancelCheck_ = 0;
    int fatal_ = kHplRunOk;
    std::string lastError_;
};

}  // namespace zf
