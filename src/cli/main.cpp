// zftool-cli: the workbench without a window, for scripts and quick checks.
#include <CLI/CLI.hpp>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_session.h"
#include "device/sim/sim_faults.h"

namespace zf::cli {
namespace {

using AddCommands = void (*)(CLI::App&, const GlobalOptions&, Action&);

struct CommandGroup {
    AddCommands add;
    std::array<std::string_view, 3> names;  // the subcommands it defines
};

// In the order the help lists them.
constexpr std::array<CommandGroup, 6> kGroups = {{
    {addSettingsCommand, {"settings"}},
    {addCaptureCommands, {"info", "convert"}},
    {addDecoderCommands, {"chips", "decode"}},
    {addDeviceCommands, {"record", "device", "firmware"}},
    {addScopeCommand, {"scope"}},
    {addHplCommands, {"hpl"}},
}};

// The group that defines the subcommand the arguments name, skipping the global options and
// the values of those that take one; none when the arguments name no known subcommand (the
// parser then sees every group and reports what is wrong as usual).
const CommandGroup* namedGroup(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--home" || arg == "--usb-id") {
            ++i;
            continue;
        }
        if (arg.starts_with("-")) continue;
        for (const CommandGroup& group : kGroups)
            for (std::string_view name : group.names)
                if (!name.empty() && name == arg) return &group;
        return nullptr;
    }
    return nullptr;
}

}  // namespace
}  // namespace zf::cli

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
    // A run builds the option tables of the command it runs only; the help and unknown
    // commands get all of them.
    if (const CommandGroup* group = namedGroup(argc, argv))
        group->add(app, options, action);
    else
        for (const CommandGroup& g : kGroups) g.add(app, options, action);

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
