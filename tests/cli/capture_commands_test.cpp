// info and convert, run as a user would: separate processes on a fresh data directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "run_command.h"
#include "session/capture_documents.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

// Builds one shell command: the binary named by the build's ZFTOOL_CLI_PATH, `--home` set to the
// quoted temporary directory, then `args` appended unquoted. Any argument holding a space
// therefore carries its own quotes. Standard error is not redirected here, so only standard output
// is compared; cliWithErrors below merges the two.
test::CommandResult cli(const test::TempDir& home, const std::string& args) {
    return test::runCommand(std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args);
}

// A 3-channel capture at 250 kHz: C1 toggles every sample up to 99, C3 high from 50, one remark.
void writeFixture(const test::TempDir& home, const std::string& path,
                  const std::string& firstName = "clk line", std::uint32_t rate = 250000) {
    // The fixture is written in-process through a Workbench and saveCapture rather than through
    // the command line, so the CLI commands tested below only ever read a file made by the capture
    // code itself.
    RecorderPlatform ui;
    Workbench wb(ui, pathsFor(home.path()));
    wb.startUp();
    wb.settings.channelCount = 3;
    wb.settings.logicRate = rate;
    wb.settings.showRemarks = 1;
    // settingsChanged comes after all three settings and before the channel name, samples and
    // remark are written.
    wb.settingsChanged();
    wb.channels[0].name = firstName;
    // Bit 0 is C1 and bit 2 is C3; bit 1 (C2) is never set. For example, i=51 gives 1|4 = 5 (C1
    // and C3 high), and i=120 gives 0|4 = 4. C1 is last high at 99 and falls at 100.
    for (std::uint32_t i = 0; i < 200; ++i)
        wb.logicBuffer.setSample(i, (i < 100 ? (i & 1) : 0) | (i >= 50 ? 4 : 0));
    wb.logicBuffer.extendLast(200);
    // The record length is 200, yet info reports 101 below: what is stored ends at the last
    // change, C1 falling at sample 100, so 100+1 samples.
    wb.logicBuffer.setRecordLength(200);
    wb.logicBuffer.setRemark(10, "start");
    // A failing ASSERT in a void helper returns only from writeFixture; the calling test goes on
    // and fails on the missing or wrong file.
    ASSERT_EQ(saveCapture(wb, CaptureKind::Logic, path, CaptureFormat::Native), 0);
    wb.shutDown(false);
}

TEST(CliCapture, InfoDescribesANativeFile) {
    test::TempDir home;
    writeFixture(home, home.file("cap.rvd"));
    const auto r = cli(home, "info " + home.file("cap.rvd"));
    ASSERT_EQ(r.exitCode, 0);
    // The names line shows the one name set by the fixture, then the default C-numbered names for
    // the channels left unnamed.
    EXPECT_EQ(r.out,
              "format: rvd\nrate: 250000\nchannels: 3\nlength: 101\nremarks: 1\n"
              "names: clk line,C2,C3\n");
}

TEST(CliCapture, ConvertRoundTripsThroughEveryFormat) {
    test::TempDir home;
    writeFixture(home, home.file("cap.rvd"));
    // Each text format is converted to and back from the native file. The length of 101 must
    // survive both trips.
    for (const char* ext : {"vcd", "csv"}) {
        const std::string mid = home.file(std::string("mid.") + ext);
        const std::string back = home.file(std::string("back-") + ext + ".rvd");
        ASSERT_EQ(cli(home, "convert " + home.file("cap.rvd") + " " + mid).exitCode, 0) << ext;
        // `--rate` is passed on the way back for both formats. The VCD case after the loop shows a
        // dump needs no `--rate`.
        ASSERT_EQ(cli(home, "convert " + mid + " " + back + " --rate 250000").exitCode, 0) << ext;
        const auto info = cli(home, "info " + back).out;
        // The check is a substring match, so only rate, channel count and length must match; the
        // format, remarks and names lines may differ after a text round trip.
        EXPECT_NE(info.find("rate: 250000\nchannels: 3\nlength: 101\n"), std::string::npos)
            << ext << "\n"
            << info;
    }
    // A dump's time stamps carry its rate.
    const std::string dump = home.file("mid.vcd");
    ASSERT_EQ(cli(home, "convert " + dump + " " + home.file("own.rvd")).exitCode, 0);
    EXPECT_NE(cli(home, "info " + home.file("own.rvd")).out.find("rate: 250000\nchannels: 3\nlength: 101\n"),
              std::string::npos);
    EXPECT_NE(cli(home, "info " + dump).out.find("rate: 250000\n"), std::string::npos);
    // Raw bytes carry no rate: the option gives it.
    ASSERT_EQ(cli(home, "convert " + home.file("cap.rvd") + " " + home.file("cap.raw")).exitCode,
              0);
    // A raw file reports eight channels with default names and no remarks. Its rate is whatever
    // `--rate` says, here 1000 rather than the 250000 of the source.
    EXPECT_EQ(cli(home, "info --rate 1000 " + home.file("cap.raw")).out,
              "format: raw\nrate: 1000\nchannels: 8\nlength: 101\nremarks: 0\nnames: "
              "C1,C2,C3,C4,C5,C6,C7,C8\n");
}

