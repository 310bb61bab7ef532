#include "capture/capture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <span>

#include "base/file_utils.h"
#include "base/path_utils.h"
#include "capture/interchange.h"
#include "capture/remark_codec.h"
#include "capture/sample_buffer.h"
#include "session/workbench.h"

namespace zf {

namespace {

constexpr std::size_t kHeaderBytes = sizeof(CaptureHeader);
constexpr std::uint8_t kVersionUnpacked = 0x10;
constexpr std::uint8_t kVersionPacked = 0x11;
// A stored channel name longer than this (without its NUL) marks a damaged file.
constexpr std::size_t kMaxStoredNameBytes = 16384;
constexpr std::uint8_t kHeaderEnd[2] = {'D', 'B'};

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
constexpr std::string_view kExchangeFilter =
    "Value Change Dump Files|*.vcd|CSV Files|*.csv||";
constexpr std::string_view kImportFilter =
    "All Supported Files|*.vcd;*.csv|Value Change Dump Files|*.vcd|CSV Files|*.csv|All Files|*||";

struct KindInfo {
    const char* magic;
    std::uint8_t dataType;
};

KindInfo infoOf(CaptureKind kind) {
    return kind == CaptureKind::Logic ? KindInfo{"RVD", 1} : KindInfo{"RVA", 2};
}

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

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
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

// Cuts a name to the stored limit without splitting a UTF-8 sequence.
std::string capName(std::string_view name) {
    if (name.size() <= kMaxChannelNameBytes) return std::string(name);
    std::size_t n = kMaxChannelNameBytes;
    while (n > 0 && (static_cast<std::uint8_t>(name[n]) & 0xC0u) == 0x80u) --n;
    return std::string(name.substr(0, n));
}

// Bits per stored sample for a logic file with the given channel count; 0 = one byte each.
unsigned packWidthFor(std::uint32_t channelCount) {
    if (channelCount <= 1) return 1;
    if (channelCount == 2) return 2;
    if (channelCount <= 4) return 4;
    return 0;
}

// Bytes holding n samples of w bits (w 0 or 8: one byte each).
std::uint64_t packedBytes(unsigned w, std::uint64_t n) {
    if (w == 0 || w == 8) return n;
    return (n * w + 7) / 8;
}

// The last position in 1..n-1 whose sample differs from its predecessor; 0 when none. Only the
// record counts: whatever lies past it is not part of the capture.
std::uint32_t lastChangeWithin(const SampleBuffer& buffer, std::uint32_t n) {
    if (!buffer.samples) return 0;
    const std::uint8_t* s = buffer.samples.get();
    for (std::uint32_t i = n; i-- > 1;)
        if (s[i] != s[i - 1]) return i;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Reading

enum class ReadStatus { Ok, CannotOpen, Failed };

// Reads at most limit bytes of the file; *fileSize receives its whole length (as far as it was
// read for something that is not a regular file).
ReadStatus readFilePrefix(const std::string& path, std::size_t limit,
                          std::vector<std::uint8_t>& out, std::uint64_t* fileSize,
                          FileFault& fault) {
    out.clear();
    *fileSize = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fault = {errno, systemReason(errno)};
        return ReadStatus::CannotOpen;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        fault = {error, systemReason(error)};
        ::close(fd);
        return ReadStatus::CannotOpen;
    }
    const bool regular = S_ISREG(st.st_mode);
    // A file that is not regular has no size to trust: read one byte past the limit to see
    // whether it goes on.
    const std::size_t want = regular ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                           static_cast<std::uint64_t>(st.st_size), limit))
                                     : limit + 1;
    ReadStatus status = ReadStatus::Ok;
    try {
        out.resize(want);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return ReadStatus::Failed;
    }
    std::size_t total = 0;
    while (total < want) {
        const ssize_t n = ::read(fd, out.data() + total, want - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fault = {errno, systemReason(errno)};
            status = ReadStatus::Failed;
            break;
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(total);
    *fileSize =
        regular ? std::max<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), total) : total;
    if (!regular && total > limit) out.resize(limit);
    return status;
}

