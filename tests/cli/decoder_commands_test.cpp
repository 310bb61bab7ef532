// chips and decode, run as a user would.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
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

// A catalogue given on the command line that cannot be used fails, and the message names it.
TEST(CliChips, ABadConfigFileFailsAndIsNamed) {
    test::TempDir home;
    std::ofstream(home.file("bad.cfg")) << "GROUP=Mine\nCHIP=A,a.hpl\nnonsense here\n";
    std::ofstream(home.file("empty.cfg")) << "; nothing\n";
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {home.file("bad.cfg"), home.file("bad.cfg")},
        {home.file("empty.cfg"), "Not found defined CHIPs"},
        {home.file("missing.cfg"),
         "Error open file:\n" + home.file("missing.cfg") + ": No such file or directory"},
        {home.path(), "Error open file:\n" + home.path() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        for (const std::string& args :
             {"chips --config " + c.file, "decode " + c.file + " --chip 0 --config " + c.file}) {
            const auto r = test::runCommand("(" + std::string(ZFTOOL_CLI_PATH) + " --home " +
                                            test::shellQuote(home.path()) + " " + args + " 2>&1)");
            EXPECT_EQ(r.exitCode, 1) << args;
            EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("LA.CFG"), std::string::npos) << r.out;
        }
    }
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

// The HPL wizard writes the capture as script lines (every catalogue kind has a routine now, so
// the "decoder not available" path is left to the frame's own test with a partial registry).
TEST(CliDecode, HplWizardWritesScriptLines) {
    test::TempDir home;
    std::ofstream(home.file("cap.raw"), std::ios::binary) << std::string("\x01\x03\x02\x00", 4);
    const auto r =
        cli(home, "decode " + home.file("cap.raw") + " --rate 1000000 --chip \"HPL wizard\" -o " +
                      home.file("out.txt"));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::ifstream in(home.file("out.txt"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "C1=1, C2=0\r\nP=1\nC2=1\r\nP=1\nC1=0\r\nP=1\nC2=0\r\n\r\n");
}

// SCL on C1, SDA on C2, 4 samples per clock phase: START, the bytes with ACKs, STOP.
std::string i2cWrite(std::initializer_list<std::uint8_t> bytes) {
    std::string s;
    auto put = [&s](int scl, int sda, int n) {
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(scl | sda << 1));
    };
    put(1, 1, 8);
    put(1, 0, 4);  // START
    put(0, 0, 4);
    for (std::uint8_t b : bytes) {
        for (int bit = 7; bit >= -1; --bit) {  // -1: the receiver's ACK
            const int sda = bit >= 0 ? (b >> bit) & 1 : 0;
            put(0, sda, 4);
            put(1, sda, 4);
            put(0, sda, 4);
        }
    }
    put(0, 0, 4);
    put(1, 0, 4);
    put(1, 1, 8);  // STOP
    return s;
}

