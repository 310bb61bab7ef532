// hpl check and hpl listing, run as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "run_command.h"
#include "temp_dir.h"

namespace zf {
namespace {

// Standard output and standard error together.
test::CommandResult cli(const test::TempDir& home, const std::string& args) {
    return test::runCommand("( " + std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args + " 2>&1 )");
}

TEST(CliHpl, CheckReportsTheErrorWithItsLine) {
    test::TempDir home;
    std::ofstream(home.file("good.hpl")) << "PIN=SDA,1\n[READ]\nSDA?1\n";
    std::ofstream(home.file("bad.hpl")) << "[READ]\nLOOP(2){\n}\n";

    const auto good = cli(home, "hpl check " + home.file("good.hpl"));
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(good.out, "");

    const auto bad = cli(home, "hpl check " + home.file("bad.hpl"));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.out, "Error at line 3:\nLoop/If body empty\n    }\n");

    const auto missing = cli(home, "hpl check " + home.file("nothing.hpl"));
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.out.find("nothing.hpl"), std::string::npos) << missing.out;
    EXPECT_EQ(cli(home, "hpl check " + home.path()).exitCode, 2);  // a directory
}

TEST(CliHpl, ScriptsByNameFromTheHplDirectory) {
    test::TempDir home;
    std::filesystem::create_directory(home.file("hpl"));
    std::ofstream(home.file("hpl/Mine.HPL")) << "[READ]\nR1=5\n";
    EXPECT_EQ(cli(home, "hpl check mine.hpl").exitCode, 0);
    EXPECT_EQ(cli(home, "hpl check other.hpl").exitCode, 2);
}

TEST(CliHpl, ListingShowsTheSlots) {
    test::TempDir home;
    std::ofstream(home.file("s.hpl")) << "PIN=SDA,1\n[READ]\nSDA?1{PRINT(\"hi\")}\n";
    const auto r = cli(home, "hpl listing " + home.file("s.hpl"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("; PIN 0 SDA = channel 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0001  READ                     3  If           else go to 0004\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("0002  READ                     3  Print        1 text slots \"\\\"hi\\\"\"\n"),
              std::string::npos)
        << r.out;
    std::ofstream(home.file("bad.hpl")) << "[READ]\nR1=)\n";
    EXPECT_EQ(cli(home, "hpl listing " + home.file("bad.hpl")).exitCode, 1);
}

}  // namespace
}  // namespace zf
