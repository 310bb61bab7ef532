/*
 * Tests for the signal generator panel, checked against the simulated controller and its own
 * command parser. The pure part comes first: the 25-entry frequency table, clamping a stored
 * pattern onto it, selection, and the `generatorTick` step that turns a counter, the current
 * frequency and link readiness into the next count and an optional indicator state. The
 * `GeneratorSim` fixture then drives `activateGenerator`, `selectionChanged` and `timerTick` over
 * a `DeviceLink`. It checks the exact command bytes the simulator logged, what the simulator ended
 * up running, and what reached the status and indicator sinks.
 */
#include "instruments/generator_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "device/device_protocol.h"
#include "device/sim/sim_controller.h"
#include "support/recorder_platform.h"

namespace zf {
namespace {

TEST(GeneratorTable, TextsAndFrequencies) {
    const struct {
        int index;
        std::uint32_t hz;
        const char* text;
    } cases[] = {
        {0, 0, "Off"},
        {1, 2, "  2  Hz"},
        {3, 10, " 10  Hz"},
        {8, 500, "500  Hz"},
        {9, 1000, "  1 KHz"},
        {12, 10000, " 10 KHz"},
        {17, 500000, "500 KHz"},
        {18, 1000000, "  1 MHz"},
        {21, 6000000, "  6 MHz"},
        {23, 12000000, " 12 MHz"},
        {24, 16000000, " 16 MHz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(generatorTable[c.index].hz, c.hz) << c.index;
        EXPECT_EQ(generatorTable[c.index].text, c.text) << c.index;
    }
    // The list is ordered by frequency and every text but "Off" is 7 characters wide.
    for (int i = 1; i < kGeneratorEntries; ++i) {
        EXPECT_GT(generatorTable[i].hz, generatorTable[i - 1].hz) << i;
        EXPECT_EQ(generatorTable[i].text.size(), 7u) << i;
    }
}

TEST(GeneratorModel, StoredPatternIsClampedOntoTheList) {
    // Any stored value above 24, even 0xFFFFFFFF, selects the last entry, 16 MHz.
    const std::pair<std::uint32_t, int> cases[] = {{0, 0},   {9, 9},   {24, 24},
                                                   {25, 24}, {30, 24}, {0xFFFFFFFF, 24}};
    for (const auto& [stored, selected] : cases) {
        SettingsRecord settings{};
        settings.generatorPattern = stored;
        GeneratorModel model(GeneratorOptions{settings});
        EXPECT_EQ(model.initPanel(), selected) << stored;
        // `initPanel` also writes the clamped index back into the settings.
        EXPECT_EQ(settings.generatorPattern, static_cast<std::uint32_t>(selected)) << stored;
        EXPECT_EQ(model.generatorValue(), generatorTable[selected].hz) << stored;
        EXPECT_FALSE(model.running());
    }
}

TEST(GeneratorModel, SelectionStoresTheEntryAndGivesItsFrequency) {
    SettingsRecord settings{};
    GeneratorModel model(GeneratorOptions{settings});
    model.initPanel();
    // `select` returns the entry's frequency and stores the index as the pattern.
    EXPECT_EQ(model.select(24), std::optional<std::uint32_t>(16000000));
    EXPECT_EQ(settings.generatorPattern, 24u);
    EXPECT_EQ(model.select(0), std::optional<std::uint32_t>(0));
    EXPECT_EQ(model.generatorValue(), 0u);

    // No selection (or an index off the list) changes nothing.
    settings.generatorPattern = 9;
    // Entry 9 is 1 kHz; the rejected selections below must leave both this value and the stored
    // pattern as they are.
    model.select(9);
    EXPECT_EQ(model.select(-1), std::nullopt);
    EXPECT_EQ(model.select(25), std::nullopt);
    EXPECT_EQ(settings.generatorPattern, 9u);
    EXPECT_EQ(model.generatorValue(), 1000u);
}

TEST(GeneratorTick, StepTable) {
    const struct {
        std::uint32_t count, value;
        bool ready;
        std::uint32_t nextCount;
        std::optional<bool> indicator;
    } cases[] = {
        {0, 1000, true, 1, false},         {1, 1000, true, 2, true}, {2, 1000, true, 3, false},
        {5, 1000, false, 5, std::nullopt}, {7, 0, true, 1, false},   {7, 0, false, 0, std::nullopt},
        {0xFFFFFFFF, 1000, true, 0, true},
    };
    for (const auto& c : cases) {
        const GeneratorTick step = generatorTick(c.count, c.value, c.ready);
        EXPECT_EQ(step.count, c.nextCount) << c.count << " " << c.value;
        EXPECT_EQ(step.indicator, c.indicator) << c.count << " " << c.value;
    }
}

TEST(GeneratorModel, IndicatorBlinksOnlyWhileAClockRunsOnAReadyLink) {
    SettingsRecord settings{};
    settings.generatorPattern = 9;
    GeneratorModel model(GeneratorOptions{settings});
    model.initPanel();
    model.setRunning(true);
    std::vector<std::optional<bool>> shown;
    // Four ready ticks from count 0 give off, on, off, on. The fifth tick, not ready, shows
    // nothing.
    for (int i = 0; i < 4; ++i) shown.push_back(model.tick(true));
    shown.push_back(model.tick(false));
    EXPECT_EQ(shown, (std::vector<std::optional<bool>>{false, true, false, true, std::nullopt}));

    model.select(0);  // "Off": the panel keeps running with the indicator still
    for (int i = 0; i < 3; ++i) EXPECT_EQ(model.tick(true), std::optional<bool>(false));
    EXPECT_TRUE(model.running());
}

// The device side against the simulated controller, checked by the controller's own parser.
struct GeneratorSim : ::testing::Test {
    using Bytes = std::vector<std::uint8_t>;
    // Pattern 9 is preselected, and the log is cleared after connecting, so each test sees only
    // its own commands.
    GeneratorSim() {
        makeNewSettings(settings);
        settings.generatorPattern = 9;  // "  1 KHz"
        EXPECT_EQ(link.connect(0), 0);
        model.initPanel();
        model.setStatusSink([this](std::string_view t) { status.emplace_back(t); });
        model.setIndicatorSink([this](bool on) { indicator.push_back(on); });
        sim->clearCommandLog();
    }
    std::vector<Bytes> take() {
        std::vector<Bytes> out;
        for (const SimCommand& c : sim->commandLog()) out.push_back(c.bytes);
        sim->clearCommandLog();
        return out;
    }
    static bool contains(const std::vector<Bytes>& log, const Bytes& b) {
        return std::find(log.begin(), log.end(), b) != log.end();
    }

    SimulatedClock clock;
    std::unique_ptr<SimController> sim = makeSimulator("", clock);
    RecorderPlatform ui;
    SettingsRecord settings{};
    DeviceLink link{*sim, clock, ui};
    GeneratorModel model{GeneratorOptions{settings}};
    std::vector<std::string> status;
    std::vector<bool> indicator;
};

TEST_F(GeneratorSim, SwitchingToTheTabPowersTheTargetAndSendsTheSelectedClock) {
    model.activateGenerator(true, link);
    EXPECT_TRUE(model.running());
    const std::vector<Bytes> log = take();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(contains(log, {0x46, 0xFF}));  // the power-up sequence
    // The clock command is sent last: 0x96 and then 1000 as four little-endian bytes (0xE8 0x03 0
    // 0).
    EXPECT_EQ(log.back(), (Bytes{0x96, 0xE8, 0x03, 0x00, 0x00}));
    EXPECT_EQ(sim->generatorHz(), 1000u);
    EXPECT_EQ(sim->vccMillivolts(), settings.targetVcc);
    EXPECT_EQ(status, std::vector<std::string>{"Generator..."});

    // Leaving the tab sends nothing: the clock keeps running on the controller.
    model.activateGenerator(false, link);
    EXPECT_FALSE(model.running());
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(sim->generatorHz(), 1000u);
    EXPECT_EQ(status.back(), "");
    // Leaving the tab reports the indicator off once.
    EXPECT_EQ(indicator, std::vector<bool>{false});
}

TEST_F(GeneratorSim, SelectionSendsItsFrequencyAndOnlyAClockPowersUp) {
    ASSERT_TRUE(model.selectionChanged(24, link));
    std::vector<Bytes> log = take();
    ASSERT_FALSE(log.empty());
    // 16 MHz is 0x00F42400, sent little-endian as 00 24 F4 00. This clock command comes first,
    // with the power-up sequence following it.
    EXPECT_EQ(log.front(), (Bytes{0x96, 0x00, 0x24, 0xF4, 0x00}));
    EXPECT_TRUE(contains(log, {0x46, 0xFF}));
    EXPECT_TRUE(model.running());
    EXPECT_EQ(settings.generatorPattern, 24u);

    ASSERT_TRUE(model.selectionChanged(0, link));
    log = take();
    // Off sends only the zero frequency, without the power-up sequence.
    EXPECT_EQ(log, std::vector<Bytes>{(Bytes{0x96, 0, 0, 0, 0})});
    EXPECT_EQ(sim->generatorHz(), 0u);
    EXPECT_TRUE(model.running());  // still running, with the indicator still

    // -1 is no selection: it returns false and sends nothing.
    EXPECT_FALSE(model.selectionChanged(-1, link));
    EXPECT_TRUE(take().empty());
}

TEST_F(GeneratorSim, TimerBlinksOnlyOnAReadyLink) {
    model.activateGenerator(true, link);
    model.timerTick(link);
    model.timerTick(link);
    // In `LinkOpen` the link is not ready, so the third tick adds nothing to the indicator.
    link.linkState = LinkOpen;
    model.timerTick(link);
    EXPECT_EQ(indicator, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace zf
