#pragma once
// Whole-file reads and writes. Every write goes to a temporary file in the target's directory
// that is renamed over the target, so a failed save never destroys the previous file. A write
// never goes through a symbolic link and never replaces a file that belongs to another user.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zf {

enum class WriteMode {
    Normal,         // a write-protected target is refused
    ClearReadOnly,  // a write-protected target is replaced by a writable file (the settings file)
};

// Why a file operation failed: the system's error number (0 for a refusal of our own) and its
// text as the user should read it ("Permission denied").
struct FileFault {
    int error = 0;
    std::string reason;
};

// The system's text for an error number.
std::string systemReason(int error);

// The program's message followed, on the next line, by the path and the reason:
// "Error save file\n/home/u/x.rvd: Permission denied".
std::string fileFaultText(std::string_view text, const std::string& path, const FileFault& fault);

// Whether a save may create or replace path: the target is not a link, not another user's
// file, a regular file, writable (or mode allows clearing the mark), and its folder is writable.
bool checkWritable(const std::string& path, WriteMode mode, FileFault* fault = nullptr);

// Writes size bytes as the whole new content of path. Returns true on success; on failure the
// previous file (if any) is untouched and no temporary file is left behind. Temporary files of
// earlier saves in the same folder whose process has ended are removed first.
bool writeFileAtomic(const std::string& path, const void* data, std::size_t size,
                     WriteMode mode = WriteMode::Normal, FileFault* fault = nullptr);

// One stretch of bytes of a file written in parts.
struct WritePart {
    const void* data = nullptr;
    std::size_t size = 0;
};
// The same with the content given as parts written one after the other, so that a large
// content need not be copied into one block first.
bool writeFileAtomic(const std::string& path, std::span<const WritePart> parts,
                     WriteMode mode = WriteMode::Normal, FileFault* fault = nullptr);

// Reads up to size bytes; 1 when the file cannot be opened or read, else 0. *got receives the
// count read, *fault why it failed (error ENOENT: there is no such file).
int readWholeFile(const std::string& path, void* data, std::size_t size, std::size_t* got = nullptr,
                  FileFault* fault = nullptr);

// Up to limit bytes of the file as text, the storage sized from the file rather than from the
// limit; 1 when it cannot be opened or read, else 0. *fault as for readWholeFile.
int readFileText(const std::string& path, std::size_t limit, std::string& out,
                 FileFault* fault = nullptr);

bool fileExists(const std::string& path);

// Whether two paths name the same existing file (same device and inode), links followed.
bool sameFile(const std::string& a, const std::string& b);

// Whether name is one of the temporary names our saves use.
bool isSaveTemporaryName(std::string_view name);

}  // namespace zf
