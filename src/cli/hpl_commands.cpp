// hpl check, hpl listing and hpl run: compile a script without a window, show what it became,
// and run it over a capture as the Run command does.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "base/text_utils.h"
#include "cli/capture_input.h"
#include "cli/cli_session.h"
#include "cli/decoder_options.h"
#include "decoders/decoder_context.h"
#include "hpl/compiler.h"
#include "hpl/hpl_trace.h"
#include "hpl/listing.h"
#include "hpl/source_lines.h"

namespace zf::cli {

namespace {

// The compile's exit code: 0 compiled, 1 compile error, 2 the file could not be read.
int compileScript(Workbench& wb, const std::string& script) {
    HplTarget target = hplTarget(wb);
    HplCompileError error;
    // A path that names a file is taken as it is; otherwise the name is a script of the HPL
    // directory, as catalogue entries name theirs.
    const int result = fileExists(script)
                           ? hplCompileFile(target, script, &error, &wb.profile)
                           : HplCompile(target, wb.paths.exeDir, script, &error, &wb.profile);
    if (result == kHplFileError) {
        std::fprintf(stderr, "Error open file:\n%s\n", script.c_str());
        if (!error.reason.empty()) std::fprintf(stderr, "(%s)\n", error.reason.c_str());
        return kExitUsage;
    }
    if (result != kHplCompiled) {
        std::fprintf(stderr, "%s\n    %s\n", error.text().c_str(), error.sourceLine.c_str());
        return kExitError;
    }
    return kExitOk;
}

int check(const GlobalOptions& options, const std::string& script, bool listing) {
    CliSession session(options);
    if (!session.open()) return kExitError;
    Workbench& wb = session.workbench();
    const int code = compileScript(wb, script);
    if (code != kExitOk || !listing) return code;
    const std::string text = hplSummary(wb.hplProgram, wb.decoders.channelTable,
                                        wb.decoders.baseDecoder) +
                             hplListing(wb.hplProgram, wb.programArea, wb.decoders.channelTable);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

struct RunArgs {
    std::string script;
    std::string capture;
    std::uint32_t rate = 0;
    std::uint32_t from = 0;
    std::vector<std::string> sets;
    std::string view;
    bool header = false;
    bool dump = false;
    std::uint32_t size = 256;
    bool trace = false;
    std::uint64_t steps = 10000;
};

// Rn=V: a general register and a number (decimal or 0x hexadecimal).
bool applySet(HplProgram& program, const std::string& text) {
    const auto eq = text.find('=');
    const std::string name = text.substr(0, eq);
    const auto value = eq == std::string::npos ? std::nullopt : parseNumber(text.substr(eq + 1));
    unsigned reg = 0;
    bool ok = name.size() >= 2 && name.size() <= 3 && (name[0] == 'R' || name[0] == 'r');
    for (std::size_t i = 1; ok && i < name.size(); ++i) {
        const int d = hexDigitValue(name[i]);
        ok = d >= 0;
        reg = reg * 16 + static_cast<unsigned>(std::max(d, 0));
    }
    if (!ok || reg >= kHplGeneralRegisters || !value) {
        std::fprintf(stderr, "--set wants Rn=VALUE with n from 0 to 1F: %s\n",
                     printableText(text).c_str());
        return false;
    }
    program.registers[reg] = *value;
    return true;
}

// Compiles the script as the entry of a one-entry catalogue group and runs it over the capture
// as the Run command would: SETUP after the compile, the given registers, then INIT, READ (or
// the first user section) and END.
int runScriptCommand(const GlobalOptions& options, const RunArgs& a) {
    CliSession session(options);
    if (!session.open()) return kExitError;
    Workbench& wb = session.workbench();
    SettingsRecord& s = wb.settings;
    if (!applyView(s, a.view)) return kExitUsage;
    s.decoderShowHeader = a.header ? 1 : 0;
    s.decoderDumpView = a.dump ? 1 : 0;
    s.decoderAppend = 0;

    if (const int rc = loadDecoderInput(wb, a.capture, a.rate); rc != kExitOk) return rc;

    ChipCatalogue& cat = wb.decoders.catalogue;
    ChipEntry entry;
    entry.group = cat.groupCount() > 0 ? cat.groupCount() - 1 : 0;
    entry.name = "HPL script";
    entry.scriptFile = a.script;
    entry.size = a.size;
    cat.entries.push_back(entry);
    s.chipIndex = static_cast<std::uint32_t>(cat.entries.size() - 1);
    int compiled = kExitOk;
    wb.decoders.script.load = [&](const ChipEntry&) {
        compiled = compileScript(wb, a.script);
        return compiled == kExitOk ? 0 : 1;
    };
    // The trace is the debugger without a window: every instruction that runs (SETUP's too),
    // a line each, as it runs; the decoder text follows when the run is over.
    std::unique_ptr<HplTracer> tracer;
    if (a.trace) {
        const bool tty = ::isatty(STDOUT_FILENO) == 1;
        tracer = std::make_unique<HplTracer>(
            wb.hplProgram,
            [tty](std::string_view line) {
                const std::string text = tty ? printableText(line, true) : std::string(line);
                std::fwrite(text.data(), 1, text.size(), stdout);
            },
            a.steps);
        tracer->attach(wb.hpl->debugger());
        wb.decoders.debugMode = true;
    }
    DecoderEnv env = decoderEnv(wb);
    prepareDecoder(env);  // compiles, then runs SETUP
    if (compiled != kExitOk) return kExitError;
    // DUMPVIEW in the script asks for the dump; --dump asks for it whatever the script says.
    if (a.dump) s.decoderDumpView = 1;
    for (const std::string& set : a.sets)
        if (!applySet(wb.hplProgram, set)) return kExitUsage;

    env.state.run.runStart = a.from;
    std::string text;
    runDecoderFrame(env, text, commandScriptMode(env.state.script), 1);
    // The text is the Log panel's; a terminal gets it with control characters replaced.
    if (::isatty(STDOUT_FILENO) == 1) text = printableText(text, true);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (env.state.scriptResult != 0) {
        std::fprintf(stderr, "%s\n", printableText(env.state.scriptError, true).c_str());
        return kExitError;
    }
    return kExitOk;
}

}  // namespace

void addHplCommands(CLI::App& app, const GlobalOptions& options, Action& action) {
    CLI::App* hpl = app.add_subcommand("hpl", "HPL scripts: compile and list");
    hpl->require_subcommand(1);
    auto script = std::make_shared<std::string>();

    CLI::App* chk = hpl->add_subcommand(
        "check", "Compile a script: nothing printed and exit 0 when it compiles, the error and "
                 "exit 1 when not, exit 2 when it cannot be read");
    chk->add_option("SCRIPT", *script, "Script file, or a name in the HPL directory")->required();
    chk->callback([&options, &action, script] {
        action = [&options, script] { return check(options, *script, false); };
    });

    CLI::App* list = hpl->add_subcommand(
        "listing", "Compile a script and print its P-code, one slot a line");
    list->add_option("SCRIPT", *script, "Script file, or a name in the HPL directory")->required();
    list->callback([&options, &action, script] {
        action = [&options, script] { return check(options, *script, true); };
    });

    auto a = std::make_shared<RunArgs>();
    CLI::App* run = hpl->add_subcommand(
        "run",
        "Run a script over a capture as the Run command does: SETUP, INIT, READ for each "
        "position (or the first user section once), END; the text to stdout");
    run->add_option("SCRIPT", a->script, "Script file, or a name in the HPL directory")->required();
    run->add_option("CAPTURE", a->capture, "Capture (.rvd .raw .txt .vcd .csv)")->required();
    run->add_option("--rate", a->rate, "Sample rate in Hz (raw, VCD, CSV; overrides a stored one)")
        ->check(CLI::Range(1u, 0xFFFFFFFFu));
    run->add_option("--from", a->from, "Start position (Run from point)");
    run->add_option("--set", a->sets, "Rn=VALUE: a register's value after SETUP (n in hex)");
    run->add_option("--view", a->view, "Data views for $DECODEVIEW: any of hex,dec,ascii,bin");
    run->add_flag("--header", a->header, "Show Header");
    run->add_flag("--dump", a->dump, "Dump View: the result is the dump image");
    run->add_option("--size", a->size, "Memory size in bytes of the dump image (default 256)")
        ->check(CLI::Range(1u, 1u << 24));
    run->add_flag("--trace", a->trace,
                  "Print each instruction as it runs: section, slot, source line, instruction "
                  "and the registers it changed");
    run->add_option("--steps", a->steps,
                    "With --trace: instructions traced before the run is stopped (default 10000)")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40));
    run->callback([&options, &action, a] {
        action = [&options, a] { return runScriptCommand(options, *a); };
    });
}

}  // namespace zf::cli
