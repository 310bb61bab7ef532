/*
 * Finds where the program keeps its files on a POSIX system. resolveDataDirFor picks the data
 * directory by a fixed precedence and creates it through makeDirectories. findDataFile looks in
 * the data directory and then in each folder from shareDirectories, using findEntryIn in each,
 * which tries the exact name before a case-insensitive scan. executablePath reads the link to the
 * running program once and caches it for later calls.
 */
#include "base/data_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/path_utils.h"

namespace zf {

namespace {

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string envOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::optional<std::string> usable(const std::string& dir, std::string* error) {
    if (makeDirectories(dir)) return dir;
    if (error) *error = "Cannot create the data directory " + dir + ": " + std::strerror(errno);
    return std::nullopt;
}

std::optional<std::string> findIn(const std::string& dir, std::string_view name) {
    return findEntryIn(dir, name, false);
}

}  // namespace

std::string executablePath() {
    // Read once: start-up asks several times, and each reading walks the path in the kernel.
    static const std::string path = [] {
        char buf[4096];
        // readlink writes no terminating NUL, so the returned count n is what delimits the string;
        // a failure or an empty reply gives "".
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n <= 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
    }();
    return path;
}

bool makeDirectories(const std::string& dir) {
    if (dir.empty()) return false;
    if (isDirectory(dir)) return true;
    std::string parent = dir;
    while (!parent.empty() && isPathSeparator(parent.back())) parent.pop_back();
    stripLastComponent(parent);
    // Parents are created first, recursively. The parent != dir test ends the recursion when
    // stripping changed nothing.
    if (!parent.empty() && parent != dir && !makeDirectories(parent)) return false;
    // EEXIST counts as success only when the entry really is a directory, for example one made by
    // another process meanwhile; an existing plain file gives false.
    return ::mkdir(dir.c_str(), 0777) == 0 || (errno == EEXIST && isDirectory(dir));
}

static std::string runningExeDir() {
    std::string dir = executablePath();
    stripLastComponent(dir);
    return dir;
}

std::string installedShareDir(const std::string& exeDir) {
    std::string dir = exeDir;
    while (dir.size() > 1 && isPathSeparator(dir.back())) dir.pop_back();
    if (fileNameOf(dir) != "bin") return {};
    stripLastComponent(dir);
    // For "/opt/zf/bin/" the trailing slash goes, the last name is "bin", and the result is
    // "/opt/zf/share/zftool" if that folder exists. When stripping leaves nothing, the root is
    // used.
    const std::string share = joinPath(dir.empty() ? std::string("/") : dir, "share/zftool");
    return isDirectory(share) ? share : std::string();
}

std::vector<std::string> shareDirectories() {
    std::vector<std::string> dirs;
    const std::string exeDir = runningExeDir();
    // Installed: the share folder beside bin/. Otherwise the executable's own folder, where a
    // build tree keeps what it generated (the guide), also when --home points elsewhere.
    std::string beside = installedShareDir(exeDir);
    if (beside.empty()) beside = exeDir;
    if (!beside.empty()) dirs.push_back(std::move(beside));
    // The configured share folder is added only when it is not already the first entry, so it is
    // never searched twice.
    if (dirs.empty() || dirs.front() != ZFTOOL_SHARE_DIR) dirs.emplace_back(ZFTOOL_SHARE_DIR);
    return dirs;
}

std::optional<std::string> resolveDataDir(const std::string& homeOption, std::string* error) {
    return resolveDataDirFor(homeOption, runningExeDir(), error);
}

std::optional<std::string> resolveDataDirFor(const std::string& homeOption, const std::string& exeDir,
                                             std::string* error) {
    // An explicit option wins, then the environment variable. Either one is created if missing,
    // and it is never replaced by a fallback when creation fails.
    if (!homeOption.empty()) return usable(homeOption, error);
    if (std::string env = envOrEmpty("ZFTOOL_HOME"); !env.empty()) return usable(env, error);

    // An installed program never keeps its settings beside itself, even when run as root or
    // installed into a folder the user may write (a private prefix).
    const bool systemPlace =
        exeDir.rfind("/usr/", 0) == 0 || exeDir == "/usr" || exeDir == "/bin" || exeDir == "/sbin";
    const bool portable = !exeDir.empty() && !systemPlace && installedShareDir(exeDir).empty() &&
                          ::access(exeDir.c_str(), W_OK) == 0;
    if (portable) return exeDir;

    std::string config = envOrEmpty("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored; with HOME=/home/u the result is
    // /home/u/.config/zftool.
    if (config.empty() || config.front() != '/') {
        const std::string home = envOrEmpty("HOME");
        if (home.empty()) {
            if (error) *error = "Cannot find a place for the settings: HOME is not set";
            return std::nullopt;
        }
        config = joinPath(home, ".config");
    }
    return usable(joinPath(config, "zftool"), error);
}

AppPaths pathsFor(const std::string& dataDir) {
    return {dataDir, joinPath(dataDir, "zftool.INI"), joinPath(dataDir, "zftool.dat")};
}

std::optional<std::string> findEntryIn(const std::string& dir, std::string_view name,
                                       bool directory) {
    if (dir.empty() || name.empty()) return std::nullopt;
    const auto wantedKind = [directory](const std::string& path) {
        return directory ? isDirectory(path) : isRegularFile(path);
    };
    const std::string exact = joinPath(dir, name);
    // An exact match of the wanted kind is taken without reading the directory.
    if (wantedKind(exact)) return exact;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> found;
    const std::string wanted(name);
    while (const dirent* e = ::readdir(d)) {
        // The first case-insensitive match of the wanted kind in readdir order is taken. If
        // several spellings exist, the choice depends on the directory's order.
        if (::strcasecmp(e->d_name, wanted.c_str()) == 0) {
            std::string candidate = joinPath(dir, e->d_name);
            if (wantedKind(candidate)) {
                found = std::move(candidate);
                break;
            }
        }
    }
    ::closedir(d);
    return found;
}

std::optional<std::string> findDataFile(const std::string& dataDir, std::string_view name) {
    // The data directory is searched before any share folder, so a copy placed there overrides the
    // installed one.
    if (auto f = findIn(dataDir, name)) return f;
    for (const std::string& dir : shareDirectories())
        if (auto f = findIn(dir, name)) return f;
    return std::nullopt;
}

}  // namespace zf
