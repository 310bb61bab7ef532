// scope: one single recording of the analog input, as the Scope panel's "Single Rec" button,
// written as a scope file.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/capture_input.h"
#include "cli/cli_session.h"
#include "device/device_protocol.h"
#include "instruments/scope_model.h"
#include "session/capture_documents.h"

namespace zf::cli {

namespace {

struct ScopeArgs {
    std::string out;
    std::uint32_t rate = 0;
    std::uint32_t length = 0;
    std::string trigger;  // "", "rise" or "fall"
};

int scopeCommand(const GlobalOptions& options, const ScopeArgs& a) {
    const CaptureFileType type = fileTypeOf(a.out);
    if (type != CaptureFileType::Rva && type != CaptureFileType::Raw &&
        type != CaptureFileType::Txt) {
        std::fprintf(stderr, "%s: a scope capture is written as rva, raw or txt\n",
                     a.out.c_str());
        return kExitUsage;
    }
    CliSession session(options, Controller::Used);
    if (!session.open()) return kExitError;
    Workbench& wb = session.workbench();
    if (!wb.device) {
        wb.platform.error("Hardware not detected!");
        return kExitError;
    }
    // Connect as the window does at start-up; a failure shows up in the handshake below.
    wb.device->resetLinkInfo();
    wb.device->connect(wb.settings.devicePort);

    // None of these reach the settings file: the command line never saves it here.
    ScopeModel scope(wb);
    if (a.rate) wb.settings.scopeRate = a.rate;
    if (a.length) wb.settings.bufferRequest = a.length;
    wb.settings.scopeTrigger = a.trigger == "rise" ? 1 : a.trigger == "fall" ? 2 : 0;
    wb.settings.decoderAutorun = 0;
    if (scope.singleRecord() != kScopeOk) {
        if (wb.device->linkState != LinkReady) return kExitError;  // the message was shown
        std::fprintf(stderr, "Scope record error\n");
        return kExitError;
    }
    return saveCapture(wb, CaptureKind::Scope, a.out, formatForName(a.out, CaptureKind::Scope)) ==
                   0
               ? kExitOk
               : kExitError;
}

}  // namespace

void addScopeCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
    auto args = std::make_shared<ScopeArgs>();
    CLI::App* s = app.add_subcommand("scope", "One scope recording, as the Single Rec button");
    s->add_option("-o,--output", args->out, "Scope file (rva, raw or txt)")->required();
    s->add_option("--rate", args->rate, "Sample rate in Hz")->check(CLI::Range(1u, 5000000u));
    s->add_option("--length", args->length, "Samples to record (default 32768)")
        ->check(CLI::Range(1u, 32768u));
    s->add_option("--trigger", args->trigger, "Start on a rising or falling edge through 128")
        ->check(CLI::IsMember({"rise", "fall"}));
    s->callback([&options, &action, args] {
        action = [&options, args] { return scopeCommand(options, *args); };
    });
}

}  // namespace zf::cli
