/*
 * Checks the whole-file helpers. writeWholeFile returns 0 on success or 1 on failure and reports
 * through a RecorderPlatform, whose recorded messages the tests inspect. writeFileAtomic returns a
 * bool, and readWholeFile fills a fixed-size buffer. Each test works in its own TempDir.
 */
#include "app/file_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

// Reads a file's bytes into a string; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WriteWholeFile, ReplacesContentAndLeavesNoTemporaryFiles) {
    test::TempDir dir;
    RecorderPlatform ui;
    const std::string path = dir.file("out.bin");
    ASSERT_EQ(writeWholeFile(ui, path, "first version", 13), 0);
    ASSERT_EQ(writeWholeFile(ui, path, "second", 6), 0);
    EXPECT_EQ(slurp(path), "second");
    // Exactly one entry remains, so no temporary file is left beside out.bin.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(WriteWholeFile, FailureShowsTheMessageAndKeepsThePreviousFile) {
    test::TempDir dir;
    RecorderPlatform ui;
    const std::string path = dir.file("keep.bin");
    ASSERT_EQ(writeWholeFile(ui, path, "precious", 8), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(writeWholeFile(ui, path, "lost", 4), 1);  // a write-protected file is refused
    EXPECT_EQ(slurp(path), "precious");
    EXPECT_EQ(writeWholeFile(ui, dir.file("no/such/dir.bin"), "x", 1), 1);
    // Each of the two failures shows exactly one message: the protected file and the missing
    // folder.
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Error save file");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
}

// The write goes to the file the link points to, while the link itself stays a link.
TEST(WriteFileAtomic, WritesThroughASymbolicLink) {
    test::TempDir dir;
    const std::string real = dir.file("real.txt");
    const std::string link = dir.file("link.txt");
    ASSERT_TRUE(writeFileAtomic(real, "old", 3));
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(writeFileAtomic(link, "new", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(slurp(real), "new");
}

TEST(ReadWholeFile, ReadsUpToSizeAndReportsMissingFiles) {
    test::TempDir dir;
    ASSERT_TRUE(writeFileAtomic(dir.file("f"), "abcdef", 6));
    // The buffer is smaller than the file, so only the first four of the six bytes are read.
    char buf[4] = {};
    // Starting at 99 shows that the count is always written, and that a missing file sets it to 0.
    std::size_t got = 99;
    EXPECT_EQ(readWholeFile(dir.file("f"), buf, sizeof buf, &got), 0);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(readWholeFile(dir.file("missing"), buf, sizeof buf, &got), 1);
    EXPECT_EQ(got, 0u);
    // A directory also fails, and the count pointer may be left out.
    EXPECT_EQ(readWholeFile(dir.path(), buf, sizeof buf), 1);
}

}  // namespace
}  // namespace zf
