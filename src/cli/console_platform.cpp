/*
 * Carries the command-line platform's dialogs and progress to stderr. messageBox prints the text
 * and answers from the assumeYes and answerOk fields. setStatus prints only when verbose is set.
 * Each openProgress call makes a ConsoleProgress that redraws one terminal line and polls
 * cancelFlag and cancelCheck.
 */
#include "cli/console_platform.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/text_utils.h"

namespace zf {

namespace {

class ConsoleProgress : public ProgressWindow {
public:
    ConsoleProgress(std::string_view title, std::atomic<bool>* cancel,
                    std::function<bool()> check)
        : title_(title),
          cancel_(cancel),
          check_(std::move(check)),
          tty_(::isatty(STDERR_FILENO) == 1) {}
    ~ConsoleProgress() override {
        // Ends the redrawn line so later output starts on a fresh one; nothing is printed if no
        // text was ever shown.
        if (tty_ && shown_) std::fputs("\n", stderr);
    }
    void setText(std::string_view text) override {
        if (!tty_) return;
        // "\r" returns to the line start and "\033[K" erases what is left of a longer earlier
        // text: "12%" after "100%" would otherwise show "12%%".
        std::fprintf(stderr, "\r%s: %.*s\033[K", title_.c_str(), static_cast<int>(text.size()),
                     text.data());
        shown_ = true;
    }
    void setRange(int, int) override {}
    void setPosition(int) override {}
    void setStep(int) override {}
    void stepIt() override {}
    // Either source cancels; a null flag or empty check function is simply skipped.
    bool pollCancel() override { return (cancel_ && cancel_->load()) || (check_ && check_()); }

private:
    std::string title_;
    std::atomic<bool>* cancel_;
    std::function<bool()> check_;
    bool tty_;
    bool shown_ = false;
};

}  // namespace

MsgResult ConsolePlatform::messageBox(std::string_view text, std::string_view caption,
                                      MsgButtons buttons, MsgIcon) {
    const bool question = buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel;
    // Messages carry text from files (names, catalogue lines): no escape sequence gets through.
    const std::string shown = printableText(text, true);
    // The caption is left out when it is empty or the application's own.
    if (caption.empty() || caption == kAppCaption)
        std::fprintf(stderr, "%s\n", shown.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", printableText(caption).c_str(), shown.c_str());
    if (question) return assumeYes ? MsgResult::Yes : MsgResult::No;
    if (buttons == MsgButtons::OkCancel) return answerOk ? MsgResult::Ok : MsgResult::Cancel;
    // Retry is never chosen, so a failed operation is given up rather than tried again.
    if (buttons == MsgButtons::RetryCancel) return MsgResult::Cancel;
    return MsgResult::Ok;
}

void ConsolePlatform::setStatus(std::string_view text) {
    if (verbose) std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

std::unique_ptr<ProgressWindow> ConsolePlatform::openProgress(std::string_view title) {
    return std::make_unique<ConsoleProgress>(title, cancelFlag, cancelCheck);
}

}  // namespace zf
