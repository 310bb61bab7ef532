// record, device and firmware commands against the simulated controller, run as a user would.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "device/firmware_update.h"
#include "run_command.h"
#include "temp_dir.h"

namespace zf {
namespace {

// Removing ZFTOOL_DEVICE from the environment keeps the caller's environment from choosing a
// device, so only `--simulate` or an explicit assignment in a test selects one. Standard error is
// not captured here.
test::CommandResult cli(const test::TempDir& home, const std::string& args) {
    return test::runCommand("env -u ZFTOOL_DEVICE " + std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Substring test used for outputs whose surrounding text is not pinned down.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each scenario recorded and decoded with the catalogue entry made for its traffic.
TEST(CliRecord, ScenariosDecodeToTheirTraffic) {
    struct Case {
        const char* scenario;
        const char* decodeArgs;
        std::vector<std::string> expected;
    };
    // Each case names a simulator scenario, the catalogue entry and decoder options for its
    // traffic, and substrings that must appear in the decoded text.
    const Case cases[] = {
        {"i2c-eeprom", "--chip 24C02", {"WRITE 10,5A", "READ  17,34"}},
        {"uart", "--chip 'Serial Async.' --param BaudRate=9600 --view ascii",
         {"Hello, ZFTOOL!"}},
        {"can", "--chip CAN --param BaudRate=125000",
         {"ID:123", "DATA:5A 45 46 41 52 00 01 FF", "CRC:57E7  OK", "ID:7E0"}},
        {"onewire", "--chip 'Dallas 1Wire'", {"RESET", "PRESENCE", " 33", " 28", " CC", " 44"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // A fresh home for each scenario, so no settings or files carry over between cases.
        test::TempDir home;
        const std::string file = home.file("u.rvd");
        // `--simulate=` goes before the command, as a global option.
        const auto rec = cli(home, std::string("--simulate=") + c.scenario +
                                       " record --length 32768 -o " + file);
        ASSERT_EQ(rec.exitCode, 0);
        const auto dec = cli(home, "decode " + file + " " + c.decodeArgs);
        EXPECT_EQ(dec.exitCode, 0);
        for (const std::string& e : c.expected) EXPECT_TRUE(contains(dec.out, e)) << e << dec.out;
    }
}

TEST(CliRecord, WritesEveryFormatAndTimesOutOnAMissingTrigger) {
    test::TempDir home;
    // `--simulate` without a scenario still records; each output format must then be readable by
    // info, with `--rate` supplying the rate where the file carries none.
    for (const char* name : {"x.raw", "x.vcd", "x.csv"}) {
        const auto r = cli(home, "--simulate record --length 1000 -o " + home.file(name));
        EXPECT_EQ(r.exitCode, 0) << name;
        EXPECT_EQ(cli(home, "info --rate 1000000 " + home.file(name)).exitCode, 0) << name;
    }
    // An unknown output extension is a usage error.
    EXPECT_EQ(cli(home, "--simulate record -o " + home.file("x.rva")).exitCode, 2);

    // Nothing on the inputs: the trigger never comes and the time-out cancels. A cancelled
    // recording fails and writes nothing, neither over an earlier capture nor a new file.
    ASSERT_EQ(cli(home, "--simulate record --length 1000 -o " + home.file("i.rvd")).exitCode, 0);
    const std::string before = slurp(home.file("i.rvd"));
    // The idle scenario never triggers, so the time-out cancels the recording with exit 1 and the
    // earlier capture under that name is left untouched.
    const auto r = cli(home, "--simulate=idle record --trigger --timeout 2 -o " + home.file("i.rvd"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(slurp(home.file("i.rvd")), before);
    EXPECT_EQ(
        cli(home, "--simulate=idle record --trigger --timeout 2 -o " + home.file("n.rvd")).exitCode,
        1);
    // A cancelled recording to a new name creates no file at all.
    EXPECT_FALSE(std::ifstream(home.file("n.rvd")).good());
}

TEST(CliDevice, InfoAndList) {
    test::TempDir home;
    const auto info = cli(home, "--simulate device info");
    EXPECT_EQ(info.exitCode, 0);
    // The exact identity reported by the simulated controller.
    EXPECT_EQ(info.out, "firmware: 1.02\ntype: 21\nserial: 5A21-0017-102C-8304-9E61-0B72-D435-E84F\n");
    const auto list = cli(home, "--simulate device list");
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out.rfind("USB1", 0), 0u) << list.out;
}

// Without `--simulate` and with ZFTOOL_DEVICE removed, every device command must fail with
// "Hardware not detected!". That includes one naming a well-formed USB id.
TEST(CliDevice, WithoutAControllerEveryCommandFails) {
    test::TempDir home;
    for (const char* args : {"device info", "device list", "firmware update",
                             "record -o x.rvd", "--usb-id 1234:5678 device info"}) {
        SCOPED_TRACE(args);
        // Messages go to stderr; the subshell hands them to the captured output.
        const auto r = test::runCommand("(env -u ZFTOOL_DEVICE " + std::string(ZFTOOL_CLI_PATH) +
                                        " --home " + test::shellQuote(home.path()) + " " + args +
                                        " 2>&1)");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(contains(r.out, "Hardware not detected!")) << r.out;
    }
    // An unknown scenario name and a malformed USB id also fail with exit 1 rather than a usage
    // error.
    EXPECT_EQ(cli(home, "--simulate=nosuch device info").exitCode, 1);
    EXPECT_EQ(cli(home, "--usb-id nonsense device info").exitCode, 1);
    // The environment chooses the simulator when no option does.
    const auto env = test::runCommand("ZFTOOL_DEVICE=sim:uart " + std::string(ZFTOOL_CLI_PATH) +
                                      " --home " + test::shellQuote(home.path()) + " device info");
    EXPECT_EQ(env.exitCode, 0);
}

TEST(CliFirmware, UpdatesAnOlderController) {
    test::TempDir home;
    // An image whose version word 0x0200 is reported as firmware 2.00 after the update, newer than
    // the simulator's 1.02.
    const auto image = makeFirmwareImage(0x0200, 32768);
    std::ofstream(home.file("new.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    // The carried image (version word 0) never updates anything.
    const auto same = cli(home, "--simulate firmware update");
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_TRUE(contains(same.out, "firmware: 1.02")) << same.out;
    // With `--image` the newer image is written, and the controller then reports 2.00.
    const auto r = cli(home, "--simulate firmware update --image " + home.file("new.bin"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.out, "firmware: 2.00")) << r.out;
}

// A file that cannot be read gives the system's reason, not a verdict on its content.
TEST(CliFirmware, AnUnreadableImageGivesTheReason) {
    test::TempDir home;
    std::ofstream(home.file("junk.bin")) << "junk";
    // Open failures give the system's reason for both `--image` and `--flasher`. Only a readable
    // file with the wrong content gets "not a firmware image".
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"--image " + home.file("none.bin"),
         "Error open file:\n" + home.file("none.bin") + ": No such file or directory"},
        {"--flasher " + home.path(), "Error open file:\n" + home.path() + ": Is a directory"},
        {"--image " + home.file("junk.bin"), home.file("junk.bin") + ": not a firmware image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = test::runCommand("(env -u ZFTOOL_DEVICE " + std::string(ZFTOOL_CLI_PATH) +
                                        " --home " + test::shellQuote(home.path()) +
                                        " --simulate firmware update " + c.args + " 2>&1)");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(contains(r.out, c.message)) << r.out;
    }
}

}  // namespace
}  // namespace zf
