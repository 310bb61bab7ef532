#pragma once
// The chip catalogue: the built-in decoder entries, each declaring its signals and parameters as
// data, plus the script entries and groups that LA.CFG adds. The dialogs (channel setup,
// Configuration, Select Type) and the command line are generated from these tables.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zf {

// Names and script file names keep at most this many characters (a 28-byte field with its NUL).
inline constexpr std::size_t kChipNameChars = 27;
// The geometry text of an LA.CFG entry keeps at most this many characters.
inline constexpr std::size_t kGeometryChars = 63;
inline constexpr std::uint32_t kBuiltInEntryCount = 54;
inline constexpr std::uint32_t kBuiltInGroupCount = 7;
// Totals the catalogue may reach with the file's entries and groups.
inline constexpr std::uint32_t kMaxEntryCount = 4999;
inline constexpr std::uint32_t kMaxGroupCount = 99;
// Largest memory a file entry may declare: its dump image (values and flags) stays at 32 MiB,
// far from any 32-bit wrap.
inline constexpr std::uint32_t kMaxChipSize = 16u * 1024 * 1024;
// Widest word a file entry may declare, in bits.
inline constexpr std::uint32_t kMaxDataWidth = 32;

// The built-in decoder routines an entry can name. None marks an entry decoded by its script.
enum class DecoderKind : std::uint8_t {
    None,
    I2cGeneric,
    Eeprom24,
    Eeprom25,
    M35080,  // the 25Cxxx decoder with its M35080 variant
    Microwire93,
    Cxk101x,
    Sda2506,
    S2100,
    S2444,
    SerialSync,
    Rs232,
    Rs232Duplex,
    Manchester,
    BiPhase,
    OneWire,
    PulseWidth,
    Can,
    Van,
    ParallelBus,
    Sle4432,
    HplWizard,
    Count
};
inline constexpr std::size_t kDecoderKindCount = static_cast<std::size_t>(DecoderKind::Count);

// "I2C", "24Cxxx", ...: a short name for messages and the command line.
std::string_view decoderKindName(DecoderKind kind);

// One signal a decoder reads and the logic channel (0-based) it is on by default.
struct ChannelDef {
    const char* name;
    std::int32_t channel;
};

// The program-wide parameter lists of the built-in decoders. Entries sharing a list share its
// values (Manchester and Bi-Phase both use P5).
enum class ParamListId : std::uint8_t { None, P1, P2, P3, P4, P5, P6, P7, P8, Count };
inline constexpr std::size_t kParamListCount = static_cast<std::size_t>(ParamListId::Count);

// How a parameter is edited, by its kind letter (either case).
enum class ParamKind { Hex, Dec, Bin, List, Checks, Text };
ParamKind paramKindOf(char kind);

struct DecoderParam {
    std::string name;
    char kind = 'H';           // the letter; upper case also shows it as a label
    std::uint32_t value = 0;   // current setting; changed by Configuration, never saved
    std::uint8_t bits = 0;     // 0 counts as 8 when edited
    std::string options;       // comma-separated list items or check box labels
};

struct ChipEntry {
    std::uint32_t group = 0;
    std::string name;
    DecoderKind decoder = DecoderKind::None;
    std::uint32_t addressBits = 0;
    std::uint32_t dataWidth = 0;
    std::uint32_t size = 0;  // bytes; 0 when the entry is no memory chip
    std::string scriptFile;
    std::span<const ChannelDef> channels;  // built-in signal list, in the decoder's order
    ParamListId params = ParamListId::None;

    bool hasDecoder() const { return decoder != DecoderKind::None; }
};

struct ChipGroup {
    std::string name;
    std::uint32_t count = 0;
    std::int32_t first = -1;  // index of the group's first entry, -1 while it has none
};

struct ChipCatalogue {
    ChipCatalogue();

    std::vector<ChipEntry> entries;
    std::vector<ChipGroup> groups;
    // Lives as long as the program, across loads: parameter values set through Configuration
    // stay until exit.
    std::array<std::vector<DecoderParam>, kParamListCount> paramLists;
    // Tables with more entries than this count as unallocatable (lets tests reach that path).
    std::size_t maxTableEntries = SIZE_MAX;

    std::uint32_t entryCount() const { return static_cast<std::uint32_t>(entries.size()); }
    std::uint32_t groupCount() const { return static_cast<std::uint32_t>(groups.size()); }
    std::span<DecoderParam> paramList(ParamListId id);
    std::span<const DecoderParam> paramList(ParamListId id) const;
    // The entry's parameters, empty for an entry without a list.
    std::span<DecoderParam> paramsOf(const ChipEntry& entry) { return paramList(entry.params); }
    // The entry at index, or nullptr when the index lies outside the table.
    const ChipEntry* entry(std::uint32_t index) const {
        return index < entries.size() ? &entries[index] : nullptr;
    }
};

// The built-in signal lists that script entries with a BASE decoder use.
std::span<const ChannelDef> i2cChannelList();     // "SCL" = 0, "SDA" = 1
std::span<const ChannelDef> serialChannelList();  // "RX" = 0

// Replaces the tables with the 54 built-in entries and 7 built-in groups, `first` and `count`
// computed. Parameter values are left as they are.
void installBuiltInCatalogue(ChipCatalogue& catalogue);

// Counters of one LA.CFG pass: 0/0 for counting, the built-in totals for building.
struct ChipConfigCounts {
    std::uint32_t entries = 0;
    std::uint32_t groups = 0;
};

// One pass over the file. Without tables it only counts GROUP= and CHIP= lines and checks the
// limits; with tables it fills them at the counters' positions. 0 on success, 3 on failure with
// the message in *message.
int parseChipConfig(ChipCatalogue* tables, ChipConfigCounts& counts, std::istream& file,
                    std::string& message);

// Builds the catalogue from the built-in tables and the LA.CFG file at path ("" or a missing
// file: the built-in catalogue alone). errorText receives the shared last-error text (empty on
// success). 0 on success, 2 on any failure; whatever fails, at least the built-in entries are in
// place. detail, when given, keeps the building pass's own message that errorText replaces.
int loadChipCatalogue(ChipCatalogue& catalogue, const std::string& path, std::string& errorText,
                      std::string* detail = nullptr);
// The same over an already open file (nullptr: no file).
int loadChipCatalogueFrom(ChipCatalogue& catalogue, std::istream* file, std::string& errorText,
                          std::string* detail = nullptr);

// Frees both tables.
void releaseChipCatalogue(ChipCatalogue& catalogue);

// "24C02            256x8": the name padded to 16, then units x width for memories.
std::string selectTypeLine(const ChipEntry& entry);
// "[7]".
std::string countLabel(std::uint32_t count);
// Indexes of the entries listed for a group: from the first entry of that group, `count` of them.
std::vector<std::uint32_t> groupEntryIndexes(const ChipCatalogue& catalogue, std::uint32_t group);

}  // namespace zf
