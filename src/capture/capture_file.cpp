/*
 * Loads and saves captures as native files (header, optional description, logic channel
 * descriptors, samples packed for few channels, encoded remarks) and as bare sample bytes. Reading
 * runs in three steps. readFileBytes or viewFileBytes gives the file image, parseNativeCapture or
 * parseRawCapture checks it into CaptureContents whose spans point into that image, and
 * storeCapture grows the buffer, copies or expands the samples and decodes the remarks. The image
 * must outlive that last step. For writing, buildCaptureParts drops the closing run of equal
 * samples and builds the header and packed samples in head and the remarks in tail, and
 * buildCaptureImage joins the parts.
 */
#include "capture/capture_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "base/path_utils.h"
#include "base/text_utils.h"
#include "capture/remark_codec.h"
#include "capture/sample_buffer.h"

namespace zf {

namespace {

// The header is read and written as its own memory bytes, so this is its length on disk, held at
// 60 by the header's static_assert.
constexpr std::size_t kHeaderBytes = sizeof(CaptureHeader);
// A file of this version is always taken as one byte per sample, whatever its packWidth byte
// holds.
constexpr std::uint8_t kVersionUnpacked = 0x10;
// Written for scope captures and for packed logic captures; such a file may still hold packWidth
// 0, one byte per sample.
constexpr std::uint8_t kVersionPacked = 0x11;
// A stored channel name longer than this (without its NUL) marks a damaged file.
constexpr std::size_t kMaxStoredNameBytes = 16384;
// Closes the header and channel descriptors; a mismatch on reading answers HeaderSize.
constexpr std::uint8_t kHeaderEnd[2] = {'D', 'B'};

// The magic and header dataType of one capture kind; infoOf gives Logic its pair and any other
// kind the scope pair.
struct KindInfo {
    const char* magic;
    std::uint8_t dataType;
};

KindInfo infoOf(CaptureKind kind) {
    return kind == CaptureKind::Logic ? KindInfo{"RVD", 1} : KindInfo{"RVA", 2};
}

// Cuts a name to the stored limit without splitting a UTF-8 sequence.
std::string capName(std::string_view name) {
    if (name.size() <= kMaxChannelNameBytes) return std::string(name);
    // Stepping back over continuation bytes (10xxxxxx) puts the cut before a sequence's lead byte:
    // with the limit 64 and a two-byte character at bytes 63 and 64, name[64] is a continuation
    // byte, n becomes 63 and 63 bytes are kept.
    std::size_t n = kMaxChannelNameBytes;
    while (n > 0 && (static_cast<std::uint8_t>(name[n]) & 0xC0u) == 0x80u) --n;
    return std::string(name.substr(0, n));
}

// Bits per stored sample for a logic file with the given channel count; 0 = one byte each.
unsigned packWidthFor(std::uint32_t channelCount) {
    // For example 3 channels give 4 bits, two samples to a byte; 5 or more give 0.
    if (channelCount <= 1) return 1;
    if (channelCount == 2) return 2;
    if (channelCount <= 4) return 4;
    return 0;
}

// Bytes holding n samples of w bits (w 0 or 8: one byte each).
std::uint64_t packedBytes(unsigned w, std::uint64_t n) {
    if (w == 0 || w == 8) return n;
    // Rounds up to whole bytes: w 2 and n 10 need (20 + 7) / 8 = 3 bytes.
    return (n * w + 7) / 8;
}

// The last position in 1..n-1 whose sample differs from its predecessor; 0 when none. Only the
// record counts: whatever lies past it is not part of the capture.
std::uint32_t lastChangeWithin(const SampleBuffer& buffer, std::uint32_t n) {
    if (!buffer.hasStorage()) return 0;
    const std::uint8_t* s = buffer.sampleData();
    // Scans down from n - 1 and stops at the first difference: samples 3,5,5,5 with n 4 return 1,
    // so buildCaptureParts stores 2 samples and a load runs the 5 on.
    for (std::uint32_t i = n; i-- > 1;)
        if (s[i] != s[i - 1]) return i;
    return 0;
}

// A bounds-checked cursor over the file image.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
    std::size_t remaining() const { return data_.size() - pos_; }
    std::size_t position() const { return pos_; }
    // The next n bytes, or none when the data ends first.
    std::optional<std::span<const std::uint8_t>> take(std::uint64_t n) {
        // n is compared as 64 bits before the cast, so a length from the file beyond size_t cannot
        // slip past the check; on failure the position does not move.
        if (n > remaining()) return std::nullopt;
        const auto out = data_.subspan(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return out;
    }
    // The text up to the next NUL (which is consumed), when one comes within maxLength bytes.
    std::optional<std::string_view> text(std::size_t maxLength) {
        // One byte past maxLength is searched so a text of exactly maxLength bytes plus its NUL is
        // accepted: with 16384, a 16384-byte name passes and a 16385-byte one fails. With no NUL
        // in reach the position stays put.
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
    // Never passes data_.size(): take and text advance only over bytes they found.
    std::size_t pos_ = 0;
};

template <typename T>
void appendBytes(std::vector<std::uint8_t>& out, const T* data, std::size_t n) {
    // The object's bytes go out exactly as held in memory, which is how the header reaches the
    // file.
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names

CaptureFileType fileTypeOf(std::string_view path) {
    static constexpr std::pair<std::string_view, CaptureFileType> kTypes[] = {
        {"rvd", CaptureFileType::Rvd}, {"rva", CaptureFileType::Rva}, {"raw", CaptureFileType::Raw},
        {"txt", CaptureFileType::Txt}, {"vcd", CaptureFileType::Vcd}, {"csv", CaptureFileType::Csv},
    };
    // The first entry equal to the extension, case ignored, decides; no match gives Unknown.
    const std::string ext = extensionOf(path);
    for (const auto& [name, type] : kTypes)
        if (equalsNoCase(ext, name)) return type;
    return CaptureFileType::Unknown;
}

const char* fileTypeName(CaptureFileType t) {
    switch (t) {
        case CaptureFileType::Rvd: return "rvd";
        case CaptureFileType::Rva: return "rva";
        case CaptureFileType::Raw: return "raw";
        case CaptureFileType::Txt: return "txt";
        case CaptureFileType::Vcd: return "vcd";
        case CaptureFileType::Csv: return "csv";
        case CaptureFileType::Unknown: break;
    }
    return "unknown";
}

std::string_view nativeExtension(CaptureKind kind) {
    return kind == CaptureKind::Logic ? "rvd" : "rva";
}

CaptureFormat formatForName(std::string_view path, CaptureKind kind) {
    const bool logic = kind == CaptureKind::Logic;
    switch (fileTypeOf(path)) {
        case CaptureFileType::Rvd: return logic ? CaptureFormat::Native : CaptureFormat::None;
        case CaptureFileType::Rva: return logic ? CaptureFormat::None : CaptureFormat::Native;
        case CaptureFileType::Raw: return CaptureFormat::Raw;
        case CaptureFileType::Txt: return CaptureFormat::Text;
        // A scope trace is a byte per sample, not eight logic lines: it has no exchange format.
        case CaptureFileType::Vcd: return logic ? CaptureFormat::Vcd : CaptureFormat::None;
        case CaptureFileType::Csv: return logic ? CaptureFormat::Csv : CaptureFormat::None;
        case CaptureFileType::Unknown: break;
    }
    return CaptureFormat::None;
}

bool isExchange(CaptureFormat f) { return f == CaptureFormat::Vcd || f == CaptureFormat::Csv; }

// ---------------------------------------------------------------------------------------------
// Reading

FileBytes readFileBytes(const std::string& path, std::size_t limit, FileReadOptions options) {
    FileBytes out;
    // Sets status and fault and hands out back; fileSize stays 0 and bytes empty.
    auto refuse = [&](FileReadStatus status, int error, std::string reason) {
        out.status = status;
        out.fault = {error, std::move(reason)};
        return std::move(out);
    };
    if (options.regularOnly) {
        // Checked before opening: opening a pipe would wait for a writer.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return refuse(FileReadStatus::CannotOpen, errno, systemReason(errno));
        if (S_ISDIR(st.st_mode))
            return refuse(FileReadStatus::CannotOpen, EISDIR, systemReason(EISDIR));
        if (!S_ISREG(st.st_mode))
            return refuse(FileReadStatus::CannotOpen, EINVAL, "not a regular file");
        // A file over the limit answers TooLarge with its size, no bytes and an empty fault.
        if (static_cast<std::uint64_t>(st.st_size) > limit) {
            out.fileSize = static_cast<std::uint64_t>(st.st_size);
            out.status = FileReadStatus::TooLarge;
            return out;
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return refuse(FileReadStatus::CannotOpen, errno, systemReason(errno));
    struct stat st {};
    // When fstat fails st stays zeroed, so S_ISDIR is false and the error comes from errno; a
    // directory reports EISDIR.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return refuse(FileReadStatus::CannotOpen, error, systemReason(error));
    }
    const bool regular = S_ISREG(st.st_mode);
    // A regular file asks for its size capped at the limit, anything else for limit + 1. A pipe
    // carrying 70 MiB against a 64 MiB limit reads 64 MiB + 1, keeps 64 MiB and reports fileSize
    // 64 MiB + 1, so the caller sees that it went on.
    const std::size_t want = regular ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                           static_cast<std::uint64_t>(st.st_size), limit))
                                     : limit + 1;
    try {
        // An allocation failure answers Failed with an empty fault.
        out.bytes.resize(want);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        out.status = FileReadStatus::Failed;
        return out;
    }
    // Ok until a read fails; a failed read keeps the bytes read before it.
    out.status = FileReadStatus::Ok;
    std::size_t total = 0;
    while (total < want) {
        const ssize_t n = ::read(fd, out.bytes.data() + total, want - total);
        // EINTR retries; end of file (n 0) ends the loop early when a regular file is shorter than
        // fstat said.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.fault = {errno, systemReason(errno)};
            out.status = FileReadStatus::Failed;
            break;
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.bytes.resize(total);
    // A regular file reports the size fstat gave even when fewer bytes were read or the limit cut
    // them.
    out.fileSize =
        regular ? std::max<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), total) : total;
    if (!regular && total > limit) out.bytes.resize(limit);
    return out;
}

FileView::~FileView() { unmap(); }

FileView::FileView(FileView&& other) noexcept { *this = std::move(other); }

FileView& FileView::operator=(FileView&& other) noexcept {
    if (this == &other) return *this;
    // The target's own mapping goes first; the source is left with no mapping and an empty span,
    // so its destructor unmaps nothing.
    unmap();
    status = other.status;
    fileSize = other.fileSize;
    fault = std::move(other.fault);
    map_ = std::exchange(other.map_, nullptr);
    mapBytes_ = std::exchange(other.mapBytes_, 0);
    watch_ = std::move(other.watch_);
    // A vector's storage stays where it is when the vector moves, so the span stays valid.
    copy_ = std::move(other.copy_);
    bytes_ = std::exchange(other.bytes_, {});
    return *this;
}

void FileView::unmap() {
    // The watch stops before its pages are unmapped; clearing map_ lets unmap run again without a
    // second munmap.
    watch_.stop();
    if (map_) ::munmap(map_, mapBytes_);
    map_ = nullptr;
    mapBytes_ = 0;
}

void FileView::release(std::span<const std::uint8_t> part) const {
    // A view holding a copy has nothing to hand back.
    if (!map_ || part.empty()) return;
    // Only whole pages inside the part: the pages at its ends may hold bytes still to be read.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The start rounds up and the end rounds down to page boundaries: with 4096-byte pages, a part
    // at 0x1100 of 0x3000 bytes releases 0x2000 to 0x4000, two whole pages.
    const auto from = (reinterpret_cast<std::uintptr_t>(part.data()) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(part.data()) + part.size()) / page * page;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

FileView viewFileBytes(const std::string& path, std::size_t limit, FileReadOptions options) {
    FileView view;
    struct stat st {};
    // Only a regular, non-empty file that stat can see is mapped, and the limit does not apply to
    // it.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            view.status = FileReadStatus::CannotOpen;
            view.fault = {errno, systemReason(errno)};
            return view;
        }
        struct stat at {};
        // The file is measured again once open: it may have been replaced since.
        if (::fstat(fd, &at) == 0 && S_ISREG(at.st_mode) && at.st_size > 0 &&
            static_cast<std::uint64_t>(at.st_size) <= std::numeric_limits<std::size_t>::max()) {
            const auto size = static_cast<std::size_t>(at.st_size);
            // The mapping stays valid after the descriptor is closed below.
            void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            MappingWatch watch;
            if (map != MAP_FAILED) watch = MappingWatch(map, size);
            // Unwatched (every watch taken), a mapping would end the process if the file
            // shrank: such a file is read into memory instead.
            if (map != MAP_FAILED && !watch.watching()) ::munmap(map, size);
            if (map != MAP_FAILED && watch.watching()) {
                ::close(fd);
                view.watch_ = std::move(watch);
                // Read once from start to end.
                ::madvise(map, size, MADV_SEQUENTIAL);
                view.map_ = map;
                view.mapBytes_ = size;
                view.bytes_ = {static_cast<const std::uint8_t*>(map), size};
                // The size at mapping time: a mapped view holds the whole file.
                view.fileSize = size;
                view.status = FileReadStatus::Ok;
                return view;
            }
        }
        ::close(fd);
    }
    // Empty files, pipes and files that cannot be mapped are read as before.
    FileBytes file = readFileBytes(path, limit, options);
    view.status = file.status;
    view.fileSize = file.fileSize;
    view.fault = std::move(file.fault);
    view.copy_ = std::move(file.bytes);
    view.bytes_ = view.copy_;
    return view;
}

bool readsAsNative(CaptureKind kind, std::string_view path, std::span<const std::uint8_t> file) {
    if (formatForName(path, kind) != CaptureFormat::Native) return false;
    // A string_view of the literal stops at its NUL, so at most three bytes are compared.
    const std::string_view magic = infoOf(kind).magic;
    const std::size_t probe = std::min(file.size(), magic.size());
    // Only the bytes the file holds are compared: an empty file or one holding just "RV" goes on
    // to parseNativeCapture and fails there with HeaderSize, while a file starting with other
    // bytes is not native.
    return probe == 0 || std::memcmp(file.data(), magic.data(), probe) == 0;
}

CaptureReadError parseNativeCapture(CaptureKind kind, std::span<const std::uint8_t> file,
                                    std::uint64_t fileSize, std::uint32_t maxSamples,
                                    bool takeLonger, CaptureContents& out) {
    out.format = CaptureFormat::Native;
    out.wrongDataType = false;
    // The whole file is needed: the remarks follow every sample byte.
    if (fileSize > file.size()) return CaptureReadError::Read;
    if (file.size() < kHeaderBytes) return CaptureReadError::HeaderSize;
    ByteReader in(file);
    // The size check above makes this take succeed; memcpy fills the header whatever the image's
    // alignment.
    std::memcpy(&out.header, in.take(kHeaderBytes)->data(), kHeaderBytes);
    CaptureHeader& h = out.header;

    if (h.version == kVersionUnpacked) {
        h.packWidth = 0;
    } else if (h.version != kVersionPacked) {
        return CaptureReadError::UnsupportedVersion;
    }
    // Only these widths have a packed layout; anything else cannot be expanded.
    if (h.packWidth != 0 && h.packWidth != 1 && h.packWidth != 2 && h.packWidth != 4 &&
        h.packWidth != 8) {
        return CaptureReadError::UnsupportedVersion;
    }
    // A stored width of 8 is read as 0: both mean one byte per sample.
    out.packWidth = h.packWidth == 8 ? 0 : h.packWidth;
    // A foreign dataType only sets the warning; parsing goes on.
    out.wrongDataType = h.dataType != infoOf(kind).dataType;
    // Keeps every channels[i] written below within kChannelCount.
    if (h.channels > kChannelCount) return CaptureReadError::TooManyChannels;
    out.description.clear();
    // descLength counts the NUL, so 0 and 1 mean no description; the text ends at its first NUL
    // within the declared bytes, so "hello\0" with descLength 6 gives "hello".
    if (h.descLength > 1) {
        const auto desc = in.take(h.descLength);
        if (!desc) return CaptureReadError::HeaderSize;
        const char* text = reinterpret_cast<const char*>(desc->data());
        out.description.assign(text, strnlen(text, desc->size()));
    }
    out.channelsRead = 0;
    // Scope files carry no descriptors; entries past channelsRead keep what out held before.
    if (kind == CaptureKind::Logic) {
        for (std::size_t i = 0; i < h.channels; ++i) {
            // A name may be stored up to kMaxStoredNameBytes long but is kept cut to
            // kMaxChannelNameBytes.
            const auto name = in.text(kMaxStoredNameBytes);
            if (!name) return CaptureReadError::HeaderSize;
            const auto flags = in.take(4);
            if (!flags) return CaptureReadError::HeaderSize;
            out.channels[i].name = capName(*name);
            // Bit 0 of the first flag byte is enabled and bit 1 viewMark; the other three bytes
            // are ignored.
            out.channels[i].enabled = (*flags)[0] & 1u;
            out.channels[i].viewMark = ((*flags)[0] >> 1) & 1u;
        }
        out.channelsRead = h.channels;
    }
    const auto mark = in.take(2);
    if (!mark || std::memcmp(mark->data(), kHeaderEnd, 2) != 0) return CaptureReadError::HeaderSize;

    const std::uint32_t length = h.recordLength;
    // Asked only after the whole header passed its checks, so a damaged header is reported rather
    // than a question.
    if (length > maxSamples && !takeLonger) return CaptureReadError::AskLonger;
    out.count = std::min(length, maxSamples);

    // All the record's sample bytes must be present because the remarks follow them, yet
    // sampleData covers only count samples: width 2, length 100 and count 50 take 25 bytes and
    // keep (100 + 7) / 8 = 13, holding 52 samples.
    const auto samples = in.take(packedBytes(out.packWidth, length));
    if (!samples) return CaptureReadError::Read;
    out.sampleData =
        samples->first(static_cast<std::size_t>(packedBytes(out.packWidth, out.count)));
    const auto remarks = in.take(h.remarkBytes);
    if (!remarks) return CaptureReadError::Read;
    // A stream that stops inside an escape pair is damaged, not merely short of remarks.
    std::uint8_t none[1];
    if (!decodeRemarks(*remarks, std::span<std::uint8_t>(none, 0)).ok)
        return CaptureReadError::Read;
    // Kept undecoded as a span into the image; storeCapture decodes it.
    out.remarkData = *remarks;
    return CaptureReadError::None;
}

CaptureReadError parseRawCapture(std::span<const std::uint8_t> file, std::uint64_t fileSize,
                                 std::uint32_t maxSamples, bool takeLonger, CaptureContents& out) {
    out.format = CaptureFormat::Raw;
    CaptureHeader& h = out.header;
    // Every file byte is one sample; a length past the 32-bit range is clamped to its maximum.
    h.recordLength = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(fileSize, std::numeric_limits<std::uint32_t>::max()));
    h.packWidth = 0;
    h.channels = kChannelCount;
    h.channelMask = 255;
    if (h.recordLength > maxSamples && !takeLonger) return CaptureReadError::AskLonger;
    out.count = std::min<std::uint32_t>(h.recordLength, maxSamples);
    // Only a raw file past the in-memory limit can hold more samples than were read.
    if (out.count > file.size()) return CaptureReadError::Read;
    out.sampleData = file.first(out.count);
    return CaptureReadError::None;
}

