/*
 * Builds per-run indexes over decoder events and answers the queries that the annotation rows, the
 * Log and the search make. The DecodedRun constructor gives each event a lane. It then sorts each
 * lane's shown events by first sample and keeps a running maximum of their last samples, which
 * eventsIn and eventAt binary-search. Labels are made lazily through eventLabel, using the
 * after-START flags worked out once at construction. DecodedCapture holds runs tied to one sample
 * state and maps Log byte ranges back to events, newest run first. EventSearch collects the
 * matching shown events sorted by first sample, so next and previous can step through them by
 * binary search.
 */
#include "logic/decoded_events.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace zf {

namespace {

bool isAccess(EventKind k) { return k == EventKind::Read || k == EventKind::Write; }

// Events that are not drawn: bits (the word they make is) and a character's start edge (the
// character's box begins there).
bool hiddenKind(DecoderKind decoder, EventKind k) {
    if (k == EventKind::Bit) return true;
    // Only the two RS-232 kinds hide Start, so an I2C START keeps its own box.
    const bool serial = decoder == DecoderKind::Rs232 || decoder == DecoderKind::Rs232Duplex;
    return serial && k == EventKind::Start;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// The value in every view, one text each, lower case: "41", "0x41", "65", "a" ('A'), "01000001".
bool namesValue(const DecoderEvent& e, const std::string& q) {
    // Each call renders the value in a single view, so each view is compared with the query on its
    // own; lower() lets hex digits match in either case.
    auto one = [&](bool hex, bool dec, bool ascii, bool bin) {
        EventViews v{hex, dec, ascii, bin};
        return lower(viewValueText(e.value, e.bits, v));
    };
    const std::string hex = one(true, false, false, false);
    if (q == hex || q == "0x" + hex) return true;
    // Hex typed without its leading zeros.
    const std::string bare = hex.substr(std::min(hex.find_first_not_of('0'), hex.size() - 1));
    if (q == bare || q == "0x" + bare) return true;
    if (q == one(false, true, false, false) || q == one(false, false, false, true)) return true;
    // Only printable ASCII can be typed as a character, bare or in single quotes; the character is
    // lowered because the query was.
    if (e.value >= 0x20 && e.value < 0x7F) {
        const std::string c(1, static_cast<char>(std::tolower(static_cast<int>(e.value))));
        if (q == c || q == "'" + c + "'") return true;
    }
    return false;
}

}  // namespace

DecoderKind eventSourceKind(int baseDecoder, DecoderKind entryDecoder) {
    // Script bases 1 and 2 override the entry's decoder; any other number leaves the entry's own.
    if (baseDecoder == 1) return DecoderKind::I2cGeneric;
    if (baseDecoder == 2) return DecoderKind::Rs232;
    return entryDecoder;
}

std::vector<bool> afterStartFlags(const std::vector<DecoderEvent>& events) {
    std::vector<bool> out(events.size());
    // State is kept per line (row & 1), so a START on one line of a two-line decoder does not mark
    // the next event on the other line.
    bool afterStart[2] = {false, false};
    for (std::size_t i = 0; i < events.size(); ++i) {
        const DecoderEvent& e = events[i];
        const unsigned row = e.row & 1;
        // The flag is read before this event updates it, so it tells whether the last non-bit
        // event on the line was a START: for START, Bit, Bit, Byte, Byte on row 0 the first Byte
        // gets true and the second false.
        out[i] = afterStart[row];
        if (e.kind == EventKind::Start) {
            afterStart[row] = true;
        } else if (e.kind != EventKind::Bit) {
            afterStart[row] = false;
        }
    }
    return out;
}

const std::string& DecodedRun::label(std::size_t i) const {
    // The cache is sized on the first call, or again if it ever disagrees with events_; labels_ is
    // mutable so this const method can fill it. i must be a valid event index.
    if (labels_.size() != events_.size()) labels_.assign(events_.size(), std::nullopt);
    if (!labels_[i]) labels_[i] = eventLabel(decoder_, events_[i], views_, afterStart_[i]);
    return *labels_[i];
}

DecodedRun::DecodedRun(std::string name, DecoderKind decoder, std::uint32_t sampleRate,
                       std::vector<DecoderEvent> events, std::vector<std::uint32_t> textEnd,
                       const EventViews& views, std::size_t logOffset)
    : name_(std::move(name)),
      decoder_(decoder),
      sampleRate_(sampleRate == 0 ? 1 : sampleRate),
      events_(std::move(events)),
      textEnd_(std::move(textEnd)),
      logOffset_(logOffset),
      views_(views),
      afterStart_(afterStartFlags(events_)) {
    // A textEnd without exactly one entry per event is dropped, which makes textLength() zero and
    // logLine() none for this run.
    if (textEnd_.size() != events_.size()) textEnd_.clear();
    // Lines and directions get a row each; a memory chip's accesses get the row below them
    // when the bytes they come from are drawn too.
    unsigned lines = 1;
    bool bytes = false;
    for (const DecoderEvent& e : events_) {
        // Hidden events and accesses do not count towards the line lanes; bytes records whether
        // any Byte is drawn, which decides where accesses go.
        if (hiddenKind(decoder_, e.kind) || isAccess(e.kind)) continue;
        lines = std::max(lines, (e.row & 1u) + 1);
        bytes = bytes || e.kind == EventKind::Byte;
    }
    laneCount_ = lines;
    lane_.resize(events_.size());
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const DecoderEvent& e = events_[i];
        if (hiddenKind(decoder_, e.kind)) {
            lane_[i] = kHidden;
        } else if (isAccess(e.kind) && bytes) {
            lane_[i] = static_cast<std::uint8_t>(lines);
            laneCount_ = lines + 1;
        } else {
            lane_[i] = static_cast<std::uint8_t>(e.row & 1u);
        }
    }
    byStart_.assign(laneCount_, {});
    maxEnd_.assign(laneCount_, {});
    for (std::size_t i = 0; i < events_.size(); ++i)
        if (lane_[i] != kHidden) byStart_[lane_[i]].push_back(static_cast<std::uint32_t>(i));
    for (unsigned l = 0; l < laneCount_; ++l) {
        auto& idx = byStart_[l];
        // Decoders mostly emit in order of first sample already.
        const auto earlier = [this](std::uint32_t a, std::uint32_t b) {
            return events_[a].start < events_[b].start;
        };
        // The sort is skipped when the order is already right; stable_sort keeps emission order
        // among events that start on the same sample, which sets eventAt's tie-break.
        if (!std::is_sorted(idx.begin(), idx.end(), earlier))
            std::stable_sort(idx.begin(), idx.end(), earlier);
        std::uint32_t m = 0;
        // maxEnd_[l][k] is the largest last sample among the first k+1 events by start, so it
        // never decreases, and eventsIn can binary-search it; ends 5, 3, 9 give 5, 5, 9.
        for (std::uint32_t i : idx) maxEnd_[l].push_back(m = std::max(m, events_[i].end));
    }
}

