#include "cli/capture_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>

#include "base/file_utils.h"
#include "base/path_utils.h"
#include "base/text_utils.h"
#include "capture/capture_file.h"
#include "capture/interchange.h"
#include "cli/cli_session.h"
#include "platform/messages.h"
#include "session/capture_documents.h"

namespace zf::cli {

namespace {

// The text of a VCD or CSV file, mapped; none (message on stderr) when it cannot be had.
std::optional<FileView> viewText(const std::string& path) {
    // Only regular files: a pipe would keep the command waiting for a writer.
    FileView file = viewFileBytes(path, kMaxCaptureTextBytes, {.regularOnly = true});
    if (file.status == FileReadStatus::TooLarge) {
        std::fprintf(stderr, "%s: file too large\n", printableText(path).c_str());
        return std::nullopt;
    }
    if (file.status != FileReadStatus::Ok) {
        printFileFault("Error open file:", path, file.fault);
        return std::nullopt;
    }
    return file;
}

}  // namespace

// Loads any supported file into the logic buffer, or the scope buffer when toScope is set.
// rateOption (0 = none) gives the rate of files that carry none, and overrides a stored one.
int loadCaptureInput(Workbench& wb, const std::string& path, std::uint32_t rateOption, bool toScope,
                     LoadedCapture& out) {
    const CaptureFileType type = fileTypeOf(path);
    out.buffer = toScope ? &wb.scopeBuffer : &wb.logicBuffer;
    out.rate = rateOption ? rateOption
                          : static_cast<std::uint32_t>(toScope ? wb.settings.scopeRate
                                                               : wb.settings.logicRate);
    if (type == CaptureFileType::Vcd || type == CaptureFileType::Csv) {
        const auto file = viewText(path);
        if (!file) return kExitError;
        const std::string_view text(reinterpret_cast<const char*>(file->bytes().data()),
                                    file->bytes().size());
        // A dump carries its own rate in its time stamps; --rate overrides it. The samples go
        // straight into the buffer; nothing is decoded or converted from part of a file as if it
        // were the whole.
        // Each pass lets the pages it has read through go: the text never sits in memory whole.
        const TextDone done = [&](std::string_view part) {
            file->release({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
        };
        const InterchangeResult r =
            importExchange(formatForName(path), text, rateOption, out.rate, kCliMaxSamples,
                           *out.buffer, wb.channels, LongerText::Refuse, done);
        if (file->damaged()) {
            // Another program shortened the file while it was read.
            printFileFault("Error read file", path, {EIO, "the file changed while it was read"});
            return kExitError;
        }
        if (type == CaptureFileType::Vcd && r.truncated) out.rate = r.rate;
        if (r.truncated) {
            std::fprintf(stderr, "%s: longer than %u samples at %u Hz; not read\n",
                         printableText(path).c_str(), kCliMaxSamples, out.rate);
            return kExitError;
        }
        if (!r.ok) {
            reportBufferResult(wb.platform, r.buffer);
            std::fprintf(stderr, "%s: %s\n", printableText(path).c_str(),
                         printableText(r.error, true).c_str());
            return kExitError;
        }
        if (type == CaptureFileType::Vcd) out.rate = r.rate;
        out.channels = r.channelCount;
        return kExitOk;
    }
    if (type == CaptureFileType::Unknown) {
        std::fprintf(stderr, "%s: unknown capture type (rvd, rva, raw, txt, vcd or csv)\n",
                     printableText(path).c_str());
        return kExitUsage;
    }
    CaptureHeader header{};
    CaptureFormat loadedAs = CaptureFormat::Raw;
    const CaptureKind kind = type == CaptureFileType::Rva ? CaptureKind::Scope : CaptureKind::Logic;
    const int loaded = loadCapture(wb, kind, path, *out.buffer, header, kCliMaxSamples, &loadedAs,
                                   LongerFiles::Refuse);
    if (loaded == 2) {
        // Nothing is decoded or converted from part of a file as if it were the whole.
        std::fprintf(stderr, "%s: longer than %u samples; not read\n", printableText(path).c_str(),
                     kCliMaxSamples);
        return kExitError;
    }
    if (loaded != 0) return kExitError;
    out.buffer->setRecordLength(header.recordLength);
    out.buffer->extendLast(out.buffer->recordLength());
    if (loadedAs == CaptureFormat::Native) {
        out.channels = header.channels ? header.channels : 1;
        out.mode = header.mode;
        out.remarks = header.remarkBytes > 0;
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
    const CaptureFileType type = fileTypeOf(path);
    if (type == CaptureFileType::Unknown) {
        std::fprintf(stderr, "%s: unknown capture type (rvd, rva, raw, txt, vcd or csv)\n",
                     printableText(path).c_str());
        return kExitUsage;
    }
    if (type == CaptureFileType::Vcd || type == CaptureFileType::Csv) {
        const std::string text =
            exportExchange(formatForName(path), buffer, wb.channels, channels, rate);
        return writeWholeFile(wb.platform, path, text.data(), text.size()) == 0 ? kExitOk
                                                                                : kExitError;
    }
    const CaptureKind kind = type == CaptureFileType::Rva ? CaptureKind::Scope : CaptureKind::Logic;
    const CaptureFormat format = type == CaptureFileType::Rvd || type == CaptureFileType::Rva
                                     ? CaptureFormat::Native
                                     : CaptureFormat::Raw;
    return saveCapture(wb, kind, path, format) == 0 ? kExitOk : kExitError;
}

int loadDecoderInput(Workbench& wb, const std::string& path, std::uint32_t rateOption) {
    LoadedCapture c;
    if (const int rc = loadCaptureInput(wb, path, rateOption, false, c); rc != kExitOk) return rc;
    if (!requireRate(path, c)) return kExitError;
    SettingsRecord& s = wb.settings;
    s.logicRate = c.rate;
    s.channelCount = std::clamp<std::uint32_t>(c.channels, 1, 8);
    s.bufferSize = std::max<std::uint32_t>(s.bufferSize, wb.logicBuffer.recordLength());
    // Only the text is printed: decoders' remarks would be written over the whole capture (as
    // long as the capture itself) for nothing.
    wb.logicBuffer.setDropRemarks(true);
    return kExitOk;
}

}  // namespace zf::cli
