/*
 * Checks measurementText, which turns the two selection marks and the capture rate into a time, a
 * frequency or a sample count, and the display kinds' cycle Time, Freq, Pnt and back to Time.
 */
#include "logic/measurement.h"

#include <gtest/gtest.h>

#include "config/settings.h"

namespace zf {
namespace {

TEST(Measurement, TextsPerDisplayKindAndMode) {
    const struct {
        std::uint32_t captureMode;
        std::int32_t start, end;
        std::uint32_t kind;
        const char* text;
    } cases[] = {
        {0, 100, 350, kDisplayTime, "250.00 us"},
        {0, 100, 350, kDisplayFreq, "4000.00 Hz"},
        {0, 100, 350, kDisplayPoints, "250"},
        {1, 350, 100, kDisplayPoints, "250"},  // marks in either order
        {0, 100, 100, kDisplayFreq, "0"},
        {2, 100, 350, kDisplayTime, ""},    // Delta: no fixed rate
        {3, 100, 350, kDisplayPoints, ""},  // Ext.Clk
        {0, -1, 350, kDisplayPoints, ""},
        {0, 100, -1, kDisplayTime, ""},
    };
    SettingsRecord s{};
    makeNewSettings(s);
    s.logicRate = 1000000;
    for (const auto& c : cases) {
        s.captureMode = c.captureMode;
        ViewState v;
        v.selStart = c.start;
        v.selEnd = c.end;
        // At 1 MHz the 250 samples between the marks give 250.00 us, 4000.00 Hz or 250. Equal
        // marks give a frequency of "0". A negative mark, or a mode without a fixed rate, gives an
        // empty text.
        EXPECT_EQ(measurementText(CaptureOptions(s), v, c.kind), c.text)
            << c.start << ".." << c.end;
    }
}

TEST(Measurement, DisplayKindCycles) {
    EXPECT_STREQ(displayKindLabel(kDisplayTime), "Time");
    EXPECT_EQ(nextDisplayKind(kDisplayTime), kDisplayFreq);
    EXPECT_STREQ(displayKindLabel(nextDisplayKind(kDisplayFreq)), "Pnt");
    EXPECT_EQ(nextDisplayKind(kDisplayPoints), kDisplayTime);
}

}  // namespace
}  // namespace zf
