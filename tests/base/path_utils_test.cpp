/*
 * Checks the path helpers against tables of inputs and expected results, with paths written with
 * backslashes, slashes or both. replaceExtension edits its string in place and returns a status.
 * The three splitting helpers are run on the same path, which shows how they agree and differ on
 * drive letters, dots in directory names and colons inside names. Each case works on a fresh copy
 * of its path, so no case can change what the next one sees.
 */
#include "base/path_utils.h"

#include <gtest/gtest.h>

namespace zf {
namespace {

TEST(ReplaceExtension, Table) {
    struct Case {
        const char* path;
        const char* ext;
        const char* expected;
        // The status replaceExtension should return: 0 when the extension was put in, 1 for the
        // empty path, which stays empty.
        int result;
    };
    const Case cases[] = {
        {"C:\\apps\\tool.exe", ".dat", "C:\\apps\\tool.dat", 0},
        {"C:\\apps\\tool.exe", ".INI", "C:\\apps\\tool.INI", 0},
        {"C:\\my.dir\\tool", ".dat", "C:\\my.dir\\tool.dat",
         0},  // the directory's dot is not taken
        {"/home/u/my.dir/tool", ".dat", "/home/u/my.dir/tool.dat", 0},
        {"/home/u/cap.rvd", "txt", "/home/u/cap.txt", 0},  // no leading dot: cut after the dot
        {"cap", "rvd", "caprvd", 0},
        {".hidden", ".log", ".hidden.log", 0},  // index 0 is never examined
        {"C:tool", ".dat", "C:tool.dat", 0},
        {"", ".dat", "", 1},
    };
    // As the cases show, no dot is ever added: "cap" with "rvd" gives "caprvd", and an extension
    // without a dot replaces only what follows the old dot.
    for (const Case& c : cases) {
        std::string p = c.path;
        EXPECT_EQ(replaceExtension(p, c.ext), c.result) << c.path;
        EXPECT_EQ(p, c.expected) << c.path;
    }
}

TEST(PathParts, Table) {
    struct Case {
        const char* path;
        const char* stripped;
        const char* extension;
        const char* fileName;
    };
    // Worked cases: "C:file.rvd" is left whole by stripLastComponent, yet fileNameOf drops the
    // "C:"; in "/tmp/a:b.rvd" the colon stays in the name; "file.tar.gz" gives only "gz", and
    // "noext" under "my.dir" has no extension.
    const Case cases[] = {
        {"C:\\apps\\tool.exe", "C:\\apps", "exe", "tool.exe"},
        {"/usr/share/zftool/la.cfg", "/usr/share/zftool", "cfg", "la.cfg"},
        {"/data/my.dir/noext", "/data/my.dir", "", "noext"},
        {"mixed\\seps/file.tar.gz", "mixed\\seps", "gz", "file.tar.gz"},
        {"C:file.rvd", "C:file.rvd", "rvd", "file.rvd"},
        {"/tmp/a:b.rvd", "/tmp", "rvd", "a:b.rvd"},  // colons are legal in Linux names
        {"plain", "plain", "", "plain"},
    };
    for (const Case& c : cases) {
        std::string p = c.path;
        // stripLastComponent works in place on the copy, while extensionOf and fileNameOf are
        // given the untouched original.
        stripLastComponent(p);
        EXPECT_EQ(p, c.stripped) << c.path;
        EXPECT_EQ(extensionOf(c.path), c.extension) << c.path;
        EXPECT_EQ(fileNameOf(c.path), c.fileName) << c.path;
    }
}

}  // namespace
}  // namespace zf
