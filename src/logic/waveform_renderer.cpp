#include "logic/waveform_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "base/format.h"

namespace zf {

namespace {

constexpr std::uint32_t kModeDelta = 2;
constexpr std::uint32_t kModeExtClock = 3;
constexpr int kTimeScaleHeight = 14;
constexpr int kRemarkRowHeight = 16;
constexpr int kMaxGridSpacing = 1 << 20;
// Views over more samples than this are not compared sample by sample between frames (that
// would cost as much as drawing them): they are redrawn whole when the buffer's change count
// moved.
constexpr std::uint32_t kCompareLimit = 1u << 17;
// Whether the view shows more of the buffer than is compared between frames.
bool longView(const WaveformModel& m, const WaveformState& st) {
    const std::uint32_t cap = m.buffer.capacity();
    return std::min<std::uint64_t>(st.visibleSamples, cap - std::min(m.view.viewStart, cap)) >
           kCompareLimit;
}

// Columns over at least this many samples fold from the summary.
constexpr std::uint32_t kSummaryFrom = 4 * SampleSummary::kBlock;

// OR and AND of the sample bytes [s, s + count), positions past the buffer reading its last
// sample. Bit c of (or ^ and) tells whether channel c changes there, bit c of and its level
// when it does not. Long stretches fold from the summary when there is one.
void foldSamples(const SampleBuffer& buf, const SampleSummary* summary, std::uint32_t s,
                 std::uint32_t count, std::uint8_t& orv, std::uint8_t& andv) {
    const std::uint8_t last = buf.getSample(buf.capacity() - 1);
    orv = 0;
    andv = 0xFF;
    const std::uint64_t end = std::uint64_t{s} + count;
    if (end > buf.capacity()) {
        orv = last;
        andv = last;
    }
    if (s >= buf.capacity()) return;
    const auto e = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, buf.capacity()));
    std::uint8_t o = 0;
    std::uint8_t a = 0xFF;
    if (summary && e - s >= kSummaryFrom)
        summary->fold(buf.sampleData(), s, e, o, a);
    else
        foldBytes(buf.sampleData() + s, e - s, o, a);
    orv = static_cast<std::uint8_t>(orv | o);
    andv = static_cast<std::uint8_t>(andv & a);
}

// Horizontal stretches of one level merged per channel, so a flat trace costs one call.
struct Run {
    int x0 = 0;
    int x1 = 0;  // exclusive; x0 == x1 means none
    int y = 0;
};

void flush(Canvas& c, Run& r, Color color) {
    if (r.x1 > r.x0) c.fillRect(r.x0, r.y, r.x1 - r.x0, 1, color);
    r.x0 = r.x1 = 0;
}

void extend(Canvas& c, Run& r, int x0, int x1, int y, Color color) {
    if (r.x1 > r.x0 && r.x1 == x0 && r.y == y) {
        r.x1 = x1;
        return;
    }
    flush(c, r, color);
    r = {x0, x1, y};
}

// High level 3 pixels below the row's top, low level 3 above its bottom.
int levelY(const WaveformState& st, int row, int level) {
    return level ? rowTop(st, row) + kHighLevelY : rowTop(st, row) + rowHeight(st, row) - 3;
}
int edgeTop(const WaveformState& st, int row) { return rowTop(st, row) + kHighLevelY; }
int edgeHeight(const WaveformState& st, int row) { return std::max(rowHeight(st, row) - 5, 1); }

int luminance(Color c) {
    const int r = static_cast<int>(c & 0xFF);
    const int g = static_cast<int>(c >> 8 & 0xFF);
    const int b = static_cast<int>(c >> 16 & 0xFF);
    return (299 * r + 587 * g + 114 * b) / 1000;
}

// Pixels a mark's label may cover on either side of its line.
int markLabelWidth(int charWidth) { return kMarkLabelChars * std::max(charWidth, 1) + 4; }

}  // namespace

std::string channelLabel(const WaveformModel& m, int channel) {
    if (channel < 0 || channel >= static_cast<int>(kChannelCount)) return {};
    return formatText("%2u : %s", static_cast<unsigned>(channel + 1),
                      m.channels[static_cast<std::size_t>(channel)].name.c_str());
}

Color readableOn(Color color, Color background) {
    constexpr int kMinDifference = 100;
    const int lb = luminance(background);
    const bool light = lb >= 128;
    for (int step = 0; step <= 4; ++step) {
        // Mix towards black on a light background, towards white on a dark one.
        Color out = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
            const int v = static_cast<int>(color >> sh & 0xFF);
            const int target = light ? 0 : 255;
            const int mixed = v + (target - v) * step / 4;
            out |= static_cast<Color>(mixed) << sh;
        }
        if (std::abs(luminance(out) - lb) >= kMinDifference || step == 4) return out;
    }
    return color;
}