std::vector<std::size_t> DecodedRun::eventsIn(unsigned lane, std::uint32_t first,
                                              std::uint32_t last) const {
    std::vector<std::size_t> out;
    if (lane >= laneCount_) return out;
    const auto& idx = byStart_[lane];
    const auto& ends = maxEnd_[lane];
    // The first event whose end (or that of one before it) reaches `first`.
    std::size_t k =
        static_cast<std::size_t>(std::lower_bound(ends.begin(), ends.end(), first) - ends.begin());
    // The scan stops at the first event that starts after last, since the list is in start order.
    for (; k < idx.size() && events_[idx[k]].start <= last; ++k)
        if (events_[idx[k]].end >= first) out.push_back(idx[k]);
    return out;
}

std::optional<std::size_t> DecodedRun::eventAt(unsigned lane, std::uint32_t p) const {
    std::optional<std::size_t> best;
    for (std::size_t i : eventsIn(lane, p, p)) {
        const DecoderEvent& e = events_[i];
        // Strict < keeps the earliest-starting event among equally long ones; length is end −
        // start, so a one-sample event has length 0.
        if (!best || e.end - e.start < events_[*best].end - events_[*best].start) best = i;
    }
    return best;
}

std::optional<DecodedRun::LogHit> DecodedRun::logLine(std::size_t begin, std::size_t end) const {
    // begin and end are Log offsets; the run's text begins at logOffset_, and b and e below are
    // relative to it.
    if (textEnd_.empty() || end <= begin || begin < logOffset_) return std::nullopt;
    const std::size_t b = begin - logOffset_;
    const std::size_t e = end - logOffset_;
    std::optional<LogHit> hit;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        // textEnd_ is cumulative, so event i printed the run-text bytes [from, to).
        const std::size_t from = i == 0 ? 0 : textEnd_[i - 1];
        const std::size_t to = textEnd_[i];
        // The ends only grow, so once an event's text starts at or past the line's end, no later
        // event can be in the line.
        if (from >= e) break;
        // An event that printed nothing belongs to the line its place in the text is on.
        const bool inLine = to > from ? (to > b) : (from >= b);
        if (!inLine || lane_[i] == kHidden) continue;
        const DecoderEvent& ev = events_[i];
        // The first in-line shown event in emission order is reported; the span grows to cover all
        // of them.
        if (!hit) {
            hit = LogHit{i, {ev.start, ev.end}};
        } else {
            hit->span.first = std::min(hit->span.first, ev.start);
            hit->span.last = std::max(hit->span.last, ev.end);
        }
    }
    return hit;
}

