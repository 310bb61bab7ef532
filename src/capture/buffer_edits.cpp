#include "capture/buffer_edits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "config/settings.h"

namespace zf {

namespace {

// A paste reaching this many samples grows the buffer instead of being cut at its capacity.
constexpr std::uint32_t kPasteGrowLimit = 524288;
constexpr std::uint32_t kExpandLastSafe = 16382;
constexpr double kResampleLimit = 32767.0;
constexpr unsigned kChannels = 8;

// `lastChange()` + extra, kept inside the buffer.
std::uint32_t lengthAfterLastChange(const SampleBuffer& buf, std::uint32_t extra) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{buf.lastChange()} + extra, buf.capacity()));
}

// Remark bytes of positions the record no longer covers would otherwise come back as remarks
// of whatever later lands there.
void clearRemarkRange(SampleBuffer& buf, std::uint32_t from, std::uint32_t to) {
    if (!buf.remarksShown() || !buf.hasStorage()) return;
    to = std::min(to, buf.capacity());
    if (from < to) std::memset(buf.writableRemarks() + from, 0, to - from);
}

void expandRemarks(SampleBuffer& buf, std::uint32_t n) {
    if (!buf.remarksShown() || !buf.hasStorage() || n == 0) return;
    for (std::uint32_t k = n; k >= 1; --k) {
        if (buf.getMark(k) == 0) {
            buf.setMark(2 * k, 0);
            buf.setMark(2 * k + 1, 0);
            continue;
        }
        // The whole text moves to twice its start; the doubled span it came from is cleared
        // first so no stray bytes of it survive behind the moved text.
        const std::uint32_t start = buf.remarkStart(k);
        const std::string text = buf.remarkText(start);
        for (std::uint32_t p = 2 * start; p <= 2 * k + 1; ++p) buf.setMark(p, 0);
        buf.setRemark(2 * start, text);
        k = start;
        if (k == 0) return;
    }
    // Position 1 is the second copy of sample 0: it carries no remark of its own.
    if (buf.getMark(0) == 0) buf.setMark(1, 0);
}

void compressRemarks(SampleBuffer& buf) {
    if (!buf.remarksShown() || !buf.hasStorage()) return;
    std::uint8_t* marks = buf.writableRemarks();
    std::uint32_t t = 1;  // never passes k + 1, so every byte is read before it is overwritten
    for (std::uint32_t k = 1; k < buf.capacity(); ++k) {
        const std::uint8_t b = marks[k];
        if (b != 0) {
            marks[t++] = b;
            continue;
        }
        // A text's end is kept, or two remarks would run together into one.
        if (marks[t - 1] != 0) marks[t++] = 0;
        while (t <= k / 2) marks[t++] = 0;
    }
    // Bytes past the compacted area are leftovers of texts that moved down.
    const std::size_t clearEnd = std::size_t{buf.capacity()} + SampleBuffer::kRemarkClearBeyond;
    if (t < clearEnd) std::memset(marks + t, 0, clearEnd - t);
}

}  // namespace

std::optional<SampleRange> selectionInRecord(const SampleBuffer& buf, const Selection& sel) {
    if (!sel.shown || sel.start < 0 || sel.end < 0) return std::nullopt;
    const auto start = static_cast<std::uint32_t>(sel.start);
    const auto end = std::min(static_cast<std::uint32_t>(sel.end), buf.recordLength());
    if (start >= end) return std::nullopt;
    return SampleRange{start, end};
}

