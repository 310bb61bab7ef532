/*
 * Runs the selected chip entry's decoder and keeps the chip selection consistent. prepareDecoder
 * applies an entry: it resets and loads the script of a script entry through the hooks, fills the
 * channel table and sets decoderReady, which runDecoderFrame checks before decoding.
 * runDecoderFrame copies the settings and the entry into the shared DecoderRun, resets the output,
 * then runs a base decoder, the entry's built-in routine or the script, and copies the text or
 * dump image into out. runDecoder wraps a frame with the wait cursor, the log append, the script
 * error box and a redraw. The selection helpers keep chipIndex and chipGroup in step across
 * catalogue changes and the Select Type dialog.
 */
#include "decoders/decoder_run.h"

#include <algorithm>

#include "base/text_utils.h"
#include "capture/channel_masks.h"
#include "capture/sample_buffer.h"
#include "config/settings.h"
#include "decoders/decoder_context.h"
#include "decoders/decoder_declaration.h"

namespace zf {

namespace {

// The value the script reads from its MaxSize register.
constexpr std::uint32_t kScriptMaxSize = 32768;
// Cap on the parameters the Configuration command offers for one entry.
constexpr std::size_t kMaxConfigParams = 32;

// Stands in when chipIndex names no entry, so a run reads a default-constructed entry instead of
// following a null pointer.
const ChipEntry kNoEntry{};

const ChipEntry& selectedEntry(const DecoderEnv& env) {
    const ChipEntry* e = env.state.catalogue.entry(env.settings.chipIndex);
    return e ? *e : kNoEntry;
}

// Copies at most kChannelTableSize signals; a null name becomes an empty one, which ends the table
// at that signal for used(). When fewer than eight are copied, the next entry's name is cleared to
// end the table, and the entries after it keep their old contents. inverted is never touched here.
void fillChannelTable(ChannelTable& table, std::span<const ChannelDef> list) {
    const std::size_t n = std::min(list.size(), kChannelTableSize);
    for (std::size_t i = 0; i < n; ++i) {
        copyBounded(table[i].name, list[i].name ? list[i].name : "", kSignalNameChars + 1);
        table[i].channel = list[i].channel;
    }
    if (n < kChannelTableSize) table[n].name.clear();
}

// Does nothing without a runScript hook. DecodeView packs the views as bits: bin 1, hex 2, dec 4,
// ascii 8, so hex with ascii gives 10.
void runScript(DecoderEnv& env, int scriptMode) {
    ScriptHooks& hooks = env.state.script;
    if (!hooks.runScript) return;
    const SettingsRecord& s = env.settings;
    const DecoderRun& r = env.state.run;
    if (hooks.setRegister) {
        hooks.setRegister(ScriptRegister::Size, env.logicBuffer.recordLength());
        hooks.setRegister(ScriptRegister::MaxSize, kScriptMaxSize);
        hooks.setRegister(ScriptRegister::Freq, s.logicRate);
        hooks.setRegister(ScriptRegister::Chns, s.channelCount);
        hooks.setRegister(ScriptRegister::DecodeView,
                          (r.bin ? 1u : 0u) + 2u * r.hex + 4u * r.dec + 8u * r.ascii);
    }
    // runStart has already been clamped to the buffer by runDecoderFrame.
    hooks.runScript(scriptMode, r.runStart);
}

// A kind without a registered routine writes the not-available line, sets result 1 and flags
// decoderMissing. Otherwise the job receives the event lists only when events are being recorded.
void runBuiltIn(DecoderEnv& env, DecoderKind kind, const ChipEntry& entry,
                std::span<const DecoderParam> params) {
    DecoderState& st = env.state;
    const DecoderFn fn = st.registry.find(kind);
    if (!fn) {
        // The entry text is data, never a format.
        st.output.decoderText(notAvailableText(entry));
        st.lastDecoderResult = 1;
        st.decoderMissing = true;
        return;
    }
    DecoderJob job{env.logicBuffer,
                   st.run,
                   st.channelTable,
                   params,
                   st.output,
                   entry,
                   env.channels,
                   st.script,
                   kind,
                   st.baseDecoder,
                   st.debugMode,
                   findDecoder(kind),
                   st.recordEvents ? &st.events : nullptr,
                   st.recordEvents ? &st.eventTextEnds : nullptr};
    st.lastDecoderResult = fn(job);
}

// A base decoder runs with its own parameter list, whatever the script entry declares.
std::span<const DecoderParam> baseParams(const DecoderState& st, DecoderKind kind) {
    // Without a declaration the list is empty.
    const DecoderDecl* d = findDecoder(kind);
    return d ? st.catalogue.paramList(d->paramList) : std::span<const DecoderParam>{};
}

}  // namespace

// Counts entries up to the first empty name; 8 when every entry is named.
std::size_t ChannelTable::used() const {
    std::size_t n = 0;
    while (n < entries.size() && !entries[n].name.empty()) ++n;
    return n;
}

// Example: channel 3 gives 0x8; a negative channel or one at kChannelCount or above gives 0.
std::uint32_t ChannelTable::mask(std::size_t k) const {
    if (k >= entries.size()) return 0;
    const std::int32_t c = entries[k].channel;
    return c >= 0 && c < static_cast<std::int32_t>(kChannelCount) ? 1u << c : 0u;
}

// Values match declarations by position. Example: declared ids {"a","b"} with a one-value list
// make "b" return its declared default. A null declaration or an unknown id gives 0.
std::uint32_t paramById(const DecoderDecl* decl, std::span<const DecoderParam> list,
                        std::string_view id) {
    if (!decl) return 0;
    for (std::size_t i = 0; i < decl->params.size(); ++i) {
        const ParamDecl& p = decl->params[i];
        if (id == p.id) return i < list.size() ? list[i].value : p.defaultValue;
    }
    return 0;
}

std::uint32_t DecoderJob::param(std::string_view id) const { return paramById(decl, params, id); }

// Only in base-decoder mode. Each missing hook is skipped, so without them the event is dropped.
int DecoderJob::hplBaseEvent(std::uint32_t value, std::uint32_t position) {
    if (baseDecoder == 0) return 0;
    if (script.setRegister) script.setRegister(ScriptRegister::Value, value);
    if (script.run) script.run(kSectionFirstUser, position);
    return 0;
}

// Index 0 is never stored, so kind 0 always looks up as missing; indexes out of range are ignored.
void DecoderRegistry::add(DecoderKind kind, DecoderFn fn) {
    const auto i = static_cast<std::size_t>(kind);
    if (i > 0 && i < fns_.size()) fns_[i] = fn;
}

// Out of range gives nullptr, which runBuiltIn reports as not available.
DecoderFn DecoderRegistry::find(DecoderKind kind) const {
    const auto i = static_cast<std::size_t>(kind);
    return i < fns_.size() ? fns_[i] : nullptr;
}

std::string notAvailableText(const ChipEntry& entry) {
    return ";" + entry.name + ": decoder not available\r\n";
}

// An empty catalogue leaves chipIndex at 0 and chipGroup at 0.
void syncChipSelection(SettingsRecord& settings, const ChipCatalogue& catalogue) {
    if (settings.chipIndex >= catalogue.entryCount()) settings.chipIndex = 0;
    const ChipEntry* e = catalogue.entry(settings.chipIndex);
    settings.chipGroup = e ? e->group : 0;
}

// With no entry at chipIndex the memo keeps an empty name, which makes restoreChipSelection do
// nothing. A group index out of range leaves group empty.
ChipSelectionMemo chipSelectionMemo(const ChipCatalogue& catalogue, std::uint32_t chipIndex) {
    ChipSelectionMemo memo;
    const ChipEntry* e = catalogue.entry(chipIndex);
    if (!e) return memo;
    memo.index = chipIndex;
    memo.name = e->name;
    if (e->group < catalogue.groupCount()) memo.group = catalogue.groups[e->group].name;
    return memo;
}

// Keeps chipIndex when the entry there still matches the memo; otherwise it moves to the first
// entry whose name and group both match; with no match nothing changes.
void restoreChipSelection(SettingsRecord& settings, const ChipCatalogue& catalogue,
                          const ChipSelectionMemo& memo) {
    if (memo.name.empty() || settings.chipIndex != memo.index) return;
    auto matches = [&](std::uint32_t i) {
        const ChipEntry& e = catalogue.entries[i];
        return e.name == memo.name && e.group < catalogue.groupCount() &&
               catalogue.groups[e.group].name == memo.group;
    };
    if (memo.index < catalogue.entryCount() && matches(memo.index)) return;
    for (std::uint32_t i = 0; i < catalogue.entryCount(); ++i) {
        if (matches(i)) {
            settings.chipIndex = i;
            return;
        }
    }
}

// decoderReady and baseDecoder are cleared first, so an entry that fails to load cannot run with
// the previous entry's state; the script reset before load drops the old sections.
void prepareDecoder(DecoderEnv& env) {
    DecoderState& st = env.state;
    st.decoderReady = false;
    if (st.script.reset) st.script.reset();
    st.baseDecoder = 0;

    const ChipEntry* entry = st.catalogue.entry(env.settings.chipIndex);
    if (!entry) return;
    if (!entry->hasDecoder()) {
        // A missing load hook counts as a failed load.
        const int loaded = st.script.load ? st.script.load(*entry) : 1;
        st.decoderReady = loaded == 0;
        // A failed compile leaves no sections, so SETUP runs only after a good one.
        if (st.decoderReady && st.script.run) st.script.run(kSectionSetup, 0);
    }
    // A script entry without a base decoder keeps the table that the reset and load left.
    if (entry->hasDecoder()) fillChannelTable(st.channelTable, entry->channels);
    else if (st.baseDecoder == 1) fillChannelTable(st.channelTable, i2cChannelList());
    else if (st.baseDecoder == 2) fillChannelTable(st.channelTable, serialChannelList());
    if (entry->hasDecoder()) st.decoderReady = true;
}

// The run context is filled before the ready check, so an unready entry still updates it but
// leaves out untouched and returns 1.
int runDecoderFrame(DecoderEnv& env, std::string& out, int scriptMode, int reset) {
    DecoderState& st = env.state;
    DecoderRun& r = st.run;
    const SettingsRecord& s = env.settings;
    const ChipEntry& entry = selectedEntry(env);

    r.showHeader = s.decoderShowHeader != 0;
    r.addressBits = entry.addressBits;
    r.dataWidth = entry.dataWidth;
    r.size = entry.size;
    r.enabledMask = enabledChannelsMask(s, env.channels);
    // A start beyond the buffer (a stale cursor, a command-line position) reads the guard area
    // at most, never past it.
    r.runStart = std::min(r.runStart, env.logicBuffer.capacity());
    r.runLength = s.bufferSize;
    r.channelCount = s.channelCount;
    r.deltaCapture = s.captureMode == 2;
    env.logicBuffer.setMask(r.enabledMask);
    // A logic rate of 0 becomes 1, keeping the DecoderRun rule that sampleRate is never 0.
    r.sampleRate = s.logicRate == 0 ? 1 : static_cast<std::uint32_t>(s.logicRate);
    r.runEnd = env.logicBuffer.lastChange();

    if (!st.decoderReady) return 1;

    r.hex = s.viewHex != 0;
    r.dec = s.viewDec != 0;
    r.ascii = s.viewAscii != 0;
    r.bin = s.viewBin != 0;
    // Example: hex and ascii on give asciiOnly false and hexOnly false; ascii alone gives
    // asciiOnly true.
    r.hexOnly = r.hex && !r.dec && !r.ascii && !r.bin;
    r.asciiOnly = r.ascii && !r.dec && !r.hex;

    // The run writes remarks as the view shows them, whoever changed the option last.
    env.logicBuffer.setKeepRemarks(s.showRemarks != 0);
    if (s.showRemarks) env.logicBuffer.clearRemarks();

    // Dump mode needs Dump View and an entry with a size; its reset zeroes the image only when
    // reset is set. In text mode the text is cleared when asked, or when the last run released its
    // storage, so with Append on the runs add to one text.
    if (s.decoderDumpView != 0 && r.size > 0) {
        r.dumpMode = true;
        st.output.decoderResetOutput(reset);
    } else {
        r.dumpMode = false;
        if (reset || !st.output.hasStorage()) st.output.decoderResetOutput(1);
    }

    st.lastDecoderResult = 0;
    st.decoderMissing = false;
    st.events.clear();  // the list keeps its storage for the next run
    st.eventTextEnds.clear();
    st.scriptResult = 0;
    st.scriptError.clear();
    // beginRun and endRun bracket every run that goes through the script, including a base
    // decoder's.
    const bool scripted = st.baseDecoder != 0 || !entry.hasDecoder();
    if (scripted && st.script.beginRun) st.script.beginRun();
    if (st.baseDecoder != 0) {
        // The base decoder's value views and header are switched off, so it formats nothing and
        // hands its events to the script through hplBaseEvent.
        r.hex = r.dec = r.ascii = r.bin = r.hexOnly = r.asciiOnly = r.showHeader = false;
        if (st.baseDecoder == 1)
            runBuiltIn(env, DecoderKind::I2cGeneric, entry, baseParams(st, DecoderKind::I2cGeneric));
        else if (st.baseDecoder == 2)
            runBuiltIn(env, DecoderKind::Rs232, entry, baseParams(st, DecoderKind::Rs232));
    } else if (entry.hasDecoder()) {
        runBuiltIn(env, entry.decoder, entry, st.catalogue.paramList(entry.params));
    } else {
        runScript(env, scriptMode);
    }
    if (scripted && st.script.endRun) st.script.endRun();

    // A dump is formatted only once some address was stored (outputCount above 0).
    out.clear();
    if (r.dumpMode) {
        if (st.output.outputCount > 0) out = st.output.formatDump();
    } else if (st.output.length() > 0) {
        out.assign(st.output.text());
    }
    // Freeing the text makes the next run reset it; with Append on, the text stays and the next
    // run appends to it.
    if (s.decoderAppend == 0) st.output.releaseText();
    return 0;
}

// Example: a script with a first user section but no READ runs in mode 9; without a hasSection
// hook it always runs READ.
int commandScriptMode(const ScriptHooks& hooks) {
    return hooks.hasSection && !hooks.hasSection(kSectionRead) &&
                   hooks.hasSection(kSectionFirstUser)
               ? kSectionFirstUser
               : kSectionRead;
}

// The log gets the output even when the script failed; the error box follows it.
int runDecoder(DecoderEnv& env, int reset) {
    env.platform.setWaitCursor(true);
    std::string out;
    const int result = runDecoderFrame(env, out, commandScriptMode(env.state.script), reset);
    if (!out.empty() && env.state.appendLog) env.state.appendLog(out);
    env.platform.setWaitCursor(false);
    // What the script did before an error stays in the log; the error itself is shown.
    if (env.state.scriptResult != 0)
        env.platform.messageBox(env.state.scriptError, kAppCaption, MsgButtons::Ok, MsgIcon::Error);
    if (env.state.redrawLogic) env.state.redrawLogic();
    return result;
}

// The output is emptied here as well as inside the frame, so even a frame that returns 1 for an
// unready entry leaves it empty.
int runCommand(DecoderEnv& env) {
    env.state.run.runStart = 0;
    env.state.output.decoderResetOutput(1);
    return runDecoder(env, 1);
}

// A cursor beyond the buffer is clamped by runDecoderFrame.
int runFromPointCommand(DecoderEnv& env, std::uint32_t cursor) {
    env.state.run.runStart = cursor;
    env.state.output.decoderResetOutput(1);
    return runDecoder(env, 1);
}

void autorun(DecoderEnv& env) {
    if (env.settings.decoderAutorun) runCommand(env);
}

// Stops at the first empty name or out-of-range channel; later entries are ignored. Two entries on
// one channel leave the later name.
void renameChannels(const ChannelTable& table, ChannelDescriptors& channels) {
    for (ChannelDescriptor& c : channels) {
        c.name.clear();
        c.enabled = 0;
    }
    for (const ChannelTableEntry& e : table.entries) {
        if (e.name.empty() || e.channel < 0 || e.channel >= static_cast<std::int32_t>(kChannelCount))
            break;
        channels[static_cast<std::size_t>(e.channel)].name = e.name;
        channels[static_cast<std::size_t>(e.channel)].enabled = 1;
    }
}

void renameChannels(DecoderEnv& env) {
    renameChannels(env.state.channelTable, env.channels);
    if (env.state.redrawLogic) env.state.redrawLogic();
}

// Script entries and unknown indexes give an empty list.
std::span<DecoderParam> configurationParams(ChipCatalogue& catalogue, std::uint32_t chipIndex) {
    const ChipEntry* e = catalogue.entry(chipIndex);
    if (!e || !e->hasDecoder()) return {};
    std::span<DecoderParam> list = catalogue.paramsOf(*e);
    std::size_t n = 0;
    while (n < list.size() && n < kMaxConfigParams && !list[n].name.empty()) ++n;
    return list.first(n);
}

std::vector<std::string> selectTypeChipLines(const ChipCatalogue& catalogue, std::uint32_t group) {
    std::vector<std::string> lines;
    for (const std::uint32_t i : groupEntryIndexes(catalogue, group))
        lines.push_back(selectTypeLine(catalogue.entries[i]));
    return lines;
}

SelectTypeView openSelectType(const ChipCatalogue& catalogue, const SettingsRecord& settings) {
    SelectTypeView v;
    for (const ChipGroup& g : catalogue.groups) v.groupLines.push_back(g.name);
    v.groupCountText = countLabel(catalogue.groupCount());
    const std::uint32_t group = settings.chipGroup;
    if (group >= catalogue.groupCount()) {
        v.chipCountText = countLabel(0);
        return v;
    }
    v.groupLine = static_cast<int>(group);
    v.chipLines = selectTypeChipLines(catalogue, group);
    v.chipCountText = countLabel(catalogue.groups[group].count);
    const std::int64_t line =
        static_cast<std::int64_t>(settings.chipIndex) - catalogue.groups[group].first;
    if (catalogue.groups[group].first >= 0 && line >= 0 &&
        line < static_cast<std::int64_t>(v.chipLines.size()))
        v.chipLine = static_cast<int>(line);
    return v;
}

// Example: group first 10 and chipLine 2 select entry 12, provided 2 is below the group's count
// and 12 is below the entry count. Settings change only after every check passes.
int confirmSelectType(DecoderEnv& env, int groupLine, int chipLine) {
    const ChipCatalogue& cat = env.state.catalogue;
    if (groupLine < 0 || chipLine < 0 || static_cast<std::uint32_t>(groupLine) >= cat.groupCount())
        return 1;
    const ChipGroup& g = cat.groups[static_cast<std::size_t>(groupLine)];
    if (g.first < 0 || static_cast<std::uint32_t>(chipLine) >= g.count) return 1;
    const std::uint64_t index = static_cast<std::uint64_t>(g.first) + static_cast<std::uint32_t>(chipLine);
    if (index >= cat.entryCount()) return 1;
    env.settings.chipGroup = static_cast<std::uint32_t>(groupLine);
    env.settings.chipIndex = static_cast<std::uint32_t>(index);
    prepareDecoder(env);
    return 0;
}

}  // namespace zf