std::vector<AxisLabel> timeAxisLabels(std::uint32_t viewStart, std::uint32_t zoom,
                                      std::uint32_t rate, int left, int right, int charWidth) {
    return timeAxisLabels(viewStart, ViewZoom::stored(zoom), rate, left, right, charWidth);
}

std::vector<AxisLabel> timeAxisLabels(std::uint32_t viewStart, ViewZoom zoom, std::uint32_t rate,
                                      int left, int right, int charWidth) {
    std::vector<AxisLabel> out;
    zoom.fine = std::max(zoom.fine, 1u);
    if (rate == 0 || right <= left) return out;
    const int cw = std::max(charWidth, 1);
    struct Unit {
        const char* name;
        long double scale;
    };
    static constexpr Unit kUnits[] = {{"ns", 1e9L}, {"\u00b5s", 1e6L}, {"ms", 1e3L}, {"s", 1.0L}};
    const long double secondsPerPixel = static_cast<long double>(kFinePixel) / zoom.fine / rate;
    const long double startSeconds = static_cast<long double>(viewStart) / rate;
    const long double visibleSeconds = (right - left) * secondsPerPixel;
    // Steps of 1, 2 and 5 from 1 ns up; the first whose labels do not touch.
    for (int decade = -9; decade <= 12; ++decade) {
        for (int mantissa : {1, 2, 5}) {
            const long double step = mantissa * std::pow(10.0L, decade);
            const Unit& unit = step < 1e-6L ? kUnits[0]
                               : step < 1e-3L ? kUnits[1]
                               : step < 1.0L  ? kUnits[2]
                                              : kUnits[3];
            const long double stepUnits = std::round(step * unit.scale);
            const long double stepPixels = step / secondsPerPixel;
            // The widest label is the last one in view.
            const long double lastUnits =
                std::ceil((startSeconds + visibleSeconds) / step) * stepUnits;
            const std::string widest = formatText("%.0Lf %s", lastUnits, unit.name);
            const int chars = static_cast<int>(widest.size()) - (unit.scale == 1e6L ? 1 : 0);
            if (stepPixels < (chars + 2) * cw) continue;
            const int width = chars * cw;
            // The first label at or after the view's start.
            auto k = static_cast<std::uint64_t>(std::ceil(startSeconds / step - 1e-9L));
            for (;; ++k) {
                const long double x = left + (k * step - startSeconds) / secondsPerPixel;
                if (x + width > right) break;
                const long double units = k * stepUnits;
                out.push_back({static_cast<int>(std::lround(x)),
                               k == 0 ? std::string("0")
                                      : formatText("%.0Lf %s", units, unit.name)});
            }
            return out;
        }
    }
    return out;
}

int gridSpacing(const ViewOptions& options) {
    const std::uint64_t zoom = currentZoom(options);
    std::uint64_t g = 0;
    if (options.gridPoints() == 0)
        g = std::max<std::uint64_t>(zoom * 10 / 128, 20);
    else
        g = std::max<std::uint64_t>(std::uint64_t{options.gridPoints()} * zoom / 128, 4);
    return static_cast<int>(std::min<std::uint64_t>(g, kMaxGridSpacing));
}

// ---------------------------------------------------------------------------------------------
// Change tracking

WaveformRenderer::ViewKey WaveformRenderer::keyOf(const Canvas& canvas, const WaveformModel& m,
                                                  const WaveformState& st) {
    ViewKey k;
    k.canvasWidth = canvas.width();
    k.canvasHeight = canvas.height();
    k.clientWidth = st.clientWidth;
    k.clientHeight = st.clientHeight;
    k.charWidth = st.charWidth;
    k.zoom = m.zoom().fine;
    k.viewStart = m.view.viewStart;
    k.visibleSamples = st.visibleSamples;
    k.plotWidth = st.plotWidth;
    const ViewOptions& o = m.options;
    k.channelCount = usedChannelCount(o);
    k.gridShow = o.gridShow();
    k.gridPoints = o.gridPoints();
    k.timeScale = o.timeScale();
    k.captureMode = o.captureMode();
    k.showRemarks = o.showRemarks();
    k.sampleRate = o.sampleRate();
    for (std::size_t i = 0; i < k.colors.size(); ++i)
        k.colors[i] = o.color(static_cast<ColorIndex>(i));
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        k.names[i] = m.channels[i].name;
        k.enabled[i] = m.channels[i].enabled;
        k.marks[i] = m.channels[i].viewMark;
    }
    k.samples = m.buffer.sampleData();
    k.capacity = m.buffer.capacity();
    k.recordEnd = m.buffer.recordLength();
    k.rowTops = st.rowTops;
    k.rowsBand = st.rowsBand;
    k.triggerPos = m.view.triggerPos;
    return k;
}

