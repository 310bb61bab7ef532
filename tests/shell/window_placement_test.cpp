/*
 * Checks the conversion between a window's geometry and its stored placement record, and the
 * choice of where to reopen a window from a stored record and a list of screens. Each test walks a
 * table of cases through one of three functions: placementFromGeometry, geometryFromPlacement and
 * placementToRestore. The tables double as worked examples of the clamping and fitting rules the
 * shell code is expected to follow.
 */
#include "shell/window_placement.h"

#include <gtest/gtest.h>

#include <climits>

#include "config/settings.h"

namespace zf {
namespace {

// Builds a record from edges rather than a size, so the width the code reads back is right minus
// left. The record carries kPlacementLength, and by default show command 1 and no flags.
StoredPlacement stored(int left, int top, int right, int bottom, std::uint32_t showCmd = 1,
                       std::uint32_t flags = 0) {
    StoredPlacement p{};
    p.length = kPlacementLength;
    p.flags = flags;
    p.showCmd = showCmd;
    p.left = left;
    p.top = top;
    p.right = right;
    p.bottom = bottom;
    return p;
}

TEST(WindowPlacement, GeometryRoundTripsThroughTheRecord) {
    const WindowGeometry cases[] = {
        {100, 50, 800, 600, false, false},
        {-1900, -20, 640, 480, false, false},  // a screen left of the primary one
        {10, 20, 1024, 768, true, false},
        {10, 20, 1024, 768, false, true},
        {10, 20, 1024, 768, true, true},  // minimized from the maximized state
    };
    for (const WindowGeometry& g : cases) {
        const StoredPlacement p = placementFromGeometry(g);
        // Every record written must carry the expected length as well as geometry that converts
        // back unchanged.
        EXPECT_EQ(std::uint32_t{p.length}, kPlacementLength);
        // On failure only the position is printed, which is enough to tell the cases apart.
        EXPECT_EQ(geometryFromPlacement(p), g) << g.x << "," << g.y;
    }
}

TEST(WindowPlacement, ReadsTheStoredShowStates) {
    struct Case {
        std::uint32_t showCmd, flags;
        bool maximized, minimized;
    };
    // The table pins how each show command and flag pair reads back. Flag 2 with show command 2 or
    // 7 reads as both maximized and minimized, and an unknown command such as 99 reads as neither.
    // The size comes from the edges in every case.
    for (const Case c : {Case{1, 0, false, false}, Case{3, 0, true, false}, Case{2, 0, false, true},
                         Case{6, 0, false, true}, Case{7, 2, true, true}, Case{2, 2, true, true},
                         Case{99, 0, false, false}}) {
        const WindowGeometry g = geometryFromPlacement(stored(1, 2, 11, 22, c.showCmd, c.flags));
        EXPECT_EQ(g.maximized, c.maximized) << c.showCmd;
        EXPECT_EQ(g.minimized, c.minimized) << c.showCmd;
        EXPECT_EQ(g.w, 10);
        EXPECT_EQ(g.h, 20);
    }
}

TEST(WindowPlacement, ExtremeStoredValuesStayInRange) {
    // INT_MAX minus INT_MIN overflows an int, so the width and height must saturate at INT_MAX
    // rather than wrap.
    const WindowGeometry g = geometryFromPlacement(stored(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    EXPECT_EQ(g.w, INT_MAX);
    EXPECT_EQ(g.h, INT_MAX);
    // Edges given right-to-left yield a zero size, not a negative one.
    const WindowGeometry inverted = geometryFromPlacement(stored(500, 500, 100, 100));
    EXPECT_EQ(inverted.w, 0);
    EXPECT_EQ(inverted.h, 0);
    // INT_MAX - 5 plus a width of 100 passes INT_MAX, so the stored right edge is expected to
    // clamp there.
    const StoredPlacement back = placementFromGeometry({INT_MAX - 5, 0, 100, 100, false, false});
    EXPECT_EQ(std::int32_t{back.right}, INT_MAX);
}

TEST(WindowPlacement, RestoreNeverLeavesTheWindowOffScreen) {
    // The screens sit side by side, so the combined right edge is 1920 + 1280 = 3200.
    const std::vector<ScreenRect> twoScreens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* what;
        StoredPlacement stored;
        std::vector<ScreenRect> screens;
        WindowGeometry expected;
    };
    // The expected sizes imply a minimum of 620x470. A new record is centred on the first screen
    // at ((1920-620)/2, (1080-470)/2) = (650, 305). A window right of every screen moves to 3200 -
    // 800 = 2400. A window hanging off the bottom edge moves up to 1080 - 600 = 480. When the
    // empty screen is skipped, the remaining screen ends at 100 + 1920, so x becomes 2020 - 800 =
    // 1220.
    const Case cases[] = {
        {"small window widened, corner kept",
         stored(100, 100, 400, 300),
         twoScreens,
         {100, 100, 620, 470, false, false}},
        {"new record: centred on the first screen",
         StoredPlacement{},
         twoScreens,
         {650, 305, 620, 470, false, false}},
        {"fits already",
         stored(2000, 50, 2800, 650),
         twoScreens,
         {2000, 50, 800, 600, false, false}},
        {"right of every screen: into the nearest",
         stored(5000, 100, 5800, 700),
         twoScreens,
         {2400, 100, 800, 600, false, false}},
        {"straddling: into the screen it overlaps most",
         stored(1800, 100, 2600, 700),
         twoScreens,
         {1920, 100, 800, 600, false, false}},
        {"far above and left",
         stored(-3000, -3000, -2300, -2500),
         twoScreens,
         {0, 0, 700, 500, false, false}},
        {"bottom edge hangs off",
         stored(100, 900, 900, 1500),
         twoScreens,
         {100, 480, 800, 600, false, false}},
        {"larger than any screen: shrunk",
         stored(0, 0, 3000, 2000),
         twoScreens,
         {0, 0, 1920, 1080, false, false}},
        {"screen smaller than the minimum",
         stored(50, 50, 700, 500),
         {{0, 0, 400, 300}},
         {0, 0, 400, 300, false, false}},
        {"inverted rectangle: widened at its corner",
         stored(300, 200, 10, 10),
         twoScreens,
         {300, 200, 620, 470, false, false}},
        {"extreme values",
         stored(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
         twoScreens,
         {0, 0, 1920, 1080, false, false}},
        {"maximized keeps its normal rectangle",
         stored(100, 100, 900, 700, 3),
         twoScreens,
         {100, 100, 800, 600, true, false}},
        {"minimized opens normally",
         stored(100, 100, 900, 700, 2),
         twoScreens,
         {100, 100, 800, 600, false, false}},
        {"minimized from maximized opens maximized",
         stored(100, 100, 900, 700, 2, 2),
         twoScreens,
         {100, 100, 800, 600, true, false}},
        {"no screens known: unmoved",
         stored(5000, 5000, 5100, 5100),
         {},
         {5000, 5000, 620, 470, false, false}},
        {"empty screens are ignored",
         stored(5000, 100, 5800, 700),
         {{0, 0, 0, 0}, {100, 0, 1920, 1080}},
         {1220, 100, 800, 600, false, false}},
    };
    for (const Case& c : cases) {
        // The restored geometry never comes back minimized; a record minimized from the maximized
        // state reopens maximized.
        const WindowGeometry g = placementToRestore(c.stored, c.screens);
        EXPECT_EQ(g, c.expected) << c.what << ": got " << g.x << "," << g.y << " " << g.w << "x"
                                 << g.h << " max " << g.maximized;
    }
}

}  // namespace
}  // namespace zf
