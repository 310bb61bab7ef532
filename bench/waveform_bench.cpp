// Waveform view: a full redraw of a dense 8-channel capture into a 1920-pixel-wide image, at the
// smallest and the largest zoom, the same on a 3840-pixel-wide view (the goal is 4 ms a frame),
// and the cost of a repaint request when nothing changed.
#include <benchmark/benchmark.h>

#include <cstdint>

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
    SampleBuffer buffer{platform, settings};
    ViewState view;
    ChannelDescriptors channels{};
    WaveformModel model{platform, settings, buffer, view, channels};
    WaveformState st;
    int width;
    ImageCanvas canvas;
    WaveformRenderer renderer;

    explicit View(std::uint32_t zoom, int clientWidth = kClientWidth)
        : width(clientWidth), canvas(clientWidth, kClientHeight - 2 * kImageTop) {
        makeNewSettings(settings);
        settings.activeMode = 2;
        settings.timeScale = 1;
        settings.showRemarks = 1;
        settings.zoom = zoom;
        buffer.create(kSamples);
        resetChannels(channels);
        // Every channel busy: channel c toggles about every 2^c samples, with some jitter.
        std::uint32_t x = 12345;
        std::uint8_t v = 0;
        for (std::uint32_t i = 0; i < kSamples; ++i) {
            x = x * 1103515245u + 12345u;
            for (unsigned c = 0; c < 8; ++c)
                if (((x >> (8 + c)) & ((1u << c) - 1)) == 0)
                    v ^= static_cast<std::uint8_t>(1u << c);
            buffer.setSample(i, v);
        }
        buffer.recordLength = kSamples;
        for (std::uint32_t p = 100; p < kSamples; p += 997) buffer.formatRemark(p, "R%u", p);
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

void BM_RenderUnchanged(benchmark::State& state) {
    View v(static_cast<std::uint32_t>(state.range(0)));
    v.renderer.paintAll(v.canvas, v.model, v.st);
    for (auto _ : state) benchmark::DoNotOptimize(v.renderer.render(v.canvas, v.model, v.st));
}
BENCHMARK(BM_RenderUnchanged)->Arg(1)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zf
