#pragma once
// The run frame shared by all decoders: the run context they are given, the decoder channel
// table, the registry of built-in decoder routines, the hook points of the script engine, and
// the decoder commands (prepare, run, Rename Channels, Select Type).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/channel.h"
#include "decoders/chip_catalogue.h"
#include "decoders/decoder_output.h"

namespace zf {

struct SettingsRecord;

class SampleBuffer;
struct DecoderEnv;
struct DecoderDecl;
struct DecoderEvent;

// What the frame hands a decoder for one run. Positions are sample indexes into logicBuffer.
struct DecoderRun {
    std::uint32_t runStart = 0;     // set by the command: 0, or the view's cursor
    std::uint32_t runEnd = 0;       // last position whose sample differs from the one before
    std::uint32_t runLength = 0;    // bufferSize
    std::uint32_t enabledMask = 0;  // channels in use and enabled
    std::uint32_t addressBits = 0;  // from the selected entry
    std::uint32_t dataWidth = 0;
    std::uint32_t size = 0;
    bool showHeader = false;
    std::uint32_t sampleRate = 1;   // Hz, never 0
    bool hex = false, dec = false, ascii = false, bin = false;
    bool hexOnly = false;           // hex alone
    bool asciiOnly = false;         // ascii without hex and dec
    bool dumpMode = false;          // Dump View on a memory entry
    std::uint32_t channelCount = 8;  // channels in use
    bool deltaCapture = false;       // the capture was recorded in Delta mode (no time base)
};

inline constexpr std::size_t kChannelTableSize = 8;
inline constexpr std::size_t kSignalNameChars = 32;

struct ChannelTableEntry {
    std::string name;           // empty ends the table
    std::int32_t channel = 0;   // logic channel, 0-based
    std::uint8_t inverted = 0;  // set only by script PIN definitions
};

// The signals of the selected decoder: entry k is the decoder's k-th signal.
struct ChannelTable {
    std::array<ChannelTableEntry, kChannelTableSize> entries{};

    ChannelTableEntry& operator[](std::size_t k) { return entries[k]; }
    const ChannelTableEntry& operator[](std::size_t k) const { return entries[k]; }
    // Entries in use: up to the first empty name.
    std::size_t used() const;
    // Sample bit mask of signal k; 0 for a missing signal or a channel outside 0..7, so a bad
    // table entry can never shift out of range.
    std::uint32_t mask(std::size_t k) const;
};

// Script sections the frame runs.
enum ScriptSection : int {
    kSectionInit = 1,
    kSectionRead = 2,
    kSectionEnd = 7,
    kSectionSetup = 8,
    kSectionFirstUser = 9,
};

// System registers the frame sets before a script runs.
enum class ScriptRegister { Size, MaxSize, Freq, Chns, DecodeView, Adr, Value };

// Hook points the script engine fills. An unset hook means no script engine: loading fails,
// running does nothing.
struct ScriptHooks {
    // Clears everything compiled (sections, registers, channel table, BASE).
    std::function<void()> reset;
    // Loads and compiles the entry's script file; 0 on success. Sets `baseDecoder` in the
    // decoder state when the script names one.
    std::function<int(const ChipEntry& entry)> load;
    // Runs a section at a sample position; 0 when it ended normally or is not defined.
    std::function<int(int section, std::uint32_t position)> run;
    std::function<bool(int section)> hasSection;
    std::function<void(ScriptRegister reg, std::uint32_t value)> setRegister;
    // A whole run of a script entry after its registers are set: INIT, READ over the positions
    // from runStart (or the section `mode` once), END. Returns the run's result.
    std::function<int(int mode, std::uint32_t runStart)> runScript;
    // Around every run of a script entry or a script's base decoder: the start clears what an
    // earlier run left (a run ended by an error); the end closes what the run opened.
    std::function<void()> beginRun;
    std::function<void()> endRun;
};

// Everything a built-in decoder routine works with during one run.
struct DecoderJob {
    SampleBuffer& buffer;                    // logicBuffer: samples, mask, remarks
    const DecoderRun& run;
    const ChannelTable& channels;
    std::span<const DecoderParam> params;    // the routine's own parameter list
    DecoderOutput& output;
    const ChipEntry& entry;  // the selected entry
    const ChannelDescriptors& channelNames;
    ScriptHooks& script;
    DecoderKind kind;                        // the routine being run (M35080 selects the variant)
    int baseDecoder = 0;                     // non-zero: report events, print nothing
    bool debugMode = false;
    const DecoderDecl* decl = nullptr;       // the routine's declaration: its parameter ids
    std::vector<DecoderEvent>* events = nullptr;  // set: the run's events are kept here
    // Set with events: per event, the length of the text once the event was formatted, so
    // that each line of the text leads back to the events that printed it.
    std::vector<std::uint32_t>* eventTextEnds = nullptr;

