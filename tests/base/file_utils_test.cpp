/*
 * Checks the file helpers used for saving and loading. writeWholeFile shows an error through a
 * RecorderPlatform and returns 0 or 1. writeFileAtomic writes a temporary file and renames it,
 * reporting failures in a FileFault. readWholeFile and readFileText fill a buffer or a string. The
 * write tests cover symbolic links, files of another user, read-only files and temporaries left by
 * a killed save; the read tests cover short buffers, limits, missing files, directories and pipes.
 */
#include "base/file_utils.h"
#include "platform/messages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/recorder_platform.h"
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
    // Exactly one entry remains, so the save left no temporary file beside out.bin.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(WriteWholeFile, FailureShowsTheMessageAndKeepsThePreviousFile) {
    test::TempDir dir;
    RecorderPlatform ui;
    const std::string path = dir.file("keep.bin");
    ASSERT_EQ(writeWholeFile(ui, path, "precious", 8), 0);
    // Mode 0444 makes the file read-only before the second save.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(writeWholeFile(ui, path, "lost", 4), 1);  // a write-protected file is refused
    EXPECT_EQ(slurp(path), "precious");
    EXPECT_EQ(writeWholeFile(ui, dir.file("no/such/dir.bin"), "x", 1), 1);
    ASSERT_EQ(ui.messages.size(), 2u);
    // The message is the fixed title, a newline, then the path and the system's reason text.
    EXPECT_EQ(ui.messages[0].text, "Error save file\n" + path + ": Permission denied");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
}

// The names are sorted so that comparisons do not depend on the order the folder lists them.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A pid that belonged to a process which has ended.
pid_t endedPid() {
    // The child exits at once and waitpid reaps it, so the returned pid no longer belongs to a
    // running process.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// A link in a shared folder must not let a save overwrite the file it points to, whether that
// exists or not; the link itself stays as it was.
TEST(WriteFileAtomic, NeverWritesThroughASymbolicLink) {
    test::TempDir dir;
    test::TempDir elsewhere;
    const std::string victim = elsewhere.file("victim.txt");
    ASSERT_TRUE(writeFileAtomic(victim, "precious", 8));
    // The save must be refused both for a link to an existing file and for a link whose target
    // does not exist yet.
    for (const std::string& target : {victim, elsewhere.file("not-yet-there")}) {
        SCOPED_TRACE(target);
        const std::string link = dir.file("zftool.dat");
        // Removing the link from the previous round lets symlink create it again.
        std::filesystem::remove(link);
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        // The refusal holds in both write modes.
        for (WriteMode mode : {WriteMode::Normal, WriteMode::ClearReadOnly}) {
            FileFault fault;
            EXPECT_FALSE(writeFileAtomic(link, "evil", 4, mode, &fault));
            EXPECT_NE(fault.reason.find("symbolic link"), std::string::npos) << fault.reason;
        }
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), target);
        EXPECT_EQ(slurp(victim), "precious");
        EXPECT_FALSE(std::filesystem::exists(elsewhere.file("not-yet-there")));
        // Only the link remains in the folder, so a refused save leaves no temporary file behind.
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"zftool.dat"});
    }
}

TEST(WriteFileAtomic, RefusesAFileOfAnotherUser) {
    // Changing a file's owner needs root, so the test is skipped for other users.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    test::TempDir dir;
    const std::string path = dir.file("theirs.dat");
    ASSERT_TRUE(writeFileAtomic(path, "theirs", 6));
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    FileFault fault;
    // Even ClearReadOnly refuses, and the file keeps its old content.
    EXPECT_FALSE(writeFileAtomic(path, "mine", 4, WriteMode::ClearReadOnly, &fault));
    EXPECT_EQ(fault.reason, "the file belongs to another user");
    EXPECT_EQ(slurp(path), "theirs");
}