// A bounds-checked cursor over the file image.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
    std::size_t remaining() const { return data_.size() - pos_; }
    std::size_t position() const { return pos_; }
    // The next n bytes, or none when the data ends first.
    std::optional<std::span<const std::uint8_t>> take(std::uint64_t n) {
        if (n > remaining()) return std::nullopt;
        const auto out = data_.subspan(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return out;
    }
    // The text up to the next NUL (which is consumed), when one comes within maxLength bytes.
    std::optional<std::string_view> text(std::size_t maxLength) {
        const std::size_t span = std::min(remaining(), maxLength + 1);
        const auto* start = data_.data() + pos_;
        const void* nul = std::memchr(start, 0, span);
        if (nul == nullptr) return std::nullopt;
        const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - start);
        pos_ += length + 1;
        return std::string_view(reinterpret_cast<const char*>(start), length);
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// Everything a load takes from a file, checked before any of it is stored.
struct ParsedCapture {
    CaptureHeader header{};
    CaptureFormat format = CaptureFormat::Raw;
    std::string description;
    ChannelDescriptors channels{};
    std::size_t channelsRead = 0;
    unsigned packWidth = 0;                    // 1, 2, 4; 0 one byte per sample
    std::uint32_t count = 0;                   // samples to store
    std::span<const std::uint8_t> sampleData;  // the bytes holding them
    std::span<const std::uint8_t> remarkData;
};

enum class ParseResult { Ok, Failed };

ParseResult headerSizeError(Workbench& wb) {
    show(wb, "Header size error!", MsgIcon::Error);
    return ParseResult::Failed;
}

ParseResult readError(Workbench& wb) {
    show(wb, "Error read file", MsgIcon::None);
    return ParseResult::Failed;
}

// Asks before a load longer than maxSamples; true to go on.
bool acceptLength(Workbench& wb, std::uint32_t recordLength, std::uint32_t maxSamples) {
    if (recordLength <= maxSamples) return true;
    return wb.platform.messageBox("File too large,continue?", kAppCaption, MsgButtons::OkCancel,
                                  MsgIcon::None) == MsgResult::Ok;
}

ParseResult parseNative(Workbench& wb, CaptureKind kind, std::span<const std::uint8_t> file,
                        std::uint64_t fileSize, std::uint32_t maxSamples, ParsedCapture& out) {
    // The whole file is needed: the remarks follow every sample byte.
    if (fileSize > file.size()) return readError(wb);
    if (file.size() < kHeaderBytes) return headerSizeError(wb);
    ByteReader in(file);
    std::memcpy(&out.header, in.take(kHeaderBytes)->data(), kHeaderBytes);
    CaptureHeader& h = out.header;

    if (h.version == kVersionUnpacked) {
        h.packWidth = 0;
    } else if (h.version != kVersionPacked) {
        show(wb, "Unsupported file version", MsgIcon::Error);
        return ParseResult::Failed;
    }
    // Only these widths have a packed layout; anything else cannot be expanded.
    if (h.packWidth != 0 && h.packWidth != 1 && h.packWidth != 2 && h.packWidth != 4 &&
        h.packWidth != 8) {
        show(wb, "Unsupported file version", MsgIcon::Error);
        return ParseResult::Failed;
    }
    out.packWidth = h.packWidth == 8 ? 0 : h.packWidth;
    if (h.dataType != infoOf(kind).dataType) show(wb, "Unknown data type", MsgIcon::Warning);
    if (h.channels > kChannelCount) {
        show(wb, "Too many channels unsupported!", MsgIcon::Error);
        return ParseResult::Failed;
    }
    if (h.descLength > 1) {
        const auto desc = in.take(h.descLength);
        if (!desc) return headerSizeError(wb);
        const char* text = reinterpret_cast<const char*>(desc->data());
        out.description.assign(text, strnlen(text, desc->size()));
    }
    if (kind == CaptureKind::Logic) {
        for (std::size_t i = 0; i < h.channels; ++i) {
            const auto name = in.text(kMaxStoredNameBytes);
            if (!name) return headerSizeError(wb);
            const auto flags = in.take(4);
            if (!flags) return headerSizeError(wb);
            out.channels[i].name = capName(*name);
            out.channels[i].enabled = (*flags)[0] & 1u;
            out.channels[i].viewMark = ((*flags)[0] >> 1) & 1u;
        }
        out.channelsRead = h.channels;
    }
    const auto mark = in.take(2);
    if (!mark || std::memcmp(mark->data(), kHeaderEnd, 2) != 0) return headerSizeError(wb);

    const std::uint32_t length = h.recordLength;
    if (!acceptLength(wb, length, maxSamples)) return ParseResult::Failed;
    out.count = std::min(length, maxSamples);

    const auto samples = in.take(packedBytes(out.packWidth, length));
    if (!samples) return readError(wb);
    out.sampleData =
        samples->first(static_cast<std::size_t>(packedBytes(out.packWidth, out.count)));
    const auto remarks = in.take(h.remarkBytes);
    if (!remarks) return readError(wb);
    // A stream that stops inside an escape pair is damaged, not merely short of remarks.
    std::uint8_t none[1];
    if (!decodeRemarks(*remarks, std::span<std::uint8_t>(none, 0)).ok) return readError(wb);
    out.remarkData = *remarks;
    return ParseResult::Ok;
}

ParseResult parseRaw(Workbench& wb, std::span<const std::uint8_t> file, std::uint64_t fileSize,
                     std::uint32_t maxSamples, ParsedCapture& out) {
    CaptureHeader& h = out.header;
    h.recordLength = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(fileSize, std::numeric_limits<std::uint32_t>::max()));
    h.packWidth = 0;
    h.channels = kChannelCount;
    h.channelMask = 255;
    if (!acceptLength(wb, h.recordLength, maxSamples)) return ParseResult::Failed;
    out.count = std::min<std::uint32_t>(h.recordLength, maxSamples);
    // Only a raw file past the in-memory limit can hold more samples than were read.
    if (out.count > file.size()) return readError(wb);
    out.sampleData = file.first(out.count);
    return ParseResult::Ok;
}

