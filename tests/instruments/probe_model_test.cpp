// The pin tester against the simulated controller: the bytes each action sends as the
// controller's own parser took them, and what the controller's inputs show back.
#include "instruments/probe_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/settings.h"
#include "device/device_link_fixture.h"
#include "device/device_protocol.h"
#include "device/sim/sim_controller.h"
#include "support/recorder_platform.h"

namespace zf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Members are built in declaration order, so link and model exist before the body runs. The body
// then fills the settings record and connects. The 5000 set here is what activation sends as 0x47
// 0x88 0x13, since 5000 is 0x1388 low byte first. The sinks keep every status text and indicator
// state for later checks.
struct ProbeSim : ::testing::Test {
    ProbeSim() {
        makeNewSettings(settings);
        settings.targetVcc = 5000;
        EXPECT_EQ(link.connect(0), 0);
        model.setStatusSink([this](std::string_view t) { status.emplace_back(t); });
        model.setIndicatorSink([this](bool on) { indicator.push_back(on); });
    }

    // The commands the controller parsed since the last call.
    std::vector<Bytes> take() {
        // Copies every parsed command and then empties the log, so each call returns only what was
        // sent since the previous call.
        std::vector<Bytes> out;
        for (const SimCommand& c : sim->commandLog()) out.push_back(c.bytes);
        sim->clearCommandLog();
        return out;
    }

    void start() {
        // Activates the probe and waits 25 clock units. Clearing the log afterwards leaves each
        // test only its own commands.
        ASSERT_TRUE(model.activateProbe(true));
        clock.advance(25);  // the supply settles
        sim->clearCommandLog();
    }

    SimulatedClock clock;
    std::unique_ptr<SimController> sim = makeSimulator("", clock);
    RecorderPlatform ui;
    SettingsRecord settings{};
    DeviceLink link{*sim, clock, ui};
    ProbeModel model{ProbeOptions{settings}, link};
    std::vector<std::string> status;
    std::vector<bool> indicator;
};

// The tick's reads: the input port, then pins 14..17.
const std::vector<Bytes> kInputReads = {{0x40, 6}, {0x3C, 14}, {0x3C, 15}, {0x3C, 16}, {0x3C, 17}};

TEST_F(ProbeSim, ActivationPowersUpThenDrivesEveryPinHigh) {
    sim->clearCommandLog();
    ASSERT_TRUE(model.activateProbe(true));
    EXPECT_EQ(status, std::vector<std::string>{"Probe"});
    const std::vector<Bytes> log = take();

    // The final commands of an activation are the supply value, 0x44 0xFF and 0x45 0x00, then one
    // high command per pin, then 0x44 0xFF again.
    std::vector<Bytes> tail = {{0x47, 0x88, 0x13}, {0x44, 0xFF}, {0x45, 0x00}};
    // Pins 0..7 go high with one byte each, 0x30 + pin, so 0x30..0x37.
    for (std::uint8_t p = 0; p < 8; ++p) tail.push_back({static_cast<std::uint8_t>(0x30 + p)});
    // Pins 8..15 use 0x18 + pin, so pin 8 is 0x20 and pin 15 is 0x27.
    for (std::uint8_t p = 8; p < 16; ++p) tail.push_back({static_cast<std::uint8_t>(0x18 + p)});
    // Pins 16 and 17 take a two-byte command carrying the pin number.
    tail.push_back({0x39, 16});
    tail.push_back({0x39, 17});
    tail.push_back({0x44, 0xFF});
    // The check that the log is longer than the tail keeps the head slice below from being empty
    // or starting before begin().
    ASSERT_GT(log.size(), tail.size());
    EXPECT_EQ(std::vector<Bytes>(log.end() - static_cast<long>(tail.size()), log.end()), tail);
    // The power-up sequence comes first: CONFIG_46 and the supply, then its measurements.
    const std::vector<Bytes> head(log.begin(), log.end() - static_cast<long>(tail.size()));
    EXPECT_NE(std::find(head.begin(), head.end(), Bytes{0x46, 0xFF}), head.end());
    EXPECT_NE(std::find(head.begin(), head.end(), Bytes{0x51}), head.end());
    for (int pin = 0; pin < kProbePins; ++pin) EXPECT_TRUE(sim->pinLevel(pin)) << pin;

    // Activating again changes nothing and sends nothing.
    EXPECT_FALSE(model.activateProbe(true));
    // The repeated activation returned false and left the log empty.
    EXPECT_TRUE(take().empty());
}

