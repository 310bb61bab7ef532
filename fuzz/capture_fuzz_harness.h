#pragma once
// Shared set-up for the capture-file fuzz targets: one Workbench in a private directory for the
// whole run, and the input written to a file there.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/data_dir.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"

#include "fuzz_temp_dir.h"

namespace zf::fuzz {

struct CaptureHarness {
    FuzzTempDir dir{"capture"};
    RecorderPlatform ui;
    std::unique_ptr<Workbench> wb;

    CaptureHarness() {
        wb = std::make_unique<Workbench>(ui, pathsFor(dir.path()));
        wb->startUp();
        wb->settings.showRemarks = 1;
        wb->settingsChanged();
    }

    std::string file(const char* name) const { return dir.file(name); }

    void write(const std::string& path, const std::uint8_t* data, std::size_t size) const {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
        if (std::fclose(f) != 0) std::abort();
    }

    // The next question is answered Cancel or OK; nothing left over from the last input.
    void answer(bool cancel) {
        ui.messages.clear();
        ui.statusTexts.clear();
        ui.answers.clear();
        if (cancel) ui.answers.push_back(MsgResult::Cancel);
    }
};

inline CaptureHarness& harness() {
    static CaptureHarness h;
    return h;
}

}  // namespace zf::fuzz
