// Text typed into dialogs: a dynamic dialog's number rows and the Buffer setup size box. Any
// value must print back as the same number; sizes never exceed the buffer limit.
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogs/dyn_dialog.h"
#include "dialogs/option_dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const char kinds[] = {'H', 'D', 'B', 'L', 'C', 'S', 'h', 'x'};
    const char kind = kinds[data[0] % sizeof kinds];
    const auto bits = static_cast<std::uint8_t>(data[1]);
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    const std::uint32_t value = zf::parseParamValue(kind, text);
    const std::string shown = zf::formatParamValue(kind, value, bits);
    // The text a row shows reads back as its value (B rows show at most 32 digits, enough).
    if (zf::parseParamValue(kind, shown) != value) std::abort();
    if (zf::BufferSetupModel::parseSizeText(text) > 32768) std::abort();
    return 0;
}
