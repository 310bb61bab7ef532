/*
 * Checks how resolveDataDir chooses and creates the data folder, and how pathsFor and findDataFile
 * name files inside it. Each test works in a fresh TempDir. Tests that set ZFTOOL_HOME unset it
 * right after the call, so later tests do not inherit the variable.
 */
#include "app/data_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/file_utils.h"
#include "temp_dir.h"

namespace zf {
namespace {

// An explicit folder beats ZFTOOL_HOME, and its missing nested path a/b is created.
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

// A regular file named plain stands where a folder is needed, so plain/sub cannot be made. The
// error text must name the path.
TEST(DataDir, UnusableDirectoryIsAnError) {
    test::TempDir dir;
    ASSERT_TRUE(writeFileAtomic(dir.file("plain"), "x", 1));
    std::string error;
    EXPECT_FALSE(resolveDataDir(dir.file("plain/sub"), &error));
    EXPECT_NE(error.find("plain/sub"), std::string::npos);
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
