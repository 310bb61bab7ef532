#pragma once
// What the waveform renderer draws on. The GUI backs it with the widget's off-screen image, the
// tests and benchmarks with an ImageCanvas. Colours are 0x00BBGGRR, as the settings store them.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zf {

using Color = std::uint32_t;

enum class CanvasFont { Names, Small };

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    // Limits every later call to the columns [x0, x1); setClip(0, width()) lifts the limit.
    virtual void setClip(int x0, int x1) = 0;
    virtual void fillRect(int x, int y, int w, int h, Color color) = 0;
    // A one-pixel line including both end points.
    virtual void line(int x0, int y0, int x1, int y1, Color color) = 0;
    // One line of text at the top left of the box, cut at the box; with a background the box is
    // filled first.
    virtual void text(int x, int y, int w, int h, std::string_view text, Color color,
                      CanvasFont font, std::optional<Color> background) = 0;
    // As text(), but a text wider than the box ends in an ellipsis instead of being cut.
    virtual void elidedText(int x, int y, int w, int h, std::string_view s, Color color,
                            CanvasFont font, std::optional<Color> background) {
        text(x, y, w, h, s, color, font, background);
    }
    // XORs the pixels of column x from y over h rows with mask; doing it twice restores them.
    virtual void invertLine(int x, int y, int h, Color mask) = 0;
};

}  // namespace zf
