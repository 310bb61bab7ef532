/*
 * Converts the stored window-placement record to a geometry and back, and chooses where the window
 * opens. placementToRestore reads the record through geometryFromPlacement. An unset record gives
 * the minimum size centred on the first usable screen; otherwise the size is widened to the
 * minimum and handed to fitOnScreens. fitOnScreens picks the usable screen the window overlaps
 * most, or the nearest one when it overlaps none, then shrinks and clamps the rectangle into it.
 * Coordinate sums are done in 64 bits and narrowed with clampToInt, so extreme stored values
 * saturate instead of wrapping.
 */
#include "shell/window_placement.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "config/settings.h"

namespace zf {

namespace {

// Saturates rather than wraps: 3000000000 becomes INT_MAX and -3000000000 becomes INT_MIN.
int clampToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// A screen with zero or negative width or height is skipped by every search, so it can never be
// chosen.
bool usable(const ScreenRect& s) { return s.w > 0 && s.h > 0; }

// Overlap area of the window with a screen; 64-bit so large desktops cannot overflow.
std::int64_t overlap(const WindowGeometry& g, const ScreenRect& s) {
    const std::int64_t left = std::max<std::int64_t>(g.x, s.x);
    const std::int64_t top = std::max<std::int64_t>(g.y, s.y);
    const std::int64_t right =
        std::min<std::int64_t>(std::int64_t{g.x} + g.w, std::int64_t{s.x} + s.w);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{g.y} + g.h, std::int64_t{s.y} + s.h);
    // Rectangles that only share an edge count as no overlap. For example, a window spanning x
    // 0..100 and a screen spanning x 100..200 give right = left = 100, so the result is 0.
    if (right <= left || bottom <= top) return 0;
    return (right - left) * (bottom - top);
}

// Squared gap between the window and a screen (0 when they touch or overlap).
std::int64_t gapSquared(const WindowGeometry& g, const ScreenRect& s) {
    // This is the distance between intervals [a0,a1] and [b0,b1] on one axis. A window at 0..100
    // and a screen at 150..250 give 50; overlapping or touching intervals give 0.
    auto gap = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
        if (a1 < b0) return b0 - a1;
        if (b1 < a0) return a0 - b1;
        return std::int64_t{0};
    };
    // Differences stay below 2^33, so the squares and their sum fit in 64 bits.
    const std::int64_t dx = gap(g.x, std::int64_t{g.x} + g.w, s.x, std::int64_t{s.x} + s.w);
    const std::int64_t dy = gap(g.y, std::int64_t{g.y} + g.h, s.y, std::int64_t{s.y} + s.h);
    return dx * dx + dy * dy;
}

WindowGeometry centredOn(const ScreenRect& s, bool maximized) {
    WindowGeometry g;
    // A screen smaller than the minimum caps the size, so an 800 x 400 screen gets a 620 x 400
    // window.
    g.w = std::min(kMinPlacedWidth, s.w);
    g.h = std::min(kMinPlacedHeight, s.h);
    // Centring example: a screen at x 0 that is 1920 wide, with a window 620 wide, gives x = (1920
    // - 620) / 2 = 650.
    g.x = clampToInt(std::int64_t{s.x} + (s.w - g.w) / 2);
    g.y = clampToInt(std::int64_t{s.y} + (s.h - g.h) / 2);
    g.maximized = maximized;
    return g;
}

}  // namespace

WindowGeometry geometryFromPlacement(const StoredPlacement& stored) {
    WindowGeometry g;
    const std::int32_t left = stored.left, top = stored.top;
    // Right minus left is taken in 64 bits, so left INT_MIN with right INT_MAX gives 2^32 - 1,
    // which is then clamped to INT_MAX.
    const std::int64_t w = std::int64_t{stored.right} - left;
    const std::int64_t h = std::int64_t{stored.bottom} - top;
    g.x = left;
    g.y = top;
    // An inverted or empty rectangle (right <= left) gives width 0, never a negative width.
    g.w = w > 0 ? clampToInt(w) : 0;
    g.h = h > 0 ? clampToInt(h) : 0;
    const std::uint32_t show = stored.showCmd;
    g.maximized = show == kShowMaximized;
    // 2 minimized, 6 minimize, 7 minimized without activation: all leave the window minimized.
    g.minimized = show == kShowMinimized || show == 6 || show == 7;
    // The restore-to-maximized flag is read only for a minimized record; a normal record ignores
    // it.
    if (g.minimized && (std::uint32_t{stored.flags} & kPlacementRestoreToMaximized))
        g.maximized = true;
    return g;
}

