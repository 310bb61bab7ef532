// Whole script runs: INIT, READ over the positions or the first user section, END; the
// realistic scripts over captures built in code; the equal-sample shortcut never changes a
// result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "hpl_run_fixture.h"

namespace zf {
namespace {

using test::RunBench;

std::string script(const std::string& name) {
    std::ifstream in(std::string(ZFTOOL_HPL_SCRIPTS) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An I2C bus on channels 0 (SCL) and 1 (SDA), five samples a half clock, idle before and after.
struct I2cCapture {
    std::vector<std::uint8_t> s;
    void put(int scl, int sda, int n = 5) {
        for (int i = 0; i < n; ++i) s.push_back(static_cast<std::uint8_t>(scl | sda << 1));
    }
    void idle(int n) { put(1, 1, n); }
    void start() {
        put(1, 1);
        put(1, 0);
    }
    void bit(int b) {
        put(0, b);
        put(1, b);
    }
    void byte(std::uint8_t v, bool ack) {
        for (int i = 7; i >= 0; --i) bit((v >> i) & 1);
        bit(ack ? 0 : 1);
        put(0, 0);
    }
    void stop() {
        put(0, 0);
        put(1, 0);
        put(1, 1);
    }
};

// What a whole run leaves: the text, every remark and the registers.
struct Outcome {
    int result = 0;
    std::string text;
    std::vector<std::pair<std::uint32_t, std::string>> remarks;
    std::array<std::uint32_t, kHplRegisterCount> registers{};
    std::vector<std::uint8_t> samples;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome runWhole(const std::string& source, const std::vector<std::uint8_t>& samples, bool shortcut,
                 int mode = kSectionRead, std::uint32_t runStart = 0,
                 std::uint64_t* skipped = nullptr) {
    RunBench b(static_cast<std::uint32_t>(samples.size() + 16));
    b.samples(samples);
    EXPECT_EQ(b.compile(source), 0) << b.error.text() << "\n" << b.error.sourceLine;
    b.machine().equalRunShortcut = shortcut;
    b.decoders.script.beginRun();
    Outcome o;
    o.result = b.decoders.script.runScript(mode, runStart);
    b.decoders.script.endRun();
    o.text = b.text();
    for (std::uint32_t p = 0; p < b.logicBuffer.capacity(); ++p)
        if (b.logicBuffer.getMark(p) != 0 && (p == 0 || b.logicBuffer.getMark(p - 1) == 0))
            o.remarks.emplace_back(p, b.logicBuffer.remarkText(p));
    o.registers = b.hplProgram.registers;
    o.samples.assign(b.logicBuffer.sampleData(),
                     b.logicBuffer.sampleData() + b.logicBuffer.capacity());
    if (skipped) *skipped = b.machine().skippedPasses;
    return o;
}

TEST(HplRun, I2cDecoderInRead) {
    I2cCapture c;
    c.idle(4);
    c.start();
    c.byte(0xA0, true);
    c.byte(0x55, false);
    c.stop();
    c.start();  // a repeated frame, acknowledged
    c.byte(0x3C, true);
    c.stop();
    c.idle(6);
    const std::string src = script("i2c_decoder.hpl");
    std::uint64_t skipped = 0;
    const Outcome with = runWhole(src, c.s, true, kSectionRead, 0, &skipped);
    EXPECT_EQ(with.result, 0);
    EXPECT_EQ(with.text, "S A0+ 55- P\r\nS 3C+ P\r\n");
    // The START remarks stand where SDA fell under a high SCL.
    const std::vector<std::pair<std::uint32_t, std::string>> remarks = {{9, "S"}, {224, "S"}};
    EXPECT_EQ(with.remarks, remarks);
    EXPECT_GT(skipped, c.s.size() / 2);
    EXPECT_EQ(runWhole(src, c.s, false), with);
}

TEST(HplRun, SpiDecoderInAUserSection) {
    // Channels: CS 0 (the script reads a high line as selected), SCK 1, MOSI 2, MISO 3.
    std::vector<std::uint8_t> s(3, 0);
    const auto word = [&](std::uint8_t mosi, std::uint8_t miso) {
        for (int i = 7; i >= 0; --i) {
            const int d = ((mosi >> i) & 1) << 2 | ((miso >> i) & 1) << 3 | 1;
            s.push_back(static_cast<std::uint8_t>(d));
            s.push_back(static_cast<std::uint8_t>(d | 2));
        }
    };
    s.push_back(1);
    word(0x3C, 0x81);
    word(0xA5, 0x42);
    s.push_back(1);
    s.push_back(0);
    s.push_back(0);
    const std::string src = script("spi_decoder.hpl");
    const Outcome o = runWhole(src, s, true, kSectionFirstUser);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.text, "3C/81 A5/42 \r\nSPI done\r\n");
    EXPECT_EQ(o.registers[2], 0u);     // cleared after each word
    EXPECT_EQ(o.registers[1], 0x41u);  // the call's second argument lands in R1
}

TEST(HplRun, ReadRunsOverThePositionsAndStops) {
    // READ counts its passes in R1 and prints the position of every fifth; EXIT at $ADR 12.
    const std::string src =
        "[INIT]\nR1=0\nPRINT(\"init \")\n[READ]\nR1=+1\nR2=$ADR\nR2=%5\nR2?0{\nPRINT(\"%u "
        "\",$ADR)\n}\n"
        "R3=$ADR\nR3?12{\nEXIT\n}\n[END]\nPRINT(\"end %u\",R1)\n";
    const std::vector<std::uint8_t> s(20, 0);
    EXPECT_EQ(runWhole(src, s, true).text, "init 0 5 10 end 13");
    EXPECT_EQ(runWhole(src, s, true, kSectionRead, 3).text, "init 5 10 end 10");

    // Without EXIT, READ runs up to and including $SIZE, never past the buffer.
    const std::string all = "[READ]\nR1=+1\n[END]\nPRINT(\"%u\",R1)\n";
    EXPECT_EQ(runWhole(all, s, true).text, "21");
    RunBench b(32);
    b.samples(s);
    ASSERT_EQ(b.compile(all), 0);
    b.decoders.script.beginRun();
    b.decoders.script.setRegister(ScriptRegister::Size, 0xFFFFFFFF);  // beyond the buffer
    EXPECT_EQ(b.decoders.script.runScript(kSectionRead, 0), 0);
    EXPECT_EQ(b.text(), "33");
}

TEST(HplRun, ErrorsEndTheWholeRun) {
    // A run-time error in READ at $ADR 4: no further pass, no END, the error kept for the user.
    const std::string src =
        "PIN=A,0\n[READ]\nR1=+1\nR2=$ADR\nR2?4{\nA?1\n}\n[END]\nPRINT(\"end\")\n";
    RunBench b(32);
    b.samples(std::vector<std::uint8_t>(20, 0));
    ASSERT_EQ(b.compile(src), 0);
    b.decoders.script.beginRun();
    EXPECT_EQ(b.decoders.script.runScript(kSectionRead, 0), 2);
    EXPECT_EQ(b.R(1), 5u);
    EXPECT_EQ(b.text(), "");
    EXPECT_EQ(b.decoders.scriptResult, 2);
    EXPECT_EQ(b.decoders.scriptError, "Chip not respond!\n(line 6)");

    // Events of a base decoder after the error, in the same run, do not run the script.
    b.decoders.script.setRegister(ScriptRegister::Adr, 0);
    EXPECT_EQ(b.decoders.script.run(kSectionRead, 0), 2);
    EXPECT_EQ(b.R(1), 5u);
    b.decoders.script.endRun();
    // The next run starts afresh.
    EXPECT_EQ(b.decoders.script.run(kSectionRead, 0), 0);
    EXPECT_EQ(b.R(1), 6u);
}

// Scripts whose READ passes depend on the position in ways a register check cannot see: the
// shortcut must find each of them out and leave the result as it is without it.
TEST(HplRun, TheEqualSampleShortcutNeverChangesAResult) {
    const char* scripts[] = {
        "[READ]\n$ADR?>9{\nPRINT(\"%u \",R5)\n}\n",           // reads $ADR in a condition
        "[READ]\nR1=$ADR\n",                                  // copies $ADR
        "[READ]\nR1=ADR\nR1?>9{\nPRINT(\"x\")\n}\n",          // reads ADR
        "[READ]\nADR=+1\nR1=DATA\nR1?1{\nPRINT(\"n\")\n}\n",  // reads the next position
        "[READ]\nPRINT=R(\"r\")\n",                           // writes at the position
        "[READ]\nLOOP=ADR(0,0){\nR1=+0\n}\n",                 // the ADR loop's bit source
        "[READ]\nR1=1\n",                                     // pure: skipped
        "PIN=A,0\n[READ]\nR1[0]=A\nR2=+R1\n",                 // counts high samples
        "PIN=A,0\n[READ]\nA?1{\nR3=R2\n}\nR2=DATA\n",         // keeps the last level
        "[READ]\nR1=+1\nR1?7{\nEXIT\n}\n",
        "[READ]\n$DUMP=R1\n",
        "PIN=A,0\n[READ]\nA=1\n",
    };
    std::vector<std::uint8_t> s;
    for (int i = 0; i < 6; ++i) s.push_back(0);
    for (int i = 0; i < 9; ++i) s.push_back(1);
    for (int i = 0; i < 5; ++i) s.push_back(0);
    for (const char* src : scripts) {
        SCOPED_TRACE(src);
        const std::string full = std::string(src) + "[END]\nPRINT(\"|%u %u %u\",R1,R2,R3)\n";
        EXPECT_EQ(runWhole(full, s, true), runWhole(full, s, false));
        EXPECT_EQ(runWhole(full, s, true, kSectionRead, 7),
                  runWhole(full, s, false, kSectionRead, 7));
    }
    std::uint64_t skipped = 0;
    runWhole("[READ]\nR1=1\n", s, true, kSectionRead, 0, &skipped);
    EXPECT_EQ(skipped, 17u);  // 21 positions, 4 runs of equal samples (the last reaches $SIZE)
}

}  // namespace
}  // namespace zf