std::int64_t WaveformRenderer::cursorLine(const WaveformModel& m, const WaveformState& st) {
    return st.trackShown ? -1 : static_cast<std::int64_t>(m.view.cursorPos);
}

void WaveformRenderer::copySamples(const WaveformModel& m, const WaveformState& st,
                                   std::vector<std::uint8_t>& out, std::uint8_t& last) {
    out.clear();
    last = 0;
    const SampleBuffer& buf = m.buffer;
    if (!buf.hasStorage() || buf.capacity() == 0 || longView(m, st)) return;
    last = buf.getSample(buf.capacity() - 1);
    const std::uint64_t start = m.view.viewStart;
    const std::uint64_t end = std::min<std::uint64_t>(
        start + st.visibleSamples + samplesAcross(m.zoom(), 1) + 2, buf.capacity());
    if (start < end) out.assign(buf.sampleData() + start, buf.sampleData() + end);
}

void WaveformRenderer::copyRemarks(const WaveformModel& m, const WaveformState& st,
                                   std::vector<std::uint8_t>& out) {
    out.clear();
    const SampleBuffer& buf = m.buffer;
    if (!m.options.showRemarks() || !buf.hasStorage() || longView(m, st)) return;
    // A text starting in view runs on to the right: keep a guard's worth of its tail too.
    const std::uint64_t start = m.view.viewStart;
    const std::uint64_t end = std::min<std::uint64_t>(
        start + st.visibleSamples + SampleBuffer::kGuardBytes, buf.areaSize());
    if (start < end) out.assign(buf.remarkData() + start, buf.remarkData() + end);
}

void WaveformRenderer::takeReference(const Canvas& canvas, const WaveformModel& m,
                                     const WaveformState& st) {
    key_ = keyOf(canvas, m, st);
    selection_ = {m.view.selShown, m.view.selStart, m.view.selEnd};
    cursor_ = cursorLine(m, st);
    copySamples(m, st, samples_, lastSample_);
    copyRemarks(m, st, remarks_);
    drawnChanges_ = m.buffer.changeCount();
    valid_ = true;
}

namespace {

// Adds the columns [a, b), as far as they lie within [0, width).
void addSpan(std::vector<PixelSpan>& spans, int width, std::int64_t a, std::int64_t b) {
    a = std::clamp<std::int64_t>(a, 0, width);
    b = std::clamp<std::int64_t>(b, 0, width);
    if (a < b) spans.push_back({static_cast<int>(a), static_cast<int>(b)});
}

// The spans in order, those that overlap or touch joined.
std::vector<PixelSpan> joined(std::vector<PixelSpan> spans) {
    std::sort(spans.begin(), spans.end(), [](PixelSpan a, PixelSpan b) { return a.x0 < b.x0; });
    std::vector<PixelSpan> out;
    for (const PixelSpan& d : spans) {
        if (!out.empty() && d.x0 <= out.back().x1)
            out.back().x1 = std::max(out.back().x1, d.x1);
        else
            out.push_back(d);
    }
    return out;
}

}  // namespace

bool WaveformRenderer::needsFullPaint(const Canvas& canvas, const WaveformModel& m,
                                      const WaveformState& st) {
    if (!valid_ || !(keyOf(canvas, m, st) == key_)) return true;
    copyRemarks(m, st, scratchRemarks_);
    if (scratchRemarks_ == remarks_) return false;
    remarkIndexBuilt_ = false;
    return true;
}

