// Text typed into the command line's options: --param, --channel and --view of decode, --usb-id,
// and the fault names of $ZFTOOL_SIM_FAULTS. Accepted text leaves values in range.
// Input: one byte picks the option (and for --param/--channel the catalogue entry), the rest is
// the text.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/decoder_options.h"
#include "config/settings.h"
#include "decoders/chip_catalogue.h"
#include "decoders/decoder_run.h"
#include "device/libusb_transport.h"
#include "device/sim/sim_faults.h"

namespace {

zf::ChipCatalogue& catalogue() {
    static zf::ChipCatalogue c = [] {
        zf::ChipCatalogue cat;
        zf::installBuiltInCatalogue(cat);
        return cat;
    }();
    return c;
}

// The options complain on stderr. Only the call itself is silenced: libFuzzer's statistics and
// reports, and those of the checks below, must still reach the log. (A crash inside the call keeps
// its input in the findings; the corpus replay test shows its report.)
template <class F>
auto quietly(F&& call) {
    std::fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 2);
        close(null);
    }
    auto result = call();
    std::fflush(stderr);
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    zf::ChipCatalogue& cat = catalogue();
    const std::uint32_t entry = (data[0] >> 3) % cat.entryCount();
    switch (data[0] & 7) {
    case 0: {
        auto params = zf::configurationParams(cat, entry);
        std::vector<std::uint32_t> before;
        for (const auto& p : params) before.push_back(p.value);
        const bool ok = quietly([&] { return zf::cli::applyParam(params, text); });
        std::size_t changed = 0;
        for (std::size_t i = 0; i < params.size(); ++i) changed += params[i].value != before[i];
        if (!ok && changed != 0) std::abort();  // a refused value changes nothing
        for (std::size_t i = 0; i < params.size(); ++i) params[i].value = before[i];
        break;
    }
    case 1: {
        zf::ChannelTable table;
        const auto& signals = cat.entries[entry].channels;
        for (std::size_t k = 0; k < signals.size() && k < zf::kChannelTableSize; ++k)
            table[k] = {signals[k].name, signals[k].channel, 0};
        const zf::ChannelTable before = table;
        const bool ok = quietly([&] { return zf::cli::applyChannel(table, text); });
        for (std::size_t k = 0; k < table.used(); ++k) {
            if (!ok && table[k].channel != before[k].channel) std::abort();
            if (ok && table[k].channel != before[k].channel &&
                (table[k].channel < 0 || table[k].channel > 7))
                std::abort();
        }
        break;
    }
    case 2: {
        zf::SettingsRecord s{};
        const bool ok = quietly([&] { return zf::cli::applyView(s, text); });
        if (ok && !text.empty() && s.viewHex + s.viewDec + s.viewAscii + s.viewBin == 0) std::abort();
        break;
    }
    case 3: {
        if (const auto ids = zf::parseUsbIdPair(text)) {
            char again[16];
            std::snprintf(again, sizeof again, "%04x:%04x", ids->vid, ids->pid);
            const auto back = zf::parseUsbIdPair(again);
            if (!back || back->vid != ids->vid || back->pid != ids->pid) std::abort();
        }
        break;
    }
    default: {
        std::string error;
        const auto plan = zf::parseSimFaults(text, &error);
        if (plan.has_value() != error.empty()) std::abort();  // refused always says why
        if (plan && plan->refusedBlock > 0xFFFF) std::abort();
        break;
    }
    }
    return 0;
}
