#include "decoders/decoder_output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "decoders/decoder_run.h"

namespace zf {

namespace {
bool wordImage(const DecoderRun& run) { return run.dataWidth == 16; }
}  // namespace

bool DecoderOutput::reserve(std::size_t needed) {
    if (needed <= capacity_) return true;
    if (needed > maxTextBytes) return false;
    // Grow by a whole step so that thousands of short appends do not each reallocate; fall back
    // to the exact size near the limit or when memory is short.
    std::size_t want = needed;
    if (growStep_ <= maxTextBytes - needed) want = needed + growStep_;
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[want]);
    if (!bigger && want != needed) {
        want = needed;
        bigger.reset(new (std::nothrow) char[want]);
    }
    if (!bigger) return false;
    if (text_) std::memcpy(bigger.get(), text_.get(), length_ + 1);
    else bigger[0] = '\0';
    text_ = std::move(bigger);
    capacity_ = want;
    return true;
}

bool DecoderOutput::append(const char* data, std::size_t n) {
    // The text, the addition and the NUL must fit under the limit (checked without overflow).
    if (n >= maxTextBytes || length_ > maxTextBytes - n - 1) return false;
    if (!reserve(length_ + n + 1)) return false;
    std::memcpy(text_.get() + length_, data, n);
    length_ += n;
    text_[length_] = '\0';
    if (sink && length_ >= kSinkBytes) passLinesToSink();
    return true;
}

void DecoderOutput::passLinesToSink() {
    // Whole lines when there are any; a text without line ends (a serial stream's bytes) goes
    // whole, short of a character whose bytes may not all be there yet.
    const std::string_view all(text_.get(), length_);
    std::size_t cut = all.rfind('\n');
    if (cut != std::string_view::npos) {
        ++cut;
    } else {
        // Back over the continuation bytes ending the text and the lead byte before them.
        cut = length_;
        auto byteAt = [&all](std::size_t i) { return static_cast<unsigned char>(all[i]); };
        for (int i = 0; i < 3 && cut > 0 && (byteAt(cut - 1) & 0xC0u) == 0x80u; ++i) --cut;
        if (cut > 0 && (byteAt(cut - 1) & 0x80u)) --cut;
    }
    if (cut == 0) return;
    sink(all.substr(0, cut));
    const std::size_t rest = length_ - cut;
    std::memmove(text_.get(), text_.get() + cut, rest);
    length_ = rest;
    text_[length_] = '\0';
}

int DecoderOutput::decoderPrint(const char* format, ...) {
    if (run_.dumpMode) return 0;
    // A format without conversions is its own text: no formatting pass for it.
    if (!std::strchr(format, '%'))
        return decoderText(std::string_view(format, std::min(std::strlen(format), kPrintLimit)));
    char buf[kPrintLimit + 1];
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    const std::size_t len = n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), kPrintLimit);
    if (!append(buf, len)) return 0;
    lineOpen = true;
    ++outputCount;
    return 0;
}

int DecoderOutput::decoderText(std::string_view text) {
    if (run_.dumpMode) return 0;
    if (!append(text.data(), text.size())) return 0;
    lineOpen = true;
    ++outputCount;
    return 0;
}

void DecoderOutput::decoderEndLine() {
    if (!lineOpen) return;
    if (run_.dumpMode || append("\r\n", 2)) lineOpen = false;
}

void DecoderOutput::decoderResetOutput(int clear) {
    if (run_.dumpMode) {
        const std::size_t bytes = 2 * static_cast<std::size_t>(run_.size);
        try {
            dump_.resize(bytes);
        } catch (const std::bad_alloc&) {
            std::vector<std::uint8_t>().swap(dump_);  // no image: every store is ignored
        }
        if (clear) std::fill(dump_.begin(), dump_.end(), std::uint8_t{0});
    } else {
        text_.reset(new (std::nothrow) char[1]);
        capacity_ = text_ ? 1 : 0;
        if (text_) text_[0] = '\0';
        length_ = 0;
        growStep_ = kRunGrowStep;
        lineOpen = false;  // an emptied text has no open line to end
    }
    outputCount = 0;
}

