#pragma once
// The decoded events of a capture as the Logic view and the Log use them: per decoder run its
// events with their texts, the annotation row each is drawn in, where in the run's text each
// one printed (so a Log line leads back to its samples), and a search over them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/chip_catalogue.h"
#include "decoders/decoder_events.h"
#include "logic/event_label.h"

namespace zf {

// An inclusive range of samples.
struct SampleSpan {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// One decoder run.
class DecodedRun {
public:
    // The run's events as the decoder emitted them. textEnd, when not empty, holds per event the
    // length of the run's text once that event was formatted; the run's text begins in the Log
    // at logOffset.
    DecodedRun(std::string name, DecoderKind decoder, std::uint32_t sampleRate,
               std::vector<DecoderEvent> events, std::vector<std::uint32_t> textEnd,
               const EventViews& views, std::size_t logOffset = 0);

    const std::string& name() const { return name_; }
    DecoderKind decoder() const { return decoder_; }
    std::uint32_t sampleRate() const { return sampleRate_; }
    const std::vector<DecoderEvent>& events() const { return events_; }
    // The event's text, made on first use: most events of a long run are never drawn wide
    // enough to show it nor searched.
    const std::string& label(std::size_t i) const;
    // Whether event i is drawn and searched: bits are not (the bytes they make are).
    bool shown(std::size_t i) const { return lane_[i] != kHidden; }
    std::uint8_t lane(std::size_t i) const { return lane_[i]; }
    // Annotation rows: 1, 2 where the decoder has two lines or directions, 3 when a memory
    // chip's accesses are drawn below its two lines.
    unsigned laneCount() const { return laneCount_; }

    // The shown events of a lane that overlap first..last, in order of their first sample.
    std::vector<std::size_t> eventsIn(unsigned lane, std::uint32_t first, std::uint32_t last) const;
    // The shown event of a lane under sample p (the shortest, when several are).
    std::optional<std::size_t> eventAt(unsigned lane, std::uint32_t p) const;

    // The events whose text lies in the Log's bytes [begin, end) (a line): the first of them
    // and the samples they cover together. None when the range is not this run's text or no
    // event printed there.
    struct LogHit {
        std::size_t event = 0;
        SampleSpan span;
    };
    std::optional<LogHit> logLine(std::size_t begin, std::size_t end) const;
    std::size_t logOffset() const { return logOffset_; }
    std::size_t textLength() const { return textEnd_.empty() ? 0 : textEnd_.back(); }

private:
    static constexpr std::uint8_t kHidden = 0xFF;

    std::string name_;
    DecoderKind decoder_;
    std::uint32_t sampleRate_;
    std::vector<DecoderEvent> events_;
    std::vector<std::uint32_t> textEnd_;
    std::size_t logOffset_;
    EventViews views_;
    std::vector<bool> afterStart_;  // per event: it follows a START on its line
    mutable std::vector<std::optional<std::string>> labels_;  // made on first use
    std::vector<std::uint8_t> lane_;
    unsigned laneCount_ = 1;
    // Per lane: its shown events by first sample, and the largest last sample up to each.
    std::vector<std::vector<std::uint32_t>> byStart_;
    std::vector<std::vector<std::uint32_t>> maxEnd_;
};

// Per event, whether it comes right after a START on its line (bits in between do not count):
// an I2C byte there is the address byte.
std::vector<bool> afterStartFlags(const std::vector<DecoderEvent>& events);

// The routine whose events a run of an entry holds: a script's base decoder (1 I2C, 2 serial)
// or the entry's own.
DecoderKind eventSourceKind(int baseDecoder, DecoderKind entryDecoder);

// Which event of a run.
struct EventRef {
    std::size_t run = 0;
    std::size_t event = 0;
    bool operator==(const EventRef&) const = default;
};

// The decoded runs of the capture on show. A run replaces those before it unless the Log
// appends runs. Runs hold only for the samples they were read from: each comes with the state
// of those samples (a count that moves with every change of them, such as the buffer's
// sampleChangeCount), and once the samples are at another state the runs are dropped, so that
// no event is ever shown, linked or found over samples that changed.
class DecodedCapture {
public:
    // Runs read from another state of the samples are dropped whatever `append` says.
    void add(DecodedRun run, bool append, std::uint64_t samples = 0);
    // The samples are at state `samples` now: the runs are dropped unless they were read from
    // it. True when runs were dropped.
    bool follow(std::uint64_t samples);
    void clear() { runs_.clear(); }
    // The Log's text was replaced by something no run printed (a file opened, cleared): the
    // events stay on the waveform, but no Log line leads to them any more.
    void forgetLog() { logLinked_ = false; }
    const std::vector<DecodedRun>& runs() const { return runs_; }
    bool empty() const { return runs_.empty(); }
    // The event that printed the Log's bytes [begin, end) and the samples of the line.
    std::optional<std::pair<EventRef, SampleSpan>> logLine(std::size_t begin,
                                                           std::size_t end) const;
    const DecoderEvent& event(const EventRef& r) const { return runs_[r.run].events()[r.event]; }

private:
    std::vector<DecodedRun> runs_;
    std::uint64_t samples_ = 0;  // the state of the samples the runs were read from
    bool logLinked_ = true;
};

// Edit > Search over the decoded events.
struct SearchQuery {
    std::string text;         // part of an event's text, or a value in any view; empty: any
    bool errorsOnly = false;  // only events that report an error
};

class EventSearch {
public:
    // Finds every shown event of the capture that matches, in order of first sample.
    void run(const DecodedCapture& capture, const SearchQuery& query);
    const std::vector<EventRef>& matches() const { return matches_; }
    std::size_t count() const { return matches_.size(); }
    // The first match after sample `cursor` (wrapping round to the first), or the last one
    // before it; the match's index in matches(). When `current` is the match the cursor is
    // on, the step is from it, so matches that begin on the same sample are each visited.
    std::optional<std::size_t> next(std::uint32_t cursor,
                                    std::optional<std::size_t> current = std::nullopt) const;
    std::optional<std::size_t> previous(std::uint32_t cursor,
                                        std::optional<std::size_t> current = std::nullopt) const;
    // "3 of 12", "No matches".
    std::string countText(std::optional<std::size_t> current) const;

private:
    const DecodedCapture* capture_ = nullptr;
    std::vector<EventRef> matches_;
    std::vector<std::uint32_t> starts_;
};

// Whether an event matches: the text is part of its label (any case), or names its value in
// one of the views (hex with or without 0x, decimal, a character, binary).
bool eventMatches(const DecodedRun& run, std::size_t i, const SearchQuery& query);

}  // namespace zf
