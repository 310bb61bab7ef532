#pragma once
// The decoder subsystem's process-wide state, held by the Workbench as one member, and the
// bundle of references the decoder commands work on.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/channel.h"
#include "capture/sample_buffer.h"
#include "decoders/chip_catalogue.h"
#include "decoders/decoder_events.h"
#include "decoders/decoder_output.h"
#include "decoders/decoder_run.h"
#include "platform/platform.h"

namespace zf {

struct SettingsRecord;

struct DecoderState {
    DecoderState() = default;
    // The output refers to `run`; the state never moves.
    DecoderState(const DecoderState&) = delete;
    DecoderState& operator=(const DecoderState&) = delete;

    ChipCatalogue catalogue;
    ChannelTable channelTable;
    DecoderRun run;
    DecoderOutput output{run};
    DecoderRegistry registry;
    ScriptHooks script;
    bool decoderReady = false;  // the selected entry can run
    int baseDecoder = 0;        // BASE of the compiled script: 0 none, 1 I2C, 2 SERIAL
    bool debugMode = false;     // "Debug Mode" of the decoder options; not saved
    int lastDecoderResult = 0;  // what the last routine returned
    // Set: each run keeps the events of decoders that emit them in `events`, emptied first.
    bool recordEvents = false;
    std::vector<DecoderEvent> events;
    std::vector<std::uint32_t> eventTextEnds;  // per event: the text's length after it
    bool decoderMissing = false;  // the last run's entry has no routine ("decoder not available")
    // A script's run ended by an error (result 2, 9, 12 or 13 of the interpreter; 0: none) and
    // the text the user is shown for it.
    int scriptResult = 0;
    std::string scriptError;

    // Receives each run's text for the log panel (appendText); unset: the text is dropped.
    std::function<void(std::string_view)> appendLog;
    // Called after a run or Rename Channels; redraws the Logic panel when its tab is active.
    std::function<void()> redrawLogic;
};

struct DecoderEnv {
    SettingsRecord& settings;
    SampleBuffer& logicBuffer;
    ChannelDescriptors& channels;
    Platform& platform;
    DecoderState& state;
};

// The decoder environment of a workbench-like owner (members settings, logicBuffer, channels,
// platform and decoders).
template <typename Bench>
DecoderEnv decoderEnv(Bench& bench) {
    return DecoderEnv{bench.settings, bench.logicBuffer, bench.channels, bench.platform,
                      bench.decoders};
}

}  // namespace zf
