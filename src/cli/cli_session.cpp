#include "cli/cli_session.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace zf::cli {

namespace {
// Ctrl+C acts as the progress window's Cancel button; a second one ends the process.
std::atomic<bool> interrupted{false};
extern "C" void onInterrupt(int) {
    if (interrupted.exchange(true)) std::_Exit(130);
}
}  // namespace

CliSession::~CliSession() {
    if (workbench_) workbench_->shutDown(false);
}

bool CliSession::open() {
    platform_.cancelFlag = &interrupted;
    std::signal(SIGINT, onInterrupt);
    std::string error;
    const auto dir = resolveDataDir(options_.home, &error);
    if (!dir) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    const std::string scenario = options_.simulate == "default" ? "" : options_.simulate;
    // Checked whatever the command, so that a misspelt scenario or id is never ignored.
    auto device = resolveDeviceOptions(options_.simulateGiven, scenario, options_.usbId, &error);
    if (!device) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    device->noController = controller_ == Controller::NotUsed;
    workbench_ = std::make_unique<Workbench>(platform_, pathsFor(*dir), *device);
    // Only `settings set` writes the settings file, and only when asked to.
    workbench_->startUp(false);
    return true;
}

}  // namespace zf::cli
