#pragma once
// The waveform view's mouse and keyboard maps, the pulse tools, single-sample insertion and the
// context menu, as plain functions over abstract events. Each returns a ViewUpdate telling the
// widget what to do next (repaint, tell the panel, move the scroll bar, open a dialog...).
// Status texts and message boxes go through the model's platform.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logic/waveform_geometry.h"

namespace zf {

enum class ViewKey {
    Shift,
    Control,
    A,
    PageUp,
    PageDown,
    Home,
    End,
    Left,
    Right,
    Up,
    Down,
    Insert,
    T,
    P,
    F,
    R,
    NumPlus,
    NumMinus,
    Zero,  // Ctrl+0: the whole record
    Other
};

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
};

enum class PointerShape { Arrow, Cross, Select, ResizeRow };

// What the widget must do after an event.
enum class ViewCommand {
    None,
    OpenChannelDialog,  // for `channel`; afterwards repaint
    EditRemark,         // the remark dialog for `position`; afterwards call afterRemarkDialog
};

// Mouse confinement in client coordinates; `active` false releases it.
struct Confinement {
    bool active = false;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct ViewUpdate {
    bool handled = false;         // keys: acted on; the key must not be offered again
    bool repaint = false;         // the picture changed: render and show it
    bool edited = false;          // the view changed the capture's samples or remarks
    bool panelUpdate = false;     // the panel shows the cursor position and the measurement
    bool showCursor = false;      // the panel shows the cursor position
    bool scrollBarMoved = false;  // put the bar at state.barPos
    bool layoutChanged = false;   // the bar's range or visibility may have changed
    bool takeFocus = false;
    std::optional<PointerShape> pointer;
    std::optional<Confinement> confine;
    ViewCommand command = ViewCommand::None;
    std::uint32_t channel = 0;   // 0-based channel of OpenChannelDialog
    std::uint32_t position = 0;  // sample position of EditRemark

    ViewUpdate& operator|=(const ViewUpdate& o);
};

// --- status texts --------------------------------------------------------------------------------
inline constexpr const char* kStatusSelectBlock = "Select block";
inline constexpr const char* kStatusEditData = "Edit data";
inline constexpr const char* kNoRoomText = "No room to instertion";
// "Data:  " and the sample's bits, channel `channelCount` first.
std::string dataBitsStatus(const ViewOptions& options, const SampleBuffer& buffer,
                           std::uint32_t pos);

// --- keys ---

// The panel's key hook, given every key press first. With Ctrl held it acts only on A (select all). It
// reports each key it acted on as handled, so that the press is not delivered to onKeyDown as well:
// every key acts once.
ViewUpdate handleKey(WaveformModel& m, WaveformState& st, ViewKey key, KeyModifiers mods);
// The view's own key messages (it has the focus); the keys act whether Ctrl is held or not.
ViewUpdate onKeyDown(WaveformModel& m, WaveformState& st, ViewKey key, KeyModifiers mods);
ViewUpdate onKeyUp(WaveformModel& m, WaveformState& st, ViewKey key, KeyModifiers mods);

// --- wheel and zoom commands -----------------------------------------------------------------------
// The wheel at client x: the vertical wheel zooms about the pointer; with Shift, or the
// horizontal wheel (touchpad), it scrolls by a share of the visible width.
ViewUpdate onWheel(WaveformModel& m, WaveformState& st, int deltaX, int deltaY, int x,
                   KeyModifiers mods);
// A zoom chosen from a menu, about the cursor when it is in view, else the centre.
ViewUpdate zoomTo(WaveformModel& m, WaveformState& st, std::uint32_t zoom);
ViewUpdate fitRecord(WaveformModel& m, WaveformState& st);
ViewUpdate viewSelection(WaveformModel& m, WaveformState& st);

// --- mouse (client coordinates) ------------------------------------------------------------------
ViewUpdate leftButtonDown(WaveformModel& m, WaveformState& st, int x, int y, KeyModifiers mods);
ViewUpdate leftButtonUp(WaveformModel& m, WaveformState& st, int x, int y);
ViewUpdate leftDoubleClick(WaveformModel& m, WaveformState& st, int x, int y);
ViewUpdate pointerMove(WaveformModel& m, WaveformState& st, int x, int y);
PointerShape pointerShape(const WaveformState& st);

// --- context menu
// ----------------------------------------------------------------------------------
enum ContextMenuId : std::uint32_t {
    kMenuFill0 = 32814,
    kMenuFill1 = 32815,
    kMenuInvert = 32816,
    kMenuCopyTo = 32817,
    kMenuSwap = 32818,
    kMenuBegin = 32823,
    kMenuEnd = 32824,
    kMenuRemark = 32856,
};
struct ContextMenuItem {
    std::uint32_t id = 0;  // 0 = separator
    const char* label = "";
    bool enabled = true;
};
// The items for the present settings (Copy To and Swap on the Logic tab, Remark when remarks are
// shown).
std::vector<ContextMenuItem> contextMenuItems(const ViewOptions& options);
// Right click: records the point and channel; returns the menu to show at the point, or an
// empty list when the point is not on a channel row of the plot.
std::vector<ContextMenuItem> contextMenuRequest(WaveformModel& m, WaveformState& st, int x, int y);
// Runs a chosen item on the recorded point and channel.
ViewUpdate contextMenuCommand(WaveformModel& m, WaveformState& st, std::uint32_t id);

// --- operations
// ------------------------------------------------------------------------------------
ViewUpdate markBegin(WaveformModel& m, WaveformState& st);
ViewUpdate markEnd(WaveformModel& m, WaveformState& st);
// Asks for the remark dialog at sample p (when remarks are shown).
ViewUpdate editRemark(WaveformModel& m, WaveformState& st, std::uint32_t p);
ViewUpdate afterRemarkDialog(WaveformModel& m, WaveformState& st);
// Doubles the sample at the cursor, moving the record's changes up by one.
ViewUpdate insertSample(WaveformModel& m, WaveformState& st);

enum class PulseTool { Pulse, Period, Frequency };
// T, P and F at the last pointer position (the view must have the focus).
ViewUpdate pulseTool(WaveformModel& m, WaveformState& st, PulseTool tool);

}  // namespace zf