TEST_F(ProbeSim, ClickingOneBoxSendsOnlyThatPinAndReadsTheInputsBack) {
    start();
    ProbeModel::Flags boxes = model.outValue();
    boxes[3] = false;
    // All boxes were high after start(), so only pin 3 differs. Its low command is 0x28 + 3 =
    // 0x2B, and the five input reads follow it.
    model.applyOutputs(boxes);
    std::vector<Bytes> expected = {{0x2B}};
    expected.insert(expected.end(), kInputReads.begin(), kInputReads.end());
    EXPECT_EQ(take(), expected);
    // C4 is looped back from pin 3; the i2c scenario keeps C3..C8 high otherwise.
    EXPECT_FALSE(model.inValue()[3]);
    EXPECT_TRUE(model.inValue()[4]);
    for (int k = 14; k < 18; ++k) EXPECT_TRUE(model.inValue()[k]) << k;
    // outSent records what was actually sent, and for pin 3 that is now low.
    EXPECT_FALSE(model.outSent()[3]);

    // The same boxes again: nothing differs from what was sent.
    model.applyOutputs(boxes);
    // Unchanged boxes send no pin command, but the inputs are still read back.
    EXPECT_EQ(take(), kInputReads);
}

// The low codes mirror the high ones. Pins 0..7 use 0x28 + pin and pins 8..15 use 0x08 + pin, so
// 'C' gives pin 12 low as 0x14 and '9' gives pin 9 low as 0x11. Pins 16..17 use 0x38 with the pin
// number.
TEST_F(ProbeSim, KeysToggleTheirPins) {
    start();
    const struct {
        int key;
        bool keypad;
        std::vector<Bytes> sent;
    } cases[] = {
        {'C', false, {{0x14}}},                          // pin 12 low
        {'c', false, {{0x24}}},                          // and high again
        {'0', false, {{0x28}}}, {'`', false, {{0x30}}},  // the key left of '1' is pin 0 too
        {'9', false, {{0x11}}}, {'H', false, {{0x38, 17}}},
        {'I', false, {}},       {'*', false, {}},  // only the keypad's multiply key inverts
    };
    for (const auto& c : cases) {
        // onKey returns true exactly when the key sent something.
        EXPECT_EQ(model.onKey(c.key, c.keypad), !c.sent.empty()) << char(c.key);
        EXPECT_EQ(take(), c.sent) << char(c.key);
    }
    EXPECT_FALSE(sim->pinLevel(9));
    EXPECT_FALSE(sim->pinLevel(17));
    // The keypad '*' flips every pin. Pin 9 was low after '9' and turns high, and pin 0 was high
    // after '`' and turns low. It sends one command per pin, 18 in all.
    EXPECT_TRUE(model.onKey('*', true));
    EXPECT_TRUE(sim->pinLevel(9));
    EXPECT_FALSE(sim->pinLevel(0));
    EXPECT_EQ(take().size(), 18u);
}

TEST_F(ProbeSim, ResetThenInvertDrivesEveryPinHighAgain) {
    start();
    model.setAll(false);
    for (int pin = 0; pin < kProbePins; ++pin) EXPECT_FALSE(sim->pinLevel(pin)) << pin;
    // Discards the setAll commands so only invert's are counted.
    take();
    model.invert();
    const std::vector<Bytes> sent = take();
    ASSERT_EQ(sent.size(), 18u);
    EXPECT_EQ(sent[0], Bytes{0x30});
    EXPECT_EQ(sent[17], (Bytes{0x39, 17}));
    for (int pin = 0; pin < kProbePins; ++pin) {
        EXPECT_TRUE(sim->pinLevel(pin)) << pin;
        EXPECT_TRUE(model.outValue()[pin]) << pin;
    }
}

