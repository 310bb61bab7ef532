// Decoded events as the waveform, the Log and the search use them, over real decoder runs.
#include "logic/decoded_events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "decoders/decoder_bench.h"
#include "decoders/event_lines.h"
#include "logic/event_export.h"

namespace zf {
namespace {

constexpr std::uint32_t kSerialAsync = 43;
constexpr std::uint32_t kSerialDuplex = 44;
constexpr std::uint32_t k24C02 = 2;

// A serial line at 10 samples a bit: characters with a bit time of idle after each; a
// character whose stop bit is low has a framing error.
struct SerialLine {
    std::vector<std::uint8_t> levels;
    void hold(bool high, unsigned bitTimes) { levels.insert(levels.end(), bitTimes * 10, high); }
    SerialLine& idle(unsigned bitTimes) {
        hold(true, bitTimes);
        return *this;
    }
    SerialLine& put(std::uint8_t value, bool stopHigh = true) {
        hold(false, 1);
        for (unsigned i = 0; i < 8; ++i) hold((value >> i & 1) != 0, 1);
        hold(stopHigh, 1);
        return idle(stopHigh ? 1 : 3);
    }
};

struct SerialBench : DecoderBench {
    SerialBench() {
        decoders.catalogue.paramList(ParamListId::P3)[0].value = 100000;
        decoders.catalogue.paramList(ParamListId::P4)[0].value = 100000;
        settings.viewHex = 1;
        settings.viewAscii = 1;
        decoders.recordEvents = true;
    }
    DecodedRun decode(std::uint32_t chip, std::size_t logOffset = 0) {
        select(chip);
        text = run();
        const ChipEntry& entry = decoders.catalogue.entries[chip];
        return DecodedRun(entry.name, entry.decoder, settings.logicRate, decoders.events,
                          decoders.eventTextEnds, EventViews{true, false, true, false}, logOffset);
    }
    std::string text;
};

// "A", "B", "=", "A" and a 0x55 with a framing error: the characters' first samples.
constexpr std::uint32_t kCharStarts[] = {20, 130, 240, 350, 460};

void serialCapture(SerialBench& b) {
    SerialLine a;
    a.idle(2).put('A').put('B').put('=').put('A').put(0x55, false).idle(4);
    b.putLine(a.levels, 0);
}

TEST(EventLabel, ReadsAsTheDecoderShowsIt) {
    using K = EventKind;
    const EventViews hex;
    const EventViews all{true, true, true, true};
    struct Case {
        DecoderKind decoder;
        DecoderEvent e;
        EventViews views;
        bool afterStart;
        const char* label;
    };
    const Case cases[] = {
        {DecoderKind::I2cGeneric, makeEvent(K::Byte, 0, 9, 0xA1, 0, 8), hex, true, "Addr 50 R ACK"},
        {DecoderKind::I2cGeneric, makeEvent(K::Byte, 0, 9, 0x55, 0, 8, kEventNack), hex, false,
         "55 NACK"},
        {DecoderKind::Rs232, makeEvent(K::Character, 0, 9, 0x41, 0, 8), all, false,
         "41 65 'A' 01000001"},
        {DecoderKind::Rs232, makeEvent(K::Character, 0, 9, 0x07, 0, 7, kEventFramingError),
         EventViews{false, false, true, false}, false, "'.' FRAMING"},
        {DecoderKind::Eeprom24, makeEvent(K::Write, 0, 9, 0x55, 0x10, 8), hex, false, "W 0010=55"},
        {DecoderKind::Can, makeEvent(K::Identifier, 0, 9, 0x123, 0, 11), hex, false, "ID 123"},
        {DecoderKind::Can, makeEvent(K::Crc, 0, 9, 0x1234, 0x4321, 15, kEventCrcError), hex, false,
         "CRC 1234 CRC ERROR"},
        {DecoderKind::SerialSync, makeEvent(K::Word, 0, 9, 0x3FF, 0, 10), hex, false, "3FF"},
        {DecoderKind::Can, makeEvent(K::StuffError, 0, 9), hex, false, "STUFF ERROR"},
        {DecoderKind::BiPhase, makeEvent(K::Byte, 0, 9, 0x0F, 0, 5, kEventIncomplete), hex, false,
         "0F CUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(eventLabel(c.decoder, c.e, c.views, c.afterStart), c.label);
    }
    EXPECT_TRUE(isErrorEvent(makeEvent(K::Violation, 0, 0)));
    EXPECT_FALSE(isErrorEvent(makeEvent(K::Byte, 0, 0, 0, 0, 8, kEventNack)));
    EXPECT_EQ(eventFlagNames(kEventNack | kEventIncomplete), "nack|incomplete");
}

// Each line of the run's text leads back to the character that printed it, wherever the run's
// text begins in the Log; the header leads nowhere.
TEST(DecodedRun, LogLinesLeadToTheirSamples) {
    SerialBench b;
    serialCapture(b);
    b.settings.decoderShowHeader = 1;
    const std::size_t before = 7;  // the Log holds text of its own before the run
    const DecodedRun run = b.decode(kSerialAsync, before);
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    for (std::size_t at = 0; at < b.text.size();) {
        std::size_t end = b.text.find('\n', at);
        end = end == std::string::npos ? b.text.size() : end + 1;
        lines.emplace_back(before + at, before + end);
        at = end;
    }
    ASSERT_EQ(lines.size(), 7u) << b.text;  // the header, the baud rate, the characters
    EXPECT_FALSE(run.logLine(lines[0].first, lines[0].second)) << "the header";
    EXPECT_FALSE(run.logLine(lines[1].first, lines[1].second)) << "the baud rate";
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto hit = run.logLine(lines[i + 2].first, lines[i + 2].second);
        ASSERT_TRUE(hit);
        EXPECT_EQ(run.events()[hit->event].kind, EventKind::Character);
        EXPECT_EQ(hit->span.first, kCharStarts[i]);
        EXPECT_EQ(run.events()[hit->event].start, kCharStarts[i]);
    }
    EXPECT_FALSE(run.logLine(0, before)) << "text before the run";

    DecodedCapture capture;
    capture.add(run, false);
    const auto third = capture.logLine(lines[4].first, lines[4].second);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->second.first, kCharStarts[2]);
    capture.forgetLog();
    EXPECT_FALSE(capture.logLine(lines[4].first, lines[4].second));
}

// Runs hold for the samples they were read from only: once the samples changed they are
// dropped with their Log links; a run appended over the same samples keeps those before it,
// one over changed samples does not.
TEST(DecodedCapture, RunsHoldOnlyForTheSamplesTheyWereReadFrom) {
    // One character, "41\n" in the Log from logOffset.
    auto run = [](std::uint32_t start, std::size_t logOffset) {
        return DecodedRun("RS232", DecoderKind::Rs232, 1000000,
                          {makeEvent(EventKind::Character, start, start + 99, 'A', 0, 8)}, {3},
                          EventViews{true, false, false, false}, logOffset);
    };
    auto firstSamples = [](const DecodedCapture& c) {
        std::vector<std::uint32_t> out;
        for (const DecodedRun& r : c.runs()) out.push_back(r.events()[0].start);
        return out;
    };
    DecodedCapture c;
    c.add(run(100, 0), false, 5);
    EXPECT_FALSE(c.follow(5));
    c.add(run(300, 3), true, 5);
    EXPECT_EQ(firstSamples(c), (std::vector<std::uint32_t>{100, 300}));
    ASSERT_TRUE(c.logLine(0, 3));
    c.add(run(500, 6), true, 6);
    EXPECT_EQ(firstSamples(c), (std::vector<std::uint32_t>{500}));
    EXPECT_FALSE(c.logLine(0, 3)) << "a dropped run's Log line";
    ASSERT_TRUE(c.logLine(6, 9));
    EXPECT_TRUE(c.follow(7));
    EXPECT_TRUE(c.empty());
    EXPECT_FALSE(c.logLine(6, 9));
    EXPECT_FALSE(c.follow(7));
    c.add(run(100, 0), true, 7);
    EXPECT_EQ(firstSamples(c), (std::vector<std::uint32_t>{100}));
}

// Rows: a duplex line gets one a direction; the 24Cxxx accesses get the row below the bytes;
// bits are never drawn. A long event is found from anywhere inside it.
TEST(DecodedRun, RowsAndEventsInAView) {
    SerialBench duplex;
    SerialLine rx, tx;
    rx.idle(2).put('A');
    tx.idle(30).put('B');
    duplex.putLine(rx.levels, 0);
    duplex.putLine(tx.levels, 1);
    duplex.settings.viewBin = 1;
    const DecodedRun d = duplex.decode(kSerialDuplex);
    ASSERT_EQ(d.laneCount(), 2u);
    EXPECT_EQ(d.eventsIn(0, 0, 1000).size(), 1u);
    ASSERT_EQ(d.eventsIn(1, 0, 1000).size(), 1u);
    EXPECT_EQ(d.events()[d.eventsIn(1, 0, 1000)[0]].value, std::uint32_t{'B'});
    EXPECT_TRUE(d.eventsIn(1, 0, 299).empty());

    std::vector<DecoderEvent> events = {
        makeEvent(EventKind::Start, 5, 5),
        makeEvent(EventKind::Bit, 10, 10, 1),
        makeEvent(EventKind::Byte, 10, 100, 0xA0, 0, 8),
        makeEvent(EventKind::Byte, 110, 200, 0x10, 0, 8),
        makeEvent(EventKind::Write, 110, 200, 0x55, 0x10, 8),
        makeEvent(EventKind::Gap, 300, 90000),
        makeEvent(EventKind::Byte, 90010, 90100, 0x11, 0, 8),
    };
    const DecodedRun m("24C02", DecoderKind::Eeprom24, 1000000, events, {}, EventViews{});
    EXPECT_EQ(m.laneCount(), 2u);
    EXPECT_FALSE(m.shown(1));
    EXPECT_EQ(m.lane(4), 1u);
    EXPECT_EQ(m.label(2), "Addr 50 W ACK");
    EXPECT_EQ(m.eventsIn(0, 50000, 50001), (std::vector<std::size_t>{5}));
    EXPECT_EQ(m.eventsIn(0, 150, 90010), (std::vector<std::size_t>{3, 5, 6}));
    EXPECT_EQ(m.eventAt(1, 150), std::optional<std::size_t>(4));
    EXPECT_EQ(m.eventAt(0, 5), std::optional<std::size_t>(0));
    EXPECT_FALSE(m.eventAt(0, 250));
}

// The search finds every match in order of its samples, by text, by a value in any view and
// by error; Next and Previous wrap round and visit matches that share a first sample.
TEST(EventSearch, FindsEveryMatchInOrder) {
    SerialBench b;
    serialCapture(b);
    DecodedCapture capture;
    capture.add(b.decode(kSerialAsync), false);
    struct Case {
        SearchQuery query;
        std::vector<std::uint32_t> starts;
    };
    const Case cases[] = {
        {{"41"}, {20, 350}},                         // hex
        {{"0x41"}, {20, 350}}, {{"65"}, {20, 350}},  // decimal
        {{"01000010"}, {130}},                       // binary
        {{"="}, {240}},                              // the character
        {{" 'b' "}, {130}},                          // the label, any case, spaces ignored
        {{"", true}, {460}},                         // errors only
        {{"framing"}, {460}},  {{"41", true}, {}},  {{""}, {20, 130, 240, 350, 460}}, {{"zz"}, {}},
    };
    EventSearch search;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.text);
        search.run(capture, c.query);
        std::vector<std::uint32_t> starts;
        for (const EventRef& m : search.matches()) starts.push_back(capture.event(m).start);
        EXPECT_EQ(starts, c.starts);
    }
    search.run(capture, {"41"});
    EXPECT_EQ(search.next(0), std::optional<std::size_t>(0));
    EXPECT_EQ(search.next(20), std::optional<std::size_t>(1));
    EXPECT_EQ(search.next(350), std::optional<std::size_t>(0));
    EXPECT_EQ(search.previous(20), std::optional<std::size_t>(1));
    EXPECT_EQ(search.previous(400), std::optional<std::size_t>(1));
    EXPECT_EQ(search.countText(1), "2 of 2");
    EXPECT_EQ(search.countText(std::nullopt), "2 matches");
    search.run(capture, {"zz"});
    EXPECT_FALSE(search.next(0));
    EXPECT_EQ(search.countText(std::nullopt), "No matches");

    // A 24Cxxx write: the data byte and the access begin on the same sample.
    DecodedCapture same;
    same.add(DecodedRun("24C02", DecoderKind::Eeprom24, 1000000,
                        {makeEvent(EventKind::Byte, 10, 90, 0x55, 0, 8),
                         makeEvent(EventKind::Write, 10, 90, 0x55, 0x10, 8)},
                        {}, EventViews{}),
             false);
    search.run(same, {"55"});
    ASSERT_EQ(search.count(), 2u);
    const auto first = search.next(0);
    EXPECT_EQ(first, std::optional<std::size_t>(0));
    EXPECT_EQ(search.next(10, first), std::optional<std::size_t>(1));
    EXPECT_EQ(search.next(10, std::size_t{1}), std::optional<std::size_t>(0));
    EXPECT_EQ(search.previous(10, std::size_t{0}), std::optional<std::size_t>(1));
}