// Stores a checked capture. Nothing here can fail but the growing, which comes first.
int commitCapture(Workbench& wb, const ParsedCapture& parsed, SampleBuffer& buffer,
                  bool clearFirst) {
    if (parsed.count > buffer.capacity || (!buffer.samples && parsed.count > 0)) {
        if (buffer.grow(parsed.count) != 0) return 1;
    }
    if (clearFirst) buffer.clearAll();
    std::uint8_t* s = buffer.samples.get();
    if (parsed.packWidth == 0) {
        if (parsed.count > 0) std::memcpy(s, parsed.sampleData.data(), parsed.count);
    } else if (parsed.count > 0) {
        const unsigned w = parsed.packWidth;
        const std::size_t k = 8 / w;
        const unsigned m = (1u << w) - 1;
        // The rest of the last packed byte is expanded too (up to the capacity), then its value
        // runs on to the end of the buffer.
        const std::size_t end =
            std::min(parsed.sampleData.size() * k, static_cast<std::size_t>(buffer.capacity));
        for (std::size_t p = 0; p < end; ++p)
            s[p] = static_cast<std::uint8_t>((parsed.sampleData[p / k] >> ((p % k) * w)) & m);
        buffer.extendLast(static_cast<std::uint32_t>(end));
    }
    if (wb.settings.showRemarks != 0 && !parsed.remarkData.empty())
        decodeRemarks(buffer, parsed.remarkData);
    for (std::size_t i = 0; i < parsed.channelsRead; ++i) wb.channels[i] = parsed.channels[i];
    wb.files.description = parsed.description;
    return 0;
}

