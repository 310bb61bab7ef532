// Value change dumps: export of a capture and import (with resampling) of dumps from other tools.
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "capture/interchange.h"

namespace zf {

namespace {

__extension__ typedef unsigned __int128 U128;

// Bounds on untrusted dumps.
constexpr std::size_t kMaxLineLength = 65536;
constexpr std::size_t kMaxTokenLength = 4096;
constexpr std::size_t kMaxIdLength = 64;
constexpr std::size_t kMaxDeclarations = 1024;  // $var lines, aliases and ignored ones included
constexpr std::size_t kMaxDeclTokens = 8;       // tokens between a keyword and its $end
constexpr std::uint64_t kMaxTime = std::uint64_t{1} << 62;
constexpr unsigned kMaxChannelBits = 8;

// A time unit of multiplier * 10^-exponent seconds.
struct TimeUnit {
    std::uint32_t multiplier = 1;
    unsigned exponent = 9;
};

constexpr std::uint64_t pow10(unsigned e) {
    std::uint64_t v = 1;
    while (e-- > 0) v *= 10;
    return v;
}

// Both directions share one mapping between sample positions and time stamps: sample i sits at
// the stamp nearest to i / rate. Export writes those stamps and import reads samples back from
// them, so a dump of ours comes back sample for sample even when the unit is inexact.
class TimeGrid {
public:
    TimeGrid(TimeUnit unit, std::uint32_t rate)
        : n_(pow10(unit.exponent)), d_(std::uint64_t{unit.multiplier} * rate) {}

    // round(i * n / d), halves up.
    std::uint64_t stampOf(std::uint64_t i) const {
        const U128 num = U128{2} * i * n_ + d_;
        return static_cast<std::uint64_t>(num / (U128{2} * d_));
    }

