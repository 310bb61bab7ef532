/*
 * Carries out atomic whole-file saves and bounded reads. writeFileAtomic vets the target with
 * checkWritable, removes temporaries left by killed saves, writes the content to a freshly created
 * temporary in the target's folder, syncs it and renames it over the target. Any failure after the
 * temporary exists unlinks it. Every refusal or failure goes through fail, which fills the
 * caller's FileFault. Temporary names carry the writer's pid, which temporaryPid reads back to
 * tell leftovers from live saves. Reads open through openForReading and size their work from the
 * file's status.
 */
#include "base/file_utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>


namespace zf {

namespace {

// Temporary names: ".zftool-save.<pid>.<hex>.tmp". The pid lets a later save tell the leftovers
// of a killed save from a save still in progress in another process.
constexpr std::string_view kTempPrefix = ".zftool-save.";
constexpr std::string_view kTempSuffix = ".tmp";

// Always returns false so callers can write "return fail(...)". An empty reason is replaced by the
// system text for the error.
bool fail(FileFault* fault, int error, std::string reason = {}) {
    if (fault) {
        fault->error = error;
        fault->reason = reason.empty() ? systemReason(error) : std::move(reason);
    }
    return false;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked, so this loops. EINTR retries; any other failure
        // returns with errno still set for the caller to read.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string directoryPart(const std::string& path) {
    // "x" gives ".", "/x" gives "/", and "/a/b" gives "/a".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The pid in a temporary name, or 0 when the name is not one of ours.
pid_t temporaryPid(std::string_view name) {
    // The name must have at least one character between the prefix and the suffix;
    // ".zftool-save.123.ab.tmp" yields 123.
    if (name.size() <= kTempPrefix.size() + kTempSuffix.size() ||
        name.substr(0, kTempPrefix.size()) != kTempPrefix ||
        name.substr(name.size() - kTempSuffix.size()) != kTempSuffix)
        return 0;
    std::string_view rest =
        name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
    const auto dot = rest.find('.');
    // Both a pid part and a hex part must be non-empty.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) return 0;
    long pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dot, pid);
    // The digits must fill the pid part completely and be positive, so "12x" or "0" is rejected.
    if (ec != std::errc() || end != rest.data() + dot || pid <= 0) return 0;
    // Only lowercase hex is accepted, which matches the "%llx" used by temporaryName.
    for (char c : rest.substr(dot + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    return static_cast<pid_t>(pid);
}

// Removes our temporary files in dir that a save killed before its rename left behind: only
// regular files of ours whose process no longer exists.
void removeStaleTemporaries(const std::string& dir) {
    // Working through the directory's descriptor with fstatat and unlinkat resolves each name
    // inside this same directory.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return;
    }
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(d)) {
        const pid_t pid = temporaryPid(e->d_name);
        // Temporaries of this process are skipped, since a save in another thread may still be
        // using them.
        if (pid == 0 || pid == self) continue;
        // kill with signal 0 only probes. EPERM means the process exists under another user, so
        // only ESRCH counts as gone.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW makes a link with our name show up as a link, so the next check
        // skips it.
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        ::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(d);
}

std::string temporaryName(const std::string& dir) {
    static std::atomic<unsigned> counter{0};
    const auto now = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    char tail[40];
    // The counter makes two names differ within one process even when the clock reads the same.
    // Remaining collisions are handled by O_EXCL and the retry loop in the caller.
    std::snprintf(tail, sizeof tail, "%llx", now * 2654435761ull + counter++);
    // For the root folder this avoids a leading "//".
    return (dir == "/" ? std::string() : dir) + "/" + std::string(kTempPrefix) +
           std::to_string(::getpid()) + "." + tail + std::string(kTempSuffix);
}

}  // namespace

std::string systemReason(int error) {
    char buf[256];
    // The GNU form returns its text; it may or may not use buf.
    const char* text = ::strerror_r(error, buf, sizeof buf);
    return text ? std::string(text) : std::string("error ") + std::to_string(error);
}

std::string fileFaultText(std::string_view text, const std::string& path, const FileFault& fault) {
    std::string out(text);
    out += '\n';
    out += path;
    if (!fault.reason.empty()) {
        out += ": ";
        out += fault.reason;
    }
    return out;
}

bool checkWritable(const std::string& path, WriteMode mode, FileFault* fault) {
    // An empty path is refused as ENOENT.
    if (path.empty()) return fail(fault, ENOENT);
    struct stat st {};
    // lstat is used so that a link at the target is seen as a link, not as the file it points to.
    if (::lstat(path.c_str(), &st) == 0) {
        // A link here could point anywhere the caller may write: never write through it.
        if (S_ISLNK(st.st_mode))
            return fail(fault, ELOOP, "a symbolic link; not written through it");
        if (S_ISDIR(st.st_mode)) return fail(fault, EISDIR);
        if (!S_ISREG(st.st_mode)) return fail(fault, EINVAL, "not a regular file");
        if (st.st_uid != ::geteuid()) return fail(fault, EPERM, "the file belongs to another user");
        // The owner's write bit is the read-only mark; it counts for root too.
        if (mode != WriteMode::ClearReadOnly &&
            (!(st.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0))
            return fail(fault, EACCES);
    } else if (errno != ENOENT) {
        // Only ENOENT, a new file, goes on to the folder checks; any other lstat failure is
        // reported.
        return fail(fault, errno);
    }
    const std::string dir = directoryPart(path);
    struct stat ds {};
    if (::stat(dir.c_str(), &ds) != 0) return fail(fault, errno);
    if (!S_ISDIR(ds.st_mode)) return fail(fault, ENOTDIR);
    // Creating the temporary and renaming it need both write and search permission on the folder.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return fail(fault, errno);
    return true;
}

bool writeFileAtomic(const std::string& path, const void* data, std::size_t size, WriteMode mode,
                     FileFault* fault) {
    const WritePart whole{data, size};
    return writeFileAtomic(path, std::span(&whole, 1), mode, fault);
}

bool writeFileAtomic(const std::string& path, std::span<const WritePart> parts, WriteMode mode,
                     FileFault* fault) {
    if (!checkWritable(path, mode, fault)) return false;
    mode_t perms = 0;
    bool keepPerms = false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // A write-protected settings file comes back writable; other bits stay as they were.
        perms = (st.st_mode & 07777) | S_IWUSR;
        keepPerms = true;
    }
    const std::string dir = directoryPart(path);
    removeStaleTemporaries(dir);

    std::string temp;
    int fd = -1;
    // Up to 100 fresh names are tried. EEXIST moves on to the next name, and any other open error
    // ends the save at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporaryName(dir);
        // A new name only: O_EXCL with O_NOFOLLOW never opens anything that was already there.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    keepPerms ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return fail(fault, errno);
    }
    if (fd < 0) return fail(fault, EEXIST);
    int error = 0;
    for (const WritePart& part : parts) {
        // After the first failed part no further parts are written, and that part's errno is kept.
        if (!error && !writeAll(fd, part.data, part.size)) error = errno;
    }
    if (!error && keepPerms && ::fchmod(fd, perms) != 0) error = errno;
    // fsync before rename, so the name never points at content that is not yet on disk.
    if (!error && ::fsync(fd) != 0) error = errno;
    // A failing close is an error too, unless an earlier one was already recorded.
    if (::close(fd) != 0 && !error) error = errno;
    // The temporary sits in the target's folder, so the rename stays on one filesystem and
    // replaces the target in a single step.
    if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temp.c_str());
        return fail(fault, error);
    }
    return true;
}

