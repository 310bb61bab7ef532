// Comma-separated captures: one row per change with its time, sample index and channel levels.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/interchange.h"

namespace zf {

namespace {

constexpr std::size_t kMaxLineLength = 4096;
constexpr std::string_view kTimeColumn = "time_s";
constexpr std::string_view kSampleColumn = "sample";
// Far beyond any 32-bit sample count, small enough to convert from a double exactly.
constexpr double kIndexLimit = 1099511627776.0;  // 2^40

// Separators and quotes would shift the columns when read back; control bytes break the line.
std::string csvName(const std::string& name, std::uint32_t channel) {
    if (name.empty()) return "C" + std::to_string(channel + 1);
    std::string out = name.substr(0, kMaxImportedNameLength);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ',' || c == '"' || u < 0x20 || u == 0x7f) c = '_';
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

std::string quoted(std::string_view field) {
    std::string out = "'";
    for (std::size_t i = 0; i < field.size() && i < 24; ++i) {
        const char c = field[i];
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    if (field.size() > 24) out += "...";
    return out + "'";
}

// Splits at commas; false when there are more than maxFields fields.
bool splitFields(std::string_view line, std::size_t maxFields,
                 std::vector<std::string_view>& fields) {
    fields.clear();
    for (;;) {
        if (fields.size() == maxFields) return false;
        const std::size_t comma = line.find(',');
        fields.push_back(trim(line.substr(0, comma)));
        if (comma == std::string_view::npos) return true;
        line.remove_prefix(comma + 1);
    }
}

// Reads the rows in one pass: a first pass checks the whole text (scan), a second one writes
// the samples straight into place (writeSamples).
class CsvReader {
public:
    // done: told of the text each pass has read through (see TextDone); may be null.
    CsvReader(std::string_view text, std::uint32_t rate, const TextDone* done = nullptr)
        : text_(text), rate_(rate), release_(text, done) {}

    bool scan() { return readAll(); }
    // Reads the whole text again, writing samples 0..length-1 to out.
    bool writeSamples(std::uint8_t* out, std::uint32_t length) {
        out_.start(out, length);
        const bool ok = readAll();
        if (ok) out_.fillTo(length, value_);
        out_.stop();
        return ok;
    }
    // Samples up to and including the last row. Valid after a pass.
    std::uint64_t length() const { return lastIndex_ + 1; }
    // Whether two passes read the same rows (the text did not change between them).
    bool sameEnd(const CsvReader& other) const {
        return lastIndex_ == other.lastIndex_ && value_ == other.value_;
    }
    bool fail(const std::string& what) {
        error = "line " + std::to_string(std::max<std::uint32_t>(line_, 1)) + ": " + what;
        return false;
    }

    std::string error;
    std::vector<std::string> names;

private:
    bool readAll();
    bool readLines();
    bool readHeader(std::string_view line);
    bool readRow(std::string_view line);

    std::string_view text_;
    std::uint32_t rate_;
    std::uint32_t line_ = 0;
    interchange_detail::SampleRuns out_;  // writing while samples are written
    interchange_detail::TextRelease release_;

    int timeColumn_ = -1;
    int sampleColumn_ = -1;
    std::size_t firstChannel_ = 0;  // position columns come first, channels after them
    std::size_t columns_ = 0;
    std::vector<std::string_view> fields_;

    bool haveRow_ = false;
    std::uint64_t lastIndex_ = 0;
    double lastTime_ = 0;
    std::uint8_t value_ = 0;
};

bool CsvReader::readAll() {
    const bool ok = readLines();
    release_.finish();
    return ok;
}

bool CsvReader::readLines() {
    bool haveHeader = false;
    std::size_t pos = 0;
    while (pos < text_.size()) {
        release_.passed(pos);
        std::size_t end = text_.find('\n', pos);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view line = text_.substr(pos, end - pos);
        pos = end + 1;
        ++line_;
        if (line.size() > kMaxLineLength) return fail("line too long");
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view content = trim(line);
        if (content.empty() || content.front() == '#') continue;
        if (!haveHeader) {
            if (!readHeader(content)) return false;
            haveHeader = true;
        } else if (!readRow(content)) {
            return false;
        }
    }
    if (!haveHeader) return fail("missing header line");
    if (!haveRow_) return fail("no samples");
    return true;
}

bool CsvReader::readHeader(std::string_view line) {
    if (!splitFields(line, 2 + kChannelCount, fields_))
        return fail("too many columns (at most 8 channels)");
    std::size_t col = 0;
    for (; col < fields_.size(); ++col) {
        if (timeColumn_ < 0 && sameText(fields_[col], kTimeColumn))
            timeColumn_ = static_cast<int>(col);
        else if (sampleColumn_ < 0 && sameText(fields_[col], kSampleColumn))
            sampleColumn_ = static_cast<int>(col);
        else
            break;
    }
    if (timeColumn_ < 0 && sampleColumn_ < 0)
        return fail("the header needs a time_s or sample column first");
    firstChannel_ = col;
    columns_ = fields_.size();
    if (columns_ == firstChannel_) return fail("no channel columns");
    if (columns_ - firstChannel_ > kChannelCount)
        return fail("too many columns (at most 8 channels)");
    for (std::size_t c = firstChannel_; c < columns_; ++c) {
        std::string_view name = fields_[c];
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        name = name.substr(0, kMaxImportedNameLength);
        names.emplace_back(name.empty() ? "C" + std::to_string(names.size() + 1)
                                        : std::string(name));
    }
    return true;
}

bool CsvReader::readRow(std::string_view line) {
    if (!splitFields(line, columns_, fields_) || fields_.size() != columns_)
        return fail("expected " + std::to_string(columns_) + " fields");

    std::uint64_t index = 0;
    if (sampleColumn_ >= 0) {
        const std::string_view f = fields_[static_cast<std::size_t>(sampleColumn_)];
        const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), index);
        if (f.empty() || ec != std::errc() || end != f.data() + f.size())
            return fail("bad sample index " + quoted(f));
        if (haveRow_ && index < lastIndex_) return fail("sample index goes backwards");
        // Past the limit, as with a time: too long for any buffer, and length() cannot wrap.
        index = std::min<std::uint64_t>(index, static_cast<std::uint64_t>(kIndexLimit));
    } else {
        if (rate_ == 0) return fail("the sample rate must not be 0");
        const std::string_view f = fields_[static_cast<std::size_t>(timeColumn_)];
        double t = 0;
        const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), t);
        if (f.empty() || ec != std::errc() || end != f.data() + f.size() || !std::isfinite(t) ||
            t < 0)
            return fail("bad time " + quoted(f));
        if (haveRow_ && t < lastTime_) return fail("time goes backwards");
        lastTime_ = t;
        // The first sample at or after t; the slack absorbs the rounding of printed times.
        const double x = t * rate_;
        if (x >= kIndexLimit) {
            index = static_cast<std::uint64_t>(kIndexLimit);
        } else {
            const double at = std::ceil(x - (1e-6 + x * 1e-12));
            index = at > 0 ? static_cast<std::uint64_t>(at) : 0;
        }
        // Slack may pull a row back onto the previous one, never before it.
        if (haveRow_ && index < lastIndex_) index = lastIndex_;
    }

    std::uint8_t v = 0;
    for (std::size_t c = firstChannel_; c < columns_; ++c) {
        const std::string_view f = fields_[c];
        if (f == "1")
            v = static_cast<std::uint8_t>(v | (1u << (c - firstChannel_)));
        else if (f != "0")
            return fail("expected 0 or 1 for " + quoted(names[c - firstChannel_]) + ", got " +
                        quoted(f));
    }
    out_.fillTo(index, value_);
    value_ = v;
    lastIndex_ = index;
    haveRow_ = true;
    return true;
}

