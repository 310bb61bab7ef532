#pragma once
// The Logic panel without its widgets: the rate list, the capture-mode table, what each control
// writes into the capture options and the shared view state, the position box and the measurement.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "logic/measurement.h"
#include "logic/view_state.h"

namespace zf {

class SampleBuffer;

// The Clock list in list order.
inline constexpr std::array<std::uint32_t, 9> kLogicRates = {
    2700000, 2000000, 1000000, 500000, 200000, 100000, 50000, 20000, 10000};
inline constexpr std::uint32_t kLogicRateMax = 5000000;

// "Normal", "Adaptive", "Delta", "Ext.Clk" (the Scope panel's mode list shares the table).
inline constexpr std::array<std::string_view, 4> kCaptureModeNames = {"Normal", "Adaptive",
                                                                      "Delta", "Ext.Clk"};
inline constexpr std::array<std::string_view, 2> kLogicTriggerNames = {"Off", "All"};

// Which lists a capture mode leaves enabled; modes outside the table enable neither.
bool captureModeEnablesClock(std::uint32_t mode);
bool captureModeEnablesTrigger(std::uint32_t mode);

// The rate list's texts: "2.7 MHz" ... "10.0 kHz".
std::string logicRateText(std::size_t index);

// The Pos box's text as a sample position: at most 63 characters, leading blanks, then decimal
// digits, saturating instead of wrapping; anything else reads as 0.
std::uint32_t parsePosition(std::string_view typed);
// The cursor at pos; the view starts one sample before it, never past its largest first sample.
void placeCursor(ViewState& view, std::uint32_t pos);

// What a capture panel's Mode, Clock and Trigger lists show (the Logic and Scope panels alike);
// indices are clamped to their list.
struct CaptureListState {
    int captureMode = 0;
    int clockIndex = 0;
    int trigger = 0;
    bool clockEnabled = true;
    bool triggerEnabled = true;
};

class LogicPanelModel {
public:
    LogicPanelModel(CaptureOptions capture, ViewState& view, SampleBuffer& buffer)
        : capture_(capture), view_(view), buffer_(buffer) {}

    // After creation and after a file is opened: the lists follow the options.
    CaptureListState refreshLists();
    // Selection in the mode list: stores the mode; the lists' enabled states follow.
    CaptureListState onMode(int index);
    // Selection in the Clock list (-1: none, taken as 0): stores clockIndex and logicRate.
    void onClock(int index);
    void onTrigger(int index);
    CaptureListState lists() const;

    // Time -> Freq -> Pnt; the label text of the new kind.
    std::string_view cycleDisplay();
    std::uint32_t displayKind() const { return displayKind_; }
    std::string_view displayLabel() const { return displayKindLabel(displayKind_); }
    std::string measureText() const;

    // The ">" button: the typed number (at most 63 characters, unsigned decimal; anything else
    // reads as 0) becomes the cursor, capped at the record length; the view starts one sample
    // before it, never past the largest allowed first sample. Returns the box's new text.
    std::string goToPosition(std::string_view typed);
    std::string cursorText() const;
    std::string recordLengthText() const;

private:
    CaptureOptions capture_;
    ViewState& view_;
    SampleBuffer& buffer_;
    std::uint32_t displayKind_ = kDisplayTime;
};

}  // namespace zf