TEST(CliDecode, DecodesAnI2cCaptureAndItsDump) {
    test::TempDir home;
    std::ofstream(home.file("i2c.raw"), std::ios::binary) << i2cWrite({0xA0, 0x10, 0x55, 0x56});
    const std::string cap = home.file("i2c.raw") + " --rate 1000000";
    EXPECT_EQ(cli(home, "decode " + cap + " --chip \"I2C Generic\" --view hex").out,
              " S A0 10 55 56  P\r\n");
    EXPECT_EQ(cli(home, "decode " + cap + " --chip 24C02").out, "WRITE 10,55\r\nWRITE 11,56\r\n");
    const auto dump = cli(home, "decode " + cap + " --chip 24C02 --dump -o " + home.file("d.txt"));
    ASSERT_EQ(dump.exitCode, 0);
    std::ifstream in(home.file("d.txt"), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto dumpLines = lines(text);
    ASSERT_EQ(dumpLines.size(), 16u) << text;
    EXPECT_NE(dumpLines[1].find("55 56"), std::string::npos) << dumpLines[1];
    EXPECT_NE(dumpLines[0].find(" --"), std::string::npos) << dumpLines[0];
}

// A text far longer than what the decoder keeps in memory comes out whole and in order, on
// stdout as it is produced and in an output file.
TEST(CliDecode, ALongTextComesOutWhole) {
    test::TempDir home;
    std::string expected;
    {
        std::ofstream out(home.file("many.raw"), std::ios::binary);
        for (int i = 0; i < 6000; ++i) {
            const auto b = static_cast<std::uint8_t>(i);
            out << i2cWrite({0xA0, b});
            static const char* hex = "0123456789ABCDEF";
            expected += std::string(" S A0 ") + hex[b >> 4] + hex[b & 15] + "  P\r\n";
        }
    }
    const std::string args =
        "decode " + home.file("many.raw") + " --rate 1000000 --chip \"I2C Generic\"";
    const auto r = cli(home, args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GT(expected.size(), 64u * 1024);
    EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes, expected " << expected.size();
    ASSERT_EQ(cli(home, args + " -o " + home.file("many.txt")).exitCode, 0);
    std::ifstream in(home.file("many.txt"), std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == expected);
}

// The command line reads captures far longer than any buffer of the window, whole: a
// transaction placed past 2^24 samples (where the command line once stopped with "File too
// large") is decoded, from a raw file and from the native, VCD and CSV files it converts to.
TEST(CliDecode, DecodesACaptureLongerThan16MSamplesWhole) {
    test::TempDir home;
    {
        std::ofstream out(home.file("long.raw"), std::ios::binary);
        const std::string idle((1u << 24) + 1000, '\x03');  // both lines high
        out << idle << i2cWrite({0xA0, 0x10, 0x55}) << std::string(100, '\x03');
    }
    const std::string rate = " --rate 1000000";
    for (const char* to : {"long.rvd", "long.vcd", "long.csv"}) {
        ASSERT_EQ(
            cli(home, "convert " + home.file("long.raw") + " " + home.file(to) + rate).exitCode, 0);
    }
    for (const char* name : {"long.raw", "long.rvd", "long.vcd", "long.csv"}) {
        SCOPED_TRACE(name);
        const auto r = cli(home, "decode " + home.file(name) + rate + " --chip \"I2C Generic\"");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, " S A0 10 55  P\r\n");
    }
    const auto info = lines(cli(home, "info " + home.file("long.rvd")).out);
    ASSERT_GE(info.size(), 4u);
    // Stored up to the STOP's rising SDA (the idle tail is not stored).
    EXPECT_EQ(info[3],
              "length: " + std::to_string((1u << 24) + 1000 + 8 + 4 + 4 + 3 * 108 + 8 + 1));
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// --events: one record per event, the same for a file as for a pipe; a format it does not know,
// or one with the dump, is a usage error.
TEST(CliDecode, EventRecords) {
    test::TempDir home;
    std::ofstream(home.file("i2c.raw"), std::ios::binary) << i2cWrite({0xA0, 0x10, 0x55});
    const std::string cap = home.file("i2c.raw") + " --rate 1000000 --chip \"I2C Generic\"";
    const auto jsonl = cli(home, "decode " + cap + " --events jsonl");
    ASSERT_EQ(jsonl.exitCode, 0);
    const auto records = lines(jsonl.out);
    ASSERT_EQ(records.size(), 5u) << jsonl.out;
    EXPECT_EQ(records[0].rfind("{\"kind\":\"start\",", 0), 0u) << records[0];
    EXPECT_NE(records[1].find("\"value\":160,\"text\":\"Addr 50 W ACK\",\"flags\":[]"),
              std::string::npos)
        << records[1];
    EXPECT_EQ(records[4].rfind("{\"kind\":\"stop\",", 0), 0u) << records[4];

    const auto csv =
        cli(home, "decode " + cap + " --events csv --view dec -o " + home.file("e.csv"));
    ASSERT_EQ(csv.exitCode, 0);
    std::ifstream in(home.file("e.csv"), std::ios::binary);
    const auto rows = lines(std::string{std::istreambuf_iterator<char>(in), {}});
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "kind,start,end,time,value,text,flags,row,bits,aux");
    EXPECT_EQ(rows[3].substr(0, 5), "byte,");
    EXPECT_NE(rows[3].find(",16,16 ACK,,0,8,"), std::string::npos) << rows[3];

    EXPECT_EQ(cli(home, "decode " + cap + " --events xml").exitCode, 2);
    EXPECT_EQ(cli(home, "decode " + cap + " --events csv --dump").exitCode, 2);
}

}  // namespace
}  // namespace zf
