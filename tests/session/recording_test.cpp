// One logic recording against the simulated controller, through a whole Workbench.
#include "session/recording.h"

#include <gtest/gtest.h>

#include "device/device_protocol.h"
#include "device/sim/sim_controller.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

// Bench builds a Workbench on a fresh temporary directory with a simulated controller running the
// named scenario. dir and ui are declared before wb, so they already exist when the constructor
// passes them to it. The settings are overwritten after startUp, so every recording asks for 32768
// samples on 8 channels at 1 MHz, whatever startUp loaded.
struct Bench {
    explicit Bench(const char* scenario) : wb(ui, pathsFor(dir.path()), simOptions(scenario)) {
        wb.startUp();
        // dynamic_cast yields nullptr if the transport built for these options is not a
        // SimController; the first test asserts on that before using sim.
        sim = dynamic_cast<SimController*>(wb.transport.get());
        wb.settings.bufferSize = 32768;
        wb.settings.logicRate = 1000000;
        wb.settings.channelCount = 8;
    }
    // Passing false to shutDown skips saving the settings, so the overrides made above are never
    // written to the temporary directory.
    ~Bench() { wb.shutDown(false); }
    static DeviceOptions simOptions(const char* scenario) {
        DeviceOptions o;
        o.simulate = true;
        o.scenario = scenario;
        return o;
    }
    // The static_cast is unchecked; it relies on the simulated options having produced a
    // SimulatedClock.
    SimulatedClock& clock() { return static_cast<SimulatedClock&>(*wb.clock); }
    const std::uint8_t* samples() const { return wb.logicBuffer.sampleData(); }

    test::TempDir dir;
    RecorderPlatform ui;
    Workbench wb;
    SimController* sim = nullptr;
};

TEST(Record, SamplesArriveInTimeOrderWithTheExactRequest) {
    Bench b("counter");
    ASSERT_NE(b.sim, nullptr);
    ASSERT_EQ(b.wb.openController(false), 0);
    // Clearing the log leaves only the commands that record sends, so the search for the capture
    // request below cannot match a command sent while opening.
    b.sim->clearCommandLog();
    std::uint32_t shown = 0;
    RecordHooks hooks;
    // The hook keeps the last length record reports, which is later compared with the buffer's
    // recorded length.
    hooks.showRecordLength = [&](std::uint32_t n) { shown = n; };
    RecordReport rep;
    ASSERT_EQ(record(b.wb, hooks, &rep), kRecordOk);
    EXPECT_EQ(rep.attempts, 1u);
    EXPECT_EQ(rep.length, 32768u);
    EXPECT_EQ(b.wb.settings.activeMode, 2);
    // The counter steps every 10 us: at 1 MHz, time order means +1 (mod 256) at every change.
    int changes = 0;
    // Each neighbouring pair is checked. With one step every 10 samples, 32768 samples hold about
    // 3276 changes, so more than 3000 shows the data was not stalled or repeated.
    for (std::uint32_t i = 1; i < 32768; ++i) {
        const std::uint8_t prev = b.samples()[i - 1], cur = b.samples()[i];
        if (cur != prev) {
            ++changes;
            ASSERT_EQ(cur, static_cast<std::uint8_t>(prev + 1)) << i;
        }
    }
    EXPECT_GT(changes, 3000);
    // The recorded length is cut to end at the last sample that changed: one past its index.
    EXPECT_EQ(b.wb.logicBuffer.recordLength(), b.wb.logicBuffer.lastChange() + 1);
    EXPECT_EQ(shown, b.wb.logicBuffer.recordLength());

    // This exact request must appear somewhere in the command log; any single command that matches
    // it byte for byte is enough.
    const std::vector<std::uint8_t> expected = {0xA3, 0x00, 0xFF, 0x00, 0x00, 0x40, 0x42,
                                                0x0F, 0x00, 0x00, 0x80, 0x00, 0x00};
    bool found = false;
    for (const SimCommand& c : b.sim->commandLog()) found = found || c.bytes == expected;
    EXPECT_TRUE(found);
}

TEST(Record, TriggerIsResentUntilItComes) {
    Bench b("counter");
    ASSERT_EQ(b.wb.openController(false), 0);
    // Three missed triggers followed by a hit means four attempts, which is checked below.
    b.sim->setTriggerMisses(3);
    b.wb.settings.logicTrigger = 1;
    RecordReport rep;
    ASSERT_EQ(record(b.wb, {}, &rep), kRecordOk);
    EXPECT_EQ(rep.attempts, 4u);
    EXPECT_EQ(b.ui.progressTexts,
              (std::vector<std::string>{"Wait trigger...", "", "Wait trigger..."}));
    // The recording starts one sample before the change that triggered it.
    EXPECT_NE(b.samples()[0], b.samples()[1]);
    EXPECT_EQ(b.samples()[1], b.samples()[2]);
}