bool storeCapture(const CaptureContents& in, SampleBuffer& buffer, bool clearFirst,
                  ChannelDescriptors& channels, std::string& description, const FileView* from) {
    // Nothing here can fail but the growing, which comes first.
    if (in.count > buffer.capacity() || (!buffer.hasStorage() && in.count > 0)) {
        if (buffer.grow(in.count) != BufferResult::Done) return false;
    }
    // Cleared only after growing, so a refused grow returns before anything is cleared.
    if (clearFirst) buffer.clearAll();
    std::uint8_t* s = buffer.writableSamples();
    if (in.packWidth == 0) {
        // In blocks, each let go once copied: a mapped file never sits in memory whole beside
        // the buffer.
        constexpr std::size_t kBlock = 8u << 20;
        // Each 8 MiB block is copied, then released when it came from a view.
        for (std::size_t at = 0; at < in.count; at += kBlock) {
            const auto block =
                in.sampleData.subspan(at, std::min<std::size_t>(kBlock, in.count - at));
            std::memcpy(s + at, block.data(), block.size());
            if (from) from->release(block);
        }
    } else if (in.count > 0) {
        const unsigned w = in.packWidth;
        // Samples lie low bits first, k to a byte: sample p is the w bits at (p % k) * w of byte p
        // / k. With w 2 (k 4, m 3) the byte 0xE4 expands to 0, 1, 2, 3.
        const std::size_t k = 8 / w;
        const unsigned m = (1u << w) - 1;
        // The rest of the last packed byte is expanded too (up to the capacity), then its value
        // runs on to the end of the buffer.
        const std::size_t end =
            std::min(in.sampleData.size() * k, static_cast<std::size_t>(buffer.capacity()));
        for (std::size_t p = 0; p < end; ++p)
            s[p] = static_cast<std::uint8_t>((in.sampleData[p / k] >> ((p % k) * w)) & m);
        buffer.extendLast(static_cast<std::uint32_t>(end));
    }
    // While the buffer keeps no remarks, the file's remarks are dropped.
    if (buffer.remarksShown() && !in.remarkData.empty()) decodeRemarks(buffer, in.remarkData);
    // Only the descriptors read replace the caller's, the rest keep theirs; the description is
    // always replaced.
    for (std::size_t i = 0; i < in.channelsRead; ++i) channels[i] = in.channels[i];
    description = in.description;
    return true;
}

