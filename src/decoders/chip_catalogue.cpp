/*
 * Builds the chip catalogue: a fixed table of built-in chips and groups, followed by the chips and
 * groups of a text catalogue file. Loading reads the whole file into memory and runs
 * parseChipConfig twice. The first pass only counts GROUP= and CHIP= lines. The tables are then
 * sized to the built-ins plus those counts and the built-ins are copied in. A second pass over the
 * same text fills the file's groups and chips after the built-ins. Each group's first index and
 * count are derived from the entries' group numbers, and groupEntryIndexes relies on them. The
 * parameter lists are built once, from the decoder declarations.
 */
#include "decoders/chip_catalogue.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <istream>
#include <new>
#include <sstream>
#include <system_error>

#include "base/format.h"
#include "base/text_utils.h"
#include "decoders/decoder_declaration.h"

namespace zf {

namespace {

using D = DecoderKind;

// Group numbers index kGroupNames and the first kBuiltInGroupCount groups of every loaded
// catalogue.
enum Group : std::uint32_t { kI2c, kSpi, kMicroWire, kEeprom, kSerial, kParallel, kOther };
constexpr const char* kGroupNames[kBuiltInGroupCount] = {"I2C",    "SPI",      "MicroWire", "EEPROM",
                                                          "Serial", "Parallel", "Other"};

// One built-in chip: its name, group number, decoder kind, address bits, data width and size in
// bytes. copyBuiltIns adds the decoder's signals and parameter list from its declaration.
struct BuiltInEntry {
    const char* name;
    std::uint32_t group;
    DecoderKind decoder;
    std::uint32_t addressBits;
    std::uint32_t dataWidth;
    std::uint32_t size;
};

// The entries of each group stand together, because computeGroupFirsts and groupEntryIndexes both
// expect a group to be one run of entries. Size 0 marks a protocol with no memory, and
// selectTypeLine then prints the name alone.
constexpr BuiltInEntry kBuiltIn[kBuiltInEntryCount] = {
    {"I2C Generic", kI2c, D::I2cGeneric, 8, 8, 0},
    {"24C01", kI2c, D::Eeprom24, 7, 8, 128},
    {"24C02", kI2c, D::Eeprom24, 8, 8, 256},
    {"24C04", kI2c, D::Eeprom24, 9, 8, 512},
    {"24C08", kI2c, D::Eeprom24, 10, 8, 1024},
    {"24C16", kI2c, D::Eeprom24, 11, 8, 2048},
    {"24C32", kI2c, D::Eeprom24, 16, 8, 4096},
    {"24C64", kI2c, D::Eeprom24, 16, 8, 8192},
    {"24C128", kI2c, D::Eeprom24, 16, 8, 16384},
    {"24C256", kI2c, D::Eeprom24, 16, 8, 32768},
    {"24C512", kI2c, D::Eeprom24, 16, 8, 65536},
    {"25C010", kSpi, D::Eeprom25, 8, 8, 128},
    {"25C020", kSpi, D::Eeprom25, 8, 8, 256},
    {"25C040", kSpi, D::Eeprom25, 8, 8, 512},
    {"25C080", kSpi, D::Eeprom25, 16, 8, 1024},
    {"25C160", kSpi, D::Eeprom25, 16, 8, 2048},
    {"25C320", kSpi, D::Eeprom25, 16, 8, 4096},
    {"25C640", kSpi, D::Eeprom25, 16, 8, 8192},
    {"25C128", kSpi, D::Eeprom25, 16, 8, 16384},
    {"25C256", kSpi, D::Eeprom25, 16, 8, 32768},
    {"25C512", kSpi, D::Eeprom25, 16, 8, 65536},
    {"25C1024", kSpi, D::Eeprom25, 24, 8, 131072},
    {"25C2048", kSpi, D::Eeprom25, 24, 8, 262144},
    {"M35080", kSpi, D::M35080, 16, 8, 1024},
    {"93C06 x16", kMicroWire, D::Microwire93, 6, 16, 32},
    {"93C46 x16", kMicroWire, D::Microwire93, 6, 16, 128},
    {"93C56 x16", kMicroWire, D::Microwire93, 8, 16, 256},
    {"93C57 x16", kMicroWire, D::Microwire93, 7, 16, 256},
    {"93C66 x16", kMicroWire, D::Microwire93, 8, 16, 512},
    {"93C76 x16", kMicroWire, D::Microwire93, 10, 16, 1024},
    {"93C86 x16", kMicroWire, D::Microwire93, 10, 16, 2048},
    {"93C06 x8", kMicroWire, D::Microwire93, 7, 8, 32},
    {"93C46 x8", kMicroWire, D::Microwire93, 7, 8, 128},
    {"93C56 x8", kMicroWire, D::Microwire93, 9, 8, 256},
    {"93C66 x8", kMicroWire, D::Microwire93, 9, 8, 512},
    {"93C76 x8", kMicroWire, D::Microwire93, 11, 8, 1024},
    {"93C86 x8", kMicroWire, D::Microwire93, 11, 8, 2048},
    {"CXK101X", kEeprom, D::Cxk101x, 8, 8, 256},
    {"SDA2506", kEeprom, D::Sda2506, 0, 8, 128},
    {"S2100", kEeprom, D::S2100, 3, 8, 8},
    {"S2444", kEeprom, D::S2444, 4, 16, 32},
    {"BP.Ceramic", kEeprom, D::Microwire93, 8, 16, 128},
    {"Serial Sync.", kSerial, D::SerialSync, 8, 8, 0},
    {"Serial Async.", kSerial, D::Rs232, 8, 8, 0},
    {"Serial A.Duplex", kSerial, D::Rs232Duplex, 8, 8, 0},
    {"Manchester", kSerial, D::Manchester, 8, 8, 0},
    {"Bi-Phase", kSerial, D::BiPhase, 8, 8, 0},
    {"Dallas 1Wire", kSerial, D::OneWire, 8, 8, 0},
    {"Pulse Width", kSerial, D::PulseWidth, 8, 8, 0},
    {"CAN", kSerial, D::Can, 8, 8, 0},
    {"VAN", kSerial, D::Van, 8, 8, 0},
    {"Parallel bus", kParallel, D::ParallelBus, 8, 8, 0},
    {"SLE4432/42", kOther, D::Sle4432, 8, 8, 256},
    {"HPL wizard", kOther, D::HplWizard, 8, 8, 0},
};

// Each parameter list as its decoders declare it, initial values from the declared defaults,
// indexed by ParamListId.
std::array<std::vector<DecoderParam>, kParamListCount> builtInParams() {
    // Indexed by ParamListId: the first decoder that declares a list fills it. Later decoders with
    // the same id add nothing, unless the first one declared no parameters and left the list
    // empty.
    std::array<std::vector<DecoderParam>, kParamListCount> lists;
    for (const DecoderDecl* d : builtInDecoders()) {
        auto& list = lists[static_cast<std::size_t>(d->paramList)];
        if (d->paramList == ParamListId::None || !list.empty()) continue;
        for (const ParamDecl& p : d->params)
            list.push_back({p.name, p.kind, p.defaultValue, p.bits, p.options});
    }
    return lists;
}

// A catalogue file beyond this size is not read at all.
constexpr std::size_t kMaxConfigBytes = 64u * 1024 * 1024;

// Lines are read in pieces of at most this many characters, each counting as a line.
constexpr std::size_t kLinePiece = 999;

// One line as a C text-mode read would give it: at most 999 characters including the newline,
// a CR before LF dropped, the text ending at an embedded NUL. False at the end of the file.
bool readConfigLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* sb = in.rdbuf();
    if (!sb) return false;
    bool any = false;
    // The piece ends at 999 characters even without a newline, and the next call returns the rest
    // as a line of its own. For example, a 1500-character line comes back as 999 characters and
    // then as 501 characters plus the newline.
    while (line.size() < kLinePiece) {
        const int c = sb->sbumpc();
        if (c == std::char_traits<char>::eof()) break;
        any = true;
        // The next character is only peeked, so in "\r\n" the CR is dropped and the LF is kept. A
        // lone CR stays in the text.
        if (c == '\r' && sb->sgetc() == '\n') continue;
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    // Everything from a NUL onward has already been consumed but is cut off, so it is neither kept
    // nor read as the next line.
    if (const auto nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
    // True as soon as one character was read, so an empty line returns "\n" and a last line
    // without a newline is still returned.
    return any;
}

// Each char goes through unsigned char before tolower, so bytes above 127 do not reach it as
// negative values.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// A decimal number at the start of text, read like strtol (leading white space, optional sign),
// saturated far outside any accepted value. *end receives the index after the digits, or 0 when
// there were none.
std::int64_t readDecimal(std::string_view text, std::size_t* end) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    std::int64_t v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Digits after the value reaches 2^40 are consumed but not added. The value then stays far
        // above any accepted limit without overflowing int64.
        if (v < (std::int64_t{1} << 40)) v = v * 10 + (text[i] - '0');
        ++i;
    }
    // A sign or white space with no digit after it still gives 0 here.
    if (end) *end = i > digits ? i : 0;
    return negative ? -v : v;
}

// Reads "2kx16", "256", "x16", "1k6x8", "256(A0-A7)". False for a bad description: a ')'
// without '(', or a size or width that no real memory has (which would also let a dump image
// overflow).
bool parseGeometry(std::string geometry, std::uint32_t& size, std::uint32_t& dataWidth) {
    if (!geometry.empty() && geometry.back() == ')' && geometry.find('(') == std::string::npos)
        return false;
    for (char& c : geometry) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Traces: "2kx16" reads 2, 'k' gives 2048, 'x' gives width 16. "x16" reads no digits, so size
    // 0 and width 16. "256(A0-A7)" contains none of k, x or comma, so size 256 and width 8.
    std::int64_t bytes = readDecimal(geometry, nullptr);
    std::size_t at = geometry.find_first_of("kx,");
    if (at == std::string::npos) at = geometry.size();
    if (at < geometry.size() && geometry[at] == 'k') {
        bytes *= 1024;
        ++at;
    }
    std::int64_t width = 8;
    if (at < geometry.size() && geometry[at] == 'x')
        width = readDecimal(std::string_view(geometry).substr(at + 1), nullptr);
    // A leading '-' makes the value negative, which is rejected here along with anything above
    // kMaxChipSize or kMaxDataWidth.
    if (bytes < 0 || bytes > kMaxChipSize || width < 0 || width > kMaxDataWidth) return false;
    size = static_cast<std::uint32_t>(bytes);
    dataWidth = static_cast<std::uint32_t>(width);
    return true;
}

// Splits "name,geometry,script" (anything after a third comma ignored).
void splitChipLine(std::string_view rest, std::string& name, std::string& geometry,
                   std::string& script) {
    // The geometry and script strings are reused across lines, so clearing them first keeps a line
    // with fewer fields from inheriting the previous chip's values.
    geometry.clear();
    script.clear();
    // Each field is read with a cap one above its length limit. When nextField gives no position
    // past the field, the later fields stay empty.
    const auto g = nextField(name, rest, kChipNameChars + 1);
    if (!g) return;
    rest.remove_prefix(*g);
    const auto s = nextField(geometry, rest, kGeometryChars + 1);
    if (!s) return;
    rest.remove_prefix(*s);
    nextField(script, rest, kChipNameChars + 1);
}

// Sets first to the index that starts each run of a group's entries, so a group split into two
// runs gets the later run's start. Groups with no entries keep their first, and group numbers past
// groupCount are ignored.
void computeGroupFirsts(ChipCatalogue& catalogue) {
    std::uint32_t previous = UINT32_MAX;
    for (std::uint32_t i = 0; i < catalogue.entryCount(); ++i) {
        const std::uint32_t g = catalogue.entries[i].group;
        if (g != previous && g < catalogue.groupCount())
            catalogue.groups[g].first = static_cast<std::int32_t>(i);
        previous = g;
    }
}

// Only adds to the counts. The callers set every count to 0 beforehand (copyBuiltIns and the
// GROUP= lines) and call this once, after all entries are in place.
void computeGroupCounts(ChipCatalogue& catalogue) {
    for (const ChipEntry& e : catalogue.entries)
        if (e.group < catalogue.groupCount()) ++catalogue.groups[e.group].count;
}

// Sizes both tables; false when they cannot be had.
bool allocateTables(ChipCatalogue& catalogue, std::uint32_t entries, std::uint32_t groups) {
    // Released first, so a refused or failed allocation leaves both tables empty. The
    // maxTableEntries bound is checked before anything is allocated.
    releaseChipCatalogue(catalogue);
    if (entries > catalogue.maxTableEntries) return false;
    try {
        catalogue.entries.resize(entries);
        catalogue.groups.resize(groups);
    } catch (const std::bad_alloc&) {
        releaseChipCatalogue(catalogue);
        return false;
    }
    return true;
}

// Writes entries 0 to kBuiltInEntryCount-1 and the built-in groups, so both tables must already be
// at least that large. Entries past those are left as they are. A decoder kind without a
// declaration leaves channels and params at their defaults.
void copyBuiltIns(ChipCatalogue& catalogue) {
    for (std::uint32_t i = 0; i < kBuiltInEntryCount; ++i) {
        const BuiltInEntry& b = kBuiltIn[i];
        ChipEntry& e = catalogue.entries[i];
        e = ChipEntry{};
        e.group = b.group;
        e.name = b.name;
        e.decoder = b.decoder;
        e.addressBits = b.addressBits;
        e.dataWidth = b.dataWidth;
        e.size = b.size;
        if (const DecoderDecl* d = findDecoder(b.decoder)) {
            e.channels = d->signals;
            e.params = d->paramList;
        }
    }
    // Each built-in group starts with count 0 and first -1. computeGroupFirsts then sets first for
    // every built-in group that has an entry.
    for (std::uint32_t g = 0; g < kBuiltInGroupCount; ++g) catalogue.groups[g] = {kGroupNames[g], 0, -1};
    computeGroupFirsts(catalogue);
}

}  // namespace

