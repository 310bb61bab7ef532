/*
 * Tests the chip catalogue: the built-in table of 54 entries in 7 groups, the signal and parameter
 * lists reached through it, the one-line labels for type selection, and the loading of extra
 * groups and script entries from configuration text. Loading runs from files in a temporary
 * directory and from in-memory text through Loaded, which keeps the result code and the error and
 * detail strings. The text is read twice: a counting pass that sizes the tables, then a building
 * pass that fills them. A counting-pass failure leaves only the built-ins. A building-pass failure
 * leaves sized tables with empty rows and zeroed group counts.
 */
#include "decoders/chip_catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"

namespace zf {
namespace {

// Gathers what loadChipCatalogueFrom fills so one case can check it all. result starts at -1 so an
// untouched result never reads as success (0) or failure (2).
struct Loaded {
    ChipCatalogue catalogue;
    int result = -1;
    std::string error;
    std::string detail;
};

// Loads the catalogue from file text held in memory.
void loadText(Loaded& l, const std::string& text) {
    // A string stream lets line handling such as CR, NUL, a missing final newline and over-long
    // lines be tested without the file system.
    std::istringstream in(text);
    l.result = loadChipCatalogueFrom(l.catalogue, &in, l.error, &l.detail);
}

// Builds n copies of a line, each ending in "\n", to push group and chip counts to their limits;
// ("GROUP=G", 2) gives "GROUP=G\nGROUP=G\n".
std::string repeatLines(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += line + "\n";
    return out;
}

// The size checks are ASSERTs so the helper returns before indexing a table that is too short; the
// spot checks then confirm the built-in rows and group counts are intact.
void expectBuiltInOnly(const ChipCatalogue& c) {
    ASSERT_EQ(c.entryCount(), 54u);
    ASSERT_EQ(c.groupCount(), 7u);
    EXPECT_EQ(c.entries[2].name, "24C02");
    EXPECT_EQ(c.groups[0].count, 11u);
    EXPECT_EQ(c.groups[6].count, 2u);
}

TEST(ChipCatalogue, BuiltInEntriesInOrder) {
    struct Row {
        const char* name;
        std::uint32_t group, addressBits, dataWidth, size;
        DecoderKind decoder;
    };
    using D = DecoderKind;
    // Columns are name, group index, address bits, data width, size in bytes and decoder kind;
    // size 0 marks bus and line decoders that have no memory size.
    const Row rows[] = {
        {"I2C Generic", 0, 8, 8, 0, D::I2cGeneric},  {"24C01", 0, 7, 8, 128, D::Eeprom24},
        {"24C02", 0, 8, 8, 256, D::Eeprom24},        {"24C04", 0, 9, 8, 512, D::Eeprom24},
        {"24C08", 0, 10, 8, 1024, D::Eeprom24},      {"24C16", 0, 11, 8, 2048, D::Eeprom24},
        {"24C32", 0, 16, 8, 4096, D::Eeprom24},      {"24C64", 0, 16, 8, 8192, D::Eeprom24},
        {"24C128", 0, 16, 8, 16384, D::Eeprom24},    {"24C256", 0, 16, 8, 32768, D::Eeprom24},
        {"24C512", 0, 16, 8, 65536, D::Eeprom24},    {"25C010", 1, 8, 8, 128, D::Eeprom25},
        {"25C020", 1, 8, 8, 256, D::Eeprom25},       {"25C040", 1, 8, 8, 512, D::Eeprom25},
        {"25C080", 1, 16, 8, 1024, D::Eeprom25},     {"25C160", 1, 16, 8, 2048, D::Eeprom25},
        {"25C320", 1, 16, 8, 4096, D::Eeprom25},     {"25C640", 1, 16, 8, 8192, D::Eeprom25},
        {"25C128", 1, 16, 8, 16384, D::Eeprom25},    {"25C256", 1, 16, 8, 32768, D::Eeprom25},
        {"25C512", 1, 16, 8, 65536, D::Eeprom25},    {"25C1024", 1, 24, 8, 131072, D::Eeprom25},
        {"25C2048", 1, 24, 8, 262144, D::Eeprom25},  {"M35080", 1, 16, 8, 1024, D::M35080},
        {"93C06 x16", 2, 6, 16, 32, D::Microwire93}, {"93C46 x16", 2, 6, 16, 128, D::Microwire93},
        {"93C56 x16", 2, 8, 16, 256, D::Microwire93}, {"93C57 x16", 2, 7, 16, 256, D::Microwire93},
        {"93C66 x16", 2, 8, 16, 512, D::Microwire93}, {"93C76 x16", 2, 10, 16, 1024, D::Microwire93},
        {"93C86 x16", 2, 10, 16, 2048, D::Microwire93}, {"93C06 x8", 2, 7, 8, 32, D::Microwire93},
        {"93C46 x8", 2, 7, 8, 128, D::Microwire93},  {"93C56 x8", 2, 9, 8, 256, D::Microwire93},
        {"93C66 x8", 2, 9, 8, 512, D::Microwire93},  {"93C76 x8", 2, 11, 8, 1024, D::Microwire93},
        {"93C86 x8", 2, 11, 8, 2048, D::Microwire93}, {"CXK101X", 3, 8, 8, 256, D::Cxk101x},
        {"SDA2506", 3, 0, 8, 128, D::Sda2506},       {"S2100", 3, 3, 8, 8, D::S2100},
        {"S2444", 3, 4, 16, 32, D::S2444},           {"BP.Ceramic", 3, 8, 16, 128, D::Microwire93},
        {"Serial Sync.", 4, 8, 8, 0, D::SerialSync}, {"Serial Async.", 4, 8, 8, 0, D::Rs232},
        {"Serial A.Duplex", 4, 8, 8, 0, D::Rs232Duplex}, {"Manchester", 4, 8, 8, 0, D::Manchester},
        {"Bi-Phase", 4, 8, 8, 0, D::BiPhase},        {"Dallas 1Wire", 4, 8, 8, 0, D::OneWire},
        {"Pulse Width", 4, 8, 8, 0, D::PulseWidth},  {"CAN", 4, 8, 8, 0, D::Can},
        {"VAN", 4, 8, 8, 0, D::Van},                 {"Parallel bus", 5, 8, 8, 0, D::ParallelBus},
        {"SLE4432/42", 6, 8, 8, 256, D::Sle4432},    {"HPL wizard", 6, 8, 8, 0, D::HplWizard},
    };
    ChipCatalogue c;
    installBuiltInCatalogue(c);
    // Both counts are checked first so the loop cannot index past either table.
    ASSERT_EQ(std::size(rows), 54u);
    ASSERT_EQ(c.entryCount(), 54u);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const ChipEntry& e = c.entries[i];
        EXPECT_EQ(e.name, rows[i].name);
        EXPECT_EQ(e.group, rows[i].group);
        EXPECT_EQ(e.addressBits, rows[i].addressBits);
        EXPECT_EQ(e.dataWidth, rows[i].dataWidth);
        EXPECT_EQ(e.size, rows[i].size);
        EXPECT_EQ(e.decoder, rows[i].decoder);
        // Built-in entries never name a script and always carry a signal list.
        EXPECT_TRUE(e.scriptFile.empty());
        EXPECT_FALSE(e.channels.empty());
    }
    const char* groups[] = {"I2C", "SPI", "MicroWire", "EEPROM", "Serial", "Parallel", "Other"};
    const std::uint32_t counts[] = {11, 13, 13, 5, 9, 1, 2};
    // Groups cover contiguous runs: each first is the previous first plus its count, e.g. SPI
    // starts at 0 + 11 = 11 and MicroWire at 11 + 13 = 24, and the counts sum to 54.
    const std::int32_t firsts[] = {0, 11, 24, 37, 42, 51, 52};
    ASSERT_EQ(c.groupCount(), 7u);
    for (std::size_t g = 0; g < 7; ++g) {
        EXPECT_EQ(c.groups[g].name, groups[g]);
        EXPECT_EQ(c.groups[g].count, counts[g]) << g;
        EXPECT_EQ(c.groups[g].first, firsts[g]) << g;
    }
}

TEST(ChipCatalogue, SignalAndParameterLists) {
    ChipCatalogue c;
    installBuiltInCatalogue(c);
    // Formats an entry's channels as "NAME=channel " pairs so a whole list compares as one string.
    auto signals = [&](std::uint32_t i) {
        std::string s;
        for (const ChannelDef& d : c.entries[i].channels)
            s += std::string(d.name) + "=" + std::to_string(d.channel) + " ";
        return s;
    };
    EXPECT_EQ(signals(0), "SCL=0 SDA=1 ");
    EXPECT_EQ(signals(13), "CS=0 CLK=1 DI=2 DO=3 ");
    EXPECT_EQ(signals(38), "C=0 D=1 CE=2 ");
    EXPECT_EQ(signals(39), "CS=0 CLK=1 DO=2 RST=3 ");
    EXPECT_EQ(signals(44), "RX1=0 RX2=1 ");
    EXPECT_EQ(signals(50), "VANH=0 VANL=1 ");
    EXPECT_EQ(signals(51), "D0=0 D1=1 D2=2 D3=3 D4=4 D5=5 D6=6 D7=7 ");
    EXPECT_EQ(signals(52), "CLK=0 DATA=1 RST=2 ");

    // In the list kind 'L', the value indexes the comma-separated options, so value 1 selects "LSB
    // first".
    auto params = c.paramsOf(c.entries[43]);  // Serial Async.
    ASSERT_EQ(params.size(), 8u);
    EXPECT_EQ(params[4].name, "Direction");
    EXPECT_EQ(params[4].kind, 'L');
    EXPECT_EQ(params[4].value, 1u);
    EXPECT_EQ(params[4].options, "MSB first,LSB first");
    EXPECT_EQ(params[7].name, "Detect STOP");
    // paramKindOf turns the kind character into a ParamKind; this checks parameter spans one bit.
    EXPECT_EQ(paramKindOf(params[7].kind), ParamKind::Checks);
    EXPECT_EQ(params[7].bits, 1u);
    // The first entry's second parameter defaults to 255, and the 24C02 entry has no parameter
    // list at all.
    EXPECT_EQ(c.paramsOf(c.entries[0])[1].value, 255u);
    EXPECT_TRUE(c.paramsOf(c.entries[2]).empty());

    // One list behind Manchester and Bi-Phase: a change through either shows in both.
    c.paramsOf(c.entries[45])[0].value = 9600;
    EXPECT_EQ(c.paramsOf(c.entries[46])[0].value, 9600u);
}

TEST(ChipCatalogue, SelectTypeLines) {
    ChipCatalogue c;
    installBuiltInCatalogue(c);
    EXPECT_EQ(countLabel(c.groupCount()), "[7]");
    EXPECT_EQ(countLabel(c.groups[0].count), "[11]");
    // The size is shown in words of the data width: 256 bytes at width 8 is "256x8", while 128
    // bytes at width 16 is 128 / 2 = 64 words, "64x16". An entry of size 0 gets only its padded
    // name.
    EXPECT_EQ(selectTypeLine(c.entries[2]), "24C02            256x8");
    EXPECT_EQ(selectTypeLine(c.entries[25]), "93C46 x16        64x16");
    EXPECT_EQ(selectTypeLine(c.entries[0]), "I2C Generic     ");
    // groupEntryIndexes yields catalogue indexes, so SPI spans 11 through 23; asking for group 7
    // when only 0 to 6 exist yields an empty list.
    const auto spi = groupEntryIndexes(c, 1);
    ASSERT_EQ(spi.size(), 13u);
    EXPECT_EQ(spi.front(), 11u);
    EXPECT_EQ(spi.back(), 23u);
    EXPECT_TRUE(groupEntryIndexes(c, 7).empty());
}

TEST(ChipCatalogue, MissingFileGivesBuiltInsOnly) {
    test::TempDir dir;
    // An empty path, a missing file and a directory all count as no file: result 0, the preset
    // "stale" error cleared, built-ins only.
    for (const std::string& path : {std::string(), dir.file("la.cfg"), dir.path()}) {
        ChipCatalogue c;
        std::string error = "stale";
        EXPECT_EQ(loadChipCatalogue(c, path, error), 0) << path;
        EXPECT_EQ(error, "");
        expectBuiltInOnly(c);
    }
}

TEST(ChipCatalogue, FileAddsGroupsAndScriptEntries) {
    test::TempDir dir;
    {
        // Binary mode keeps the CRLF line ends so the parser sees the CR characters.
        std::ofstream f(dir.file("la.cfg"), std::ios::binary);
        f << "; my chips\r\nGROUP=Mine\r\nCHIP=Part1,2kx16,part1.hpl\r\n";
    }
    ChipCatalogue c;
    std::string error;
    ASSERT_EQ(loadChipCatalogue(c, dir.file("la.cfg"), error), 0);
    EXPECT_EQ(error, "");
    // The file's group is appended as group 7 starting at 54, and its chip becomes entry 54.
    ASSERT_EQ(c.entryCount(), 55u);
    ASSERT_EQ(c.groupCount(), 8u);
    EXPECT_EQ(c.groups[7].name, "Mine");
    EXPECT_EQ(c.groups[7].first, 54);
    EXPECT_EQ(c.groups[7].count, 1u);
    const ChipEntry& e = c.entries[54];
    EXPECT_EQ(e.name, "Part1");
    EXPECT_EQ(e.group, 7u);
    // "2kx16" reads as 2 × 1024 = 2048 bytes at width 16. A file entry keeps only its name,
    // geometry and script name: no address bits, decoder, channels or parameter list.
    EXPECT_EQ(e.size, 2048u);
    EXPECT_EQ(e.dataWidth, 16u);
    EXPECT_EQ(e.addressBits, 0u);
    EXPECT_EQ(e.scriptFile, "part1.hpl");
    EXPECT_FALSE(e.hasDecoder());
    EXPECT_TRUE(e.channels.empty());
    EXPECT_EQ(e.params, ParamListId::None);
    // 2048 bytes at width 16 is 1024 words.
    EXPECT_EQ(selectTypeLine(e), "Part1            1024x16");
    EXPECT_EQ(countLabel(c.groupCount()), "[8]");
}

TEST(ChipCatalogue, LineHandling) {
    const std::string longComment = ";" + std::string(1500, 'c');
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t entries, groups;
        std::string firstName, firstScript;
        std::uint32_t firstGroup;
    };
    // A CHIP line before any GROUP line joins built-in group 6, while the later GROUP still adds
    // an eighth group. Names and script names keep 27 characters. A ';' or a NUL ends the line's
    // content, so "Pa;rt,256,p.hpl" leaves the name "Pa" and no script. A comment of 999
    // characters, the size of one read piece, loads without error. A one-character line, a
    // comment, an empty line and an all-blank line are all skipped.
    const Case cases[] = {
        {"entry before any group joins Other", "CHIP=Early,256,e.hpl\nGROUP=G\nCHIP=Late\n", 56, 8,
         "Early", "e.hpl", 6},
        {"single characters and comments ignored", "x\n;GROUP=no\n\n   \nCHIP=A,1k\n", 55, 7, "A",
         "", 6},
        {"';' cuts a name", "CHIP=Pa;rt,256,p.hpl\n", 55, 7, "Pa", "", 6},
        {"keywords in any case", "group=Low\nchip=Chip,8,c.hpl\n", 55, 8, "Chip", "c.hpl", 7},
        {"names keep 27 characters", "CHIP=" + std::string(40, 'N') + "," + "8," +
                                         std::string(40, 's') + "\n",
         55, 7, std::string(27, 'N'), std::string(27, 's'), 6},
        {"a third comma ends the script name", "CHIP=A,8,a.hpl,extra\n", 55, 7, "A", "a.hpl", 6},
        {"no line end on the last line", "CHIP=Z", 55, 7, "Z", "", 6},
        {"a NUL ends the line", std::string("CHIP=Nu\0ll,8,x\n", 15), 55, 7, "Nu", "", 6},
        {"a long comment is read in pieces", longComment.substr(0, 999) + "\nCHIP=P\n", 55, 7, "P",
         "", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l;
        loadText(l, c.text);
        // On failure the stream shows the error and detail text.
        ASSERT_EQ(l.result, 0) << l.error << l.detail;
        ASSERT_EQ(l.catalogue.entryCount(), c.entries);
        EXPECT_EQ(l.catalogue.groupCount(), c.groups);
        // Each case's first file chip lands at entry 54, right after the built-ins.
        EXPECT_EQ(l.catalogue.entries[54].name, c.firstName);
        EXPECT_EQ(l.catalogue.entries[54].scriptFile, c.firstScript);
        EXPECT_EQ(l.catalogue.entries[54].group, c.firstGroup);
    }
    // The entry before any GROUP= line sits right after "HPL wizard" in the group "Other".
    Loaded l;
    loadText(l, "CHIP=Early,256,e.hpl\n");
    // Group 6 grows from 2 to 3 entries, 52 through 54, and stays contiguous because the file
    // entry follows the last built-in.
    EXPECT_EQ(l.catalogue.groups[6].count, 3u);
    EXPECT_EQ(groupEntryIndexes(l.catalogue, 6).back(), 54u);
}

TEST(ChipCatalogue, Geometries) {
    struct Case {
        const char* geometry;
        bool ok;
        std::uint32_t size, dataWidth;
    };
    // A geometry is a size with an optional k multiplier, then an optional "x" and width (default
    // 8). "1k6x8" still gives 1024. A "(...)" note after the size is accepted, but an unmatched
    // ")" or a non-numeric start is not. "16384k" equals kMaxChipSize and "16385k" exceeds it.
    // "4194304k" is 2^32 bytes, past 32 bits. Width 33, negative numbers and overlong digit
    // strings are rejected.
    const Case cases[] = {
        {"2kx16", true, 2048, 16},    {"256", true, 256, 8},       {"x16", true, 0, 16},
        {"1k6x8", true, 1024, 8},     {"256(A0-A7)", true, 256, 8}, {"2KX8", true, 2048, 8},
        {"", true, 0, 8},             {" 64x16", true, 64, 16},     {"16384k", true, kMaxChipSize, 8},
        {"256)", false, 0, 0},        {"a0-a7)", false, 0, 0},      {"16385k", false, 0, 0},
        {"-1", false, 0, 0},          {"99999999999999999999", false, 0, 0},
        {"4194304kx8", false, 0, 0},  {"8x33", false, 0, 0},       {"8x-16", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.geometry);
        Loaded l;
        // Each geometry sits in its own group's CHIP line, so the entry under test is always 54.
        loadText(l, std::string("GROUP=G\nCHIP=P,") + c.geometry + ",p.hpl\n");
        if (c.ok) {
            ASSERT_EQ(l.result, 0) << l.detail;
            EXPECT_EQ(l.catalogue.entries[54].size, c.size);
            EXPECT_EQ(l.catalogue.entries[54].dataWidth, c.dataWidth);
        } else {
            // Every bad geometry fails the whole load with result 2. The detail names no line
            // number.
            EXPECT_EQ(l.result, 2);
            EXPECT_EQ(l.error, "Error load RVK.CFG!");
            EXPECT_EQ(l.detail, "Error in LA.CFG: bad chip description!\n");
            // The entry that failed is left empty, and the file entry has no size.
            EXPECT_EQ(l.catalogue.entries[54].name, "");
            EXPECT_EQ(l.catalogue.entries[54].size, 0u);
        }
    }
}

TEST(ChipCatalogue, FailuresBeforeTheTablesKeepTheBuiltIns) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t tableLimit;
        const char* error;
    };
    // The counting pass checks the file's own counts: 100 GROUP lines exceed 99 and 5000 CHIP
    // lines exceed 4999. A file without CHIP lines, even an empty one, is an error, unlike a
    // missing file. A table limit of 54 leaves no room for a 55th entry.
    const Case cases[] = {
        {"100 groups", repeatLines("GROUP=G", 100) + "CHIP=A\n", SIZE_MAX,
         "Error in LA.CFG: too many groups!\n"},
        {"5000 chips", repeatLines("CHIP=A", 5000), SIZE_MAX, "Error in LA.CFG: too many chips!\n"},
        {"no CHIP line", "GROUP=Only\n; nothing else\n", SIZE_MAX, "Not found defined CHIPs\n"},
        {"empty file", "", SIZE_MAX, "Not found defined CHIPs\n"},
        {"no memory", "CHIP=A\n", 54, "No free memory!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l;
        // SIZE_MAX leaves the tables unbounded; 54 makes allocation fail.
        l.catalogue.maxTableEntries = c.tableLimit;
        loadText(l, c.text);
        EXPECT_EQ(l.result, 2);
        EXPECT_EQ(l.error, c.error);
        expectBuiltInOnly(l.catalogue);
    }
    // 99 groups pass the counting pass (a total beyond 99 is caught while building).
    Loaded l;
    // 92 file groups plus 7 built-ins make 99, the largest total allowed.
    loadText(l, repeatLines("GROUP=G", 92) + "CHIP=A\n");
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.catalogue.groupCount(), 99u);
}