    // The first sample whose stamp is at or after t; saturates far above any 32-bit count.
    std::uint64_t firstIndexAt(std::uint64_t t) const {
        if (t == 0) return 0;
        const U128 num = U128{d_} * (U128{2} * t - 1);
        const U128 den = U128{2} * n_;
        const U128 q = (num + den - 1) / den;
        constexpr std::uint64_t kSaturate = std::uint64_t{1} << 40;
        return q > kSaturate ? kSaturate : static_cast<std::uint64_t>(q);
    }

private:
    std::uint64_t n_;
    std::uint64_t d_;
};

constexpr const char* kUnitNames[] = {"s", "ms", "us", "ns", "ps", "fs"};

// The coarsest unit (100 s down to 1 ps) in which one sample period is a whole number.
TimeUnit exportUnit(std::uint32_t rate) {
    for (unsigned e = 0; e <= 12; e += 3) {
        for (std::uint32_t m : {100u, 10u, 1u}) {
            if (pow10(e) % (std::uint64_t{m} * rate) == 0) return {m, e};
        }
    }
    return {1, 12};
}

constexpr std::array<bool, 256> kVcdSpace = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'}) t[c] = true;
    return t;
}();

bool isVcdSpace(char c) { return kVcdSpace[static_cast<unsigned char>(c)]; }

// A reference name other tools can read back: letters, digits and '_' only.
std::string vcdName(const std::string& name, std::uint32_t channel) {
    if (name.empty()) return "C" + std::to_string(channel + 1);
    std::string out;
    for (char c : name.substr(0, kMaxImportedNameLength)) {
        const bool safe =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        out += safe ? c : '_';
    }
    return out;
}

void appendNumber(std::string& out, std::uint64_t v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// ---------------------------------------------------------------------------------------------
// Import

// A declared identifier; aliases declared in other scopes share one entry.
struct VcdSignal {
    unsigned firstChannel = 0;
    unsigned width = 0;
    bool ignored = false;  // real and string variables carry no logic levels
};

// What the time stamps of a dump say about its sample period, in time units.
struct StampStats {
    std::uint64_t gcd = 0;                  // of every stamp
    std::uint64_t minStep = UINT64_MAX;     // the smallest step between two stamps
    std::uint64_t last = 0;                 // the last stamp
    double period = 0;                      // when set: the period the stamps are checked against
    double maxDeviation = 0;                // the farthest a stamp lies from a multiple of it
};

// Reads a dump in one pass. A first pass checks the whole text and collects its time stamps
// (scanStamps); once the rate and so the length are known, a second pass over the same text
// writes the samples straight into place (writeSamples).
class VcdReader {
public:
    // done: told of the text each pass has read through (see TextDone); may be null.
    VcdReader(std::string_view text, std::uint32_t rate, const TextDone* done = nullptr)
        : text_(text), rate_(rate), release_(text, done) {}

    // Reads the whole dump, collecting its time stamps into stats; nothing is written.
    bool scanStamps(StampStats& stats);
    // Reads the whole dump again at the reader's rate, writing samples 0..length-1 to out.
    bool writeSamples(std::uint8_t* out, std::uint32_t length);
    // Samples the dump holds at rate: up to its last time stamp, and the sample there when a
    // value changed at it. Valid after a pass.
    std::uint64_t length(std::uint32_t rate) const;
    // Whether two passes read the same dump (the text did not change between them).
    bool sameEnd(const VcdReader& other) const {
        return time_ == other.time_ && changedAtTime_ == other.changedAtTime_ &&
               value_ == other.value_;
    }
    bool fail(const std::string& what);
    TimeUnit unit() const { return unit_; }

    std::string error;
    std::vector<std::string> names;  // one per channel bit

private:
    enum class Next { Token, End, Failed };

    Next next(std::string_view& tok);
    bool readAll();
    // The tokens up to the next $end (at most kMaxDeclTokens of them).
    bool tokensToEnd(std::string_view keyword, std::vector<std::string_view>& toks);
    bool skipToEnd(std::string_view keyword);
    // Reads up to $end, keeping the tokens in `toks` when given (a bounded number of them).
    bool toEnd(std::string_view keyword, std::vector<std::string_view>* toks);

    bool readDefinitions();
    bool readTimescale();
    bool readVar();
    bool readChanges();
    bool setTime(std::string_view tok);
    bool change(std::string_view value, std::string_view id);
    const VcdSignal* lookup(std::string_view id);

    std::string_view text_;
    std::uint32_t rate_;
    std::size_t pos_ = 0;
    std::size_t lineStart_ = 0;
    std::uint32_t line_ = 1;
    std::uint32_t tokenLine_ = 1;  // line of the last token read: where errors are reported

    TimeUnit unit_;
    std::vector<VcdSignal> signals_;
    std::map<std::string, std::size_t, std::less<>> ids_;
    // Most dumps name their signals with one character: those are found without a search
    // (index into signals_ plus one; 0 for none).
    std::array<std::uint16_t, 256> oneCharIds_{};
    std::size_t declarations_ = 0;
    unsigned bits_ = 0;

    StampStats* stats_ = nullptr;  // set while only the stamps are read
    interchange_detail::SampleRuns out_;  // writing while samples are written
    interchange_detail::TextRelease release_;
    std::uint64_t time_ = 0;
    bool changedAtTime_ = false;  // a value changed at the current time stamp
    std::uint8_t value_ = 0;
};

// Shows a token from the file without control bytes and cut to a readable length.
std::string quoted(std::string_view tok) {
    std::string out = "'";
    for (std::size_t i = 0; i < tok.size() && i < 24; ++i) {
        const char c = tok[i];
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    if (tok.size() > 24) out += "...";
    return out + "'";
}

bool VcdReader::fail(const std::string& what) {
    error = "line " + std::to_string(tokenLine_) + ": " + what;
    return false;
}

VcdReader::Next VcdReader::next(std::string_view& tok) {
    while (pos_ < text_.size() && isVcdSpace(text_[pos_])) {
        if (text_[pos_] == '\n') {
            if (pos_ - lineStart_ > kMaxLineLength) {
                tokenLine_ = line_;
                fail("line too long");
                return Next::Failed;
            }
            ++line_;
            lineStart_ = pos_ + 1;
        }
        ++pos_;
    }
    if (pos_ >= text_.size()) return Next::End;
    const std::size_t start = pos_;
    tokenLine_ = line_;
    while (pos_ < text_.size() && !isVcdSpace(text_[pos_]) && pos_ - start <= kMaxTokenLength)
        ++pos_;
    if (pos_ - start > kMaxTokenLength || pos_ - lineStart_ > kMaxLineLength) {
        fail(pos_ - start > kMaxTokenLength ? "token too long" : "line too long");
        return Next::Failed;
    }
    tok = text_.substr(start, pos_ - start);
    return Next::Token;
}

bool VcdReader::tokensToEnd(std::string_view keyword, std::vector<std::string_view>& toks) {
    toks.clear();
    return toEnd(keyword, &toks);
}

bool VcdReader::skipToEnd(std::string_view keyword) { return toEnd(keyword, nullptr); }

bool VcdReader::toEnd(std::string_view keyword, std::vector<std::string_view>* toks) {
    std::string_view tok;
    for (;;) {
        const Next n = next(tok);
        if (n == Next::Failed) return false;
        if (n == Next::End) return fail("missing $end after " + std::string(keyword));
        if (tok == "$end") return true;
        if (!toks) continue;
        if (toks->size() == kMaxDeclTokens) return fail("malformed " + std::string(keyword));
        toks->push_back(tok);
    }
}

bool VcdReader::readAll() {
    const bool ok = readDefinitions() && readChanges();
    release_.finish();
    return ok;
}

bool VcdReader::scanStamps(StampStats& stats) {
    stats_ = &stats;
    const bool ok = readAll();
    stats_ = nullptr;
    return ok;
}

bool VcdReader::writeSamples(std::uint8_t* out, std::uint32_t length) {
    out_.start(out, length);
    const bool ok = readAll();
    // The record ends at the last time stamp; a change made there still gets its sample.
    if (ok) out_.fillTo(length, value_);
    out_.stop();
    return ok;
}

std::uint64_t VcdReader::length(std::uint32_t rate) const {
    return TimeGrid(unit_, rate).firstIndexAt(time_) + (changedAtTime_ ? 1 : 0);
}

bool VcdReader::readDefinitions() {
    unsigned depth = 0;
    std::string_view tok;
    for (;;) {
        const Next n = next(tok);
        if (n == Next::Failed) return false;
        if (n == Next::End) return fail("missing $enddefinitions");
        if (tok == "$enddefinitions") {
            if (!skipToEnd(tok)) return false;
            break;
        }
        if (tok == "$timescale") {
            if (!readTimescale()) return false;
        } else if (tok == "$var") {
            if (!readVar()) return false;
        } else if (tok == "$scope") {
            std::vector<std::string_view> toks;
            if (!tokensToEnd(tok, toks)) return false;
            if (depth == kMaxDeclarations) return fail("scopes nested too deeply");
            ++depth;
        } else if (tok == "$upscope") {
            if (!skipToEnd(tok)) return false;
            if (depth == 0) return fail("$upscope without $scope");
            --depth;
        } else if (!tok.empty() && tok[0] == '$' && tok != "$end") {
            // $comment, $date, $version and extensions other tools add: text we have no use for.
            if (!skipToEnd(tok)) return false;
        } else {
            return fail("unexpected " + quoted(tok) + " in the declarations");
        }
    }
    if (bits_ == 0) return fail("no signals declared");
    return true;
}

bool VcdReader::readTimescale() {
    std::vector<std::string_view> toks;
    if (!tokensToEnd("$timescale", toks)) return false;
    std::string scale;
    for (auto t : toks) scale += t;
    std::size_t digits = 0;
    while (digits < scale.size() && scale[digits] >= '0' && scale[digits] <= '9') ++digits;
    const std::string number = scale.substr(0, digits);
    const std::string unitName = scale.substr(digits);
    TimeUnit unit;
    if (number == "1" || number == "10" || number == "100")
        unit.multiplier = static_cast<std::uint32_t>(std::stoul(number));
    else
        return fail("unsupported time scale " + quoted(scale));
    bool known = false;
    for (unsigned k = 0; k < std::size(kUnitNames); ++k) {
        if (unitName == kUnitNames[k]) {
            unit.exponent = 3 * k;
            known = true;
        }
    }
    if (!known) return fail("unsupported time scale " + quoted(scale));
    unit_ = unit;
    return true;
}

// Channel name for bit k of a declared signal: the reference, with the bit's index when the
// signal is a vector ("data[3]").
std::string bitName(std::string_view ref, std::string_view select, unsigned width, unsigned k) {
    std::string base(ref.substr(0, kMaxImportedNameLength));
    if (width == 1) {
        std::string name = base + std::string(select);
        return name.substr(0, kMaxImportedNameLength);
    }
    // "[msb:lsb]" numbers the bits; without it they count from 0.
    long index = k;
    unsigned msb = 0;
    unsigned lsb = 0;
    if (select.size() >= 5 && select.front() == '[' && select.back() == ']') {
        const char* p = select.data() + 1;
        const char* end = select.data() + select.size() - 1;
        const auto a = std::from_chars(p, end, msb);
        if (a.ec == std::errc() && a.ptr < end && *a.ptr == ':') {
            const auto b = std::from_chars(a.ptr + 1, end, lsb);
            if (b.ec == std::errc() && b.ptr == end && msb <= 65535 && lsb <= 65535)
                index = msb >= lsb ? static_cast<long>(lsb) + k : static_cast<long>(lsb) - k;
        }
    }
    const std::string suffix = "[" + std::to_string(index) + "]";
    base = base.substr(0, kMaxImportedNameLength - suffix.size());
    return base + suffix;
}

bool VcdReader::readVar() {
    std::vector<std::string_view> toks;
    if (!tokensToEnd("$var", toks)) return false;
    if (toks.size() < 4) return fail("incomplete $var");
    if (++declarations_ > kMaxDeclarations) return fail("too many signals");
    const std::string_view type = toks[0];
    const std::string_view id = toks[2];
    const std::string_view ref = toks[3];
    unsigned width = 0;
    const auto [end, ec] = std::from_chars(toks[1].data(), toks[1].data() + toks[1].size(), width);
    if (ec != std::errc() || end != toks[1].data() + toks[1].size() || width == 0)
        return fail("bad signal size " + quoted(toks[1]));
    if (id.size() > kMaxIdLength) return fail("identifier too long");
    if (ref[0] == '$') return fail("missing signal name in $var");
    std::string select;
    for (std::size_t i = 4; i < toks.size(); ++i) select += toks[i];

    const bool ignored =
        type == "real" || type == "realtime" || type == "shortreal" || type == "string";
    if (auto found = ids_.find(id); found != ids_.end()) {
        // The same signal seen from another scope.
        const VcdSignal& s = signals_[found->second];
        if (s.ignored != ignored || (!ignored && s.width != width))
            return fail("identifier " + quoted(id) + " declared twice with different sizes");
        return true;
    }
    VcdSignal sig;
    sig.ignored = ignored;
    if (!ignored) {
        if (width > kMaxChannelBits - bits_)
            return fail("too many signals (at most 8 channel bits)");
        sig.firstChannel = bits_;
        sig.width = width;
        for (unsigned k = 0; k < width; ++k) names.push_back(bitName(ref, select, width, k));
        bits_ += width;
    }
    if (id.size() == 1)
        oneCharIds_[static_cast<unsigned char>(id[0])] =
            static_cast<std::uint16_t>(signals_.size() + 1);
    ids_.emplace(std::string(id), signals_.size());
    signals_.push_back(sig);
    return true;
}

const VcdSignal* VcdReader::lookup(std::string_view id) {
    if (id.size() == 1) {
        const std::uint16_t k = oneCharIds_[static_cast<unsigned char>(id[0])];
        return k ? &signals_[k - 1] : nullptr;
    }
    const auto found = ids_.find(id);
    return found == ids_.end() ? nullptr : &signals_[found->second];
}

bool VcdReader::setTime(std::string_view tok) {
    std::uint64_t t = 0;
    const char* first = tok.data() + 1;
    const char* last = tok.data() + tok.size();
    const auto [end, ec] = std::from_chars(first, last, t);
    if (first == last || ec != std::errc() || end != last || t > kMaxTime)
        return fail("bad time stamp " + quoted(tok));
    if (t < time_) return fail("time goes backwards at " + quoted(tok));
    if (t == time_) return true;
    if (out_.writing()) out_.fillTo(TimeGrid(unit_, rate_).firstIndexAt(t), value_);
    if (stats_) {
        StampStats& st = *stats_;
        if (st.gcd != 1) st.gcd = std::gcd(st.gcd, t);
        st.minStep = std::min(st.minStep, t - time_);
        st.last = t;
        if (st.period > 0) {
            const double k = std::round(static_cast<double>(t) / st.period);
            st.maxDeviation =
                std::max(st.maxDeviation, std::fabs(static_cast<double>(t) - k * st.period));
        }
    }
    time_ = t;
    changedAtTime_ = false;
    return true;
}

// x and z read as low: a channel has two levels.
bool VcdReader::change(std::string_view value, std::string_view id) {
    const VcdSignal* sig = lookup(id);
    if (!sig) return fail("unknown identifier " + quoted(id));
    const char kind = value[0];
    if (kind == 'r' || kind == 'R' || kind == 's' || kind == 'S') {
        if (!sig->ignored) return fail("non-logic value for signal " + quoted(id));
        return true;
    }
    if (sig->ignored) return fail("logic value for non-logic signal " + quoted(id));
    std::uint32_t bits = 0;
    std::string_view digits = value;
    if (kind == 'b' || kind == 'B') {
        digits.remove_prefix(1);
        if (digits.empty()) return fail("empty vector value");
    } else if (sig->width != 1) {
        return fail("scalar value for vector signal " + quoted(id));
    }
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        const std::size_t bit = digits.size() - 1 - i;
        if (c == '1') {
            if (bit >= sig->width) return fail("value wider than signal " + quoted(id));
            bits |= 1u << bit;
        } else if (c != '0' && c != 'x' && c != 'X' && c != 'z' && c != 'Z') {
            return fail("bad value " + quoted(value));
        }
    }
    const unsigned mask = ((1u << sig->width) - 1) << sig->firstChannel;
    value_ = static_cast<std::uint8_t>((value_ & ~mask) | (bits << sig->firstChannel));
    changedAtTime_ = true;
    return true;
}

bool VcdReader::readChanges() {
    bool inBlock = false;  // inside $dumpvars / $dumpall / $dumpon / $dumpoff
    std::string_view tok;
    for (;;) {
        const Next n = next(tok);
        if (n == Next::Failed) return false;
        if (n == Next::End) break;
        release_.passed(static_cast<std::size_t>(tok.data() - text_.data()));
        const char c = tok[0];
        if (c == '#') {
            if (inBlock) return fail("time stamp inside a $dump block");
            if (!setTime(tok)) return false;
        } else if (c == '0' || c == '1' || c == 'x' || c == 'X' || c == 'z' || c == 'Z') {
            // Scalar changes, the most common token, first.
            if (tok.size() < 2) return fail("missing identifier after " + quoted(tok));
            if (!change(tok.substr(0, 1), tok.substr(1))) return false;
        } else if (tok == "$dumpvars" || tok == "$dumpall" || tok == "$dumpon" ||
                   tok == "$dumpoff") {
            if (inBlock) return fail("unexpected " + quoted(tok));
            inBlock = true;
        } else if (tok == "$end") {
            if (!inBlock) return fail("unexpected $end");
            inBlock = false;
        } else if (tok == "$comment") {
            if (!skipToEnd(tok)) return false;
        } else if (c == 'b' || c == 'B' || c == 'r' || c == 'R' || c == 's' || c == 'S') {
            std::string_view id;
            const Next m = next(id);
            if (m == Next::Failed) return false;
            if (m == Next::End) return fail("missing identifier after " + quoted(tok));
            if (!change(tok, id)) return false;
        } else {
            return fail("unexpected " + quoted(tok));
        }
    }
    if (inBlock) return fail("missing $end");
    return true;
}

// The fastest rate a dump's rate is inferred as: beyond it the stamps stop telling samples
// apart from the time resolution of the writing tool.
constexpr double kMaxInferredRate = 1e9;
// Stamps rounded to the time unit (a period that is no whole number of units) lie within this
// many units of the multiples of the period.
constexpr double kRoundingSlack = 1.0;
// Below this many units per sample an exact common divisor is taken as it is.
constexpr double kMinRoundedPeriod = 100.0;

double unitsPerSecond(TimeUnit unit) {
    return static_cast<double>(pow10(unit.exponent)) / unit.multiplier;
}

// The sample rate of a dump: every stamp is a whole number of sample periods from 0, so the
// period is their greatest common divisor. A dump whose period is no whole number of time units
// (its stamps rounded) has a tiny divisor; then the period is the one all stamps lie close to,
// taken from the smallest step and the last stamp; st holds what a pass over the whole dump
// found.
std::uint32_t inferRate(std::string_view text, TimeUnit unit, const StampStats& st,
                        const TextDone* done) {
    const double perSecond = unitsPerSecond(unit);
    if (st.gcd == 0) return static_cast<std::uint32_t>(std::clamp(perSecond, 1.0, kMaxInferredRate));
    double period = static_cast<double>(st.gcd);
    const double steps = std::round(static_cast<double>(st.last) / st.minStep);
    const double rounded = steps >= 1 ? st.last / steps : 0;
    if (rounded > period * 1.000001 &&
        (rounded >= kMinRoundedPeriod || perSecond / period > kMaxInferredRate)) {
        VcdReader check(text, 1, done);
        StampStats again;
        again.period = rounded;
        if (check.scanStamps(again) && again.maxDeviation <= kRoundingSlack) period = rounded;
    }
    return static_cast<std::uint32_t>(std::clamp(std::round(perSecond / period), 1.0,
                                                 kMaxInferredRate));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string exportVcd(const SampleBuffer& buffer, const ChannelDescriptors& channels,
                      std::uint32_t channelCount, std::uint32_t rate) {
    if (rate == 0) return {};
    const std::uint32_t count = std::clamp<std::uint32_t>(channelCount, 1, kChannelCount);
    const std::uint32_t length = buffer.recordLength();
    const auto mask = static_cast<std::uint8_t>((1u << count) - 1);
    const TimeUnit unit = exportUnit(rate);
    const TimeGrid grid(unit, rate);

    std::string out;
    out.reserve(512 + static_cast<std::size_t>(length) * 4);
#ifdef ZFTOOL_VERSION
    out += "$version ZFTOOL " ZFTOOL_VERSION " $end\n";
#endif
    out += "$timescale " + std::to_string(unit.multiplier) + " " + kUnitNames[unit.exponent / 3] +
           " $end\n";
    out += "$scope module zftool $end\n";
    for (std::uint32_t ch = 0; ch < count; ++ch) {
        out += "$var wire 1 ";
        out += static_cast<char>('!' + ch);
        out += " " + vcdName(channels[ch].name, ch) + " $end\n";
    }
    out += "$upscope $end\n$enddefinitions $end\n";
    if (length == 0) return out;

    std::uint8_t prev = buffer.getSample(0) & mask;
    out += "#0\n$dumpvars\n";
    for (std::uint32_t ch = 0; ch < count; ++ch) {
        out += static_cast<char>('0' + ((prev >> ch) & 1));
        out += static_cast<char>('!' + ch);
        out += '\n';
    }
    out += "$end\n";
    // The stamp of sample 1 is written even without a change there: it pins the sample period
    // for a reader that infers the rate from the stamps.
    if (length > 1 && (buffer.getSample(1) & mask) == prev) {
        out += '#';
        appendNumber(out, grid.stampOf(1));
        out += '\n';
    }
    for (std::uint32_t i = 1; i < length; ++i) {
        const std::uint8_t s = buffer.getSample(i) & mask;
        if (s == prev) continue;
        out += '#';
        appendNumber(out, grid.stampOf(i));
        out += '\n';
        for (std::uint32_t ch = 0; ch < count; ++ch) {
            if (((s ^ prev) >> ch) & 1) {
                out += static_cast<char>('0' + ((s >> ch) & 1));
                out += static_cast<char>('!' + ch);
                out += '\n';
            }
        }
        prev = s;
    }
    // The end of the last sample: a reader recovers the length from it.
    out += '#';
    appendNumber(out, grid.stampOf(length));
    out += '\n';
    return out;
}

InterchangeResult importVcd(std::string_view text, std::uint32_t rate, std::uint32_t maxSamples,
                            SampleBuffer& out, ChannelDescriptors& channels, LongerText longer,
                            const TextDone& done) {
    if (maxSamples == 0) {
        InterchangeResult r;
        r.error = "no room for samples";
        return r;
    }
    // The first pass checks the whole dump before anything is touched.
    VcdReader scan(text, rate == 0 ? 1 : rate, &done);
    StampStats st;
    if (!scan.scanStamps(st)) {
        InterchangeResult r;
        r.error = scan.error;
        return r;
    }
    // Without a rate the dump's own stamps give it.
    if (rate == 0) rate = inferRate(text, scan.unit(), st, &done);
    VcdReader writer(text, rate, &done);
    InterchangeResult r = interchange_detail::storeImport(scan, writer, scan.length(rate),
                                                          maxSamples, longer, out, channels);
    if (r.ok || r.truncated) r.rate = rate;
    return r;
}

}  // namespace zf