TEST(Record, CancelWhileWaitingForTheTriggerKeepsThePreviousCapture) {
    Bench b("idle");
    ASSERT_EQ(b.wb.openController(false), 0);
    // The i*7 pattern wraps modulo 256 and makes a distinct earlier capture, so any overwrite by
    // the cancelled recording would show in the comparison.
    for (std::uint32_t i = 0; i < 500; ++i)
        b.wb.logicBuffer.setSample(i, static_cast<std::uint8_t>(i * 7));
    b.wb.logicBuffer.setRecordLength(500);
    const std::vector<std::uint8_t> before(b.samples(), b.samples() + 500);
    b.wb.settings.logicTrigger = 1;
    // Decoder autorun is on, so the zero repaints below show that a cancelled recording neither
    // decodes nor redraws.
    b.wb.settings.decoderAutorun = 1;
    // The idle scenario never triggers; cancelling after four polls ends the fifth attempt, which
    // gives the count of 5.
    b.ui.cancelAfterPolls = 4;
    int repaints = 0;
    RecordHooks hooks;
    hooks.repaint = [&repaints] { ++repaints; };
    RecordReport rep;
    EXPECT_EQ(record(b.wb, hooks, &rep), kRecordCancelled);
    EXPECT_EQ(rep.readResult, -253);
    EXPECT_EQ(rep.attempts, 5u);
    EXPECT_EQ(b.wb.logicBuffer.recordLength(), 500u);
    EXPECT_EQ(std::vector<std::uint8_t>(b.samples(), b.samples() + 500), before);
    EXPECT_EQ(repaints, 0);
    EXPECT_TRUE(b.ui.messages.empty());
    EXPECT_EQ(b.ui.statusTexts.back(), "Record cancelled");
}

TEST(Record, FaultsEndCleanly) {
    struct Case {
        const char* name;
        std::function<void(Bench&)> arrange;
        int result;
        const char* message;  // shown message, or nullptr
        const char* status;   // last status text
    };
    const Case cases[] = {
        {"controller silent", [](Bench& b) { b.sim->setFault(SimFault::Silence); },
         kRecordNoHardware, "Hardware not detected!", nullptr},
        {"bad checksums", [](Bench& b) { b.sim->setFault(SimFault::BadChecksum); },
         kRecordNoHardware, "Hardware not detected!", nullptr},
        {"unplugged before", [](Bench& b) { b.sim->setFault(SimFault::Unplug); }, kRecordNoHardware,
         "Hardware not detected!", nullptr},
        {"unplugged while recording",
         [](Bench& b) {
             b.wb.settings.logicRate = 10000;  // 3.3 s: the controller reports busy meanwhile
             // The fault is set on the first poll, once the recording is already under way.
             b.ui.onPoll = [&b](int) { b.sim->setFault(SimFault::Unplug); };
         },
         kRecordError, nullptr, "Record error"},
        {"busy storm, then Cancel",
         [](Bench& b) {
             b.wb.settings.logicTrigger = 1;
             b.sim->setFault(SimFault::NoTrigger);
             b.ui.cancelAfterPolls = 20;
             // The trigger never comes, a busy storm starts at the first poll, and only the cancel
             // after 20 polls can end the loop.
             b.ui.onPoll = [&b](int) { b.sim->setFault(SimFault::BusyStorm); };
         },
         kRecordCancelled, nullptr, "Record cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own Bench, so one case's faults and hooks never reach the next.
        Bench b("i2c-eeprom");
        ASSERT_EQ(b.wb.openController(false), 0);
        c.arrange(b);
        const std::uint64_t start = b.clock().nowMs();
        EXPECT_EQ(record(b.wb), c.result);
        // The bound is ten minutes of simulated time, 600000 ms; it fails if a fault keeps record
        // retrying without end.
        EXPECT_LT(b.clock().nowMs() - start, 10u * 60 * 1000);  // simulated time, bounded
        if (c.message) {
            ASSERT_EQ(b.ui.messages.size(), 1u);
            EXPECT_EQ(b.ui.messages[0].text, c.message);
        } else {
            EXPECT_TRUE(b.ui.messages.empty());
        }
        if (c.status) {
            ASSERT_FALSE(b.ui.statusTexts.empty());
            EXPECT_EQ(b.ui.statusTexts.back(), c.status);
        }
        if (c.result == kRecordError) {
            // After an error mid-recording, the buffer is left holding a single sample.
            EXPECT_EQ(b.wb.logicBuffer.recordLength(), 1u);
        }
    }
}

TEST(Record, ProgressRange) {
    // With 8 channels the range is 32. Halving to 4 channels halves it to 16, and a second
    // argument of 2 brings it back to 32.
    EXPECT_EQ(recordProgressRange(32768, 0, 8), 32);
    EXPECT_EQ(recordProgressRange(32768, 0, 4), 16);
    EXPECT_EQ(recordProgressRange(32768, 2, 4), 32);
}

}  // namespace
}  // namespace zf
