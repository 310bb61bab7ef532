#pragma once
// The platform port on Qt Widgets: real message boxes, file and colour dialogs, the system
// clipboard, the status line and a modal progress dialog that keeps the window alive.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/platform.h"

namespace zf {

class QtPlatform : public Platform {
public:
    // Parent window of the dialogs; none until the main window exists.
    void setWindow(QWidget* window) { window_ = window; }
    // Where status texts go (the main window's status line).
    void setStatusSink(std::function<void(const QString&)> sink) { statusSink_ = std::move(sink); }
    // The script register dialog, which the scripting side's window code provides.
    using RegisterEditor = std::function<bool(std::string_view, std::vector<RegisterField>&)>;
    void setRegisterEditor(RegisterEditor editor) { registerEditor_ = std::move(editor); }

    MsgResult messageBox(std::string_view text, std::string_view caption, MsgButtons buttons,
                         MsgIcon icon) override;
    std::optional<std::string> chooseOpenFile(std::string_view title,
                                              const std::vector<FileFilter>& filters,
                                              std::string_view startPath) override;
    std::optional<std::string> chooseSaveFile(std::string_view title,
                                              const std::vector<FileFilter>& filters,
                                              std::string_view startPath) override;
    std::optional<std::uint32_t> chooseColor(std::uint32_t initial) override;
    bool setClipboardBlock(std::string_view format, const std::vector<std::uint8_t>& data) override;
    std::optional<std::vector<std::uint8_t>> clipboardBlock(std::string_view format) override;
    void setStatus(std::string_view text) override;
    void setWaitCursor(bool on) override;
    std::unique_ptr<ProgressWindow> openProgress(std::string_view title) override;
    bool editRegisters(std::string_view caption, std::vector<RegisterField>& fields) override;

private:
    QPointer<QWidget> window_;
    std::function<void(const QString&)> statusSink_;
    int waitCursorDepth_ = 0;
    RegisterEditor registerEditor_;
};

QString toQString(std::string_view text);

}  // namespace zf
