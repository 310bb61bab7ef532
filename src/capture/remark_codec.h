#pragma once
// The remark area as stored in native capture files: non-zero bytes as themselves, zero runs
// shortened to an escape (0x9F) and a count, and 0x9F itself escaped as 0x9F 0x00.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zf {

class SampleBuffer;

inline constexpr std::uint8_t kRemarkEscape = 0x9F;

// Encodes the bytes of area (a single zero as 0x00, runs of 2..255 zeros as 0x9F count, longer
// runs in pieces of 255). Appends to out; false when storage ran out (out then holds a prefix).
bool encodeRemarks(std::span<const std::uint8_t> area, std::vector<std::uint8_t>& out);

// Encodes the buffer's remark area from position 0 up to `remarksEnd()`.
bool encodeRemarks(const SampleBuffer& buffer, std::vector<std::uint8_t>& out);

struct RemarkDecodeResult {
    bool ok = true;               // false: the data ends inside an escape pair
    std::uint64_t positions = 0;  // positions the data covers, stored or not
};

// Decodes data into out from position 0; positions past out.size() are counted but not stored,
// so a stream claiming billions of zeros costs no memory.
RemarkDecodeResult decodeRemarks(std::span<const std::uint8_t> data, std::span<std::uint8_t> out);

// Decodes data into the buffer's remark area through `setMark`, so nothing is stored while
// remarks are hidden and nothing past `capacity`. A stream ending in a lone escape is refused
// before anything is stored.
RemarkDecodeResult decodeRemarks(SampleBuffer& buffer, std::span<const std::uint8_t> data);

}  // namespace zf
