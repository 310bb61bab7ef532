// Any bytes as an enciphered script file: the reader either refuses it with a reason or hands
// out lines that fit the script line buffer and hold no NUL, never more lines than body bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz_check.h"
#include "hpl/hpx_reader.h"
#include "hpl/source_lines.h"

namespace {

using zf::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zf;
    static const HpxKey key = HpxKey::builtIn();
    const HpxText t = readHpx(std::span<const std::uint8_t>(data, size), key);
    if (!t.ok) {
        check(!t.reason.empty() && t.lines.empty());
        return 0;
    }
    check(size >= kHpxHeaderBytes && t.reason.empty());
    check(t.lines.size() <= size - kHpxHeaderBytes);
    for (const std::string& line : t.lines)
        check(line.size() <= kHplLineChars && line.find('\0') == std::string::npos);
    return 0;
}
