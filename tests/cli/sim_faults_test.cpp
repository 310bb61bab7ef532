// The controller commands under every fault the simulator can be told to show
// ($ZFTOOL_SIM_FAULTS): the message, the exit code, and on failure an output left as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "device/firmware_update.h"
#include "run_command.h"
#include "temp_dir.h"

namespace zf {
namespace {

constexpr char kOld[] = "old contents";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Messages go to stderr; the subshell hands them to the captured output.
test::CommandResult cliWithFaults(const test::TempDir& home, const std::string& faults,
                                  const std::string& args) {
    return test::runCommand("(env -u ZFTOOL_DEVICE ZFTOOL_SIM_FAULTS=" + test::shellQuote(faults) +
                            " " + std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args + " 2>&1)");
}

struct Outcome {
    int exitCode;
    const char* says;  // a part of the output, "" for none in particular
};

struct FaultCase {
    const char* faults;
    Outcome record, scope, info, update;
};

constexpr Outcome kOk{0, ""};
constexpr Outcome kNoHardware{1, "Hardware not detected!"};
constexpr Outcome kUpdated{0, "firmware: 2.00"};

TEST(CliSimFaults, EachCommandUnderEachFault) {
    const FaultCase cases[] = {
        {"", kOk, kOk, kOk, kUpdated},
        {"short-reply", kNoHardware, kNoHardware, kNoHardware, kNoHardware},
        {"bad-checksum", kNoHardware, kNoHardware, kNoHardware, kNoHardware},
        {"silence", kNoHardware, kNoHardware, kNoHardware, kNoHardware},
        {"busy-storm", kNoHardware, kNoHardware, kNoHardware, kNoHardware},
        {"unplug", kNoHardware, kNoHardware, kNoHardware, kNoHardware},
        // Tolerated: busy and notice frames are part of the protocol.
        {"busy-frames", kOk, kOk, kOk, kUpdated},
        {"notices", kOk, kOk, kOk, kUpdated},
        {"busy-frames,notices", kOk, kOk, kOk, kUpdated},
        // Gone after the identity: the recordings and the update break off.
        {"unplug:100", {1, "Record error"}, {1, "Scope record error"}, kOk,
         {1, "Update error"}},
        // Gone while the serial number is read.
        {"unplug:60", {1, "Record error"}, {1, "Scope record error"}, kNoHardware, kNoHardware},
        {"no-trigger", {1, "Record cancelled"}, kOk, kOk, kUpdated},
        {"refuse-block", kOk, kOk, kOk, {1, "Update error"}},
        {"boot-loader", {1, "BOOT mode"}, {1, "BOOT mode"}, {1, "BOOT mode"}, kUpdated},
        {"boot-loader,refuse-block:0", {1, "BOOT mode"}, {1, "BOOT mode"}, {1, "BOOT mode"},
         {1, "Update error 05 at 0"}},
    };
    test::TempDir home;
    const auto image = makeFirmwareImage(0x0200, 32768);
    std::ofstream(home.file("new.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    const std::string rvd = home.file("out.rvd");
    const std::string rva = home.file("out.rva");

    for (const FaultCase& c : cases) {
        SCOPED_TRACE(std::string("faults: ") + c.faults);
        struct Run {
            const char* what;
            std::string args;
            const std::string* output;  // the file written, or none
            Outcome expected;
        };
        const Run runs[] = {
            {"record",
             "--simulate record --trigger --timeout 2 --length 1000 -o " + test::shellQuote(rvd),
             &rvd, c.record},
            {"scope", "--simulate scope --length 1000 -o " + test::shellQuote(rva), &rva,
             c.scope},
            {"device info", "--simulate device info", nullptr, c.info},
            {"firmware update",
             "--simulate firmware update --image " + test::shellQuote(home.file("new.bin")),
             nullptr, c.update},
        };
        for (const Run& r : runs) {
            SCOPED_TRACE(r.what);
            if (r.output) std::ofstream(*r.output, std::ios::binary | std::ios::trunc) << kOld;
            const auto result = cliWithFaults(home, c.faults, r.args);
            EXPECT_EQ(result.exitCode, r.expected.exitCode) << result.out;
            EXPECT_NE(result.out.find(r.expected.says), std::string::npos) << result.out;
            if (r.expected.exitCode != 0) {
                // A failure reports no identity as read and writes nothing.
                EXPECT_EQ(result.out.find("serial:"), std::string::npos) << result.out;
                EXPECT_EQ(result.out.find("firmware: 2.00"), std::string::npos) << result.out;
                if (r.output) {
                    EXPECT_EQ(readAll(*r.output), kOld);
                }
            } else if (r.output) {
                EXPECT_NE(readAll(*r.output), kOld);
            }
        }
    }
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