// Failures found while building: the tables are already sized, so they keep that size, and the
// detail quotes the failing line with its number where one is given.
TEST(ChipCatalogue, BuildingPassFailures) {
    struct Case {
        const char* what;
        std::string text;
        const char* detail;
        std::uint32_t entries, groups;
        std::uint32_t filledEntries;  // file entries before the failing line
    };
    const Case cases[] = {
        {"leading blank", "GROUP=G\nCHIP=A,8\n CHIP=B,8\nCHIP=C\n",
         "Error in LA.CFG line 3:\n CHIP=B,8\n", 56, 8, 1},
        {"unknown directive", "; head\nCHIP=A\nNAME=x  ; note\n", "Error in LA.CFG line 3:\nNAME=x\n",
         55, 7, 1},
        {"piece of a long line", "CHIP=A\n;" + std::string(998, 'c') + "tail\n",
         "Error in LA.CFG line 3:\ntail\n", 55, 7, 1},
        {"bad geometry", "CHIP=A\nCHIP=B,8)\nCHIP=C\n", "Error in LA.CFG: bad chip description!\n",
         57, 7, 1},
        {"total groups above 99", repeatLines("GROUP=G", 93) + "CHIP=A\n",
         "Error in LA.CFG: too many groups!\n", 55, 100, 0},
        {"total chips above 4999", repeatLines("CHIP=A", 4946), "Error in LA.CFG: too many chips!\n",
         5000, 7, 4945},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l;
        loadText(l, c.text);
        EXPECT_EQ(l.result, 2);
        EXPECT_EQ(l.error, "Error load RVK.CFG!");
        EXPECT_EQ(l.detail, c.detail);
        // The tables keep their full size: built-ins and the entries before the failing line
        // in place, the rest empty, and no group counts.
        ASSERT_EQ(l.catalogue.entryCount(), c.entries);
        ASSERT_EQ(l.catalogue.groupCount(), c.groups);
        EXPECT_EQ(l.catalogue.entries[2].name, "24C02");
        for (std::uint32_t i = 54; i < c.entries; ++i) {
            // Rows before the failing line hold their names; the rest stay empty.
            const bool filled = i < 54 + c.filledEntries;
            EXPECT_EQ(l.catalogue.entries[i].name.empty(), !filled) << i;
        }
        // Group counts are zero after a building failure, the built-in groups included.
        for (const ChipGroup& g : l.catalogue.groups) EXPECT_EQ(g.count, 0u);
    }
}

