#pragma once
// Draws the waveform view onto a Canvas: background, selection, grid, channel names, traces,
// time scale, remarks and the tracking line. Traces are worked out per pixel column (one fold
// over the samples a column covers gives every channel's levels at once), never per sample.
//
// The renderer keeps the picture it drew last in the canvas and redraws only what changed:
// render() compares the view, the options it draws from, the selection, the visible samples and
// remarks and the tracking line with what it drew, and repaints the whole image, a few column
// ranges, or nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "logic/canvas.h"
#include "logic/sample_summary.h"
#include "logic/waveform_geometry.h"

namespace zf {

// Colours the view uses besides the ones the options hold.
inline constexpr Color kMarkedNameColor = 0x00FF00;
inline constexpr Color kDisabledNameColor = 0xB4B4B4;
inline constexpr Color kTimeScaleColor = 0xC8B4B4;
inline constexpr Color kRemarkTextColor = 0x78C878;
inline constexpr Color kRemarkMarkerXor = 0x1F1F1F;

// Lines the view draws over the traces, with a label of their position at the top of the plot.
inline constexpr Color kSelectionMarkColor = 0xC06020;  // the selection's two ends
inline constexpr Color kTriggerMarkColor = 0x20A020;
inline constexpr int kMarkLabelHeight = 13;
inline constexpr int kMarkLabelChars = 12;  // "A 4294967295": the longest position a record holds

// A colour that reads on `background`: `color` itself when it stands out enough, else a darker
// (on a light background) or lighter (on a dark one) shade of it.
Color readableOn(Color color, Color background);

// The text in the names column for a channel (0-based): "%2u : %s".
std::string channelLabel(const WaveformModel& m, int channel);

// One label of the time axis: its tick at x and its text.
struct AxisLabel {
    int x = 0;
    std::string text;
};
// Labels at round times (1, 2 or 5 times a power of ten) in one unit chosen for the zoom
// (ns, µs, ms or s), spaced so that no two touch; each label fits whole between left and
// right. Sample s lies at left + (s - viewStart) x zoom / 128.
std::vector<AxisLabel> timeAxisLabels(std::uint32_t viewStart, std::uint32_t zoom,
                                      std::uint32_t rate, int left, int right, int charWidth);
std::vector<AxisLabel> timeAxisLabels(std::uint32_t viewStart, ViewZoom zoom, std::uint32_t rate,
                                      int left, int right, int charWidth);

struct RenderResult {
    bool full = false;  // the whole image was redrawn
    int columns = 0;    // columns redrawn by a partial update
    bool trackMoved = false;
    bool drew() const { return full || columns > 0 || trackMoved; }
};

// Grid spacing in pixels for the present zoom and grid setting.
int gridSpacing(const ViewOptions& options);

class WaveformRenderer {
public:
    // Brings the canvas up to date with the model and returns what was redrawn.
    RenderResult render(Canvas& canvas, const WaveformModel& m, const WaveformState& st);
    // Redraws everything and takes it as the new reference.
    void paintAll(Canvas& canvas, const WaveformModel& m, const WaveformState& st);
    // Redraws the columns [x0, x1) only. The reference is left alone, so a later render() still
    // sees whatever else changed.
    void paintColumns(Canvas& canvas, const WaveformModel& m, const WaveformState& st, int x0,
                      int x1);
    // The next render() redraws everything (e.g. the widget lost its image).
    void invalidate() { valid_ = false; }
    // Drops everything drawn from the capture: the next render() redraws all and builds the
    // summaries again. render() also does this by itself when the buffer's change count moved.
    void contentChanged() {
        valid_ = false;
        summary_.clear();
        remarkIndexBuilt_ = false;
    }

private:
    // Everything besides samples, remarks, selection and tracking line that the picture shows.
    struct ViewKey {
        int canvasWidth = 0, canvasHeight = 0, clientWidth = 0, clientHeight = 0;
        int charWidth = 0;
        std::uint32_t zoom = 0, viewStart = 0, visibleSamples = 0, plotWidth = 0;
        std::uint32_t channelCount = 0, gridShow = 0, gridPoints = 0, timeScale = 0;
        std::uint32_t captureMode = 0, showRemarks = 0, sampleRate = 0;
        std::array<Color, 6> colors{};
        std::array<std::string, 8> names;
        std::array<std::uint32_t, 8> enabled{}, marks{};
        const std::uint8_t* samples = nullptr;
        std::uint32_t capacity = 0;
        std::uint32_t recordEnd = 0;
        std::int32_t triggerPos = -1;
        std::array<int, kChannelCount + 1> rowTops{};
        int rowsBand = 0;
        bool operator==(const ViewKey&) const = default;
    };
    struct Selection {
        std::uint32_t shown = 0;
        std::int32_t start = -1, end = -1;
        bool operator==(const Selection&) const = default;
    };
    // The cursor line: -1 while the tracking line stands for it.
    static std::int64_t cursorLine(const WaveformModel& m, const WaveformState& st);