void appendRow(std::string& out, std::uint32_t i, std::uint32_t rate, std::uint8_t s,
               std::uint32_t count) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.12g,%u", static_cast<double>(i) / rate, i);
    if (n > 0) out.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
    for (std::uint32_t ch = 0; ch < count; ++ch) {
        out += ',';
        out += static_cast<char>('0' + ((s >> ch) & 1));
    }
    out += '\n';
}

}  // namespace

std::string exportCsv(const SampleBuffer& buffer, const ChannelDescriptors& channels,
                      std::uint32_t channelCount, std::uint32_t rate) {
    if (rate == 0) return {};
    const std::uint32_t count = std::clamp<std::uint32_t>(channelCount, 1, kChannelCount);
    const std::uint32_t length = buffer.recordLength();
    const auto mask = static_cast<std::uint8_t>((1u << count) - 1);

    std::string out = "time_s,sample";
    for (std::uint32_t ch = 0; ch < count; ++ch) out += "," + csvName(channels[ch].name, ch);
    out += '\n';
    if (length == 0) return out;

    std::uint8_t prev = buffer.getSample(0) & mask;
    appendRow(out, 0, rate, prev, count);
    for (std::uint32_t i = 1; i < length; ++i) {
        const std::uint8_t s = buffer.getSample(i) & mask;
        // The last sample always gets a row: it carries the record's length.
        if (s == prev && i + 1 < length) continue;
        appendRow(out, i, rate, s, count);
        prev = s;
    }
    return out;
}

InterchangeResult importCsv(std::string_view text, std::uint32_t rate, std::uint32_t maxSamples,
                            SampleBuffer& out, ChannelDescriptors& channels, LongerText longer,
                            const TextDone& done) {
    InterchangeResult r;
    if (maxSamples == 0) {
        r.error = "no room for samples";
        return r;
    }
    CsvReader scan(text, rate, &done);
    if (!scan.scan()) {
        r.error = scan.error;
        return r;
    }
    CsvReader writer(text, rate, &done);
    return interchange_detail::storeImport(scan, writer, scan.length(), maxSamples, longer, out,
                                           channels);
}

}  // namespace zf