StoredPlacement placementFromGeometry(const WindowGeometry& geometry) {
    StoredPlacement p{};
    p.length = kPlacementLength;
    // The flag is written only when the window is both minimized and maximized, which is the case
    // geometryFromPlacement reads back.
    p.flags = geometry.minimized && geometry.maximized ? kPlacementRestoreToMaximized : 0u;
    // Minimized takes precedence in the show state; the maximized part is carried by the flag
    // above.
    p.showCmd = geometry.minimized   ? kShowMinimized
                : geometry.maximized ? kShowMaximized
                                     : kShowNormal;
    p.minX = -1;
    p.minY = -1;
    p.maxX = -1;
    p.maxY = -1;
    p.left = geometry.x;
    p.top = geometry.y;
    // A negative size is stored as an empty rectangle (right equals left), and the sum saturates
    // at the int limits.
    p.right = clampToInt(std::int64_t{geometry.x} + std::max(geometry.w, 0));
    p.bottom = clampToInt(std::int64_t{geometry.y} + std::max(geometry.h, 0));
    return p;
}

bool placementIsSet(const StoredPlacement& stored) {
    // Any nonzero length or any non-empty rectangle counts as set, so a record with length 0 but
    // real coordinates is still used.
    return std::uint32_t{stored.length} != 0 || std::int32_t{stored.right} != stored.left ||
           std::int32_t{stored.bottom} != stored.top;
}

WindowGeometry fitOnScreens(const WindowGeometry& geometry,
                            const std::vector<ScreenRect>& screens) {
    const ScreenRect* best = nullptr;
    std::int64_t bestOverlap = 0;
    for (const ScreenRect& s : screens) {
        if (!usable(s)) continue;
        const std::int64_t a = overlap(geometry, s);
        // The strict comparison keeps the earlier screen on a tie. A window overlapping no screen
        // leaves best null.
        if (a > bestOverlap) {
            bestOverlap = a;
            best = &s;
        }
    }
    if (!best) {
        // This second pass runs only when nothing overlaps. It picks the screen with the smallest
        // squared gap, and the first such screen wins a tie.
        std::int64_t bestGap = INT64_MAX;
        for (const ScreenRect& s : screens) {
            if (!usable(s)) continue;
            const std::int64_t d = gapSquared(geometry, s);
            if (d < bestGap) {
                bestGap = d;
                best = &s;
            }
        }
    }
    // With no usable screen in the list, the geometry is returned exactly as given.
    if (!best) return geometry;
    WindowGeometry g = geometry;
    // A dimension is shrunk only when it exceeds the screen, so a width of 2000 on a 1920 screen
    // becomes 1920. A width of 0 is raised to 1.
    g.w = std::clamp(g.w, 1, best->w);
    g.h = std::clamp(g.h, 1, best->h);
    // maxX is the last left edge that keeps the window inside the screen. A screen at x 1920, 1920
    // wide, with a window 620 wide gives 1920 + 1920 - 620 = 3220.
    const std::int64_t maxX = std::int64_t{best->x} + best->w - g.w;
    const std::int64_t maxY = std::int64_t{best->y} + best->h - g.h;
    // On that screen a window at x 500 moves to 1920 and one at x 4000 moves to 3220; a window
    // already inside keeps its position.
    g.x = clampToInt(std::clamp<std::int64_t>(g.x, best->x, maxX));
    g.y = clampToInt(std::clamp<std::int64_t>(g.y, best->y, maxY));
    return g;
}

WindowGeometry placementToRestore(const StoredPlacement& stored,
                                  const std::vector<ScreenRect>& screens) {
    WindowGeometry g = geometryFromPlacement(stored);
    const ScreenRect* first = nullptr;
    // The first usable screen in list order is used only when the record is unset.
    for (const ScreenRect& s : screens) {
        if (usable(s)) {
            first = &s;
            break;
        }
    }
    if (!placementIsSet(stored)) {
        if (first) return centredOn(*first, false);
        // An unset record with no usable screen gives the minimum size at the origin, not
        // maximized.
        g = WindowGeometry{};
        g.w = kMinPlacedWidth;
        g.h = kMinPlacedHeight;
        return g;
    }
    // Widening keeps x and y, so the window grows right and down; fitOnScreens then pulls it back
    // inside a screen.
    g.w = std::max(g.w, kMinPlacedWidth);
    g.h = std::max(g.h, kMinPlacedHeight);
    // Opening minimized would look like a failed start; show it, maximized if it was before.
    g.minimized = false;
    // The maximized flag passes through, including a record that was minimized from the maximized
    // state.
    return fitOnScreens(g, screens);
}

}  // namespace zf
