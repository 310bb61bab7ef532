// Runs one fuzz target's entry function over every file of its corpus: fuzz_replay TARGET DIR.
// A finding shows as the process ending abnormally (abort or a sanitizer report) on its file,
// whose name is printed first.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay_entries.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_replay TARGET CORPUS_DIR\n");
        return 2;
    }
    const zf::fuzz::ReplayEntry* entry = nullptr;
    for (const auto& e : zf::fuzz::kReplayEntries)
        if (std::strcmp(e.name, argv[1]) == 0) entry = &e;
    if (entry == nullptr) {
        std::fprintf(stderr, "fuzz_replay: no target %s\n", argv[1]);
        return 2;
    }
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(argv[2], ec))
        if (f.is_regular_file()) files.push_back(f.path());
    if (ec || files.empty()) {
        std::fprintf(stderr, "fuzz_replay: no corpus in %s\n", argv[2]);
        return 1;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        std::ifstream in(p, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        std::fprintf(stderr, "%s\n", p.filename().c_str());
        // Never a null pointer, as libFuzzer passes an empty input.
        static const std::uint8_t none = 0;
        entry->run(bytes.empty() ? &none : reinterpret_cast<const std::uint8_t*>(bytes.data()),
                   bytes.size());
    }
    std::printf("%s: %zu inputs\n", argv[1], files.size());
    return 0;
}
