#pragma once
// Whole-file reads and writes. Every write goes to a temporary file in the target's directory
// that is renamed over the target, so a failed save never destroys the previous file.
#include <cstddef>
#include <string>

namespace zf {

class Platform;

enum class WriteMode {
    Normal,         // a write-protected target is refused
    ClearReadOnly,  // a write-protected target is made writable first (the settings file)
};

// Writes size bytes as the whole new content of path. Returns true on success; on failure the
// previous file (if any) is untouched and no temporary file is left behind.
bool writeFileAtomic(const std::string& path, const void* data, std::size_t size,
                     WriteMode mode = WriteMode::Normal);

// As writeFileAtomic; on failure shows "Error save file" and returns 1, else 0.
int writeWholeFile(Platform& platform, const std::string& path, const void* data, std::size_t size);

// Reads up to size bytes; 1 when the file cannot be opened, else 0. *got receives the count read.
int readWholeFile(const std::string& path, void* data, std::size_t size,
                  std::size_t* got = nullptr);

bool fileExists(const std::string& path);

}  // namespace zf
