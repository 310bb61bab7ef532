#pragma once
// A folder for the files one fuzzing process writes, removed with everything in it when the
// process ends (libFuzzer ends through exit(), which runs the destructors of statics).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zf::fuzz {

class FuzzTempDir {
public:
    explicit FuzzTempDir(const std::string& tag) {
        // Under $TMPDIR when it is set (./dev fuzz points it at a folder it removes, so even a
        // crashed run leaves nothing behind); else memory-backed when the system has it: every
        // input is written and read back as a file.
        const char* env = std::getenv("TMPDIR");
        for (const char* base : {env && *env ? env : "/dev/shm", "/dev/shm", "/tmp"}) {
            std::string tmpl = std::string(base) + "/zftool-fuzz-" + tag + "-XXXXXX";
            if (::mkdtemp(tmpl.data()) != nullptr) {
                path_ = tmpl;
                return;
            }
        }
        std::abort();
    }
    ~FuzzTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    FuzzTempDir(const FuzzTempDir&) = delete;
    FuzzTempDir& operator=(const FuzzTempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace zf::fuzz
