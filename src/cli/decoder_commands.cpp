// chips and decode: the catalogue and the decoders without a window. decode prints exactly the
// text (or dump) the Log panel would receive, CRLF line ends included.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "base/path_utils.h"
#include "base/text_utils.h"
#include "cli/capture_input.h"
#include "cli/cli_session.h"
#include "cli/decoder_options.h"
#include "decoders/decoder_context.h"
#include "logic/event_export.h"
#include "platform/messages.h"

namespace zf::cli {

namespace {

// The catalogue loader's messages name the catalogue file the window reads; from the command
// line they concern the file given.
std::string aboutFile(std::string text, const std::string& file) {
    for (std::string_view name : {"LA.CFG", "RVK.CFG"})
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at))
            text.replace(at, name.size(), file), at += file.size();
    return text;
}

// Replaces the catalogue by one read from file (built-ins plus the file's entries). False, with
// the reason on stderr, when the file cannot be read or is not a sound catalogue.
bool useConfig(Workbench& wb, const std::string& file) {
    if (file.empty()) return true;
    char probe = 0;
    FileFault fault;
    if (readWholeFile(file, &probe, 1, nullptr, &fault) != 0) {
        printFileFault("Error open file:", file, fault);
        return false;
    }
    std::string error;
    std::string detail;
    const bool loaded = loadChipCatalogue(wb.decoders.catalogue, file, error, &detail) == 0;
    if (!loaded) {
        std::string text = aboutFile(detail, file);
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += aboutFile(error, file);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        std::fprintf(stderr, "%s\n", printableText(text, true).c_str());
    }
    syncChipSelection(wb.settings, wb.decoders.catalogue);
    return loaded;
}

int listChips(const GlobalOptions& options, const std::string& config) {
    CliSession session(options);
    if (!session.open()) return kExitError;
    Workbench& wb = session.workbench();
    if (!useConfig(wb, config)) return kExitError;
    const ChipCatalogue& cat = wb.decoders.catalogue;
    for (std::uint32_t i = 0; i < cat.entryCount(); ++i) {
        const ChipEntry& e = cat.entries[i];
        const std::string group = e.group < cat.groupCount() ? cat.groups[e.group].name : "";
        std::printf("%u\t%s\t%s\n", i, printableText(group).c_str(),
                    printableText(selectTypeLine(e)).c_str());
    }
    return kExitOk;
}

struct DecodeArgs {
    std::string file;
    std::string chip;
    std::uint32_t rate = 0;
    std::uint32_t from = 0;
    std::vector<std::string> params;
    std::vector<std::string> channels;
    std::string view;
    bool header = false;
    bool dump = false;
    std::string events;  // jsonl or csv: the events as records instead of the text
    std::string config;
    std::string out;
};

std::optional<std::uint32_t> findChip(const ChipCatalogue& cat, const std::string& chip) {
    for (std::uint32_t i = 0; i < cat.entryCount(); ++i)
        if (equalsNoCase(cat.entries[i].name, chip)) return i;
    if (auto n = parseNumber(chip); n && *n < cat.entryCount()) return n;
    return std::nullopt;
}

// The catalogue, the entry and the views of a decode, set on the Workbench from the options.
// Gives kExitOk, or the exit code of the first option that cannot be used.
int chooseDecoder(Workbench& wb, const DecodeArgs& a, std::uint32_t& chip,
                  std::optional<EventFormat>& eventFormat) {
    if (!useConfig(wb, a.config)) return kExitError;
    // Script entries of a catalogue file name scripts of the HPL folder beside it.
    if (!a.config.empty()) {
        std::string dir = a.config;
        stripLastComponent(dir);
        wb.hpl->scriptBase = dir == a.config ? std::string(".") : dir;
    }
    const auto found = findChip(wb.decoders.catalogue, a.chip);
    if (!found) {
        std::fprintf(stderr, "Unknown chip: %s (see zftool-cli chips)\n", a.chip.c_str());
        return kExitUsage;
    }
    chip = *found;
    if (!a.events.empty()) {
        eventFormat = parseEventFormat(a.events);
        if (!eventFormat || a.dump) {
            std::fprintf(stderr, "--events takes jsonl or csv, and not with --dump\n");
            return kExitUsage;
        }
        wb.decoders.recordEvents = true;
    }
    SettingsRecord& s = wb.settings;
    if (!applyView(s, a.view)) return kExitUsage;
    if (a.header) s.decoderShowHeader = 1;
    if (a.dump) s.decoderDumpView = 1;
    s.decoderAppend = 0;
    return kExitOk;
}

// The run's events as records of the chosen format.
std::string eventRecordsOfRun(Workbench& wb, DecoderEnv& env, std::uint32_t chip,
                              EventFormat format) {
    const SettingsRecord& s = wb.settings;
    const ChipEntry* entry = wb.decoders.catalogue.entry(chip);
    return formatEventRecords(
        DecodedRun(
            entry ? entry->name : std::string(),
            entry ? eventSourceKind(env.state.baseDecoder, entry->decoder) : DecoderKind::None,
            env.state.run.sampleRate, std::move(env.state.events), {},
            EventViews{s.viewHex != 0, s.viewDec != 0, s.viewAscii != 0, s.viewBin != 0}),
        format);
}

