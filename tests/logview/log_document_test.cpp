#include "logview/log_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/file_utils.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(writeFileAtomic(path, bytes.data(), bytes.size()));
}

struct LogDocumentTest : ::testing::Test {
    test::TempDir dir;
    RecorderPlatform ui;
    LogDocument doc;
};

TEST_F(LogDocumentTest, AppendKeepsEveryByte) {
    doc.append("S A0 W\r\n");
    doc.append(std::string("\x00\xFF", 2));
    doc.append("P\r\n");
    EXPECT_EQ(doc.text(), std::string("S A0 W\r\n\x00\xFFP\r\n", 13));
}

TEST_F(LogDocumentTest, EachRunStartsOnALineOfItsOwn) {
    struct Case {
        std::string before, run;
        bool replace;
        std::string after;
    };
    const Case cases[] = {
        {"", "S A0 W", false, "S A0 W"},
        {"S A0 W", "S A1 R", false, "S A0 W\r\nS A1 R"},          // CR LF, as decoders write
        {"S A0 W\r\n", "S A1 R", false, "S A0 W\r\nS A1 R"},   // already on a new line
        {"one\ntwo", "three", false, "one\ntwo\nthree"},         // a loaded log with LF
        {"S A0 W", "S A1 R", true, "S A1 R"},                    // Append new off
        {"S A0 W", "", true, ""},
    };
    for (const Case& c : cases) {
        LogDocument d;
        d.append(c.before);
        d.appendRun(c.run, c.replace);
        EXPECT_EQ(d.text(), c.after) << c.before << " + " << c.run;
    }
}

TEST(LogDisplay, BytesThatAreNotUtf8ShowAsLatin1) {
    struct Case {
        std::string bytes, shown;
    };
    const Case cases[] = {
        {"A0 W\r\n", "A0 W\r\n"},
        {"\xB5s", "\xC2\xB5s"},          // a data byte printed as it is
        {"caf\xC3\xA9", "caf\xC3\xA9"},  // valid UTF-8 stays
        {std::string("a\0b", 3),
         "a\xE2\x90\x80"
         "b"},
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                                      // overlong form
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xEF\xBF\xBD"},                      // a surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
        {"\xE2\x82", "\xC3\xA2\xEF\xBF\xBD"},  // cut at the end of the whole text
    };
    for (const Case& c : cases) EXPECT_EQ(displayUtf8(c.bytes), c.shown) << c.bytes;
}

// Control characters in a log (from a capture, a script or a loaded file) are shown as visible
// marks, never passed to the viewer; line ends and tabs keep their place.
TEST(LogDisplay, ControlCharactersShowAsMarks) {
    struct Case {
        std::string bytes, shown;
    };
    const Case cases[] = {
        {"a\tb\r\n", "a\tb\r\n"},
        {"\x1b[31m", "\xE2\x90\x9B[31m"},          // ESC as U+241B
        {"\x07\x7F", "\xE2\x90\x87\xE2\x90\xA1"},  // BEL, DEL
        {"\x9B"
         "1m",
         "\xEF\xBF\xBD"
         "1m"},  // a lone C1 byte
        {"\xC2\x9B"
         "1m",
         "\xEF\xBF\xBD"
         "1m"},                    // C1 written in UTF-8
        {"\xC2\xA0", "\xC2\xA0"},  // U+00A0 is no control
    };
    for (const Case& c : cases) EXPECT_EQ(displayUtf8(c.bytes), c.shown) << c.bytes;
}

TEST(LogDisplay, CharacterSplitAcrossAppendsIsShownWhole) {
    LogDocument doc;
    doc.append("x \xE2\x82");
    EXPECT_EQ(doc.displayTail(), "x ");
    doc.append("\xAC y");
    EXPECT_EQ(doc.displayTail(), "\xE2\x82\xAC y");
    EXPECT_EQ(doc.displayTail(), "");
    EXPECT_EQ(doc.text(), "x \xE2\x82\xAC y");
    EXPECT_EQ(doc.displayText(), "x \xE2\x82\xAC y");
    doc.append("\xFF");
    EXPECT_EQ(doc.displayTail(), "\xC3\xBF");
}

