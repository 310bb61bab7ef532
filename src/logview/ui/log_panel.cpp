/*
 * Keeps a LogDocument and shows it in a read-only, non-wrapping text editor for the Log tab, with
 * its Open and Save As commands. Text goes into the document first, and the editor then either
 * appends only the document's new display tail or reloads the whole display text. A double-click
 * on the editor's viewport turns the clicked block number into that line's byte range in the
 * document and passes it to lineActivated. Save As asks saveChooser_, which by default opens a Qt
 * file dialog with the log save filters.
 */
#include "logview/ui/log_panel.h"

#include <QFileDialog>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextCursor>
#include <QVBoxLayout>

#include "session/workbench.h"

namespace zf {

namespace {

// The length is passed explicitly, so the conversion does not stop at a NUL byte inside the text.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One Qt filter entry, e.g. description "Log files" with patterns {"*.txt", "*.log"} gives "Log
// files (*.txt *.log)".
QString filterEntry(const FileFilter& f) {
    QStringList patterns;
    for (const std::string& p : f.patterns) patterns << QString::fromStdString(p);
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(f.description),
                                         patterns.join(QLatin1Char(' ')));
}

}  // namespace

LogPanel::LogPanel(Workbench& workbench, Platform& platform, QWidget* parent)
    : QWidget(parent),
      workbench_(workbench),
      platform_(platform),
      editor_(new QPlainTextEdit(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 5, 4, 4);
    editor_->setObjectName(QStringLiteral("logText"));
    editor_->setReadOnly(true);
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(editor_);
    // Set here so that onSaveAs works without setSaveChooser; tests replace it.
    saveChooser_ = [this](const std::string& startDir) { return chooseSaveFile(startDir); };
    // Double-clicks arrive at the viewport, not the editor widget, so the filter watches the
    // viewport.
    editor_->viewport()->installEventFilter(this);
}

bool LogPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        lineActivated) {
        const auto* e = static_cast<QMouseEvent*>(event);
        const int block = editor_->cursorForPosition(e->position().toPoint()).blockNumber();
        const auto [begin, end] = lineBytes(document_.text(), static_cast<std::size_t>(block));
        // An empty byte range fires nothing.
        if (end > begin) lineActivated(begin, end);
    }
    // The base result is returned, so the editor still gets the double-click.
    return QWidget::eventFilter(watched, event);
}

void LogPanel::activate(bool on) {
    // Switching the tab off leaves the status line as it is.
    if (on && statusSink_) statusSink_(kLogStatusText);
}

void LogPanel::append(std::string_view text) {
    document_.append(text);
    showTail();
}

void LogPanel::appendRun(std::string_view text, bool replace) {
    document_.appendRun(text, replace);
    // A replacing run changes text already shown, so the editor is reloaded; otherwise only the
    // new tail is added.
    if (replace)
        showWholeText();
    else
        showTail();
}

void LogPanel::showTail() {
    // The document turns CR LF into one line break; the bytes themselves stay in document_.
    const std::string shown = document_.displayTail();
    if (shown.empty()) return;
    QTextCursor cursor(editor_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(fromUtf8(shown));
}

void LogPanel::showWholeText() { editor_->setPlainText(fromUtf8(document_.displayText())); }

void LogPanel::registerCommands(CommandHandlers& handlers) {
    handlers.onTab(kModeLog, kCmdOpen, [this] { return onOpen(); });
    handlers.onTab(kModeLog, kCmdSaveAs, [this] { return onSaveAs(); });
}

bool LogPanel::onOpen() {
    // The log dialogs start in the remembered directory but never change it.
    if (document_.open(platform_, workbench_.files.rememberedDir) != 0) return false;
    if (textReplaced) textReplaced();
    showWholeText();
    return true;
}

bool LogPanel::onSaveAs() {
    // Without a chooser this behaves like a cancelled dialog.
    const auto choice = saveChooser_ ? saveChooser_(workbench_.files.rememberedDir) : std::nullopt;
    if (!choice || choice->path.empty()) return false;
    return document_.saveAs(platform_, *choice) == LogSaveResult::Saved;
}

std::optional<LogSaveChoice> LogPanel::chooseSaveFile(const std::string& startDir) {
    const std::vector<FileFilter> filters = logSaveFilters();
    QStringList entries;
    for (const FileFilter& f : filters) entries << filterEntry(f);
    // Requires logSaveFilters to return at least one filter; the first is preselected.
    QString selected = entries.front();
    // The overwrite question comes later, once the extension the filter adds is known.
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save As"), QString::fromStdString(startDir), entries.join(QStringLiteral(";;")),
        &selected, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return std::nullopt;
    // The filter text the dialog reports is mapped back to its index; if it is not in the list,
    // index 0 is used.
    const int index = static_cast<int>(entries.indexOf(selected));
    return LogSaveChoice{path.toStdString(), index < 0 ? 0 : index};
}

}  // namespace zf
