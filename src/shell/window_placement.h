#pragma once
// The main window's placement: the record kept in the settings (`windowPlacement`) converted to
// and from a plain geometry the GUI applies, and the rule that a window is never restored where
// no screen shows it (a monitor unplugged since the last run, a smaller desktop).
#include <vector>

#include "config/settings.h"

namespace zf {

// The window's normal (restored) frame rectangle in desktop coordinates and its show state.
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool maximized = false;
    bool minimized = false;
    bool operator==(const WindowGeometry&) const = default;
};

// The usable area of one screen (without panels), in desktop coordinates.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

inline constexpr int kMinPlacedWidth = 620;   // a restored window is at least this wide
inline constexpr int kMinPlacedHeight = 470;  // and this high
inline constexpr int kMinDragWidth = 500;     // the smallest size the user can drag to
inline constexpr int kMinDragHeight = 420;
inline constexpr std::uint32_t kPlacementLength = 44;

// Show-state values as the record has always stored them.
inline constexpr std::uint32_t kShowNormal = 1;
inline constexpr std::uint32_t kShowMinimized = 2;
inline constexpr std::uint32_t kShowMaximized = 3;
inline constexpr std::uint32_t kPlacementRestoreToMaximized = 2;  // flags bit

// The record's geometry as stored, without any correction. Sizes of inverted or absurd
// rectangles come out as 0; values are kept within int range.
WindowGeometry geometryFromPlacement(const StoredPlacement& stored);

// The record for a geometry. A minimized window that was maximized before keeps that in flags,
// so it comes back maximized.
StoredPlacement placementFromGeometry(const WindowGeometry& geometry);

// Whether the record holds a placement at all (a new settings record holds zeros).
bool placementIsSet(const StoredPlacement& stored);

// The geometry to open the window with:
// - an unset record gives the minimum size centred on the first screen;
// - otherwise the stored rectangle, widened to at least 620 x 470 keeping its top-left corner,
//   then moved (and shrunk only when larger than the screen) into the screen it overlaps most,
//   or the nearest one when it overlaps none;
// - the window never opens minimized; one minimized from the maximized state opens maximized.
// With no screens listed the widened rectangle is returned unmoved.
WindowGeometry placementToRestore(const StoredPlacement& stored,
                                  const std::vector<ScreenRect>& screens);

// Moves a rectangle into the screen it overlaps most (or the nearest), shrinking it only when it
// does not fit. The show flags pass through unchanged.
WindowGeometry fitOnScreens(const WindowGeometry& geometry, const std::vector<ScreenRect>& screens);

}  // namespace zf