bool isExchange(CaptureFormat f) { return f == CaptureFormat::Vcd || f == CaptureFormat::Csv; }

// The first step of every load: up to limit bytes of the file, the description cleared. False
// (the message shown) when the file cannot be opened or read.
bool readForLoad(Workbench& wb, const std::string& path, std::size_t limit,
                 std::vector<std::uint8_t>& file, std::uint64_t& fileSize) {
    FileFault fault;
    const ReadStatus read = readFilePrefix(path, limit, file, &fileSize, fault);
    if (read == ReadStatus::CannotOpen) {
        show(wb, fileFaultText("Error open file:", path, fault), MsgIcon::Error);
        return false;
    }
    wb.files.description.clear();
    if (read != ReadStatus::Ok) {
        if (fault.reason.empty())
            readError(wb);
        else
            show(wb, fileFaultText("Error read file", path, fault), MsgIcon::None);
        return false;
    }
    return true;
}

// A value change dump or CSV file, resampled onto the kind's rate. The text is imported into a
// buffer of its own first, so a refused file or a "no" to the length question changes nothing.
int loadExchange(Workbench& wb, CaptureKind kind, const std::string& path, CaptureFormat format,
                 SampleBuffer& buffer, CaptureHeader& header, std::uint32_t maxSamples,
                 bool clearFirst) {
    std::vector<std::uint8_t> file;
    std::uint64_t fileSize = 0;
    if (!readForLoad(wb, path, kMaxCaptureTextBytes, file, fileSize)) return 1;
    if (fileSize > file.size()) {  // longer than a text is read
        readError(wb);
        return 1;
    }
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    SampleBuffer image(wb.platform, wb.settings);
    ChannelDescriptors names = wb.channels;
    // A dump carries its rate in its time stamps (rate 0 asks for it, as the command line
    // does); a CSV file is sampled at the kind's rate.
    const InterchangeResult r = format == CaptureFormat::Vcd
                                    ? importVcd(text, 0, maxSamples, image, names)
                                    : importCsv(text, rateOf(wb, kind), maxSamples, image, names);
    const std::uint32_t rate = format == CaptureFormat::Vcd ? r.rate : std::uint32_t{rateOf(wb, kind)};
    if (!r.ok) {
        show(wb, fileNameOf(path) + ": " + r.error, MsgIcon::Error);
        return 1;
    }
    if (r.truncated && wb.platform.messageBox("File too large,continue?", kAppCaption,
                                              MsgButtons::OkCancel,
                                              MsgIcon::None) != MsgResult::Ok)
        return 1;
    if (clearFirst && buffer.samples) buffer.clearAll();
    const InterchangeResult stored = interchange_detail::commitImage(
        std::span<const std::uint8_t>(image.samples.get(), r.length), buffer);
    if (!stored.ok) {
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
             bool clearFirst) {
    if (const CaptureFormat f = formatForName(path, kind); isExchange(f)) {
        if (loadExchange(wb, kind, path, f, buffer, header, maxSamples, clearFirst) != 0) return 1;
        if (loadedAs) *loadedAs = f;
        return 0;
    }
    std::vector<std::uint8_t> file;
    std::uint64_t fileSize = 0;
    if (!readForLoad(wb, path, kMaxCaptureFileBytes, file, fileSize)) return 1;

    ParsedCapture parsed;
    parsed.header = header;
    parsed.header.rate = rateOf(wb, kind);
    const std::string_view magic = infoOf(kind).magic;
    // A native name whose content could be the start of a native file is taken as one, so a
    // file cut inside its magic is refused rather than read as samples.
    const bool nativeName = formatForName(path, kind) == CaptureFormat::Native;
    const std::size_t probe = std::min(file.size(), magic.size());
    const bool native =
        nativeName && (probe == 0 || std::memcmp(file.data(), magic.data(), probe) == 0);
    const ParseResult result = native ? parseNative(wb, kind, file, fileSize, maxSamples, parsed)
                                      : parseRaw(wb, file, fileSize, maxSamples, parsed);
    if (result != ParseResult::Ok) return 1;
    parsed.format = native ? CaptureFormat::Native : CaptureFormat::Raw;
    if (commitCapture(wb, parsed, buffer, clearFirst) != 0) {
        wb.files.description.clear();
        return 1;
    }
    header = parsed.header;
    if (loadedAs) *loadedAs = parsed.format;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Writing

template <typename T>
void appendBytes(std::vector<std::uint8_t>& out, const T* data, std::size_t n) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

// The whole file image; false when storage for it (or the packed samples) cannot be had.
bool buildImage(Workbench& wb, CaptureKind kind, CaptureFormat format,
                std::vector<std::uint8_t>& image) {
    SampleBuffer& buffer = bufferOf(wb, kind);
    const std::uint32_t record = std::min(buffer.recordLength, buffer.capacity);
    // The run of equal samples closing the record is not stored; loading restores it.
    const std::uint32_t length = record == 0 ? 0 : lastChangeWithin(buffer, record) + 1;
    CaptureHeader& h = headerOf(wb, kind);
    h = CaptureHeader{};
    try {
        unsigned w = 0;
        if (format == CaptureFormat::Native) {
            const std::string& desc = wb.files.description;
            const std::size_t descText = strnlen(desc.c_str(), desc.size());
            const KindInfo info = infoOf(kind);
            std::vector<std::uint8_t> remarks;
            std::uint32_t channels = 1;
            if (kind == CaptureKind::Logic) {
                channels = std::min<std::uint32_t>(wb.settings.channelCount, kChannelCount);
                w = packWidthFor(channels);
                if (wb.settings.showRemarks != 0 && !encodeRemarks(buffer, remarks)) return false;
            }
            std::memcpy(h.magic, info.magic, 4);
            h.version = (kind == CaptureKind::Scope || w != 0) ? kVersionPacked : kVersionUnpacked;
            h.mode = static_cast<std::uint8_t>(wb.settings.captureMode & 0xFFu);
            h.dataType = info.dataType;
            h.channels = static_cast<std::uint8_t>(channels);
            h.channelMask = 255;
            h.rate = rateOf(wb, kind);
            h.reserved20 = 1;
            h.descLength = static_cast<std::uint32_t>(descText + 1);
            h.recordLength = length;
            h.packWidth = static_cast<std::uint8_t>(w);
            h.remarkBytes = static_cast<std::uint32_t>(remarks.size());

            appendBytes(image, &h, kHeaderBytes);
            if (h.descLength > 1) appendBytes(image, desc.c_str(), descText + 1);
            if (kind == CaptureKind::Logic) {
                for (std::size_t i = 0; i < channels; ++i) {
                    const ChannelDescriptor& c = wb.channels[i];
                    appendBytes(image, c.name.c_str(), strnlen(c.name.c_str(), c.name.size()) + 1);
                    const std::uint8_t flags[4] = {
                        static_cast<std::uint8_t>((c.enabled & 1u) | ((c.viewMark & 1u) << 1)), 0,
                        0, 0};
                    appendBytes(image, flags, 4);
                }
            }
            appendBytes(image, kHeaderEnd, 2);
            const std::size_t at = image.size();
            if (w == 0) {
                if (length > 0) appendBytes(image, buffer.samples.get(), length);
            } else {
                const auto bytes = static_cast<std::size_t>(packedBytes(w, length));
                image.resize(at + bytes);
                if (buffer.packTo(w, 0, length, std::span(image.data() + at, bytes)) != bytes)
                    return false;
            }
            image.insert(image.end(), remarks.begin(), remarks.end());
        } else if (length > 0) {
            appendBytes(image, buffer.samples.get(), length);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string_view nativeExtension(CaptureKind kind) {
    return kind == CaptureKind::Logic ? "rvd" : "rva";
}

CaptureFormat formatForName(std::string_view path, CaptureKind kind) {
    const std::string ext = extensionOf(path);
    if (equalsNoCase(ext, nativeExtension(kind))) return CaptureFormat::Native;
    if (equalsNoCase(ext, "raw")) return CaptureFormat::Raw;
    if (equalsNoCase(ext, "txt")) return CaptureFormat::Text;
    // A scope trace is a byte per sample, not eight logic lines: it has no exchange format.
    if (kind == CaptureKind::Logic && equalsNoCase(ext, "vcd")) return CaptureFormat::Vcd;
    if (kind == CaptureKind::Logic && equalsNoCase(ext, "csv")) return CaptureFormat::Csv;
    return CaptureFormat::None;
}

int saveCapture(Workbench& wb, CaptureKind kind, const std::string& path, CaptureFormat format) {
    FileFault fault;
    if (!checkWritable(path, WriteMode::Normal, &fault)) {
        show(wb, fileFaultText("Error open file", path, fault), MsgIcon::Error);
        return 1;
    }
    if (isExchange(format)) {
        const std::uint32_t channels =
            std::clamp<std::uint32_t>(wb.settings.channelCount, 1, kChannelCount);
        const SampleBuffer& buffer = bufferOf(wb, kind);
        const std::string text =
            format == CaptureFormat::Vcd
                ? exportVcd(buffer, wb.channels, channels, rateOf(wb, kind))
                : exportCsv(buffer, wb.channels, channels, rateOf(wb, kind));
        if (!writeFileAtomic(path, text.data(), text.size(), WriteMode::Normal, &fault)) {
            show(wb, fileFaultText("Error write file", path, fault), MsgIcon::None);
            return 1;
        }
        return 0;
    }
    std::vector<std::uint8_t> image;
    if (!buildImage(wb, kind, format, image)) {
        show(wb, fileFaultText("Error write file", path, {ENOMEM, systemReason(ENOMEM)}),
             MsgIcon::None);
        return 1;
    }
    if (!writeFileAtomic(path, image.data(), image.size(), WriteMode::Normal, &fault)) {
        show(wb, fileFaultText("Error write file", path, fault), MsgIcon::None);
        return 1;
    }
    return 0;
}

int loadCapture(Workbench& wb, CaptureKind kind, const std::string& path, SampleBuffer& buffer,
                CaptureHeader& header, std::uint32_t maxSamples, CaptureFormat* loadedAs) {
    return loadInto(wb, kind, path, buffer, header, maxSamples, loadedAs, false);
}

int openCaptureFile(Workbench& wb, CaptureKind kind, const std::string& path) {
    SampleBuffer& buffer = bufferOf(wb, kind);
    CaptureHeader& header = headerOf(wb, kind);
    CaptureFormat loadedAs = CaptureFormat::Raw;
    // The buffer is cleared only once the file has proved sound: a failed open keeps the
    // capture the user had.
    if (loadInto(wb, kind, path, buffer, header, kLoadSamplesWithoutAsking, &loadedAs, true) != 0)
        return 1;
    buffer.recordLength = std::min<std::uint32_t>(header.recordLength, buffer.capacity);
    buffer.extendLast(buffer.recordLength);
    std::uint32_t rate = header.rate;
    rate = std::clamp<std::uint32_t>(rate, 1, kMaxRate);
    rateOf(wb, kind) = rate;
    if (kind == CaptureKind::Logic) {
        SettingsRecord& s = wb.settings;
        if (s.bufferSize < buffer.recordLength)
            s.bufferSize = std::min<std::uint32_t>(buffer.recordLength, kBufferCapacity);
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
    const int saved = sameFile ? saveCurrent(wb, CaptureKind::Logic)
                               : saveCaptureAs(wb, CaptureKind::Logic);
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
