#pragma once
// The Log tab's text without its widget: decoder output appended as it comes, log files loaded in
// place of it, and Save As. The text is kept byte for byte (line ends as the decoder wrote them),
// so a saved log holds exactly what was received or loaded.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace zf {

inline constexpr std::string_view kLogStatusText = "Log";

// Renders bytes as UTF-8 text: valid UTF-8 as it is, every other byte as its Latin-1 character,
// NUL as U+2400. With holdBack an incomplete sequence at the end is left out; the count of
// bytes rendered goes to *used.
std::string displayUtf8(std::string_view bytes, bool holdBack = false, std::size_t* used = nullptr);

// Open: log, text and dump files and everything; Save As: the first three, whose order decides
// the extension a bare name gets.
std::vector<FileFilter> logOpenFilters();
std::vector<FileFilter> logSaveFilters();

// A name chosen in the save dialog and the filter that was selected there (0-based).
struct LogSaveChoice {
    std::string path;
    int filterIndex = 0;
};

enum class LogSaveResult {
    Saved,
    NothingToSave,  // fewer than 2 bytes of text: no file is written, nothing is shown
    Declined,       // the user kept the existing file
    OpenError,      // "Error open file"
    WriteError,     // "Error write file"
};

// The bytes [first, second) of line `line` (0-based) of a text as the viewer breaks it: at each
// "\n" ("\r\n" counts once); the line end is part of the line. Past the last line: the
// text's end twice.
std::pair<std::size_t, std::size_t> lineBytes(std::string_view text, std::size_t line);

class LogDocument {
public:
    // A log file larger than this is refused rather than loaded into the viewer.
    static constexpr std::size_t kMaxOpenBytes = 16u << 20;

    const std::string& text() const { return text_; }
    void append(std::string_view text) { text_.append(text); }
    // One decoder run's text: in place of everything shown (replace), or after it on a line of
    // its own, ended the way the log's lines already end.
    void appendRun(std::string_view text, bool replace);
    void clear() {
        text_.clear();
        shownUpTo_ = 0;
    }

    // The text as the viewer shows it, in UTF-8. Bytes that are not UTF-8 (decoders print data
    // bytes as they are) show as the Latin-1 characters they stand for, NUL as a visible mark.
    // displayText renders all of it; displayTail the part not rendered by an earlier call of
    // either, holding back a multi-byte character cut at the end until the rest arrives.
    std::string displayText();
    std::string displayTail();

    // The file-open dialog (starting in startDir, which is not changed), then openFile.
    // 0 when a file was loaded, 1 when cancelled or failed.
    int open(Platform& platform, std::string_view startDir);
    // The file's bytes replace the text. A file that cannot be read shows
    // "Error open file:\n<path>" and one above kMaxOpenBytes "File too large:\n<path>"; the
    // text is then left as it was. 0 on success, 1 on failure.
    int openFile(Platform& platform, const std::string& path);

    // The name Save As writes: a name without an extension gets ".log", ".txt" or ".dmp" by the
    // filter chosen (any other index counts as the first).
    static std::string saveName(std::string_view chosen, int filterIndex);
    // Saves the text under the final name. When that file exists the user is asked first, so the
    // question is about the file actually overwritten. The write goes through a temporary file,
    // so a failed save leaves the previous file whole.
    LogSaveResult saveAs(Platform& platform, const LogSaveChoice& choice);

private:
    std::string text_;
    std::size_t shownUpTo_ = 0;  // bytes of text_ already rendered
};

}  // namespace zf
