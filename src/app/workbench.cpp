/*
 * Builds and tears down the process-wide state that Workbench owns. The constructor allocates both
 * sample buffers at full capacity and registers the built-in decoders. startUp then loads the
 * profile and settings, reads the chip catalogue, clamps the stored rates, allocates the script
 * area, prepares the selected decoder and resets the channels, in that order. shutDown acts only
 * after a successful startUp and can save the settings.
 */
#include "app/workbench.h"

#include <new>

#include "app/messages.h"
#include "decoders/builtin_decoders.h"

namespace zf {

namespace {
// Result of a handshake with no controller link: nothing received in time.
constexpr int kNoReply = -241;
}  // namespace

Workbench::Workbench(Platform& p, AppPaths appPaths)
    : platform(p), paths(std::move(appPaths)), logicBuffer(p, settings), scopeBuffer(p, settings) {
    logicBuffer.create(kBufferCapacity);
    scopeBuffer.create(kBufferCapacity);
    registerBuiltInDecoders(decoders.registry);
}

Workbench::~Workbench() = default;

void Workbench::startUp() {
    // The profile file is ours to rewrite: a write-protected one is made writable when saved.
    viewState = ViewState{};
    profile.load(paths.profileFile);

    // This runs before loadSettings so the record lengths below start from a non-zero size; the
    // same check after the clamps catches a loaded record that stores 0.
    if (settings.bufferSize == 0) settings.bufferSize = kBufferCapacity;
    for (SampleBuffer* b : {&logicBuffer, &scopeBuffer})
        if (b->recordLength == 0) b->recordLength = settings.bufferSize;

    loadSettings(settings, paths.settingsFile);

    {
        // A missing catalogue file is no error: the built-in entries stand alone.
        std::string catalogueError;
        const auto cfg = findDataFile(paths.exeDir, "la.cfg");
        loadChipCatalogue(decoders.catalogue, cfg.value_or(std::string()), catalogueError);
        // The text goes through "%s", so a percent sign in the loader's message prints as itself
        // instead of being read as a format; this replaces any earlier last-error text.
        setLastErrorText("%s", catalogueError.c_str());
    }
    syncChipSelection(settings, decoders.catalogue);
    for (LeU32* rate : {&settings.logicRate, &settings.scopeRate}) {
        // Keeps each stored rate between 1 and kMaxRate: a stored 0 becomes 1.
        if (*rate == 0) *rate = 1;
        if (*rate > kMaxRate) *rate = kMaxRate;
    }
    if (settings.bufferSize == 0) settings.bufferSize = kBufferCapacity;

    try {
        programArea.assign(kProgramAreaBytes, 0);
    } catch (const std::bad_alloc&) {
        fatalError(platform, "Memory allocation error");
    }

    {
        DecoderEnv env = decoderEnv(*this);
        prepareDecoder(env);
    }
    resetChannels(channels);
    started_ = true;
}

void Workbench::shutDown(bool saveSettingsFile) {
    // A call before startUp, or a second call, does nothing, so the release and the save happen at
    // most once per start.
    if (!started_) return;
    programArea.clear();
    programArea.shrink_to_fit();
    releaseChipCatalogue(decoders.catalogue);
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
    // Any non-zero handshake result shows the message and is passed back unchanged.
    if (result != 0) platform.error("Hardware not detected!");
    return result;
}

}  // namespace zf
