// chips and decode, run as a user would.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "run_command.h"
#include "temp_dir.h"

namespace zf {
namespace {

test::CommandResult cli(const test::TempDir& home, const std::string& args) {
    return test::runCommand(std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(CliChips, ListsTheBuiltInCatalogueAndAConfigFile) {
    test::TempDir home;
    const auto builtIn = lines(cli(home, "chips").out);
    ASSERT_EQ(builtIn.size(), 54u);
    EXPECT_EQ(builtIn[2].rfind("2\tI2C\t24C02", 0), 0u) << builtIn[2];

    std::ofstream(home.file("extra.cfg")) << "GROUP=Mine\nCHIP=MyChip,script.hpl\n";
    const auto withFile = lines(cli(home, "chips --config " + home.file("extra.cfg")).out);
    ASSERT_EQ(withFile.size(), 55u);
    EXPECT_EQ(withFile[54].rfind("54\tMine\tMyChip", 0), 0u) << withFile[54];
    EXPECT_EQ(cli(home, "chips --config " + home.file("missing.cfg")).exitCode, 1);
}

TEST(CliDecode, UsageErrors) {
    test::TempDir home;
    std::ofstream(home.file("cap.raw"), std::ios::binary) << std::string("\x01\x03\x02\x00", 4);
    const std::string cap = home.file("cap.raw");
    struct Case {
        std::string args;
        int exitCode;
    };
    const Case cases[] = {
        {"decode " + cap + " --chip NoSuchChip", 2},
        {"decode " + cap + " --chip 99", 2},
        {"decode " + cap + " --chip 24C02 --view hex,octal", 2},
        {"decode " + cap + " --chip 24C02 --param Nope=1", 2},
        {"decode " + cap + " --chip 24C02 --channel SCL=C9", 2},
        {"decode " + cap + " --chip 24C02 --channel XYZ=C1", 2},
        {"decode " + home.file("missing.raw") + " --chip 24C02", 1},
        {"decode " + cap, 2},
        {"decode " + cap + " --chip 24c02 --channel scl=C3 --channel SDA=4", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(cli(home, c.args).exitCode, c.exitCode) << c.args;
}

}  // namespace
}  // namespace zf
