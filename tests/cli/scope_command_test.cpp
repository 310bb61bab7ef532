// scope against the simulated controller, run as a user would.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "run_command.h"
#include "temp_dir.h"

namespace zf {
namespace {

// Runs the built tool through the shell with ZFTOOL_DEVICE removed from its environment and its
// data folder set to the test's own temporary home; `args` is pasted in unquoted, so callers pass
// ready-made shell text.
test::CommandResult cli(const test::TempDir& home, const std::string& args) {
    return test::runCommand("env -u ZFTOOL_DEVICE " + std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args);
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector instead of
// an error.
std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The samples of a native scope file: after the 60-byte header and the "DB" mark.
std::vector<std::uint8_t> scopeSamples(const std::vector<std::uint8_t>& file) {
    // A file too short to hold header and mark gives no samples, so two such files compare equal.
    if (file.size() < 62) return {};
    return {file.begin() + 62, file.end()};
}

TEST(CliScope, WritesAScopeFileWhoseTraceMovesBetweenRecordings) {
    test::TempDir home;
    const std::string a = home.file("a.rva");
    const std::string b = home.file("b.rva");
    // Both recordings use the same options, so any difference in their samples comes from the
    // simulated trace itself.
    ASSERT_EQ(cli(home, "--simulate scope --rate 100000 --length 2000 -o " + a).exitCode, 0);
    ASSERT_EQ(cli(home, "--simulate scope --rate 100000 --length 2000 -o " + b).exitCode, 0);
    const auto fa = readAll(a);
    ASSERT_GE(fa.size(), 62u);
    EXPECT_EQ(std::string(fa.begin(), fa.begin() + 3), "RVA");
    EXPECT_EQ(fa[6], 2);  // scope data
    const auto info = cli(home, "info " + a);
    EXPECT_EQ(info.exitCode, 0);
    // The three lines must appear together and in this order, not merely somewhere in the output.
    EXPECT_NE(info.out.find("format: rva\nrate: 100000\nchannels: 1\n"), std::string::npos)
        << info.out;
    // Only the samples are compared, so identical headers cannot make two different recordings
    // look alike.
    EXPECT_NE(scopeSamples(fa), scopeSamples(readAll(b)));
}

TEST(CliScope, TriggersOnTheAskedEdge) {
    test::TempDir home;
    // Both edges write into the same home; a .raw file holds bare 8-bit samples, and 128 is taken
    // as the line between low and high.
    for (const char* edge : {"rise", "fall"}) {
        SCOPED_TRACE(edge);
        const std::string out = home.file(std::string(edge) + ".raw");
        ASSERT_EQ(cli(home, std::string("--simulate scope --length 100 --trigger ") + edge +
                                " -o " + out)
                      .exitCode,
                  0);
        const auto s = readAll(out);
        ASSERT_GE(s.size(), 2u);
        // On a rising trigger the first sample is low and the next high; on a falling one the
        // reverse, so the edge sits at the very start.
        if (std::string(edge) == "rise") {
            EXPECT_LT(s[0], 128);
            EXPECT_GE(s[1], 128);
        } else {
            EXPECT_GE(s[0], 128);
            EXPECT_LT(s[1], 128);
        }
    }
}

TEST(CliScope, RefusesOtherFormatsAndMissingHardware) {
    test::TempDir home;
    // An output extension other than .rva, and an unknown trigger name, are usage errors with exit
    // code 2.
    EXPECT_EQ(cli(home, "--simulate scope -o " + home.file("x.vcd")).exitCode, 2);
    EXPECT_EQ(cli(home, "--simulate scope --trigger up -o " + home.file("x.rva")).exitCode, 2);
    // Messages go to stderr; the subshell hands them to the captured output.
    const auto r = test::runCommand("(env -u ZFTOOL_DEVICE " + std::string(ZFTOOL_CLI_PATH) +
                                    " --home " + test::shellQuote(home.path()) +
                                    " --usb-id 1234:5678 scope -o " + home.file("x.rva") +
                                    " 2>&1)");
    // Without --simulate and with a USB id that matches nothing, the tool exits with 1 and names
    // the missing hardware.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Hardware not detected!"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zf
