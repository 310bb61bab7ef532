// The settings subcommand, run as a user would: a separate process on a fresh data directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "app/settings.h"
#include "run_command.h"
#include "temp_dir.h"

namespace zf {
namespace {

test::CommandResult cli(const test::TempDir& home, const std::string& args) {
    return test::runCommand(std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args);
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CliSettings, ShowOnAnEmptyHomeCreatesANewRecord) {
    test::TempDir home;
    const auto shown = cli(home, "settings show");
    ASSERT_EQ(shown.exitCode, 0);
    EXPECT_NE(shown.out.find("logicRate: 1000000\n"), std::string::npos);
    EXPECT_NE(shown.out.find("colors[4]: 0xFFD7CD\n"), std::string::npos);
    const std::string bytes = fileBytes(home.file("zftool.dat"));
    ASSERT_EQ(bytes.size(), kSettingsSize);
    SettingsRecord r{};
    std::memcpy(r.bytes(), bytes.data(), kSettingsSize);
    EXPECT_STREQ(r.magic, "ZFT");
    EXPECT_EQ(r.version, 21);
    EXPECT_EQ(r.checksum, settingsChecksum(r));

    const auto got = cli(home, "settings get bufferSize");
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.out, "256\n");
}

TEST(CliSettings, GetNeverRewritesAnAcceptedFile) {
    test::TempDir home;
    SettingsRecord r{};
    makeNewSettings(r);
    r.logicRate = 6000000;
    r.channelCount = 3;
    ASSERT_EQ(saveSettings(r, home.file("zftool.dat")), 0);
    const std::string before = fileBytes(home.file("zftool.dat"));
    EXPECT_EQ(cli(home, "settings get logicRate").out, "5000000\n");
    EXPECT_EQ(cli(home, "settings get channelCount").out, "3\n");
    EXPECT_EQ(fileBytes(home.file("zftool.dat")), before);
}

TEST(CliSettings, AFlippedBitIsReplacedByANewRecord) {
    test::TempDir home;
    SettingsRecord r{};
    makeNewSettings(r);
    r.logicRate = 200000;
    ASSERT_EQ(saveSettings(r, home.file("zftool.dat")), 0);
    {
        std::fstream f(home.file("zftool.dat"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(300);
        f.put('\x04');
    }
    EXPECT_EQ(cli(home, "settings get logicRate").out, "1000000\n");
    const std::string bytes = fileBytes(home.file("zftool.dat"));
    ASSERT_EQ(bytes.size(), kSettingsSize);
    EXPECT_EQ(bytes[300], 0);
}

TEST(CliSettings, SetPersists) {
    test::TempDir home;
    ASSERT_EQ(cli(home, "settings set logicRate 200000").exitCode, 0);
    EXPECT_EQ(cli(home, "settings get logicRate").out, "200000\n");
    ASSERT_EQ(cli(home, "settings set colors[1] 0x123456").exitCode, 0);
    EXPECT_EQ(cli(home, "settings get colors[1]").out, "0x123456\n");
}

TEST(CliSettings, UsageErrorsExitWithTwo) {
    test::TempDir home;
    const char* bad[] = {"settings get noSuchField",
                         "settings set logicRate abc",
                         "settings set version 3",
                         "settings",
                         "nonsense",
                         ""};
    for (const char* args : bad) EXPECT_EQ(cli(home, args).exitCode, 2) << args;
    EXPECT_EQ(cli(home, "--version").exitCode, 0);
    EXPECT_EQ(cli(home, "--simulate settings get zoom").out, "128\n");
}

}  // namespace
}  // namespace zf
