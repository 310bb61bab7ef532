#pragma once
// Where the program keeps its files. The data directory holds the settings record and the
// profile; read-only data (catalogue, scripts, firmware, help) is looked up there first and then
// in the installed share directory.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zf {

struct AppPaths {
    std::string exeDir;        // the data directory
    std::string profileFile;   // exeDir + "/zftool.INI"
    std::string settingsFile;  // exeDir + "/zftool.dat"
};

// Full path of the running executable ("" when the system does not say).
std::string executablePath();

// The data directory: homeOption if given, else $ZFTOOL_HOME, else the executable's directory
// when it is writable and neither a system location nor an installed layout (a portable build),
// else $XDG_CONFIG_HOME/zftool (~/.config/zftool). The directory is created when missing.
// Returns none and fills *error when it cannot be had.
std::optional<std::string> resolveDataDir(const std::string& homeOption, std::string* error);

// The same for an executable in exeDir (resolveDataDir passes the running one's folder).
std::optional<std::string> resolveDataDirFor(const std::string& homeOption, const std::string& exeDir,
                                             std::string* error);

// The read-only share folder of an installed layout: exeDir is <prefix>/bin and
// <prefix>/share/zftool exists. Empty otherwise (a build tree or a portable folder).
std::string installedShareDir(const std::string& exeDir);

// Where read-only data is looked up after the data directory: the share folder beside the
// running executable (so an install into any prefix finds its files) or, when it is no installed
// layout, the executable's own folder (a build tree); then the configured prefix's share folder.
std::vector<std::string> shareDirectories();

AppPaths pathsFor(const std::string& dataDir);

// A read-only data file by name: in dataDir, then in the installed share directory; each time
// the name as written first, then any case-insensitive match ("LA.CFG" finds "la.cfg").
std::optional<std::string> findDataFile(const std::string& dataDir, std::string_view name);

// An entry of dir by name: the name as written first, then any case-insensitive match; a regular
// file, or a directory when `directory` is set.
std::optional<std::string> findEntryIn(const std::string& dir, std::string_view name,
                                       bool directory = false);

// Creates a directory and its parents; true when it exists afterwards.
bool makeDirectories(const std::string& dir);

}  // namespace zf
