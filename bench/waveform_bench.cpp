// Waveform view: a full redraw of a dense 8-channel capture into a 1920-pixel-wide image, at the
// smallest and the largest zoom, the same on a 3840-pixel-wide view (the goal is 4 ms a frame),
// and the cost of a repaint request when nothing changed. A 10 M-sample imported capture on the
// 3840-pixel view, whole and zoomed in part way (the goal is 8 ms a frame), and the cost of a
// frame that only moves the cursor over it.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "config/settings.h"
#include "logic/image_canvas.h"
#include "logic/waveform_renderer.h"
#include "support/recorder_platform.h"

namespace zf {
namespace {

constexpr std::uint32_t kSamples = 32768;
constexpr int kClientWidth = 1920;
constexpr int kClientHeight = 300;

struct View {
    RecorderPlatform platform;
    SettingsRecord settings{};
    SampleBuffer buffer;
    ViewState view;
    ChannelDescriptors channels{};
    WaveformModel model{platform, ViewOptions(settings), buffer, view, channels};
    WaveformState st;
    int width;
    ImageCanvas canvas;
    WaveformRenderer renderer;

    // zoom: the stored field's units; fineZoom (when not 0) the view's own finer units.
    explicit View(std::uint32_t zoom, int clientWidth = kClientWidth,
                  std::uint32_t samples = kSamples, std::uint32_t fineZoom = 0)
        : width(clientWidth), canvas(clientWidth, kClientHeight - 2 * kImageTop) {
        makeNewSettings(settings);
        settings.activeMode = 2;
        settings.timeScale = 1;
        settings.showRemarks = 1;
        buffer.setKeepRemarks(true);
        settings.zoom = zoom;
        if (fineZoom != 0) setViewZoom(model.options, view, ViewZoom{fineZoom});
        buffer.create(samples);
        resetChannels(channels);
        // Every channel busy: channel c toggles about every 2^c samples, with some jitter.
        std::uint32_t x = 12345;
        std::uint8_t v = 0;
        for (std::uint32_t i = 0; i < samples; ++i) {
            x = x * 1103515245u + 12345u;
            for (unsigned c = 0; c < 8; ++c)
                if (((x >> (8 + c)) & ((1u << c) - 1)) == 0)
                    v ^= static_cast<std::uint8_t>(1u << c);
            buffer.setSample(i, v);
        }
        buffer.setRecordLength(samples);
        for (std::uint32_t p = 100; p < samples; p += 997) buffer.formatRemark(p, "R%u", p);
        layout(st, model, width, kClientHeight);
        // The cursor, a selection and a trigger mark, as a user has them.
        view.cursorPos = 12000;
        setSelection(model, 9000, 15000);
        view.triggerPos = 0;
    }
};

void BM_FullRedraw(benchmark::State& state) {
    View v(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        v.renderer.paintAll(v.canvas, v.model, v.st);
        benchmark::DoNotOptimize(v.canvas.bits());
    }
    state.counters["samples"] = v.st.visibleSamples;
}
BENCHMARK(BM_FullRedraw)->Arg(1)->Arg(1024)->Unit(benchmark::kMicrosecond);

// A 3840-pixel view: the whole record across it (fit), one pixel per sample, and the finest
// zoom.
void BM_FullRedraw3840(benchmark::State& state) {
    View v(static_cast<std::uint32_t>(state.range(0)), 3840);
    for (auto _ : state) {
        v.renderer.paintAll(v.canvas, v.model, v.st);
        benchmark::DoNotOptimize(v.canvas.bits());
    }
    state.counters["samples"] = v.st.visibleSamples;
}
BENCHMARK(BM_FullRedraw3840)
    ->Arg(fitZoom(3840 - kPlotWidthMargin, kSamples))
    ->Arg(kZoomOne)
    ->Arg(kMaxZoom)
    ->Unit(benchmark::kMicrosecond);

// 10 M samples at 3840 pixels: the whole record (about 2700 samples a pixel), 128 samples a
// pixel and one sample a pixel, with the view somewhere in the middle. Args: the view's zoom in
// its fine units.
constexpr std::uint32_t kLongSamples = 10'000'000;

View& longView(std::uint32_t fine) {
    static View v(1, 3840, kLongSamples, fine);
    setViewZoom(v.model.options, v.view, ViewZoom{fine});
    v.view.viewStart =
        fine == fitViewZoom(3840 - kPlotWidthMargin, kLongSamples).fine ? 0 : kLongSamples / 2;
    layout(v.st, v.model, 3840, kClientHeight);
    v.view.cursorPos = v.view.viewStart + v.st.visibleSamples / 3;
    return v;
}

void BM_FullRedraw10M(benchmark::State& state) {
    View& v = longView(static_cast<std::uint32_t>(state.range(0)));
    v.renderer.paintAll(v.canvas, v.model, v.st);  // the summaries are built once per load
    for (auto _ : state) {
        v.renderer.paintAll(v.canvas, v.model, v.st);
        benchmark::DoNotOptimize(v.canvas.bits());
    }
    state.counters["samples"] = v.st.visibleSamples;
}
BENCHMARK(BM_FullRedraw10M)
    ->Arg(fitViewZoom(3840 - kPlotWidthMargin, kLongSamples).fine)
    ->Arg(ViewZoom::stored(kMinZoom).fine)
    ->Arg(ViewZoom::stored(kZoomOne).fine)
    ->Unit(benchmark::kMicrosecond);

// A frame that moves the cursor over the whole 10 M-sample record: redraws a few columns and
// must not copy or compare the samples in view.
void BM_CursorMove10M(benchmark::State& state) {
    View& v = longView(fitViewZoom(3840 - kPlotWidthMargin, kLongSamples).fine);
    v.renderer.paintAll(v.canvas, v.model, v.st);
    std::uint32_t step = 0;
    for (auto _ : state) {
        v.view.cursorPos = (v.view.cursorPos + 997 * ++step) % kLongSamples;
        benchmark::DoNotOptimize(v.renderer.render(v.canvas, v.model, v.st));
    }
}
BENCHMARK(BM_CursorMove10M)->Unit(benchmark::kMicrosecond);

// Building the summaries of a 10 M-sample capture (once per load or edit).
void BM_Summary10M(benchmark::State& state) {
    View& v = longView(fitViewZoom(3840 - kPlotWidthMargin, kLongSamples).fine);
    for (auto _ : state) {
        v.renderer.contentChanged();
        v.renderer.paintAll(v.canvas, v.model, v.st);
        benchmark::DoNotOptimize(v.canvas.bits());
    }
}
BENCHMARK(BM_Summary10M)->Unit(benchmark::kMillisecond);

void BM_RenderUnchanged(benchmark::State& state) {
    View v(static_cast<std::uint32_t>(state.range(0)));
    v.renderer.paintAll(v.canvas, v.model, v.st);
    for (auto _ : state) benchmark::DoNotOptimize(v.renderer.render(v.canvas, v.model, v.st));
}
BENCHMARK(BM_RenderUnchanged)->Arg(1)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zf
