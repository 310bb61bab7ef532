/*
 * A clipboard block is a 4-byte little-endian sample count followed by the samples. Encoding
 * always writes the full count. Decoding refuses a block too short for the count, and otherwise
 * returns at most the bytes that actually follow it.
 */
#include "capture/clipboard_block.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zf {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ClipboardBlock, EncodeWritesLittleEndianCountThenSamples) {
    EXPECT_EQ(encodeClipboardBlock(Bytes{0x11, 0x22, 0x33}),
              (Bytes{0x03, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33}));
    EXPECT_EQ(encodeClipboardBlock(Bytes{}), (Bytes{0, 0, 0, 0}));
    // 0x010203 samples (66051) make all three low count bytes nonzero, so a byte-order mistake
    // would show.
    const Bytes big(0x010203, 0x5A);
    const Bytes block = encodeClipboardBlock(big);
    ASSERT_EQ(block.size(), big.size() + 4);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), (Bytes{0x03, 0x02, 0x01, 0x00}));
}

TEST(ClipboardBlock, DecodeTrustsTheCountOnlyAsFarAsTheBlockReaches) {
    struct Case {
        const char* name;
        Bytes block;
        std::optional<Bytes> expected;
    };
    // The decoded length is the smaller of the count and the bytes present. Bytes after the
    // counted samples are ignored, and only a block under 4 bytes gives nullopt.
    const Case cases[] = {
        {"empty block", {}, std::nullopt},
        {"count cut short", {0x02, 0x00, 0x00}, std::nullopt},
        {"zero count", {0, 0, 0, 0}, Bytes{}},
        {"exact", {0x02, 0, 0, 0, 0xAA, 0xBB}, Bytes{0xAA, 0xBB}},
        {"padding after the samples", {0x01, 0, 0, 0, 0xAA, 0x00, 0x00, 0x00}, Bytes{0xAA}},
        {"count beyond the block", {0x10, 0, 0, 0, 0xAA, 0xBB}, Bytes{0xAA, 0xBB}},
        {"huge count", {0xFF, 0xFF, 0xFF, 0xFF, 0x01}, Bytes{0x01}},
        {"high count byte", {0x00, 0x00, 0x00, 0x01, 0x07}, Bytes{0x07}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeClipboardBlock(c.block), c.expected) << c.name;
    }
}

TEST(ClipboardBlock, RoundTrip) {
    Bytes samples(300);
    // i * 7 wraps through every byte value across 300 samples.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(decodeClipboardBlock(encodeClipboardBlock(samples)), samples);
}

}  // namespace
}  // namespace zf
