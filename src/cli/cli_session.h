#pragma once
// What every subcommand of the command line shares: the global options, and a started Workbench
// on the console platform that leaves the settings file alone at exit.
#include <functional>
#include <memory>
#include <string>

#include "cli/console_platform.h"
#include "session/workbench.h"

namespace CLI {
class App;
}

namespace zf::cli {

enum ExitCode { kExitOk = 0, kExitError = 1, kExitUsage = 2 };

struct GlobalOptions {
    std::string home;
    std::string simulate;  // scenario name; "default" for the default one
    bool simulateGiven = false;
    std::string usbId;  // --usb-id VID:PID
};

// Whether a command talks to the controller. Commands on files start no USB or simulator
// machinery and read no firmware.
enum class Controller { NotUsed, Used };

class CliSession {
public:
    explicit CliSession(const GlobalOptions& options, Controller controller = Controller::NotUsed)
        : options_(options), controller_(controller) {}
    ~CliSession();
    // Resolves the data directory and runs start-up; false (message printed) when it fails.
    bool open();
    Workbench& workbench() { return *workbench_; }
    ConsolePlatform& platform() { return platform_; }

private:
    const GlobalOptions& options_;
    const Controller controller_;
    ConsolePlatform platform_;
    std::unique_ptr<Workbench> workbench_;
};

// A subcommand stores its action here; main runs it after parsing.
using Action = std::function<int()>;

void addSettingsCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addCaptureCommands(CLI::App& app, const GlobalOptions& options, Action& action);
void addDecoderCommands(CLI::App& app, const GlobalOptions& options, Action& action);
void addDeviceCommands(CLI::App& app, const GlobalOptions& options, Action& action);
void addScopeCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addHplCommands(CLI::App& app, const GlobalOptions& options, Action& action);

}  // namespace zf::cli
