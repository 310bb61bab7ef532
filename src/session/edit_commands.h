#pragma once
// The edit commands as the window runs them on the Workbench: they take the selection, the cursor
// and the channel masks from the shared state, run the capture edit, ask the user where the edit
// would cut the record, and move the selection and the view after it. Each returns 0 when it
// changed something (the caller then refreshes the views), nonzero when nothing was done.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zf {

class Workbench;

// Selection to the clipboard; only the enabled channels, packed into the low bits, unless all 8
// are enabled.
int copySelection(Workbench& wb);
// Copy, then remove the selection from the record.
int cutSelection(Workbench& wb);
// The clipboard block written at `cursorPos`; it becomes the selection.
int pasteAtCursor(Workbench& wb);
// Keep only the selection; without one, trim the record to its last change.
int cropToSelection(Workbench& wb);
// The same for the scope trace in `scopeBuffer`.
int cropScopeToSelection(Workbench& wb);
// Invert the marked channels (all channels in use when none is marked).
int invertChannels(Workbench& wb);
// Alternating 0/1 on the marked channels (channel 1 when none is marked).
int fillClock(Workbench& wb);
// A binary counter over the enabled channels, lowest channel = bit 0.
int fillCounter(Workbench& wb);
// Every sample doubled; asks before cutting a record too long to double.
int expandTime(Workbench& wb);
// Runs of equal samples shortened; every change of value survives.
int compressTime(Workbench& wb);
// Stretches or shrinks the logic record from `logicRate` to newRate, which then becomes
// `logicRate`: the capture's rate, so its time axis stays true. Refused in the Delta and
// Ext.Clk modes and for a rate above the highest one the program keeps (with a message).
int resampleTo(Workbench& wb, std::uint32_t newRate);
// The same for the scope trace in `scopeBuffer` and `scopeRate`.
int resampleScopeTo(Workbench& wb, std::uint32_t newRate);
inline constexpr std::string_view kResampleRateTooHigh =
    "The new rate is above 5000000 Hz, the highest rate a capture can keep.";
// ORs a capture file's samples into the record in memory, whose disabled channels are cleared
// first; the longer of the two decides the length.
int joinFile(Workbench& wb, const std::string& path);
// Adds a capture file's samples after the record in memory.
int appendFile(Workbench& wb, const std::string& path);
// Stores map as `channelMap` and moves every sample's channel j+1 to channel map[j]; an entry
// of 0 (or out of range) leaves that channel where it is.
int transposeChannels(Workbench& wb, const std::array<std::uint8_t, 8>& map);

}  // namespace zf
