/*
 * Implements the Platform port with Qt Widgets dialogs parented to window_, converting the port's
 * enums, filters and colour values to Qt form and back. File filters become "description
 * (patterns)" entries joined by ";;", clipboard blocks travel as MIME data under one type per
 * format, and status texts go to a sink the caller sets. Progress windows are window-modal
 * QProgressDialogs that process events only when opened and when pollCancel is called. The wait
 * cursor is counted, so nested on and off calls restore it once.
 */
#include "platform/ui/qt_platform.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>

namespace zf {

// A string_view need not end in NUL, so the length is passed explicitly.
QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

// Private clipboard blocks travel under a MIME type named after the format.
QString mimeFor(std::string_view format) {
    // Lower-casing makes formats that differ only in case share one type, e.g. "Trace" becomes
    // application/x-zftool-trace.
    return QStringLiteral("application/x-zftool-") + toQString(format).toLower();
}

// E.g. two filters give "Logic files (*.rvd *.rva);;All Files (*)".
QString filterText(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const auto& f : filters) {
        QStringList patterns;
        for (const auto& p : f.patterns) patterns << toQString(p);
        parts << QStringLiteral("%1 (%2)").arg(toQString(f.description), patterns.join(' '));
    }
    return parts.join(QStringLiteral(";;"));
}

class QtProgress : public ProgressWindow {
public:
    QtProgress(QWidget* parent, std::string_view title) : dialog_(parent) {
        dialog_.setWindowTitle(toQString(title));
        dialog_.setCancelButtonText(QObject::tr("Cancel"));
        dialog_.setWindowModality(Qt::WindowModal);
        // A zero minimum duration shows the dialog at once instead of after Qt's delay.
        dialog_.setMinimumDuration(0);
        // The range 0..0 shows a busy indicator until setRange gives real bounds.
        dialog_.setRange(0, 0);
        // With auto close and auto reset off, reaching the maximum neither hides nor resets the
        // dialog, so stepIt can wrap around.
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.show();
        // Lets the dialog paint before the caller starts its work.
        QCoreApplication::processEvents();
    }
    void setText(std::string_view text) override { dialog_.setLabelText(toQString(text)); }
    void setRange(int low, int high) override { dialog_.setRange(low, high); }
    void setPosition(int pos) override { dialog_.setValue(pos); }
    void setStep(int step) override { step_ = step; }
    void stepIt() override {
        // Past the maximum it wraps to the minimum: range 0..10, step 3, value 9 gives 12, which
        // exceeds 10, so 0.
        int next = dialog_.value() + step_;
        if (next > dialog_.maximum()) next = dialog_.minimum();
        dialog_.setValue(next);
    }
    bool pollCancel() override {
        // Events are handled only here, so the caller must poll to keep the window responsive and
        // to see Cancel.
        QCoreApplication::processEvents();
        return dialog_.wasCanceled();
    }

private:
    QProgressDialog dialog_;
    int step_ = 1;
};

}  // namespace

MsgResult QtPlatform::messageBox(std::string_view text, std::string_view caption,
                                 MsgButtons buttons, MsgIcon icon) {
    QMessageBox box(window_);
    // An empty caption falls back to kAppCaption.
    box.setWindowTitle(toQString(caption.empty() ? kAppCaption : caption));
    box.setText(toQString(text));
    switch (icon) {
        case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        case MsgIcon::None: break;
    }
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    switch (buttons) {
        case MsgButtons::Ok: set = QMessageBox::Ok; break;
        case MsgButtons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
        case MsgButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
        case MsgButtons::YesNoCancel:
            set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
        case MsgButtons::RetryCancel: set = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(set);
    // exec returns the standard button that was pressed.
    switch (box.exec()) {
        case QMessageBox::Ok: return MsgResult::Ok;
        case QMessageBox::Yes: return MsgResult::Yes;
        case QMessageBox::No: return MsgResult::No;
        case QMessageBox::Retry: return MsgResult::Retry;
        case QMessageBox::Cancel: return MsgResult::Cancel;
        default: break;
    }
    // A box closed from the window frame counts as its escape button.
    if (buttons == MsgButtons::YesNo) return MsgResult::No;
    if (buttons == MsgButtons::Ok) return MsgResult::Ok;
    return MsgResult::Cancel;
}

std::optional<std::string> QtPlatform::chooseOpenFile(std::string_view title,
                                                      const std::vector<FileFilter>& filters,
                                                      std::string_view startPath) {
    const QString f = QFileDialog::getOpenFileName(window_, toQString(title), toQString(startPath),
                                                   filterText(filters));
    if (f.isEmpty()) return std::nullopt;
    return f.toStdString();
}

std::optional<std::string> QtPlatform::chooseSaveFile(std::string_view title,
                                                      const std::vector<FileFilter>& filters,
                                                      std::string_view startPath) {
    // The callers ask before overwriting, once the final name (extension included) is known.
    const QString f = QFileDialog::getSaveFileName(window_, toQString(title), toQString(startPath),
                                                   filterText(filters), nullptr,
                                                   QFileDialog::DontConfirmOverwrite);
    if (f.isEmpty()) return std::nullopt;
    return f.toStdString();
}

std::optional<std::uint32_t> QtPlatform::chooseColor(std::uint32_t initial) {
    // Colours are 0x00BBGGRR: e.g. 0x00336699 starts as red 0x99, green 0x66, blue 0x33.
    const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
    const QColor c = QColorDialog::getColor(start, window_);
    // An invalid colour means the dialog was cancelled.
    if (!c.isValid()) return std::nullopt;
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}

bool QtPlatform::setClipboardBlock(std::string_view format, const std::vector<std::uint8_t>& data) {
    // The clipboard takes ownership of the QMimeData.
    auto* mime = new QMimeData;
    mime->setData(mimeFor(format), QByteArray(reinterpret_cast<const char*>(data.data()),
                                              static_cast<qsizetype>(data.size())));
    QApplication::clipboard()->setMimeData(mime);
    // Always reports success, since the Qt call returns nothing to check.
    return true;
}

std::optional<std::vector<std::uint8_t>> QtPlatform::clipboardBlock(std::string_view format) {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    const QString type = mimeFor(format);
    // No data, or data under another format's type, reads as none.
    if (!mime || !mime->hasFormat(type)) return std::nullopt;
    const QByteArray bytes = mime->data(type);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void QtPlatform::setStatus(std::string_view text) {
    if (statusSink_) statusSink_(toQString(text));
}

void QtPlatform::setWaitCursor(bool on) {
    // Only the first "on" installs the override cursor and only the matching last "off" restores
    // it; an "off" at depth 0 is ignored.
    if (on) {
        if (waitCursorDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (waitCursorDepth_ > 0 && --waitCursorDepth_ == 0) {
        QApplication::restoreOverrideCursor();
    }
}

std::unique_ptr<ProgressWindow> QtPlatform::openProgress(std::string_view title) {
    return std::make_unique<QtProgress>(window_, title);
}

bool QtPlatform::editRegisters(std::string_view caption, std::vector<RegisterField>& fields) {
    // Without a registered editor this answers Cancel, like the base class, and leaves the fields
    // unchanged.
    return registerEditor_ ? registerEditor_(caption, fields) : false;
}

}  // namespace zf
