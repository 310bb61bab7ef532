#include "session/capture_documents.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/file_utils.h"
#include "base/path_utils.h"
#include "capture/interchange.h"
#include "capture/sample_buffer.h"
#include "session/workbench.h"

namespace zf {

namespace {

// "*" and not "*.*" for all files: on Linux many files have no extension.
constexpr std::string_view kLogicOpenFilter =
    "All Supported Files|*.rvd;*.raw;*.txt;*.vcd;*.csv|RVK data Files|*.rvd|RAW data Files|*.raw|"
    "Text Files|*.txt|Value Change Dump Files|*.vcd|CSV Files|*.csv|All Files|*||";
constexpr std::string_view kScopeOpenFilter =
    "All Supported Files|*.rva;*.raw;*.txt|Scope Files|*.rva|All Files|*||";
constexpr std::string_view kLogicSaveFilter =
    "RVK data Files|*.rvd|RAW data Files|*.raw|Text Files|*.txt|Value Change Dump Files|*.vcd|"
    "CSV Files|*.csv|All Files|*||";
constexpr std::string_view kScopeSaveFilter =
    "Scope Files|*.rva|RAW data Files|*.raw|Text Files|*.txt|All Files|*||";
constexpr std::string_view kExchangeFilter = "Value Change Dump Files|*.vcd|CSV Files|*.csv||";
constexpr std::string_view kImportFilter =
    "All Supported Files|*.vcd;*.csv|Value Change Dump Files|*.vcd|CSV Files|*.csv|All Files|*||";

SampleBuffer& bufferOf(Workbench& wb, CaptureKind kind) {
    return kind == CaptureKind::Logic ? wb.logicBuffer : wb.scopeBuffer;
}

CaptureHeader& headerOf(Workbench& wb, CaptureKind kind) {
    return kind == CaptureKind::Logic ? wb.files.logicHeader : wb.files.scopeHeader;
}

std::string& currentNameOf(Workbench& wb, CaptureKind kind) {
    return kind == CaptureKind::Logic ? wb.files.logicFileName : wb.files.scopeFileName;
}

std::string& documentOf(Workbench& wb, CaptureKind kind) {
    return kind == CaptureKind::Logic ? wb.files.logicDocument : wb.files.scopeDocument;
}

LeU32& rateOf(Workbench& wb, CaptureKind kind) {
    return kind == CaptureKind::Logic ? wb.settings.logicRate : wb.settings.scopeRate;
}

void show(Workbench& wb, std::string_view text, MsgIcon icon) {
    wb.platform.messageBox(text, kAppCaption, MsgButtons::Ok, icon);
}

// The path made absolute, for the remembered directory and the recent-file list.
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

std::string directoryOf(const std::string& path) {
    std::string dir = absolutePath(path);
    const std::string whole = dir;
    stripLastComponent(dir);
    if (dir == whole) return {};
    return dir.empty() ? "/" : dir;
}

void readError(Workbench& wb) { show(wb, "Error read file", MsgIcon::None); }

// Shows what stopped a load; AskLonger is answered by the caller.
void showReadError(Workbench& wb, CaptureReadError error) {
    switch (error) {
        case CaptureReadError::HeaderSize: show(wb, "Header size error!", MsgIcon::Error); break;
        case CaptureReadError::UnsupportedVersion:
            show(wb, "Unsupported file version", MsgIcon::Error);
            break;
        case CaptureReadError::TooManyChannels:
            show(wb, "Too many channels unsupported!", MsgIcon::Error);
            break;
        case CaptureReadError::Read: readError(wb); break;
        case CaptureReadError::None:
        case CaptureReadError::AskLonger: break;
    }
}

bool askLoadLonger(Workbench& wb) {
    return wb.platform.messageBox("File too large,continue?", kAppCaption, MsgButtons::OkCancel,
                                  MsgIcon::None) == MsgResult::Ok;
}

// What every load checks first: that the file could be opened and read (false, the message
// shown, when not). The description is cleared once the file is open.
template <typename File>
bool checkLoadRead(Workbench& wb, const std::string& path, const File& file) {
    if (file.status == FileReadStatus::CannotOpen) {
        show(wb, fileFaultText("Error open file:", path, file.fault), MsgIcon::Error);
        return false;
    }
    wb.files.description.clear();
    if (file.status != FileReadStatus::Ok) {
        if (file.fault.reason.empty())
            readError(wb);
        else
            show(wb, fileFaultText("Error read file", path, file.fault), MsgIcon::None);
        return false;
    }
    return true;
}

std::optional<FileBytes> readForLoad(Workbench& wb, const std::string& path, std::size_t limit) {
    FileBytes file = readFileBytes(path, limit);
    if (!checkLoadRead(wb, path, file)) return std::nullopt;
    return file;
}

// A value change dump or CSV file, resampled onto the kind's rate. The text is imported into a
// buffer of its own first, so a refused file or a "no" to the length question changes nothing.
int loadExchange(Workbench& wb, CaptureKind kind, const std::string& path, CaptureFormat format,
                 SampleBuffer& buffer, CaptureHeader& header, std::uint32_t maxSamples,
                 bool clearFirst) {
    const auto file = readForLoad(wb, path, kMaxCaptureTextBytes);
    if (!file) return 1;
    if (file->fileSize > file->bytes.size()) {  // longer than a text is read
        readError(wb);
        return 1;
    }
    const std::string_view text(reinterpret_cast<const char*>(file->bytes.data()),
                                file->bytes.size());
    SampleBuffer image;
    ChannelDescriptors names = wb.channels;
    // A dump carries its rate in its time stamps (rate 0 asks for it, as the command line
    // does); a CSV file is sampled at the kind's rate.
    const InterchangeResult r =
        importExchange(format, text, 0, rateOf(wb, kind), maxSamples, image, names);
    const std::uint32_t rate =
        format == CaptureFormat::Vcd ? r.rate : std::uint32_t{rateOf(wb, kind)};
    if (!r.ok) {
        reportBufferResult(wb.platform, r.buffer);
        show(wb, fileNameOf(path) + ": " + r.error, MsgIcon::Error);
        return 1;
    }
    if (r.truncated && !askLoadLonger(wb)) return 1;
    if (clearFirst && buffer.hasStorage()) buffer.clearAll();
    const InterchangeResult stored = interchange_detail::commitImage(
        std::span<const std::uint8_t>(image.sampleData(), r.length), buffer);
    if (!stored.ok) {
        reportBufferResult(wb.platform, stored.buffer);
        show(wb, stored.error, MsgIcon::Error);
        return 1;
    }
    for (std::size_t ch = 0; ch < r.channelCount && ch < kChannelCount; ++ch)
        wb.channels[ch] = names[ch];
    header.recordLength = r.length;
    header.channels = static_cast<std::uint8_t>(r.channelCount);
    header.channelMask = 255;
    header.packWidth = 0;
    header.rate = rate;
    return 0;
}

int loadInto(Workbench& wb, CaptureKind kind, const std::string& path, SampleBuffer& buffer,
             CaptureHeader& header, std::uint32_t maxSamples, CaptureFormat* loadedAs,
             bool clearFirst, LongerFiles longer = LongerFiles::Ask) {
    if (const CaptureFormat f = formatForName(path, kind); isExchange(f)) {
        if (loadExchange(wb, kind, path, f, buffer, header, maxSamples, clearFirst) != 0) return 1;
        if (loadedAs) *loadedAs = f;
        return 0;
    }
    // Regular files are mapped: only the samples taken are read, and into place.
    const FileView file = viewFileBytes(path, kMaxCaptureFileBytes);
    if (!checkLoadRead(wb, path, file)) return 1;

    CaptureContents parsed;
    parsed.header = header;
    parsed.header.rate = rateOf(wb, kind);
    const bool native = readsAsNative(kind, path, file.bytes());
    auto parse = [&](bool takeLonger) {
        return native
                   ? parseNativeCapture(kind, file.bytes(), file.fileSize, maxSamples, takeLonger,
                                        parsed)
                   : parseRawCapture(file.bytes(), file.fileSize, maxSamples, takeLonger, parsed);
    };
    CaptureReadError result = parse(false);
    if (parsed.wrongDataType) show(wb, "Unknown data type", MsgIcon::Warning);
    if (result == CaptureReadError::AskLonger) {
        if (longer == LongerFiles::Refuse) return 2;
        if (!askLoadLonger(wb)) return 1;
        result = parse(true);
    }
    // A file shortened by another program while it was read reads as zeros past its new end.
    if (file.damaged()) result = CaptureReadError::Read;
    if (result != CaptureReadError::None) {
        showReadError(wb, result);
        return 1;
    }
    if (!storeCapture(parsed, buffer, clearFirst, wb.channels, wb.files.description, &file)) {
        reportBufferResult(wb.platform, BufferResult::OutOfMemory);
        wb.files.description.clear();
        return 1;
    }
    if (file.damaged()) {
        // Part of the buffer now holds zeros where the file's samples should be. A capture that
        // was being replaced is gone: the buffer is left empty and no longer belongs to a file,
        // so that nothing saves it over one.
        if (clearFirst) {
            buffer.clearAll();
            buffer.setRecordLength(0);
            documentOf(wb, kind).clear();
            currentNameOf(wb, kind).clear();
        }
        wb.files.description.clear();
        readError(wb);
        return 1;
    }
    header = parsed.header;
    if (loadedAs) *loadedAs = parsed.format;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int saveCapture(Workbench& wb, CaptureKind kind, const std::string& path, CaptureFormat format) {
    FileFault fault;
    if (!checkWritable(path, WriteMode::Normal, &fault)) {
        show(wb, fileFaultText("Error open file", path, fault), MsgIcon::Error);
        return 1;
    }
    if (isExchange(format)) {
        const std::uint32_t channels =
            std::clamp<std::uint32_t>(wb.settings.channelCount, 1, kChannelCount);
        const std::string text =
            exportExchange(format, bufferOf(wb, kind), wb.channels, channels, rateOf(wb, kind));
        if (!writeFileAtomic(path, text.data(), text.size(), WriteMode::Normal, &fault)) {
            show(wb, fileFaultText("Error write file", path, fault), MsgIcon::None);
            return 1;
        }
        return 0;
    }
    CaptureFileInfo info;
    info.channelCount = wb.settings.channelCount;
    info.captureMode = wb.settings.captureMode;
    info.rate = rateOf(wb, kind);
    info.description = wb.files.description;
    info.channels = &wb.channels;
    // The samples are written from the buffer itself: a long capture is never copied whole.
    CaptureImageParts image;
    if (!buildCaptureParts(bufferOf(wb, kind), kind, format, info, headerOf(wb, kind), image)) {
        show(wb, fileFaultText("Error write file", path, {ENOMEM, systemReason(ENOMEM)}),
             MsgIcon::None);
        return 1;
    }
    const WritePart parts[] = {{image.head.data(), image.head.size()},
                               {image.samples.data(), image.samples.size()},
                               {image.tail.data(), image.tail.size()}};
    if (!writeFileAtomic(path, parts, WriteMode::Normal, &fault)) {
        show(wb, fileFaultText("Error write file", path, fault), MsgIcon::None);
        return 1;
    }
    return 0;
}

int loadCapture(Workbench& wb, CaptureKind kind, const std::string& path, SampleBuffer& buffer,
                CaptureHeader& header, std::uint32_t maxSamples, CaptureFormat* loadedAs,
                LongerFiles longer) {
    return loadInto(wb, kind, path, buffer, header, maxSamples, loadedAs, false, longer);
}
int openCaptureFile(Workbench& wb, CaptureKind kind, const std::string& path) {
    SampleBuffer& buffer = bufferOf(wb, kind);
    CaptureHeader& header = headerOf(wb, kind);
    CaptureFormat loadedAs = CaptureFormat::Raw;
    // The buffer is cleared only once the file has proved sound: a failed open keeps the
    // capture the user had.
    const std::uint32_t maxSamples =
        kind == CaptureKind::Logic ? kOpenMaxSamples : kLoadSamplesWithoutAsking;
    if (loadInto(wb, kind, path, buffer, header, maxSamples, &loadedAs, true) != 0) return 1;
    buffer.setRecordLength(header.recordLength);
    buffer.extendLast(buffer.recordLength());
    std::uint32_t rate = header.rate;
    rate = std::clamp<std::uint32_t>(rate, 1, kMaxRate);
    rateOf(wb, kind) = rate;
    if (kind == CaptureKind::Logic) {
        SettingsRecord& s = wb.settings;
        if (s.bufferSize < buffer.recordLength())
            s.bufferSize = std::min<std::uint32_t>(buffer.recordLength(), kBufferCapacity);
        // A raw file carries no mode: the one in effect stays.
        if (loadedAs == CaptureFormat::Native) s.captureMode = header.mode;
        if (s.channelCount < header.channels) s.channelCount = header.channels;
    }
    wb.files.rememberedDir = directoryOf(path);
    wb.platform.setStatus("Load file: " + fileNameOf(path));
    wb.profile.addRecentFile(absolutePath(path));
    documentOf(wb, kind) = absolutePath(path);
    if (kind == CaptureKind::Logic) wb.files.logicModified = false;
    return 0;
}

int openCapture(Workbench& wb, CaptureKind kind) {
    const auto chosen = wb.platform.chooseOpenFile("Open", openFilters(kind), "");
    if (!chosen || chosen->empty()) return 1;
    return openCaptureFile(wb, kind, *chosen);
}

int saveCurrent(Workbench& wb, CaptureKind kind) {
    const std::string& name = currentNameOf(wb, kind);
    if (name.empty()) return 1;
    if (saveCapture(wb, kind, name, formatForName(name, kind)) != 0) return 1;
    documentOf(wb, kind) = absolutePath(name);
    if (kind == CaptureKind::Logic) wb.files.logicModified = false;
    return 0;
}

namespace {

// The name a save dialog proposes: the file the capture came from, else the remembered
// directory.
std::string proposedName(Workbench& wb, CaptureKind kind) {
    const std::string& document = documentOf(wb, kind);
    return document.empty() ? wb.files.rememberedDir : document;
}

// A chosen save name made whole: without an extension it gets defaultExtension. Empty when the
// name is unusable ("Error open file" shown) or an existing file is not to be replaced.
std::string confirmSaveName(Workbench& wb, const std::string& path,
                            std::string_view defaultExtension) {
    std::string name = path;
    if (fileNameOf(name).empty()) {
        show(wb, fileFaultText("Error open file", name, {EISDIR, "no file name"}), MsgIcon::Error);
        return {};
    }
    if (extensionOf(fileNameOf(name)).empty()) {
        if (name.back() != '.') name.push_back('.');
        name.append(defaultExtension);
    }
    if (fileExists(name) &&
        !wb.platform.askYesNo(name + " already exists.\nDo you want to replace it?"))
        return {};
    return name;
}

}  // namespace

int saveCaptureAs(Workbench& wb, CaptureKind kind) {
    const auto chosen =
        wb.platform.chooseSaveFile("Save As", saveFilters(kind), proposedName(wb, kind));
    if (!chosen || chosen->empty()) return 1;
    return saveCaptureAsPath(wb, kind, *chosen);
}

int saveCaptureAsPath(Workbench& wb, CaptureKind kind, const std::string& path) {
    const std::string name = confirmSaveName(wb, path, nativeExtension(kind));
    if (name.empty()) return 1;
    wb.files.rememberedDir = directoryOf(name);
    currentNameOf(wb, kind) = name;
    return saveCurrent(wb, kind);
}

int importCapture(Workbench& wb) {
    const auto chosen =
        wb.platform.chooseOpenFile("Import", importFilters(), wb.files.rememberedDir);
    if (!chosen || chosen->empty()) return 1;
    return openCaptureFile(wb, CaptureKind::Logic, *chosen);
}

int exportCapture(Workbench& wb) {
    // A copy in an exchange format: proposed beside the capture's own file, as a .vcd.
    std::string start = wb.files.logicDocument;
    if (!start.empty()) {
        const std::string ext = extensionOf(fileNameOf(start));
        if (!ext.empty()) start.resize(start.size() - ext.size() - 1);
        start += ".vcd";
    } else {
        start = wb.files.rememberedDir;
    }
    const auto chosen = wb.platform.chooseSaveFile("Export", exportFilters(), start);
    if (!chosen || chosen->empty()) return 1;
    const std::string name = confirmSaveName(wb, *chosen, "vcd");
    if (name.empty()) return 1;
    CaptureFormat format = formatForName(name, CaptureKind::Logic);
    if (!isExchange(format)) format = CaptureFormat::Vcd;
    wb.files.rememberedDir = directoryOf(name);
    return saveCapture(wb, CaptureKind::Logic, name, format);
}

bool offerToSaveCapture(Workbench& wb) {
    if (!wb.files.logicModified) return true;
    switch (wb.platform.messageBox("Save changes?", kAppCaption, MsgButtons::YesNoCancel,
                                   MsgIcon::Question)) {
        case MsgResult::No: return true;
        case MsgResult::Yes: break;
        default: return false;
    }
    // Save writes to the name of the last Save As; only when that is where this capture came
    // from does it go there without asking.
    const std::string& current = wb.files.logicFileName;
    const bool sameFile = !current.empty() && absolutePath(current) == wb.files.logicDocument;
    const int saved =
        sameFile ? saveCurrent(wb, CaptureKind::Logic) : saveCaptureAs(wb, CaptureKind::Logic);
    return saved == 0;
}

std::string documentTitle(std::string_view document, bool modified) {
    if (document.empty() && !modified) return std::string(kAppCaption);
    std::string title = document.empty() ? std::string("Untitled") : fileNameOf(document);
    if (modified) title += '*';
    title += " \u2014 ";
    title += kAppCaption;
    return title;
}

std::vector<FileFilter> parseFilterText(std::string_view text) {
    std::vector<FileFilter> out;
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '|') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;
        FileFilter f;
        f.description = std::string(parts[i]);
        std::string_view list = parts[i + 1];
        while (!list.empty()) {
            const std::size_t semi = list.find(';');
            const std::string_view one = list.substr(0, semi);
            if (!one.empty()) f.patterns.emplace_back(one);
            if (semi == std::string_view::npos) break;
            list.remove_prefix(semi + 1);
        }
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<FileFilter> openFilters(CaptureKind kind) {
    return parseFilterText(kind == CaptureKind::Logic ? kLogicOpenFilter : kScopeOpenFilter);
}

std::vector<FileFilter> saveFilters(CaptureKind kind) {
    return parseFilterText(kind == CaptureKind::Logic ? kLogicSaveFilter : kScopeSaveFilter);
}

std::vector<FileFilter> importFilters() { return parseFilterText(kImportFilter); }
std::vector<FileFilter> exportFilters() { return parseFilterText(kExchangeFilter); }

}  // namespace zf
