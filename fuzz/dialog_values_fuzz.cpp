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
    // The text a row shows reads back as its value; a B row shows only its own bits.
    const std::uint32_t back = zf::parseParamValue(kind, shown);
    const unsigned n = bits == 0 ? 8u : bits;
    const std::uint32_t mask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
    const bool binary = zf::paramKindOf(kind) == zf::ParamKind::Bin;
    if (binary ? back != (value & mask) : back != value) std::abort();
    if (zf::BufferSetupModel::parseSizeText(text) > 32768) std::abort();
    return 0;
}