std::optional<std::vector<std::uint8_t>> copyRange(const SampleBuffer& buf, SampleRange r,
                                                   std::uint32_t enabledMask) {
    if (!buf.hasStorage() || r.start >= r.end || r.end > buf.capacity()) return std::nullopt;
    try {
        std::vector<std::uint8_t> bytes(buf.sampleData() + r.start, buf.sampleData() + r.end);
        if (enabledMask != 255) {
            // The gather table of a buffer of its own: the source keeps its mask.
            std::array<std::uint8_t, 256> gather{};
            for (unsigned s = 0; s < gather.size(); ++s) {
                unsigned m = enabledMask & 0xFFu;
                unsigned out = 0;
                for (unsigned n = 0; m != 0; ++n, m &= m - 1)
                    if (s & m & (~m + 1)) out |= 1u << n;
                gather[s] = static_cast<std::uint8_t>(out);
            }
            for (std::uint8_t& b : bytes) b = gather[b];
        }
        return bytes;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void removeRange(SampleBuffer& buf, SampleRange r) {
    const std::uint32_t length = buf.recordLength();
    if (r.start >= r.end || r.end > length) return;
    const std::uint32_t n = r.end - r.start;
    buf.copyWithin(r.start, r.end, length - r.end);
    buf.extendLast(length - n);
    clearRemarkRange(buf, length - n, length);
    buf.setRecordLength(length - n);
}

PasteResult pasteSamples(SampleBuffer& buf, std::uint32_t p, std::span<const std::uint8_t> data,
                         std::uint32_t enabledMask) {
    PasteResult r;
    if (data.empty()) return r;
    // The cursor can sit past the buffer when the view is wider than the capture.
    if (!buf.hasStorage() || p >= buf.capacity()) return r;
    std::uint64_t n = data.size();
    if (p + n >= kPasteGrowLimit && buf.capacity() < kPasteGrowLimit) {
        // On failure the block is cut at the present capacity.
        r.grow =
            buf.grow(static_cast<std::uint32_t>(std::min<std::uint64_t>(p + n, kPasteGrowLimit)));
    }
    n = std::min<std::uint64_t>(n, buf.capacity() - p);
    const auto count = static_cast<std::uint32_t>(n);
    if (enabledMask == 255) {
        buf.writeSamples(p, data.data(), count);
    } else {
        buf.setMask(enabledMask);
        for (std::uint32_t i = 0; i < count; ++i) buf.scatterBits(p + i, data[i]);
    }
    buf.setRecordLength(lengthAfterLastChange(buf, 2));
    r.placed = SampleRange{p, p + count};
    return r;
}

EditStatus cropRecord(SampleBuffer& buf, const Selection& sel) {
    if (!sel.shown) {
        buf.setRecordLength(lengthAfterLastChange(buf, 1));
        return EditStatus::Done;
    }
    const auto r = selectionInRecord(buf, sel);
    if (!r) return EditStatus::Unchanged;
    const std::uint32_t length = buf.recordLength();
    const std::uint32_t n = r->end - r->start;
    buf.copyWithin(0, r->start, n);
    buf.extendLast(n);
    clearRemarkRange(buf, n, length);
    buf.setRecordLength(n);
    return EditStatus::Done;
}

EditStatus invertSamples(SampleBuffer& buf, std::uint32_t mask) {
    if (!buf.hasStorage()) return EditStatus::Unchanged;
    for (std::uint32_t i = 0; i < buf.capacity(); ++i)
        buf.setSample(i, static_cast<std::uint8_t>(buf.getSample(i) ^ mask));
    buf.setRecordLength(lengthAfterLastChange(buf, 1));
    return EditStatus::Done;
}

EditStatus fillClockSamples(SampleBuffer& buf, std::uint32_t mask, std::uint32_t length) {
    if (!buf.hasStorage()) return EditStatus::Unchanged;
    length = std::min(length, buf.capacity());
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t s = buf.getSample(i);
        buf.setSample(i, static_cast<std::uint8_t>((i & 1u) ? (s | mask) : (s & ~mask)));
    }
    buf.setRecordLength(lengthAfterLastChange(buf, 1));
    return EditStatus::Done;
}

EditStatus fillCounterSamples(SampleBuffer& buf, std::uint8_t enabledMask, std::uint32_t length) {
    if (!buf.hasStorage()) return EditStatus::Unchanged;
    std::array<std::uint8_t, kChannels> channelOfBit{};
    unsigned bits = 0;
    for (unsigned ch = 0; ch < kChannels; ++ch)
        if ((enabledMask >> ch) & 1u) channelOfBit[bits++] = static_cast<std::uint8_t>(ch);
    length = std::min(length, buf.capacity());
    for (std::uint32_t i = 0; i < length; ++i) {
        auto s = static_cast<std::uint8_t>(buf.getSample(i) & ~enabledMask);
        for (unsigned k = 0; k < bits; ++k)
            if ((i >> k) & 1u) s = static_cast<std::uint8_t>(s | 1u << channelOfBit[k]);
        buf.setSample(i, s);
    }
    buf.setRecordLength(length);
    buf.extendLast(length);
    return EditStatus::Done;
}

EditStatus expandSamples(SampleBuffer& buf, std::uint32_t mask, bool mayCut) {
    if (!buf.hasStorage() || buf.capacity() < 2) return EditStatus::Unchanged;
    buf.setMask(mask);
    std::uint32_t n = buf.lastMaskedChange();
    if (n > kExpandLastSafe) {
        if (!mayCut) return EditStatus::AskFirst;
        n = kExpandLastSafe + 1;
    }
    // Sample n lands on 2n + 1, which must stay inside the buffer whatever its size.
    n = std::min(n, buf.capacity() / 2 - 1);
    for (std::uint32_t k = n + 1; k-- > 0;) {
        buf.setSample(2 * k, buf.getSample(k));
        buf.setSample(2 * k + 1, buf.getSample(k));
    }
    expandRemarks(buf, n);
    buf.setRecordLength(2 * n + 2);
    return EditStatus::Done;
}

EditStatus compressSamples(SampleBuffer& buf) {
    const std::uint32_t length = buf.recordLength();
    if (!buf.hasStorage() || length < 2) return EditStatus::Unchanged;
    std::uint8_t* s = buf.writableSamples();
    std::uint32_t pos = 1;
    std::uint32_t run = 0;
    for (std::uint32_t j = 1; j < length; ++j) {
        s[pos] = s[j];
        if (s[pos - 1] == s[j] && run > 1)
            run = 0;
        else
            ++pos;
        ++run;
    }
    std::memset(s + pos, s[pos - 1], length - pos);
    buf.setRecordLength(pos);
    compressRemarks(buf);
    return EditStatus::Done;
}

EditStatus resampleSamples(SampleBuffer& buf, std::uint32_t oldRate, std::uint32_t newRate,
                           bool mayCut) {
    if (newRate == oldRate || newRate == 0 || oldRate == 0) return EditStatus::Unchanged;
    if (!buf.hasStorage() || buf.capacity() == 0) return EditStatus::Unchanged;

    double e = static_cast<double>(buf.lastChange()) + 1.0;
    const float f = static_cast<float>(static_cast<double>(newRate) / oldRate);
    if (e * f >= kResampleLimit) {
        if (!mayCut) return EditStatus::AskFirst;
        e = std::trunc(kEditLength / static_cast<double>(f)) - 1.0;
    }
    // A factor that leaves no whole sample has nothing to produce.
    if (e < 1.0 || e * f < 1.0) return EditStatus::Unchanged;
    // The last written position stays inside the buffer, however the rounding fell.
    const auto h = static_cast<std::uint32_t>(
        std::min(std::trunc(e * f + 1.0), static_cast<double>(buf.capacity() - 1)));

    // Positions past the last change all hold the last sample, so a source beyond the buffer
    // reads the same value from its last position.
    const std::uint32_t lastPos = buf.capacity() - 1;
    auto source = [&](std::uint32_t i) {
        const double src = std::trunc(static_cast<double>(i) / f);
        return src >= lastPos ? lastPos : static_cast<std::uint32_t>(src);
    };
    // The walk direction reads every source sample before it is overwritten.
    if (f < 1.0f) {
        for (std::uint32_t i = 0; i <= h; ++i) buf.setSample(i, buf.getSample(source(i)));
    } else {
        for (std::uint32_t i = h + 1; i-- > 0;) buf.setSample(i, buf.getSample(source(i)));
    }
    buf.extendLast(h + 1);
    buf.setRecordLength(h + 1);
    return EditStatus::Done;
}

EditStatus joinSamples(SampleBuffer& buf, const SampleBuffer& file, std::uint32_t count,
                       std::uint32_t keepMask) {
    if (!buf.hasStorage() || !file.hasStorage() || file.capacity() == 0)
        return EditStatus::Unchanged;
    count = std::min(count, file.capacity());
    const std::uint32_t length = std::min(std::max(buf.recordLength(), count), buf.capacity());
    // A record longer than the file's buffer takes the file's last sample, which an opened file
    // repeats to its end.
    const std::uint32_t fileLast = file.capacity() - 1;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t from = file.getSample(std::min(i, fileLast));
        buf.setSample(i, static_cast<std::uint8_t>((buf.getSample(i) & keepMask) | from));
    }
    buf.extendLast(length);
    buf.setRecordLength(length);
    return EditStatus::Done;
}

