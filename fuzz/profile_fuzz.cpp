// Profile text of any shape parses, and what we write back parses to the same values.
#include <cstdlib>
#include <string_view>

#include "config/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zf::Profile p;
    p.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string once = p.text();
    zf::Profile again;
    again.parse(once);
    if (again.text() != once) std::abort();
    for (const auto& f : p.recentFiles())
        if (f.empty()) std::abort();
    return 0;
}
