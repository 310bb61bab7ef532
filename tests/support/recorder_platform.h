#pragma once
// A platform for tests: records every message and status text, answers prompts and file choices
// from queues the test fills, and keeps the clipboard in memory.
#include <deque>
#include <functional>

#include "platform/memory_clipboard.h"

#include "platform/platform.h"

namespace zf {

struct RecordedMessage {
    std::string text;
    std::string caption;
    MsgButtons buttons;
    MsgIcon icon;
};

struct RecordedFileDialog {
    std::string title;
    std::vector<FileFilter> filters;
    std::string startPath;
};

class RecorderPlatform : public Platform {
public:
    std::vector<RecordedMessage> messages;
    std::vector<RecordedFileDialog> fileDialogs;  // every file dialog asked for
    std::vector<std::string> statusTexts;
    std::vector<std::string> progressTexts;
    std::deque<MsgResult> answers;                       // empty: the first button (Ok or Yes)
    std::deque<std::optional<std::string>> fileAnswers;  // empty: the dialog is cancelled
    std::deque<std::optional<std::uint32_t>> colorAnswers;
    MemoryClipboard clipboard;
    // Register dialogs asked for: the caption and the fields as shown.
    std::vector<std::pair<std::string, std::vector<RegisterField>>> registerDialogs;
    // Answers to register dialogs: values to enter, in field order, then OK; none: Cancel. An
    // empty queue answers OK with the values unchanged.
    std::deque<std::optional<std::vector<std::uint32_t>>> registerAnswers;
    int cancelAfterPolls = -1;  // pollCancel reports Cancel once this many polls have passed
    std::function<void(int)> onPoll;  // called with the poll count on every pollCancel
    std::function<void(std::string_view)> onMessage;  // called with each message's text
    int polls = 0;
    bool waitCursor = false;

    MsgResult messageBox(std::string_view text, std::string_view caption, MsgButtons buttons,
                         MsgIcon icon) override;
    std::optional<std::string> chooseOpenFile(std::string_view, const std::vector<FileFilter>&,
                                              std::string_view) override;
    std::optional<std::string> chooseSaveFile(std::string_view, const std::vector<FileFilter>&,
                                              std::string_view) override;
    std::optional<std::uint32_t> chooseColor(std::uint32_t initial) override;
    bool setClipboardBlock(std::string_view format,
                           const std::vector<std::uint8_t>& data) override {
        clipboard.set(format, data);
        return true;
    }
    std::optional<std::vector<std::uint8_t>> clipboardBlock(std::string_view format) override {
        return clipboard.get(format);
    }
    void setStatus(std::string_view text) override { statusTexts.emplace_back(text); }
    void setWaitCursor(bool on) override { waitCursor = on; }
    std::unique_ptr<ProgressWindow> openProgress(std::string_view title) override;
    bool editRegisters(std::string_view caption, std::vector<RegisterField>& fields) override;

    // Texts of all messages shown so far, for compact assertions.
    std::vector<std::string> messageTexts() const;
};

}  // namespace zf