// None names an entry driven by a script. "?" is returned for a kind that has no declaration.
std::string_view decoderKindName(DecoderKind kind) {
    if (kind == DecoderKind::None) return "script";
    const DecoderDecl* d = findDecoder(kind);
    return d ? std::string_view(d->name) : std::string_view("?");
}

// Letters are matched in either case. Any other letter falls to Hex.
ParamKind paramKindOf(char kind) {
    switch (std::toupper(static_cast<unsigned char>(kind))) {
        case 'D': return ParamKind::Dec;
        case 'B': return ParamKind::Bin;
        case 'L': return ParamKind::List;
        case 'C': return ParamKind::Checks;
        case 'S': return ParamKind::Text;
        default: return ParamKind::Hex;
    }
}

// The parameter lists are filled at construction, and releasing or reloading the entries does not
// touch them.
ChipCatalogue::ChipCatalogue() : paramLists(builtInParams()) {}

// Index 0 and any index past the lists give an empty span. The span lets callers change the values
// in place.
std::span<DecoderParam> ChipCatalogue::paramList(ParamListId id) {
    const auto i = static_cast<std::size_t>(id);
    if (i == 0 || i >= paramLists.size()) return {};
    return paramLists[i];
}

std::span<const DecoderParam> ChipCatalogue::paramList(ParamListId id) const {
    const auto i = static_cast<std::size_t>(id);
    if (i == 0 || i >= paramLists.size()) return {};
    return paramLists[i];
}

