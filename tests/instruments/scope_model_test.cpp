// The Scope panel's model against the simulated controller: the record command's bytes as the
// controller parsed them, triggering on the simulated wave, the request length and its clamp,
// continuous and single recording, the read-outs, the edit commands and scope files.
#include "instruments/scope_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "device/device_protocol.h"
#include "device/sim/sim_controller.h"
#include "instruments/scope_trace.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

// A started Workbench on the simulated controller, connected, with hooks that count calls.
struct ScopeFixture : ::testing::Test {
    test::TempDir dir;
    RecorderPlatform ui;
    Workbench wb{ui, pathsFor(dir.path()), options()};
    std::unique_ptr<ScopeModel> model;
    std::vector<bool> timerCalls;
    std::vector<bool> runningShown;
    std::vector<bool> indicatorCalls;
    int repaints = 0;

    static DeviceOptions options() {
        DeviceOptions o;
        o.simulate = true;
        return o;
    }

    void SetUp() override {
        wb.startUp();
        ASSERT_EQ(wb.openController(false), 0);
        sim().setScopePhaseNs(0);
        model = std::make_unique<ScopeModel>(wb);
        model->hooks.timer = [this](bool on) { timerCalls.push_back(on); };
        model->hooks.showRunning = [this](bool on) { runningShown.push_back(on); };
        model->hooks.indicator = [this](bool on) { indicatorCalls.push_back(on); };
        model->hooks.repaint = [this] { ++repaints; };
        wb.settings.scopeRate = 100000;
    }
    void TearDown() override { wb.shutDown(false); }

    SimController& sim() { return *dynamic_cast<SimController*>(wb.transport.get()); }
    SimulatedClock& clock() { return *dynamic_cast<SimulatedClock*>(wb.clock.get()); }

    // The record commands the controller parsed since the log was cleared.
    std::vector<std::vector<std::uint8_t>> scopeCommands() {
        std::vector<std::vector<std::uint8_t>> out;
        for (const SimCommand& c : sim().commandLog())
            if (!c.bytes.empty() && c.bytes[0] == cmd::RECORD_SCOPE) out.push_back(c.bytes);
        return out;
    }
    static std::uint32_t countOf(const std::vector<std::uint8_t>& c) {
        return c[3] | c[4] << 8 | c[5] << 16 | static_cast<std::uint32_t>(c[6]) << 24;
    }
    std::vector<std::uint8_t> samples(std::uint32_t n) const {
        return {wb.scopeBuffer.sampleData(), wb.scopeBuffer.sampleData() + n};
    }
};

