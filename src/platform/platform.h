#pragma once
// The platform port: the few things the core asks of the desktop (message boxes, prompts, file
// and colour choice, the clipboard, the status line, the wait cursor, the progress window).
// The GUI, the command line and the tests each bring their own implementation, so core code never
// blocks on a real dialog outside the GUI.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zf {

enum class MsgIcon { None, Error, Warning, Information, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
// Values follow the classic dialog result numbers, which some stored behaviour compares against.
enum class MsgResult { Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

// Caption used when a message names none.
inline constexpr std::string_view kAppCaption = "ZFTOOL";

struct FileFilter {
    std::string description;            // "Logic files"
    std::vector<std::string> patterns;  // {"*.rvd", "*.rva"}
};

// One register of a script's register dialog: its number, what the script's header says of it
// (display name, format letter, width, description) and its value, which the dialog edits.
struct RegisterField {
    unsigned reg = 0;
    std::string name;
    char format = 'H';
    unsigned width = 1;
    std::string description;
    std::uint32_t value = 0;
};

// A progress window opened for one long operation.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void setText(std::string_view text) = 0;
    virtual void setRange(int low, int high) = 0;
    virtual void setPosition(int pos) = 0;
    virtual void setStep(int step) = 0;
    virtual void stepIt() = 0;
    // Keeps the user interface alive and reports whether Cancel was pressed.
    virtual bool pollCancel() = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual MsgResult messageBox(std::string_view text, std::string_view caption,
                                 MsgButtons buttons, MsgIcon icon) = 0;
    virtual std::optional<std::string> chooseOpenFile(std::string_view title,
                                                      const std::vector<FileFilter>& filters,
                                                      std::string_view startPath) = 0;
    virtual std::optional<std::string> chooseSaveFile(std::string_view title,
                                                      const std::vector<FileFilter>& filters,
                                                      std::string_view startPath) = 0;
    // Colours are 0x00BBGGRR, as stored in the settings record.
    virtual std::optional<std::uint32_t> chooseColor(std::uint32_t initial) = 0;

    // The clipboard holds one block of a named private format at a time.
    virtual bool setClipboardBlock(std::string_view format,
                                   const std::vector<std::uint8_t>& data) = 0;
    virtual std::optional<std::vector<std::uint8_t>> clipboardBlock(std::string_view format) = 0;

    virtual void setStatus(std::string_view text) = 0;
    virtual void setWaitCursor(bool on) = 0;
    virtual std::unique_ptr<ProgressWindow> openProgress(std::string_view title) = 0;

    // A script's register dialog: shows the fields and lets the user edit their values; true when
    // it was closed with OK (the values then hold what was entered). After Cancel the values are
    // as the dialog opened them: unchanged, but for a list register beyond its last item, which
    // opening lowers to that item. A platform without such a dialog answers Cancel and changes
    // nothing.
    virtual bool editRegisters(std::string_view caption, std::vector<RegisterField>& fields) {
        (void)caption;
        (void)fields;
        return false;
    }

    // Convenience forms.
    MsgResult error(std::string_view text, std::string_view caption = kAppCaption) {
        return messageBox(text, caption, MsgButtons::Ok, MsgIcon::Error);
    }
    bool askYesNo(std::string_view text, std::string_view caption = kAppCaption) {
        return messageBox(text, caption, MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes;
    }
};

}  // namespace zf
