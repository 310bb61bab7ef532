#pragma once
// Capture files: native logic (.rvd) and scope (.rva) files with header, description, channel
// descriptors, samples (packed for few channels) and remarks; raw sample files (.raw, .txt).
// Plain reading and writing: file images in, checked contents and results out. The commands
// that ask the user and show messages are built on these in the Workbench's layer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_utils.h"
#include "base/le_int.h"
#include "base/mapping_guard.h"
#include "capture/channel.h"
#include "capture/interchange.h"

namespace zf {

class SampleBuffer;

// The 60-byte header that opens a native file.
struct CaptureHeader {
    char magic[4];          // "RVD" / "RVA" and a NUL
    std::uint8_t version;   // 0x10 unpacked, 0x11 packed-capable
    std::uint8_t mode;      // low byte of captureMode
    std::uint8_t dataType;  // 1 logic, 2 scope
    std::uint8_t channels;
    LeU32 channelMask;
    LeU32 rate;
    LeU32 reserved16;
    LeU32 reserved20;  // written 1
    std::uint8_t reserved24[8];
    LeU32 descLength;  // description length + its NUL
    LeU32 recordLength;
    std::uint8_t packWidth;  // 1, 2, 4 bits per sample; 0 = one byte per sample
    LeU32 remarkBytes;
    std::uint8_t reserved45[15];
};
static_assert(sizeof(CaptureHeader) == 60);
static_assert(offsetof(CaptureHeader, channelMask) == 8);
static_assert(offsetof(CaptureHeader, rate) == 12);
static_assert(offsetof(CaptureHeader, descLength) == 32);
static_assert(offsetof(CaptureHeader, recordLength) == 36);
static_assert(offsetof(CaptureHeader, packWidth) == 40);
static_assert(offsetof(CaptureHeader, remarkBytes) == 41);

enum class CaptureKind { Logic, Scope };
// Vcd and Csv are the exchange formats of logic captures (value change dump, comma-separated).
enum class CaptureFormat { Native, Raw, Text, None, Vcd, Csv };

// What the capture-file commands remember for the whole run.
struct CaptureFileState {
    CaptureHeader logicHeader{};
    CaptureHeader scopeHeader{};
    std::string description;    // shared by logic and scope files
    std::string rememberedDir;  // directory of the last file chosen in a dialog
    std::string logicFileName;  // current file names, set by Save As
    std::string scopeFileName;
    // The capture as a document: the file it was last opened from or saved to ("" for a
    // recording never saved), and for the logic capture whether it changed since.
    std::string logicDocument;
    std::string scopeDocument;
    bool logicModified = false;
};

// Samples a load takes without asking first.
inline constexpr std::uint32_t kLoadSamplesWithoutAsking = 32768;
// Samples the window's Open and Import take into the logic capture without asking: captures of
// millions of samples are viewed whole (the buffer grows; a failed allocation is reported and
// the capture kept). As many as the largest raw file read holds.
inline constexpr std::uint32_t kOpenMaxSamples = 1u << 26;
// Files larger than this are refused ("Error read file"): they are read whole into memory.
inline constexpr std::size_t kMaxCaptureFileBytes = 64u * 1024 * 1024;
// Loaded channel names are cut to this many bytes: decoders print them into fixed-size lines.
inline constexpr std::size_t kMaxChannelNameBytes = 64;
// Value change dumps and CSV text larger than this are refused: they are read whole too.
inline constexpr std::size_t kMaxCaptureTextBytes = 256u * 1024 * 1024;

// The capture file types by extension, case ignored.
enum class CaptureFileType { Rvd, Rva, Raw, Txt, Vcd, Csv, Unknown };
CaptureFileType fileTypeOf(std::string_view path);
// "rvd", "rva", "raw", "txt", "vcd", "csv" or "unknown".
const char* fileTypeName(CaptureFileType t);

// The format a file name asks for: the kind's own extension ("rvd" for logic, "rva" for scope)
// is native, "raw" raw, "txt" text, for logic captures "vcd" and "csv" the exchange formats,
// anything else none. Case does not matter. Text and none are written exactly like raw.
CaptureFormat formatForName(std::string_view path, CaptureKind kind = CaptureKind::Logic);

bool isExchange(CaptureFormat f);

// The kind's extension without its dot: "rvd" or "rva".
std::string_view nativeExtension(CaptureKind kind);

// ---------------------------------------------------------------------------------------------
// Reading

enum class FileReadStatus { Ok, CannotOpen, Failed, TooLarge };

struct FileBytes {
    FileReadStatus status = FileReadStatus::Failed;
    std::vector<std::uint8_t> bytes;  // at most the limit
    std::uint64_t fileSize = 0;       // the whole length (as far as read for a non-regular file)
    FileFault fault;                  // why it could not be opened or read (reason may be empty)
};

struct FileReadOptions {
    // Anything but a regular file is refused (CannotOpen, "not a regular file") before it is
    // opened, and so is a file longer than the limit (TooLarge) before it is read.
    bool regularOnly = false;
};

// Up to limit bytes of the file, sized from the file rather than from the limit. A file that is
// not regular has no size to trust: one byte past the limit is read to see whether it goes on.
FileBytes readFileBytes(const std::string& path, std::size_t limit, FileReadOptions options = {});

// A capture file's bytes for reading without a copy: a regular file is mapped, its pages read in
// as they are used; anything else (a pipe) is read into memory up to a limit. Captures longer
// than any buffer the window keeps are read this way, so a load costs the samples it stores,
// not a file image beside them. A file that another program shortens while it is read reads as
// zeros past its new end: whoever read the bytes checks `damaged()` before trusting them.
class FileView {
public:
    FileView() = default;
    ~FileView();
    FileView(FileView&& other) noexcept;
    FileView& operator=(FileView&& other) noexcept;
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    FileReadStatus status = FileReadStatus::Failed;
    std::uint64_t fileSize = 0;  // as FileBytes
    FileFault fault;

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    // The file shrank while its mapping was read: what was read is not the file.
    bool damaged() const { return watch_.damaged(); }
    // The bytes of part (inside bytes()) are not needed again: a mapping lets their pages go.
    void release(std::span<const std::uint8_t> part) const;

private:
    friend FileView viewFileBytes(const std::string& path, std::size_t limit,
                                  FileReadOptions options);
    void unmap();
    void* map_ = nullptr;
    std::size_t mapBytes_ = 0;
    MappingWatch watch_;
    std::vector<std::uint8_t> copy_;
    std::span<const std::uint8_t> bytes_;
};

// The whole of a regular file, mapped; for anything else as readFileBytes with the limit.
FileView viewFileBytes(const std::string& path, std::size_t limit, FileReadOptions options = {});

enum class CaptureReadError {
    None,
    AskLonger,           // the record is longer than maxSamples: ask, then read with takeLonger
    HeaderSize,          // "Header size error!"
    UnsupportedVersion,  // "Unsupported file version"
    TooManyChannels,     // "Too many channels unsupported!"
    Read,                // "Error read file"
};

// Everything a load takes from a native or raw file, checked before any of it is stored. The
// spans point into the file image, which must outlive it.
struct CaptureContents {
    CaptureHeader header{};
    CaptureFormat format = CaptureFormat::Raw;
    bool wrongDataType = false;  // "Unknown data type": a warning, the file still loads
    std::string description;
    ChannelDescriptors channels{};
    std::size_t channelsRead = 0;
    unsigned packWidth = 0;                    // 1, 2, 4; 0 one byte per sample
    std::uint32_t count = 0;                   // samples to store
    std::span<const std::uint8_t> sampleData;  // the bytes holding them
    std::span<const std::uint8_t> remarkData;
};

// Whether a file is read as native: a native name whose content could be the start of a native
// file, so a file cut inside its magic is refused rather than read as samples.
bool readsAsNative(CaptureKind kind, std::string_view path, std::span<const std::uint8_t> file);

// Takes apart a native file image of the kind (fileSize: the file's whole length) or a raw one.
// out.header comes in with what a raw file keeps of the previous header (and its rate); a native
// file replaces it. Up to maxSamples samples are taken; a longer record answers AskLonger (after
// the header was checked) unless takeLonger, which takes the first maxSamples.
CaptureReadError parseNativeCapture(CaptureKind kind, std::span<const std::uint8_t> file,
                                    std::uint64_t fileSize, std::uint32_t maxSamples,
                                    bool takeLonger, CaptureContents& out);
CaptureReadError parseRawCapture(std::span<const std::uint8_t> file, std::uint64_t fileSize,
                                 std::uint32_t maxSamples, bool takeLonger, CaptureContents& out);

// Stores checked contents: the buffer grows when it must (false, nothing stored, when it cannot),
// is cleared first when asked, takes the samples and (while it keeps remarks) the remarks; the
// channels read and the description go to channels and description. When the contents come
// from a view, the sample bytes are handed back to it block by block as they are stored.
bool storeCapture(const CaptureContents& in, SampleBuffer& buffer, bool clearFirst,
                  ChannelDescriptors& channels, std::string& description,
                  const FileView* from = nullptr);

// A value change dump (Vcd, at vcdRate; 0 takes the rate its time stamps give) or CSV text (at
// csvRate) read into out, as the importers do.
InterchangeResult importExchange(CaptureFormat format, std::string_view text, std::uint32_t vcdRate,
                                 std::uint32_t csvRate, std::uint32_t maxSamples, SampleBuffer& out,
                                 ChannelDescriptors& channels, LongerText longer = LongerText::Cut,
                                 const TextDone& done = {});

// ---------------------------------------------------------------------------------------------
// Writing

// The buffer as a value change dump (Vcd) or CSV text (any other format).
std::string exportExchange(CaptureFormat format, const SampleBuffer& buffer,
                           const ChannelDescriptors& channels, std::uint32_t channelCount,
                           std::uint32_t rate);

// What a native file records beside the samples.
struct CaptureFileInfo {
    std::uint32_t channelCount = 8;  // logic: the channels stored (their descriptors with them)
    std::uint32_t captureMode = 0;
    std::uint32_t rate = 0;
    std::string_view description;
    const ChannelDescriptors* channels = nullptr;  // logic files
};

// A file image in three parts, in file order: what goes before the buffer's own sample bytes
// (the native header, or packed samples with it), those bytes where they lie in the buffer,
// and what follows (the remarks). Writing the parts one after the other writes the file.
struct CaptureImageParts {
    std::vector<std::uint8_t> head;
    std::span<const std::uint8_t> samples;  // into the buffer: valid while it is unchanged
    std::vector<std::uint8_t> tail;
};

// The file image of the buffer: a native file for Native (header filled too), the bare sample
// bytes for every other format. The record is stored up to its last change. False when storage
// for it cannot be had.
bool buildCaptureParts(const SampleBuffer& buffer, CaptureKind kind, CaptureFormat format,
                       const CaptureFileInfo& info, CaptureHeader& header, CaptureImageParts& out);
// The same as one block.
bool buildCaptureImage(const SampleBuffer& buffer, CaptureKind kind, CaptureFormat format,
                       const CaptureFileInfo& info, CaptureHeader& header,
                       std::vector<std::uint8_t>& image);

}  // namespace zf
