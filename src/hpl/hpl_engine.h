#pragma once
// The script engine behind the decoder run frame: compiles the selected entry's script, runs
// SETUP after a good compile, runs whole script runs and a base decoder's events through one
// interpreter, opens a progress window (with Cancel) for runs that take a while, and records a
// run's error for the user.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decoders/decoder_context.h"
#include "hpl/compiler.h"
#include "hpl/hpl_debugger.h"
#include "hpl/hpl_machine.h"

namespace zf {

struct HplEngineParts {
    ProgramArea& programArea;
    HplProgram& program;
    DecoderState& decoders;
    SampleBuffer& logicBuffer;
    SettingsRecord& settings;
    Platform& platform;
    std::string dataDir;  // where the HPL directory is looked for
    // Stores the shared last-error text.
    std::function<void(const std::string&)> setLastError;
    // Holds the key of enciphered scripts; none: the built-in key.
    const Profile* profile = nullptr;
};

// How long a run goes on before it shows a progress window with Cancel.
inline constexpr std::chrono::milliseconds kHplProgressDelay{500};

class HplEngine {
public:
    explicit HplEngine(HplEngineParts parts);
    HplEngine(const HplEngine&) = delete;
    HplEngine& operator=(const HplEngine&) = delete;

    // Fills the decoder state's script hooks with this engine.
    void install();

    HplMachine& machine() { return machine_; }
    // The step debugger. It stops runs while the decoder options' Debug Mode is on and a front
    // end (the debugger window, the command line's trace) is attached.
    HplDebugSession& debugger() { return debugger_; }
    HplTarget target() {
        return HplTarget{p_.programArea, p_.program, p_.decoders.channelTable,
                         p_.decoders.baseDecoder, p_.settings};
    }
    // Compiles the script of a catalogue entry; on failure the compile error and "HPL file load
    // error: NAME" are shown. 0 compiled; an entry without a script file gives 1 and shows
    // nothing. A good compile selects the entry's group (chipGroup).
    int load(const ChipEntry& entry);

    // A folder whose HPL directory is searched for scripts before the data directory's (the
    // command line's --config folder); empty: none.
    std::string scriptBase;

    // For tests: the clock the progress delay is measured by.
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };

private:
    int record(int result);
    void beginRun();
    void endRun();
    ProgressWindow* progressWindow(bool openNow);
    void setRegister(ScriptRegister r, std::uint32_t v);

    HplEngineParts p_;
    HplMachine machine_;
    HplDebugSession debugger_;
    std::unique_ptr<ProgressWindow> progress_;
    std::chrono::steady_clock::time_point runStarted_{};
    bool inRun_ = false;
};

// The engine parts of a workbench-like owner.
template <typename Bench>
HplEngineParts hplEngineParts(Bench& bench) {
    return HplEngineParts{
        bench.programArea,
        bench.hplProgram,
        bench.decoders,
        bench.logicBuffer,
        bench.settings,
        bench.platform,
        bench.paths.exeDir,
        [&bench](const std::string& text) { bench.setLastErrorText("%s", text.c_str()); },
        &bench.profile};
}

}  // namespace zf