TEST(EventExport, RecordsForScriptsAndSpreadsheets) {
    const DecodedRun run("RS232", DecoderKind::Rs232, 1000000,
                         {makeEvent(EventKind::Character, 1500, 1599, '=', 0, 8),
                          makeEvent(EventKind::Character, 2000, 2099, '"', 0, 8,
                                    kEventParityError | kEventFramingError)},
                         {}, EventViews{false, false, true, false});
    EXPECT_EQ(formatEventRecords(run, EventFormat::Jsonl),
              "{\"kind\":\"character\",\"start\":1500,\"end\":1599,\"time\":0.001500000,"
              "\"value\":61,\"text\":\"'='\",\"flags\":[],\"row\":0,\"bits\":8,\"aux\":0}\n"
              "{\"kind\":\"character\",\"start\":2000,\"end\":2099,\"time\":0.002000000,"
              "\"value\":34,\"text\":\"'\\\"' PARITY FRAMING\",\"flags\":[\"parity_error\","
              "\"framing_error\"],\"row\":0,\"bits\":8,\"aux\":0}\n");
    EXPECT_EQ(formatEventRecords(run, EventFormat::Csv),
              "kind,start,end,time,value,text,flags,row,bits,aux\n"
              "character,1500,1599,0.001500000,61,'=',,0,8,0\n"
              "character,2000,2099,0.002000000,34,\"'\"\"' PARITY FRAMING\","
              "parity_error|framing_error,0,8,0\n");
    EXPECT_EQ(parseEventFormat("jsonl"), EventFormat::Jsonl);
    EXPECT_FALSE(parseEventFormat("json"));
}

}  // namespace
}  // namespace zf
