/*
 * Tests the remark codec, which compresses a byte area by turning every run of two or more zeros
 * into 0x9F followed by a count of at most 255. A lone zero stays a plain 0, and a literal 0x9F
 * becomes 0x9F 0 so that it cannot be read as a run. The byte-array overloads are checked by
 * encoding and then decoding a table of areas. The SampleBuffer overloads encode the remark area
 * up to its last text byte and decode back into it, honouring the keep-remarks option and the
 * capacity.
 */
#include "capture/remark_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/sample_buffer.h"

namespace zf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// n zero bytes between a leading 1 and a trailing 2.
Bytes zerosBetween(std::size_t n) {
    Bytes b(n + 2, 0);
    b.front() = 1;
    b.back() = 2;
    return b;
}

TEST(RemarkCodec, EncodesAndDecodesBack) {
    struct Case {
        const char* what;
        Bytes area;
        Bytes encoded;
    };
    // Runs longer than 255 are split into several escapes. For 257 zeros that is 255 + 2, giving
    // 0x9F 0xFF 0x9F 2, and for 300 zeros 255 + 45. A leftover run of exactly one zero stays a
    // bare 0, as in the 256 case.
    const Case cases[] = {
        {"empty", {}, {}},
        {"plain text", {'A', 'B'}, {'A', 'B'}},
        {"single zero", zerosBetween(1), {1, 0, 2}},
        {"two zeros", zerosBetween(2), {1, 0x9F, 2, 2}},
        {"255 zeros", zerosBetween(255), {1, 0x9F, 0xFF, 2}},
        {"256 zeros", zerosBetween(256), {1, 0x9F, 0xFF, 0, 2}},
        {"257 zeros", zerosBetween(257), {1, 0x9F, 0xFF, 0x9F, 2, 2}},
        {"510 zeros", zerosBetween(510), {1, 0x9F, 0xFF, 0x9F, 0xFF, 2}},
        {"escape byte", {'x', 0x9F, 'y'}, {'x', 0x9F, 0, 'y'}},
        {"escape after zeros", {0, 0, 0x9F}, {0x9F, 2, 0x9F, 0}},
        {"trailing single zero", {'A', 0}, {'A', 0}},
        {"trailing run", {'A', 0, 0, 0}, {'A', 0x9F, 3}},
        {"only zeros", Bytes(300, 0), {0x9F, 0xFF, 0x9F, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        ASSERT_TRUE(encodeRemarks(c.area, out));
        EXPECT_EQ(out, c.encoded);
        // The 0xEE fill shows that the decoder writes every position, the zeros included, rather
        // than relying on a cleared output.
        Bytes back(c.area.size(), 0xEE);
        const RemarkDecodeResult r = decodeRemarks(c.encoded, back);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.positions, c.area.size());
        EXPECT_EQ(back, c.area);
    }
}

TEST(RemarkCodec, DecodeCountsPositionsPastTheOutputWithoutStoring) {
    // Two full runs decode to 510 zeros and the two letters take the count to 512. Only the first
    // four fit the output, so those four hold zeros and the rest are just counted.
    const Bytes data = {0x9F, 0xFF, 0x9F, 0xFF, 'A', 'B'};
    Bytes out(4, 0xEE);
    const RemarkDecodeResult r = decodeRemarks(data, out);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.positions, 512u);
    EXPECT_EQ(out, Bytes(4, 0));
}

TEST(RemarkCodec, DataEndingInsideAnEscapeIsRefused) {
    // In the last stream, 0x9F 0 is a complete escape for a literal 0x9F. The trailing 0x9F then
    // has no count byte after it.
    for (const Bytes& data : {Bytes{0x9F}, Bytes{'A', 'B', 0x9F}, Bytes{0x9F, 0, 0x9F}}) {
        Bytes out(8, 0xEE);
        EXPECT_FALSE(decodeRemarks(data, out).ok);
    }
}

class RemarkBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        buf.setKeepRemarks(true);
        buf.create(1000);
    }
    SampleBuffer buf;
};

TEST_F(RemarkBufferTest, TwoTextsEncodeAsSevenBytes) {
    buf.setRemark(0, "AB");
    buf.setRemark(300, "C");
    Bytes out;
    ASSERT_TRUE(encodeRemarks(buf, out));
    // The 298 zeros between position 2 and position 300 are split as 255 + 43 (0x2B). Encoding
    // ends at the last text byte, 301, so the empty rest of the 1000-position area adds nothing.
    EXPECT_EQ(out, (Bytes{0x41, 0x42, 0x9F, 0xFF, 0x9F, 0x2B, 0x43}));

    buf.clearRemarks();
    const RemarkDecodeResult r = decodeRemarks(buf, out);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.positions, 301u);
    EXPECT_EQ(buf.remarkText(0), "AB");
    EXPECT_EQ(buf.remarkText(300), "C");
    EXPECT_EQ(buf.remarksEnd(), 301u);
}

TEST_F(RemarkBufferTest, EscapeByteInsideATextSurvives) {
    const std::string text =
        "a\x9F"
        "b";
    buf.setRemark(10, text);
    Bytes out;
    ASSERT_TRUE(encodeRemarks(buf, out));
    buf.clearRemarks();
    // The result is ignored here; only the restored text with its 0x9F byte is checked.
    decodeRemarks(buf, out);
    EXPECT_EQ(buf.remarkText(10), text);
}

TEST_F(RemarkBufferTest, BufferDecodeHonoursTheViewOptionAndTheCapacity) {
    // A refused stream stores nothing, even its sound start.
    buf.setRemark(0, "old");
    EXPECT_FALSE(decodeRemarks(buf, Bytes{'n', 'e', 'w', 0x9F}).ok);
    EXPECT_EQ(buf.remarkText(0), "old");

    // Hidden remarks: nothing is stored, the positions are still counted.
    buf.setKeepRemarks(false);
    EXPECT_EQ(decodeRemarks(buf, Bytes{'x', 'y'}).positions, 2u);
    EXPECT_EQ(buf.remarkText(0), "old");

    // Past the capacity nothing is written, however far the stream claims to reach.
    buf.setKeepRemarks(true);
    Bytes far;
    for (int i = 0; i < 4; ++i) far.insert(far.end(), {0x9F, 0xFF});
    far.insert(far.end(), {'Z', 'Z'});
    // Four full runs give 1020 zeros and "ZZ" brings the count to 1022, beyond the capacity of
    // 1000. The first Z would land at position 1020, so neither the last position nor the guard
    // bytes after it may change.
    const std::vector<std::uint8_t> before(buf.remarkData() + 1001, buf.remarkData() + 1100);
    EXPECT_EQ(decodeRemarks(buf, far).positions, 1022u);
    EXPECT_EQ(buf.getMark(1000), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(buf.remarkData() + 1001, buf.remarkData() + 1100), before);
}

}  // namespace
}  // namespace zf
