/*
 * Turns a decoded run's events into export text, one record per line, either JSON Lines or CSV
 * with a header. formatEventRecords walks every event, hidden ones included, and builds its fields
 * from the event, the run's sample rate and its lazily made labels. The local helpers format the
 * time and escape texts for each format.
 */
#include "logic/event_export.h"

#include <cstdio>

namespace zf {

namespace {

// Seconds from the capture's first sample, to the nanosecond.
std::string timeText(std::uint32_t sample, std::uint32_t rate) {
    char text[40];
    // Sample divided by rate, in seconds with nine decimals; the run's rate is never zero, because
    // its constructor turns 0 into 1. Sample 1500 at 1000000 Hz gives "0.001500000".
    std::snprintf(text, sizeof text, "%.9f", static_cast<double>(sample) / rate);
    return text;
}

std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04X", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// A CSV field: quoted when it holds a separator, a quote or a line end; a text a spreadsheet
// would take for a formula gets a leading apostrophe, so opening the file runs nothing.
std::string csvField(std::string_view s) {
    std::string v(s);
    // The apostrophe goes in before the quoting check, so "=1,2" comes out quoted as "'=1,2".
    if (!v.empty() &&
        (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@' || v[0] == '\t' || v[0] == '\r'))
        v.insert(v.begin(), '\'');
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string out = "\"";
    for (char c : v) {
        // Quotes inside the field are doubled, so a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

}  // namespace

std::optional<EventFormat> parseEventFormat(std::string_view name) {
    if (name == "jsonl") return EventFormat::Jsonl;
    if (name == "csv") return EventFormat::Csv;
    return std::nullopt;
}

std::string formatEventRecords(const DecodedRun& run, EventFormat format) {
    std::string out;
    // The CSV columns follow the order of the record line below, and the JSON keys use the same
    // names.
    if (format == EventFormat::Csv) out = "kind,start,end,time,value,text,flags,row,bits,aux\n";
    const auto& events = run.events();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const DecoderEvent& e = events[i];
        const std::string kind(eventKindName(e.kind));
        const std::string time = timeText(e.start, run.sampleRate());
        const std::string flags = eventFlagNames(e.flags);
        const std::string nums[] = {std::to_string(e.start), std::to_string(e.end),
                                    std::to_string(e.value)};
        const std::string tail[] = {std::to_string(e.row), std::to_string(e.bits),
                                    std::to_string(e.aux)};
        if (format == EventFormat::Csv) {
            // Only the label goes through csvField; the other fields are written as they are.
            out += kind + ',' + nums[0] + ',' + nums[1] + ',' + time + ',' + nums[2] + ',' +
                   csvField(run.label(i)) + ',' + flags + ',' + tail[0] + ',' + tail[1] + ',' +
                   tail[2] + '\n';
            continue;
        }
        std::string flagList = "[";
        // The '|'-joined flag names are split into a JSON array: "nack|break" gives
        // ["nack","break"], and no flags give [].
        for (std::size_t at = 0; at < flags.size();) {
            std::size_t bar = flags.find('|', at);
            if (bar == std::string::npos) bar = flags.size();
            if (flagList.size() > 1) flagList += ',';
            flagList += jsonString(std::string_view(flags).substr(at, bar - at));
            at = bar + 1;
        }
        flagList += ']';
        // time goes out as a bare JSON number, not a string.
        out += "{\"kind\":" + jsonString(kind) + ",\"start\":" + nums[0] + ",\"end\":" + nums[1] +
               ",\"time\":" + time + ",\"value\":" + nums[2] +
               ",\"text\":" + jsonString(run.label(i)) + ",\"flags\":" + flagList +
               ",\"row\":" + tail[0] + ",\"bits\":" + tail[1] + ",\"aux\":" + tail[2] + "}\n";
    }
    return out;
}

}  // namespace zf
