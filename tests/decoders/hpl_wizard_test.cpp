// The HPL wizard: a capture's changes as pin assignment lines with P= waits between them.
#include <gtest/gtest.h>

#include "decoder_bench.h"

namespace zf {
namespace {

std::uint32_t wizardIndex(const ChipCatalogue& cat) {
    for (std::uint32_t i = 0; i < cat.entryCount(); ++i)
        if (cat.entries[i].name == "HPL wizard") return i;
    ADD_FAILURE() << "no HPL wizard entry";
    return 0;
}

// SCL on C1 and SDA on C2, both high, SDA falls at `sda`, SCL at `scl`.
std::vector<std::uint8_t> twoEdges(std::uint32_t sda, std::uint32_t scl) {
    std::vector<std::uint8_t> s(scl + 1, 0x03);
    for (std::uint32_t p = sda; p <= scl; ++p) s[p] = 0x01;
    s[scl] = 0x00;
    return s;
}

TEST(HplWizard, WritesChangesAndWaits) {
    struct Case {
        const char* what;
        std::uint32_t rate, sda, scl, runStart, captureMode;
        bool header;
        std::string text;
    };
    const Case cases[] = {
        // Every changing channel for the first sample, then the waits in microseconds; the
        // last change of the capture is written too.
        {"edges", 1000000, 10, 25, 0, 0, false, "C1=1, C2=1\r\nP=10\nC2=0\r\nP=15\nC1=0\r\n\r\n"},
        {"header", 1000000, 10, 25, 0, 0, true,
         "; Vantix HPL wizard\r\nC1=1, C2=1\r\nP=10\nC2=0\r\nP=15\nC1=0\r\n\r\n"},
        // A gap times a million beyond 32 bits: 5000 samples at 1 kHz are five seconds.
        {"long gap", 1000, 5000, 5001, 0, 0, false,
         "C1=1, C2=1\r\nP=5000000\nC2=0\r\nP=1000\nC1=0\r\n\r\n"},
        // Waits shorter than a microsecond are left out.
        {"fast rate", 2700000, 1, 3, 0, 0, false, "C1=1, C2=1\r\nC2=0\r\nC1=0\r\n\r\n"},
        // Delta captures have no time base: no waits.
        {"delta", 1000000, 10, 25, 0, 2, false, "C1=1, C2=1\r\nC2=0\r\nC1=0\r\n\r\n"},
        // Run from point: the first line is the state at the start.
        {"from point", 1000000, 10, 25, 12, 0, false, "C1=1, C2=0\r\nP=13\nC1=0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecoderBench b(8192);
        b.settings.logicRate = c.rate;
        b.settings.captureMode = c.captureMode;
        b.settings.decoderShowHeader = c.header ? 1 : 0;
        b.select(wizardIndex(b.decoders.catalogue));
        b.load(twoEdges(c.sda, c.scl));
        EXPECT_EQ(b.run(c.runStart), c.text);
    }
}

TEST(HplWizard, UsesChannelNamesAndWritesNothingWithoutChanges) {
    DecoderBench b(64);
    b.select(wizardIndex(b.decoders.catalogue));
    b.channels[0].name = "SCL";
    b.channels[1].name = "SDA";
    b.load(twoEdges(3, 5));
    EXPECT_EQ(b.run(), "SCL=1, SDA=1\r\nP=3\nSDA=0\r\nP=2\nSCL=0\r\n\r\n");

    // A channel that is switched off is not written.
    b.channels[1].enabled = 0;
    EXPECT_EQ(b.run(), "SCL=1\r\nP=5\nSCL=0\r\n\r\n");

    b.channels[1].enabled = 1;
    b.load(std::vector<std::uint8_t>(64, 0x05));
    EXPECT_EQ(b.run(), "");
}

}  // namespace
}  // namespace zf
