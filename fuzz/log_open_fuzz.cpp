// Any file opened in the Log tab: its bytes become the text exactly, and what the viewer shows of
// it is valid UTF-8 without a NUL, the same whether rendered whole or as it arrives in pieces.
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_temp_dir.h"
#include "logview/log_document.h"
#include "support/recorder_platform.h"

namespace {

bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0) return false;
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static zf::fuzz::FuzzTempDir folder("log");
    static zf::RecorderPlatform ui;
    const std::string path = folder.file("in.log");
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!f) std::abort();
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    zf::LogDocument doc;
    doc.append("before");
    if (doc.openFile(ui, path) != 0) std::abort();
    if (doc.text() != bytes) std::abort();
    if (!validUtf8(doc.displayText())) std::abort();

    // The same bytes arriving in pieces, as decoder output does.
    zf::LogDocument live;
    std::string shown;
    const std::size_t step = size > 0 ? 1 + data[0] % 7 : 1;
    for (std::size_t at = 0; at < size; at += step) {
        live.append(bytes.substr(at, step));
        shown += live.displayTail();
    }
    // A line end completes anything held back: the pieces then show what the whole shows.
    live.append("\n");
    shown += live.displayTail();
    if (!validUtf8(shown) || shown != zf::displayUtf8(bytes + "\n")) std::abort();
    return 0;
}