TEST_F(ProbeSim, SupplyControlsSendTheirValues) {
    start();
    // Index 4 stores 3000 mV in the settings and sends it as 0xB8 0x0B (0x0BB8).
    model.selectVcc(4);
    EXPECT_EQ(settings.targetVcc, 3000u);
    EXPECT_EQ(take(), (std::vector<Bytes>{{0x47, 0xB8, 0x0B}}));
    EXPECT_EQ(model.vccIndex(), 4);
    model.selectVpp(3);
    EXPECT_EQ(model.vppChoice(), 15000u);
    // Index 3 sent 15000 (0x3A98) on 0x4A. The -1 adds nothing, so the log holds that one command.
    model.selectVpp(-1);  // nothing selected
    EXPECT_EQ(take(), (std::vector<Bytes>{{0x4A, 0x98, 0x3A}}));
    model.setTenVolts(true);
    EXPECT_TRUE(sim->tenVolts());
    model.setTenVolts(false);
    EXPECT_FALSE(sim->tenVolts());
}

TEST_F(ProbeSim, TickShowsTheVoltagesAndLineEightComparesZ8WithAThirdOfVcc) {
    start();
    EXPECT_TRUE(model.tick());
    // Z8 is read after the inputs, so line 8 follows one tick behind.
    EXPECT_FALSE(model.inValue()[8]);
    std::vector<Bytes> expected = kInputReads;
    // After the five input reads, a tick sends the three measurement requests 0x50, 0x51 and 0x52.
    expected.insert(expected.end(), {{0x50}, {0x51}, {0x52}});
    EXPECT_EQ(take(), expected);
    // 5000 / 2 = 2500, 2500 / 21 = 119, and 119 * 21 = 2499. The Vcc texts likewise come to 5000 /
    // 26 * 26 = 4992.
    const int z8 = 5000 / 2 / 21 * 21;
    EXPECT_EQ(model.voltageTexts()[0], std::to_string(5000 / 26 * 26));
    EXPECT_EQ(model.voltageTexts()[1], std::to_string(5000 / 26 * 26));
    EXPECT_EQ(model.voltageTexts()[2], std::to_string(z8));
    ASSERT_EQ(model.z8Reading(), z8);

    // targetVcc / 3 (whole millivolts) must be below the reading for the line to show high.
    const struct {
        std::uint32_t targetVcc;
        bool high;
    } cases[] = {{3u * z8 - 1, true}, {3u * z8, false}, {3u * z8 + 2, false}, {3300, true}};
    for (const auto& c : cases) {
        settings.targetVcc = c.targetVcc;
        // refreshInputs applies the changed target without another tick.
        ASSERT_TRUE(model.refreshInputs());
        EXPECT_EQ(model.inValue()[8], c.high) << c.targetVcc;
    }
}

TEST_F(ProbeSim, IndicatorFollowsEveryEighthTick) {
    start();
    for (int i = 0; i < 20; ++i) model.tick();
    // Shown on ticks 0, 4, 8, 12, 16: bit 0 of tick / 8.
    EXPECT_EQ(indicator, (std::vector<bool>{false, false, true, true, false}));
    // Every tick is counted, not only those that update the indicator.
    EXPECT_EQ(model.tickCount(), 20u);
}

TEST_F(ProbeSim, NothingIsExchangedWhileStoppedOrNotReady) {
    EXPECT_FALSE(model.tick());  // not running
    start();
    // A link that is open but not ready makes tick send nothing, and the tick count stays 0.
    link.linkState = LinkOpen;
    EXPECT_FALSE(model.tick());
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(model.tickCount(), 0u);
}

