#pragma once
// A property a fuzz target holds: a broken one ends the run where the fuzzer sees it.
#include <cstdlib>

namespace zf::fuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace zf::fuzz