TEST_F(ScopeFixture, RecordCommandCarriesTriggerCountAndRate) {
    struct Case {
        std::uint32_t trigger;
        std::uint8_t edge;
        std::uint8_t level;
    };
    const Case cases[] = {{0, 0, 0}, {1, 2, 128}, {2, 1, 128}, {7, 0, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        wb.settings.scopeTrigger = c.trigger;
        sim().clearCommandLog();
        ASSERT_EQ(model->recordScope(500), kScopeOk);
        const auto cmds = scopeCommands();
        ASSERT_EQ(cmds.size(), 1u);
        const std::vector<std::uint8_t> want = {0xA5, c.edge, c.level, 0xF4, 0x01, 0, 0,
                                                0xA0, 0x86, 0x01, 0x00};
        EXPECT_EQ(cmds[0], want);
        const auto local = scopeRequest(scopeTriggerBytes(c.trigger), 500, 100000);
        EXPECT_TRUE(std::equal(local.begin(), local.end(), want.begin()));
    }
}

TEST_F(ScopeFixture, TriggersOnTheChosenEdgeOfTheSimulatedWave) {
    struct Case {
        SimController::Waveform wave;
        std::uint32_t trigger;
        bool rising;
    };
    const Case cases[] = {{SimController::Waveform::Sine, 1, true},
                          {SimController::Waveform::Sine, 2, false},
                          {SimController::Waveform::Triangle, 1, true},
                          {SimController::Waveform::Triangle, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        sim().setScopeWaveform(c.wave, 1000);
        wb.settings.scopeTrigger = c.trigger;
        wb.settings.bufferRequest = 300;
        for (int k = 0; k < 3; ++k) {
            clock().advance(3);  // another phase each time
            ASSERT_EQ(model->singleRecord(), kScopeOk);
            const auto s = samples(2);
            if (c.rising) {
                EXPECT_LT(s[0], 128);
                EXPECT_GE(s[1], 128);
            } else {
                EXPECT_GE(s[0], 128);
                EXPECT_LT(s[1], 128);
            }
        }
    }
}

TEST_F(ScopeFixture, RequestLengthComesFromTheSettingOrTheViewAndFitsTheBuffer) {
    // A view 838 pixels wide at zoom 128 shows 800 samples: the automatic length.
    wb.settings.zoom = 128;
    wb.settings.bufferRequest = 0;
    WaveformModel view = scopeWaveformModel(wb);
    WaveformState st;
    scopeLayout(st, view, 838, 400);
    EXPECT_EQ(wb.viewState.fitLength, 800u);
    sim().clearCommandLog();
    ASSERT_EQ(model->recordScope(0), kScopeOk);
    ASSERT_EQ(scopeCommands().size(), 1u);
    EXPECT_EQ(countOf(scopeCommands()[0]), 800u);
    EXPECT_EQ(wb.scopeBuffer.recordLength(), 800u);

    struct Case {
        std::uint32_t count, bufferRequest, fitLength, capacity, expected;
    };
    const Case cases[] = {
        {0, 1234, 800, kBufferCapacity, 1234},
        {77, 1234, 800, kBufferCapacity, 77},
        // Lengths beyond the buffer would let the reply run past it.
        {0, 60000, 800, kBufferCapacity, kBufferCapacity},
        {0, 0, 65536, kBufferCapacity, kBufferCapacity},
        {5000, 0, 0, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        wb.scopeBuffer.create(c.capacity);
        wb.settings.bufferRequest = c.bufferRequest;
        wb.viewState.fitLength = c.fitLength;
        EXPECT_EQ(model->requestLength(c.count), c.expected);
    }

    // A small buffer is filled to its end and padded in its guard area.
    wb.scopeBuffer.create(1000);
    wb.settings.bufferRequest = 5000;
    sim().clearCommandLog();
    ASSERT_EQ(model->singleRecord(), kScopeOk);
    EXPECT_EQ(countOf(scopeCommands().back()), 1000u);
    EXPECT_EQ(wb.scopeBuffer.recordLength(), 1000u);
    EXPECT_EQ(wb.scopeBuffer.getSample(1000), wb.scopeBuffer.getSample(999));
    EXPECT_EQ(wb.scopeBuffer.getSample(1001), wb.scopeBuffer.getSample(999));
}

// The Workbench's scope view measures times at the scope's rate, the logic view at the logic
// rate; the frequency key shows it.
TEST_F(ScopeFixture, TheScopeViewMeasuresAtTheScopeRate) {
    wb.settings.logicRate = 1000000;
    wb.settings.scopeRate = 100000;
    EXPECT_EQ(logicWaveformModel(wb).options.sampleRate(), 1000000u);
    WaveformModel view = scopeWaveformModel(wb);
    EXPECT_EQ(view.options.sampleRate(), 100000u);
    SampleBuffer& b = wb.scopeBuffer;
    for (std::uint32_t p = 0; p < b.capacity(); ++p) b.setSample(p, (p / 10) % 2 ? 1 : 0);
    b.setRecordLength(1000);
    WaveformState st;
    scopeLayout(st, view, 838, 300);
    st.hasFocus = true;
    scopePointerMove(view, st, 200, kImageTop + kRowHeight / 2);
    onKeyDown(view, st, ViewKey::F, {});
    ASSERT_FALSE(ui.statusTexts.empty());
    EXPECT_NE(ui.statusTexts.back().find("Freqency 5000.00 Hz"), std::string::npos)
        << ui.statusTexts.back();
}

TEST_F(ScopeFixture, PadsTwoPositionsAfterTheRecord) {
    ASSERT_EQ(model->recordScope(500), kScopeOk);
    EXPECT_EQ(wb.scopeBuffer.recordLength(), 500u);
    EXPECT_EQ(wb.scopeBuffer.getSample(500), wb.scopeBuffer.getSample(499));
    EXPECT_EQ(wb.scopeBuffer.getSample(501), wb.scopeBuffer.getSample(499));
    EXPECT_EQ(repaints, 1);
}

TEST_F(ScopeFixture, AShortReplySendsOneNopStopsTheRunAndKeepsTheRecord) {
    wb.settings.bufferRequest = 300;
    ASSERT_EQ(model->recordScope(0), kScopeOk);
    ASSERT_EQ(model->toggleScope(), kScopeOk);
    ASSERT_TRUE(model->running());
    sim().setFault(SimFault::ShortReply);
    sim().clearCommandLog();
    model->timerTick();
    EXPECT_FALSE(model->running());
    EXPECT_FALSE(model->recordBusy());
    EXPECT_EQ(timerCalls.back(), false);
    EXPECT_EQ(runningShown.back(), false);
    EXPECT_EQ(wb.scopeBuffer.recordLength(), 300u);
    const auto& log = sim().commandLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].bytes[0], cmd::RECORD_SCOPE);
    EXPECT_EQ(log.back().bytes, std::vector<std::uint8_t>{cmd::NOP});

    // A failed single recording does not keep a later run from recording.
    EXPECT_EQ(model->singleRecord(), kScopeFailed);
    sim().clearFaults();
    ASSERT_EQ(model->toggleScope(), kScopeOk);
    model->timerTick();
    EXPECT_TRUE(model->running());
    EXPECT_EQ(wb.scopeBuffer.recordLength(), model->requestLength(0));
}

TEST_F(ScopeFixture, ContinuousRecordingTicksMoveTheTraceAndSkipWhileBusy) {
    wb.settings.bufferRequest = 200;
    ASSERT_EQ(model->toggleScope(), kScopeOk);
    EXPECT_TRUE(model->running());
    EXPECT_EQ(wb.settings.activeMode, 3u);
    ASSERT_EQ(timerCalls, std::vector<bool>{true});
    EXPECT_EQ(runningShown.back(), true);

    // A tick arriving while the exchange still runs must not start a second one.
    int nested = 0;
    model->hooks.repaint = [&] {
        ++nested;
        model->timerTick();
    };
    sim().clearCommandLog();
    model->timerTick();
    EXPECT_EQ(scopeCommands().size(), 1u);
    EXPECT_EQ(nested, 1);
    model->hooks.repaint = nullptr;

    const auto first = samples(200);
    model->timerTick();
    EXPECT_NE(samples(200), first);  // free-running: the wave moved on
    // The indicator blinks with bit 0 of the tick count (the nested tick counted too).
    ASSERT_GE(indicatorCalls.size(), 3u);
    EXPECT_NE(indicatorCalls[indicatorCalls.size() - 1], indicatorCalls[indicatorCalls.size() - 2]);

    // Single Rec stops the run and asks for the setting's length.
    sim().clearCommandLog();
    ASSERT_EQ(model->singleRecord(), kScopeOk);
    EXPECT_FALSE(model->running());
    EXPECT_EQ(timerCalls.back(), false);
    EXPECT_EQ(countOf(scopeCommands().back()), 200u);
    wb.settings.bufferRequest = 0;
    ASSERT_EQ(model->singleRecord(), kScopeOk);
    EXPECT_EQ(countOf(scopeCommands().back()), kScopeSingleLength);

    // Ticks after the stop do nothing.
    sim().clearCommandLog();
    model->timerTick();
    EXPECT_TRUE(scopeCommands().empty());
}

TEST_F(ScopeFixture, ActivationFollowsTheTabAndIsSafeToRepeat) {
    wb.settings.bufferRequest = 0;
    wb.viewState.fitLength = 640;
    model->activateScope(true);
    model->activateScope(true);
    EXPECT_TRUE(model->running());
    EXPECT_EQ(wb.scopeBuffer.recordLength(), 640u);
    EXPECT_EQ(ui.statusTexts.back(), "Scope");
    model->activateScope(false);
    model->activateScope(false);
    EXPECT_FALSE(model->running());
    // The timer is stopped once, only while it ran.
    EXPECT_EQ(std::count(timerCalls.begin(), timerCalls.end(), false), 1);
    EXPECT_EQ(indicatorCalls.back(), false);
}

TEST_F(ScopeFixture, WithoutAControllerNothingStarts) {
    sim().setFault(SimFault::Unplug);
    wb.device->closeLink();
    EXPECT_EQ(model->toggleScope(), kScopeFailed);
    EXPECT_FALSE(model->running());
    EXPECT_EQ(model->singleRecord(), kScopeFailed);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "Hardware not detected!");
    // The tab may still be entered: the first tick fails and stops the run.
    model->activateScope(true);
    model->timerTick();
    EXPECT_FALSE(model->running());
}

