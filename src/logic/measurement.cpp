/*
 * Formats the span between the two selection marks as a duration, a frequency or a sample count,
 * chosen by the display kind, which cycles through its three values. Rate-based forms use the
 * capture options' rate.
 */
#include "logic/measurement.h"

#include "base/format.h"

namespace zf {

namespace {
constexpr std::uint32_t kModeDelta = 2;
constexpr std::uint32_t kModeExtClock = 3;
}  // namespace

const char* displayKindLabel(std::uint32_t displayKind) {
    switch (displayKind) {
        case kDisplayFreq: return "Freq";
        case kDisplayPoints: return "Pnt";
        default: return "Time";
    }
}

// Any input maps into 0..2, so an out-of-range kind also lands back in the cycle, and Pnt (2)
// wraps to Time (0).
std::uint32_t nextDisplayKind(std::uint32_t displayKind) { return (displayKind + 1) % 3; }

std::string measurementText(const CaptureOptions& capture, const ViewState& view,
                            std::uint32_t displayKind) {
    const std::uint32_t mode = capture.captureMode();
    // These numbers follow the order of kCaptureModeNames.
    if (mode == kModeDelta || mode == kModeExtClock) return {};
    if (view.selStart < 0 || view.selEnd < 0) return {};
    // Marks set by hand may be in either order; the span is what is measured.
    const auto n = static_cast<std::uint32_t>(
        view.selEnd >= view.selStart ? view.selEnd - view.selStart : view.selStart - view.selEnd);
    switch (displayKind) {
        case kDisplayTime: return formatDuration(n, capture.rate());
        case kDisplayFreq: return formatRate(n, capture.rate());
        case kDisplayPoints: return formatText("%u", n);
        // Kinds other than the three give empty text.
        default: return {};
    }
}

}  // namespace zf
