// The controller commands under every fault the simulator can be told to show
// ($ZFTOOL_SIM_FAULTS): the message, the exit code, and on failure an output left as it was.
#include <gtest/gtest.h>

#include "run_command.h"
#include "temp_dir.h"

namespace zf {
namespace {

// Messages go to stderr; the subshell hands them to the captured output.
test::CommandResult cliWithFaults(const test::TempDir& home, const std::string& faults,
                                  const std::string& args) {
    return test::runCommand("(env -u ZFTOOL_DEVICE ZFTOOL_SIM_FAULTS=" + test::shellQuote(faults) +
                            " " + std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args + " 2>&1)");
}

TEST(CliSimFaults, UnknownNamesAreAUsageErrorForEveryCommand) {
    test::TempDir home;
    for (const char* faults : {"nosuch", "silence,Busy-Storm", "unplug:x", "silence:2"}) {
        for (const char* args : {"--simulate device info", "chips", "settings show"}) {
            SCOPED_TRACE(std::string(faults) + " / " + args);
            const auto r = cliWithFaults(home, faults, args);
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_NE(r.out.find("ZFTOOL_SIM_FAULTS"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("busy-storm"), std::string::npos) << r.out;  // the known names
        }
    }
    // The names are listed in the help.
    const auto help = cliWithFaults(home, "", "--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("ZFTOOL_SIM_FAULTS"), std::string::npos);
    EXPECT_NE(help.out.find("refuse-block"), std::string::npos);
}

}  // namespace
}  // namespace zf
