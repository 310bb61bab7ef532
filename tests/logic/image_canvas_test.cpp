/*
 * Drives ImageCanvas headless: fills, lines and XOR inversion are cut to the image and to a column
 * clip range, pixels read back as 0xRRGGBB, a canvas can wrap a caller's buffer whose stride is
 * wider than the image, and text fills its box's background.
 */
#include "logic/image_canvas.h"

#include <gtest/gtest.h>

namespace zf {
namespace {

TEST(ImageCanvas, ColoursAndClipping) {
    ImageCanvas c(20, 10);
    c.fillRect(-5, -5, 100, 100, 0x123456);
    EXPECT_EQ(c.pixel(0, 0), 0x123456u);
    EXPECT_EQ(c.bits()[0], 0xFF563412u);  // stored as 0xFFRRGGBB
    // The clip's end column is exclusive: with (5, 8) only columns 5 to 7 take the blue fill and
    // the green line.
    c.setClip(5, 8);
    c.fillRect(0, 0, 20, 10, 0x0000FF);
    c.line(0, 3, 19, 3, 0x00FF00);
    EXPECT_EQ(c.pixel(4, 0), 0x123456u);
    EXPECT_EQ(c.pixel(5, 0), 0x0000FFu);
    EXPECT_EQ(c.pixel(7, 3), 0x00FF00u);
    EXPECT_EQ(c.pixel(8, 3), 0x123456u);
    c.setClip(0, 20);
    // Out-of-range drawing is cut, never written outside.
    c.fillRect(15, 8, 1 << 30, 1 << 30, 0xFFFFFF);
    c.line(-100, -100, 100, 100, 0xABCDEF);
    c.invertLine(25, 0, 10, 0xFFFFFF);
    EXPECT_EQ(c.pixel(19, 9), 0xFFFFFFu);
    EXPECT_EQ(c.pixel(3, 3), 0xABCDEFu);
}

TEST(ImageCanvas, InvertTwiceRestores) {
    ImageCanvas c(4, 4);
    c.fillRect(0, 0, 4, 4, 0xFFFFFF);
    // The mask is XORed in: 0xFFFFFF ^ (0xF51E0A ^ 0xFFFFFF) gives 0xF51E0A, and a second pass
    // gives 0xFFFFFF back.
    c.invertLine(2, 1, 2, 0xF51E0A ^ 0xFFFFFF);
    EXPECT_EQ(c.pixel(2, 1), 0xF51E0Au);
    EXPECT_EQ(c.pixel(2, 3), 0xFFFFFFu);
    c.invertLine(2, 1, 2, 0xF51E0A ^ 0xFFFFFF);
    EXPECT_EQ(c.pixel(2, 1), 0xFFFFFFu);
}

TEST(ImageCanvas, WrapsOutsidePixelsAndDrawsTextInItsBox) {
    std::uint32_t pixels[3 * 8] = {};
    // Width 2, height 3, stride 8: row 1 starts at index 8, and index 2 lies past row 0's two
    // pixels.
    ImageCanvas c(pixels, 2, 3, 8);  // a stride wider than the image
    c.fillRect(0, 0, 2, 3, 0x0000FF);
    EXPECT_EQ(pixels[8], 0xFFFF0000u);
    EXPECT_EQ(pixels[2], 0u);  // outside the image's width
    ImageCanvas t(40, 20);
    t.recordTexts = true;
    // The box spans columns 2 to 11, so column 12 keeps its zero.
    t.text(2, 1, 10, 12, "AB", 0x00FF00, CanvasFont::Names, 0x000001);
    ASSERT_EQ(t.texts.size(), 1u);
    EXPECT_EQ(t.texts[0].text, "AB");
    EXPECT_EQ(t.pixel(4, 5), 0x00FF00u);  // the first glyph
    EXPECT_EQ(t.pixel(2, 1), 0x000001u);  // background
    EXPECT_EQ(t.pixel(12, 5), 0u);        // right of the box: untouched
}

}  // namespace
}  // namespace zf