TEST_F(ProbeSim, FailedInputReadClearsTheInputsAndStoppingClearsTheDisplay) {
    start();
    ASSERT_TRUE(model.tick());
    EXPECT_TRUE(model.inValue()[14]);
    // Under Silence, refreshInputs fails and clears every input, and the voltage texts come out
    // empty.
    sim->setFault(SimFault::Silence);
    EXPECT_FALSE(model.refreshInputs());
    for (bool v : model.inValue()) EXPECT_FALSE(v);
    model.refreshVoltages();
    for (const std::string& t : model.voltageTexts()) EXPECT_EQ(t, "");

    sim->clearFaults();
    ASSERT_TRUE(model.tick());
    // Deactivation returns true when the probe was running and blanks both inputs and voltages.
    EXPECT_TRUE(model.activateProbe(false));
    for (bool v : model.inValue()) EXPECT_FALSE(v);
    for (const std::string& t : model.voltageTexts()) EXPECT_EQ(t, "");
    // The Out boxes keep their state across activations.
    ProbeModel::Flags boxes = model.outValue();
    boxes[5] = false;
    model.applyOutputs(boxes);
    // A second deactivation returns false.
    EXPECT_FALSE(model.activateProbe(false));
    start();
    EXPECT_FALSE(model.outValue()[5]);
}

// A pin read that brings no byte must not show as a set box.
using ProbeScripted = test::DeviceLinkFixture;

TEST_F(ProbeScripted, FailedPinReadShowsAsLow) {
    ProbeScripted& f = *this;
    f.openLink(LinkReady);
    f.t.responder = [](const test::Bytes& w) -> std::vector<test::Chunk> {
        if (w == test::Bytes{0x40, 6}) return {{test::Bytes{0xFF}}};
        if (w == test::Bytes{0x3C, 15}) return {test::silence()};
        if (w.size() == 2 && w[0] == 0x3C) return {{test::Bytes{1}}};
        return {};
    };
    ProbeModel model(ProbeOptions{f.settings}, f.link);
    // refreshInputs runs here without activateProbe and still returns true, although one pin read
    // brought no byte.
    ASSERT_TRUE(model.refreshInputs());
    EXPECT_TRUE(model.inValue()[14]);
    EXPECT_FALSE(model.inValue()[15]);
    EXPECT_TRUE(model.inValue()[16]);
    EXPECT_TRUE(model.inValue()[7]);
}

TEST(ProbeLists, TextsKeysAndEntries) {
    // Box labels are the pin number in hexadecimal followed by spaces: 14 is "E" and 17 is "11".
    EXPECT_EQ(probeBoxText(0), "0  ");
    EXPECT_EQ(probeBoxText(14), "E  ");
    EXPECT_EQ(probeBoxText(17), "11  ");
    // The Vcc entries shown step by 250 mV. Index 0 is 2.00 V, 5 is 3.25 V and 12 is 5.00 V.
    EXPECT_EQ(probeVoltText(probeVccValue(0)), "2.00V");
    EXPECT_EQ(probeVoltText(probeVccValue(5)), "3.25V");
    EXPECT_EQ(probeVoltText(probeVccValue(12)), "5.00V");
    EXPECT_EQ(probeVoltText(kProbeVppValues[4]), "20.00V");
    EXPECT_EQ(probeVccIndex(5000), 12);
    EXPECT_EQ(probeVccIndex(3300), 5);
    // Values below or above the list map to its first or last index.
    EXPECT_EQ(probeVccIndex(0), 0);
    EXPECT_EQ(probeVccIndex(0xFFFFFFFF), 12);
    EXPECT_EQ(probeMeasureText(-1), "");
    EXPECT_EQ(probeMeasureText(0), "0");
    // Only pins 0..8 and 14..17 have an In box.
    for (int i = 0; i < kProbePins; ++i) EXPECT_EQ(probeHasInBox(i), i <= 8 || i >= 14) << i;
}

}  // namespace
}  // namespace zf
