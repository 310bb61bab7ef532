// Import of any text as comma-separated rows, then our own export of what was accepted read back.
#include "interchange_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zf::fuzz::checkImport(data, size, zf::importCsv, zf::exportCsv);
}
