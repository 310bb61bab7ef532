#pragma once
// A decoder run's events as records for scripts (JSON Lines) and spreadsheets (CSV): kind,
// first and last sample, the first sample's time, value, text, flags, line, bits and the
// kind's extra value.
#include <optional>
#include <string>
#include <string_view>

#include "logic/decoded_events.h"

namespace zf {

enum class EventFormat { Jsonl, Csv };

// "jsonl" or "csv"; anything else is none.
std::optional<EventFormat> parseEventFormat(std::string_view name);

// Every event of the run, bits included, one record a line ("\n" line ends); CSV starts with
// its header line.
std::string formatEventRecords(const DecodedRun& run, EventFormat format);

}  // namespace zf
