#pragma once
// A Canvas over 32-bit pixels 0xFFRRGGBB (the RGB32 layout toolkits blit directly). It owns its
// pixels or draws into memory it is given. Text is drawn as one solid block per character, so
// tests and benchmarks see where text lands and in which colour; a GUI subclass overrides
// text() with real glyphs on the same pixels.
#include <string>
#include <vector>

#include "logic/canvas.h"

namespace zf {

struct DrawnText {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    std::string text;
    Color color = 0;
    CanvasFont font = CanvasFont::Names;
};

class ImageCanvas : public Canvas {
public:
    ImageCanvas(int width, int height);
    // Draws into width x height pixels at bits, stride pixels per row; the memory stays the
    // caller's and must outlive the canvas.
    ImageCanvas(std::uint32_t* bits, int width, int height, int stride);

    // Owned pixels only: new size, contents cleared to black.
    void resize(int width, int height);

    int width() const override { return width_; }
    int height() const override { return height_; }
    void setClip(int x0, int x1) override;
    void fillRect(int x, int y, int w, int h, Color color) override;
    void line(int x0, int y0, int x1, int y1, Color color) override;
    void text(int x, int y, int w, int h, std::string_view text, Color color, CanvasFont font,
              std::optional<Color> background) override;
    void invertLine(int x, int y, int h, Color mask) override;

    // 0x00BBGGRR of one pixel; 0 outside the image.
    Color pixel(int x, int y) const;
    const std::uint32_t* bits() const { return bits_; }
    std::uint32_t* bits() { return bits_; }
    int stride() const { return stride_; }

    static std::uint32_t toRgb32(Color c) {
        return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
    }
    static Color fromRgb32(std::uint32_t p) {
        return (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
    }

    // Character cell of the block glyphs.
    int glyphWidth(CanvasFont font) const { return font == CanvasFont::Names ? 8 : 6; }
    int glyphHeight(CanvasFont font) const { return font == CanvasFont::Names ? 16 : 11; }

    // When set, every text() call is kept in `texts`.
    bool recordTexts = false;
    std::vector<DrawnText> texts;

private:
    void fillClipped(int x0, int y0, int x1, int y1, std::uint32_t value);

    std::vector<std::uint32_t> owned_;
    std::uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    int clipX0_ = 0;
    int clipX1_ = 0;
};

}  // namespace zf
