// Whole scripts as users write them must compile, with the tables the run needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "hpl/listing.h"
#include "hpl_fixture.h"

namespace zf {
namespace {

// Binary mode hands the compiler the file's bytes with line endings unchanged.
std::string script(const std::string& name) {
    std::ifstream in(std::string(ZFTOOL_HPL_SCRIPTS) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The instructions of the section from `start` up to its ending Nop.
std::vector<PcodeOp> opsFrom(const test::HplBench& b, std::int32_t start) {
    std::vector<PcodeOp> ops;
    // Inline text of Print and Get takes the a slots after it; adding a before the loop's ++s
    // lands on the next instruction, e.g. Print at slot 5 with a=2 goes to slot 8.
    for (std::size_t s = static_cast<std::size_t>(start); s < b.hplProgram.count; ++s) {
        const PcodeInstr in = b.slot(s);
        // A Nop ends the section; the count bound stops the walk if none follows.
        if (in.code() == PcodeOp::Nop) break;
        ops.push_back(in.code());
        if (in.code() == PcodeOp::Print || in.code() == PcodeOp::Get) s += in.a;
    }
    return ops;
}

// Every jump of a compiled program lands on an instruction, never inside inline text, and
// every loop end points back at a loop.
void expectSoundJumps(const test::HplBench& b) {
    // One entry past the program is marked as an instruction, so a jump to the very end counts as
    // landing.
    std::vector<bool> isInstr(b.hplProgram.count + 1u, false);
    isInstr[b.hplProgram.count] = true;
    for (std::size_t s = 0; s < b.hplProgram.count; ++s) {
        isInstr[s] = true;
        const PcodeInstr in = b.slot(s);
        if (in.code() == PcodeOp::Print || in.code() == PcodeOp::Get) s += in.a;
    }
    for (std::size_t s = 0; s < b.hplProgram.count; ++s) {
        if (!isInstr[s]) continue;
        const PcodeInstr in = b.slot(s);
        SCOPED_TRACE(s);
        switch (in.code()) {
        case PcodeOp::If:
            // An a of 0 means no target; otherwise the instruction after slot a must start an
            // instruction, and at() turns an out-of-range target into a test failure.
            if (in.a) {
                EXPECT_TRUE(isInstr.at(in.a + 1u));
            }
            break;
        case PcodeOp::LoopEnd: {
            const PcodeOp loop = b.slot(in.a).code();
            // Relies on the loop opcodes lying in one enum range from LoopData to LoopRegReg.
            EXPECT_TRUE(loop >= PcodeOp::LoopData && loop <= PcodeOp::LoopRegReg);
            break;
        }
        // A Break's b must name the LoopEnd it leaves; a Call's b must be an instruction entry.
        case PcodeOp::Break: EXPECT_EQ(b.slot(in.b).code(), PcodeOp::LoopEnd); break;
        case PcodeOp::Call: EXPECT_TRUE(isInstr.at(in.b)); break;
        default: break;
        }
    }
}

TEST(HplScripts, SpiDecoderInAUserSection) {
    test::HplBench b;
    ASSERT_EQ(b.compile(script("spi_decoder.hpl")), 0) << b.error.text() << "\n"
                                                       << b.error.sourceLine;
    const HplProgram& p = b.hplProgram;
    // Section 2 is READ; without it the decoder sits in section 9, the first user section.
    EXPECT_FALSE(p.hasSection(2));  // no READ: the first user section is the decoder
    EXPECT_EQ(p.sections[9].name, "SPI");
    EXPECT_TRUE(p.hasSection(1));
    EXPECT_TRUE(p.hasSection(7));
    ASSERT_EQ(b.decoders.channelTable.used(), 4u);
    EXPECT_EQ(b.decoders.channelTable[0].name, "CS");
    EXPECT_EQ(b.decoders.channelTable[0].inverted, 1);
    EXPECT_EQ(b.decoders.channelTable[3].channel, 3);
    EXPECT_EQ(p.registerDefinitions[1].description, "Words to decode before stopping");
    const auto ops = opsFrom(b, p.sections[9].start);
    ASSERT_GE(ops.size(), 4u);
    // The fourth instruction of the SPI section is the loop with register bounds.
    EXPECT_EQ(ops[3], PcodeOp::LoopRegReg);
    EXPECT_EQ(ops.back(), PcodeOp::Print);
    expectSoundJumps(b);
}

TEST(HplScripts, I2cDecoderInRead) {
    test::HplBench b;
    ASSERT_EQ(b.compile(script("i2c_decoder.hpl")), 0) << b.error.text() << "\n"
                                                       << b.error.sourceLine;
    const HplProgram& p = b.hplProgram;
    EXPECT_TRUE(p.hasSection(1));
    EXPECT_TRUE(p.hasSection(2));
    // Zero here, against 1 in the EEPROM watcher, which runs over the base I2C decoder.
    EXPECT_EQ(b.decoders.baseDecoder, 0);
    const auto ops = opsFrom(b, p.sections[2].start);
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[ops.size() - 2], PcodeOp::GetRegPin);  // R3[0]=SCL
    EXPECT_EQ(ops.back(), PcodeOp::GetRegPin);           // R4[0]=SDA
    EXPECT_EQ(b.texts().at(1), "\"S\"");                 // the remark
    expectSoundJumps(b);
}

TEST(HplScripts, EepromDumpWatcherOverBaseI2c) {
    test::HplBench b;
    ASSERT_EQ(b.compile(script("eeprom_24c02_watch.hpl")), 0) << b.error.text() << "\n"
                                                              << b.error.sourceLine;
    const HplProgram& p = b.hplProgram;
    EXPECT_EQ(b.decoders.baseDecoder, 1);
    EXPECT_EQ(b.settings.decoderDumpView, 1u);
    EXPECT_TRUE(p.hasSection(8));  // SETUP
    EXPECT_EQ(p.sections[9].name, "EVENT");
    EXPECT_EQ(p.registerDefinitions[1].format, 'L');
    EXPECT_EQ(p.registerDefinitions[1].description, "Idle,Device,Address,Data");
    const auto ops = opsFrom(b, p.sections[9].start);
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops[0], PcodeOp::RegMovReg);  // R0=$VALUE
    // Checks the operands too: R0 gets the $VALUE register.
    EXPECT_EQ(b.slot(p.sections[9].start), makeInstr(PcodeOp::RegMovReg, 0, kRegValue));
    EXPECT_EQ(std::count(ops.begin(), ops.end(), PcodeOp::Ret), 5);
    expectSoundJumps(b);
}

// The scripts installed as examples compile as shipped.
TEST(HplScripts, InstalledExamplesCompile) {
    int seen = 0;
    // The order of the directory walk is not fixed, so each file gets its own fresh bench.
    for (const auto& e : std::filesystem::directory_iterator(ZFTOOL_EXAMPLE_SCRIPTS)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        test::HplBench b;
        ASSERT_EQ(b.compile(text.str()), 0) << e.path() << ": " << b.error.text();
        expectSoundJumps(b);
        ++seen;
    }
    // Fails if the directory holds no scripts, so the loop cannot pass by checking nothing.
    EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace zf
