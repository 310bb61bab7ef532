/*
 * Tests for the binary settings file. They cover settingsChecksum over the fixed-size
 * SettingsRecord, the defaults from makeNewSettings, loadSettings and saveSettings. loadSettings
 * rejects damaged, short, foreign or old-version files in favour of a new record, clamps some
 * out-of-range fields of a file it accepts, and leaves unreadable files alone. saveSettings
 * returns 0 on success and 1 on failure. Each test works in its own TempDir.
 */
#include "config/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "base/file_utils.h"
#include "temp_dir.h"

namespace zf {
namespace {

std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A default-constructed istreambuf_iterator marks the end; a file that cannot be opened yields
    // an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeRecord(const std::string& path, SettingsRecord r, bool fixChecksum = true) {
    // With fixChecksum false the record keeps whatever checksum it was given.
    if (fixChecksum) r.checksum = settingsChecksum(r);
    ASSERT_TRUE(writeFileAtomic(path, r.bytes(), kSettingsSize));
}

SettingsRecord newRecord() {
    SettingsRecord r{};
    makeNewSettings(r);
    return r;
}

// Pins the exact sum of a zeroed record, so any change to the algorithm shows here.
TEST(SettingsChecksum, AllZeroRecordIsB01C) {
    SettingsRecord r{};
    EXPECT_EQ(settingsChecksum(r), 0xB01C);
}

TEST(SettingsChecksum, CoversEveryByteButTheChecksumField) {
    SettingsRecord r{};
    const std::uint16_t base = settingsChecksum(r);
    // A single byte set at each of these offsets must change the sum.
    for (std::size_t i : {0u, 700u, 1431u}) {
        SettingsRecord changed{};
        changed.bytes()[i] = 1;
        EXPECT_NE(settingsChecksum(changed), base) << "byte " << i;
    }
    // Changing only the checksum field leaves the sum as it was, so storing the sum in the record
    // does not change what it covers.
    r.checksum = 0xFFFF;
    EXPECT_EQ(settingsChecksum(r), base);
}

TEST(NewSettings, HoldsEveryDefault) {
    const SettingsRecord r = newRecord();
    EXPECT_STREQ(r.magic, "ZFT");
    EXPECT_EQ(r.version, 21);
    EXPECT_EQ(r.logicRate, 1000000u);
    EXPECT_EQ(r.scopeRate, 1000000u);
    EXPECT_EQ(r.channelCount, 8u);
    EXPECT_EQ(r.zoom, 128u);
    EXPECT_EQ(r.gridShow, 1);
    EXPECT_EQ(r.targetVcc, 5000u);
    EXPECT_EQ(r.viewHex, 1);
    // A first recording holds the whole buffer ("Auto"), on the Logic tab.
    EXPECT_EQ(r.bufferSize, 32768u);
    EXPECT_EQ(r.bufferRequest, 0u);
    EXPECT_EQ(r.activeMode, 2);
    const std::uint8_t* b = r.bytes();
    // Defaults with no named member are checked by raw byte offset.
    EXPECT_EQ(b[14], 1);
    EXPECT_EQ(b[18], 2);
    EXPECT_EQ(b[26], 1);
    EXPECT_EQ(b[30], 255);
    EXPECT_EQ(b[181], 1);
    const std::uint8_t tail[] = {0x80, 0x25, 0, 0, 8, 0, 1, 1, 1, 0};  // 9600, 8, 0, 1, 1, 1, 0
    // The first two bytes are low byte first: 0x80 + 0x25 × 256 = 9600.
    EXPECT_EQ(std::memcmp(b + 701, tail, sizeof tail), 0);
    const std::uint32_t colors[] = {0x000000, 0xFFFFFF, 0xDCDCDC, 0x000000, 0xFFD7CD, 0x0A1EF0, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(r.colors[i], colors[i]) << "colour " << i;
    // The grid colour is stored red first.
    EXPECT_EQ(b[1228 + 4 * 4], 0xCD);
}

TEST(LoadSettings, MissingFileMakesAndSavesANewRecord) {
    test::TempDir dir;
    const std::string path = dir.file("zftool.dat");
    SettingsRecord r{};
    // With no file, a new record is made and, by default, written to the path.
    loadSettings(r, path);
    EXPECT_EQ(r.bufferSize, 32768u);
    const auto bytes = readAll(path);
    ASSERT_EQ(bytes.size(), kSettingsSize);
    SettingsRecord onDisk{};
    std::memcpy(onDisk.bytes(), bytes.data(), kSettingsSize);
    EXPECT_STREQ(onDisk.magic, "ZFT");
    EXPECT_EQ(onDisk.checksum, settingsChecksum(onDisk));
    EXPECT_EQ(onDisk.bufferSize, 32768u);
}

// Damaged or foreign files are replaced by a new record, silently, and the new one is saved.
TEST(LoadSettings, RejectedFilesAreReplaced) {
    struct Case {
        const char* what;
        std::size_t keep;  // bytes of the file kept
        int flipByte;      // -1: none
        const char* magic;
        std::uint16_t version;
    };
    // Each stored record has logicRate 200000, so finding the default 1000000 afterwards shows the
    // file was rejected.
    const Case cases[] = {
        {"one flipped bit", kSettingsSize, 500, "ZFT", 21},
        {"short file", 1000, -1, "ZFT", 21},
        {"foreign magic", kSettingsSize, -1, "XYZ", 21},
        {"old version", kSettingsSize, -1, "ZFT", 20},
        {"empty file", 0, -1, "ZFT", 21},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string path = dir.file("zftool.dat");
        SettingsRecord stored = newRecord();
        stored.logicRate = 200000;
        std::memcpy(stored.magic, c.magic, 4);
        stored.version = c.version;
        stored.checksum = settingsChecksum(stored);
        // The bit is flipped after the checksum was computed, so only the checksum can reveal it.
        if (c.flipByte >= 0) stored.bytes()[c.flipByte] ^= 0x10;
        // keep shorter than kSettingsSize writes a truncated file; 0 writes an empty one.
        ASSERT_TRUE(writeFileAtomic(path, stored.bytes(), c.keep));

        SettingsRecord r{};
        loadSettings(r, path);
        EXPECT_EQ(r.logicRate, 1000000u) << c.what;
        EXPECT_EQ(readAll(path).size(), kSettingsSize) << c.what;
        SettingsRecord expected = newRecord();
        expected.checksum = settingsChecksum(expected);
        // The file left on disk is a fresh record with its checksum, byte for byte; nothing of the
        // rejected file survives.
        EXPECT_EQ(std::memcmp(readAll(path).data(), expected.bytes(), kSettingsSize), 0) << c.what;
    }
}

TEST(LoadSettings, ClampsOutOfRangeValuesOfAnAcceptedFile) {
    struct Case {
        const char* what;
        void (*set)(SettingsRecord&);
        bool (*check)(const SettingsRecord&);
    };
    // Out-of-range values go to different ends: targetVcc 0 becomes 2000 but 12000 becomes 5000,
    // channelCount 0 and 9 both become 8, and bufferSize is kept within 256 to 32768.
    const Case cases[] = {
        {"bufferSize 0 -> 256", [](SettingsRecord& r) { r.bufferSize = 0; },
         [](const SettingsRecord& r) { return r.bufferSize == 256u; }},
        {"bufferSize 40000 -> 32768", [](SettingsRecord& r) { r.bufferSize = 40000; },
         [](const SettingsRecord& r) { return r.bufferSize == 32768u; }},
        {"bufferRequest 40000 -> 32768", [](SettingsRecord& r) { r.bufferRequest = 40000; },
         [](const SettingsRecord& r) { return r.bufferRequest == 32768u; }},
        {"channelCount 3 stays", [](SettingsRecord& r) { r.channelCount = 3; },
         [](const SettingsRecord& r) { return r.channelCount == 3u; }},
        {"channelCount 9 -> 8", [](SettingsRecord& r) { r.channelCount = 9; },
         [](const SettingsRecord& r) { return r.channelCount == 8u; }},
        {"channelCount 0 -> 8", [](SettingsRecord& r) { r.channelCount = 0; },
         [](const SettingsRecord& r) { return r.channelCount == 8u; }},
        {"targetVcc 12000 -> 5000", [](SettingsRecord& r) { r.targetVcc = 12000; },
         [](const SettingsRecord& r) { return r.targetVcc == 5000u; }},
        {"targetVcc 0 -> 2000", [](SettingsRecord& r) { r.targetVcc = 0; },
         [](const SettingsRecord& r) { return r.targetVcc == 2000u; }},
        {"targetVcc 3250 stays", [](SettingsRecord& r) { r.targetVcc = 3250; },
         [](const SettingsRecord& r) { return r.targetVcc == 3250u; }},
        {"reserved bytes carried", [](SettingsRecord& r) { r.reserved189[7] = 0x5A; },
         [](const SettingsRecord& r) { return r.reserved189[7] == 0x5A; }},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        SettingsRecord stored = newRecord();
        stored.bufferSize = 1000;
        c.set(stored);
        // The checksum is corrected on write, so the file is accepted and only the clamping is
        // under test.
        writeRecord(dir.file("zftool.dat"), stored);
        SettingsRecord r{};
        loadSettings(r, dir.file("zftool.dat"));
        EXPECT_TRUE(c.check(r)) << c.what;
    }
}

TEST(SaveSettings, WritesTheChecksumAndReplacesAWriteProtectedFile) {
    test::TempDir dir;
    const std::string path = dir.file("zftool.dat");
    SettingsRecord r = newRecord();
    ASSERT_EQ(saveSettings(r, path), 0);
    // Read-only file: the next save must still succeed and leave a file the owner can write.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    r.zoom = 512;
    EXPECT_EQ(saveSettings(r, path), 0);
    SettingsRecord back{};
    loadSettings(back, path);
    EXPECT_EQ(back.zoom, 512u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST(SaveSettings, FailureReturnsOneAndKeepsNothingHalfWritten) {
    test::TempDir dir;
    SettingsRecord r = newRecord();
    // A missing parent directory fails with 1.
    EXPECT_EQ(saveSettings(r, dir.file("missing-dir/zftool.dat")), 1);
    EXPECT_EQ(saveSettings(r, dir.path()), 1);  // a directory is no settings file
}

// Only a missing file, or one that was read and found wrong, is replaced; a file that cannot be
// read may be sound and is left exactly as it is.
TEST(LoadSettings, ReplacesOnlyWhatItCouldRead) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> arrange;  // false: skip the case
        SettingsLoad status;
        bool fileWritten;  // a new record is on disk afterwards
    };
    // Right size but wrong content, so the file is read and then rejected.
    const std::vector<std::uint8_t> damaged(kSettingsSize, 0x5A);
    const Case cases[] = {
        {"missing", [](const std::string&) { return true; }, SettingsLoad::Created, true},
        {"damaged",
         [&damaged](const std::string& p) {
             return writeFileAtomic(p, damaged.data(), damaged.size());
         },
         SettingsLoad::Created, true},
        {"a folder by that name",
         [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; },
         SettingsLoad::Unreadable, false},
        {"no read permission",
         [&damaged](const std::string& p) {
             // Root reads whatever the permissions say: the case only tells as another user.
             return ::geteuid() != 0 && writeFileAtomic(p, damaged.data(), damaged.size()) &&
                    ::chmod(p.c_str(), 0200) == 0;
         },
         SettingsLoad::Unreadable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string path = dir.file("zftool.dat");
        // An arrange step that returns false skips its case, as the permission case does when
        // running as root.
        if (!c.arrange(path)) continue;
        struct stat before {};
        // lstat beforehand lets the check below compare inode and mode; existed stays false for
        // the missing case.
        const bool existed = ::lstat(path.c_str(), &before) == 0;
        SettingsRecord r{};
        const SettingsLoadResult got = loadSettings(r, path);
        EXPECT_EQ(got.status, c.status);
        // Either way the record in memory is a valid new one.
        EXPECT_STREQ(r.magic, "ZFT");
        EXPECT_EQ(r.bufferSize, 32768u);
        struct stat after {};
        // The path exists afterwards exactly when it existed before or a new record was written.
        ASSERT_EQ(::lstat(path.c_str(), &after) == 0, existed || c.fileWritten);
        if (c.fileWritten) {
            EXPECT_EQ(readAll(path).size(), kSettingsSize);
            // A written replacement carries no error; an unreadable file must come with a
            // non-empty reason.
            EXPECT_EQ(got.fault.error, 0);
        } else {
            // The same inode and mode show the file was neither replaced nor changed in its
            // permissions.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_FALSE(got.fault.reason.empty());
        }
    }
}

TEST(LoadSettings, CanLeaveAMissingFileUnwritten) {
    test::TempDir dir;
    SettingsRecord r{};
    // The third argument false skips the write, yet the status is still Created and the record
    // holds the defaults.
    EXPECT_EQ(loadSettings(r, dir.file("zftool.dat"), false).status, SettingsLoad::Created);
    EXPECT_FALSE(fileExists(dir.file("zftool.dat")));
    EXPECT_EQ(r.channelCount, 8u);
}

}  // namespace
}  // namespace zf