// Both lists dereference the lookup unchecked, so I2cGeneric and Rs232 must stay declared in the
// built-in table.
std::span<const ChannelDef> i2cChannelList() { return findDecoder(DecoderKind::I2cGeneric)->signals; }
std::span<const ChannelDef> serialChannelList() { return findDecoder(DecoderKind::Rs232)->signals; }

// Sized exactly for the built-ins, which copyBuiltIns expects. This is the fallback whenever a
// file is counted with an error, has no chips, or the tables cannot be allocated.
void installBuiltInCatalogue(ChipCatalogue& catalogue) {
    releaseChipCatalogue(catalogue);
    catalogue.entries.resize(kBuiltInEntryCount);
    catalogue.groups.resize(kBuiltInGroupCount);
    copyBuiltIns(catalogue);
    computeGroupCounts(catalogue);
}

// With null tables this is the counting pass: only GROUP= and CHIP= lines count, and only the kMax
// limits are checked. With tables, each line is written at the index counts has reached, and an
// unrecognised line is an error. Returns 0 on success and 3 on an error, with message set.
int parseChipConfig(ChipCatalogue* tables, ChipConfigCounts& counts, std::istream& file,
                    std::string& message) {
    std::string line;
    std::string name, geometry, script;
    std::uint32_t lineNumber = 0;
    while (readConfigLine(file, line)) {
        ++lineNumber;
        cutComment(line);
        trimRight(line);
        // Lines left with at most one character after the comment is cut and the right side
        // trimmed are skipped in both passes.
        if (line.size() <= 1) continue;

        const bool isGroup = startsWithNoCase(line, "GROUP=");
        const bool isChip = !isGroup && startsWithNoCase(line, "CHIP=");
        if (isGroup) {
            if (counts.groups + 1 > kMaxGroupCount) {
                message = "Error in LA.CFG: too many groups!\n";
                return 3;
            }
            if (tables) {
                // The tables were sized by the counting pass; a file that grew since then must
                // not write past them.
                if (counts.groups >= tables->groupCount()) {
                    message = "Error in LA.CFG: too many groups!\n";
                    return 3;
                }
                ChipGroup& g = tables->groups[counts.groups];
                nextField(name, std::string_view(line).substr(6), kChipNameChars + 1);
                g.name = name;
                g.first = -1;
                g.count = 0;
            }
            ++counts.groups;
        } else if (isChip) {
            if (counts.entries + 1 > kMaxEntryCount) {
                message = "Error in LA.CFG: too many chips!\n";
                return 3;
            }
            if (tables) {
                if (counts.entries >= tables->entryCount()) {
                    message = "Error in LA.CFG: too many chips!\n";
                    return 3;
                }
                splitChipLine(std::string_view(line).substr(5), name, geometry, script);
                std::uint32_t size = 0, dataWidth = 0;
                if (!parseGeometry(geometry, size, dataWidth)) {
                    message = "Error in LA.CFG: bad chip description!\n";
                    return 3;
                }
                ChipEntry& e = tables->entries[counts.entries];
                e = ChipEntry{};
                // A chip joins the most recent group. In the second pass counts.groups starts at
                // kBuiltInGroupCount (7), so a chip before any GROUP= line gets group 6, the
                // built-in Other.
                e.group = counts.groups > 0 ? counts.groups - 1 : 0;
                // Only the first chip of a group in file order sets its first. Later chips of the
                // same group leave it.
                if (e.group < tables->groupCount() && tables->groups[e.group].first == -1)
                    tables->groups[e.group].first = static_cast<std::int32_t>(counts.entries);
                e.name = name;
                e.size = size;
                e.dataWidth = dataWidth;
                e.scriptFile = script;
            }
            ++counts.entries;
        } else if (tables) {
            message = formatText("Error in LA.CFG line %u:\n%s\n", lineNumber, line.c_str());
            return 3;
        }
    }
    return 0;
}