void DecodedCapture::add(DecodedRun run, bool append, std::uint64_t samples) {
    // Dropping the runs on a new sample state keeps every stored run read from the samples that
    // samples_ names.
    if (!append || samples != samples_) runs_.clear();
    samples_ = samples;
    runs_.push_back(std::move(run));
    // A new run printed into the Log, so Log lines lead to events again after a forgetLog.
    logLinked_ = true;
}

bool DecodedCapture::follow(std::uint64_t samples) {
    // False both when the state is unchanged and when there were no runs to drop; samples_ follows
    // the new state either way.
    if (samples == samples_) return false;
    samples_ = samples;
    if (runs_.empty()) return false;
    runs_.clear();
    return true;
}

std::optional<std::pair<EventRef, SampleSpan>> DecodedCapture::logLine(std::size_t begin,
                                                                       std::size_t end) const {
    if (!logLinked_) return std::nullopt;
    // Runs are tried newest first. The first whose Log text contains begin decides, and a miss
    // there ends the search instead of falling through to older runs.
    for (std::size_t r = runs_.size(); r-- > 0;) {
        const DecodedRun& run = runs_[r];
        if (begin < run.logOffset() || begin >= run.logOffset() + run.textLength()) continue;
        if (auto hit = run.logLine(begin, end))
            return std::make_pair(EventRef{r, hit->event}, hit->span);
        return std::nullopt;
    }
    return std::nullopt;
}

bool eventMatches(const DecodedRun& run, std::size_t i, const SearchQuery& query) {
    const DecoderEvent& e = run.events()[i];
    // The error filter comes before the text test, so errorsOnly with an empty text lists every
    // error event.
    if (query.errorsOnly && !isErrorEvent(e)) return false;
    const std::string q = lower(trim(query.text));
    if (q.empty()) return true;
    // This makes and caches the label even for events never drawn, so a search over a run builds
    // the labels of all events it tests.
    if (lower(run.label(i)).find(q) != std::string::npos) return true;
    return namesValue(e, q);
}

void EventSearch::run(const DecodedCapture& capture, const SearchQuery& query) {
    capture_ = &capture;
    matches_.clear();
    for (std::size_t r = 0; r < capture.runs().size(); ++r) {
        const DecodedRun& run = capture.runs()[r];
        for (std::size_t i = 0; i < run.events().size(); ++i)
            if (run.shown(i) && eventMatches(run, i, query)) matches_.push_back({r, i});
    }
    // stable_sort keeps run-then-event order among matches that start on the same sample; next and
    // previous step through these ties by way of current.
    std::stable_sort(matches_.begin(), matches_.end(), [&](const EventRef& a, const EventRef& b) {
        return capture.event(a).start < capture.event(b).start;
    });
    starts_.clear();
    // starts_ mirrors matches_ index for index, so the binary searches below yield indices into
    // matches().
    for (const EventRef& m : matches_) starts_.push_back(capture.event(m).start);
}

std::optional<std::size_t> EventSearch::next(std::uint32_t cursor,
                                             std::optional<std::size_t> current) const {
    if (matches_.empty()) return std::nullopt;
    // When current sits on the cursor, stepping from it visits each of several same-start matches
    // in turn; the modulo wraps from the last match to the first.
    if (current && *current < matches_.size() && starts_[*current] == cursor)
        return (*current + 1) % matches_.size();
    // Otherwise this takes the first match starting strictly after the cursor; if there is none,
    // it wraps to index 0.
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), cursor);
    return it == starts_.end() ? 0 : static_cast<std::size_t>(it - starts_.begin());
}

std::optional<std::size_t> EventSearch::previous(std::uint32_t cursor,
                                                 std::optional<std::size_t> current) const {
    if (matches_.empty()) return std::nullopt;
    if (current && *current < matches_.size() && starts_[*current] == cursor)
        return (*current + matches_.size() - 1) % matches_.size();
    // lower_bound finds the first start at or after the cursor, so the one before it is the last
    // match starting strictly before; if there is none, it wraps to the last match.
    const auto it = std::lower_bound(starts_.begin(), starts_.end(), cursor);
    return it == starts_.begin() ? matches_.size() - 1
                                 : static_cast<std::size_t>(it - starts_.begin()) - 1;
}

std::string EventSearch::countText(std::optional<std::size_t> current) const {
    if (matches_.empty()) return "No matches";
    // Without a valid current match only the total shows ("1 match", "12 matches"); with current =
    // 2 of 12 it reads "3 of 12".
    if (!current || *current >= matches_.size())
        return std::to_string(matches_.size()) + (matches_.size() == 1 ? " match" : " matches");
    return std::to_string(*current + 1) + " of " + std::to_string(matches_.size());
}

}  // namespace zf