TEST(LogSaveName, ExtensionByFilterWhenTheNameHasNone) {
    struct Case {
        const char* chosen;
        int filter;
        const char* expected;
    };
    const Case cases[] = {
        {"/d/run1", 0, "/d/run1.log"},     {"/d/run1", 1, "/d/run1.txt"},
        {"/d/run1", 2, "/d/run1.dmp"},     {"/d/run1.log", 2, "/d/run1.log"},
        {"/d/run1.bin", 1, "/d/run1.bin"}, {"/d/run1", 7, "/d/run1.log"},
        {"/d/run1", -1, "/d/run1.log"},    {"/d.x/run1", 1, "/d.x/run1.txt"},
        {"/d/run1.", 1, "/d/run1.txt"},    {"/d/", 1, "/d/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogDocument::saveName(c.chosen, c.filter), c.expected) << c.chosen;
}

TEST_F(LogDocumentTest, SaveWritesTheExactBytesUnderTheFinalName) {
    const std::string text = "Start\r\nA0 W 12 34 \xB5\r\nStop\r\n";
    doc.append(text);
    EXPECT_EQ(doc.saveAs(ui, {dir.file("run1"), 1}), LogSaveResult::Saved);
    EXPECT_EQ(readFile(dir.file("run1.txt")), text);
    EXPECT_FALSE(fileExists(dir.file("run1")));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(LogDocumentTest, TooLittleTextWritesNothingAndShowsNothing) {
    for (const std::string text : {"", "x"}) {
        LogDocument d;
        d.append(text);
        EXPECT_EQ(d.saveAs(ui, {dir.file("empty"), 0}), LogSaveResult::NothingToSave);
        EXPECT_FALSE(fileExists(dir.file("empty.log")));
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(LogDocumentTest, OverwriteQuestionIsAboutTheFinalName) {
    // "run1" itself does not exist, but run1.log (what is written) does: the user is asked
    // about run1.log and a No keeps it.
    writeFile(dir.file("run1.log"), "old log");
    doc.append("new text");
    ui.answers.push_back(MsgResult::No);
    EXPECT_EQ(doc.saveAs(ui, {dir.file("run1"), 0}), LogSaveResult::Declined);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              dir.file("run1.log") + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(readFile(dir.file("run1.log")), "old log");

    ui.answers.push_back(MsgResult::Yes);
    EXPECT_EQ(doc.saveAs(ui, {dir.file("run1"), 0}), LogSaveResult::Saved);
    EXPECT_EQ(readFile(dir.file("run1.log")), "new text");

    // A name whose final form does not exist is not asked about, even if the bare name does.
    writeFile(dir.file("run2"), "bare");
    ui.messages.clear();
    EXPECT_EQ(doc.saveAs(ui, {dir.file("run2"), 2}), LogSaveResult::Saved);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(readFile(dir.file("run2")), "bare");
    EXPECT_EQ(readFile(dir.file("run2.dmp")), "new text");
}

TEST_F(LogDocumentTest, SaveFailuresAreReportedAndKeepTheOldFile) {
    doc.append("text");
    EXPECT_EQ(doc.saveAs(ui, {dir.file("missing/run1"), 0}), LogSaveResult::OpenError);
    EXPECT_EQ(doc.saveAs(ui, {dir.path() + "/", 0}), LogSaveResult::OpenError);
    writeFile(dir.file("locked.log"), "keep");
    ::chmod(dir.file("locked.log").c_str(), 0444);
    ui.answers.push_back(MsgResult::Yes);
    EXPECT_EQ(doc.saveAs(ui, {dir.file("locked.log"), 0}), LogSaveResult::OpenError);
    EXPECT_EQ(readFile(dir.file("locked.log")), "keep");
    // A link is never written through.
    writeFile(dir.file("target.txt"), "theirs");
    ASSERT_EQ(::symlink(dir.file("target.txt").c_str(), dir.file("link.log").c_str()), 0);
    ui.answers.push_back(MsgResult::Yes);
    EXPECT_EQ(doc.saveAs(ui, {dir.file("link.log"), 0}), LogSaveResult::OpenError);
    EXPECT_EQ(readFile(dir.file("target.txt")), "theirs");
    const auto texts = ui.messageTexts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0],
              "Error open file\n" + dir.file("missing/run1.log") + ": No such file or directory");
    EXPECT_EQ(texts[1], "Error open file\n" + dir.path() + "/: no file name");
    EXPECT_EQ(texts[3], "Error open file\n" + dir.file("locked.log") + ": Permission denied");
    EXPECT_EQ(texts[5], "Error open file\n" + dir.file("link.log") +
                            ": a symbolic link; not written through it");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
}

TEST_F(LogDocumentTest, OpenReplacesTheTextWithTheFileBytes) {
    const std::string content =
        std::string("line 1\r\nline 2\n\x00tail", 20) + std::string(40000, 'x');
    writeFile(dir.file("a.log"), content);
    doc.append("shown before");
    ui.fileAnswers.push_back(dir.file("a.log"));
    EXPECT_EQ(doc.open(ui, dir.path()), 0);
    EXPECT_EQ(doc.text(), content);
    // Saved again, the file comes back byte for byte.
    EXPECT_EQ(doc.saveAs(ui, {dir.file("b.log"), 0}), LogSaveResult::Saved);
    EXPECT_EQ(readFile(dir.file("b.log")), content);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(LogDocumentTest, OpenFailuresLeaveTheTextAlone) {
    doc.append("kept");
    const std::string missing = dir.file("nope.log");
    EXPECT_EQ(doc.openFile(ui, missing), 1);
    EXPECT_EQ(doc.openFile(ui, dir.path()), 1);  // a directory opens but cannot be read
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Error open file:\n" + missing + ": No such file or directory");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(ui.messages[1].text, "Error open file:\n" + dir.path() + ": Is a directory");
    // Cancelling the dialog changes nothing either.
    EXPECT_EQ(doc.open(ui, dir.path()), 1);
    EXPECT_EQ(doc.text(), "kept");
}

TEST_F(LogDocumentTest, OversizedFilesAreRefused) {
    {
        std::ofstream big(dir.file("big.log"), std::ios::binary);
        big.seekp(static_cast<std::streamoff>(LogDocument::kMaxOpenBytes));
        big.put('x');  // one byte over the limit
    }
    doc.append("kept");
    EXPECT_EQ(doc.openFile(ui, dir.file("big.log")), 1);
    EXPECT_EQ(ui.messageTexts(),
              std::vector<std::string>{"File too large:\n" + dir.file("big.log")});
    EXPECT_EQ(doc.text(), "kept");
    // Exactly at the limit is still accepted.
    ::truncate(dir.file("big.log").c_str(), static_cast<off_t>(LogDocument::kMaxOpenBytes));
    EXPECT_EQ(doc.openFile(ui, dir.file("big.log")), 0);
    EXPECT_EQ(doc.text().size(), LogDocument::kMaxOpenBytes);
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// The viewer's lines as bytes of the document: CR LF and LF end a line, the line end belongs
// to the line, a last line may have none.
TEST(LogDocumentLines, LineBytes) {
    const std::string text = "ab\r\ncd\nlast";
    using R = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(lineBytes(text, 0), R(0, 4));
    EXPECT_EQ(lineBytes(text, 1), R(4, 7));
    EXPECT_EQ(lineBytes(text, 2), R(7, 11));
    EXPECT_EQ(lineBytes(text, 3), R(11, 11));
    EXPECT_EQ(lineBytes("", 0), R(0, 0));
    EXPECT_EQ(lineBytes("x\n", 1), R(2, 2));
}

}  // namespace
}  // namespace zf
