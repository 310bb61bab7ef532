#pragma once
// The platform of the command line: messages go to stderr, prompts are answered by the options
// the user gave, there are no file or colour dialogs, and progress shows only on a terminal.
#include <atomic>
#include <functional>

#include "platform/memory_clipboard.h"

#include "platform/platform.h"

namespace zf {

class ConsolePlatform : public Platform {
public:
    bool assumeYes = false;                   // answer to yes/no prompts
    bool verbose = false;                     // print status texts
    std::atomic<bool>* cancelFlag = nullptr;  // set by a signal handler to cancel progress
    std::function<bool()> cancelCheck;        // another reason to cancel (a time-out)
    bool answerOk = false;                    // answer to OK/Cancel questions

    MsgResult messageBox(std::string_view text, std::string_view caption, MsgButtons buttons,
                         MsgIcon icon) override;
    std::optional<std::string> chooseOpenFile(std::string_view, const std::vector<FileFilter>&,
                                              std::string_view) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseSaveFile(std::string_view, const std::vector<FileFilter>&,
                                              std::string_view) override {
        return std::nullopt;
    }
    std::optional<std::uint32_t> chooseColor(std::uint32_t) override { return std::nullopt; }
    bool setClipboardBlock(std::string_view format,
                           const std::vector<std::uint8_t>& data) override {
        clipboard_.set(format, data);
        return true;
    }
    std::optional<std::vector<std::uint8_t>> clipboardBlock(std::string_view format) override {
        return clipboard_.get(format);
    }
    void setStatus(std::string_view text) override;
    void setWaitCursor(bool) override {}
    std::unique_ptr<ProgressWindow> openProgress(std::string_view title) override;
    // A script's register dialog: the values are those the user gave on the command line, so
    // the dialog is answered with OK and nothing changes.
    bool editRegisters(std::string_view, std::vector<RegisterField>&) override { return true; }

private:
    MemoryClipboard clipboard_;
};

}  // namespace zf
