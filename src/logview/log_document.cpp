/*
 * Turns the log's raw bytes into displayable UTF-8, appends decoder runs, and loads and saves the
 * log text for LogDocument. displayUtf8 walks the bytes with sequenceLength, copying valid UTF-8
 * and swapping controls, C1 codes and stray bytes for visible characters. displayText and
 * displayTail feed it; displayTail resumes at shownUpTo_ so a growing log renders each byte once.
 * openFile reads the whole file before it replaces text_ and resets shownUpTo_, so a failed read
 * leaves the text as it was. saveAs works out the final name through saveName, then asks, checks
 * and writes, in that order.
 */
#include "logview/log_document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/file_utils.h"
#include "base/path_utils.h"
#include "platform/messages.h"

namespace zf {

namespace {

// Indexed by the save filter, in the same order as logSaveFilters, so index 1 gives "txt".
constexpr std::string_view kSaveExtensions[] = {"log", "txt", "dmp"};

// Deleter that lets the unique_ptr close the file on every return path of openFile.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Length of the valid UTF-8 sequence at p (avail bytes there): 1..4; 0 when the bytes are not
// UTF-8; -1 when they are a valid start cut off by the end.
int sequenceLength(const unsigned char* p, std::size_t avail) {
    // Example: E0 A0 80 passes because lo is raised to A0, while E0 80 80 is an overlong form and
    // returns 0 at the second byte.
    const unsigned char b = p[0];
    if (b < 0x80) return 1;
    int n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;  // no overlong forms
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        // Bytes 80..C1 and F5..FF never start a valid sequence: continuation bytes, overlong
        // two-byte starts, or code points beyond U+10FFFF.
        return 0;
    }
    for (int i = 1; i < n; ++i) {
        // -1 comes only when every byte present was valid; a bad byte before the end gives 0
        // instead.
        if (static_cast<std::size_t>(i) >= avail) return -1;
        const unsigned char c = p[i];
        const unsigned char min = i == 1 ? lo : 0x80;
        const unsigned char max = i == 1 ? hi : 0xBF;
        if (c < min || c > max) return 0;
    }
    return n;
}

}  // namespace

std::string displayUtf8(std::string_view bytes, bool holdBack, std::size_t* used) {
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const int n = sequenceLength(p + i, bytes.size() - i);
        // With holdBack, a sequence cut off at the end stops the loop, so *used leaves it out and
        // displayTail renders it on a later call once it is complete; without holdBack, its lead
        // byte falls through to the branches below.
        if (n < 0 && holdBack) break;
        // Control characters are shown as their visible pictures (U+2400 + code, DEL U+2421),
        // C1 controls as U+FFFD: text from files and captures never acts on the viewer.
        if (n == 1 && (p[i] < 0x20 || p[i] == 0x7F) && p[i] != '\n' && p[i] != '\r' &&
            p[i] != '\t') {
            // Example: byte 0x01 becomes E2 90 81 (U+2401), and 0x7F becomes E2 90 A1 (U+2421).
            out.append("\xE2\x90");
            out.push_back(static_cast<char>(p[i] == 0x7F ? 0xA1 : 0x80 + p[i]));
            ++i;
        } else if ((n == 2 && p[i] == 0xC2 && p[i + 1] <= 0x9F) ||
                   (n <= 0 && p[i] >= 0x80 && p[i] <= 0x9F)) {
            // Both the valid encodings of U+0080..U+009F and lone bytes 80..9F become U+FFFD; i
            // moves past exactly the bytes consumed.
            out.append("\xEF\xBF\xBD");
            i += n == 2 ? 2 : 1;
        } else if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            // Any other byte that is not valid UTF-8 is written as its Latin-1 code point in
            // two-byte UTF-8, so 0xE9 gives C3 A9.
            out.push_back(static_cast<char>(0xC0 | (p[i] >> 6)));
            out.push_back(static_cast<char>(0x80 | (p[i] & 0x3F)));
            ++i;
        }
    }
    if (used) *used = i;
    return out;
}

void LogDocument::appendRun(std::string_view text, bool replace) {
    if (replace) clear();
    // Only a non-empty log that does not already end in a newline gets a separator, so the run
    // starts on a line of its own.
    if (!text_.empty() && text_.back() != '\n') {
        // The decoders end their lines with CR LF; a loaded log may use LF alone.
        const std::size_t nl = text_.rfind('\n');
        // The log's last line end decides. A log with none falls back to the new text: CR LF
        // unless that text has LF but no CR LF. Example: the log "a\r\nb" gives CR LF.
        const bool crlf = nl != std::string::npos ? nl > 0 && text_[nl - 1] == '\r'
                                                  : text.find('\n') == std::string_view::npos ||
                                                        text.find("\r\n") != std::string_view::npos;
        text_.append(crlf ? "\r\n" : "\n");
    }
    text_.append(text);
}

std::string LogDocument::displayText() {
    // Marks everything as rendered, so a following displayTail returns only bytes appended later.
    shownUpTo_ = text_.size();
    return displayUtf8(text_);
}