EditStatus appendSamples(SampleBuffer& buf, const SampleBuffer& file, std::uint32_t count) {
    if (!buf.hasStorage() || !file.hasStorage()) return EditStatus::Unchanged;
    count = std::min(count, file.capacity());
    const std::uint32_t length = buf.recordLength();
    // The standard length bounds the result, but a record already longer is never shortened.
    const std::uint64_t limit = std::min(std::max(kEditLength, length), buf.capacity());
    std::uint64_t total = std::uint64_t{length} + count;
    const bool shortened = total > limit;
    if (shortened) total = limit;
    // The file starts right after the record's last sample, which it must not replace.
    if (length < total) buf.writeSamples(length, file.sampleData(), total - length);
    const auto end = static_cast<std::uint32_t>(total);
    buf.extendLast(end);
    buf.setRecordLength(end);
    return shortened ? EditStatus::DoneShortened : EditStatus::Done;
}

EditStatus transposeSamples(SampleBuffer& buf, const std::array<std::uint8_t, 8>& map) {
    if (!buf.hasStorage()) return EditStatus::Unchanged;
    std::array<std::uint8_t, 256> table{};
    for (unsigned value = 0; value < table.size(); ++value) {
        unsigned out = 0;
        for (unsigned j = 0; j < kChannels; ++j) {
            if (!((value >> j) & 1u)) continue;
            // An unset entry (or one naming no channel) keeps the channel where it is rather
            // than dropping its data.
            const unsigned to = map[j] >= 1 && map[j] <= kChannels ? map[j] - 1u : j;
            out |= 1u << to;
        }
        table[value] = static_cast<std::uint8_t>(out);
    }
    for (std::uint32_t i = 0; i < buf.capacity(); ++i) buf.setSample(i, table[buf.getSample(i)]);
    return EditStatus::Done;
}

std::array<std::uint8_t, 8> transpositionStartMap(const SettingsRecord& settings) {
    std::array<std::uint8_t, 8> map{};
    const bool unset = settings.channelMap[0] == 0 || settings.channelMap[1] == 0;
    for (std::size_t i = 0; i < map.size(); ++i) {
        const std::uint8_t entry = settings.channelMap[i];
        const bool valid = !unset && entry >= 1 && entry <= kChannels;
        map[i] = valid ? entry : static_cast<std::uint8_t>(i + 1);
    }
    return map;
}

}  // namespace zf
