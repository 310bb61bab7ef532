// zftool-cli: the workbench without a window, for scripts and quick checks.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_session.h"
#include "device/sim/sim_faults.h"

namespace zf::cli {
}

int main(int argc, char** argv) {
    using namespace zf::cli;
    CLI::App app{"ZFTOOL command line: captures, decoders and the controller without a window",
                 "zftool-cli"};
    app.set_version_flag("--version", "zftool-cli " ZFTOOL_VERSION);
    app.require_subcommand(1);

    GlobalOptions options;
    app.add_option("--home", options.home, "Data directory (settings, profile, scripts)");
    CLI::Option* simulate =
        app.add_option("--simulate", options.simulate,
                       "Use the simulated controller (--simulate or --simulate=SCENARIO)");
    app.add_option("--usb-id", options.usbId, "USB ids of the controller, VID:PID in hexadecimal");
    app.footer("Environment: ZFTOOL_DEVICE=sim[:SCENARIO] chooses the simulated controller; "
               "ZFTOOL_SIM_FAULTS=fault[,fault...] makes it misbehave (" +
               zf::simFaultNames() + ").");

    Action action;
    addSettingsCommand(app, options, action);
    addCaptureCommands(app, options, action);
    addDecoderCommands(app, options, action);
    addDeviceCommands(app, options, action);
    addScopeCommand(app, options, action);
    addHplCommands(app, options, action);

    // A bare --simulate takes the default scenario; it must not swallow the subcommand after it.
    std::vector<std::string> args;
    for (int i = argc - 1; i >= 1; --i)
        args.emplace_back(std::string_view(argv[i]) == "--simulate" ? "--simulate=default"
                                                                    : argv[i]);

    try {
        app.parse(args);
        options.simulateGiven = simulate->count() > 0;
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }
    // A misspelt fault is a usage error whatever the command, so a test script cannot pass
    // by testing nothing.
    if (const char* faults = std::getenv("ZFTOOL_SIM_FAULTS"); faults && *faults) {
        std::string error;
        if (!zf::parseSimFaults(faults, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return kExitUsage;
        }
    }
    return action ? action() : kExitUsage;
}
