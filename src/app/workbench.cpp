#include "app/workbench.h"

#include <new>

#include "app/messages.h"

namespace zf {

namespace {
// Entries of the chip catalogue. No catalogue is loaded yet, so a stored index always falls
// back to the first entry.
constexpr std::uint32_t kCatalogueEntries = 0;
// Result of a handshake with no controller link: nothing received in time.
constexpr int kNoReply = -241;
}  // namespace

Workbench::Workbench(Platform& p, AppPaths appPaths)
    : platform(p),
      paths(std::move(appPaths)),
      logicBuffer(p, settings),
      scopeBuffer(p, settings) {
    logicBuffer.create(kBufferCapacity);
    scopeBuffer.create(kBufferCapacity);
}

Workbench::~Workbench() = default;

void Workbench::startUp() {
    // The profile file is ours to rewrite: a write-protected one is made writable when saved.
    viewState = ViewState{};
    profile.load(paths.profileFile);

    if (settings.bufferSize == 0) settings.bufferSize = kBufferCapacity;
    for (SampleBuffer* b : {&logicBuffer, &scopeBuffer})
        if (b->recordLength == 0) b->recordLength = settings.bufferSize;

    loadSettings(settings, paths.settingsFile);

    if (settings.chipIndex >= kCatalogueEntries) settings.chipIndex = 0;
    for (LeU32* rate : {&settings.logicRate, &settings.scopeRate}) {
        if (*rate == 0) *rate = 1;
        if (*rate > kMaxRate) *rate = kMaxRate;
    }
    if (settings.bufferSize == 0) settings.bufferSize = kBufferCapacity;

    try {
        programArea.assign(kProgramAreaBytes, 0);
    } catch (const std::bad_alloc&) {
        fatalError(platform, "Memory allocation error");
    }

    resetChannels(channels);
    started_ = true;
}

void Workbench::shutDown(bool saveSettingsFile) {
    if (!started_) return;
    programArea.clear();
    programArea.shrink_to_fit();
    if (saveSettingsFile) saveSettingsNow();
    started_ = false;
}

int Workbench::setLastErrorText(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    lastErrorText_ = formatTextV(format, args);
    va_end(args);
    return 2;
}

int Workbench::handshake() { return kNoReply; }

int Workbench::requireHardware() {
    const int result = handshake();
    if (result != 0) platform.error("Hardware not detected!");
    return result;
}

}  // namespace zf