TEST_F(ScopeFixture, ListsFollowTheSettings) {
    wb.settings.scopeRate = 0;
    ScopeModel fresh(wb);
    EXPECT_EQ(wb.settings.scopeRate, 300000u);
    // A rate the list lacks (a new settings record holds 1 MHz) becomes the entry shown.
    wb.settings.scopeRate = 1000000;
    ScopeModel first(wb);
    EXPECT_EQ(wb.settings.scopeRate, 300000u);
    EXPECT_EQ(first.lists().clockIndex, 0);
    // A trace opened at such a rate keeps it; the list then shows no entry rather than a
    // wrong one.
    wb.settings.scopeRate = 1000000;
    EXPECT_EQ(first.refreshLists(true).clockIndex, -1);
    EXPECT_EQ(wb.settings.scopeRate, 1000000u);

    wb.settings.scopeRate = 150000;  // nearest entry: 100000
    EXPECT_EQ(model->refreshLists().clockIndex, 1);
    EXPECT_EQ(wb.settings.scopeRate, 100000u);
    model->onClock(-1);
    EXPECT_EQ(wb.settings.scopeRate, 300000u);
    model->onClock(99);
    EXPECT_EQ(wb.viewState.clockIndex, 6u);
    EXPECT_EQ(wb.settings.scopeRate, 2000u);
    EXPECT_EQ(scopeRateText(0), "300.0 kHz");
    EXPECT_EQ(scopeRateText(6), "2.0 kHz");

    CaptureListState s = model->onMode(1);
    EXPECT_EQ(wb.settings.captureMode, 1u);
    EXPECT_TRUE(s.clockEnabled);
    EXPECT_FALSE(s.triggerEnabled);
    s = model->onMode(0);
    EXPECT_TRUE(s.clockEnabled && s.triggerEnabled);
    // A Logic-panel mode has no entry here: shown unselected, and never overwritten by one.
    wb.settings.captureMode = 2;
    s = model->onMode(-1);
    EXPECT_EQ(wb.settings.captureMode, 2u);
    EXPECT_EQ(s.captureMode, -1);
    EXPECT_FALSE(s.clockEnabled || s.triggerEnabled);

    model->onTrigger(2);
    EXPECT_EQ(wb.settings.scopeTrigger, 2u);
    model->onTrigger(-1);
    EXPECT_EQ(wb.settings.scopeTrigger, 2u);
}

