// The scope view: its geometry and margin clicks over the logic view's machinery, and the trace
// as drawn on an image canvas.
#include "instruments/scope_trace.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "logic/image_canvas.h"
#include "support/image_digest.h"
#include "support/recorder_platform.h"

namespace zf {
namespace {

constexpr Color kWave = 0x0000FF;
constexpr Color kBack = 0x000000;

struct TraceFixture : ::testing::Test {
    RecorderPlatform ui;
    SettingsRecord settings{};
    SampleBuffer buffer;
    ViewState view;
    ChannelDescriptors channels{};
    WaveformModel model{ui, ViewOptions(settings, CapturePanel::Scope), buffer, view, channels};
    WaveformState st;

    void SetUp() override {
        buffer.create(kBufferCapacity);
        settings.zoom = 128;
        settings.channelCount = 8;
        settings.activeMode = 3;
        settings.scopeRate = 100000;
        settings.colors[kWaveColor] = kWave;
        settings.colors[kBackgroundColor] = kBack;
        for (auto& c : channels) c.enabled = 1;
    }
    void fill(std::uint32_t length, std::uint8_t (*f)(std::uint32_t)) {
        for (std::uint32_t p = 0; p < buffer.capacity(); ++p) buffer.setSample(p, f(p));
        buffer.setRecordLength(length);
    }
    ImageCanvas draw() {
        scopeLayout(st, model, 838, 300);
        ImageCanvas c(838, kScopeImageRows);
        renderScope(c, model, st);
        return c;
    }
};

TEST_F(TraceFixture, GeometryHasAThirtyPixelMargin) {
    scopeLayout(st, model, 838, 300);
    EXPECT_EQ(st.visibleSamples, 800u);
    EXPECT_EQ(view.fitLength, 800u);
    EXPECT_EQ(scopeClientWidth(st), 838);
    view.viewStart = 0;
    EXPECT_EQ(scopeSampleAt(view, 128, 30), 0u);
    EXPECT_EQ(scopeSampleAt(view, 128, 130), 100u);
    EXPECT_EQ(scopeSampleAt(view, 256, 130), 50u);
    EXPECT_EQ(scopeSampleAt(view, 128, 5), 0u);
}

TEST_F(TraceFixture, MarginClicksToggleFocusOrOpenTheDialog) {
    fill(1000, [](std::uint32_t) -> std::uint8_t { return 0; });
    scopeLayout(st, model, 838, 300);
    ViewUpdate u = scopeLeftButtonDown(model, st, 10, 10, {});
    EXPECT_EQ(channels[0].viewMark, 1u);
    scopeLeftButtonUp(model, st, 10, 10);
    u = scopeLeftButtonDown(model, st, 20, 40, {});
    EXPECT_TRUE(u.takeFocus);
    EXPECT_EQ(u.command, ViewCommand::None);
    EXPECT_EQ(channels[1].viewMark, 0u);
    scopeLeftButtonUp(model, st, 20, 40);
    u = scopeDoubleClick(model, st, 20, 40);
    EXPECT_EQ(u.command, ViewCommand::OpenChannelDialog);
    EXPECT_EQ(u.channel, 1u);
    EXPECT_EQ(scopeDoubleClick(model, st, 40, 40).command, ViewCommand::None);

    u = scopeLeftButtonDown(model, st, 70, 10, {});
    EXPECT_EQ(view.cursorPos, 40u);
    EXPECT_EQ(scopeTrackX(st), 70);
    EXPECT_TRUE(scopeContextMenuRequest(model, st, 30, 10).empty());
    EXPECT_FALSE(scopeContextMenuRequest(model, st, 31, 10).empty());
}

TEST_F(TraceFixture, OneSamplePerPixelDrawsEachValueAtItsRow) {
    fill(1000, [](std::uint32_t) -> std::uint8_t { return 100; });
    const ImageCanvas c = draw();
    EXPECT_EQ(c.pixel(40, 155), kWave);
    EXPECT_EQ(c.pixel(40, 154), kBack);
    EXPECT_EQ(c.pixel(40, 156), kBack);
}

TEST_F(TraceFixture, ZoomThirtyTwoAveragesFiveSamplesPerColumn) {
    // Every fourth sample is 255: a column's five samples hold two of them (rows 0 and 0) and
    // three zeros (rows 255): (0 + 0 + 3 x 255) / 5 = 153. Four samples would give 191.
    settings.zoom = 32;
    fill(kBufferCapacity, [](std::uint32_t p) -> std::uint8_t { return p % 4 == 0 ? 255 : 0; });
    const ImageCanvas c = draw();
    for (int x : {40, 200, 700}) {
        EXPECT_EQ(c.pixel(x, 153), kWave) << x;
        EXPECT_EQ(c.pixel(x, 191), kBack) << x;
    }
}

TEST_F(TraceFixture, TheTraceStopsAtTheRecordAndNeverReadsPastTheBuffer) {
    fill(100, [](std::uint32_t p) -> std::uint8_t { return p < 100 ? 200 : 10; });
    buffer.setSample(100, 200);
    buffer.setSample(101, 200);
    ImageCanvas c = draw();
    EXPECT_EQ(c.pixel(30 + 50, 55), kWave);
    EXPECT_EQ(c.pixel(30 + 300, 55), kBack);
    EXPECT_EQ(c.pixel(30 + 300, 245), kBack);

    // A start far past the buffer (the logic view shares it) and a record claiming more than
    // the buffer holds: drawn without reading outside the storage.
    for (std::uint32_t zoom : {1u, 32u, 128u, 1024u}) {
        settings.zoom = zoom;
        buffer.setRecordLength(0xFFFFFFFFu);
        view.viewStart = 65000;
        ImageCanvas big(838, kScopeImageRows);
        st.clientWidth = 838 + kScopeShift;
        renderScope(big, model, st);
    }
}

// Remarks over a trace: markers and texts spread over the record, one text before the view's
// start, and a crowd where a marker falls inside a text and a text inside another.
void addRemarks(SampleBuffer& buffer, std::uint32_t record, std::uint32_t viewStart) {
    buffer.setKeepRemarks(true);
    const char* const texts[] = {"|", "ACK 0x5A", "START"};
    int k = 0;
    for (std::uint32_t p = 5; p < record; p += record / 17 + 1) buffer.setRemark(p, texts[k++ % 3]);
    if (viewStart >= 3) buffer.setRemark(viewStart - 3, "EARLY");
    const std::uint32_t q = viewStart + 50;
    buffer.setRemark(q, "DATA 0x3C");
    buffer.setRemark(q + 4, "|");  // "DATA|", a marker at its end, then "x3C"
    buffer.setRemark(q + 7, "Q");  // "xQ": the 'Q' is inside it
}

// Whole pictures of a few busy traces, kept as digests (see support/image_digest.h): first
// without remarks, then with them shown.
TEST_F(TraceFixture, BusyTracesDrawAsBefore) {
    struct Scene {
        const char* what;
        std::uint32_t zoom, record, viewStart, gridPoints;
        bool timeScale;
        std::uint64_t picture;
        std::uint64_t withRemarks;
    };
    const Scene scenes[] = {
        {"two pixels a sample, scales and marks", 256, 3000, 40, 0, true, 0x8441b438095c9136ull,
         0xd4b5e7218d4ec516ull},
        {"four samples a column, the record ends in view", 32, 2000, 0, 5, false,
         0x31604594dbf12cdcull, 0x29eae65578844621ull},
        {"eight pixels a sample, scrolled", 1024, 30000, 20000, 3, true, 0x7e0f2e22195c0351ull,
         0x154a091d70472af1ull},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.what);
        buffer.create(kBufferCapacity);  // no remarks from the scene before
        settings.showRemarks = 0;
        settings.zoom = s.zoom;
        settings.gridShow = 1;
        settings.gridPoints = s.gridPoints;
        settings.timeScale = s.timeScale;
        // A slow wave with a fast ripple and a few spikes.
        fill(s.record, [](std::uint32_t p) -> std::uint8_t {
            const std::uint32_t tri = p / 3 % 200;
            const std::uint32_t ripple = p % 7 * 4;
            return static_cast<std::uint8_t>(p % 613 == 0 ? 255
                                                          : (tri < 100 ? tri : 200 - tri) + ripple);
        });
        scopeLayout(st, model, 838, 300);
        view.viewStart = s.viewStart;
        setSelection(model, s.viewStart + 30, s.viewStart + 90);
        showTrack(st, 300);
        ImageCanvas c(838, kScopeImageRows);
        c.recordTexts = true;
        renderScope(c, model, st);
        EXPECT_EQ(test::imageDigest(c), s.picture) << std::hex << test::imageDigest(c);

        addRemarks(buffer, s.record, s.viewStart);
        settings.showRemarks = 1;
        ImageCanvas r(838, kScopeImageRows);
        r.recordTexts = true;
        renderScope(r, model, st);
        EXPECT_EQ(test::imageDigest(r), s.withRemarks) << std::hex << test::imageDigest(r);
        EXPECT_GE(r.texts.size(), c.texts.size() + 3);  // the remark texts were drawn
    }
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// The frequency key measures at the scope's rate, whether the view's key handler or the panel's
// key hook sees it first (the scope view's options are bound to the Scope panel).
TEST_F(TraceFixture, FrequencyKeyUsesTheScopeRate) {
    fill(1000, [](std::uint32_t p) -> std::uint8_t { return (p / 10) % 2 ? 1 : 0; });
    settings.logicRate = 1000000;
    settings.scopeRate = 100000;
    scopeLayout(st, model, 838, 300);
    st.hasFocus = true;
    using KeyFn = ViewUpdate (*)(WaveformModel&, WaveformState&, ViewKey, KeyModifiers);
    for (KeyFn key : {KeyFn{onKeyDown}, KeyFn{handleKey}}) {
        view.clearSelection();
        ui.statusTexts.clear();
        scopePointerMove(model, st, 200, kImageTop + kRowHeight / 2);
        key(model, st, ViewKey::F, {});
        ASSERT_FALSE(ui.statusTexts.empty());
        EXPECT_NE(ui.statusTexts.back().find("Freqency 5000.00 Hz"), std::string::npos)
            << ui.statusTexts.back();
        EXPECT_EQ(settings.logicRate, 1000000u);  // the logic rate is left as it was
    }
}

}  // namespace
}  // namespace zf
