/*
 * Whole-file writes go through a uniquely named temporary file beside the resolved target. That
 * file is created exclusively, filled, given the old file's permission bits, flushed to disk and
 * then renamed over the target, so the target holds either its old or its new content. Reads fill
 * the caller's buffer up to its size and report how many bytes came in. Existence is a plain stat,
 * so it follows links and answers for any file type.
 */
#include "app/file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "app/platform.h"

namespace zf {

namespace {

// Loops because write may store fewer bytes than asked. An interrupted call (EINTR) is retried;
// any other error returns false with part of the data already written.
bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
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

// The file a write must land in: a symbolic link is followed, so the link stays a link.
std::string resolveTarget(const std::string& path) {
    struct stat st {};
    // lstat sees the link itself rather than its target. realpath resolves the whole chain; when
    // that fails, as for a dangling link, the path is used as given.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string out(real);
            std::free(real);
            return out;
        }
    }
    return path;
}

}  // namespace

bool writeFileAtomic(const std::string& path, const void* data, std::size_t size, WriteMode mode) {
    if (path.empty()) return false;
    const std::string target = resolveTarget(path);
    mode_t perms = 0666;
    bool keepPerms = false;
    struct stat st {};
    // An existing target must be a regular file, and its permission bits carry over to the new
    // file. A missing target leaves perms at 0666 and keepPerms false, so the new file gets 0666
    // as narrowed by the umask.
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        // The owner's write bit is the read-only mark; it counts for root too.
        const bool readOnly = !(st.st_mode & S_IWUSR) || ::access(target.c_str(), W_OK) != 0;
        if (readOnly) {
            if (mode != WriteMode::ClearReadOnly) return false;
            // Only the owner's write bit is added. The mask 07777 keeps the permission, setuid,
            // setgid and sticky bits but drops the file-type bits that chmod does not take.
            if (::chmod(target.c_str(), (st.st_mode | S_IWUSR) & 07777) != 0) return false;
            st.st_mode |= S_IWUSR;
        }
        perms = st.st_mode & 07777;
        keepPerms = true;
    }

    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    // The name is built from the pid and a process-wide counter. O_EXCL refuses a name that
    // already exists, so up to 100 names are tried. Any error other than EEXIST ends the call at
    // once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = writeAll(fd, data, size);
    // open's 0666 was narrowed by the umask, so an existing file's exact bits are set again on the
    // descriptor before the rename makes them visible.
    if (ok && keepPerms) ok = ::fchmod(fd, perms) == 0;
    // Each step runs only if the ones before it succeeded, but close always runs. fsync comes
    // before the rename so the renamed file already has its data on disk.
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    // On any failure the temporary is removed, and the target has not been touched because the
    // rename is the last step.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

int writeWholeFile(Platform& platform, const std::string& path, const void* data,
                   std::size_t size) {
    if (writeFileAtomic(path, data, size)) return 0;
    platform.error("Error save file");
    return 1;
}

int readWholeFile(const std::string& path, void* data, std::size_t size, std::size_t* got) {
    if (got) *got = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return 1;
    }
    auto* p = static_cast<unsigned char*>(data);
    std::size_t total = 0;
    while (total < size) {
        const ssize_t n = ::read(fd, p + total, size - total);
        if (n < 0 && errno == EINTR) continue;
        // End of file, or an error other than EINTR, stops the loop. The bytes read so far are
        // reported through got, and the result is still 0.
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got) *got = total;
    return 0;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace zf
