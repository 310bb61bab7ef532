#pragma once
// A digest of a whole picture: every pixel, and every text drawn (where, how large, in which
// colour and font). Tests keep digests of busy views so that any change to what is drawn, or in
// which order, shows; when a picture is meant to change, look at it and take the new value.
#include <cstdint>

#include "logic/image_canvas.h"

namespace zf::test {

inline std::uint64_t imageDigest(const ImageCanvas& c, std::uint64_t h = 1469598103934665603ull) {
    auto mix = [&h](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= v >> (8 * i) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) mix(c.pixel(x, y));
    for (const DrawnText& t : c.texts) {
        mix(static_cast<std::uint64_t>(t.x) << 32 | static_cast<std::uint32_t>(t.y));
        mix(static_cast<std::uint64_t>(t.w) << 32 | static_cast<std::uint32_t>(t.h));
        mix(std::uint64_t{t.color} << 8 | static_cast<std::uint64_t>(t.font));
        for (const char ch : t.text) mix(static_cast<unsigned char>(ch));
    }
    return h;
}

}  // namespace zf::test
