// The settings subcommand, run as a user would: a separate process on a fresh data directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/settings.h"
#include "run_command.h"
#include "temp_dir.h"

namespace zf {
namespace {

// Unlike the scope tests this leaves ZFTOOL_DEVICE as it is, and only stdout is captured.
test::CommandResult cli(const test::TempDir& home, const std::string& args) {
    return test::runCommand(std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args);
}

// The same with the messages on stderr in the captured output.
test::CommandResult cliWithErrors(const test::TempDir& home, const std::string& args) {
    // The parentheses make a subshell, so the 2>&1 redirection covers the tool's whole stderr.
    return test::runCommand("(" + std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args + " 2>&1)");
}

// The empty braces build the default end-of-stream iterator.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CliSettings, ShowOnAnEmptyHomeGivesTheNewRecordAndWritesNothing) {
    test::TempDir home;
    const auto shown = cli(home, "settings show");
    ASSERT_EQ(shown.exitCode, 0);
    // With no settings file, show prints the new record's defaults.
    EXPECT_NE(shown.out.find("logicRate: 1000000\n"), std::string::npos);
    EXPECT_NE(shown.out.find("colors[4]: 0xFFD7CD\n"), std::string::npos);
    const auto got = cli(home, "settings get bufferSize");
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.out, "32768\n");
    // Neither show nor get creates anything in the home, not even an empty settings file.
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));

    // The first set writes a whole new record.
    ASSERT_EQ(cli(home, "settings set zoom 256").exitCode, 0);
    // The saved file is exactly one record long, with no header or padding around it.
    const std::string bytes = fileBytes(home.file("zftool.dat"));
    ASSERT_EQ(bytes.size(), kSettingsSize);
    SettingsRecord r{};
    std::memcpy(r.bytes(), bytes.data(), kSettingsSize);
    EXPECT_STREQ(r.magic, "ZFT");
    EXPECT_EQ(r.version, 21);
    // The stored checksum must equal one computed again from the loaded bytes.
    EXPECT_EQ(r.checksum, settingsChecksum(r));
    EXPECT_EQ(r.zoom, 256u);
}

TEST(CliSettings, GetNeverRewritesAnAcceptedFile) {
    test::TempDir home;
    SettingsRecord r{};
    makeNewSettings(r);
    r.logicRate = 6000000;
    r.channelCount = 3;
    ASSERT_EQ(saveSettings(r, home.file("zftool.dat")), 0);
    const std::string before = fileBytes(home.file("zftool.dat"));
    // The stored 6000000 is out of range and is read back corrected to 5000000, while the in-range
    // channelCount 3 is kept as stored.
    EXPECT_EQ(cli(home, "settings get logicRate").out, "5000000\n");
    EXPECT_EQ(cli(home, "settings get channelCount").out, "3\n");
    // Correcting a value on load must not rewrite the file: it stays identical byte for byte.
    EXPECT_EQ(fileBytes(home.file("zftool.dat")), before);
}

TEST(CliSettings, AFlippedBitGivesDefaultsAndIsReplacedOnlyBySet) {
    test::TempDir home;
    SettingsRecord r{};
    makeNewSettings(r);
    r.logicRate = 200000;
    ASSERT_EQ(saveSettings(r, home.file("zftool.dat")), 0);
    {
        std::fstream f(home.file("zftool.dat"), std::ios::in | std::ios::out | std::ios::binary);
        // Overwriting the byte at offset 300 leaves the record failing its check, so it is no
        // longer accepted.
        f.seekp(300);
        f.put('\x04');
    }
    const std::string damaged = fileBytes(home.file("zftool.dat"));
    // The rejected file gives the default 1000000, not the 200000 that was saved, and reading it
    // leaves the damaged bytes in place.
    EXPECT_EQ(cli(home, "settings get logicRate").out, "1000000\n");
    EXPECT_EQ(fileBytes(home.file("zftool.dat")), damaged);
    ASSERT_EQ(cli(home, "settings set zoom 64").exitCode, 0);
    const std::string bytes = fileBytes(home.file("zftool.dat"));
    ASSERT_EQ(bytes.size(), kSettingsSize);
    // The set replaced the whole record, so offset 300 holds 0 again and the damaged byte was not
    // carried over.
    EXPECT_EQ(bytes[300], 0);
}

