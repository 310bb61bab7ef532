/*
 * Checks how resolveDataDir and resolveDataDirFor choose the folder for settings, and how pathsFor
 * and findDataFile name files in it. The order proved is: an explicit folder first, then
 * ZFTOOL_HOME, then a folder chosen from where the executable lives. Environment variables are set
 * and unset around each call so that no test leaks them into another.
 */
#include "base/data_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/file_utils.h"
#include "temp_dir.h"

namespace zf {
namespace {

// An explicit folder beats ZFTOOL_HOME, and the missing nested folder a/b is created.
TEST(DataDir, HomeOptionWinsAndIsCreated) {
    test::TempDir dir;
    ::setenv("ZFTOOL_HOME", dir.file("from-env").c_str(), 1);
    std::string error;
    const auto got = resolveDataDir(dir.file("a/b"), &error);
    ::unsetenv("ZFTOOL_HOME");
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(*got, dir.file("a/b"));
    EXPECT_TRUE(std::filesystem::is_directory(*got));
}

TEST(DataDir, EnvironmentComesNext) {
    test::TempDir dir;
    ::setenv("ZFTOOL_HOME", dir.file("from-env").c_str(), 1);
    const auto got = resolveDataDir("", nullptr);
    ::unsetenv("ZFTOOL_HOME");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, dir.file("from-env"));
}

// A file named plain blocks the creation of plain/sub, and the error text must contain that path.
TEST(DataDir, UnusableDirectoryIsAnError) {
    test::TempDir dir;
    ASSERT_TRUE(writeFileAtomic(dir.file("plain"), "x", 1));
    std::string error;
    EXPECT_FALSE(resolveDataDir(dir.file("plain/sub"), &error));
    EXPECT_NE(error.find("plain/sub"), std::string::npos);
}

// Where an executable's settings go, by the folder it runs from. XDG_CONFIG_HOME points into
// the test folder so nothing lands in the real home.
TEST(DataDir, InstalledLayoutKeepsSettingsInTheConfigFolder) {
    test::TempDir dir;
    ASSERT_TRUE(makeDirectories(dir.file("prefix/bin")));
    ASSERT_TRUE(makeDirectories(dir.file("prefix/share/zftool")));
    ASSERT_TRUE(makeDirectories(dir.file("portable")));
    ASSERT_TRUE(makeDirectories(dir.file("tree/bin")));  // a bin folder without a share beside it
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    ::unsetenv("ZFTOOL_HOME");
    struct Case {
        std::string exeDir, home, want;
    };
    // A bin folder with share/zftool beside it, written with or without a trailing slash, sends
    // settings to the config folder, and so does /usr/bin. The portable folder and a bin folder
    // without share keep settings where the executable is. An explicit home beats all of these.
    const Case cases[] = {
        {dir.file("prefix/bin"), "", dir.file("config/zftool")},
        {dir.file("prefix/bin/"), "", dir.file("config/zftool")},
        {dir.file("portable"), "", dir.file("portable")},
        {dir.file("tree/bin"), "", dir.file("tree/bin")},
        {"/usr/bin", "", dir.file("config/zftool")},
        {dir.file("prefix/bin"), dir.file("mine"), dir.file("mine")},
    };
    // The ASSERT stops the loop at the first folder that fails to resolve, and the streamed exeDir
    // identifies which case failed.
    for (const Case& c : cases) {
        std::string error;
        const auto got = resolveDataDirFor(c.home, c.exeDir, &error);
        ASSERT_TRUE(got) << c.exeDir << ": " << error;
        EXPECT_EQ(*got, c.want) << c.exeDir;
    }
    ::setenv("ZFTOOL_HOME", dir.file("env").c_str(), 1);
    // ZFTOOL_HOME also beats the installed layout when no explicit home is given.
    EXPECT_EQ(resolveDataDirFor("", dir.file("prefix/bin"), nullptr), dir.file("env"));
    ::unsetenv("ZFTOOL_HOME");
    ::unsetenv("XDG_CONFIG_HOME");

    // share/zftool is found only beside a bin folder; a bin folder without it, or a folder not
    // named bin, gives an empty string.
    EXPECT_EQ(installedShareDir(dir.file("prefix/bin")), dir.file("prefix/share/zftool"));
    EXPECT_EQ(installedShareDir(dir.file("tree/bin")), "");
    EXPECT_EQ(installedShareDir(dir.file("portable")), "");
}

// Lookup ignores case and returns the name as stored on disk; a file that does not exist yields
// nothing.
TEST(DataDir, PathsAndCaseInsensitiveLookup) {
    test::TempDir dir;
    const AppPaths p = pathsFor(dir.path());
    EXPECT_EQ(p.settingsFile, dir.file("zftool.dat"));
    EXPECT_EQ(p.profileFile, dir.file("zftool.INI"));
    ASSERT_TRUE(writeFileAtomic(dir.file("la.cfg"), "x", 1));
    EXPECT_EQ(findDataFile(dir.path(), "LA.CFG"), dir.file("la.cfg"));
    EXPECT_EQ(findDataFile(dir.path(), "la.cfg"), dir.file("la.cfg"));
    EXPECT_FALSE(findDataFile(dir.path(), "missing.cfg"));
}

}  // namespace
}  // namespace zf