int decode(const GlobalOptions& options, const DecodeArgs& a) {
    if (outputIsAnInput(a.out, {a.file, a.config})) return kExitUsage;
    CliSession session(options);
    if (!session.open()) return kExitError;
    Workbench& wb = session.workbench();
    if (!a.out.empty() &&
        outputIsAnInput(a.out, {wb.paths.settingsFile, wb.paths.profileFile,
                                findDataFile(wb.paths.exeDir, "la.cfg").value_or("")}))
        return kExitUsage;
    std::uint32_t chip = 0;
    std::optional<EventFormat> eventFormat;
    if (const int rc = chooseDecoder(wb, a, chip, eventFormat); rc != kExitOk) return rc;
    if (const int rc = loadDecoderInput(wb, a.file, a.rate); rc != kExitOk) return rc;

    wb.settings.chipIndex = chip;
    syncChipSelection(wb.settings, wb.decoders.catalogue);
    DecoderEnv env = decoderEnv(wb);
    prepareDecoder(env);
    for (const std::string& p : a.params)
        if (!applyParam(configurationParams(wb.decoders.catalogue, chip), p)) return kExitUsage;
    for (const std::string& ch : a.channels)
        if (!applyChannel(wb.decoders.channelTable, ch)) return kExitUsage;

    env.state.run.runStart = a.from;
    // The text is the Log panel's, byte for byte, for a file or a pipe; a terminal gets it with
    // control characters replaced, so nothing in a capture or a script can drive the terminal.
    // It goes out in whole lines while the decoder runs: a long capture's text never sits in
    // memory whole (an output file is written at the end, whole or not at all).
    const bool terminal = a.out.empty() && ::isatty(STDOUT_FILENO) == 1;
    std::string fileText;
    auto emit = [&](std::string_view chunk) {
        if (!a.out.empty()) {
            fileText.append(chunk);
        } else if (terminal) {
            const std::string shown = printableText(chunk, true);
            std::fwrite(shown.data(), 1, shown.size(), stdout);
        } else {
            std::fwrite(chunk.data(), 1, chunk.size(), stdout);
        }
    };
    // With --events the records are printed instead of the text, once the run is over.
    if (!eventFormat) env.state.output.sink = emit;
    std::string text;
    const int ran = runDecoderFrame(env, text, commandScriptMode(env.state.script), 1);
    env.state.output.sink = nullptr;  // it writes to this function's text and stream
    if (ran != 0) {
        std::fprintf(
            stderr, "%s\n",
            wb.lastErrorText().empty() ? "The decoder is not ready" : wb.lastErrorText().c_str());
        return kExitError;
    }
    // An entry without a routine decoded nothing: that is a failure, not an empty result.
    if (env.state.decoderMissing) {
        const ChipEntry* entry = wb.decoders.catalogue.entry(chip);
        std::fprintf(stderr, "%s: decoder not available\n", entry ? entry->name.c_str() : "?");
        return kExitError;
    }
    // A script ended by an error: what it wrote before is kept, the error is reported.
    const int done = env.state.scriptResult == 0 ? kExitOk : kExitError;
    if (done != kExitOk)
        std::fprintf(stderr, "%s\n", printableText(env.state.scriptError, true).c_str());
    if (eventFormat) text = eventRecordsOfRun(wb, env, chip, *eventFormat);
    emit(text);
    if (!a.out.empty())
        return writeWholeFile(wb.platform, a.out, fileText.data(), fileText.size()) == 0
                   ? done
                   : kExitError;
    return done;
}

}  // namespace

void addDecoderCommands(CLI::App& app, const GlobalOptions& options, Action& action) {
    auto config = std::make_shared<std::string>();
    CLI::App* chips =
        app.add_subcommand("chips", "List the decoder catalogue: index, group, entry");
    chips->add_option("--config", *config, "Catalogue file to use instead of la.cfg");
    chips->callback([&options, &action, config] {
        action = [&options, config] { return listChips(options, *config); };
    });

    auto a = std::make_shared<DecodeArgs>();
    CLI::App* dec = app.add_subcommand("decode", "Decode a capture as the Log panel would show it");
    dec->add_option("FILE", a->file, "Capture (.rvd .raw .txt .vcd .csv)")->required();
    dec->add_option("--chip", a->chip, "Catalogue entry: name or index")->required();
    dec->add_option("--rate", a->rate, "Sample rate in Hz (raw, VCD, CSV; overrides a stored one)")
        ->check(CLI::Range(1u, 0xFFFFFFFFu));
    dec->add_option("--from", a->from, "Start position (Run from point)");
    dec->add_option("--param", a->params, "NAME=VALUE: a number (or 0x hex) or a list option text");
    dec->add_option("--channel", a->channels, "SIGNAL=Cn: the input a decoder signal is read from");
    dec->add_option("--view", a->view, "Data views: any of hex,dec,ascii,bin");
    dec->add_flag("--header", a->header, "Show Header");
    dec->add_flag("--dump", a->dump, "Dump View (memory chips)");
    dec->add_option("--events", a->events,
                    "jsonl or csv: one record per decoded event instead of the text");
    dec->add_option("--config", a->config, "Catalogue file to use instead of la.cfg");
    dec->add_option("-o,--output", a->out, "Write the text to this file instead of stdout");
    dec->callback(
        [&options, &action, a] { action = [&options, a] { return decode(options, *a); }; });
}

}  // namespace zf::cli
