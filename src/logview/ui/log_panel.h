#pragma once
// The Log tab: a read-only text page that collects decoder output and loads and saves log files.
// The text lives in a LogDocument byte for byte; the page only shows it.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "logview/log_document.h"
#include "shell/main_window_model.h"

class QPlainTextEdit;

namespace zf {

class Workbench;
class Platform;

class LogPanel : public QWidget, public Panel {
public:
    // Asks for the name to save under and the filter chosen with it; none when cancelled.
    using SaveChooser = std::function<std::optional<LogSaveChoice>(const std::string& startDir)>;

    LogPanel(Workbench& workbench, Platform& platform, QWidget* parent = nullptr);

    // Panel: starting the tab shows "Log" in the status line; there is nothing to stop.
    void activate(bool on) override;
    void refresh() override {}

    // Plugs the menu commands below into the main window for the Log tab.
    void registerCommands(CommandHandlers& handlers);

    // File, Open and File, Save As on this tab.
    bool onOpen();
    bool onSaveAs();
    // Decoder text, added at the end.
    void append(std::string_view text);
    // One decoder run's text, on a line of its own or in place of the whole log.
    void appendRun(std::string_view text, bool replace);

    void setStatusSink(std::function<void(std::string_view)> sink) {
        statusSink_ = std::move(sink);
    }
    // Replaces the save dialog (tests); by default a file dialog with the log filters.
    void setSaveChooser(SaveChooser chooser) { saveChooser_ = std::move(chooser); }

    // A line of the log was double-clicked: its bytes in the document.
    std::function<void(std::size_t begin, std::size_t end)> lineActivated;
    // The log's text was replaced by a file: no line of it came from a decoder run any more.
    std::function<void()> textReplaced;

    const LogDocument& document() const { return document_; }
    QPlainTextEdit* editor() const { return editor_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<LogSaveChoice> chooseSaveFile(const std::string& startDir);
    void showWholeText();
    void showTail();

    Workbench& workbench_;
    Platform& platform_;
    LogDocument document_;
    QPlainTextEdit* editor_;
    std::function<void(std::string_view)> statusSink_;
    SaveChooser saveChooser_;
};

}  // namespace zf