int loadChipCatalogueFrom(ChipCatalogue& catalogue, std::istream* file, std::string& errorText,
                          std::string* detail) {
    errorText.clear();
    if (detail) detail->clear();
    // The entries and groups are released before anything else, so a new load never mixes with the
    // previous catalogue.
    releaseChipCatalogue(catalogue);

    ChipConfigCounts counted;
    if (file) {
        std::string message;
        if (parseChipConfig(nullptr, counted, *file, message) != 0) {
            // Nothing was built yet: carry on with the built-in entries, as without a file.
            installBuiltInCatalogue(catalogue);
            errorText = message;
            return 2;
        }
        // A file with no CHIP= line falls back to the built-ins with return 2. Without a file,
        // counted stays zero and the load goes on to build a built-in-only catalogue that returns
        // 0.
        if (counted.entries == 0) {
            installBuiltInCatalogue(catalogue);
            errorText = "Not found defined CHIPs\n";
            return 2;
        }
    }

    // With no file this is 55 entries and 7 groups, the built-ins alone.
    if (!allocateTables(catalogue, kBuiltInEntryCount + counted.entries,
                        kBuiltInGroupCount + counted.groups)) {
        installBuiltInCatalogue(catalogue);
        errorText = "No free memory!";
        return 2;
    }
    copyBuiltIns(catalogue);

    if (file) {
        file->clear();
        // Rewound so the second pass reads the same text that was counted, from its start.
        file->seekg(0);
        // The counts start past the built-ins, so the file's groups and chips land after them.
        ChipConfigCounts counts{kBuiltInEntryCount, kBuiltInGroupCount};
        std::string message;
        // A stream left failed by the rewind counts as a second-pass error. The parse message goes
        // to detail and errorText gets the fixed text.
        if (!*file || parseChipConfig(&catalogue, counts, *file, message) != 0) {
            if (detail) *detail = message;
            errorText = "Error load RVK.CFG!";
            return 2;
        }
    }
    // Done only after every entry is in place, since the counts just add one per entry.
    computeGroupCounts(catalogue);
    return 0;
}