InterchangeResult importExchange(CaptureFormat format, std::string_view text, std::uint32_t vcdRate,
                                 std::uint32_t csvRate, std::uint32_t maxSamples, SampleBuffer& out,
                                 ChannelDescriptors& channels, LongerText longer,
                                 const TextDone& done) {
    // Any format but Vcd goes to the CSV importer, so only an exchange format belongs here.
    return format == CaptureFormat::Vcd
               ? importVcd(text, vcdRate, maxSamples, out, channels, longer, done)
               : importCsv(text, csvRate, maxSamples, out, channels, longer, done);
}

// ---------------------------------------------------------------------------------------------
// Writing

std::string exportExchange(CaptureFormat format, const SampleBuffer& buffer,
                           const ChannelDescriptors& channels, std::uint32_t channelCount,
                           std::uint32_t rate) {
    // As with importExchange, anything but Vcd is written as CSV.
    return format == CaptureFormat::Vcd ? exportVcd(buffer, channels, channelCount, rate)
                                        : exportCsv(buffer, channels, channelCount, rate);
}

bool buildCaptureParts(const SampleBuffer& buffer, CaptureKind kind, CaptureFormat format,
                       const CaptureFileInfo& info, CaptureHeader& h, CaptureImageParts& out) {
    out = CaptureImageParts{};
    const std::uint32_t record = buffer.recordLength();
    // The run of equal samples closing the record is not stored; loading restores it.
    const std::uint32_t length = record == 0 ? 0 : lastChangeWithin(buffer, record) + 1;
    const std::span<const std::uint8_t> samples =
        length > 0 ? std::span(buffer.sampleData(), length) : std::span<const std::uint8_t>{};
    // Reset for every format, though only a native file writes it.
    h = CaptureHeader{};
    if (format != CaptureFormat::Native) {
        // Raw, text and none get no head or tail, only the trimmed samples straight from the
        // buffer.
        out.samples = samples;
        return true;
    }
    std::vector<std::uint8_t>& image = out.head;
    try {
        const std::string_view desc = info.description;
        // The description ends at its first NUL or at the view's end.
        const std::size_t descText = strnlen(desc.data(), desc.size());
        const KindInfo kindInfo = infoOf(kind);
        unsigned w = 0;
        std::uint32_t channels = 1;
        // Descriptors, packing and remarks are written only for a logic capture with info.channels
        // set.
        const bool logic = kind == CaptureKind::Logic && info.channels != nullptr;
        if (logic) {
            channels = std::min<std::uint32_t>(info.channelCount, kChannelCount);
            // A channelCount of 3 packs at 4 bits, so a 10-sample record takes 5 bytes.
            w = packWidthFor(channels);
            // Remarks are encoded first so their byte count can go into the header; a failed
            // encoding answers false.
            if (buffer.remarksShown() && !encodeRemarks(buffer, out.tail)) return false;
        }
        // Four bytes of the three-letter literal copy its NUL too.
        std::memcpy(h.magic, kindInfo.magic, 4);
        h.version = (kind == CaptureKind::Scope || w != 0) ? kVersionPacked : kVersionUnpacked;
        h.mode = static_cast<std::uint8_t>(info.captureMode & 0xFFu);
        h.dataType = kindInfo.dataType;
        h.channels = static_cast<std::uint8_t>(channels);
        h.channelMask = 255;
        h.rate = info.rate;
        h.reserved20 = 1;
        // Counts the NUL, so an empty description stores 1 and no description bytes follow,
        // matching the reader's descLength > 1 test.
        h.descLength = static_cast<std::uint32_t>(descText + 1);
        h.recordLength = length;
        h.packWidth = static_cast<std::uint8_t>(w);
        h.remarkBytes = static_cast<std::uint32_t>(out.tail.size());

        // Appended only once every field is set, since its bytes are copied as they stand.
        appendBytes(image, &h, kHeaderBytes);
        if (h.descLength > 1) {
            appendBytes(image, desc.data(), descText);
            image.push_back(0);
        }
        if (logic) {
            for (std::size_t i = 0; i < channels; ++i) {
                const ChannelDescriptor& c = (*info.channels)[i];
                // Each name is written up to its first NUL and closed with one.
                appendBytes(image, c.name.c_str(), strnlen(c.name.c_str(), c.name.size()) + 1);
                // The flag byte mirrors the reader: enabled in bit 0, viewMark in bit 1.
                const std::uint8_t flags[4] = {
                    static_cast<std::uint8_t>((c.enabled & 1u) | ((c.viewMark & 1u) << 1)), 0, 0,
                    0};
                appendBytes(image, flags, 4);
            }
        }
        appendBytes(image, kHeaderEnd, 2);
        if (w == 0) {
            // Unpacked samples are not copied: the span points into the buffer, which must stay
            // unchanged until they are written.
            out.samples = samples;
        } else {
            const std::size_t at = image.size();
            const auto bytes = static_cast<std::size_t>(packedBytes(w, length));
            image.resize(at + bytes);
            // Packed samples go into head after the end mark and samples stays empty; a pack that
            // fills a different number of bytes answers false.
            if (buffer.pack(w, length, std::span(image.data() + at, bytes)) != bytes) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool buildCaptureImage(const SampleBuffer& buffer, CaptureKind kind, CaptureFormat format,
                       const CaptureFileInfo& info, CaptureHeader& header,
                       std::vector<std::uint8_t>& image) {
    CaptureImageParts parts;
    if (!buildCaptureParts(buffer, kind, format, info, header, parts)) return false;
    try {
        // The parts are appended after whatever image already holds; it is not cleared first.
        image.insert(image.end(), parts.head.begin(), parts.head.end());
        image.insert(image.end(), parts.samples.begin(), parts.samples.end());
        image.insert(image.end(), parts.tail.begin(), parts.tail.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace zf