void DecoderOutput::dumpStore(std::uint32_t address, std::uint32_t value, std::uint8_t flag) {
    if (!run_.dumpMode) return;
    const std::uint64_t size = run_.size;
    const std::uint64_t a = address;
    if (wordImage(run_)) {
        // Both bytes of the word must lie in the value half, or the high byte would land on a
        // flag (a size that is not a whole number of words).
        if (2 * a + 2 > size || size + 2 * a >= dump_.size()) return;
        dump_[2 * a] = static_cast<std::uint8_t>(value & 0xFF);
        dump_[2 * a + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
        dump_[size + 2 * a] = flag;
    } else {
        if (a >= size || size + a >= dump_.size()) return;
        dump_[a] = static_cast<std::uint8_t>(value & 0xFF);
        dump_[size + a] = flag;
    }
    if (address + 1 > outputCount) outputCount = address + 1;
}

std::string DecoderOutput::formatDump() const {
    std::string out;
    const std::size_t size = run_.size;
    const bool words = wordImage(run_);
    const std::size_t count = words ? size / 2 : size;
    const std::size_t perLine = words ? 8 : 16;
    auto byteAt = [&](std::size_t i) -> std::uint8_t { return i < dump_.size() ? dump_[i] : 0; };
    std::string line;
    char cell[24];
    for (std::size_t a = 0; a < count; ++a) {
        if (a % perLine == 0) {
            std::snprintf(cell, sizeof cell, "%05zX:", a);
            line = cell;
        }
        if (words) {
            if (byteAt(size + 2 * a) != 0) {
                std::snprintf(cell, sizeof cell, " %04X",
                              static_cast<unsigned>(byteAt(2 * a) | byteAt(2 * a + 1) << 8));
                line += cell;
            } else {
                line += " ----";
            }
        } else if (byteAt(size + a) != 0) {
            std::snprintf(cell, sizeof cell, " %02X", static_cast<unsigned>(byteAt(a)));
            line += cell;
        } else {
            line += " --";
        }
        if (a % perLine == perLine - 1) {
            line += "\r\n";
            out += line;
            line.clear();
        }
    }
    out += line;  // a last, incomplete line has no line end
    return out;
}

std::size_t hexText(char* out, std::uint32_t value, unsigned width) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    unsigned digits = 1;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    digits = std::max(digits, width);
    for (unsigned i = 0; i < digits; ++i) out[i] = kDigits[(value >> (4 * (digits - 1 - i))) & 15u];
    out[digits] = ' ';
    return digits + 1;
}

namespace {

// value in decimal, right-aligned in at least three places, then a space; as "%3u ".
std::size_t decText(char* out, std::uint32_t value) {
    char digits[10];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::size_t k = 0;
    for (; n + k < 3; ++k) out[k] = ' ';
    while (n > 0) out[k++] = digits[--n];
    out[k] = ' ';
    return k + 1;
}

}  // namespace

// These run for every decoded value, so they build their text by hand rather than through a
// format: the same text "%01X "/"%02X "/"%03X "/"%04X ", "%3u " and "'%c' " write.
void DecoderOutput::printHexBits(std::uint32_t value, unsigned bits) {
    char text[12];
    const unsigned width = bits <= 4 ? 1 : bits <= 8 ? 2 : bits <= 12 ? 3 : 4;
    decoderText(std::string_view(text, hexText(text, value, width)));
}

void DecoderOutput::printValue(std::uint32_t value, unsigned bits) {
    if (run_.hex) printHexBits(value, bits);
    if (run_.dec) {
        char text[12];
        decoderText(std::string_view(text, decText(text, value)));
    }
    if (run_.ascii) {
        if (value < 32) {
            if (run_.asciiOnly) decoderText(".");
        } else if (value <= 255) {
            const char c = static_cast<char>(value);
            if (run_.asciiOnly) {
                decoderText(std::string_view(&c, 1));
            } else {
                const char quoted[] = {'\'', c, '\'', ' '};
                decoderText(std::string_view(quoted, sizeof quoted));
            }
        }
    }
}

void DecoderOutput::printBytes(std::span<const std::uint8_t> bytes, std::uint32_t bitCount) {
    const std::size_t n = std::min<std::size_t>((static_cast<std::size_t>(bitCount) + 7) / 8, bytes.size());
    for (std::size_t i = 0; i < n; ++i) printValue(bytes[i], 8);
}

void DecoderOutput::releaseText() {
    text_.reset();
    length_ = 0;
    capacity_ = 0;
}

std::uint32_t reverseBits(std::uint32_t value, unsigned n) {
    if (n > 32) n = 32;
    std::uint32_t out = 0;
    for (unsigned i = 0; i < n; ++i) out |= ((value >> i) & 1u) << (n - 1 - i);
    return out;
}

}  // namespace zf
