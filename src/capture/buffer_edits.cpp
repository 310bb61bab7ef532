#include "capture/buffer_edits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "capture/capture_file.h"
#include "capture/channel_masks.h"
#include "capture/clipboard_block.h"
#include "session/workbench.h"

namespace zf {

namespace {

// A paste reaching this many samples grows the buffer instead of being cut at its capacity.
constexpr std::uint32_t kPasteGrowLimit = 524288;
// Expand and resample work within the standard buffer length.
constexpr std::uint32_t kEditLength = 32768;
constexpr std::uint32_t kExpandLastSafe = 16382;
constexpr double kResampleLimit = 32767.0;
// Capture mode values whose samples are not taken at a fixed rate.
constexpr std::uint32_t kModeDelta = 2;
constexpr std::uint32_t kModeExtClock = 3;

struct Range {
    std::uint32_t start;
    std::uint32_t end;  // one past the last sample
};

// How much of the record the edits may touch: a claimed length beyond the arrays is not.
std::uint32_t recordEnd(const SampleBuffer& buf) {
    return std::min(buf.recordLength, buf.capacity);
}

// `lastChange()` + extra, kept inside the buffer.
std::uint32_t lengthAfterLastChange(const SampleBuffer& buf, std::uint32_t extra) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{buf.lastChange()} + extra, buf.capacity));
}

// The active selection cut to the record; none unless it still covers at least one sample.
// Marks from a drag may lie beyond the record or be unset, and the edits index with them.
std::optional<Range> selectionInRecord(const Workbench& wb, const SampleBuffer& buf) {
    const ViewState& v = wb.viewState;
    if (!v.selShown || v.selStart < 0 || v.selEnd < 0) return std::nullopt;
    const auto start = static_cast<std::uint32_t>(v.selStart);
    const auto end = std::min(static_cast<std::uint32_t>(v.selEnd), recordEnd(buf));
    if (start >= end) return std::nullopt;
    return Range{start, end};
}

// Remark bytes of positions the record no longer covers would otherwise come back as remarks
// of whatever later lands there.
void clearRemarkRange(Workbench& wb, SampleBuffer& buf, std::uint32_t from, std::uint32_t to) {
    if (!wb.settings.showRemarks || !buf.remarks) return;
    to = std::min(to, buf.capacity);
    if (from < to) std::memset(buf.remarks.get() + from, 0, to - from);
}

