#pragma once
// Path editing on plain text. Both '/' and '\' count as separators, so paths written either way
// work; a ':' counts only as the drive mark of the "C:" form, since Linux names may contain colons.
#include <string>
#include <string_view>

namespace zf {

bool isPathSeparator(char c);

// Cuts the text at its last separator (the separator goes too); no separator: unchanged.
void stripLastComponent(std::string& path);

// Replaces (or adds) the extension. ext with a leading '.' replaces the dot too. The scan runs
// backwards and stops at a separator, so a dot in a directory name is never taken.
// Returns 1 and does nothing for empty text, else 0.
int replaceExtension(std::string& path, std::string_view ext);

// The text after the last '.', when no separator follows that dot; else empty.
std::string extensionOf(std::string_view path);

// The last component: the text after the last separator (or drive mark); the whole text if none.
std::string fileNameOf(std::string_view path);

// Joins a directory and a name with '/'.
std::string joinPath(std::string_view dir, std::string_view name);

}  // namespace zf
