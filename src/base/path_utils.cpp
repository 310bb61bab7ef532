/*
 * Edits and splits path text with no file-system access, treating '/' and '\' alike. Functions
 * that care about the last component find it by scanning back from the end, and a ':' only counts
 * at index 1, so other colons stay part of a name.
 */
#include "base/path_utils.h"

namespace zf {

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

namespace {
// A drive mark is the ':' of "X:" at index 1.
bool isDriveMark(std::string_view path, std::size_t i) { return i == 1 && path[i] == ':'; }
}  // namespace

void stripLastComponent(std::string& path) {
    for (std::size_t i = path.size(); i-- > 0;) {
        if (isPathSeparator(path[i])) {
            path.resize(i);
            return;
        }
    }
}

int replaceExtension(std::string& path, std::string_view ext) {
    if (path.empty()) return 1;
    // The scan stops before index 0, so a leading dot as in ".profile" is never taken as an
    // extension. Example: "dir/a.txt" with ".md" and with "md" both give "dir/a.md".
    for (std::size_t i = path.size(); i-- > 1;) {
        const char c = path[i];
        if (c == '.') {
            path.resize(!ext.empty() && ext.front() == '.' ? i : i + 1);
            break;
        }
        if (isPathSeparator(c) || isDriveMark(path, i)) break;
    }
    path.append(ext);
    return 0;
}

std::string extensionOf(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return {};
    for (std::size_t i = dot + 1; i < path.size(); ++i)
        if (isPathSeparator(path[i])) return {};
    return std::string(path.substr(dot + 1));
}

std::string fileNameOf(std::string_view path) {
    for (std::size_t i = path.size(); i-- > 1;) {
        if (isPathSeparator(path[i]) || isDriveMark(path, i))
            return std::string(path.substr(i + 1));
    }
    return std::string(path);
}

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string out(dir);
    // An empty dir returns the name alone, and a dir that already ends in either separator gets no
    // second one.
    if (!out.empty() && !isPathSeparator(out.back())) out.push_back('/');
    out.append(name);
    return out;
}

}  // namespace zf
