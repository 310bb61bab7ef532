// Every built-in decoder over arbitrary samples with arbitrary parameters and view options.
// Input: entry index, flags, 8 parameter words, channel table, then the samples.
#include <cstdlib>
#include <cstring>

#include "capture_fuzz_harness.h"
#include "decoders/decoder_context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static zf::fuzz::CaptureHarness h;
    // The header is 2 bytes (entry index and flags), then 8 parameter words of 4 bytes, then 8
    // channel bytes, so 2 + 32 + 8 = 42 and the samples start at offset 42.
    constexpr std::size_t kHead = 2 + 8 * 4 + 8;
    if (size < kHead) return 0;
    zf::Workbench& wb = *h.wb;
    zf::SettingsRecord& s = wb.settings;
    zf::ChipCatalogue& cat = wb.decoders.catalogue;

    // The modulo keeps any first byte on an existing catalogue entry.
    s.chipIndex = data[0] % cat.entryCount();
    const std::uint8_t flags = data[1];
    s.viewHex = flags & 1;
    s.viewDec = (flags >> 1) & 1;
    s.viewAscii = (flags >> 2) & 1;
    s.viewBin = (flags >> 3) & 1;
    s.decoderShowHeader = (flags >> 4) & 1;
    s.decoderDumpView = (flags >> 5) & 1;
    s.showRemarks = (flags >> 6) & 1;
    // With flag bit 7 set the rate is 1 + data[2] * 9973, so data[2] = 2 gives 19947; otherwise it
    // is 1000000. data[2] is also the low byte of parameter word 0.
    s.logicRate = (flags & 0x80) ? 1 + data[2] * 9973u : 1000000;
    zf::syncChipSelection(s, cat);
    zf::DecoderEnv env = zf::decoderEnv(wb);
    zf::prepareDecoder(env);

    auto params = zf::configurationParams(cat, s.chipIndex);
    // At most 8 parameters are set. memcpy reads each unaligned word in host byte order.
    for (std::size_t i = 0; i < params.size() && i < 8; ++i) {
        std::uint32_t v;
        std::memcpy(&v, data + 2 + 4 * i, 4);
        params[i].value = v;
    }
    // The channel bytes follow the words at offset 34. The signed cast turns bytes 128..255 into
    // negative channel numbers.
    for (std::size_t k = 0; k < wb.decoders.channelTable.used(); ++k)
        wb.decoders.channelTable[k].channel = static_cast<std::int8_t>(data[34 + k]);

    zf::SampleBuffer& b = wb.logicBuffer;
    // Samples beyond the buffer capacity are dropped.
    const std::size_t n = std::min<std::size_t>(size - kHead, b.capacity());
    b.clearAll();
    b.writeSamples(0, data + kHead, n);
    b.setRecordLength(static_cast<std::uint32_t>(n));
    b.extendLast(static_cast<std::uint32_t>(n));
    env.state.run.runStart = 0;
    std::string out;
    zf::runDecoderFrame(env, out, 0, 1);
    for (char c : out)
        if (c == '\0') std::abort();  // the text is plain text
    return 0;
}