    // Whether render() must redraw everything: the view or its remarks changed.
    bool needsFullPaint(const Canvas& canvas, const WaveformModel& m, const WaveformState& st);
    // The columns whose samples changed since the reference (the new samples are left in the
    // scratch copy, the buffer's last sample in `last`).
    void addChangedSamples(const WaveformModel& m, const WaveformState& st, int width,
                           std::vector<PixelSpan>& dirty, std::uint8_t& last);
    // The columns a moved cursor or a changed selection touch.
    void addMovedMarks(const WaveformModel& m, const WaveformState& st, int width,
                       std::int64_t cursor, const Selection& sel,
                       std::vector<PixelSpan>& dirty) const;
    // Moves the tracking line to where the state has it; whether it moved.
    bool moveTrackLine(Canvas& canvas, const WaveformModel& m, const WaveformState& st);
    void paintRegion(Canvas& canvas, const WaveformModel& m, const WaveformState& st, int x0,
                     int x1);
    // The summary zoomed-out columns fold from (none when columns are narrow), built on first
    // use; the positions of the buffer's remark bytes, for views too long to visit every one.
    const SampleSummary* summaryFor(const SampleBuffer& buf, ViewZoom zoom);
    const std::vector<std::uint32_t>& remarkIndexOf(const SampleBuffer& buf);
    void takeReference(const Canvas& canvas, const WaveformModel& m, const WaveformState& st);
    static ViewKey keyOf(const Canvas& canvas, const WaveformModel& m, const WaveformState& st);
    // Samples the traces read: [viewStart, end of view + one column) within the buffer.
    static void copySamples(const WaveformModel& m, const WaveformState& st,
                            std::vector<std::uint8_t>& out, std::uint8_t& last);
    static void copyRemarks(const WaveformModel& m, const WaveformState& st,
                            std::vector<std::uint8_t>& out);

    bool valid_ = false;
    ViewKey key_;
    // The buffer's change count when the picture was taken as reference: views too long to be
    // compared sample by sample are redrawn whole when it moved.
    std::uint64_t drawnChanges_ = 0;
    Selection selection_;
    std::int64_t cursor_ = -1;
    std::vector<std::uint8_t> samples_;
    std::uint8_t lastSample_ = 0;
    std::vector<std::uint8_t> remarks_;
    bool trackDrawn_ = false;
    int trackDrawnX_ = 0;
    // Scratch space, kept to spare allocations per frame.
    std::vector<std::uint8_t> scratchSamples_;
    std::vector<std::uint8_t> scratchRemarks_;
    // Zoomed-out drawing: summaries of the buffer's samples and where its remarks are.
    SampleSummary summary_;
    const std::uint8_t* summarySamples_ = nullptr;
    std::uint64_t summaryChanges_ = 0;
    std::vector<std::uint32_t> remarkIndex_;
    bool remarkIndexBuilt_ = false;
    const std::uint8_t* remarkIndexArea_ = nullptr;
    std::uint64_t remarkIndexChanges_ = 0;
    std::size_t remarkIndexSize_ = 0;
};

}  // namespace zf
