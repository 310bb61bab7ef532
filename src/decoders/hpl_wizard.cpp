// The HPL wizard: turns the changes of a recorded waveform into script statements, a line of
// pin assignments for each change and a "P=" wait in microseconds between them, ready to be
// pasted into a script whose PIN lines use the same channel names.
#include <algorithm>
#include <cinttypes>
#include <cstdint>

#include "capture/sample_buffer.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_output.h"
#include "decoders/masked_scan.h"

namespace zf {

namespace {

constexpr ChannelDef kWizardSignals[] = {{"D0", 0}, {"D1", 1}, {"D2", 2}, {"D3", 3},
                                         {"D4", 4}, {"D5", 5}, {"D6", 6}, {"D7", 7}};

int hplWizard(DecoderJob& job) {
    SampleBuffer& buf = job.buffer;
    DecoderOutput& out = job.output;
    const DecoderRun& run = job.run;
    const std::uint32_t changing = buf.changingChannels();
    if (changing == 0 || !buf.hasStorage()) return 0;
    if (run.showHeader) out.decoderText("; Vantix HPL wizard\r\n");

    // The last change belongs to the waveform like every other one: it is written too.
    const std::uint32_t end = scanLimit(buf, std::uint64_t{run.runEnd} + 1);
    const std::uint32_t start = run.runStart;
    const std::uint32_t mask = run.enabledMask & 0xFFu;
    const std::uint32_t channels =
        std::min<std::uint32_t>(run.channelCount, static_cast<std::uint32_t>(kChannelCount));
    // The first sample always differs from its complement, so it always makes a line.
    std::uint32_t prev = start < end ? (~buf.maskedSample(start) & 0xFFu) : 0;
    std::uint32_t last = start;
    for (std::uint32_t p = start; p < end;) {
        p = nextMaskedChange(buf, p, end, mask, prev);
        if (p >= end) break;
        const std::uint32_t v = buf.maskedSample(p);
        if (!run.deltaCapture && p != last) {
            // 64 bits: a gap of more than 4294 samples times a million does not fit in 32.
            const std::uint64_t d = std::uint64_t{p - last} * 1000000u / run.sampleRate;
            if (d > 0) out.decoderPrint("P=%" PRIu64 "\n", d);
            last = p;
        }
        bool any = false;
        for (std::uint32_t j = 0; j < channels; ++j) {
            const std::uint32_t bit = 1u << j;
            if (!(changing & bit) || !((v ^ prev) & bit)) continue;
            if (any) out.decoderText(", ");
            out.decoderText(job.channelNames[j].name);
            out.decoderPrint("=%u", (v >> j) & 1u);
            any = true;
        }
        if (any) out.decoderText("\r\n");
        prev = v;
        ++p;
    }
    out.decoderText("\r\n");
    return 0;
}

}  // namespace

extern const DecoderDecl kHplWizardDecoder{DecoderKind::HplWizard, "HPL wizard", kWizardSignals,
                                           ParamListId::None,      {},           hplWizard};

}  // namespace zf
