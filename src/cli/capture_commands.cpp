// info and convert: capture files of every kind we read and write, by extension.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "base/file_utils.h"
#include "base/path_utils.h"
#include "base/text_utils.h"
#include "capture/interchange.h"
#include "cli/capture_input.h"
#include "cli/cli_session.h"
#include "session/capture_documents.h"

namespace zf::cli {

namespace {

std::uint32_t remarkCount(const SampleBuffer& b) {
    std::uint32_t n = 0;
    const std::uint32_t end = b.remarksEnd();
    for (std::uint32_t p = 0; p < end; ++p)
        if (b.remarkData()[p] != 0 && (p == 0 || b.remarkData()[p - 1] == 0)) ++n;
    return n;
}

int showInfo(const GlobalOptions& options, const std::string& path, std::uint32_t rate) {
    CliSession session(options);
    if (!session.open()) return kExitError;
    Workbench& wb = session.workbench();
    wb.settings.showRemarks = 1;  // keep remarks so they can be counted
    wb.settingsChanged();
    LoadedCapture c;
    if (const int rc = loadCaptureInput(wb, path, rate, false, c); rc != kExitOk) return rc;
    std::printf("format: %s\n", fileTypeName(fileTypeOf(path)));
    std::printf("rate: %u\n", c.rate);
    std::printf("channels: %u\n", c.channels);
    std::printf("length: %u\n", c.buffer->recordLength());
    // Only a file with remarks is searched for them: the search reads the whole remark area.
    std::printf("remarks: %u\n", c.remarks ? remarkCount(*c.buffer) : 0u);
    std::string names;
    for (std::uint32_t i = 0; i < c.channels && i < kChannelCount; ++i)
        names += (i ? "," : "") + printableText(wb.channels[i].name);
    std::printf("names: %s\n", names.c_str());
    return kExitOk;
}

int convert(const GlobalOptions& options, const std::string& in, const std::string& out,
            std::uint32_t rate, std::uint32_t channels) {
    const CaptureFileType outType = fileTypeOf(out);
    if (outType == CaptureFileType::Unknown) {
        std::fprintf(stderr, "%s: unknown capture type (rvd, rva, raw, txt, vcd or csv)\n",
                     out.c_str());
        return kExitUsage;
    }
    if (outputIsAnInput(out, {in})) return kExitUsage;
    CliSession session(options);
    if (!session.open()) return kExitError;
    Workbench& wb = session.workbench();
    wb.settings.showRemarks = 1;  // remarks travel from native file to native file
    wb.settingsChanged();
    const bool scope = outType == CaptureFileType::Rva;
    LoadedCapture c;
    if (const int rc = loadCaptureInput(wb, in, rate, scope, c); rc != kExitOk) return rc;
    if (!requireRate(in, c)) return kExitError;
    // Without remarks in the input there are none to write, and looking for them would read the
    // whole remark area.
    if (!c.remarks) c.buffer->setKeepRemarks(false);

    // What the writers read; none of it is saved to the settings file.
    const std::uint32_t count = channels ? channels : c.channels;
    wb.settings.channelCount = count;
    wb.settings.captureMode = c.mode;
    (scope ? wb.settings.scopeRate : wb.settings.logicRate) = c.rate;

    return saveCaptureOutput(wb, out, *c.buffer, count, c.rate);
}

struct CaptureArgs {
    std::string in, out;
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
};

}  // namespace

void addCaptureCommands(CLI::App& app, const GlobalOptions& options, Action& action) {
    auto args = std::make_shared<CaptureArgs>();
    CLI::App* info = app.add_subcommand("info", "Describe a capture file");
    info->add_option("FILE", args->in, "Capture file")->required();
    info->add_option("--rate", args->rate, "Sample rate in Hz of a raw, VCD or CSV file")
        ->check(CLI::Range(1u, 0xFFFFFFFFu));
    info->callback([&options, &action, args] {
        action = [&options, args] { return showInfo(options, args->in, args->rate); };
    });

    CLI::App* conv = app.add_subcommand("convert", "Convert between .rvd .rva .raw .txt .vcd .csv");
    conv->add_option("IN", args->in, "Input capture")->required();
    conv->add_option("OUT", args->out, "Output capture; its extension picks the format")
        ->required();
    conv->add_option("--rate", args->rate, "Sample rate in Hz (raw, VCD and CSV input; overrides)")
        ->check(CLI::Range(1u, 0xFFFFFFFFu));
    conv->add_option("--channels", args->channels, "Channels to write (1..8)")
        ->check(CLI::Range(1u, 8u));
    conv->callback([&options, &action, args] {
        action = [&options, args] {
            return convert(options, args->in, args->out, args->rate, args->channels);
        };
    });
}

}  // namespace zf::cli
