/*
 * Tests for Profile, an INI-style store of sections and keys. parse() and load() fill it, and
 * value() looks keys up regardless of case. addRecentFile and removeRecentFile keep a short
 * recent-file list, and save, saveIfChanged and text() write it back out. changed() reports
 * whether any call altered the content since load or the last save, and saveIfChanged writes only
 * then.
 */
#include "config/profile.h"

#include <gtest/gtest.h>

#include "base/file_utils.h"
#include "temp_dir.h"

namespace zf {
namespace {

TEST(Profile, ParsesSectionsKeysAndComments) {
    Profile p;
    // The input mixes a leading ';' comment, CRLF and LF endings, spaces around '=', a value
    // holding '=', a line with no '=', two headers differing only in case, and an unclosed header;
    // each expectation below pins how one of these is read.
    p.parse(
        "; comment\n[Recent File List]\r\nFile1 = /a/one.rvd\nFile2=/b/two=2.rvd\n"
        "orphan\n[usb]\nvid=0x1234\n[USB]\npid=0x0001\n[broken\nx=1\n");
    EXPECT_EQ(p.value("recent file list", "file1"), "/a/one.rvd");
    // Only the first '=' splits key from value, so "/b/two=2.rvd" comes back whole.
    EXPECT_EQ(p.value("Recent File List", "File2"), "/b/two=2.rvd");
    EXPECT_EQ(p.value("USB", "vid"), "0x1234");
    EXPECT_EQ(p.value("usb", "pid"), "0x0001");  // sections of one name merge
    EXPECT_EQ(p.value("usb", "x"), "1");         // a broken header keeps the previous section
    // The third argument is returned when the key is absent.
    EXPECT_EQ(p.value("usb", "none", "dflt"), "dflt");
}

TEST(Profile, RecentFilesKeepFourNewestFirst) {
    Profile p;
    // After /1 to /5 the list is /5, /4, /3, /2 (/1 fell off at four); adding /3 again moves it to
    // the front instead of duplicating it.
    for (const char* f : {"/1", "/2", "/3", "/4", "/5", "/3"}) p.addRecentFile(f);
    EXPECT_EQ(p.recentFiles(), (std::vector<std::string>{"/3", "/5", "/4", "/2"}));
    p.removeRecentFile("/5");
    EXPECT_EQ(p.recentFiles(), (std::vector<std::string>{"/3", "/4", "/2"}));
}

TEST(Profile, SavesAndReloads) {
    test::TempDir dir;
    Profile p;
    // Loading a missing file is not an error; the profile simply stays empty.
    p.load(dir.file("zftool.INI"));  // missing: empty profile
    EXPECT_TRUE(p.recentFiles().empty());
    p.addRecentFile("/data/cap one.rvd");
    p.setValue("HPL", "key", "line\nforged=1");  // a value can't smuggle in another line
    ASSERT_TRUE(p.save());
    Profile back;
    back.load(dir.file("zftool.INI"));
    EXPECT_EQ(back.recentFiles(), std::vector<std::string>{"/data/cap one.rvd"});
    // The newline comes back as a space, so the text after it stays inside this value and never
    // forms a key of its own.
    EXPECT_EQ(back.value("HPL", "key"), "line forged=1");
    EXPECT_EQ(back.value("HPL", "forged"), "");
}

TEST(Profile, SavesOnlyWhatChanged) {
    test::TempDir dir;
    const std::string file = dir.file("zftool.INI");
    Profile p;
    p.load(file);
    EXPECT_FALSE(p.changed());
    // With nothing changed, saveIfChanged reports success without creating the file.
    ASSERT_TRUE(p.saveIfChanged());
    EXPECT_FALSE(fileExists(file));  // nothing to save yet
    p.addRecentFile("/a.rvd");
    EXPECT_TRUE(p.changed());
    ASSERT_TRUE(p.saveIfChanged());
    EXPECT_FALSE(p.changed());
    Profile back;
    back.load(file);
    EXPECT_FALSE(back.changed());
    EXPECT_EQ(back.recentFiles(), std::vector<std::string>{"/a.rvd"});
    back.addRecentFile("/a.rvd");  // already first: no change
    // Writing a value equal to the one held does not count as a change.
    back.setValue("Recent File List", "File1", "/a.rvd");
    EXPECT_FALSE(back.changed());
    back.removeRecentFile("/a.rvd");
    EXPECT_TRUE(back.changed());
}

TEST(Profile, EmptySectionAndKeyNamesAreHandled) {
    Profile p;
    // "=novalue" has an empty key and is dropped, while "k=" keeps its key with an empty value;
    // text() still writes the empty "[]" header and closes the section with a blank line.
    p.parse("[]\n=novalue\nk=\n");
    EXPECT_EQ(p.value("", "k"), "");
    EXPECT_EQ(p.text(), "[]\nk=\n\n");
}

}  // namespace
}  // namespace zf
