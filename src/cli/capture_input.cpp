#include "cli/capture_input.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

#include "base/file_utils.h"
#include "base/path_utils.h"
#include "base/text_utils.h"
#include "capture/capture_file.h"
#include "capture/interchange.h"
#include "cli/cli_session.h"
#include "platform/messages.h"

namespace zf::cli {

namespace {

constexpr std::size_t kMaxTextCapture = 256u * 1024 * 1024;

bool readText(const std::string& path, std::string& text) {
    // Sized from the file, not from the limit: filling a 256 MiB buffer for every small VCD cost
    // more than the import. A file that grows meanwhile is read up to the size seen here.
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    if (!found || !S_ISREG(st.st_mode)) {
        FileFault fault;
        fault.error = !found ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        fault.reason =
            found && !S_ISDIR(st.st_mode) ? "not a regular file" : systemReason(fault.error);
        printFileFault("Error open file:", path, fault);
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxTextCapture) {
        std::fprintf(stderr, "%s: file too large\n", printableText(path).c_str());
        return false;
    }
    text.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    FileFault fault;
    if (readWholeFile(path, text.data(), text.size(), &got, &fault) != 0) {
        printFileFault("Error open file:", path, fault);
        return false;
    }
    text.resize(got);
    return true;
}

}  // namespace

FileType typeOf(const std::string& path) {
    std::string ext = extensionOf(path);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "rvd") return FileType::Rvd;
    if (ext == "rva") return FileType::Rva;
    if (ext == "raw") return FileType::Raw;
    if (ext == "txt") return FileType::Txt;
    if (ext == "vcd") return FileType::Vcd;
    if (ext == "csv") return FileType::Csv;
    return FileType::Unknown;
}

const char* typeName(FileType t) {
    switch (t) {
        case FileType::Rvd: return "rvd";
        case FileType::Rva: return "rva";
        case FileType::Raw: return "raw";
        case FileType::Txt: return "txt";
        case FileType::Vcd: return "vcd";
        case FileType::Csv: return "csv";
        case FileType::Unknown: break;
    }
    return "unknown";
}

// Loads any supported file into the logic buffer, or the scope buffer when toScope is set.
// rateOption (0 = none) gives the rate of files that carry none, and overrides a stored one.
int loadCaptureInput(Workbench& wb, const std::string& path, std::uint32_t rateOption, bool toScope,
                     LoadedCapture& out) {
    const FileType type = typeOf(path);
    out.buffer = toScope ? &wb.scopeBuffer : &wb.logicBuffer;
    out.rate = rateOption ? rateOption
                          : static_cast<std::uint32_t>(toScope ? wb.settings.scopeRate
                                                               : wb.settings.logicRate);
    if (type == FileType::Vcd || type == FileType::Csv) {
        std::string text;
        if (!readText(path, text)) return kExitError;
        // A dump carries its own rate in its time stamps; --rate overrides it.
        const InterchangeResult r =
            type == FileType::Vcd
                ? importVcd(text, rateOption, kCliMaxSamples, *out.buffer, wb.channels)
                : importCsv(text, out.rate, kCliMaxSamples, *out.buffer, wb.channels);
        if (!r.ok) {
            std::fprintf(stderr, "%s: %s\n", printableText(path).c_str(),
                         printableText(r.error, true).c_str());
            return kExitError;
        }
        if (type == FileType::Vcd) out.rate = r.rate;
        if (r.truncated) {
            // Nothing is decoded or converted from part of a file as if it were the whole.
            std::fprintf(stderr, "%s: longer than %u samples at %u Hz; not read\n",
                         printableText(path).c_str(), kCliMaxSamples, out.rate);
            return kExitError;
        }
        out.channels = r.channelCount;
        return kExitOk;
    }
    if (type == FileType::Unknown) {
        std::fprintf(stderr, "%s: unknown capture type (rvd, rva, raw, txt, vcd or csv)\n",
                     printableText(path).c_str());
        return kExitUsage;
    }
    CaptureHeader header{};
    CaptureFormat loadedAs = CaptureFormat::Raw;
    const CaptureKind kind = type == FileType::Rva ? CaptureKind::Scope : CaptureKind::Logic;
    if (loadCapture(wb, kind, path, *out.buffer, header, kCliMaxSamples, &loadedAs) != 0)
        return kExitError;
    out.buffer->recordLength = std::min<std::uint32_t>(header.recordLength, out.buffer->capacity);
    out.buffer->extendLast(out.buffer->recordLength);
    if (loadedAs == CaptureFormat::Native) {
        out.channels = header.channels ? header.channels : 1;
        out.mode = header.mode;
        if (!rateOption) out.rate = header.rate;
    }
    return kExitOk;
}

}  // namespace zf::cli

namespace zf::cli {

bool requireRate(const std::string& path, const LoadedCapture& capture) {
    if (capture.rate != 0) return true;
    std::fprintf(stderr, "%s: the file gives the sample rate 0; give one with --rate\n",
                 printableText(path).c_str());
    return false;
}

bool outputIsAnInput(const std::string& out, std::initializer_list<std::string> inputs) {
    for (const std::string& in : inputs) {
        if (in.empty() || out.empty()) continue;
        if (in == out || sameFile(in, out)) {
            std::fprintf(stderr, "%s: the output is one of the inputs (%s); nothing written\n",
                         printableText(out).c_str(), printableText(in).c_str());
            return true;
        }
    }
    return false;
}

void printFileFault(const char* text, const std::string& path, const FileFault& fault) {
    std::fprintf(stderr, "%s\n", printableText(fileFaultText(text, path, fault), true).c_str());
}

int saveCaptureOutput(Workbench& wb, const std::string& path, const SampleBuffer& buffer,
                      std::uint32_t channels, std::uint32_t rate) {
    const FileType type = typeOf(path);
    if (type == FileType::Unknown) {
        std::fprintf(stderr, "%s: unknown capture type (rvd, rva, raw, txt, vcd or csv)\n",
                     printableText(path).c_str());
        return kExitUsage;
    }
    if (type == FileType::Vcd || type == FileType::Csv) {
        const std::string text = type == FileType::Vcd
                                     ? exportVcd(buffer, wb.channels, channels, rate)
                                     : exportCsv(buffer, wb.channels, channels, rate);
        return writeWholeFile(wb.platform, path, text.data(), text.size()) == 0 ? kExitOk
                                                                                : kExitError;
    }
    const CaptureKind kind = type == FileType::Rva ? CaptureKind::Scope : CaptureKind::Logic;
    const CaptureFormat format =
        type == FileType::Rvd || type == FileType::Rva ? CaptureFormat::Native : CaptureFormat::Raw;
    return saveCapture(wb, kind, path, format) == 0 ? kExitOk : kExitError;
}

}  // namespace zf::cli
