#include "decoders/decoder_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "capture/sample_buffer.h"
#include "decoders/decoder_run.h"
#include "decoders/event_sink.h"

namespace zf {
namespace {

// A run context with the views as a run frame would set them.
DecoderRun viewRun(bool hex, bool dec, bool ascii, bool bin) {
    DecoderRun r;
    r.hex = hex;
    r.dec = dec;
    r.ascii = ascii;
    r.bin = bin;
    r.hexOnly = hex && !dec && !ascii && !bin;
    r.asciiOnly = ascii && !dec && !hex;
    return r;
}

TEST(DecoderOutput, PrintValueInEachView) {
    struct Case {
        bool hex, dec, ascii, bin;
        std::uint32_t value;
        unsigned bits;
        const char* expected;
    };
    const Case cases[] = {
        {true, true, true, false, 0x41, 8, "41  65 'A' "},
        {false, false, true, false, 0x41, 8, "A"},
        {false, false, true, true, 0x41, 8, "A"},  // Bin does not stop the compact form
        {false, false, true, false, 10, 8, "."},
        {true, false, true, false, 10, 8, "0A "},
        {false, true, true, false, 10, 8, " 10 "},
        {true, false, false, false, 0x41, 8, "41 "},
        {false, true, false, false, 7, 8, "  7 "},
        {false, true, false, false, 1234, 16, "1234 "},
        {true, false, false, false, 0x5, 3, "5 "},
        {true, false, true, false, 0x141, 9, "141 "},  // above 255: no character
        {false, false, true, false, 0x141, 9, ""},
        {false, false, true, false, 255, 8, "\xff"},
        {false, false, false, true, 0x41, 8, ""},  // Bin is the decoder's own business
    };
    for (const Case& c : cases) {
        const DecoderRun run = viewRun(c.hex, c.dec, c.ascii, c.bin);
        DecoderOutput out(run);
        out.decoderResetOutput(1);
        out.printValue(c.value, c.bits);
        EXPECT_EQ(out.text(), c.expected)
            << c.hex << c.dec << c.ascii << c.bin << " value " << c.value;
    }
}

TEST(DecoderOutput, PrintHexBitsAndBytes) {
    struct Case {
        std::uint32_t value;
        unsigned bits;
        const char* expected;
    };
    const Case cases[] = {{5, 3, "5 "},        {0xA, 4, "A "},       {0x5, 5, "05 "},
                          {0x123, 9, "123 "},  {0x123, 12, "123 "},  {0x1234, 16, "1234 "},
                          {0x12, 16, "0012 "}, {0x12345, 20, "12345 "}};
    const DecoderRun run = viewRun(true, false, false, false);
    for (const Case& c : cases) {
        DecoderOutput out(run);
        out.printHexBits(c.value, c.bits);
        EXPECT_EQ(out.text(), c.expected) << c.bits;
    }

    DecoderOutput out(run);
    const std::uint8_t bytes[] = {0x01, 0xAB, 0xFF};
    out.printBytes(bytes, 9);  // two bytes hold 9 bits
    EXPECT_EQ(out.text(), "01 AB ");
    out.printBytes(bytes, 100);  // never past the bytes given
    EXPECT_EQ(out.text(), "01 AB 01 AB FF ");
}

// The decoders' hex remarks are written by hand; they read as the format wrote them, also with
// the remarks hidden (a decoder labels what it decodes whatever the view shows).
TEST(DecoderOutput, HexRemarkReadsAsTheFormat) {
    SampleBuffer made, formatted;
    made.create(64);
    formatted.create(64);
    std::uint32_t p = 0;
    for (unsigned width : {1u, 2u, 3u, 4u}) {
        for (std::uint32_t value : {0x0u, 0xAu, 0xABu, 0x1234u, 0xFFFFFFFFu}) {
            hexRemark(made, p, value, width);
            formatted.formatRemark(p, "%0*X", static_cast<int>(width), value);
            EXPECT_EQ(made.remarkText(p), formatted.remarkText(p)) << width << " " << value;
            p += 3;  // each text overwrites the end of the one before, in both alike
        }
    }
    EXPECT_TRUE(
        std::equal(made.remarkData(), made.remarkData() + made.areaSize(), formatted.remarkData()));
}

TEST(DecoderOutput, ReverseBits) {
    struct Case {
        std::uint32_t value;
        unsigned n;
        std::uint32_t expected;
    };
    const Case cases[] = {{0x01, 8, 0x80},       {0x06, 3, 0x03},       {0xF0, 4, 0x0},
                          {0x1, 1, 0x1},         {0xFF, 0, 0},          {0x1, 32, 0x80000000u},
                          {0x80000000u, 32, 1},  {0x12345678, 40, 0x1E6A2C48}};
    for (const Case& c : cases) EXPECT_EQ(reverseBits(c.value, c.n), c.expected) << c.n;
}

TEST(DecoderOutput, TextGrowsAndCounts) {
    const DecoderRun run;
    DecoderOutput out(run);
    EXPECT_FALSE(out.hasStorage());
    EXPECT_EQ(out.growStep(), kInitialGrowStep);
    out.decoderPrint("ab");
    EXPECT_EQ(out.capacity(), kInitialGrowStep + 3);

    out.decoderResetOutput(0);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(out.capacity(), 1u);
    EXPECT_EQ(out.growStep(), kRunGrowStep);
    EXPECT_EQ(out.outputCount, 0u);

    out.decoderPrint("%s", "");  // an empty text still counts
    EXPECT_EQ(out.outputCount, 1u);
    EXPECT_TRUE(out.lineOpen);
    out.decoderEndLine();
    out.decoderEndLine();  // no line open: nothing more
    out.decoderPrint("x=%d", 5);
    EXPECT_EQ(out.text(), "\r\nx=5");
    EXPECT_EQ(out.capacity(), kRunGrowStep + 3);  // grown once, at the line end, by a whole step
    EXPECT_EQ(out.outputCount, 2u);

    out.releaseText();
    EXPECT_FALSE(out.hasStorage());
    EXPECT_EQ(out.text(), "");
}

// With a sink, a long text leaves in whole lines as it grows (a text without line ends leaves
// as it is, its last character kept whole): what the sink got and what is left together are
// the text a run without a sink makes, and the text held stays small.
TEST(DecoderOutput, ASinkTakesALongTextAsItGrows) {
    for (const int lineEvery : {7, 0}) {
        SCOPED_TRACE(lineEvery);
        const DecoderRun run;
        DecoderOutput plain(run);
        DecoderOutput sunk(run);
        std::string passed;
        std::size_t calls = 0;
        sunk.sink = [&](std::string_view part) {
            ++calls;
            if (lineEvery) {
                EXPECT_EQ(part.back(), '\n');
            }
            EXPECT_LT(static_cast<unsigned char>(part.back()), 0x80u);
            passed.append(part);
        };
        std::size_t largest = 0;
        for (DecoderOutput* out : {&plain, &sunk}) {
            out->decoderResetOutput(0);
            for (int i = 0; i < 60000; ++i) {
                out->decoderPrint("%02X \xC3\xA9", i & 0xFF);  // a two-byte character
                if (lineEvery && i % lineEvery == lineEvery - 1) out->decoderEndLine();
                if (out == &sunk) largest = std::max(largest, out->length());
            }
        }
        EXPECT_GT(calls, 1u);
        EXPECT_LT(largest, DecoderOutput::kSinkBytes + 64);
        EXPECT_EQ(passed + std::string(sunk.text()), std::string(plain.text()));
        EXPECT_EQ(sunk.outputCount, plain.outputCount);
    }
}

TEST(DecoderOutput, LongTextsAndPlainText) {
    const DecoderRun run;
    DecoderOutput out(run);
    out.decoderResetOutput(1);
    const std::string big(5000, 'z');
    out.decoderPrint("%s", big.c_str());
    EXPECT_EQ(out.length(), kPrintLimit);

    // Texts that are not ours are never a format.
    DecoderOutput plain(run);
    plain.decoderText(",%??\r\n");
    plain.decoderText("%s%n%x");
    EXPECT_EQ(plain.text(), ",%??\r\n%s%n%x");
    EXPECT_EQ(plain.outputCount, 2u);
}

TEST(DecoderOutput, AppendThatCannotGrowIsDropped) {
    const DecoderRun run;
    DecoderOutput out(run);
    out.maxTextBytes = 8;
    out.decoderResetOutput(1);
    out.decoderText("1234567");  // 7 characters and the NUL fill the limit exactly
    EXPECT_EQ(out.text(), "1234567");
    EXPECT_EQ(out.capacity(), 8u);
    const std::uint32_t count = out.outputCount;
    out.decoderEndLine();
    out.decoderText("x");
    out.decoderPrint("%d", 42);
    EXPECT_EQ(out.text(), "1234567");
    EXPECT_EQ(out.outputCount, count);
    EXPECT_TRUE(out.lineOpen);  // the line end did not fit either
    out.maxTextBytes = 0;
    out.decoderText("");  // even an empty text needs its NUL under the limit
    EXPECT_EQ(out.text(), "1234567");
}

TEST(DecoderOutput, DumpModeDropsText) {
    DecoderRun run;
    run.dumpMode = true;
    run.size = 256;
    run.dataWidth = 8;
    DecoderOutput out(run);
    out.decoderResetOutput(1);
    out.decoderPrint(";header\r\n");
    out.printValue(0x41, 8);
    out.decoderText("x");
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(out.outputCount, 0u);
    EXPECT_EQ(out.formatDump().size(), 16u * (6 + 16 * 3 + 2));
}

TEST(DecoderOutput, ByteDump) {
    DecoderRun run;
    run.dumpMode = true;
    run.size = 256;
    run.dataWidth = 8;
    DecoderOutput out(run);
    out.decoderResetOutput(1);
    out.dumpStore(0x10, 0x155, 'W');  // only the low byte is kept
    out.dumpStore(0xFF, 0x00, 'R');   // a stored zero shows as 00
    out.dumpStore(256, 0x77, 'W');    // outside: ignored
    EXPECT_EQ(out.outputCount, 0x100u);
    const std::string dump = out.formatDump();
    std::string expected;
    for (int line = 0; line < 16; ++line) {
        char head[8];
        std::snprintf(head, sizeof head, "%05X:", line * 16);
        expected += head;
        for (int i = 0; i < 16; ++i) {
            const int a = line * 16 + i;
            expected += a == 0x10 ? " 55" : a == 0xFF ? " 00" : " --";
        }
        expected += "\r\n";
    }
    EXPECT_EQ(dump, expected);

    // Without clearing, a reset keeps what the image held; with it, nothing was seen.
    out.decoderResetOutput(0);
    EXPECT_EQ(out.formatDump(), expected);
    out.decoderResetOutput(1);
    EXPECT_EQ(out.formatDump().find(" 55"), std::string::npos);
}

TEST(DecoderOutput, WordDump) {
    DecoderRun run;
    run.dumpMode = true;
    run.size = 128;
    run.dataWidth = 16;
    DecoderOutput out(run);
    out.decoderResetOutput(1);
    out.dumpStore(1, 0xBEEF, 'R');
    out.dumpStore(63, 0x1234, 'W');
    out.dumpStore(64, 0x1111, 'W');         // outside the 64 words
    out.dumpStore(0x80000000u, 0x2222, 'W');  // twice this address wraps in 32 bits
    EXPECT_EQ(out.outputCount, 64u);
    const std::string dump = out.formatDump();
    EXPECT_EQ(dump.substr(0, 48), "00000: ---- BEEF ---- ---- ---- ---- ---- ----\r\n");
    EXPECT_EQ(dump.substr(dump.size() - 48), "00038: ---- ---- ---- ---- ---- ---- ---- 1234\r\n");
    EXPECT_EQ(dump.size(), 8u * 48);
    // The flag half is untouched by the stray stores.
    const auto image = out.dumpImage();
    ASSERT_EQ(image.size(), 256u);
    for (std::size_t i = 128; i < 256; ++i)
        EXPECT_EQ(image[i] != 0, i == 128 + 2 || i == 128 + 126) << i;
}

TEST(DecoderOutput, OddSizesAndIncompleteLines) {
    DecoderRun run;
    run.dumpMode = true;
    run.size = 20;
    run.dataWidth = 8;
    DecoderOutput bytes(run);
    bytes.decoderResetOutput(1);
    bytes.dumpStore(19, 0xAA, 'W');
    EXPECT_EQ(bytes.formatDump(),
              "00000: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\r\n00010: -- -- -- AA");

    // A word store whose high byte would land on the first flag byte is refused.
    DecoderRun oddRun = run;
    oddRun.size = 7;
    oddRun.dataWidth = 16;
    DecoderOutput words(oddRun);
    words.decoderResetOutput(1);
    words.dumpStore(3, 0xFFFF, 'W');
    words.dumpStore(2, 0x0102, 'W');
    EXPECT_EQ(words.outputCount, 3u);
    EXPECT_EQ(words.dumpImage()[7], 0u);  // the flag of word 0 stays clear
    EXPECT_EQ(words.formatDump(), "00000: ---- ---- 0102");
}

TEST(DecoderOutput, DumpStoreOnlyInDumpMode) {
    DecoderRun run;
    run.size = 256;
    run.dataWidth = 8;
    DecoderOutput out(run);
    out.decoderResetOutput(1);
    out.dumpStore(3, 1, 'W');
    EXPECT_EQ(out.outputCount, 0u);
    EXPECT_TRUE(out.dumpImage().empty());
}

}  // namespace
}  // namespace zf
