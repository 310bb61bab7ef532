/*
 * Connects one interpreter and the step debugger to the decoder state's script hooks. The
 * constructor routes the machine's errors to the shared last-error text and its progress requests
 * to a delayed window opener. Each debug step goes to the debugger, and the debugger's cancel text
 * is copied into the machine when it ends the run. install() lets the decoder frame reset,
 * compile, and run sections and whole scripts through this engine. beginRun and endRun bracket a
 * run, so the progress window, debug mode and debugger state start and stop together.
 */
#include "hpl/hpl_engine.h"

#include "base/path_utils.h"
#include "config/settings.h"
#include "platform/platform.h"

namespace zf {

namespace {

// An .hpx script (any case): its text is not for showing.
bool isEncipheredScript(const std::string& path) {
    std::string ext = extensionOf(path);
    // Lowercases ASCII letters by adding 32, so "HPX" and "Hpx" also match.
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == "hpx";
}

}  // namespace

HplEngine::HplEngine(HplEngineParts parts)
    : p_(std::move(parts)),
      machine_(p_.programArea, p_.program, p_.decoders.channelTable, p_.logicBuffer,
               p_.decoders.output, p_.platform),
      debugger_(p_.program, p_.logicBuffer) {
    machine_.onError = [this](const std::string& text) {
        // Every failure text the machine reports reaches setLastError when one is set.
        if (p_.setLastError) p_.setLastError(text);
    };
    machine_.progressWindow = [this](bool openNow) { return progressWindow(openNow); };
    machine_.debugStep = [this](int section, std::uint32_t slot, const PcodeInstr& instr,
                                std::uint32_t adr) {
        // false lets the instruction run. On true the machine first gets cancelText(), which it
        // then fails with.
        if (!debugger_.onStep(section, slot, instr, adr)) return false;
        machine_.debugStopText = debugger_.cancelText();
        return true;
    };
    machine_.debugSectionEnd = [this] { debugger_.onSectionEnd(); };
}

void HplEngine::install() {
    ScriptHooks& h = p_.decoders.script;
    h.reset = [this] {
        HplTarget t = target();
        hplReset(t);
        // Clears lastCompileFailed, so that runs after a reset do not report a failed compile.
        p_.program.lastCompileFailed = false;
    };
    h.load = [this](const ChipEntry& entry) { return load(entry); };
    h.run = [this](int section, std::uint32_t position) {
        // Outside a decoder run (SETUP after a compile) the section is a run of its own.
        if (inRun_) return record(machine_.run(section, position));
        beginRun();
        const int result = machine_.run(section, position);
        endRun();
        return result;
    };
    h.hasSection = [this](int section) { return p_.program.hasSection(section); };
    h.setRegister = [this](ScriptRegister r, std::uint32_t v) { setRegister(r, v); };
    h.runScript = [this](int mode, std::uint32_t runStart) {
        return record(machine_.runScript(mode, runStart));
    };
    h.beginRun = [this] { beginRun(); };
    h.endRun = [this] { endRun(); };
}

int HplEngine::load(const ChipEntry& entry) {
    // The source is cleared first, so a failed compile or an entry without a script leaves the
    // debugger with no text.
    debugger_.setSource({});
    if (entry.scriptFile.empty()) return 1;
    HplTarget t = target();
    HplCompileError error;
    const auto extra =
        scriptBase.empty() ? std::nullopt : findHplScript(scriptBase, entry.scriptFile);
    const int result = extra ? hplCompileFile(t, *extra, &error, p_.profile)
                             : HplCompile(t, p_.dataDir, entry.scriptFile, &error, p_.profile);
    if (result == kHplCompiled) {
        // The debugger shows the text that was compiled, found as the compile found it; an
        // enciphered script keeps its text to itself.
        const std::string path =
            extra ? *extra : findHplScript(p_.dataDir, entry.scriptFile).value_or("");
        // An .hpx path gives the debugger an empty source path, so it shows no lines.
        debugger_.setSource(isEncipheredScript(path) ? std::string() : path);
        p_.settings.chipGroup = entry.group;
        return 0;
    }
    if (result == kHplCompileError)
        p_.platform.messageBox(
            error.errorBox ? error.message : error.text() + "\n" + error.sourceLine,
            "HPL Compilation Error", MsgButtons::Ok, MsgIcon::Error);
    p_.platform.error("HPL file load error: " + entry.scriptFile);
    return result;
}

void HplEngine::setRegister(ScriptRegister r, std::uint32_t v) {
    // reg starts at kRegSize, and every listed ScriptRegister maps to its own register index.
    unsigned reg = kRegSize;
    switch (r) {
        case ScriptRegister::Size: reg = kRegSize; break;
        case ScriptRegister::MaxSize: reg = kRegMaxSize; break;
        case ScriptRegister::Freq: reg = kRegFreq; break;
        case ScriptRegister::Chns: reg = kRegChns; break;
        case ScriptRegister::DecodeView: reg = kRegDecodeView; break;
        case ScriptRegister::Adr: reg = kRegAdr; break;
        case ScriptRegister::Value: reg = kRegValue; break;
    }
    p_.program.registers[reg] = v;
}

// A fatal result is kept for the frame, which shows its text.
int HplEngine::record(int result) {
    // Only the first fatal result is kept: scriptResult must be 0 for a new one to be stored along
    // with the machine's last error text.
    if (hplRunFatal(result) && p_.decoders.scriptResult == 0) {
        p_.decoders.scriptResult = result;
        p_.decoders.scriptError = machine_.lastError();
    }
    return result;
}

void HplEngine::beginRun() {
    inRun_ = true;
    machine_.beginRun();
    // Debug mode needs both the decoder option and an attached front end. Without them the
    // debugger's per-run state is not reset.
    machine_.debugMode = p_.decoders.debugMode && static_cast<bool>(debugger_.frontEnd);
    if (machine_.debugMode) debugger_.beginRun();
    progress_.reset();
    runStarted_ = now();
}

void HplEngine::endRun() {
    inRun_ = false;
    progress_.reset();
    debugger_.endRun();
}

ProgressWindow* HplEngine::progressWindow(bool openNow) {
    // The window opens at most once per run: at once when asked (a PRINT of type S), otherwise
    // once kHplProgressDelay has passed since beginRun. endRun's reset closes it.
    if (!progress_ && (openNow || now() - runStarted_ >= kHplProgressDelay))
        progress_ = p_.platform.openProgress("HPL");
    return progress_.get();
}

}  // namespace zf