namespace {

// The file opened for reading and its status; -1 (fault filled) when it cannot be opened or is a
// directory.
int openForReading(const std::string& path, struct stat& st, FileFault* fault) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(fault, errno);
        return -1;
    }
    // fstat checks the file that was actually opened. A directory can be opened read-only, so it
    // is rejected here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        fail(fault, S_ISDIR(st.st_mode) ? EISDIR : errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int readWholeFile(const std::string& path, void* data, std::size_t size, std::size_t* got,
                  FileFault* fault) {
    if (got) *got = 0;
    struct stat st {};
    const int fd = openForReading(path, st, fault);
    if (fd < 0) return 1;
    auto* p = static_cast<unsigned char*>(data);
    std::size_t total = 0;
    int error = 0;
    while (total < size) {
        const ssize_t n = ::read(fd, p + total, size - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        // A short file is no error; the loop stops at end of file and *got reports the shorter
        // count.
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got) *got = total;
    if (error) {
        fail(fault, error);
        return 1;
    }
    return 0;
}

int readFileText(const std::string& path, std::size_t limit, std::string& out, FileFault* fault) {
    out.clear();
    struct stat st {};
    const int fd = openForReading(path, st, fault);
    if (fd < 0) return 1;
    // A regular file says how long it is; anything else is read in steps up to the limit.
    const bool regular = S_ISREG(st.st_mode);
    const std::size_t want =
        regular ? std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit) : limit;
    constexpr std::size_t kStep = 64 * 1024;
    int error = 0;
    std::size_t total = 0;
    while (total < want) {
        if (total == out.size()) out.resize(regular ? want : std::min(want, total + kStep));
        const ssize_t n = ::read(fd, out.data() + total, out.size() - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Trims the buffer to what was read, even after an error.
    out.resize(total);
    if (error) {
        fail(fault, error);
        return 1;
    }
    return 0;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    // Paths compare equal only through device and inode, so two spellings or a link to the same
    // file match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isSaveTemporaryName(std::string_view name) { return temporaryPid(name) != 0; }

}  // namespace zf
