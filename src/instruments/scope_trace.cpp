#include "instruments/scope_trace.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "instruments/scope_model.h"
#include "logic/waveform_renderer.h"
#include "session/workbench.h"

namespace zf {

namespace {

constexpr int kRightMargin = 8;        // the trace area ends 8 pixels before the client's edge
constexpr int kNumberBoxWidth = 24;    // margin volts in x = 4..27, a tick in 27..29
constexpr int kMaxGridSpacing = 1 << 20;
// Columns past the buffer the trace may still walk over (they show the record's padding).
constexpr std::uint64_t kPastEnd = 2;

int traceRow(std::uint8_t v) { return 255 - v; }

}  // namespace

WaveformModel scopeWaveformModel(Workbench& wb) {
    return {wb.platform, ViewOptions(wb.settings, CapturePanel::Scope), wb.scopeBuffer,
            wb.viewState, wb.channels};
}

int scopeToViewX(int x) { return x >= kScopePlotLeft ? x + kScopeShift : x; }

int scopeClientWidth(const WaveformState& st) { return std::max(st.clientWidth - kScopeShift, 0); }

LayoutResult scopeLayout(WaveformState& st, WaveformModel& m, int clientWidth, int clientHeight,
                         int charWidth, int charHeight) {
    const int w = std::clamp(clientWidth, 0, kMaxClientSize - kScopeShift);
    st.fixedRows = true;  // the margin's rows keep their height
    return layout(st, m, w + kScopeShift, clientHeight, charWidth, charHeight);
}

std::uint32_t scopeSampleAt(const ViewState& view, std::uint32_t zoom, int x) {
    return sampleAt(view, zoom, scopeToViewX(std::max(x, kScopePlotLeft)));
}

ViewUpdate scopeLeftButtonDown(WaveformModel& m, WaveformState& st, int x, int y,
                               KeyModifiers mods) {
    if (x >= kScopePlotLeft || x <= kScopeToggleRight)
        return leftButtonDown(m, st, scopeToViewX(x), y, mods);
    // Between the toggles and the plot a single click only takes the focus.
    st.pointerX = x;
    st.pointerY = y;
    st.buttonDown = true;
    ViewUpdate u;
    u.takeFocus = true;
    return u;
}

ViewUpdate scopeLeftButtonUp(WaveformModel& m, WaveformState& st, int x, int y) {
    return leftButtonUp(m, st, scopeToViewX(x), y);
}

ViewUpdate scopeDoubleClick(WaveformModel& m, WaveformState& st, int x, int y) {
    // 16 < x < 30 opens the channel's dialog; the logic view takes any x up to its plot.
    if (x <= 16 || x >= kScopePlotLeft) return {};
    return leftDoubleClick(m, st, x, y);
}

ViewUpdate scopePointerMove(WaveformModel& m, WaveformState& st, int x, int y) {
    return pointerMove(m, st, scopeToViewX(x), y);
}

ViewUpdate scopeWheel(WaveformModel& m, WaveformState& st, int deltaX, int deltaY, int x,
                      KeyModifiers mods) {
    return onWheel(m, st, deltaX, deltaY, scopeToViewX(x), mods);
}

std::vector<ContextMenuItem> scopeContextMenuRequest(WaveformModel& m, WaveformState& st, int x,
                                                     int y) {
    if (x <= kScopePlotLeft) {
        st.contextChannel = 0;
        return {};
    }
    return contextMenuRequest(m, st, scopeToViewX(x), y);
}

int scopeTrackX(const WaveformState& st) {
    if (!st.trackShown) return -1;
    const int x = st.trackX >= kPlotLeft ? st.trackX - kScopeShift : st.trackX;
    return x >= 0 ? x : -1;
}

int scopeGridSpacing(const ViewOptions& options) {
    if (options.gridPoints() == 0) return 32;
    const std::uint64_t product = std::uint64_t{options.gridPoints()} * currentZoom(options);
    if (product < 512) return 4;
    return static_cast<int>(std::min<std::uint64_t>(product / 128, kMaxGridSpacing));
}

std::uint8_t scopeTraceSample(const SampleBuffer& buffer, std::uint64_t p) {
    if (!buffer.hasStorage() || buffer.capacity() == 0) return 0;
    if (p >= buffer.areaSize()) p = buffer.capacity() - 1;
    return buffer.getSample(static_cast<std::size_t>(p));
}

namespace {

// What one drawing of the trace works from.
struct ScopeFrame {
    const ViewOptions& opt;
    const SampleBuffer& buf;
    const ViewState& view;
    std::uint32_t zoom = 0;
    int width = 0;            // the canvas's
    int client = 0;           // the scope's client width
    int s = 0;                // where the trace area ends
    std::uint64_t first = 0;  // the first sample in view
    std::uint64_t k = 0;      // samples in view
    int cw = 1;
};

// Background, selection and grid.
void paintScopeBack(Canvas& canvas, const ScopeFrame& f, const WaveformState& st) {
    const ViewOptions& opt = f.opt;
    canvas.fillRect(0, 0, f.width, canvas.height(), opt.color(kBackgroundColor));
    const PixelSpan sel = selectionSpan(st, f.view, f.zoom);
    if (sel.x1 > sel.x0)
        canvas.fillRect(sel.x0 - kScopeShift, 0, sel.x1 - sel.x0, kScopeTraceRows,
                        opt.color(kSelectionColor));
    if (!opt.gridShow()) return;
    const Color gridColor = opt.color(kGridColor);
    const int g = scopeGridSpacing(opt);
    canvas.fillRect(kScopePlotLeft, 0, 1, kScopeTraceRows, gridColor);
    const auto offset = static_cast<int>((f.first * f.zoom / 128) % static_cast<unsigned>(g));
    for (std::int64_t x = kScopePlotLeft + g - offset; x < f.s; x += g)
        canvas.fillRect(static_cast<int>(x), 0, 1, kScopeTraceRows, gridColor);
    for (int y = 0; y < kScopeTraceRows; y += 32)
        canvas.fillRect(kScopePlotLeft - 1, y, f.s - 31, 1, gridColor);
}

// Several samples a column: a line through the columns' averages.
void traceAverages(Canvas& canvas, const ScopeFrame& f, std::uint64_t stopAt, Color wave) {
    const std::uint32_t per = 128 / f.zoom;
    int px = kScopePlotLeft;
    int py = traceRow(scopeTraceSample(f.buf, f.first));
    for (std::int64_t col = 0;; ++col) {
        const std::uint64_t o = f.first + static_cast<std::uint64_t>(col) * 128 / f.zoom;
        if (o > stopAt) break;
        std::uint32_t sum = 0;
        for (std::uint32_t i = 0; i <= per; ++i)
            sum += static_cast<std::uint32_t>(traceRow(scopeTraceSample(f.buf, o + i)));
        const int x = kScopePlotLeft + static_cast<int>(col);
        const int y = static_cast<int>(sum / (per + 1));
        canvas.line(px, py, x, y, wave);
        px = x;
        py = y;
        if (o >= f.buf.recordLength() || col + 1 >= f.s - kScopePlotLeft) break;
    }
}

// A column or more a sample: a line from each sample to the next.
void traceSamples(Canvas& canvas, const ScopeFrame& f, std::uint64_t stopAt, Color wave) {
    for (std::uint64_t j = 0;; ++j) {
        const std::uint64_t p = f.first + j;
        if (p > stopAt) break;
        // Sample j starts at j x zoom / 128, which need not be a whole multiple.
        const int x = kScopePlotLeft + static_cast<int>(j * f.zoom / 128);
        const int x2 = kScopePlotLeft + static_cast<int>((j + 1) * f.zoom / 128);
        canvas.line(x, traceRow(scopeTraceSample(f.buf, p)), x2,
                    traceRow(scopeTraceSample(f.buf, p + 1)), wave);
        if (p >= f.buf.recordLength() || j + 1 >= f.k) break;
    }
}

void paintScopeTrace(Canvas& canvas, const ScopeFrame& f) {
    if (f.s - kScopePlotLeft <= 4 || !f.buf.hasStorage() || f.buf.capacity() == 0) return;
    const Color wave = f.opt.color(kWaveColor);
    const std::uint64_t stopAt =
        std::max<std::uint64_t>(f.buf.capacity(), kBufferCapacity) + kPastEnd;
    if (f.zoom < kZoomOne)
        traceAverages(canvas, f, stopAt, wave);
    else
        traceSamples(canvas, f, stopAt, wave);
}

// The time scale (whatever the capture mode) and the volts down the left margin.
void paintScopeScales(Canvas& canvas, const ScopeFrame& f) {
    const Color textColor = readableOn(kTimeScaleColor, f.opt.color(kBackgroundColor));
    const int right = std::min(f.client - 2, f.width);
    for (const AxisLabel& l :
         timeAxisLabels(f.first, f.zoom, f.opt.sampleRate(), kScopePlotLeft, right, f.cw)) {
        canvas.text(l.x, kScopeTimeScaleTop, right - l.x, kScopeTimeScaleHeight, l.text, textColor,
                    CanvasFont::Small, std::nullopt);
        canvas.fillRect(l.x, kScopeTraceRows, 1, 3, textColor);
    }
    // A sample v is v x 22 mV at row 255 - v: a label at every whole volt.
    const int perCount = static_cast<int>(kScopeMillivoltsPerCount);
    for (int volts = 0; volts * 1000 <= 255 * perCount; ++volts) {
        const int row = 255 - (volts * 1000 + perCount / 2) / perCount;
        const int y = std::clamp(row - 6, 0, kScopeTraceRows - 12);  // centred on its row
        canvas.text(4, y, kNumberBoxWidth, 12, formatText("%d V", volts), textColor,
                    CanvasFont::Small, std::nullopt);
        canvas.fillRect(kScopePlotLeft - 3, row, 3, 1, textColor);
    }
}

// Markers ('|') as lines over the trace, texts in a row below the time scale.
void paintScopeRemarks(Canvas& canvas, const ScopeFrame& f) {
    const SampleBuffer& buf = f.buf;
    const int top =
        f.opt.timeScale() ? kScopeTimeScaleTop + kScopeTimeScaleHeight + 1 : kScopeTraceRows + 3;
    const Color marker = f.opt.color(kGridColor) ^ kRemarkMarkerXor;
    const std::uint64_t end =
        std::min<std::uint64_t>(f.first + f.k, std::uint64_t{buf.capacity()} + 1);
    const std::uint8_t* area = buf.remarkData();
    std::uint64_t freeFrom = 0;  // the previous text covers positions before this
    for (std::uint64_t p = f.first; p < end; ++p) {
        if (area[p] == 0 || (p < freeFrom && area[p] != '|')) continue;
        const char* text = reinterpret_cast<const char*>(area + p);
        const std::int64_t x = pixelOf(f.view, f.zoom, static_cast<std::int64_t>(p)) - kScopeShift;
        if (x >= f.width) break;
        if (text[0] == '|') {
            canvas.fillRect(static_cast<int>(x), 0, 1, kScopeTraceRows + 1, marker);
        } else {
            const std::size_t len = strnlen(text, buf.areaSize() - p);
            const auto w = static_cast<int>(std::min<std::size_t>(len, 1 << 16)) * (f.cw + 2);
            canvas.text(static_cast<int>(x), top, w, kScopeRemarkHeight,
                        std::string_view(text, len), kRemarkTextColor, CanvasFont::Small,
                        std::nullopt);
            freeFrom = p + len;
        }
    }
}

}  // namespace

void renderScope(Canvas& canvas, const WaveformModel& m, const WaveformState& st) {
    const ViewOptions& opt = m.options;
    if (opt.zoom() == 0) return;  // nothing to scale the trace by
    canvas.setClip(0, canvas.width());
    ScopeFrame f{opt, m.buffer, m.view};
    f.zoom = currentZoom(opt);
    f.width = canvas.width();
    f.client = scopeClientWidth(st);
    f.s = f.client - kRightMargin;
    f.first = m.view.viewStart;
    f.k = st.visibleSamples;
    f.cw = std::max(st.charWidth, 1);

    paintScopeBack(canvas, f, st);
    paintScopeTrace(canvas, f);
    if (opt.timeScale()) paintScopeScales(canvas, f);
    if (opt.showRemarks() && m.buffer.hasStorage()) paintScopeRemarks(canvas, f);
    const int track = scopeTrackX(st);
    if (track >= 0 && track < f.width)
        canvas.invertLine(track, 0, canvas.height(), opt.color(kCursorColor) ^ 0xFFFFFFu);
}

}  // namespace zf
