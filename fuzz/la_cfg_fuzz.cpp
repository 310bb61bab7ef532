// Any LA.CFG content must leave a usable catalogue: the built-in entries first, every entry in a
// group that exists, names and sizes within their limits, and each memory entry's dump image
// formed without overflow.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "config/settings.h"
#include "decoders/chip_catalogue.h"
#include "decoders/decoder_output.h"
#include "decoders/decoder_run.h"
#include "fuzz_check.h"

namespace {

using zf::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zf;
    // Built once per process from installBuiltInCatalogue alone. It is the reference that the
    // first kBuiltInEntryCount entries of every loaded catalogue must match by name and group.
    static ChipCatalogue builtIns = [] {
        ChipCatalogue c;
        installBuiltInCatalogue(c);
        return c;
    }();

    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ChipCatalogue c;
    std::string error, detail;
    // Only results 0 and 2 are accepted, and the error text must be set exactly when the result is
    // not 0; detail is not checked.
    const int result = loadChipCatalogueFrom(c, &in, error, &detail);
    check(result == 0 || result == 2);
    check(result == 0 ? error.empty() : !error.empty());
    check(c.entryCount() >= kBuiltInEntryCount && c.entryCount() <= kMaxEntryCount);
    check(c.groupCount() >= kBuiltInGroupCount && c.groupCount() <= kMaxGroupCount);
    for (std::uint32_t i = 0; i < kBuiltInEntryCount; ++i) {
        check(c.entries[i].name == builtIns.entries[i].name);
        check(c.entries[i].group == builtIns.entries[i].group);
    }

    // The group counts are summed in 64 bits. They must add up to entryCount only when the load
    // returned 0; after result 2 they may differ.
    std::uint64_t counted = 0;
    for (const ChipGroup& g : c.groups) {
        check(g.name.size() <= kChipNameChars);
        counted += g.count;
    }
    if (result == 0) check(counted == c.entryCount());
    for (std::uint32_t g = 0; g < c.groupCount(); ++g)
        for (const std::uint32_t i : groupEntryIndexes(c, g)) check(c.entries[i].group == g);

    for (std::uint32_t i = kBuiltInEntryCount; i < c.entryCount(); ++i) {
        const ChipEntry& e = c.entries[i];
        check(e.group < c.groupCount());
        check(!e.hasDecoder() && e.channels.empty() && e.params == ParamListId::None);
        check(e.name.size() <= kChipNameChars && e.scriptFile.size() <= kChipNameChars);
        check(e.size <= kMaxChipSize && e.dataWidth <= kMaxDataWidth);
        (void)selectTypeLine(e);

        // The dump image of a small entry: stores at, around and far beyond its end.
        if (e.size > 0 && e.size <= 4096) {
            DecoderRun run;
            run.dumpMode = true;
            run.size = e.size;
            run.dataWidth = e.dataWidth;
            DecoderOutput out(run);
            out.decoderResetOutput(1);
            // Addresses 0, the middle, the last, one past the end, then three far out. For size 10
            // the middle is 10/2 - 1 = 4; for size 1 it is 0, so the subtraction never wraps.
            for (const std::uint32_t a : {0u, e.size / 2 - (e.size > 1), e.size - 1, e.size,
                                          0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
                out.dumpStore(a, a, 'X');
            // Whatever was stored, the image keeps two bytes per location: size 10 gives 20.
            check(out.dumpImage().size() == 2u * e.size);
            (void)out.formatDump();
        }
    }

    SettingsRecord s{};
    // data[0] * 40 reaches up to 10200, often past the entry count, so syncChipSelection must
    // bring the index into range and set the group of that entry.
    s.chipIndex = size > 0 ? static_cast<std::uint32_t>(data[0]) * 40u : 0u;
    syncChipSelection(s, c);
    check(s.chipIndex < c.entryCount() && s.chipGroup == c.entries[s.chipIndex].group);
    return 0;
}
