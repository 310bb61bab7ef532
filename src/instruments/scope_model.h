#pragma once
// The Scope panel without its widgets: the rate, mode and trigger lists, continuous recording
// (one block every 20 ms while running) and single recording into scopeBuffer, the position
// box, the measurement and voltage read-outs, and the scope's file and edit commands. The panel
// plugs its widgets in through ScopeHooks; the command line and tests run it without any.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "logic/logic_panel_model.h"

namespace zf {

class Workbench;
class SampleBuffer;

// The Clock list in list order.
inline constexpr std::array<std::uint32_t, 7> kScopeRates = {300000, 100000, 50000, 20000,
                                                             10000,  5000,   2000};
inline constexpr std::array<std::string_view, 2> kScopeModeNames = {"Normal", "Spectrum"};
inline constexpr std::array<std::string_view, 3> kScopeTriggerNames = {"Off", "_| Rise",
                                                                       "|_ Fall"};
inline constexpr int kScopeTimerMs = 20;
inline constexpr std::uint32_t kScopeMillivoltsPerCount = 22;
inline constexpr std::uint32_t kScopeReplyTimeoutMs = 6000;
// Samples of a single recording when no buffer length is set.
inline constexpr std::uint32_t kScopeSingleLength = 32768;
inline constexpr std::uint8_t kScopeTriggerLevel = 128;
inline constexpr std::size_t kScopeRequestBytes = 11;

// The edge and level bytes of the record command for a Trigger list index.
struct ScopeTrigger {
    std::uint8_t edge = 0;   // 0 none, 2 rising, 1 falling
    std::uint8_t level = 0;  // 0 without a trigger, else 128
};
ScopeTrigger scopeTriggerBytes(std::uint32_t scopeTrigger);

// The record command as it goes on the wire: code, edge, level, count and rate (little-endian).
std::array<std::uint8_t, kScopeRequestBytes> scopeRequest(ScopeTrigger trigger,
                                                          std::uint32_t count,
                                                          std::uint32_t rate);

// "300.0 kHz" ... "2.0 kHz".
std::string scopeRateText(std::size_t index);

// What the panel's lists show. An index outside its list (a capture mode the Logic panel set)
// is shown as no selection (-1).
enum ScopeResult : int { kScopeOk = 0, kScopeFailed = 1 };

// What the model asks of the panel; unset hooks are skipped.
struct ScopeHooks {
    std::function<void(bool running)> showRunning;  // the button reads "Stop" / "Scope"
    std::function<void(bool on)> timer;             // start / stop the 20 ms timer
    std::function<void(std::string_view)> status;   // the main window's status text
    std::function<void(bool on)> indicator;         // the main window's activity indicator
    std::function<void()> layout;                   // the view recomputes its geometry
    std::function<void()> repaint;                  // the view draws the buffer again
    std::function<void()> refreshView;              // geometry, repaint and the read-outs
};

class ScopeModel {
public:
    // A stored rate of 0 becomes the list's first entry, any other rate the nearest entry.
    explicit ScopeModel(Workbench& wb);

    ScopeHooks hooks;

    // --- lists ---
    // Selects the list entry nearest the scope rate, which becomes that entry's rate unless
    // keepRate (a trace just opened keeps the rate it was recorded at).
    CaptureListState refreshLists(bool keepRate = false);
    // Selection in the mode list; an index outside the list leaves the mode alone.
    CaptureListState onMode(int index);
    // Selection in the Clock list (-1: none, taken as 0).
    void onClock(int index);
    void onTrigger(int index);
    CaptureListState lists() const;

    // --- recording ---
    void activateScope(bool on);
    // The "Scope"/"Stop" button and Ctrl+R. kScopeFailed when no controller answered.
    int toggleScope();
    // "Single Rec": stops continuous recording and records once.
    int singleRecord();
    // One tick of the 20 ms timer.
    void timerTick();
    // One recording of count samples (0: the buffer length setting, else what fits the view).
    int recordScope(std::uint32_t count);
    // The length a recording asks for, never more than the buffer holds.
    std::uint32_t requestLength(std::uint32_t count) const;

    bool running() const { return running_; }
    bool recordBusy() const { return recordBusy_; }
    std::uint32_t tickCount() const { return tickCount_; }

    // --- read-outs ---
    std::string_view cycleDisplay();
    std::uint32_t displayKind() const { return displayKind_; }
    std::string_view displayLabel() const;
    std::string measureText() const;
    std::string cursorText() const;
    std::string voltageText() const;
    std::string bufferText() const;
    // The sample byte at p; positions past the buffer read its last sample (0 without one).
    std::uint8_t sampleAt(std::uint32_t p) const;
    // The ">" button: the typed number (at most 63 characters, decimal; anything else reads as
    // 0) becomes the cursor, capped at the record length; the view starts one sample before it,
    // never past the largest allowed first sample. Returns the box's new text.
    std::string goToPosition(std::string_view typed);

    // --- commands ---
    void newCapture();
    void invert();
    // Crop and Resample of the scope trace; the logic capture is left alone. 0 when the trace
    // changed. After Resample the trace's rate is the new rate and the Clock list follows it.
    int crop();
    int resample(std::uint32_t newRate);
    // Cut, Copy and Paste only redraw on this tab.
    void clipboardCommand();
    // 0 on success; the lists follow a loaded file's rate.
    int open();
    int openPath(const std::string& path);
    int save();
    int saveAs();

    void refreshView();

private:
    void status(std::string_view text);

    Workbench& wb_;
    bool running_ = false;
    bool recordBusy_ = false;
    std::uint32_t displayKind_ = 0;
    std::uint32_t tickCount_ = 0;
};

}  // namespace zf
