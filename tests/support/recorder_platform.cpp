/*
 * Records every prompt a test triggers and answers it from queues the test fills. When a queue
 * runs dry, a fixed default answer is used instead. Progress windows write their texts and poll
 * counts back into the owning platform, so a test can cancel a long operation after a chosen
 * number of polls.
 */
#include "support/recorder_platform.h"

namespace zf {

namespace {

class RecorderProgress : public ProgressWindow {
public:
    explicit RecorderProgress(RecorderPlatform& owner) : owner_(owner) {}
    // Progress texts land in the platform's list, so the test can still read them after the window
    // is gone.
    void setText(std::string_view text) override { owner_.progressTexts.emplace_back(text); }
    void setRange(int, int) override {}
    void setPosition(int) override {}
    void setStep(int) override {}
    void stepIt() override {}
    bool pollCancel() override {
        ++owner_.polls;
        // The hook runs before the cancel decision, so it may change cancelAfterPolls and affect
        // the current poll. With cancelAfterPolls at 2, the third poll is the first to report
        // Cancel, and -1 never cancels.
        if (owner_.onPoll) owner_.onPoll(owner_.polls);
        return owner_.cancelAfterPolls >= 0 && owner_.polls > owner_.cancelAfterPolls;
    }

private:
    RecorderPlatform& owner_;
};

template <typename T>
T takeFront(std::deque<T>& queue, T fallback) {
    // An empty queue returns the fallback without touching the queue.
    if (queue.empty()) return fallback;
    T v = std::move(queue.front());
    queue.pop_front();
    return v;
}

}  // namespace

MsgResult RecorderPlatform::messageBox(std::string_view text, std::string_view caption,
                                       MsgButtons buttons, MsgIcon icon) {
    messages.push_back({std::string(text), std::string(caption), buttons, icon});
    if (onMessage) onMessage(text);
    // The default answer is the first button: Yes for the two yes/no sets, Retry for RetryCancel,
    // and Ok otherwise.
    MsgResult first = MsgResult::Ok;
    if (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel) first = MsgResult::Yes;
    if (buttons == MsgButtons::RetryCancel) first = MsgResult::Retry;
    return takeFront(answers, first);
}

std::optional<std::string> RecorderPlatform::chooseOpenFile(
    std::string_view title, const std::vector<FileFilter>& filters, std::string_view startPath) {
    fileDialogs.push_back({std::string(title), filters, std::string(startPath)});
    // The template argument is explicit because T cannot be deduced from std::nullopt.
    return takeFront<std::optional<std::string>>(fileAnswers, std::nullopt);
}

std::optional<std::string> RecorderPlatform::chooseSaveFile(
    std::string_view title, const std::vector<FileFilter>& filters, std::string_view startPath) {
    fileDialogs.push_back({std::string(title), filters, std::string(startPath)});
    return takeFront<std::optional<std::string>>(fileAnswers, std::nullopt);
}

// The initial colour is ignored; only the queued answer decides the result.
std::optional<std::uint32_t> RecorderPlatform::chooseColor(std::uint32_t) {
    return takeFront<std::optional<std::uint32_t>>(colorAnswers, std::nullopt);
}

std::unique_ptr<ProgressWindow> RecorderPlatform::openProgress(std::string_view) {
    // The progress window keeps a reference to this platform, so it must not outlive it.
    return std::make_unique<RecorderProgress>(*this);
}

bool RecorderPlatform::editRegisters(std::string_view caption, std::vector<RegisterField>& fields) {
    // The fields are recorded before any answer is applied, so the record shows the values as they
    // were offered.
    registerDialogs.emplace_back(std::string(caption), fields);
    if (registerAnswers.empty()) return true;
    const auto answer = std::move(registerAnswers.front());
    registerAnswers.pop_front();
    // A nullopt answer acts as Cancel and leaves the fields unchanged.
    if (!answer) return false;
    // Only as many fields are set as both lists have. Missing values leave trailing fields as they
    // were, and extra values are ignored.
    for (std::size_t i = 0; i < fields.size() && i < answer->size(); ++i)
        fields[i].value = (*answer)[i];
    return true;
}

std::vector<std::string> RecorderPlatform::messageTexts() const {
    std::vector<std::string> out;
    out.reserve(messages.size());
    for (const auto& m : messages) out.push_back(m.text);
    return out;
}

}  // namespace zf