std::string LogDocument::displayTail() {
    // Clamping keeps substr from throwing whenever shownUpTo_ exceeds the text's size.
    if (shownUpTo_ > text_.size()) shownUpTo_ = text_.size();
    std::size_t used = 0;
    std::string out = displayUtf8(std::string_view(text_).substr(shownUpTo_), true, &used);
    shownUpTo_ += used;
    return out;
}

std::vector<FileFilter> logOpenFilters() {
    return {{"Log Files", {"*.log"}},
            {"Text Files", {"*.txt"}},
            {"Dump Files", {"*.dmp"}},
            {"All Files", {"*.*"}}};
}

std::vector<FileFilter> logSaveFilters() {
    return {{"Log Files", {"*.log"}}, {"Text Files", {"*.txt"}}, {"Dump Files", {"*.dmp"}}};
}

int LogDocument::open(Platform& platform, std::string_view startDir) {
    const auto path = platform.chooseOpenFile("Open", logOpenFilters(), startDir);
    // An absent or empty path returns 1 without any message.
    if (!path || path->empty()) return 1;
    return openFile(platform, *path);
}

int LogDocument::openFile(Platform& platform, const std::string& path) {
    const MsgStyle errorStyle{MsgButtons::Ok, MsgIcon::Error};
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        const FileFault fault{errno, systemReason(errno)};
        platform.messageBox(fileFaultText("Error open file:", path, fault), kAppCaption,
                            MsgButtons::Ok, MsgIcon::Error);
        return 1;
    }
    // Read in pieces up to the limit: the size a file reports cannot be trusted (devices, pipes,
    // files growing while read).
    std::string loaded;
    char chunk[16384];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        // Checked before appending, and written as a subtraction so the sum cannot overflow; a
        // file of exactly kMaxOpenBytes still loads.
        if (n > kMaxOpenBytes - loaded.size()) {
            messageBoxf(platform, errorStyle, "File too large:\n%s", path.c_str());
            return 1;
        }
        loaded.append(chunk, n);
        // A short read means end of file or an error; the ferror check below tells them apart.
        if (n < sizeof chunk) break;
    }
    if (std::ferror(file.get())) {
        const FileFault fault{errno, systemReason(errno)};
        platform.messageBox(fileFaultText("Error open file:", path, fault), kAppCaption,
                            MsgButtons::Ok, MsgIcon::Error);
        return 1;
    }
    // The old text is replaced only after a complete read, and shownUpTo_ is reset so the whole
    // file renders next.
    text_ = std::move(loaded);
    shownUpTo_ = 0;
    return 0;
}

std::string LogDocument::saveName(std::string_view chosen, int filterIndex) {
    std::string name(chosen);
    const std::string file = fileNameOf(name);
    // A name that is no file name at all (a directory) stays as it is and fails later.
    if (file.empty() || !extensionOf(file).empty()) return name;
    // Example: index 2 gives "dmp", while -1 or 5 fall back to "log".
    const std::size_t index =
        filterIndex >= 0 && filterIndex < 3 ? static_cast<std::size_t>(filterIndex) : 0;
    // A name typed with a final dot gets the extension after that dot, not a second one.
    if (name.back() != '.') name.push_back('.');
    name.append(kSaveExtensions[index]);
    return name;
}

LogSaveResult LogDocument::saveAs(Platform& platform, const LogSaveChoice& choice) {
    const std::string name = saveName(choice.path, choice.filterIndex);
    // The name is worked out first, but with under 2 bytes of text nothing is checked, asked or
    // written.
    if (text_.size() < 2) return LogSaveResult::NothingToSave;
    if (fileNameOf(name).empty()) {
        platform.messageBox(fileFaultText("Error open file", name, {EISDIR, "no file name"}),
                            kAppCaption, MsgButtons::Ok, MsgIcon::Error);
        return LogSaveResult::OpenError;
    }
    if (fileExists(name) &&
        !platform.askYesNo(name + " already exists.\nDo you want to replace it?"))
        return LogSaveResult::Declined;
    FileFault fault;
    if (!checkWritable(name, WriteMode::Normal, &fault)) {
        platform.messageBox(fileFaultText("Error open file", name, fault), kAppCaption,
                            MsgButtons::Ok, MsgIcon::Error);
        return LogSaveResult::OpenError;
    }
    if (!writeFileAtomic(name, text_.data(), text_.size(), WriteMode::Normal, &fault)) {
        platform.messageBox(fileFaultText("Error write file", name, fault), kAppCaption,
                            MsgButtons::Ok, MsgIcon::Error);
        return LogSaveResult::WriteError;
    }
    return LogSaveResult::Saved;
}

std::pair<std::size_t, std::size_t> lineBytes(std::string_view text, std::size_t line) {
    std::size_t begin = 0;
    // Skips `line` newlines; running out of them first means the line lies past the end.
    for (std::size_t n = 0; n < line; ++n) {
        const std::size_t lf = text.find('\n', begin);
        if (lf == std::string_view::npos) return {text.size(), text.size()};
        begin = lf + 1;
    }
    const std::size_t lf = text.find('\n', begin);
    return {begin, lf == std::string_view::npos ? text.size() : lf + 1};
}

}  // namespace zf
