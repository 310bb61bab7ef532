/*
 * Tests for the decoder run machinery. A Bench assembles the settings, logic buffer, channel
 * descriptors and decoder state that the decoder commands take, then prepares a chip and runs a
 * frame. Decoder routines registered in a test copy what their job carries into the global Seen,
 * which SetUp clears before each test. FakeScript replaces each script-engine hook with a lambda
 * that logs the call. The tests cover how the run context is built, how runEnd is found, channel
 * tables, script preparation, text and dump results, base-decoder mode, the commands,
 * chip-selection memory and the select-type view.
 */
#include "decoders/decoder_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "decoders/decoder_context.h"
#include "support/recorder_platform.h"

namespace zf {
namespace {

// The members a workbench gives the decoder commands, built small for each test.
struct Bench {
    RecorderPlatform platform;
    SettingsRecord settings{};
    SampleBuffer logicBuffer;
    ChannelDescriptors channels{};
    DecoderState decoders;

    // Sizes the buffer to match bufferSize and installs the built-in catalogue, so chip indices
    // such as 0, 2, 5 and 13 name built-in entries.
    Bench() {
        settings.channelCount = 8;
        settings.bufferSize = 32768;
        settings.logicRate = 1000000;
        logicBuffer.create(32768);
        resetChannels(channels);
        installBuiltInCatalogue(decoders.catalogue);
    }
    // The env refers to the bench's members rather than a snapshot: CommandsAndLog changes
    // decoderAutorun after building its env, and autorun sees the change.
    DecoderEnv env() { return decoderEnv(*this); }
    // Preparing is what fills the channel table and sets decoderReady, so every run() must follow
    // a select().
    void select(std::uint32_t index) {
        settings.chipIndex = index;
        DecoderEnv e = env();
        prepareDecoder(e);
    }
    // Runs the frame as the Run command would and returns its result text.
    std::string run(int reset = 1, int* result = nullptr) {
        DecoderEnv e = env();
        std::string out = "untouched";
        const int r = runDecoderFrame(e, out, kSectionRead, reset);
        if (result) *result = r;
        return out;
    }
};

// What the recording decoder saw on its last call.
struct Seen {
    int calls = 0;
    DecoderRun run;
    DecoderKind kind = DecoderKind::None;
    std::vector<std::string> params;
    std::string entry;
    // -1 tells a call that never copied the field apart from a job whose baseDecoder is 0.
    int baseDecoder = -1;
};
// The routines are plain functions that take only the job, so what they see has to go into a
// global.
Seen seen;

int recordingDecoder(DecoderJob& job) {
    ++seen.calls;
    seen.run = job.run;
    seen.kind = job.kind;
    seen.params.clear();
    for (const DecoderParam& p : job.params) seen.params.push_back(p.name);
    seen.entry = job.entry.name;
    seen.baseDecoder = job.baseDecoder;
    // In base-decoder mode the routine sends events to the script instead of printing.
    // BaseDecoderMode expects 0x10000 to show up as register 6 = 65536, and 0x55 as 85.
    if (job.baseDecoder) {
        job.hplBaseEvent(0x10000, 12);
        job.hplBaseEvent(0x55, 40);
        return 0;
    }
    // decoderEndLine supplies the "\r\n", so one call yields "line\r\n".
    if (job.run.showHeader) job.output.decoderPrint(";test decoder\r\n");
    job.output.decoderPrint("%s", "line");
    job.output.decoderEndLine();
    return 0;
}

// Stores two bytes the way a memory decoder does.
int memoryDecoder(DecoderJob& job) {
    ++seen.calls;
    job.output.decoderPrint(";header\r\n");
    // It stores only when the buffer had a change. With runEnd 0 nothing is stored, and
    // DumpModeResult expects an empty result.
    if (job.run.runEnd > 0) {
        job.output.dumpStore(0x10, 0x55, 'W');
        job.output.dumpStore(0x11, 0xAA, 'R');
    }
    return 0;
}

class DecoderRunTest : public ::testing::Test {
protected:
    void SetUp() override { seen = Seen{}; }
};

TEST_F(DecoderRunTest, RunContextFields) {
    struct Case {
        bool hex, dec, ascii, bin, dumpView;
        std::uint32_t chip;
        bool hexOnly, asciiOnly, dumpMode;
    };
    // hexOnly holds for hex alone, or hex with ascii off and neither dec nor bin. asciiOnly still
    // holds when bin joins ascii. dumpMode needs both dumpView and an entry with a nonzero size:
    // chip 0 gives text mode, chip 2 gives dump mode.
    const Case cases[] = {
        {true, false, false, false, false, 0, true, false, false},
        {true, false, false, true, false, 0, false, false, false},
        {true, true, false, false, false, 0, false, false, false},
        {false, false, true, false, false, 0, false, true, false},
        {false, false, true, true, false, 0, false, true, false},
        {true, false, true, false, false, 0, false, false, false},
        {false, true, true, false, false, 0, false, false, false},
        {false, false, false, false, false, 0, false, false, false},
        {true, false, false, false, true, 0, true, false, false},  // size 0: text mode
        {true, false, false, false, true, 2, true, false, true},
        {true, false, false, false, false, 2, true, false, false},
    };
    for (const Case& c : cases) {
        Bench b;
        b.decoders.registry.add(DecoderKind::I2cGeneric, recordingDecoder);
        b.decoders.registry.add(DecoderKind::Eeprom24, recordingDecoder);
        b.settings.viewHex = c.hex;
        b.settings.viewDec = c.dec;
        b.settings.viewAscii = c.ascii;
        b.settings.viewBin = c.bin;
        b.settings.decoderDumpView = c.dumpView;
        b.select(c.chip);
        // Clears anything left over, so calls counts only what run() does.
        seen = Seen{};
        b.run();
        ASSERT_EQ(seen.calls, 1);
        SCOPED_TRACE(testing::Message() << c.hex << c.dec << c.ascii << c.bin << c.dumpView << c.chip);
        EXPECT_EQ(seen.run.hex, c.hex);
        EXPECT_EQ(seen.run.bin, c.bin);
        EXPECT_EQ(seen.run.hexOnly, c.hexOnly);
        EXPECT_EQ(seen.run.asciiOnly, c.asciiOnly);
        EXPECT_EQ(seen.run.dumpMode, c.dumpMode);
    }

    // The rest of the context comes from the entry and the settings.
    Bench b;
    b.decoders.registry.add(DecoderKind::Eeprom24, recordingDecoder);
    // Channels 0 to 3 with channel 2 disabled give enabledMask 0b1011. A logic rate of 0 comes
    // through as a sample rate of 1.
    b.settings.channelCount = 4;
    b.channels[2].enabled = 0;
    b.settings.logicRate = 0;
    b.settings.bufferSize = 4096;
    b.settings.decoderShowHeader = 1;
    b.select(5);  // 24C16
    b.run();
    // 24C16 holds 2048 bytes, which takes 11 address bits (2^11 = 2048).
    EXPECT_EQ(seen.run.addressBits, 11u);
    EXPECT_EQ(seen.run.dataWidth, 8u);
    EXPECT_EQ(seen.run.size, 2048u);
    EXPECT_EQ(seen.run.enabledMask, 0b1011u);
    EXPECT_EQ(b.logicBuffer.channelMask, 0b1011u);
    EXPECT_EQ(seen.run.sampleRate, 1u);
    EXPECT_EQ(seen.run.runLength, 4096u);
    EXPECT_TRUE(seen.run.showHeader);
}

// runEnd is where the samples last change. One sample set to 1 at 100 among zeros changes at 100
// and again at 101, so runEnd is 101. A runStart past runEnd is kept as given, and one beyond the
// 32768-sample buffer is clamped to 32768.
TEST_F(DecoderRunTest, RunEndIsTheLastChange) {
    struct Case {
        std::vector<std::pair<std::uint32_t, std::uint8_t>> samples;
        std::uint32_t runStart, runEnd, seenStart;
    };
    const Case cases[] = {
        {{}, 0, 0, 0},
        {{{100, 1}}, 0, 101, 0},           // rises at 100, falls back at 101
        {{{32767, 4}}, 0, 32767, 0},
        {{{100, 1}}, 500, 101, 500},       // a start after the end scans nothing
        {{{100, 1}}, 4000000000u, 101, 32768},  // never beyond the buffer's guard
    };
    for (const Case& c : cases) {
        Bench b;
        b.decoders.registry.add(DecoderKind::I2cGeneric, recordingDecoder);
        for (const auto& [p, v] : c.samples) b.logicBuffer.setSample(p, v);
        b.select(0);
        b.decoders.run.runStart = c.runStart;
        b.run();
        EXPECT_EQ(seen.run.runEnd, c.runEnd);
        EXPECT_EQ(seen.run.runStart, c.seenStart);
    }
}

// Every entry starts with an OLD name and inverted 1. Preparing rewrites the names and channels,
// leaves inverted as it is, and ends the list with an empty name, which the loop writes as "|".
// Chip 51 names all eight data lines and leaves no empty entry.
TEST_F(DecoderRunTest, PrepareFillsTheChannelTable) {
    struct Case {
        std::uint32_t chip;
        std::string signals;
    };
    const Case cases[] = {
        {0, "SCL=0 SDA=1 |"},
        {13, "CS=0 CLK=1 DI=2 DO=3 |"},
        {38, "C=0 D=1 CE=2 |"},
        {43, "RX=0 |"},
        {51, "D0=0 D1=1 D2=2 D3=3 D4=4 D5=5 D6=6 D7=7 "},
    };
    for (const Case& c : cases) {
        Bench b;
        for (std::size_t k = 0; k < kChannelTableSize; ++k)
            b.decoders.channelTable[k] = {"OLD" + std::to_string(k), 7, 1};
        b.select(c.chip);
        EXPECT_TRUE(b.decoders.decoderReady);
        std::string got;
        for (std::size_t k = 0; k < kChannelTableSize; ++k) {
            const ChannelTableEntry& e = b.decoders.channelTable[k];
            if (e.name.empty()) {
                got += "|";
                break;
            }
            got += e.name + "=" + std::to_string(e.channel) + " ";
            EXPECT_EQ(e.inverted, 1u);  // inverted flags are the script's, left alone
        }
        EXPECT_EQ(got, c.signals) << c.chip;
    }
}

// used() counts the named entries. mask(i) is the bit of entry i's channel, so channel 3 gives 8.
// Channel 8, channel -1 and index 99 all give 0.
TEST_F(DecoderRunTest, ChannelTableMasks) {
    ChannelTable t;
    t[0] = {"A", 3, 0};
    t[1] = {"B", 8, 0};
    t[2] = {"C", -1, 0};
    EXPECT_EQ(t.used(), 3u);
    EXPECT_EQ(t.mask(0), 8u);
    EXPECT_EQ(t.mask(1), 0u);
    EXPECT_EQ(t.mask(2), 0u);
    EXPECT_EQ(t.mask(99), 0u);
}

// A stand-in script engine that records what the frame asks of it.
struct FakeScript {
    std::vector<std::string> calls;
    int loadResult = 0;
    int base = 0;
    // READ stops early only at stopAtRead. The default UINT32_MAX keeps every run from stopping.
    std::uint32_t stopAtRead = UINT32_MAX;
    bool hasRead = true, hasUser = false;