// Read-only commands leave the data folder as they found it, whatever they are given.
TEST(CliSettings, ReadingCommandsNeverWriteTheSettings) {
    test::TempDir home;
    test::TempDir work;
    const std::string raw = work.file("c.raw");
    // Two hundred bytes of input: one hundred 0x01 followed by one hundred 0x02.
    std::ofstream(raw, std::ios::binary) << std::string(100, '\x01') << std::string(100, '\x02');
    // Every output these commands write goes into `work`, so only a settings write could put
    // anything into `home`.
    const std::string commands[] = {
        "settings show",
        "settings get zoom",
        "chips",
        "info --rate 1000 " + raw,
        "decode --rate 1000 --chip 24C02 " + raw,
        "convert --rate 1000 " + raw + " " + work.file("c.vcd"),
    };
    for (const std::string& args : commands) {
        SCOPED_TRACE(args);
        EXPECT_EQ(cli(home, args).exitCode, 0);
        // Checked after each command, so SCOPED_TRACE names the one that wrote.
        EXPECT_TRUE(std::filesystem::is_empty(home.path()));
    }
}

// A link named zftool.dat must not let `settings set` overwrite the file it points to.
TEST(CliSettings, SetNeverWritesThroughALink) {
    test::TempDir home;
    test::TempDir elsewhere;
    const std::string victim = elsewhere.file("victim");
    std::ofstream(victim) << "precious";
    // zftool.dat is made a symbolic link to a file in another folder.
    ASSERT_EQ(::symlink(victim.c_str(), home.file("zftool.dat").c_str()), 0);
    const auto r = cliWithErrors(home, "settings set zoom 64");
    EXPECT_EQ(r.exitCode, 1);
    // The error names the path of the link, followed by a colon and the reason.
    EXPECT_NE(r.out.find("Error save file\n" + home.file("zftool.dat") + ": "), std::string::npos)
        << r.out;
    EXPECT_EQ(fileBytes(victim), "precious");
    // The link itself is neither replaced nor removed.
    EXPECT_TRUE(std::filesystem::is_symlink(home.file("zftool.dat")));
}

TEST(CliSettings, AnUnreadableFileIsReportedAndKept) {
    test::TempDir home;
    // A directory in place of the settings file makes it unreadable.
    ASSERT_EQ(::mkdir(home.file("zftool.dat").c_str(), 0755), 0);
    const auto got = cliWithErrors(home, "settings get zoom");
    // A read error is only reported: get still exits 0 and prints the default zoom of 128.
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_NE(got.out.find("Error read file\n" + home.file("zftool.dat") + ": Is a directory"),
              std::string::npos)
        << got.out;
    EXPECT_NE(got.out.find("128\n"), std::string::npos);
    // A set fails with 1 and leaves the directory where it was.
    EXPECT_EQ(cli(home, "settings set zoom 64").exitCode, 1);
    EXPECT_TRUE(std::filesystem::is_directory(home.file("zftool.dat")));
}

// A value start-up would correct is refused, not saved and silently changed.
TEST(CliSettings, SetRefusesValuesStartUpWouldCorrect) {
    test::TempDir home;
    // Saving 3 first lets the check after the loop show that none of the refused sets changed the
    // stored value.
    ASSERT_EQ(cli(home, "settings set channelCount 3").exitCode, 0);
    for (const char* args : {"settings set channelCount 200", "settings set channelCount 0",
                             "settings set logicRate 6000000", "settings set bufferSize 10",
                             "settings set chipIndex 250"}) {
        SCOPED_TRACE(args);
        const auto r = cliWithErrors(home, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find("out of range"), std::string::npos) << r.out;
    }
    EXPECT_EQ(cli(home, "settings get channelCount").out, "3\n");
    // 8 is accepted, so the upper bound for channelCount is at least 8.
    EXPECT_EQ(cli(home, "settings set channelCount 8").exitCode, 0);
}

TEST(CliSettings, SetPersists) {
    test::TempDir home;
    ASSERT_EQ(cli(home, "settings set logicRate 200000").exitCode, 0);
    EXPECT_EQ(cli(home, "settings get logicRate").out, "200000\n");
    // Colours are entered and printed back in the same 0x hexadecimal form.
    ASSERT_EQ(cli(home, "settings set colors[1] 0x123456").exitCode, 0);
    EXPECT_EQ(cli(home, "settings get colors[1]").out, "0x123456\n");
}

TEST(CliSettings, UsageErrorsExitWithTwo) {
    test::TempDir home;
    // An unknown field, a non-numeric value, the read-only version field, a missing subcommand, an
    // unknown command and no arguments at all each exit with 2.
    const char* bad[] = {"settings get noSuchField",
                         "settings set logicRate abc",
                         "settings set version 3",
                         "settings",
                         "nonsense",
                         ""};
    for (const char* args : bad) EXPECT_EQ(cli(home, args).exitCode, 2) << args;
    EXPECT_EQ(cli(home, "--version").exitCode, 0);
    // --simulate does not change where settings come from: get still reads the home and shows the
    // default 128.
    EXPECT_EQ(cli(home, "--simulate settings get zoom").out, "128\n");
}

}  // namespace
}  // namespace zf
