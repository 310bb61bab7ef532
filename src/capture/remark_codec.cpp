/*
 * Encodes and decodes the remark area. The encoder copies non-zero bytes as they are and sends
 * zero runs through putZeroRun. Both decoders run walk, which passes each decoded byte or zero run
 * to a store callback. The buffer decoder walks twice: first with a store that does nothing, to
 * check the stream, then again writing through setMark.
 */
#include "capture/remark_codec.h"

#include <algorithm>
#include <new>

#include "capture/sample_buffer.h"

namespace zf {

namespace {

// The run count must fit in one byte, so a run that reaches 255 is written out and counting starts
// again. For example, 300 zeros become 9F FF followed by 9F 2D.
constexpr std::size_t kMaxRun = 255;

void putZeroRun(std::vector<std::uint8_t>& out, std::size_t run) {
    // A run of 0 writes nothing. A single zero stays a literal 0x00, because an escape pair would
    // take two bytes.
    if (run == 1) {
        out.push_back(0);
    } else if (run >= 2) {
        out.push_back(kRemarkEscape);
        out.push_back(static_cast<std::uint8_t>(run));
    }
}

// Walks the encoded data, handing each decoded position and byte to store. Stops at the first
// incomplete escape pair.
template <typename Store>
RemarkDecodeResult walk(std::span<const std::uint8_t> data, Store&& store) {
    RemarkDecodeResult result;
    std::size_t i = 0;
    while (i < data.size()) {
        const std::uint8_t b = data[i];
        if (b != kRemarkEscape) {
            store(result.positions, b, 1);
            ++result.positions;
            ++i;
            continue;
        }
        if (i + 1 >= data.size()) {
            result.ok = false;
            return result;
        }
        const std::uint8_t d = data[i + 1];
        i += 2;
        // A count of 0 is the escaped 0x9F itself. Any other count is that many zeros.
        if (d == 0) {
            store(result.positions, kRemarkEscape, 1);
            ++result.positions;
        } else {
            store(result.positions, 0, d);
            result.positions += d;
        }
    }
    return result;
}

}  // namespace

bool encodeRemarks(std::span<const std::uint8_t> area, std::vector<std::uint8_t>& out) {
    try {
        std::size_t run = 0;
        for (const std::uint8_t b : area) {
            if (b == 0) {
                if (++run == kMaxRun) {
                    putZeroRun(out, run);
                    run = 0;
                }
                continue;
            }
            putZeroRun(out, run);
            run = 0;
            out.push_back(b);
            // The 0x00 after a literal 0x9F keeps the decoder from reading the next byte as a run
            // count.
            if (b == kRemarkEscape) out.push_back(0);
        }
        putZeroRun(out, run);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool encodeRemarks(const SampleBuffer& buffer, std::vector<std::uint8_t>& out) {
    if (!buffer.hasStorage()) return true;
    return encodeRemarks(std::span<const std::uint8_t>(buffer.remarkData(), buffer.remarksEnd()),
                         out);
}

RemarkDecodeResult decodeRemarks(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
    return walk(data, [&](std::uint64_t at, std::uint8_t value, std::uint64_t count) {
        if (at >= out.size()) return;
        // The fill is cut at the end of out, while walk still counts every position.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, out.size() - at));
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), n, value);
    });
}

RemarkDecodeResult decodeRemarks(SampleBuffer& buffer, std::span<const std::uint8_t> data) {
    // Check the whole stream first: a refused stream must leave the remarks as they were.
    const RemarkDecodeResult check = walk(data, [](std::uint64_t, std::uint8_t, std::uint64_t) {});
    if (!check.ok) return check;
    // The limit is capacity plus one, because setMark accepts positions up to capacity inclusive.
    const std::uint64_t limit = static_cast<std::uint64_t>(buffer.capacity()) + 1;
    return walk(data, [&](std::uint64_t at, std::uint8_t value, std::uint64_t count) {
        for (std::uint64_t p = at; p < at + count && p < limit; ++p)
            buffer.setMark(static_cast<std::uint32_t>(p), value);
    });
}

}  // namespace zf