    void install(DecoderState& st) {
        st.script.reset = [this] { calls.push_back("reset"); };
        st.script.load = [this, &st](const ChipEntry& e) {
            calls.push_back("load " + e.scriptFile);
            // The script's base decoder is published only when the load succeeds, as the
            // preparation code expects.
            if (loadResult == 0) st.baseDecoder = base;
            return loadResult;
        };
        st.script.run = [this](int section, std::uint32_t pos) {
            calls.push_back("run " + std::to_string(section) + "@" + std::to_string(pos));
            return section == kSectionRead && pos == stopAtRead ? 1 : 0;
        };
        st.script.hasSection = [this](int section) {
            return section == kSectionRead ? hasRead : section == kSectionFirstUser && hasUser;
        };
        st.script.setRegister = [this](ScriptRegister r, std::uint32_t v) {
            calls.push_back("reg " + std::to_string(static_cast<int>(r)) + "=" + std::to_string(v));
        };
        st.script.runScript = [this](int mode, std::uint32_t start) {
            calls.push_back("script " + std::to_string(mode) + "@" + std::to_string(start));
            return 0;
        };
        st.script.beginRun = [this] { calls.push_back("begin"); };
        st.script.endRun = [this] { calls.push_back("end"); };
    }
};

// Appended after the built-in entries, this entry becomes index 54, which the script tests select.
void addScriptEntry(ChipCatalogue& c, std::uint32_t size = 0, std::uint32_t width = 8) {
    ChipEntry e;
    e.group = 6;
    e.name = "Mine";
    e.scriptFile = "mine.hpl";
    e.size = size;
    e.dataWidth = width;
    c.entries.push_back(e);
}

TEST_F(DecoderRunTest, PrepareScriptEntries) {
    struct Case {
        int loadResult, base;
        bool ready;
        std::string table0;  // "" when the table keeps the script's pins
        std::vector<std::string> calls;
    };
    // A successful load runs section 8 at 0. Base 1 replaces the table with SCL/SDA and base 2
    // with RX, while base 0 keeps the pins the script set. A failed load (10) stops before any
    // section runs and leaves baseDecoder at 0.
    const Case cases[] = {
        {0, 0, true, "", {"reset", "load mine.hpl", "run 8@0"}},
        {0, 1, true, "SCL/SDA", {"reset", "load mine.hpl", "run 8@0"}},
        {0, 2, true, "RX/", {"reset", "load mine.hpl", "run 8@0"}},
        {10, 1, false, "", {"reset", "load mine.hpl"}},
    };
    for (const Case& c : cases) {
        Bench b;
        addScriptEntry(b.decoders.catalogue);
        FakeScript script;
        script.loadResult = c.loadResult;
        script.base = c.base;
        script.install(b.decoders);
        b.decoders.channelTable[0] = {"PIN", 5, 1};
        b.decoders.channelTable[1] = {"PIN2", 6, 0};
        b.decoders.baseDecoder = 2;  // from a previous script: cleared by preparing
        b.select(54);
        EXPECT_EQ(b.decoders.decoderReady, c.ready);
        EXPECT_EQ(b.decoders.baseDecoder, c.loadResult == 0 ? c.base : 0);
        EXPECT_EQ(script.calls, c.calls);
        const auto& t = b.decoders.channelTable;
        const std::string got = c.table0.empty() ? "" : t[0].name + "/" + t[1].name;
        EXPECT_EQ(got, c.table0);
        if (c.table0.empty()) {
            EXPECT_EQ(t[0].name, "PIN");
        }
    }

    // No script engine: the entry never becomes ready, and runs produce nothing.
    Bench b;
    addScriptEntry(b.decoders.catalogue);
    b.select(54);
    EXPECT_FALSE(b.decoders.decoderReady);
    int result = 0;
    EXPECT_EQ(b.run(1, &result), "untouched");
    EXPECT_EQ(result, 1);
}

// Index 9999 is past the catalogue, so preparation finds no entry.
TEST_F(DecoderRunTest, NotReadyReturnsOneAndKeepsOut) {
    Bench b;
    b.settings.chipIndex = 9999;  // nothing to prepare
    DecoderEnv e = b.env();
    prepareDecoder(e);
    EXPECT_FALSE(b.decoders.decoderReady);
    int result = 0;
    EXPECT_EQ(b.run(1, &result), "untouched");
    EXPECT_EQ(result, 1);
}

TEST_F(DecoderRunTest, TextResultAndAppend) {
    Bench b;
    b.decoders.registry.add(DecoderKind::I2cGeneric, recordingDecoder);
    b.settings.decoderShowHeader = 1;
    b.select(0);
    EXPECT_EQ(b.run(), ";test decoder\r\nline\r\n");
    // Without append, the output storage is released after each run. With append it stays, so
    // run(0) adds to the earlier text and run(1) starts over.
    EXPECT_FALSE(b.decoders.output.hasStorage());  // released after the run

    b.settings.decoderAppend = 1;
    b.settings.decoderShowHeader = 0;
    EXPECT_EQ(b.run(1), "line\r\n");
    EXPECT_TRUE(b.decoders.output.hasStorage());
    EXPECT_EQ(b.run(0), "line\r\nline\r\n");  // kept until the next reset
    EXPECT_EQ(b.run(1), "line\r\n");
}

TEST_F(DecoderRunTest, MissingRoutineRunsAsNotAvailable) {
    Bench b;
    // Chip 2 has no routine in the registry. It still becomes ready, and a run prints the entry's
    // name with "decoder not available" and records result 1.
    b.select(2);
    EXPECT_TRUE(b.decoders.decoderReady);
    EXPECT_EQ(b.run(), ";24C02: decoder not available\r\n");
    EXPECT_EQ(b.decoders.lastDecoderResult, 1);
}

TEST_F(DecoderRunTest, DumpModeResult) {
    struct Case {
        std::uint32_t chip;
        bool withChange;
        std::size_t lines;  // 0: empty result
        const char* line1;
    };
    // Chip 2 (256 bytes) makes 16 lines of 16 bytes, and the second line starts at 0x10, where the
    // two stored bytes land. Chip 25 makes 8 lines of 8 sixteen-bit words, with "----" for
    // unwritten words. The header text never reaches a dump.
    const Case cases[] = {
        {2, true, 16, "00010: 55 AA -- -- -- -- -- -- -- -- -- -- -- -- -- --\r\n"},
        {2, false, 0, ""},
        {25, true, 8, "00008: ---- ---- ---- ---- ---- ---- ---- ----\r\n"},
    };
    for (const Case& c : cases) {
        Bench b;
        b.decoders.registry.add(DecoderKind::Eeprom24, memoryDecoder);
        b.decoders.registry.add(DecoderKind::Microwire93, memoryDecoder);
        b.settings.decoderDumpView = 1;
        b.settings.decoderShowHeader = 1;
        if (c.withChange) b.logicBuffer.setSample(10, 1);
        b.select(c.chip);
        const std::string out = b.run();
        std::size_t lines = 0;
        // Counts "\r\n" pairs; at += 2 steps past each one so it is counted once.
        for (std::size_t at = 0; (at = out.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
        EXPECT_EQ(lines, c.lines) << c.chip;
        if (c.lines) {
            const std::size_t second = out.find("\r\n") + 2;
            EXPECT_EQ(out.substr(second, out.find("\r\n", second) + 2 - second), c.line1);
            EXPECT_EQ(out.find(";header"), std::string::npos);
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

TEST_F(DecoderRunTest, ScriptRunSectionsAndRegisters) {
    Bench b;
    addScriptEntry(b.decoders.catalogue);
    FakeScript script;
    script.install(b.decoders);
    b.select(54);
    ASSERT_TRUE(b.decoders.decoderReady);
    // Record length 5, the buffer size 32768, the rate 1000000 and channel count 3 come back as
    // registers 0 to 3 in the calls expected below.
    b.logicBuffer.setRecordLength(5);
    b.settings.viewHex = 1;
    b.settings.viewAscii = 1;
    b.settings.channelCount = 3;
    b.decoders.run.runStart = 3;
    script.calls.clear();
    b.run();
    // The engine runs the sections (INIT, READ from runStart, END) once the registers are set.
    const std::vector<std::string> expected = {"begin",         "reg 0=5", "reg 1=32768",
                                               "reg 2=1000000", "reg 3=3", "reg 4=10",
                                               "script 2@3",    "end"};
    EXPECT_EQ(script.calls, expected);

    // Without READ but with a first user section, a command asks for that section.
    script.calls.clear();
    script.hasRead = false;
    script.hasUser = true;
    DecoderEnv e = b.env();
    // runDecoder is called directly with 1, rather than through runDecoderFrame with kSectionRead.
    runDecoder(e, 1);
    ASSERT_GE(script.calls.size(), 2u);
    EXPECT_EQ(script.calls[script.calls.size() - 2], "script 9@3");  // the start is not used
}

// A script whose load sets base 1 has the built-in I2cGeneric routine run under the script's
// entry, with that routine's two filter parameters. Hex view and the header are switched off for
// it, and its result text is empty. Each event sets register 6 and runs section 9 at the event's
// position.
TEST_F(DecoderRunTest, BaseDecoderMode) {
    Bench b;
    addScriptEntry(b.decoders.catalogue);
    FakeScript script;
    script.base = 1;
    script.install(b.decoders);
    b.decoders.registry.add(DecoderKind::I2cGeneric, recordingDecoder);
    b.settings.viewHex = 1;
    b.settings.decoderShowHeader = 1;
    b.select(54);
    script.calls.clear();
    EXPECT_EQ(b.run(), "");
    EXPECT_EQ(seen.kind, DecoderKind::I2cGeneric);
    EXPECT_EQ(seen.entry, "Mine");
    EXPECT_EQ(seen.baseDecoder, 1);
    EXPECT_EQ(seen.params, (std::vector<std::string>{"Filter Lo", "Filter Hi"}));
    EXPECT_FALSE(seen.run.hex);
    EXPECT_FALSE(seen.run.hexOnly);
    EXPECT_FALSE(seen.run.showHeader);
    const std::vector<std::string> events = {"begin",    "reg 6=65536", "run 9@12",
                                             "reg 6=85", "run 9@40",    "end"};
    EXPECT_EQ(script.calls, events);

    // SERIAL names the RS232 routine with its own parameters.
    script.base = 2;
    b.decoders.registry.add(DecoderKind::Rs232, recordingDecoder);
    // Preparing again reloads the script, and the load now publishes base 2.
    b.select(54);
    b.run();
    EXPECT_EQ(seen.kind, DecoderKind::Rs232);
    EXPECT_EQ(seen.params.size(), 8u);
}

TEST_F(DecoderRunTest, CommandsAndLog) {
    Bench b;
    b.decoders.registry.add(DecoderKind::I2cGeneric, recordingDecoder);
    std::vector<std::string> log;
    int redraws = 0;
    b.decoders.appendLog = [&](std::string_view t) { log.emplace_back(t); };
    b.decoders.redrawLogic = [&] { ++redraws; };
    b.select(0);
    DecoderEnv e = b.env();
    // runFromPointCommand starts the run at the given position, and runCommand starts at 0. Each
    // appends its text to the log and asks for one redraw, and neither leaves the wait cursor on.
    EXPECT_EQ(runFromPointCommand(e, 77), 0);
    EXPECT_EQ(seen.run.runStart, 77u);
    EXPECT_EQ(runCommand(e), 0);
    EXPECT_EQ(seen.run.runStart, 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"line\r\n", "line\r\n"}));
    EXPECT_EQ(redraws, 2);
    EXPECT_FALSE(b.platform.waitCursor);

    // autorun runs only when decoderAutorun is set: the first call leaves the count at 2.
    autorun(e);
    EXPECT_EQ(seen.calls, 2);
    b.settings.decoderAutorun = 1;
    autorun(e);
    EXPECT_EQ(seen.calls, 3);

    // Remarks are cleared before a run when they are shown.
    b.logicBuffer.setRemark(5, "old");
    b.settings.showRemarks = 1;
    runCommand(e);
    EXPECT_EQ(b.logicBuffer.remarkText(5), "");
}

TEST_F(DecoderRunTest, RenameChannels) {
    Bench b;
    b.select(0);
    DecoderEnv e = b.env();
    // Named channels take the table's names and are enabled, and every other channel is cleared
    // and disabled.
    renameChannels(e);
    EXPECT_EQ(b.channels[0].name, "SCL");
    EXPECT_EQ(b.channels[1].name, "SDA");
    EXPECT_EQ(b.channels[0].enabled, 1u);
    EXPECT_EQ(b.channels[1].enabled, 1u);
    for (std::size_t i = 2; i < kChannelCount; ++i) {
        EXPECT_EQ(b.channels[i].name, "") << i;
        EXPECT_EQ(b.channels[i].enabled, 0u) << i;
    }

    // The first entry on a channel beyond 7 (or below 0) ends the renaming.
    ChannelTable t;
    t[0] = {"A", 4, 0};
    t[1] = {"B", 8, 0};
    t[2] = {"C", 2, 0};
    // A on channel 4 is applied. B on 8 ends the renaming, so C never reaches channel 2; -3 ends
    // it in the same way.
    renameChannels(t, b.channels);
    EXPECT_EQ(b.channels[4].name, "A");
    EXPECT_EQ(b.channels[2].enabled, 0u);
    t[1].channel = -3;
    renameChannels(t, b.channels);
    EXPECT_EQ(b.channels[2].name, "");
}

TEST_F(DecoderRunTest, SyncChipSelection) {
    struct Case {
        std::uint32_t index, group;
        std::uint32_t wantIndex, wantGroup;
    };
    // The group is taken from the entry. The built-in entries are indices 0 to 53, so 54 and 9999
    // fall back to 0/0, as does any index in an empty catalogue. Entry 53 belongs to group 6.
    const Case cases[] = {{2, 0, 2, 0},  {5, 3, 5, 0},     {13, 0, 13, 1},
                          {54, 0, 0, 0}, {9999, 4, 0, 0}, {53, 99, 53, 6}};
    for (const Case& c : cases) {
        ChipCatalogue cat;
        installBuiltInCatalogue(cat);
        SettingsRecord s{};
        s.chipIndex = c.index;
        s.chipGroup = c.group;
        syncChipSelection(s, cat);
        EXPECT_EQ(s.chipIndex, c.wantIndex) << c.index;
        EXPECT_EQ(s.chipGroup, c.wantGroup) << c.index;
    }
    ChipCatalogue empty;
    SettingsRecord s{};
    s.chipIndex = 3;
    s.chipGroup = 2;
    syncChipSelection(s, empty);
    EXPECT_EQ(s.chipIndex, 0u);
    EXPECT_EQ(s.chipGroup, 0u);
}

// A saved selection names its entry by group and name, so that it still means that entry when
// the catalogue grows before it; a chipIndex changed since it was saved is left alone.
TEST_F(DecoderRunTest, SelectionKeepsItsEntryWhenTheCatalogueGrows) {
    auto load = [](const std::string& text) {
        ChipCatalogue cat;
        std::istringstream in(text);
        std::string error;
        EXPECT_EQ(loadChipCatalogueFrom(cat, &in, error), 0) << error;
        return cat;
    };
    const ChipCatalogue before = load("GROUP=Mine\nCHIP=Part1,256,p1.hpl\nCHIP=Part2,256,p2.hpl\n");
    // Grown: an entry before the selected one, and a second group with the same entry name.
    const ChipCatalogue after = load(
        "GROUP=Spare\nCHIP=Part2,256,o.hpl\nGROUP=Mine\nCHIP=Part0,256,p0.hpl\n"
        "CHIP=Part1,256,p1.hpl\nCHIP=Part2,256,p2.hpl\n");
    // Before, the built-in entries take 0 to 53, Part1 is 54 and Part2 is 55. After, Spare's Part2
    // is 54 and Mine's entries run from 55 to 57.
    const ChipSelectionMemo memo = chipSelectionMemo(before, 55);
    EXPECT_EQ(memo.index, 55u);
    EXPECT_EQ(memo.group, "Mine");
    EXPECT_EQ(memo.name, "Part2");
    EXPECT_TRUE(chipSelectionMemo(before, 9999).name.empty());

    struct Case {
        const char* what;
        std::uint32_t chipIndex;
        ChipSelectionMemo memo;
        std::uint32_t want;
    };
    // The memo matches on group as well as name, so Mine's Part2 at 57 wins over Spare's Part2 at
    // 54. The move happens only while chipIndex still equals the memo's index.
    const Case cases[] = {
        {"moves to the same entry", 55, memo, 57},
        {"index changed since the save", 3, memo, 3},
        {"nothing saved", 55, ChipSelectionMemo{}, 55},
        {"entry gone", 55, ChipSelectionMemo{55, "Mine", "Gone"}, 55},
        {"entry still there", 2, chipSelectionMemo(before, 2), 2},
    };
    for (const Case& c : cases) {
        SettingsRecord s{};
        s.chipIndex = c.chipIndex;
        restoreChipSelection(s, after, c.memo);
        EXPECT_EQ(s.chipIndex, c.want) << c.what;
    }
}

TEST_F(DecoderRunTest, SelectType) {
    Bench b;
    b.settings.chipGroup = 0;
    b.settings.chipIndex = 2;
    // The view lists the 7 groups and the entries of the selected group. Each entry line pads the
    // name and adds size x width, and the line of the current entry is marked.
    SelectTypeView v = openSelectType(b.decoders.catalogue, b.settings);
    EXPECT_EQ(v.groupCountText, "[7]");
    EXPECT_EQ(v.chipCountText, "[11]");
    ASSERT_EQ(v.groupLines.size(), 7u);
    EXPECT_EQ(v.groupLines[2], "MicroWire");
    EXPECT_EQ(v.groupLine, 0);
    ASSERT_EQ(v.chipLines.size(), 11u);
    EXPECT_EQ(v.chipLine, 2);
    EXPECT_EQ(v.chipLines[2], "24C02            256x8");
    EXPECT_EQ(selectTypeChipLines(b.decoders.catalogue, 2)[1], "93C46 x16        64x16");

    // A group that does not hold the entry selects no line.
    b.settings.chipGroup = 1;
    v = openSelectType(b.decoders.catalogue, b.settings);
    EXPECT_EQ(v.chipLine, -1);
    EXPECT_EQ(v.chipCountText, "[13]");
    b.settings.chipGroup = 40;
    v = openSelectType(b.decoders.catalogue, b.settings);
    EXPECT_EQ(v.groupLine, -1);
    EXPECT_TRUE(v.chipLines.empty());

    DecoderEnv e = b.env();
    const std::pair<int, int> refused[] = {{-1, 0}, {0, -1}, {7, 0}, {0, 11}, {5, 1}};
    for (const auto& [g, l] : refused) {
        EXPECT_EQ(confirmSelectType(e, g, l), 1) << g << "," << l;
        EXPECT_EQ(b.settings.chipIndex, 2u);
    }
    EXPECT_EQ(confirmSelectType(e, 1, 2), 0);
    EXPECT_EQ(b.settings.chipIndex, 13u);
    EXPECT_EQ(b.settings.chipGroup, 1u);
    EXPECT_TRUE(b.decoders.decoderReady);
    EXPECT_EQ(b.decoders.channelTable[0].name, "CS");
}

TEST_F(DecoderRunTest, ConfigurationParams) {
    Bench b;
    // Chip 0 has two parameters, chip 2 none and chip 43 eight. The index 9999 and the script
    // entry at 54 give none.
    EXPECT_EQ(configurationParams(b.decoders.catalogue, 0).size(), 2u);
    EXPECT_EQ(configurationParams(b.decoders.catalogue, 2).size(), 0u);
    EXPECT_EQ(configurationParams(b.decoders.catalogue, 43).size(), 8u);
    EXPECT_EQ(configurationParams(b.decoders.catalogue, 9999).size(), 0u);
    // The list ends at the first unnamed parameter.
    b.decoders.catalogue.paramList(ParamListId::P3)[2].name.clear();
    EXPECT_EQ(configurationParams(b.decoders.catalogue, 43).size(), 2u);
    addScriptEntry(b.decoders.catalogue);
    EXPECT_EQ(configurationParams(b.decoders.catalogue, 54).size(), 0u);
}

}  // namespace
}  // namespace zf
