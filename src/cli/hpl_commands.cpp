// hpl check and hpl listing: compile a script without a window and show what it became.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "base/file_utils.h"
#include "cli/cli_session.h"
#include "hpl/compiler.h"
#include "hpl/listing.h"

namespace zf::cli {

namespace {

// The compile's exit code: 0 compiled, 1 compile error, 2 the file could not be read.
int compileScript(Workbench& wb, const std::string& script) {
    HplTarget target = hplTarget(wb);
    HplCompileError error;
    // A path that names a file is taken as it is; otherwise the name is a script of the HPL
    // directory, as catalogue entries name theirs.
    const int result = fileExists(script)
                           ? hplCompileFile(target, script, &error)
                           : HplCompile(target, wb.paths.exeDir, script, &error);
    if (result == kHplFileError) {
        std::fprintf(stderr, "Error open file:\n%s\n", script.c_str());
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
}

}  // namespace zf::cli