TEST(WriteFileAtomic, AWriteProtectedSettingsFileComesBackWritable) {
    test::TempDir dir;
    const std::string path = dir.file("zftool.dat");
    ASSERT_TRUE(writeFileAtomic(path, "old", 3));
    // Mode 0440 removes all write permission. A Normal save then fails, and only ClearReadOnly
    // succeeds.
    ASSERT_EQ(::chmod(path.c_str(), 0440), 0);
    EXPECT_FALSE(writeFileAtomic(path, "new", 3));
    EXPECT_TRUE(writeFileAtomic(path, "new", 3, WriteMode::ClearReadOnly));
    EXPECT_EQ(slurp(path), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The save adds back the owner's write permission only: 0440 becomes 0640, and group and
    // others are left unchanged.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A save killed between creating its temporary file and the rename leaves the file behind; the
// next save in that folder removes it, and only it.
TEST(WriteFileAtomic, RemovesTemporariesLeftByAKilledSave) {
    test::TempDir dir;
    // This name follows the save pattern but carries the pid of a process that has ended, so it
    // counts as left over.
    const std::string stale = ".zftool-save." + std::to_string(endedPid()) + ".1f2e.tmp";
    // The parent process is still running, so this temporary counts as belonging to a save in
    // progress and must stay.
    const std::string live = ".zftool-save." + std::to_string(::getppid()) + ".77.tmp";
    // notes.tmp does not follow the pattern, and .zftool-save.x.1.tmp has a pid part that is not a
    // number, so neither may be touched.
    for (const std::string& name :
         {stale, live, std::string("notes.tmp"), std::string(".zftool-save.x.1.tmp")})
        std::ofstream(dir.file(name)) << "x";
    // A link with our name is not followed, nor removed: it is not a file of ours.
    const std::string staleLink = ".zftool-save." + std::to_string(endedPid()) + ".2.tmp";
    ASSERT_EQ(::symlink(dir.file("notes.tmp").c_str(), dir.file(staleLink).c_str()), 0);
    // This save into the folder is what triggers the cleanup.
    ASSERT_TRUE(writeFileAtomic(dir.file("capture.rvd"), "data", 4));
    // Of the files set up, only the stale temporary is expected to be gone; the link with a stale
    // name remains.
    const std::vector<std::string> expected = {".zftool-save.x.1.tmp", live, staleLink,
                                               "capture.rvd", "notes.tmp"};
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(namesIn(dir.path()), sorted);
    // notes.tmp keeps its content, so the stale-named link was not followed.
    EXPECT_EQ(slurp(dir.file("notes.tmp")), "x");
}

TEST(WriteFileAtomic, TemporaryNames) {
    // From the cases, a temporary name is a leading dot, zftool-save, a decimal pid, lowercase hex
    // and .tmp, with nothing after. Uppercase hex, an empty or negative pid, a missing part, a
    // missing leading dot and trailing characters are all rejected.
    const struct {
        const char* name;
        bool ours;
    } cases[] = {
        {".zftool-save.1234.af09.tmp", true}, {".zftool-save.1234.AF.tmp", false},
        {".zftool-save..af.tmp", false},      {".zftool-save.12.tmp", false},
        {"zftool-save.1234.af.tmp", false},   {".zftool-save.-5.af.tmp", false},
        {".zftool-save.1234.af.tmpx", false}, {"zftool.dat", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSaveTemporaryName(c.name), c.ours) << c.name;
}

TEST(WriteWholeFile, TheMessageNamesThePathAndTheReason) {
    test::TempDir dir;
    RecorderPlatform ui;
    const std::string path = dir.file("no/such/dir.bin");
    // A missing folder gives exactly one message, naming the path and the system's reason text.
    EXPECT_EQ(writeWholeFile(ui, path, "x", 1), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Error save file\n" + path + ": No such file or directory");
}

TEST(ReadWholeFile, ReadsUpToSizeAndReportsMissingFiles) {
    test::TempDir dir;
    ASSERT_TRUE(writeFileAtomic(dir.file("f"), "abcdef", 6));
    // A 4-byte buffer read against a 6-byte file returns the first four bytes and no error.
    char buf[4] = {};
    // Starting at 99 shows that the count is always written, and that a missing file sets it to 0.
    std::size_t got = 99;
    EXPECT_EQ(readWholeFile(dir.file("f"), buf, sizeof buf, &got), 0);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    FileFault fault;
    EXPECT_EQ(readWholeFile(dir.file("missing"), buf, sizeof buf, &got, &fault), 1);
    EXPECT_EQ(got, 0u);
    // The fault carries the errno value, and for the directory also the system's reason text.
    EXPECT_EQ(fault.error, ENOENT);
    // Both the count pointer and the fault pointer may be null.
    EXPECT_EQ(readWholeFile(dir.path(), buf, sizeof buf, nullptr, &fault), 1);
    EXPECT_EQ(fault.error, EISDIR);
    EXPECT_EQ(fault.reason, "Is a directory");
}

TEST(ReadFileText, ReadsTheWholeFileUpToTheLimit) {
    test::TempDir dir;
    // The 200000-byte text is larger than the 1000-byte limit below but smaller than 1 << 20.
    const std::string big(200000, 'x');
    ASSERT_TRUE(writeFileAtomic(dir.file("empty"), "", 0));
    ASSERT_TRUE(writeFileAtomic(dir.file("big"), big.data(), big.size()));
    struct Case {
        std::string name;
        std::size_t limit;
        std::size_t expected;
    };
    // The limit caps the text: 1000 gives the first 1000 bytes, 0 gives none, and a limit above
    // the size gives the whole file. An empty file gives an empty text.
    for (const Case& c : {Case{"empty", 100, 0}, Case{"big", 1 << 20, big.size()},
                          Case{"big", 1000, 1000}, Case{"big", 0, 0}}) {
        // The text starts as "stale" so each case shows it is replaced, not appended to.
        std::string text = "stale";
        EXPECT_EQ(readFileText(dir.file(c.name), c.limit, text), 0) << c.name << c.limit;
        EXPECT_EQ(text, big.substr(0, c.expected)) << c.name << c.limit;
    }
    // A pipe has no size to go by: it is read in steps until it ends.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A child process writes the data into the FIFO and exits, and the parent reads until the
    // writer closes its end.
    const pid_t writer = ::fork();
    if (writer == 0) {
        std::ofstream(fifo, std::ios::binary) << big;
        // std::_Exit ends the child without running exit handlers, so the test framework's cleanup
        // does not run in the child.
        std::_Exit(0);
    }
    std::string text;
    EXPECT_EQ(readFileText(fifo, 1 << 20, text), 0);
    ::waitpid(writer, nullptr, 0);
    EXPECT_EQ(text, big);

    FileFault fault;
    // A failed read leaves the text empty, even after the earlier successful read filled it.
    EXPECT_EQ(readFileText(dir.file("missing"), 100, text, &fault), 1);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(fault.error, ENOENT);
    EXPECT_EQ(readFileText(dir.path(), 100, text, &fault), 1);
    EXPECT_EQ(fault.error, EISDIR);
}

}  // namespace
}  // namespace zf