TEST(ChipCatalogue, PassesCount) {
    // The counting pass only counts; the building pass fills at the counters.
    std::istringstream in("GROUP=A\nCHIP=x\nbogus line\nCHIP=y\n");
    ChipConfigCounts counts;
    std::string message;
    // A null catalogue selects the counting pass: it counts 2 chips and 1 group, passes "bogus
    // line" without error and returns 0.
    EXPECT_EQ(parseChipConfig(nullptr, counts, in, message), 0);
    EXPECT_EQ(counts.entries, 2u);
    EXPECT_EQ(counts.groups, 1u);

    ChipCatalogue c;
    installBuiltInCatalogue(c);
    c.entries.resize(55);  // room for one file entry only: the file grew between the passes
    c.groups.resize(8);
    std::istringstream grown("GROUP=A\nCHIP=x\nCHIP=y\n");
    // The building pass starts writing at these counters, just past the built-in rows.
    ChipConfigCounts building{54, 7};
    // "x" fills entry 54; "y" finds no row, so parsing stops with 3 here, where a full load
    // reports 2.
    EXPECT_EQ(parseChipConfig(&c, building, grown, message), 3);
    EXPECT_EQ(message, "Error in LA.CFG: too many chips!\n");
    EXPECT_EQ(c.entries[54].name, "x");
}

TEST(ChipCatalogue, Release) {
    ChipCatalogue c;
    installBuiltInCatalogue(c);
    c.paramList(ParamListId::P1)[0].value = 7;
    releaseChipCatalogue(c);
    // After release, entry() gives nullptr for index 0 of the emptied table instead of indexing
    // it.
    EXPECT_EQ(c.entryCount(), 0u);
    EXPECT_EQ(c.groupCount(), 0u);
    EXPECT_EQ(c.entry(0), nullptr);
    // Parameter values live on for the program's run.
    EXPECT_EQ(c.paramList(ParamListId::P1)[0].value, 7u);
}

}  // namespace
}  // namespace zf