    // The parameter declared with this id: its current value, or its declared default when the
    // list holds no value for it; 0 for an id the routine did not declare.
    std::uint32_t param(std::string_view id) const;
    // In base-decoder mode hands an event to the script ($VALUE, then its first user section
    // at position). Returns 0.
    int hplBaseEvent(std::uint32_t value, std::uint32_t position);
};

using DecoderFn = int (*)(DecoderJob& job);

// Which routine runs each decoder kind. Kinds without a routine run as "not available".
class DecoderRegistry {
public:
    void add(DecoderKind kind, DecoderFn fn);
    DecoderFn find(DecoderKind kind) const;

private:
    std::array<DecoderFn, kDecoderKindCount> fns_{};
};

// The line a run writes when the entry's routine is missing (a build without that decoder).
std::string notAvailableText(const ChipEntry& entry);

// --- selection ---

// After loading the catalogue: an index beyond the table becomes 0, and chipGroup is taken from
// the entry, so a damaged settings file cannot leave the two disagreeing.
void syncChipSelection(SettingsRecord& settings, const ChipCatalogue& catalogue);

// What the selection meant when it was saved: the index `chipIndex` had then, and the group and
// name of the entry there. The settings record keeps only the index, which would name another
// entry once the catalogue gains entries before it.
struct ChipSelectionMemo {
    std::uint32_t index = 0;
    std::string group;
    std::string name;
};
ChipSelectionMemo chipSelectionMemo(const ChipCatalogue& catalogue, std::uint32_t chipIndex);
// Before syncChipSelection: when chipIndex is still the index the memo was saved with but the
// entry there is another one, chipIndex moves to the entry with the memo's group and name, if
// the catalogue has it. A chipIndex changed since (the command line's settings set) is kept.
void restoreChipSelection(SettingsRecord& settings, const ChipCatalogue& catalogue,
                          const ChipSelectionMemo& memo);

// Applies entry chipIndex: fills the channel table and sets decoderReady (loading and setting up
// the script of a script entry through the hooks).
void prepareDecoder(DecoderEnv& env);

// --- running ---

// Fills the run context, runs the selected decoder and puts its text (or dump) into out.
// 1 when the entry is not ready (out unchanged), else 0.
int runDecoderFrame(DecoderEnv& env, std::string& out, int scriptMode, int reset);
// The script mode a command runs with: the first user section when the script has no READ
// section but has one, else READ.
int commandScriptMode(const ScriptHooks& hooks);
// Runs under the wait cursor and appends the result to the log.
int runDecoder(DecoderEnv& env, int reset);
// The Run command: from position 0 with an empty output.
int runCommand(DecoderEnv& env);
// Run from point: from the cursor.
int runFromPointCommand(DecoderEnv& env, std::uint32_t cursor);
// Run when Autorun is on, else nothing.
void autorun(DecoderEnv& env);

// --- commands ---

// Names and enables the logic channels after the channel table; all others get no name and are
// disabled.
void renameChannels(const ChannelTable& table, ChannelDescriptors& channels);
void renameChannels(DecoderEnv& env);

// Parameters the Configuration command offers for an entry: up to the first unnamed one, at
// most 32; empty for script entries and entries without parameters.
std::span<DecoderParam> configurationParams(ChipCatalogue& catalogue, std::uint32_t chipIndex);

// What the Select Type dialog shows on opening.
struct SelectTypeView {
    std::vector<std::string> groupLines;
    int groupLine = -1;  // selected group, -1 none
    std::vector<std::string> chipLines;
    int chipLine = -1;   // selected entry of the group, -1 none
    std::string groupCountText;  // "[7]"
    std::string chipCountText;   // "[11]"
};
SelectTypeView openSelectType(const ChipCatalogue& catalogue, const SettingsRecord& settings);
// The chip list for a group (also used when the group selection changes).
std::vector<std::string> selectTypeChipLines(const ChipCatalogue& catalogue, std::uint32_t group);
// OK with the given selections: sets chipGroup and chipIndex and prepares the entry. 1 when a
// selection is missing or out of range (nothing changes), else 0; the caller then pauses and
// runs autorun().
int confirmSelectType(DecoderEnv& env, int groupLine, int chipLine);

}  // namespace zf
