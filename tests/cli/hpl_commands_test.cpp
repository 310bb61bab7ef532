// hpl check and hpl listing, run as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "hpl/hpx_writer.h"
#include "run_command.h"
#include "temp_dir.h"

namespace zf {
namespace {

// Standard output and standard error together.
test::CommandResult cli(const test::TempDir& home, const std::string& args) {
    // The spaces inside the parentheses keep them apart from the command words. The subshell's
    // 2>&1 merges standard error into the compared output.
    return test::runCommand("( " + std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args + " 2>&1 )");
}

// Writes raw bytes, such as an enciphered script, without any text translation.
void save(const test::TempDir& home, const std::string& name, const test::Bytes& b) {
    std::ofstream(home.file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Plain scripts and enciphered ones (read with the key of the profile's [HPX] section) alike.
TEST(CliHpl, CheckReportsTheErrorWithItsLine) {
    test::TempDir home;
    // The profile's [HPX] Key holds 64 hex digits, and the .hpx files below are enciphered with
    // the key made from it.
    const std::string keyHex(64, '7');
    std::ofstream(home.file("zftool.INI")) << "[HPX]\nKey=" << keyHex << "\n";
    const std::vector<std::string> goodLines = {"PIN=SDA,1", "[READ]", "SDA?1"};
    const std::vector<std::string> badLines = {"[READ]", "LOOP(2){", "}"};
    std::ofstream(home.file("good.hpl")) << "PIN=SDA,1\n[READ]\nSDA?1\n";
    std::ofstream(home.file("bad.hpl")) << "[READ]\nLOOP(2){\n}\n";
    // The enciphered scripts hold the same lines as the plain ones, so both extensions must give
    // identical results in the loop.
    save(home, "good.hpx", test::hpxScript(goodLines, test::hpxKey(keyHex)));
    save(home, "bad.hpx", test::hpxScript(badLines, test::hpxKey(keyHex)));

    for (const std::string ext : {".hpl", ".hpx"}) {
        const auto good = cli(home, "hpl check " + home.file("good" + ext));
        EXPECT_EQ(good.exitCode, 0) << ext;
        EXPECT_EQ(good.out, "") << ext;

        const auto bad = cli(home, "hpl check " + home.file("bad" + ext));
        EXPECT_EQ(bad.exitCode, 1) << ext;
        EXPECT_EQ(bad.out, "Error at line 3:\nLoop/If body empty\n    }\n") << ext;
    }

    const auto missing = cli(home, "hpl check " + home.file("nothing.hpl"));
    // A file that cannot be found gives exit 2, while a script with an error gives 1.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.out.find("nothing.hpl"), std::string::npos) << missing.out;
    EXPECT_EQ(cli(home, "hpl check " + home.path()).exitCode, 2);  // a directory

    // A cut .hpx file says why it was refused; a malformed key is refused without being shown.
    test::Bytes cut = test::hpxScript({"[READ]", "R1=1"}, test::hpxKey(keyHex));
    // Dropping the last three bytes leaves the file shorter than its header promises.
    cut.resize(cut.size() - 3);
    save(home, "cut.hpx", cut);
    const auto cutShort = cli(home, "hpl check " + home.file("cut.hpx"));
    EXPECT_EQ(cutShort.exitCode, 2);
    EXPECT_NE(cutShort.out.find("ends before its body"), std::string::npos) << cutShort.out;

    // The key now has 65 hex digits and is refused. The message names the setting but must not
    // echo the key's digits.
    std::ofstream(home.file("zftool.INI")) << "[HPX]\nKey=" << keyHex << "7\n";
    const auto badKey = cli(home, "hpl check " + home.file("good.hpx"));
    EXPECT_EQ(badKey.exitCode, 2);
    EXPECT_EQ(badKey.out.find(keyHex), std::string::npos) << badKey.out;
    EXPECT_NE(badKey.out.find("[HPX] Key"), std::string::npos) << badKey.out;
}

TEST(CliHpl, ScriptsByNameFromTheHplDirectory) {
    test::TempDir home;
    std::filesystem::create_directory(home.file("hpl"));
    std::ofstream(home.file("hpl/Mine.HPL")) << "[READ]\nR1=5\n";
    // Bare names are looked up in home's hpl directory, and the match ignores case: `mine.hpl`
    // finds `Mine.HPL`.
    EXPECT_EQ(cli(home, "hpl check mine.hpl").exitCode, 0);
    EXPECT_EQ(cli(home, "hpl check other.hpl").exitCode, 2);
}

TEST(CliHpl, ListingShowsTheSlots) {
    test::TempDir home;
    std::ofstream(home.file("s.hpl")) << "PIN=SDA,1\n[READ]\nSDA?1{PRINT(\"hi\")}\n";
    const auto r = cli(home, "hpl listing " + home.file("s.hpl"));
    EXPECT_EQ(r.exitCode, 0);
    // The listing starts with the pin table and then gives, for each slot, its number, section,
    // source line, operation and operands.
    EXPECT_NE(r.out.find("; PIN 0 SDA = channel 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0001  READ                     3  If           else go to 0004\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("0002  READ                     3  Print        1 text slots \"\\\"hi\\\"\"\n"),
              std::string::npos)
        << r.out;
    std::ofstream(home.file("bad.hpl")) << "[READ]\nR1=)\n";
    // A script that does not compile gives no listing and exit 1.
    EXPECT_EQ(cli(home, "hpl listing " + home.file("bad.hpl")).exitCode, 1);
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// Standard output only, standard error only.
test::CommandResult cliOut(const test::TempDir& home, const std::string& args) {
    // Discards standard error, so only what the script and decoder print is compared.
    return test::runCommand(std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args + " 2>/dev/null");
}
test::CommandResult cliErr(const test::TempDir& home, const std::string& args) {
    // The redirections apply left to right: standard error goes to where standard output pointed
    // (the capture), and standard output is then discarded.
    return test::runCommand("( " + std::string(ZFTOOL_CLI_PATH) + " --home " +
                            test::shellQuote(home.path()) + " " + args + " 2>&1 >/dev/null )");
}

// Returns the full path so a test can build command lines from it directly.
std::string write(const test::TempDir& home, const std::string& name, const std::string& text) {
    std::ofstream(home.file(name), std::ios::binary) << text;
    return home.file(name);
}

// A raw capture: channel 0 high at 3 of 8 samples.
std::string counterCapture(const test::TempDir& home) {
    // Samples 0, 2 and 3 have bit 0 set, so channel 0 is high at 3 of 8. The 02 byte sets only
    // channel 1. The returned string is the path followed by `--rate`.
    return write(home, "cap.raw", std::string("\x01\x00\x01\x01\x00\x02\x00\x00", 8)) +
           " --rate 1000000";
}

TEST(CliHplRun, RunsTheSectionsOverTheCapture) {
    test::TempDir home;
    const std::string cap = counterCapture(home);
    // SETUP sets R2, INIT clears R1, READ counts the positions where A is high, and END prints the
    // totals with $SIZE. A `\n` in PRINT comes out as CRLF.
    const std::string counter =
        write(home, "count.hpl",
              "PIN=A,0\n[SETUP]\nR2=5\n[INIT]\nR1=0\n[READ]\nA?1{\nR1=+1\n}\n"
              "[END]\nPRINT(\"%u high of %u, R2=%u\\n\",R1,$SIZE,R2)\n");
    const auto r = cliOut(home, "hpl run " + counter + " " + cap);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "3 high of 8, R2=5\r\n");
    // --set comes after SETUP; --from starts READ later.
    EXPECT_EQ(cliOut(home, "hpl run " + counter + " " + cap + " --set R2=0x11 --from 3").out,
              "1 high of 8, R2=17\r\n");

    // Without READ the first user section runs once.
    const std::string once = write(home, "once.hpl",
                                   "[MAIN]\nPRINT(\"once %u\",$FREQ)\n[OTHER]\n"
                                   "PRINT(\"never\")\n");
    // Only the first user section, MAIN, runs; OTHER never does. $FREQ is the capture rate, and no
    // newline is added when the format has none.
    EXPECT_EQ(cliOut(home, "hpl run " + once + " " + cap).out, "once 1000000");
}

TEST(CliHplRun, TraceShowsEachInstructionAndStopsAtItsLimit) {
    test::TempDir home;
    const std::string cap = counterCapture(home);
    const std::string script = write(home, "t.hpl",
                                     "PIN=A,0\n[INIT]\nR1=5\nR2=R1\n[READ]\nA?1{\nR3=+1\n}\n"
                                     "[END]\nPRINT(\"%u\",R3)\n");
    const auto r = cliOut(home, "hpl run " + script + " " + cap + " --trace");
    EXPECT_EQ(r.exitCode, 0);
    // INIT, then READ at each of the 9 positions (two instructions where A is low, three where it
    // is high), END, then the decoder text. $ADR, which the frame sets for each pass, is no
    // change of the instruction before.
    EXPECT_EQ(r.out.find("INIT 0000 line 3 RegEqu 1H 5H: R1=00000005\n"
                         "INIT 0001 line 4 RegMovReg 2H 1H: R2=00000005\n"
                         "READ 0003 line 6 CmpPin 0H 1H\n"
                         "READ 0004 line 6 If 5H 0H\n"
                         "READ 0005 line 7 RegAdd 3H 1H: R3=00000001\n"
                         "READ 0003 line 6 CmpPin 0H 1H\n"
                         "READ 0004 line 6 If 5H 0H\n"),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("READ 0005 line 7 RegAdd 3H 1H: R3=00000003\n"), std::string::npos)
        << r.out;
    // 2 INIT lines, 2 lines at each of 9 positions, 3 extra RegAdd lines for the high samples, and
    // 1 for END give 24 newlines. The printed "3" has none of its own.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2 + 9 * 2 + 3 + 1) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n3");

    // cli merges standard error, so the stop message is counted: 4 trace lines plus "Trace stopped
    // after 4 steps" make 5 newlines, with exit 1.
    const auto capped = cli(home, "hpl run " + script + " " + cap + " --trace --steps 4");
    EXPECT_EQ(capped.exitCode, 1);
    EXPECT_EQ(std::count(capped.out.begin(), capped.out.end(), '\n'), 5) << capped.out;
    EXPECT_NE(capped.out.find("Trace stopped after 4 steps\n"), std::string::npos) << capped.out;
}

TEST(CliHplRun, ErrorsGoToStderrWithExitOne) {
    test::TempDir home;
    const std::string cap = counterCapture(home);
    // What the script printed before the error stays on stdout.
    const std::string assert = write(home, "a.hpl", "PIN=A,0\n[INIT]\nPRINT(\"before\\n\")\nA?0\n");
    const auto out = cliOut(home, "hpl run " + assert + " " + cap);
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_EQ(out.out, "before\r\n");
    EXPECT_EQ(cliErr(home, "hpl run " + assert + " " + cap).out, "Chip not respond!\n(line 4)\n");

    const std::string bad = write(home, "bad.hpl", "[READ]\nR1=)\n");
    const auto compile = cliErr(home, "hpl run " + bad + " " + cap);
    EXPECT_EQ(compile.exitCode, 1);
    // A compile error in `hpl run` gives the line number and the line itself, without the reason
    // text that `hpl check` printed above.
    EXPECT_EQ(compile.out, "Error at line 2:\n    R1=)\n");
    EXPECT_EQ(cliErr(home, "hpl run " + home.file("none.hpl") + " " + cap).exitCode, 1);
    // A missing script and a missing capture both fail with exit 1.
    EXPECT_EQ(cliErr(home, "hpl run " + bad + " " + home.file("none.raw")).exitCode, 1);
    const std::string good = write(home, "good.hpl", "[READ]\nR1=1\n");
    // Each is a malformed `--set`: a register number that is refused, no value, a name that is not
    // a register, and a value that is not a number. All are usage errors.
    for (const char* set : {"R20=1", "R1", "X1=2", "R1=zz"})
        EXPECT_EQ(cliErr(home, "hpl run " + good + " " + cap + " --set " + set).exitCode, 2) << set;

    // A script that never ends is stopped by the step limit's error... or Ctrl+C; here EXIT.
    const std::string exits = write(home, "exit.hpl", "[READ]\nEXIT\n[END]\nPRINT(\"end\")\n");
    EXPECT_EQ(cliOut(home, "hpl run " + exits + " " + cap).out, "end");
}

// An I2C bus on channels 0 (SCL) and 1 (SDA), four samples a half clock.
struct I2cBus {
    std::string s;
    void put(int scl, int sda, int n = 4) {
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(scl | sda << 1));
    }
    void start() {
        put(1, 1, 8);
        put(1, 0);
        put(0, 0);
    }
    void byte(std::uint8_t b, bool ack) {
        for (int bit = 7; bit >= -1; --bit) {
            // The ninth clock is the acknowledge: SDA low for ACK and high for NACK.
            const int sda = bit >= 0 ? (b >> bit) & 1 : (ack ? 0 : 1);
            put(0, sda);
            put(1, sda);
            put(0, sda);
        }
    }
    void stop() {
        put(0, 0);
        put(1, 0);
        put(1, 1, 8);
    }
};

// A write to address A0 sets word address 05 and then stores 11 and 22. A read at A1 returns 33
// and ends with NACK, as a last read byte does.
std::string watcherBus() {
    I2cBus b;
    b.start();
    for (std::uint8_t v : {0xA0, 0x05, 0x11, 0x22}) b.byte(v, true);
    b.stop();
    b.start();
    b.byte(0xA1, true);
    b.byte(0x33, false);
    b.stop();
    return b.s;
}

TEST(CliHplRun, ScriptEntriesOfACatalogueFile) {
    test::TempDir home;
    std::filesystem::create_directories(home.file("cat/HPL"));
    // The watcher script is copied from the scripts directory given by the build's
    // ZFTOOL_HPL_SCRIPTS into the catalogue's HPL folder.
    std::ifstream in(std::string(ZFTOOL_HPL_SCRIPTS) + "/eeprom_24c02_watch.hpl", std::ios::binary);
    const std::string watcher{std::istreambuf_iterator<char>(in), {}};
    write(home, "cat/HPL/watch.hpl", watcher);
    // The script prints S for $VALUE 0x10000, P for 0x20000, and hex for values under 256. The
    // expected output shows starts, bytes and stops arriving with those values.
    write(home, "cat/HPL/events.hpl",
          "BASE=I2C\n[EV]\nR0=$VALUE\nR0?0x10000{\nPRINT(\"S \")\n}\nR0?0x20000{\nPRINT(\"P "
          "\")\n}\nR0?<256{\nPRINT(\"%02X \",R0)\n}\n");
    write(home, "cat/HPL/counter.hpl",
          "PIN=A,0\n[READ]\nA?1{\nR1=+1\n}\n[END]\nPRINT(\"%u\",R1)\n");
    // The events script enciphered under the built-in key (the profile names none).
    const test::Bytes hpx = test::hpxScript(
        {"BASE=I2C", "[EV]", "R0=$VALUE", "R0?0x10000{", "PRINT(\"S \")", "}", "R0?0x20000{",
         "PRINT(\"P \")", "}", "R0?<256{", "PRINT(\"%02X \",R0)", "}"},
        HpxKey::builtIn());
    write(home, "cat/HPL/events.hpx", std::string(hpx.begin(), hpx.end()));
    // Each CHIP line gives a name, a number and a script file. missing.hpl is never written, so
    // that entry must fail when loaded.
    const std::string cfg = write(home, "cat/la.cfg",
                                  "GROUP=Mine\nCHIP=Watch,256,watch.hpl\nCHIP=Events,0,events.hpl\n"
                                  "CHIP=Counter,0,counter.hpl\nCHIP=Missing,0,missing.hpl\n"
                                  "CHIP=Enciphered,0,events.hpx\n");
    const std::string bus = write(home, "bus.raw", watcherBus()) + " --rate 1000000";

    // BASE I2C: START, each byte and STOP reach the first user section in bus order.
    const auto events = cliOut(home, "decode " + bus + " --config " + cfg + " --chip Events");
    EXPECT_EQ(events.exitCode, 0);
    EXPECT_EQ(events.out, "S A0 05 11 22 P S A1 33 P ");
    EXPECT_EQ(cliOut(home, "decode " + bus + " --config " + cfg + " --chip Enciphered").out,
              events.out);

    // The dump watcher stores every data byte at its address; its DUMPVIEW asks for the dump.
    const auto dump = cliOut(home, "decode " + bus + " --config " + cfg + " --chip Watch");
    EXPECT_EQ(dump.exitCode, 0);
    std::string expected;
    // The expected dump has 16 lines of 16 addresses, with `--` where nothing was written. The
    // read byte 33 lands at address 7, just after 22, continuing the write's addresses.
    for (int line = 0; line < 16; ++line) {
        char head[8];
        std::snprintf(head, sizeof head, "%05X:", line * 16);
        expected += head;
        for (int i = 0; i < 16; ++i) {
            const int a = line * 16 + i;
            expected += a == 5 ? " 11" : a == 6 ? " 22" : a == 7 ? " 33" : " --";
        }
        expected += "\r\n";
    }
    EXPECT_EQ(dump.out, expected);
    // hpl run gives the same for the same script.
    EXPECT_EQ(cliOut(home, "hpl run " + home.file("cat/HPL/watch.hpl") + " " + bus).out, expected);

    EXPECT_EQ(
        cliOut(home, "decode " + counterCapture(home) + " --config " + cfg + " --chip Counter").out,
        "3");
    // Loading fails only when the entry is used, and the message names the missing script file.
    const auto missing = cliErr(home, "decode " + bus + " --config " + cfg + " --chip Missing");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("HPL file load error: missing.hpl"), std::string::npos)
        << missing.out;
}

// BASE SERIAL: each character reaches the first user section in line order, with its value in
// $VALUE and its last sample as the position.
TEST(CliHplRun, BaseSerialCharactersInOrder) {
    test::TempDir home;
    // Each character has a start bit, 8 data bits least significant first, and a stop bit, each
    // held for 10 samples. 30 idle high samples come at each end and 20 between characters.
    std::string line(30, '\x01');
    for (const std::uint8_t c : {0x55, 0x41, 0x42, 0x0D}) {
        std::string bits = "0";  // start bit, then the data bits least significant first, stop
        for (int i = 0; i < 8; ++i) bits += ((c >> i) & 1) ? "1" : "0";
        bits += "1";
        for (const char b : bits) line += std::string(10, b == '1' ? '\x01' : '\x00');
        line += std::string(20, '\x01');
    }
    line += std::string(30, '\x01');
    const std::string cap = write(home, "rx.raw", line) + " --rate 1000000";
    std::filesystem::create_directories(home.file("HPL"));
    // R2 takes each character's position and is compared with the previous one kept in R1, so
    // positions that go backwards would print "order!".
    write(home, "HPL/rx.hpl",
          "BASE=SERIAL\n[RX]\nR2=ADR\nR2?<R1{\nPRINT(\"order! \")\n}\nR1=R2\n"
          "PRINT(\"%02X \",$VALUE)\n");
    const std::string cfg = write(home, "la.cfg", "CHIP=Rx,0,rx.hpl\n");
    const auto r = cliOut(home, "decode " + cap + " --config " + cfg + " --chip Rx");
    EXPECT_EQ(r.exitCode, 0);
    // Exactly the four character values, in line order, with no "order!" between them.
    EXPECT_EQ(r.out, "55 41 42 0D ");
}

}  // namespace
}  // namespace zf