TEST(CliCapture, RawCapturesLongerThanTheWindowBufferStayWhole) {
    test::TempDir home;
    std::string bytes(100000, '\0');
    // Every seventh byte is 1 (C1 high). The last change is at sample 99996, since 99995 is a
    // multiple of 7, yet the reported length is all 100000 bytes: a raw file's length is its size.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 7 == 0);
    std::ofstream(home.file("long.raw"), std::ios::binary) << bytes;
    const auto r = cli(home, "info " + home.file("long.raw"));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("length: 100000\n"), std::string::npos) << r.out;
}

TEST(CliCapture, Errors) {
    test::TempDir home;
    // The dump's value character is not a valid level, and the header has no $enddefinitions.
    std::ofstream(home.file("bad.vcd")) << "$timescale 1 us $end\n$var wire 1 ! a $end\n#5\n1?\n";
    std::ofstream(home.file("short.rvd"), std::ios::binary) << "RVD";
    struct Case {
        std::string args;
        int exitCode;
    };
    // Exit code 1 marks a file that cannot be read or used, and 2 marks a usage error. The o.zip
    // case gives 2 even though short.rvd alone would give 1, and the `--channels 9` case gives 2
    // with files that do not exist, so arguments are checked before any input is opened.
    const Case cases[] = {
        {"info " + home.file("missing.rvd"), 1},
        {"info " + home.file("short.rvd"), 1},
        {"info " + home.file("bad.vcd"), 1},
        {"info " + home.file("x.unknown"), 2},
        {"convert " + home.file("short.rvd") + " " + home.file("o.zip"), 2},
        {"convert " + home.file("a.raw"), 2},
        {"convert --channels 9 a.rvd b.rvd", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(cli(home, c.args).exitCode, c.exitCode) << c.args;
}

// The messages on stderr in the captured output too.
test::CommandResult cliWithErrors(const test::TempDir& home, const std::string& args) {
    // The parentheses run the command in a subshell so that 2>&1 covers all of it, putting the
    // error messages into the captured output.
    return test::runCommand("(" + std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args + " 2>&1)");
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An output that is one of the inputs is refused before anything is read or written, however
// the two paths are spelled.
TEST(CliCapture, AnOutputThatIsAnInputIsRefused) {
    test::TempDir home;
    test::TempDir work;
    const std::string cap = work.file("cap.rvd");
    writeFixture(home, cap);
    // The symlink and the hard link name the same file as cap under other paths. The hard link
    // even has another extension, so the check cannot rest on the path text.
    ASSERT_EQ(::symlink(cap.c_str(), work.file("link.rvd").c_str()), 0);
    ASSERT_EQ(::link(cap.c_str(), work.file("hard.raw").c_str()), 0);
    // Creates the settings file in home, which the last case below names as the decode output.
    ASSERT_EQ(cli(home, "settings set zoom 64").exitCode, 0);  // the settings are an input too
    const std::string before = slurp(cap);
    // The same file spelled with a `/./` step, which a plain string comparison would miss.
    const std::string dotted = work.path() + "/./cap.rvd";
    for (const std::string& args :
         {"convert " + cap + " " + cap, "convert " + cap + " " + dotted,
          "convert " + work.file("link.rvd") + " " + cap,
          "convert " + cap + " " + work.file("hard.raw"),
          "decode " + cap + " --chip 24C02 -o " + cap,
          "decode " + cap + " --chip 24C02 -o " + dotted,
          "decode " + cap + " --chip 24C02 -o " + work.file("link.rvd"),
          "decode " + cap + " --chip 24C02 --config " + work.file("link.rvd") + " -o " + cap,
          "decode " + cap + " --chip 24C02 -o " + home.file("zftool.dat")}) {
        SCOPED_TRACE(args);
        const auto r = cliWithErrors(home, args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.out.find("the output is one of the inputs"), std::string::npos) << r.out;
        // The input must be unchanged byte for byte after each refused command.
        EXPECT_EQ(slurp(cap), before);
    }
    // The symlink must not have been replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(work.file("link.rvd")));
}

// Text from a file reaches the terminal with its control characters replaced.
TEST(CliCapture, ChannelNamesCannotDriveTheTerminal) {
    test::TempDir home;
    writeFixture(home, home.file("esc.rvd"), "\x1b]0;owned\x07\x1b[2Jx\ny");
    const auto r = cli(home, "info " + home.file("esc.rvd"));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("names: ?]0;owned??[2Jx?y,C2,C3\n"), std::string::npos) << r.out;
}

// A capture that cannot be read whole is not converted or decoded as if it were.
TEST(CliCapture, IncompleteInputFails) {
    test::TempDir home;
    // A capture saved with rate 0 has no time scale, so conversion to a timed format and decoding
    // must refuse it.
    writeFixture(home, home.file("rate0.rvd"), "clk", 0);
    for (const std::string& args : {"convert " + home.file("rate0.rvd") + " " + home.file("o.vcd"),
                                    "convert " + home.file("rate0.rvd") + " " + home.file("o.csv"),
                                    "decode " + home.file("rate0.rvd") + " --chip 24C02"}) {
        SCOPED_TRACE(args);
        const auto r = cliWithErrors(home, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find("sample rate 0"), std::string::npos) << r.out;
    }
    // The refused conversion leaves no partial output file behind.
    EXPECT_FALSE(std::filesystem::exists(home.file("o.vcd")));
    // --rate gives the missing time scale.
    EXPECT_EQ(cli(home, "convert --rate 1000 " + home.file("rate0.rvd") + " " + home.file("o.vcd"))
                  .exitCode,
              0);

    // A dump longer than any buffer can be (5000 s at 1 MHz) is refused whole, before any
    // storage is taken for it; 20 s (past the window's buffers) is read whole.
    const std::string head = "$timescale 1 us $end\n$var wire 1 ! a $end\n$enddefinitions $end\n";
    // The last time stamp, 5000000000 µs at 1 MHz, is 5e9 samples, beyond the limit named in the
    // expected message.
    std::ofstream(home.file("huge.vcd")) << head << "#0\n0!\n#10\n1!\n#5000000000\n0!\n";
    const auto r = cliWithErrors(
        home, "convert --rate 1000000 " + home.file("huge.vcd") + " " + home.file("huge.raw"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              home.file("huge.vcd") + ": longer than 4294965247 samples at 1000000 Hz; not read\n");
    // The refusal comes before any output is created.
    EXPECT_FALSE(std::filesystem::exists(home.file("huge.raw")));

    std::ofstream(home.file("long.vcd")) << head << "#0\n0!\n#10\n1!\n#20000000\n0!\n";
    ASSERT_EQ(
        cli(home, "convert --rate 1000000 " + home.file("long.vcd") + " " + home.file("long.raw"))
            .exitCode,
        0);
    // The last change at 20000000 µs is sample 20000000 at 1 MHz. That sample is kept, and a raw
    // file has one byte per sample, so 20000001 bytes.
    EXPECT_EQ(std::filesystem::file_size(home.file("long.raw")), 20000001u);
}

TEST(CliCapture, FileErrorsGiveThePathAndTheReason) {
    test::TempDir home;
    // A directory with a capture extension makes the open fail with the system's "Is a directory".
    ASSERT_EQ(::mkdir(home.file("dir.vcd").c_str(), 0755), 0);
    writeFixture(home, home.file("cap.rvd"));
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"info " + home.file("missing.rvd"),
         "Error open file:\n" + home.file("missing.rvd") + ": No such file or directory"},
        {"info " + home.file("dir.vcd"),
         "Error open file:\n" + home.file("dir.vcd") + ": Is a directory"},
        {"convert " + home.file("cap.rvd") + " " + home.file("no/dir/x.vcd"),
         "Error save file\n" + home.file("no/dir/x.vcd") + ": No such file or directory"},
        {"convert " + home.file("cap.rvd") + " " + home.file("no/dir/x.rvd"),
         "Error open file\n" + home.file("no/dir/x.rvd") + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = cliWithErrors(home, c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace zf