int loadChipCatalogue(ChipCatalogue& catalogue, const std::string& path, std::string& errorText,
                      std::string* detail) {
    // Read whole into memory, so that both passes see the same text (also from a pipe), up to a
    // bound far above any real catalogue; a larger or endless source counts as unreadable.
    std::string text;
    bool readable = false;
    std::error_code ec;
    // An empty path, a directory or a file that cannot be opened loads as if there were no file:
    // built-ins only, return 0.
    if (!path.empty() && !std::filesystem::is_directory(path, ec)) {
        std::ifstream in(path, std::ios::in | std::ios::binary);
        if (in.is_open()) {
            char buf[65536];
            // Reads 64 KiB at a time and stops once the text exceeds the bound. Text of at most
            // kMaxConfigBytes is kept, and anything that passes it is refused.
            while (text.size() <= kMaxConfigBytes) {
                in.read(buf, sizeof buf);
                const std::streamsize got = in.gcount();
                if (got <= 0) break;
                text.append(buf, static_cast<std::size_t>(got));
            }
            // A short last read ends the loop without counting as an error; only a stream that
            // went bad makes the text unreadable.
            readable = !in.bad() && text.size() <= kMaxConfigBytes;
        }
    }
    if (!readable) return loadChipCatalogueFrom(catalogue, nullptr, errorText, detail);
    std::istringstream in(std::move(text));
    return loadChipCatalogueFrom(catalogue, &in, errorText, detail);
}

