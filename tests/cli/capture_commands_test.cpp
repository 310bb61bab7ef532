// info and convert, run as a user would: separate processes on a fresh data directory.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/recorder_platform.h"
#include "app/workbench.h"
#include "capture/capture_file.h"
#include "run_command.h"
#include "temp_dir.h"

namespace zf {
namespace {

test::CommandResult cli(const test::TempDir& home, const std::string& args) {
    return test::runCommand(std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args);
}

// A 3-channel capture at 250 kHz: C1 toggles every sample up to 99, C3 high from 50, one remark.
void writeFixture(const test::TempDir& home, const std::string& path) {
    RecorderPlatform ui;
    Workbench wb(ui, pathsFor(home.path()));
    wb.startUp();
    wb.settings.channelCount = 3;
    wb.settings.logicRate = 250000;
    wb.settings.showRemarks = 1;
    wb.channels[0].name = "clk line";
    for (std::uint32_t i = 0; i < 200; ++i)
        wb.logicBuffer.setSample(i, (i < 100 ? (i & 1) : 0) | (i >= 50 ? 4 : 0));
    wb.logicBuffer.extendLast(200);
    wb.logicBuffer.recordLength = 200;
    wb.logicBuffer.setRemark(10, "start");
    ASSERT_EQ(saveCapture(wb, CaptureKind::Logic, path, CaptureFormat::Native), 0);
    wb.shutDown(false);
}

TEST(CliCapture, InfoDescribesANativeFile) {
    test::TempDir home;
    writeFixture(home, home.file("cap.rvd"));
    const auto r = cli(home, "info " + home.file("cap.rvd"));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "format: rvd\nrate: 250000\nchannels: 3\nlength: 101\nremarks: 1\n"
              "names: clk line,C2,C3\n");
}

TEST(CliCapture, ConvertRoundTripsThroughEveryFormat) {
    test::TempDir home;
    writeFixture(home, home.file("cap.rvd"));
    for (const char* ext : {"vcd", "csv"}) {
        const std::string mid = home.file(std::string("mid.") + ext);
        const std::string back = home.file(std::string("back-") + ext + ".rvd");
        ASSERT_EQ(cli(home, "convert " + home.file("cap.rvd") + " " + mid).exitCode, 0) << ext;
        ASSERT_EQ(cli(home, "convert " + mid + " " + back + " --rate 250000").exitCode, 0) << ext;
        const auto info = cli(home, "info " + back).out;
        EXPECT_NE(info.find("rate: 250000\nchannels: 3\nlength: 101\n"), std::string::npos)
            << ext << "\n"
            << info;
    }
    // Raw bytes carry no rate: the option gives it.
    ASSERT_EQ(cli(home, "convert " + home.file("cap.rvd") + " " + home.file("cap.raw")).exitCode,
              0);
    EXPECT_EQ(cli(home, "info --rate 1000 " + home.file("cap.raw")).out,
              "format: raw\nrate: 1000\nchannels: 8\nlength: 101\nremarks: 0\nnames: "
              "C1,C2,C3,C4,C5,C6,C7,C8\n");
}

TEST(CliCapture, RawCapturesLongerThanTheWindowBufferStayWhole) {
    test::TempDir home;
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 7 == 0);
    std::ofstream(home.file("long.raw"), std::ios::binary) << bytes;
    const auto r = cli(home, "info " + home.file("long.raw"));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("length: 100000\n"), std::string::npos) << r.out;
}

TEST(CliCapture, Errors) {
    test::TempDir home;
    std::ofstream(home.file("bad.vcd")) << "$timescale 1 us $end\n$var wire 1 ! a $end\n#5\n1?\n";
    std::ofstream(home.file("short.rvd"), std::ios::binary) << "RVD";
    struct Case {
        std::string args;
        int exitCode;
    };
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

}  // namespace
}  // namespace zf
