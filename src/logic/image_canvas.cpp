/*
 * Draws into 0xFFRRGGBB pixels addressed as bits_ + y * stride_ + x. Every drawing call except
 * invertLine reduces to fillClipped, which cuts a rectangle to the horizontal clip and to the
 * image height. Colours arrive as 0x00BBGGRR and are converted once per call with toRgb32. An
 * owned canvas keeps its pixels in owned_ and points bits_ at them; a borrowed one only holds the
 * caller's pointer. The clip limits x only; y is always limited by the image itself.
 */
#include "logic/image_canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zf {

ImageCanvas::ImageCanvas(int width, int height) { resize(width, height); }

// The stride is raised to at least the width so rows cannot overlap; a null pointer makes a 0 x 0
// canvas whose clip is empty, so every fill, inversion and pixel read does nothing or returns 0.
ImageCanvas::ImageCanvas(std::uint32_t* bits, int width, int height, int stride)
    : bits_(bits),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      stride_(std::max(stride, width_)),
      clipX1_(width_) {
    if (!bits_) width_ = height_ = stride_ = clipX1_ = 0;
}

void ImageCanvas::resize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    stride_ = width_;
    // The buffer is filled with opaque black; bits_ is taken again after assign because the
    // storage may move, and the clip goes back to the full width.
    owned_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                  0xFF000000u);
    bits_ = owned_.data();
    clipX0_ = 0;
    clipX1_ = width_;
}

void ImageCanvas::setClip(int x0, int x1) {
    clipX0_ = std::clamp(x0, 0, width_);
    // The right edge is clamped to at least the left one, so setClip(50, 10) on a 100-wide canvas
    // leaves the empty clip [50, 50).
    clipX1_ = std::clamp(x1, clipX0_, width_);
}

// Fills [x0, x1) x [y0, y1) after cutting it to the clip and the image.
void ImageCanvas::fillClipped(int x0, int y0, int x1, int y1, std::uint32_t value) {
    x0 = std::max(x0, clipX0_);
    x1 = std::min(x1, clipX1_);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height_);
    if (x0 >= x1 || y0 >= y1) return;
    // Two pixels a store: backgrounds and runs of edges fill most of a zoomed-out frame.
    const std::uint64_t pair = std::uint64_t{value} << 32 | value;
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* p = bits_ + static_cast<std::size_t>(y) * stride_ + x0;
        std::uint32_t* const end = p + (x1 - x0);
        // Pixels are 4-byte aligned, so at most one single store brings p to an 8-byte boundary
        // for the pair stores; memcpy keeps the stores valid either way.
        if (((reinterpret_cast<std::uintptr_t>(p) & 7) != 0) && p < end) *p++ = value;
        // Eight pixels per pass, then the remaining pairs, then one odd pixel: a run of 13 aligned
        // pixels is 8 + 2 + 2 + 1.
        for (; end - p >= 8; p += 8) {
            std::memcpy(p, &pair, 8);
            std::memcpy(p + 2, &pair, 8);
            std::memcpy(p + 4, &pair, 8);
            std::memcpy(p + 6, &pair, 8);
        }
        for (; end - p >= 2; p += 2) std::memcpy(p, &pair, 8);
        if (p < end) *p = value;
    }
}

void ImageCanvas::fillRect(int x, int y, int w, int h, Color color) {
    if (w <= 0 || h <= 0) return;
    // The sum is taken in long long so x + w cannot overflow int; only the end is capped here and
    // fillClipped cuts the start, so x = -5, w = 10 fills [0, 5).
    const auto x1 = static_cast<int>(std::min<long long>(static_cast<long long>(x) + w, width_));
    const auto y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + h, height_));
    fillClipped(x, y, x1, y1, toRgb32(color));
}

void ImageCanvas::line(int x0, int y0, int x1, int y1, Color color) {
    const std::uint32_t v = toRgb32(color);
    // Axis-aligned lines include both end points, hence the +1 on the larger ends; a line from a
    // point to itself draws that one pixel here.
    if (x0 == x1 || y0 == y1) {
        fillClipped(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1,
                    v);
        return;
    }
    // Any other slope: Bresenham, one pixel at a time.
    const int dx = std::abs(x1 - x0);
    // dy is negative so that a single error term covers every octant: e2 >= dy steps x, e2 <= dx
    // steps y, and both may step on a diagonal. The loop stops only on reaching the exact end
    // point, and each pixel goes through fillClipped so pixels outside the clip are dropped.
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        fillClipped(x0, y0, x0 + 1, y0 + 1, v);
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void ImageCanvas::text(int x, int y, int w, int h, std::string_view text, Color color,
                       CanvasFont font, std::optional<Color> background) {
    // The call is recorded before any size check, so empty boxes and clipped text are logged too.
    if (recordTexts) texts.push_back({x, y, w, h, std::string(text), color, font});
    if (w <= 0 || h <= 0) return;
    const int right = x + w;
    const int bottom = y + h;
    if (background) fillClipped(x, y, right, bottom, toRgb32(*background));
    const int gw = glyphWidth(font);
    const int gh = std::min(glyphHeight(font), h);
    const std::uint32_t v = toRgb32(color);
    int cx = x;
    for (const char ch : text) {
        // Each character takes glyphWidth; a block is inset 1 pixel left and right and 2 pixels
        // top and bottom, so a Names cell of 8 x 16 gives a 6 x 12 block. Spaces advance without
        // drawing, and a box shorter than the glyph shortens the block, down to nothing at h = 4.
        if (cx >= right || cx >= clipX1_) break;
        if (ch != ' ')
            fillClipped(cx + 1, y + 2, std::min(cx + gw - 1, right), std::min(y + gh - 2, bottom),
                        v);
        cx += gw;
    }
}

void ImageCanvas::invertLine(int x, int y, int h, Color mask) {
    if (x < clipX0_ || x >= clipX1_ || h <= 0) return;
    // The alpha byte is removed from the mask so pixels stay opaque; inverting the same line twice
    // restores it. Only x is checked against the clip.
    const std::uint32_t m = toRgb32(mask) & 0x00FFFFFFu;
    const auto y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + h, height_));
    for (int r = std::max(y, 0); r < y1; ++r) bits_[static_cast<std::size_t>(r) * stride_ + x] ^= m;
}

Color ImageCanvas::pixel(int x, int y) const {
    // Outside the image the result is 0, the same value a black pixel returns; fromRgb32 drops the
    // alpha byte.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return fromRgb32(bits_[static_cast<std::size_t>(y) * stride_ + x]);
}

}  // namespace zf