TEST_F(ScopeFixture, ReadOutsUseTheScopeBufferAndRate) {
    SampleBuffer& b = wb.scopeBuffer;
    b.setSample(42, 100);
    wb.viewState.cursorPos = 42;
    EXPECT_EQ(model->voltageText(), "2200 mV");
    // The cursor is shared with the logic view and may lie far past this buffer.
    b.setSample(b.capacity() - 1, 7);
    wb.viewState.cursorPos = 65000;
    EXPECT_EQ(model->voltageText(), "154 mV");

    b.setRecordLength(5000);
    wb.viewState.maxStart = 4000;
    EXPECT_EQ(model->goToPosition("999999"), "5000");
    EXPECT_EQ(wb.viewState.cursorPos, 5000u);
    EXPECT_EQ(wb.viewState.viewStart, 4000u);
    EXPECT_EQ(model->goToPosition("1"), "1");
    EXPECT_EQ(wb.viewState.viewStart, 1u);

    wb.settings.scopeRate = 1000000;
    wb.settings.logicRate = 10;
    wb.settings.captureMode = 0;
    wb.viewState.selStart = 100;
    wb.viewState.selEnd = 350;
    EXPECT_EQ(model->measureText(), "250.00 us");
    EXPECT_EQ(model->cycleDisplay(), "Freq");
    EXPECT_EQ(model->measureText(), "4000.00 Hz");
    EXPECT_EQ(model->cycleDisplay(), "Pnt");
    EXPECT_EQ(model->measureText(), "250");
    EXPECT_EQ(model->cycleDisplay(), "Time");
}

TEST_F(ScopeFixture, NewAndInvertCoverTheWholeBuffer) {
    int refreshed = 0;
    model->hooks.refreshView = [&] { ++refreshed; };
    ASSERT_EQ(model->recordScope(500), kScopeOk);
    model->newCapture();
    SampleBuffer& b = wb.scopeBuffer;
    EXPECT_EQ(std::count(b.sampleData(), b.sampleData() + b.capacity(), 0), b.capacity());
    model->invert();
    EXPECT_EQ(std::count(b.sampleData(), b.sampleData() + b.capacity(), 255), b.capacity());
    const auto before = samples(b.capacity());
    model->clipboardCommand();
    EXPECT_EQ(samples(b.capacity()), before);
    EXPECT_EQ(refreshed, 3);
}

TEST_F(ScopeFixture, ScopeFilesRoundTripWithTheirRate) {
    wb.settings.scopeRate = 50000;
    ASSERT_EQ(model->recordScope(700), kScopeOk);
    const auto recorded = samples(700);
    const std::string path = dir.file("trace");  // Save As adds ".rva"
    ui.fileAnswers.push_back(path);
    ASSERT_EQ(model->saveAs(), kScopeOk);
    EXPECT_EQ(wb.files.scopeFileName, path + ".rva");

    model->newCapture();
    wb.settings.scopeRate = 300000;
    wb.logicBuffer.setSample(0, 0x5A);
    ASSERT_EQ(model->openPath(path + ".rva"), kScopeOk);
    EXPECT_EQ(wb.settings.scopeRate, 50000u);
    EXPECT_EQ(model->lists().clockIndex, 2);
    EXPECT_EQ(samples(700), recorded);
    EXPECT_EQ(wb.logicBuffer.getSample(0), 0x5A);

    // Save writes to the current name; a damaged file keeps the capture in memory.
    ASSERT_EQ(model->save(), kScopeOk);
    const std::string bad = dir.file("bad.rva");
    std::FILE* f = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("RVA", f);
    std::fclose(f);
    EXPECT_EQ(model->openPath(bad), kScopeFailed);
    EXPECT_EQ(samples(700), recorded);
}

}  // namespace
}  // namespace zf
