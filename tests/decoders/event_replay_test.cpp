// The formatter makes the decoder text from the events alone: replaying a run's recorded events
// through a fresh sink gives the same text, remarks and dump, byte for byte, for every built-in
// decoder that emits events, over captures that drive each into its odd corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "decoder_bench.h"
#include "decoders/decoder_declaration.h"
#include "decoders/event_sink.h"

namespace zf {
namespace {

// Every channel toggling at random, at a pace drawn per channel: clocks, data lines and serial
// lines of a sort, with glitches, so that each decoder meets errors as well as words.
std::vector<std::uint8_t> randomCapture(std::uint32_t seed, std::uint32_t length) {
    std::mt19937 rnd(seed);
    std::vector<std::uint8_t> s(length, 0xFF);
    for (unsigned ch = 0; ch < 8; ++ch) {
        const std::uint32_t pace = 2 + rnd() % 60;
        bool level = true;
        for (std::uint32_t p = 0; p < length;) {
            const std::uint32_t hold = 1 + rnd() % (2 * pace);
            for (std::uint32_t q = p; q < std::min(length, p + hold); ++q)
                if (!level) s[q] &= static_cast<std::uint8_t>(~(1u << ch));
            p += hold;
            level = !level;
        }
    }
    return s;
}

// The run-level lines a decoder prints apart from its events: the rate lines (Bi-Phase's
// with the blank line after it).
std::string withoutRateLines(const std::string& text) {
    std::string out;
    bool afterRate = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + at, end - at);
        const bool rate = line.rfind(";Baudrate=", 0) == 0 || line.rfind("; Sample ", 0) == 0;
        const bool lineRate = line.rfind("; Baudrate ", 0) == 0;
        if (!rate && !lineRate && !(afterRate && line == "\r\n")) out.append(line);
        afterRate = lineRate && text.find("; Bi-Phase") != std::string::npos;
        at = end;
    }
    return out;
}

struct Replay {
    std::string text;
    std::vector<std::uint8_t> remarks;
};

Replay replay(DecoderBench& b, const ChipEntry& entry, const std::vector<DecoderEvent>& events) {
    DecoderOutput out(b.decoders.run);
    out.decoderResetOutput(1);
    b.logicBuffer.clearRemarks();
    DecoderJob job{b.logicBuffer,
                   b.decoders.run,
                   b.decoders.channelTable,
                   b.decoders.catalogue.paramList(entry.params),
                   out,
                   entry,
                   b.channels,
                   b.decoders.script,
                   entry.decoder,
                   0,
                   false,
                   findDecoder(entry.decoder)};
    EventSink sink(job);
    sink.header();
    for (const DecoderEvent& e : events) sink.emit(e);
    Replay r;
    // As the run frame hands it on: a dump only when something was stored.
    if (b.decoders.run.dumpMode)
        r.text = out.outputCount > 0 ? out.formatDump() : std::string();
    else
        r.text = out.text();
    r.remarks.assign(b.logicBuffer.remarkData(),
                     b.logicBuffer.remarkData() + b.logicBuffer.capacity());
    return r;
}

TEST(EventReplay, TheEventsMakeTheTextByteForByte) {
    struct Views {
        const char* name;
        bool hex, dec, ascii, bin, header, dump;
    };
    const Views views[] = {
        {"hex", true, false, false, false, false, false},
        {"all views, header", true, true, true, true, true, false},
        {"ascii", false, false, true, false, false, false},
        {"dump", true, false, false, false, false, true},
    };
    DecoderBench b;
    b.settings.showRemarks = 1;
    b.decoders.recordEvents = true;
    const ChipCatalogue& cat = b.decoders.catalogue;
    unsigned withEvents = 0;
    for (std::uint32_t chip = 0; chip < cat.entryCount(); ++chip) {
        const ChipEntry& entry = cat.entries[chip];
        if (!entry.hasDecoder() || entry.decoder == DecoderKind::HplWizard) continue;
        for (const Views& v : views) {
            for (std::uint32_t seed = 1; seed <= 2; ++seed) {
                SCOPED_TRACE(entry.name + " " + v.name + " seed " + std::to_string(seed));
                b.load(randomCapture(seed * 7919 + chip, DecoderBench::kCapacity));
                b.views(v.hex, v.dec, v.ascii, v.bin);
                b.settings.decoderShowHeader = v.header;
                b.settings.decoderDumpView = v.dump;
                b.select(chip);
                const std::string text = b.run();
                const std::vector<std::uint8_t> remarks(
                    b.logicBuffer.remarkData(),
                    b.logicBuffer.remarkData() + b.logicBuffer.capacity());
                const std::vector<DecoderEvent> events = b.decoders.events;
                if (!events.empty()) ++withEvents;
                ASSERT_EQ(b.decoders.eventTextEnds.size(), events.size());
                const Replay r = replay(b, entry, events);
                EXPECT_EQ(r.text, withoutRateLines(text));
                EXPECT_TRUE(r.remarks == remarks);
            }
        }
    }
    EXPECT_GT(withEvents, 100u);
}

}  // namespace
}  // namespace zf