void WaveformRenderer::addChangedSamples(const WaveformModel& m, const WaveformState& st, int width,
                                         std::vector<PixelSpan>& dirty, std::uint8_t& last) {
    // The columns between the first and the last changed sample.
    copySamples(m, st, scratchSamples_, last);
    const std::size_t n = std::min(scratchSamples_.size(), samples_.size());
    std::int64_t first = -1;
    std::int64_t lastDiff = -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (scratchSamples_[i] != samples_[i]) {
            first = static_cast<std::int64_t>(i);
            break;
        }
    }
    if (first >= 0) {
        for (std::size_t i = n; i-- > static_cast<std::size_t>(first);) {
            if (scratchSamples_[i] != samples_[i]) {
                lastDiff = static_cast<std::int64_t>(i);
                break;
            }
        }
    }
    if (scratchSamples_.size() != samples_.size()) {
        first = first < 0 ? static_cast<std::int64_t>(n) : first;
        lastDiff = std::numeric_limits<std::int32_t>::max();
    }
    if (last != lastSample_) {
        // The buffer's last sample is also what every position past it shows.
        const std::int64_t fromEnd = std::int64_t{m.buffer.capacity()} - 1 - m.view.viewStart;
        first = first < 0 ? fromEnd : std::min(first, fromEnd);
        lastDiff = std::numeric_limits<std::int32_t>::max();
    }
    if (first < 0) return;
    summary_.clear();  // the samples changed under it
    const ViewZoom zoom{key_.zoom};
    const std::int64_t s0 = m.view.viewStart + first;
    const std::int64_t s1 = m.view.viewStart + std::min<std::int64_t>(lastDiff, 1 << 30);
    addSpan(dirty, width, pixelOf(m.view, zoom, s0) - 1, pixelOf(m.view, zoom, s1 + 1) + 1);
}

void WaveformRenderer::addMovedMarks(const WaveformModel& m, const WaveformState& st, int width,
                                     std::int64_t cursor, const Selection& sel,
                                     std::vector<PixelSpan>& dirty) const {
    const ViewZoom zoom{key_.zoom};
    // A mark line that moved: both places, with room for its label on either side.
    const int labelWidth = markLabelWidth(st.charWidth);
    auto addMark = [&](std::int64_t pos) {
        if (pos < 0) return;
        const std::int64_t x = pixelOf(m.view, zoom, pos);
        addSpan(dirty, width, x - labelWidth - 2, x + labelWidth + 2);
    };
    if (cursor != cursor_) {
        addMark(cursor_);
        addMark(cursor);
    }
    if (sel == selection_) return;
    // The selection: its ends' marks, and only the stretches between its old and new edges.
    if (selection_.shown) {
        addMark(selection_.start);
        addMark(selection_.end);
    }
    if (sel.shown) {
        addMark(sel.start);
        addMark(sel.end);
    }
    ViewState old = m.view;
    old.selShown = selection_.shown;
    old.selStart = selection_.start;
    old.selEnd = selection_.end;
    const PixelSpan a = selectionSpan(st, old, zoom);
    const PixelSpan b = selectionSpan(st, m.view, zoom);
    if (a.x0 == a.x1 || b.x0 == b.x1) {
        addSpan(dirty, width, a.x0, a.x1);
        addSpan(dirty, width, b.x0, b.x1);
    } else {
        addSpan(dirty, width, std::min(a.x0, b.x0), std::max(a.x0, b.x0));
        addSpan(dirty, width, std::min(a.x1, b.x1), std::max(a.x1, b.x1));
    }
}

bool WaveformRenderer::moveTrackLine(Canvas& canvas, const WaveformModel& m,
                                     const WaveformState& st) {
    // Take the old line away and put the new one in, both by inversion.
    const bool want = st.trackShown && st.trackX >= 0 && st.trackX < canvas.width();
    if (want == trackDrawn_ && (!want || st.trackX == trackDrawnX_)) return false;
    const Color mask = m.options.color(kCursorColor) ^ 0xFFFFFFu;
    if (trackDrawn_) canvas.invertLine(trackDrawnX_, 0, canvas.height(), mask);
    if (want) canvas.invertLine(st.trackX, 0, canvas.height(), mask);
    trackDrawn_ = want;
    trackDrawnX_ = st.trackX;
    return true;
}

RenderResult WaveformRenderer::render(Canvas& canvas, const WaveformModel& m,
                                      const WaveformState& st) {
    RenderResult r;
    if (longView(m, st) && m.buffer.changeCount() != drawnChanges_) contentChanged();
    if (needsFullPaint(canvas, m, st)) {
        paintAll(canvas, m, st);
        r.full = true;
        return r;
    }
    std::vector<PixelSpan> dirty;
    std::uint8_t last = 0;
    addChangedSamples(m, st, canvas.width(), dirty, last);
    const std::int64_t cursor = cursorLine(m, st);
    const Selection sel{m.view.selShown, m.view.selStart, m.view.selEnd};
    addMovedMarks(m, st, canvas.width(), cursor, sel, dirty);
    for (const PixelSpan& d : joined(std::move(dirty))) {
        paintRegion(canvas, m, st, d.x0, d.x1);
        r.columns += d.x1 - d.x0;
    }
    r.trackMoved = moveTrackLine(canvas, m, st);

    selection_ = sel;
    cursor_ = cursor;
    samples_.swap(scratchSamples_);
    lastSample_ = last;
    return r;
}

