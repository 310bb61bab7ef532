#pragma once
// What the capture panels and the waveform views read of the settings record. Each is a small
// handle bound to the record: reads and writes go straight to its fields, so a change made
// elsewhere (the option dialogs, the other panel, the command line) is seen at once, and code
// that works through a handle neither sees the rest of the record nor is rebuilt when it changes.
#include <cstdint>

#include "config/color_index.h"

namespace zf {

struct SettingsRecord;

// The Logic and the Scope panel share the capture mode; each has a rate and a trigger of its own.
enum class CapturePanel { Logic, Scope };

class CaptureOptions {
public:
    explicit CaptureOptions(SettingsRecord& record, CapturePanel panel = CapturePanel::Logic)
        : record_(&record), panel_(panel) {}

    std::uint32_t captureMode() const;  // Normal, Adaptive, Delta, Ext.Clk (kMode*)
    void setCaptureMode(std::uint32_t mode);
    std::uint32_t rate() const;  // samples per second
    void setRate(std::uint32_t rate);
    std::uint32_t trigger() const;
    void setTrigger(std::uint32_t trigger);

private:
    SettingsRecord* record_;
    CapturePanel panel_;
};

// The waveform views' options: zoom, rows, grid, scales, remarks, colours, and the capture
// mode and rate their times are measured in. Only the zoom is written.
class ViewOptions {
public:
    explicit ViewOptions(SettingsRecord& record, CapturePanel panel = CapturePanel::Logic)
        : record_(&record), panel_(panel) {}

    std::uint32_t zoom() const;  // as stored: 1/128 pixel per sample, 0 in a damaged record
    void setZoom(std::uint32_t zoom);
    std::uint32_t channelCount() const;  // as stored; the views draw at most 8
    int activeMode() const;              // the tab shown (Mode)
    std::uint32_t bufferSize() const;    // the record length a recording asks for
    bool gridShow() const;
    std::uint32_t gridPoints() const;  // grid spacing in samples at 1:1, 0 = the default
    bool timeScale() const;
    bool showRemarks() const;
    bool showDataBits() const;  // the data bits under the cursor in the status line
    std::uint32_t color(ColorIndex index) const;  // 0x00BBGGRR
    std::uint32_t captureMode() const;
    std::uint32_t sampleRate() const;  // the panel's rate

private:
    SettingsRecord* record_;
    CapturePanel panel_;
};

}  // namespace zf