int copyRange(Workbench& wb, Range r) {
    SampleBuffer& buf = wb.logicBuffer;
    const std::uint32_t mask = enabledChannelsMask(wb.settings, wb.channels);
    std::vector<std::uint8_t> block;
    try {
        std::vector<std::uint8_t> bytes(buf.samples.get() + r.start, buf.samples.get() + r.end);
        if (mask != 255) {
            const std::uint32_t saved = buf.channelMask;
            buf.setMask(mask);
            for (std::uint32_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(buf.gatherBits(r.start + i));
            buf.setMask(saved);
        }
        block = encodeClipboardBlock(bytes);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return wb.platform.setClipboardBlock(kClipboardFormat, block) ? 0 : 1;
}

bool askContinue(Workbench& wb, std::string_view text) {
    return wb.platform.messageBox(text, kAppCaption, MsgButtons::OkCancel, MsgIcon::Information) ==
           MsgResult::Ok;
}

void expandRemarks(Workbench& wb, std::uint32_t n) {
    SampleBuffer& buf = wb.logicBuffer;
    if (!wb.settings.showRemarks || !buf.remarks || n == 0) return;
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

void compressRemarks(Workbench& wb) {
    SampleBuffer& buf = wb.logicBuffer;
    if (!wb.settings.showRemarks || !buf.remarks) return;
    std::uint8_t* marks = buf.remarks.get();
    std::uint32_t t = 1;  // never passes k + 1, so every byte is read before it is overwritten
    for (std::uint32_t k = 1; k < buf.capacity; ++k) {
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
    const std::size_t clearEnd = std::size_t{buf.capacity} + SampleBuffer::kRemarkClearBeyond;
    if (t < clearEnd) std::memset(marks + t, 0, clearEnd - t);
}

// Loads a capture file into tmp for join and append, its tail refilled with its last sample as
// an opened file has it. The number of samples it holds goes to count. Load failures have
// already been reported by the loader.
int loadTemporary(Workbench& wb, const std::string& path, SampleBuffer& tmp, std::uint32_t& count) {
    tmp.create(kEditLength);
    if (!tmp.samples) return 1;
    CaptureHeader header{};
    if (loadCapture(wb, CaptureKind::Logic, path, tmp, header, kEditLength) != 0) return 1;
    count = std::min({static_cast<std::uint32_t>(header.recordLength), kEditLength, tmp.capacity});
    tmp.extendLast(count);
    return 0;
}

int cropBuffer(Workbench& wb, SampleBuffer& buf) {
    if (!wb.viewState.selShown) {
        buf.recordLength = lengthAfterLastChange(buf, 1);
        return 0;
    }
    const auto sel = selectionInRecord(wb, buf);
    if (!sel) return 1;
    const std::uint32_t length = recordEnd(buf);
    const std::uint32_t n = sel->end - sel->start;
    buf.copyWithin(0, sel->start, n);
    buf.extendLast(n);
    clearRemarkRange(wb, buf, n, length);
    wb.viewState.clearSelection();
    buf.recordLength = n;
    return 0;
}

static_assert(kMaxRate == 5000000, "kResampleRateTooHigh names the highest rate");

// Stretches or shrinks buf from rate to newRate; rate then is newRate, so the time axis of the
// resampled record stays true.
int resampleBuffer(Workbench& wb, SampleBuffer& buf, LeU32& rate, std::uint32_t newRate) {
    const std::uint32_t oldRate = rate;
    if (newRate == oldRate || newRate == 0 || oldRate == 0) return 1;
    if (newRate > kMaxRate) {
        wb.platform.messageBox(kResampleRateTooHigh, kAppCaption, MsgButtons::Ok,
                               MsgIcon::Warning);
        return 1;
    }
    if (!buf.samples || buf.capacity == 0) return 1;

    double e = static_cast<double>(buf.lastChange()) + 1.0;
    const float f = static_cast<float>(static_cast<double>(newRate) / oldRate);
    if (e * f >= kResampleLimit) {
        if (!askContinue(wb, "Buffer too small for resample.\nContinue anyway?")) return 1;
        e = std::trunc(kEditLength / static_cast<double>(f)) - 1.0;
    }
    // A factor that leaves no whole sample has nothing to produce.
    if (e < 1.0 || e * f < 1.0) return 1;
    // The last written position stays inside the buffer, however the rounding fell.
    const auto h = static_cast<std::uint32_t>(
        std::min(std::trunc(e * f + 1.0), static_cast<double>(buf.capacity - 1)));

    // Positions past the last change all hold the last sample, so a source beyond the buffer
    // reads the same value from its last position.
    const std::uint32_t lastPos = buf.capacity - 1;
    auto source = [&](std::uint32_t i) {
        const double src = std::trunc(static_cast<double>(i) / f);
        return src >= lastPos ? lastPos : static_cast<std::uint32_t>(src);
    };
    // The walk direction reads every source sample before it is overwritten.
    if (f < 1.0f) {
        for (std::uint32_t i = 0; i <= h; ++i) buf.samples[i] = buf.samples[source(i)];
    } else {
        for (std::uint32_t i = h + 1; i-- > 0;) buf.samples[i] = buf.samples[source(i)];
    }
    buf.extendLast(h + 1);
    buf.recordLength = h + 1;
    rate = newRate;
    return 0;
}

}  // namespace

int copySelection(Workbench& wb) {
    const auto sel = selectionInRecord(wb, wb.logicBuffer);
    if (!sel) return 1;
    return copyRange(wb, *sel);
}

int cutSelection(Workbench& wb) {
    const auto sel = selectionInRecord(wb, wb.logicBuffer);
    if (!sel) return 1;
    // Samples that did not reach the clipboard are not thrown away.
    if (copyRange(wb, *sel) != 0) return 1;
    SampleBuffer& buf = wb.logicBuffer;
    const std::uint32_t length = recordEnd(buf);
    const std::uint32_t n = sel->end - sel->start;
    buf.copyWithin(sel->start, sel->end, length - sel->end);
    buf.extendLast(length - n);
    clearRemarkRange(wb, buf, length - n, length);
    buf.recordLength = length - n;
    wb.viewState.clearSelection();
    return 0;
}

int pasteAtCursor(Workbench& wb) {
    const auto stored = wb.platform.clipboardBlock(kClipboardFormat);
    if (!stored) return 1;
    const auto data = decodeClipboardBlock(*stored);
    if (!data || data->empty()) return 1;

    SampleBuffer& buf = wb.logicBuffer;
    ViewState& v = wb.viewState;
    const std::uint32_t p = v.cursorPos;
    // The cursor can sit past the buffer when the view is wider than the capture.
    if (!buf.samples || p >= buf.capacity) return 1;
    std::uint64_t n = data->size();
    if (p + n >= kPasteGrowLimit && buf.capacity < kPasteGrowLimit) {
        // On failure grow has said so; the block is then cut at the present capacity.
        buf.grow(static_cast<std::uint32_t>(std::min<std::uint64_t>(p + n, kPasteGrowLimit)));
    }
    n = std::min<std::uint64_t>(n, buf.capacity - p);
    const auto count = static_cast<std::uint32_t>(n);

    const std::uint32_t mask = enabledChannelsMask(wb.settings, wb.channels);
    if (mask == 255) {
        buf.writeSamples(p, data->data(), count);
    } else {
        buf.setMask(mask);
        for (std::uint32_t i = 0; i < count; ++i) buf.scatterBits(p + i, (*data)[i]);
    }

    v.selStart = static_cast<std::int32_t>(p);
    v.selEnd = static_cast<std::int32_t>(p + count);
    v.cursorPos = p + count;
    v.selShown = 1;
    buf.recordLength = lengthAfterLastChange(buf, 2);
    if (std::uint64_t{v.viewStart} + v.visibleSamples < v.cursorPos)
        v.viewStart = v.cursorPos - v.visibleSamples;
    return 0;
}

int cropToSelection(Workbench& wb) { return cropBuffer(wb, wb.logicBuffer); }

int cropScopeToSelection(Workbench& wb) { return cropBuffer(wb, wb.scopeBuffer); }

int invertChannels(Workbench& wb) {
    SampleBuffer& buf = wb.logicBuffer;
    if (!buf.samples) return 1;
    std::uint32_t m = markedChannelsMask(wb.settings, wb.channels);
    if (m == 0) m = allChannelsMask(wb.settings);
    for (std::uint32_t i = 0; i < buf.capacity; ++i)
        buf.samples[i] = static_cast<std::uint8_t>(buf.samples[i] ^ m);
    buf.recordLength = lengthAfterLastChange(buf, 1);
    return 0;
}

int fillClock(Workbench& wb) {
    SampleBuffer& buf = wb.logicBuffer;
    if (!buf.samples) return 1;
    std::uint32_t m = markedChannelsMask(wb.settings, wb.channels);
    if (m == 0) m = 1;
    const std::uint32_t length = std::min<std::uint32_t>(wb.settings.bufferSize, buf.capacity);
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t s = buf.samples[i];
        buf.samples[i] = static_cast<std::uint8_t>((i & 1u) ? (s | m) : (s & ~m));
    }
    buf.recordLength = lengthAfterLastChange(buf, 1);
    return 0;
}

int fillCounter(Workbench& wb) {
    SampleBuffer& buf = wb.logicBuffer;
    if (!buf.samples) return 1;
    // All 8 descriptors count here, whatever the channel count in use.
    std::array<std::uint8_t, 8> channelOfBit{};
    unsigned bits = 0;
    for (unsigned ch = 0; ch < kChannelCount; ++ch)
        if (wb.channels[ch].enabled) channelOfBit[bits++] = static_cast<std::uint8_t>(ch);
    std::uint8_t enabled = 0;
    for (unsigned k = 0; k < bits; ++k)
        enabled = static_cast<std::uint8_t>(enabled | 1u << channelOfBit[k]);

    const std::uint32_t length = std::min<std::uint32_t>(wb.settings.bufferSize, buf.capacity);
    for (std::uint32_t i = 0; i < length; ++i) {
        auto s = static_cast<std::uint8_t>(buf.samples[i] & ~enabled);
        for (unsigned k = 0; k < bits; ++k)
            if ((i >> k) & 1u) s = static_cast<std::uint8_t>(s | 1u << channelOfBit[k]);
        buf.samples[i] = s;
    }
    buf.recordLength = length;
    buf.extendLast(length);
    return 0;
}

int expandTime(Workbench& wb) {
    SampleBuffer& buf = wb.logicBuffer;
    if (!buf.samples || buf.capacity < 2) return 1;
    buf.setMask(allChannelsMask(wb.settings));
    std::uint32_t n = buf.lastMaskedChange();
    if (n > kExpandLastSafe) {
        if (!askContinue(wb, "Buffer too small for expand.\nContinue anyway?")) return 1;
        n = kExpandLastSafe + 1;
    }
    // Sample n lands on 2n + 1, which must stay inside the buffer whatever its size.
    n = std::min(n, buf.capacity / 2 - 1);
    for (std::uint32_t k = n + 1; k-- > 0;) {
        buf.samples[2 * k] = buf.samples[k];
        buf.samples[2 * k + 1] = buf.samples[k];
    }
    expandRemarks(wb, n);
    buf.recordLength = 2 * n + 2;
    return 0;
}

int compressTime(Workbench& wb) {
    SampleBuffer& buf = wb.logicBuffer;
    const std::uint32_t length = recordEnd(buf);
    if (!buf.samples || length < 2) return 1;
    std::uint8_t* s = buf.samples.get();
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
    buf.recordLength = pos;
    compressRemarks(wb);
    return 0;
}

int resampleTo(Workbench& wb, std::uint32_t newRate) {
    const SettingsRecord& st = wb.settings;
    // Delta and external-clock captures have no fixed rate to convert from.
    if (st.captureMode == kModeDelta || st.captureMode == kModeExtClock) return 1;
    return resampleBuffer(wb, wb.logicBuffer, wb.settings.logicRate, newRate);
}

int resampleScopeTo(Workbench& wb, std::uint32_t newRate) {
    // The scope always samples at its rate; a Logic mode left in the shared field is no reason
    // to refuse.
    return resampleBuffer(wb, wb.scopeBuffer, wb.settings.scopeRate, newRate);
}

// Join and append work on the capture in memory: a recording or an edit since the last open or
// save makes the remembered file header stale, and taking its length would drop or overwrite the
// newer samples.
int joinFile(Workbench& wb, const std::string& path) {
    SampleBuffer tmp(wb.platform, wb.settings);
    std::uint32_t loaded = 0;
    if (loadTemporary(wb, path, tmp, loaded) != 0) return 1;
    SampleBuffer& buf = wb.logicBuffer;
    const std::uint32_t m = enabledChannelsMask(wb.settings, wb.channels);
    const std::uint32_t length = std::min(std::max(recordEnd(buf), loaded), buf.capacity);
    // A record longer than the file's buffer takes the file's last sample, which an opened file
    // repeats to its end.
    const std::uint32_t fileLast = tmp.capacity - 1;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t from = tmp.samples[std::min(i, fileLast)];
        buf.samples[i] = static_cast<std::uint8_t>((buf.samples[i] & m) | from);
    }
    buf.extendLast(length);
    buf.recordLength = length;
    return 0;
}

int appendFile(Workbench& wb, const std::string& path) {
    SampleBuffer tmp(wb.platform, wb.settings);
    std::uint32_t loaded = 0;
    if (loadTemporary(wb, path, tmp, loaded) != 0) return 1;
    SampleBuffer& buf = wb.logicBuffer;
    const std::uint32_t length = recordEnd(buf);
    // The standard length bounds the result, but a record already longer is never shortened.
    const std::uint64_t limit = std::min(std::max(kEditLength, length), buf.capacity);
    std::uint64_t total = std::uint64_t{length} + loaded;
    if (total > limit) {
        wb.platform.messageBox("File size too large for append!", kAppCaption, MsgButtons::Ok,
                               MsgIcon::None);
        total = limit;
    }
    // The file starts right after the record's last sample, which it must not replace.
    if (length < total) buf.writeSamples(length, tmp.samples.get(), total - length);
    const auto end = static_cast<std::uint32_t>(total);
    buf.extendLast(end);
    buf.recordLength = end;
    return 0;
}

int transposeChannels(Workbench& wb, const std::array<std::uint8_t, 8>& map) {
    SampleBuffer& buf = wb.logicBuffer;
    std::copy(map.begin(), map.end(), wb.settings.channelMap);
    if (!buf.samples) return 1;
    std::array<std::uint8_t, 256> table{};
    for (unsigned value = 0; value < table.size(); ++value) {
        unsigned out = 0;
        for (unsigned j = 0; j < kChannelCount; ++j) {
            if (!((value >> j) & 1u)) continue;
            // An unset entry (or one naming no channel) keeps the channel where it is rather
            // than dropping its data.
            const unsigned to = map[j] >= 1 && map[j] <= kChannelCount ? map[j] - 1u : j;
            out |= 1u << to;
        }
        table[value] = static_cast<std::uint8_t>(out);
    }
    for (std::uint32_t i = 0; i < buf.capacity; ++i) buf.samples[i] = table[buf.samples[i]];
    return 0;
}

std::array<std::uint8_t, 8> transpositionStartMap(const SettingsRecord& settings) {
    std::array<std::uint8_t, 8> map{};
    const bool unset = settings.channelMap[0] == 0 || settings.channelMap[1] == 0;
    for (std::size_t i = 0; i < map.size(); ++i) {
        const std::uint8_t entry = settings.channelMap[i];
        const bool valid = !unset && entry >= 1 && entry <= kChannelCount;
        map[i] = valid ? entry : static_cast<std::uint8_t>(i + 1);
    }
    return map;
}

}  // namespace zf