void WaveformRenderer::paintAll(Canvas& canvas, const WaveformModel& m, const WaveformState& st) {
    trackDrawn_ = st.trackShown && st.trackX >= 0 && st.trackX < canvas.width();
    trackDrawnX_ = st.trackX;
    paintRegion(canvas, m, st, 0, canvas.width());
    takeReference(canvas, m, st);
}

void WaveformRenderer::paintColumns(Canvas& canvas, const WaveformModel& m, const WaveformState& st,
                                    int x0, int x1) {
    paintRegion(canvas, m, st, x0, x1);
}

// ---------------------------------------------------------------------------------------------
// Drawing, in three layers: the back (background, selection, grid, channel names), the middle
// (the traces) and the front (mark lines, time scale, remarks, the tracking line).

namespace {

// What one repaint of the columns [x0, x1) works from.
struct Frame {
    const WaveformModel& m;
    const WaveformState& st;
    const ViewOptions& opt;
    const SampleBuffer& buf;
    const ViewState& view;
    ViewZoom zoom;
    int x0 = 0;
    int x1 = 0;
    int channels = 0;
    int plotH = 0;
    int band = 0;  // left free under the rows, above the time scale
    int cw = 1;
    Color background = 0;
    Color wave = 0;
    std::uint32_t n = 0;  // the record's end: nothing is drawn past it
    int endX = 0;         // x of the first position after the record
    bool timeScale = false;
};

Frame frameOf(const WaveformModel& m, const WaveformState& st, int x0, int x1) {
    const ViewOptions& opt = m.options;
    Frame f{m, st, opt, m.buffer, m.view, m.zoom()};
    f.x0 = x0;
    f.x1 = x1;
    f.channels = static_cast<int>(usedChannelCount(opt));
    f.plotH = plotHeight(st, opt);
    f.band = std::max(st.rowsBand, 0);
    f.cw = std::max(st.charWidth, 1);
    f.background = opt.color(kBackgroundColor);
    f.wave = opt.color(kWaveColor);
    f.n = m.buffer.recordLength();
    f.endX = static_cast<int>(std::clamp<std::int64_t>(pixelOf(m.view, f.zoom, f.n), kPlotLeft,
                                                       std::max(st.clientWidth, kPlotLeft)));
    f.timeScale =
        opt.timeScale() && opt.captureMode() != kModeDelta && opt.captureMode() != kModeExtClock;
    return f;
}

// Grid lines move with the samples; they stop short of the right edge and at the record's end.
void paintGrid(Canvas& canvas, const Frame& f) {
    const Color gridColor = f.opt.color(kGridColor);
    const int g = gridSpacing(f.opt);
    canvas.fillRect(kPlotLeft, 0, 1, f.plotH, gridColor);
    const auto offset =
        static_cast<int>(static_cast<std::uint64_t>(pixelsAcross(f.zoom, f.view.viewStart)) %
                         static_cast<unsigned>(g));
    std::int64_t x = kPlotLeft + g - offset;
    if (x < f.x0) x += (f.x0 - x + g - 1) / g * g;
    for (; x < f.st.clientWidth - 8 && x <= f.endX && x < f.x1; x += g)
        canvas.fillRect(static_cast<int>(x), 0, 1, f.plotH, gridColor);
    const int rowEnd = std::min(f.st.clientWidth - 10, f.endX);
    for (int r = 0; r < f.channels && rowTop(f.st, r + 1) - 1 < f.plotH; ++r)
        canvas.line(1, rowTop(f.st, r + 1) - 1, rowEnd, rowTop(f.st, r + 1) - 1, gridColor);
}

void paintNames(Canvas& canvas, const Frame& f) {
    for (int i = 0; i < f.channels; ++i) {
        const ChannelDescriptor& c = f.m.channels[static_cast<std::size_t>(i)];
        const Color color = c.viewMark  ? readableOn(kMarkedNameColor, f.background)
                            : c.enabled ? Color{f.opt.color(kNamesColor)}
                                        : readableOn(kDisabledNameColor, f.background);
        // Whole when it fits, else cut with an ellipsis (the view's tooltip shows it whole).
        const int h = rowHeight(f.st, i);
        const int top = rowTop(f.st, i) + std::max((h - f.st.charHeight) / 2, 2);
        canvas.elidedText(1, top, kPlotLeft - 2, std::max(h - 5, 1), channelLabel(f.m, i), color,
                          CanvasFont::Names, f.background);
    }
}

void paintBack(Canvas& canvas, const Frame& f) {
    canvas.fillRect(f.x0, 0, f.x1 - f.x0, canvas.height(), f.background);
    const PixelSpan sel = selectionSpan(f.st, f.view, f.zoom);
    if (sel.x1 > sel.x0)
        canvas.fillRect(sel.x0, 0, sel.x1 - sel.x0, f.plotH, f.opt.color(kSelectionColor));
    if (f.opt.gridShow()) paintGrid(canvas, f);
    if (f.x0 < kPlotLeft) paintNames(canvas, f);
}

bool hasTraces(const Frame& f) {
    return f.st.plotWidth >= 5 && f.buf.hasStorage() && f.buf.capacity() > 0 && f.n > 0;
}

using Runs = std::array<Run, kChannelCount>;

// Zoomed out, one column at a time: a channel that changes within the column shows an edge
// (neighbouring edge columns fill as one rectangle), else a level.
void traceColumns(Canvas& canvas, const Frame& f, const SampleSummary* summary,
                  std::uint32_t enabled, Runs& runs) {
    const WaveformState& st = f.st;
    Runs edges{};
    auto flushEdges = [&](int c) {
        Run& e = edges[static_cast<std::size_t>(c)];
        if (e.x1 > e.x0)
            canvas.fillRect(e.x0, edgeTop(st, c), e.x1 - e.x0, edgeHeight(st, c), f.wave);
        e = {};
    };
    const int first = std::max(f.x0, kPlotLeft);
    const int end = static_cast<int>(
        std::min<std::int64_t>(f.x1, static_cast<std::int64_t>(kPlotLeft) + st.plotWidth));
    for (int x = first; x < end; ++x) {
        const std::uint64_t s = f.view.viewStart + samplesAcross(f.zoom, x - kPlotLeft);
        if (s >= f.n) break;
        // Up to and including the next column's first sample, so that an edge on the
        // boundary shows; columns differ in width when a pixel is not a whole number
        // of samples.
        const std::uint64_t next = std::min<std::uint64_t>(
            f.view.viewStart + samplesAcross(f.zoom, x + 1 - kPlotLeft), f.n - 1);
        std::uint8_t orv = 0;
        std::uint8_t andv = 0;
        foldSamples(f.buf, summary, static_cast<std::uint32_t>(s),
                    static_cast<std::uint32_t>(std::max(next, s) - s + 1), orv, andv);
        const unsigned changed = orv ^ andv;
        for (unsigned bits = enabled; bits != 0; bits &= bits - 1) {
            const int c = __builtin_ctz(bits);
            if (changed >> c & 1u) {
                flush(canvas, runs[c], f.wave);
                Run& e = edges[c];
                if (e.x1 == x && e.x1 > e.x0) {
                    e.x1 = x + 1;
                } else {
                    flushEdges(c);
                    e = {x, x + 1, 0};
                }
            } else {
                extend(canvas, runs[c], x, x + 1, levelY(st, c, andv >> c & 1), f.wave);
            }
        }
    }
    for (int c = 0; c < static_cast<int>(kChannelCount); ++c) flushEdges(c);
}

// A pixel or more per sample: each sample's level, and an edge where the next one differs.
void traceSamples(Canvas& canvas, const Frame& f, std::uint32_t enabled, Runs& runs) {
    const std::int64_t left = std::max(f.x0 - kPlotLeft, 0);
    const std::int64_t right = std::max(f.x1 - kPlotLeft, 0);
    const auto kFirst = static_cast<std::int64_t>(samplesAcross(f.zoom, left));
    const std::int64_t kEnd = std::min<std::int64_t>(
        static_cast<std::int64_t>(samplesAcross(f.zoom, right)) + 2, f.st.visibleSamples);
    for (std::int64_t k = kFirst; k < kEnd; ++k) {
        const std::uint64_t p = f.view.viewStart + static_cast<std::uint64_t>(k);
        if (p >= f.n) break;
        const std::uint8_t b0 = sampleOrLast(f.buf, static_cast<std::uint32_t>(p));
        const std::uint8_t b1 =
            p + 1 < f.n ? sampleOrLast(f.buf, static_cast<std::uint32_t>(p + 1)) : b0;
        const int xa = kPlotLeft + static_cast<int>(pixelsAcross(f.zoom, k));
        const int xb = kPlotLeft + static_cast<int>(pixelsAcross(f.zoom, k + 1));
        for (unsigned bits = enabled; bits != 0; bits &= bits - 1) {
            const int c = __builtin_ctz(bits);
            extend(canvas, runs[c], xa, xb, levelY(f.st, c, b0 >> c & 1), f.wave);
            if ((b0 ^ b1) >> c & 1u)
                canvas.fillRect(xb - 1, edgeTop(f.st, c), 1, edgeHeight(f.st, c), f.wave);
        }
    }
}

// The traces of the enabled channels, over the record only.
void paintTraces(Canvas& canvas, const Frame& f, const SampleSummary* summary) {
    std::uint32_t enabled = 0;
    for (int c = 0; c < f.channels; ++c)
        if (f.m.channels[static_cast<std::size_t>(c)].enabled) enabled |= 1u << c;
    Runs runs{};
    if (f.zoom < ViewZoom::stored(kZoomOne))
        traceColumns(canvas, f, summary, enabled, runs);
    else
        traceSamples(canvas, f, enabled, runs);
    for (Run& r : runs) flush(canvas, r, f.wave);
}

// Trigger, selection ends and cursor as lines, each labelled with its position.
void paintMarks(Canvas& canvas, const Frame& f, std::int64_t cursor) {
    const int labelWidth = markLabelWidth(f.cw);
    const int plotRight =
        kPlotLeft + static_cast<int>(std::min<std::uint32_t>(
                        f.st.plotWidth, static_cast<std::uint32_t>(kMaxClientSize)));
    auto mark = [&](std::int64_t pos, Color color, int row, bool leftOfLine, const char* prefix) {
        if (pos < 0 || f.plotH <= 0) return;
        const std::int64_t x = pixelOf(f.view, f.zoom, pos);
        if (x < kPlotLeft || x > plotRight) return;
        const int xi = static_cast<int>(x);
        canvas.fillRect(xi, 0, 1, f.plotH, color);
        const int y = row * (kMarkLabelHeight + 1);
        if (y + kMarkLabelHeight > f.plotH) return;
        const std::string label = formatText("%s%lld", prefix, static_cast<long long>(pos));
        const int w = std::min(static_cast<int>(label.size()) * f.cw + 4, labelWidth);
        // Beside the line, on the side with room.
        int lx = leftOfLine ? xi - w : xi + 1;
        if (lx + w > f.st.clientWidth) lx = xi - w;
        if (lx < kPlotLeft) lx = xi + 1;
        canvas.text(lx, y, w, kMarkLabelHeight, label, readableOn(0xFFFFFF, color),
                    CanvasFont::Small, color);
    };
    const ViewState& view = f.view;
    if (view.triggerPos >= 0) mark(view.triggerPos, kTriggerMarkColor, 2, false, "T ");
    if (view.selShown && view.selStart >= 0 && view.selEnd >= 0) {
        mark(view.selStart, kSelectionMarkColor, 1, false, "A ");
        mark(view.selEnd, kSelectionMarkColor, 1, true, "B ");
    }
    if (cursor >= 0) mark(cursor, f.opt.color(kCursorColor), 0, false, "");
}

// Round times in a unit chosen for the zoom, never cut at an edge and never past the record's
// end.
void paintTimeScale(Canvas& canvas, const Frame& f) {
    const int top = f.plotH + f.band;
    const int y = top + 2;
    const Color textColor = readableOn(kTimeScaleColor, f.background);
    const int right = std::min(f.st.clientWidth - 2, std::max(f.endX, kPlotLeft + 1) + 8 * f.cw);
    for (const AxisLabel& l :
         timeAxisLabels(f.view.viewStart, f.zoom, f.opt.sampleRate(), kPlotLeft, right, f.cw)) {
        if (l.x > f.endX) break;
        if (l.x >= f.x1) break;
        if (l.x + 12 * f.cw < f.x0) continue;
        canvas.text(l.x, y, right - l.x, kTimeScaleHeight, l.text, textColor, CanvasFont::Small,
                    std::nullopt);
        canvas.fillRect(l.x, top, 1, 2, textColor);
    }
}

// Markers ('|') as lines over the plot, texts in a row below it. `index`, for long views, lists
// the positions that hold remark bytes, so that only those are visited.
void paintRemarks(Canvas& canvas, const Frame& f, const std::vector<std::uint32_t>* index) {
    const SampleBuffer& buf = f.buf;
    const int top = f.plotH + f.band + (f.timeScale ? 2 + kTimeScaleHeight + 1 : 3);
    const Color marker = f.opt.color(kGridColor) ^ kRemarkMarkerXor;
    const Color remarkColor = readableOn(kRemarkTextColor, f.background);
    const std::uint64_t end = std::min<std::uint64_t>(
        std::uint64_t{f.view.viewStart} + f.st.visibleSamples, std::uint64_t{buf.capacity()} + 1);
    const std::uint8_t* area = buf.remarkData();
    std::uint64_t freeFrom = 0;  // the previous text covers positions before this
    std::int64_t textFreeX = std::numeric_limits<std::int64_t>::min();
    std::size_t next =
        index
            ? static_cast<std::size_t>(
                  std::lower_bound(index->begin(), index->end(), f.view.viewStart) - index->begin())
            : 0;
    for (std::uint64_t p = f.view.viewStart; p < end; ++p) {
        if (index) {
            if (next >= index->size()) break;
            p = (*index)[next++];
            if (p >= end) break;
        }
        if (area[p] == 0 || (p < freeFrom && area[p] != '|')) continue;
        const char* text = reinterpret_cast<const char*>(area + p);
        const auto x = static_cast<int>(pixelOf(f.view, f.zoom, static_cast<std::int64_t>(p)));
        if (x >= f.x1) break;  // positions only grow
        if (text[0] == '|') {
            if (x >= f.x0 && x < f.x1) canvas.fillRect(x, 0, 1, f.plotH + 1, marker);
        } else {
            const std::size_t len = strnlen(text, buf.areaSize() - p);
            const auto w = static_cast<int>(std::min<std::size_t>(len, 1 << 16)) * (f.cw + 2);
            // Over a long stretch texts lie thick: one that would start on the previous
            // one's pixels is left out rather than drawn over it.
            const bool hidden = index && x < textFreeX;
            if (!hidden && x < f.x1 && x + w > f.x0)
                canvas.text(x, top, w, kRemarkRowHeight, std::string_view(text, len), remarkColor,
                            CanvasFont::Small, std::nullopt);
            if (!hidden) textFreeX = static_cast<std::int64_t>(x) + w;
            freeFrom = p + len;
        }
    }
}

}  // namespace

