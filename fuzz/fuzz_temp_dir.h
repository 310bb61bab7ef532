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
        // Memory-backed when the system has it: every input is written and read back as a file.
        for (const char* base : {"/dev/shm", "/tmp"}) {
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