void releaseChipCatalogue(ChipCatalogue& catalogue) {
    // Swapping with empty vectors frees the storage as well, not only the size.
    std::vector<ChipEntry>().swap(catalogue.entries);
    std::vector<ChipGroup>().swap(catalogue.groups);
}

// Units are bytes for widths up to 8, otherwise words of dataWidth bits. For example, 93C46 x16
// (128 bytes, width 16) gives 128 / 2 = 64 and prints "64x16". A size of 0 prints the padded name
// alone.
std::string selectTypeLine(const ChipEntry& entry) {
    const std::uint32_t units =
        entry.dataWidth <= 8 ? entry.size : entry.size / (entry.dataWidth / 8);
    if (units != 0) return formatText("%-16s %ux%u", entry.name.c_str(), units, entry.dataWidth);
    return formatText("%-16s", entry.name.c_str());
}

std::string countLabel(std::uint32_t count) { return formatText("[%u]", count); }

// Finds the first entry of the group, then takes count consecutive indexes from there, so the
// group's entries must be adjacent. For example, SPI (group 1) starts at entry 11 with 13 entries
// and gives 11 to 23. A group number past the groups gives an empty list.
std::vector<std::uint32_t> groupEntryIndexes(const ChipCatalogue& catalogue, std::uint32_t group) {
    std::vector<std::uint32_t> out;
    if (group >= catalogue.groupCount()) return out;
    std::uint32_t i = 0;
    while (i < catalogue.entryCount() && catalogue.entries[i].group != group) ++i;
    for (std::uint32_t n = 0; n < catalogue.groups[group].count && i < catalogue.entryCount();
         ++n, ++i)
        out.push_back(i);
    return out;
}

}  // namespace zf