const SampleSummary* WaveformRenderer::summaryFor(const SampleBuffer& buf, ViewZoom zoom) {
    // Columns over many samples fold from the summary, built on first use.
    if (samplesAcross(zoom, 1) < kSummaryFrom) return nullptr;
    if (!summary_.built() || summarySamples_ != buf.sampleData() ||
        summary_.count() != buf.capacity() || summaryChanges_ != buf.changeCount()) {
        summary_.build(buf.sampleData(), buf.capacity());
        summarySamples_ = buf.sampleData();
        summaryChanges_ = buf.changeCount();
    }
    return &summary_;
}

const std::vector<std::uint32_t>& WaveformRenderer::remarkIndexOf(const SampleBuffer& buf) {
    const std::uint8_t* area = buf.remarkData();
    if (remarkIndexBuilt_ && remarkIndexArea_ == area && remarkIndexSize_ == buf.areaSize() &&
        remarkIndexChanges_ == buf.changeCount())
        return remarkIndex_;
    remarkIndex_.clear();
    const std::size_t size = std::min<std::size_t>(buf.areaSize(), std::size_t{buf.capacity()} + 1);
    for (std::size_t i = 0; i < size;) {
        if (i + 8 <= size) {
            std::uint64_t w;
            std::memcpy(&w, area + i, sizeof w);
            if (w == 0) {
                i += 8;
                continue;
            }
        }
        if (area[i] != 0) remarkIndex_.push_back(static_cast<std::uint32_t>(i));
        ++i;
    }
    remarkIndexBuilt_ = true;
    remarkIndexArea_ = area;
    remarkIndexSize_ = buf.areaSize();
    remarkIndexChanges_ = buf.changeCount();
    return remarkIndex_;
}

void WaveformRenderer::paintRegion(Canvas& canvas, const WaveformModel& m, const WaveformState& st,
                                   int x0, int x1) {
    const int width = canvas.width();
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, x0, width);
    if (x0 >= x1) return;
    canvas.setClip(x0, x1);
    const Frame f = frameOf(m, st, x0, x1);

    paintBack(canvas, f);

    if (hasTraces(f)) paintTraces(canvas, f, summaryFor(f.buf, f.zoom));

    // The front: remark markers lie over the mark lines, and the tracking line, as drawn before
    // this repaint, is inverted over everything.
    paintMarks(canvas, f, cursorLine(m, st));
    if (f.timeScale) paintTimeScale(canvas, f);
    if (f.opt.showRemarks() && f.buf.hasStorage())
        paintRemarks(canvas, f, longView(m, st) ? &remarkIndexOf(f.buf) : nullptr);
    if (trackDrawn_ && trackDrawnX_ >= x0 && trackDrawnX_ < x1)
        canvas.invertLine(trackDrawnX_, 0, canvas.height(), f.opt.color(kCursorColor) ^ 0xFFFFFFu);
    canvas.setClip(0, width);
}

}  // namespace zf
