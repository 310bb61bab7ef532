/*
 * The main window: one tab per mode, where the Logic tab holds the capture panel and the Log tab a
 * read-only text view, plus a status line and an indicator. MainWindowModel decides tab changes,
 * command dispatch, enabling and closing. The window fills handlers_ with closures that run
 * workbench operations and redraw the capture, and it builds Qt menus from the model's MenuBar
 * descriptions. While the window lives, the Qt platform, the decoder callbacks and the
 * device-change handler point at it, and the destructor clears them. Device changes arrive through
 * a half-second poll, and dropped files and recent-file entries open captures on the Logic tab.
 */
#include "app/ui/main_shell.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QDesktopServices>
#include <QUrl>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/format.h"
#include "app/ui/qt_platform.h"
#include "device/device_protocol.h"
#include "app/workbench.h"
#include "capture/buffer_edits.h"
#include "capture/capture_file.h"
#include "decoders/decoder_run.h"
#include "logic/measurement.h"
#include "logic/recording.h"
#include "logic/ui/logic_panel.h"
#include "logic/ui/waveform_widget.h"

namespace zf {

namespace {

// Converts using the view's size, so the text need not end in a NUL.
QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// A mode page as the model sees it. Starting a mode shows its name in the status line; the
// Logic page also redraws its view when asked.
class MainShell::ModePanel : public Panel {
public:
    ModePanel(MainWindowModel& model, int mode) : model_(model), mode_(mode) {}
    // Records the state the model gives. panelActive reads it back for every mode except Logic,
    // whose model panel is the LogicPanel.
    void activate(bool on) override {
        active_ = on;
        if (on) model_.setStatus(modeName(mode_));
    }
    void refresh() override {
        if (onRefresh) onRefresh();
    }
    bool active() const { return active_; }
    std::function<void()> onRefresh;

private:
    MainWindowModel& model_;
    int mode_;
    bool active_ = false;
};

MainShell::MainShell(Workbench& workbench, Platform& platform)
    : workbench_(workbench),
      platform_(platform),
      model_(workbench.settings, platform, *this),
      tabs_(new QTabWidget(this)),
      status_(new QLabel(this)),
      indicator_(new QRadioButton(this)) {
    setWindowTitle(QStringLiteral("ZFTOOL"));
    setMinimumSize(kMinDragWidth, kMinDragHeight);
    for (int mode = 0; mode < kModeCount; ++mode) {
        auto* page = new QWidget(tabs_);
        const QString name = qText(modeName(mode));
        page->setObjectName(name);
        tabs_->addTab(page, name);
        // Each mode first gets a plain ModePanel registered with the model. The Logic entry is
        // then replaced by the real LogicPanel, so for that mode the model talks to the LogicPanel
        // instead.
        panels_[static_cast<std::size_t>(mode)] = std::make_unique<ModePanel>(model_, mode);
        model_.setPanel(mode, panels_[static_cast<std::size_t>(mode)].get());
    }
    buildLogicPage(tabs_->widget(kModeLogic));
    model_.setPanel(kModeLogic, logic_);
    buildLogPage(tabs_->widget(kModeLog));
    setCentralWidget(tabs_);
    // The indicator shows state only; the user cannot toggle it.
    indicator_->setEnabled(false);
    statusBar()->addWidget(indicator_);
    statusBar()->addWidget(status_, 1);

    // Only a QtPlatform is given this window and a sink that routes its status texts to the
    // model's status line; any other Platform is left as it is.
    if (auto* qt = dynamic_cast<QtPlatform*>(&platform)) {
        qt->setWindow(this);
        qt->setStatusSink([this](const QString& text) { model_.setStatus(text.toStdString()); });
    }
    // Decoder output goes to the Log page. A redraw request repaints the waveform only while the
    // Logic tab is current.
    workbench_.decoders.appendLog = [this](std::string_view text) { appendLog(text); };
    workbench_.decoders.redrawLogic = [this] {
        if (model_.currentTab() == kModeLogic) waveform_->update();
    };
    plugHandlers();

    // The placement is applied before the first show, never where no screen shows it.
    std::vector<ScreenRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->availableGeometry();
        screens.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    const WindowGeometry g = placementToRestore(workbench_.settings.windowPlacement, screens);
    setGeometry(g.x, g.y, g.w, g.h);
    // Maximizing is applied on top of the restored normal geometry, so leaving the maximized state
    // returns to that size.
    if (g.maximized) setWindowState(windowState() | Qt::WindowMaximized);

    // initialize runs before currentChanged is connected, so tab changes made during setup never
    // reach onTabChanged.
    model_.initialize();
    connect(tabs_, &QTabWidget::currentChanged, this, &MainShell::onTabChanged);

    // USB arrival and removal: the transport notices changes of the attached controllers; the
    // window checks twice a second, the stand-in for the desktop's device-change message.
    setAcceptDrops(true);
    if (workbench_.device) {
        workbench_.device->deviceChangeHandler = [this] { deviceChanged(); };
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] {
            // Skipped while the model is busy, so the device-change reaction never starts in the
            // middle of a running command.
            if (!model_.busy() && workbench_.device && workbench_.device->pollDeviceChange())
                deviceChanged();
        });
        poll->start(500);
    }
}

void MainShell::deviceChanged() {
    // The model drives the reaction through these hooks. They capture the link by reference and
    // are local, so they are valid only during this call.
    DeviceChangeHooks hooks;
    DeviceLink& link = *workbench_.device;
    hooks.checkDeviceChange = [&link] { return link.checkDeviceChange(); };
    hooks.linkClosed = [&link] { return link.linkState == LinkClosed; };
    hooks.reopen = [this] { return workbench_.openController(false); };
    model_.deviceChanged(kDeviceNodesChanged, hooks);
}

void MainShell::openDroppedOrNamed(const std::string& path) {
    // A capture dropped on the window (or named on the command line) opens on the Logic tab.
    if (model_.busy()) return;
    // The model may refuse the switch to Logic; in that case nothing opens.
    if (model_.currentTab() != kModeLogic && !model_.selectTab(kModeLogic)) return;
    openRecentFile(path);
}

void MainShell::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only a single local file is accepted; anything else is shown as not droppable.
    if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void MainShell::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    const std::string path = urls.front().toLocalFile().toStdString();
    // Opening asks questions; let the drag end first.
    QTimer::singleShot(0, this, [this, path] { openDroppedOrNamed(path); });
}

void MainShell::keyPressEvent(QKeyEvent* event) {
    // Escape leaves the window without storing its placement; Enter does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // closeReason_ tells the model why the window closes. closeEvent resets it to CloseBox
        // afterwards, so a later close from the title bar is reported as such.
        closeReason_ = CloseReason::Escape;
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QMainWindow::keyPressEvent(event);
}

MainShell::~MainShell() {
    // The pages go after the model: a tab change while they are torn down must not reach it.
    disconnect(tabs_, nullptr, this, nullptr);
    // The workbench outlives the window: nothing may call back into it afterwards.
    workbench_.decoders.appendLog = nullptr;
    workbench_.decoders.redrawLogic = nullptr;
    if (auto* qt = dynamic_cast<QtPlatform*>(&platform_)) {
        qt->setStatusSink(nullptr);
        qt->setWindow(nullptr);
    }
}

void MainShell::buildLogicPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The LogicPanel is owned by its page. Its commands and status texts go through the same
    // dispatch and status line as the menu bar.
    logic_ = new LogicPanel(workbench_, page);
    layout->addWidget(logic_);
    page->setFocusProxy(logic_);
    waveform_ = logic_->waveform();
    logic_->runCommand = [this](int id) { runMenuCommand(id); };
    logic_->setStatus = [this](std::string_view text) { model_.setStatus(text); };
}

void MainShell::buildLogPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    log_ = new QPlainTextEdit(page);
    log_->setReadOnly(true);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(log_);
}

void MainShell::appendLog(std::string_view text) {
    logText_.append(text);
    // The document turns CR LF into one line break; the bytes themselves stay in logText_.
    QTextCursor cursor(log_->document());
    // A cursor at the end inserts the text exactly as it arrives, so a line split across two calls
    // stays one line; appendPlainText would start a new paragraph on every call.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(qText(text));
}

void MainShell::captureChanged() { logic_->refreshView(); }

void MainShell::plugHandlers() {
    auto& c = handlers_.commands;
    // logicOnly wraps an operation so it runs only when the dispatching mode is Logic. In any
    // other mode it reports false without calling the operation.
    auto logicOnly = [](auto op) { return [op](int mode) { return mode == kModeLogic && op(); }; };
    c[kCmdOpen] = logicOnly([this] {
        // A nonzero result from the open skips the redraw and reports the command as failed.
        if (openCapture(workbench_, CaptureKind::Logic) != 0) return false;
        captureChanged();
        return true;
    });
    c[kCmdSave] = logicOnly([this] { return saveCurrent(workbench_, CaptureKind::Logic) == 0; });
    c[kCmdSaveAs] =
        logicOnly([this] { return saveCaptureAs(workbench_, CaptureKind::Logic) == 0; });
    c[kCmdExit] = [this](int) {
        closeReason_ = CloseReason::ExitCommand;
        close();
        return true;
    };
    c[kCmdRun] = [this](int) {
        DecoderEnv env = decoderEnv(workbench_);
        return runCommand(env) == 0;
    };
    c[kCmdRunFromPoint] = [this](int) {
        DecoderEnv env = decoderEnv(workbench_);
        return runFromPointCommand(env, workbench_.viewState.cursorPos) == 0;
    };
    c[kCmdRecord] = logicOnly([this] {
        RecordHooks hooks;
        hooks.showRecordLength = [this](std::uint32_t len) { logic_->showRecordLength(len); };
        hooks.repaint = [this] { captureChanged(); };
        // The view is redrawn whatever the result. Decoders autorun only when record returns
        // kRecordOk.
        const int result = record(workbench_, hooks);
        captureChanged();
        if (result != kRecordOk) return false;
        DecoderEnv env = decoderEnv(workbench_);
        autorun(env);
        return true;
    });

    // Edits of the logic capture: a changed record is redrawn at once.
    auto edit = [this, logicOnly](int (*op)(Workbench&)) {
        return logicOnly([this, op] {
            if (op(workbench_) != 0) return false;
            captureChanged();
            return true;
        });
    };
    c[kCmdCut] = edit(cutSelection);
    c[kCmdCopy] = edit(copySelection);
    c[kCmdPaste] = edit(pasteAtCursor);
    c[kCmdCrop] = edit(cropToSelection);
    c[kCmdInvert] = edit(invertChannels);
    c[kCmdFillClock] = edit(fillClock);
    c[kCmdFillCounter] = edit(fillCounter);
    c[kCmdExpand] = edit(expandTime);
    c[kCmdCompress] = edit(compressTime);
    // Join and append first ask for a capture file, starting in the remembered folder. When the
    // dialog gives no path, the command reports false without changing anything.
    auto fileEdit = [this, logicOnly](int (*op)(Workbench&, const std::string&)) {
        return logicOnly([this, op] {
            const auto path = platform_.chooseOpenFile("Open", openFilters(CaptureKind::Logic),
                                                       workbench_.files.rememberedDir);
            if (!path || op(workbench_, *path) != 0) return false;
            captureChanged();
            return true;
        });
    };
    c[kCmdJoinFile] = fileEdit(joinFile);
    c[kCmdAppendFile] = fileEdit(appendFile);
    c[kCmdNew] = [this](int mode) {
        if (mode != kModeLogic) return false;  // the Scope panel brings its own
        workbench_.logicBuffer.clearAll();
        captureChanged();
        return true;
    };
    auto zoom = [this, logicOnly](std::uint32_t z) {
        return logicOnly([this, z] {
            workbench_.settings.zoom = z;
            captureChanged();
            return true;
        });
    };
    // "100%" is two pixels per sample.
    c[kCmdZoomMin] = zoom(1);
    c[kCmdZoom100] = zoom(256);
    c[kCmdZoomMax] = zoom(1024);
    // Play only shows that it is unsupported and reports false, so it never counts as done.
    c[kCmdPlay] = logicOnly([this] {
        platform_.messageBox("Function not supported, sorry!", kAppCaption, MsgButtons::Ok, MsgIcon::None);
        return false;
    });
    // Both power commands fail when there is no device link; otherwise setPower returning 0 means
    // success.
    c[kCmdPowerOn] = [this](int) { return workbench_.device && workbench_.device->setPower(1) == 0; };
    c[kCmdPowerOff] = [this](int) { return workbench_.device && workbench_.device->setPower(0) == 0; };
    c[kCmdRenameChannels] = [this](int) {
        DecoderEnv env = decoderEnv(workbench_);
        renameChannels(env);
        return true;
    };
    c[kCmdHelp] = [this](int) {
        // When the desktop cannot open the help file, the error names its full path.
        const std::string path = helpFilePath(workbench_.paths.exeDir);
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(qText(path)))) return true;
        platform_.error(formatText("Cannot open the help file %s", path.c_str()));
        return false;
    };
    c[kCmdPrintSetup] = [this](int) {
        // The printer is created on first use and kept, so page settings chosen once carry over to
        // later dialogs.
        if (!printer_) printer_ = std::make_unique<QPrinter>();
        QPageSetupDialog dialog(printer_.get(), this);
        return dialog.exec() == QDialog::Accepted;
    };
    handlers_.autorun = [this] {
        DecoderEnv env = decoderEnv(workbench_);
        autorun(env);
    };
}

DispatchResult MainShell::runMenuCommand(int commandId) {
    const DispatchResult result = model_.dispatch(commandId, handlers_);
    // Opening and saving put the file on the recent list the File menu shows.
    const bool fileCommand =
        commandId == kCmdOpen || commandId == kCmdSave || commandId == kCmdSaveAs;
    // After a successful open or save, the bar is rebuilt so the recent list is current. This is
    // skipped once the model reports closed().
    if (result == DispatchResult::Done && fileCommand && !model_.closed())
        setMenuBar(menuBarForMode(model_.currentTab()));
    return result;
}

QString MainShell::statusText() const { return status_->text(); }
bool MainShell::indicatorOn() const { return indicator_->isChecked(); }

bool MainShell::panelActive(int mode) const {
    if (mode == kModeLogic) return logic_->active();
    return mode >= 0 && mode < kModeCount && panels_[static_cast<std::size_t>(mode)]->active();
}

void MainShell::showPanel(int mode, bool visible) {
    // A mode outside 0 to kModeCount-1 is ignored, and so is a hide request.
    if (mode < 0 || mode >= kModeCount || !visible) return;  // the tab widget hides the others
    if (tabs_->currentIndex() != mode) {
        // The signal is blocked so a switch made by the model does not come back through
        // onTabChanged as a user's tab change.
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(mode);
    }
    tabs_->widget(mode)->setFocus();
}

void MainShell::setMenuBar(const MenuBar& bar) {
    // A new bar replaces the old one, which Qt deletes.
    auto* menus = new QMenuBar(this);
    const int mode = model_.currentTab();
    // fill is a std::function so it can call itself for submenus. It captures by reference and is
    // used only within this call.
    std::function<void(QMenu*, const std::vector<MenuItem>&)> fill =
        [&](QMenu* menu, const std::vector<MenuItem>& items) {
            for (const MenuItem& item : items) {
                switch (item.kind) {
                    case MenuItemKind::Separator: menu->addSeparator(); break;
                    case MenuItemKind::Submenu:
                        fill(menu->addMenu(qText(item.label)), item.items);
                        break;
                    case MenuItemKind::RecentFiles: {
                        QMenu* recent = menu->addMenu(qText(item.label));
                        const auto files = workbench_.profile.recentFiles();
                        // Only the Logic tab opens captures so far.
                        recent->setEnabled(mode == kModeLogic && !files.empty());
                        int n = 0;
                        for (const std::string& path : files) {
                            QAction* a = recent->addAction(
                                QStringLiteral("&%1 %2").arg(++n).arg(qText(path)));
                            connect(a, &QAction::triggered, this,
                                    [this, path] { openRecentFile(path); });
                        }
                        break;
                    }
                    case MenuItemKind::Command: {
                        QAction* a = menu->addAction(qText(item.label));
                        // The id is stored on the action so commandAction can find it later by
                        // searching the bar.
                        a->setData(item.id);
                        if (item.hasAction && !item.shortcut.empty())
                            a->setShortcut(QKeySequence(qText(item.shortcut)));
                        else if (!item.shortcut.empty())
                            a->setText(qText(menuText(item)));  // shown, not active
                        // Whether an action is enabled is asked of the model when the bar is
                        // built, so it changes only when the bar is rebuilt.
                        a->setEnabled(model_.commandEnabled(item.id, handlers_));
                        const int id = item.id;
                        connect(a, &QAction::triggered, this, [this, id] { runMenuCommand(id); });
                        break;
                    }
                }
            }
        };
    for (const MenuPopup& popup : bar.popups) fill(menus->addMenu(qText(popup.title)), popup.items);
    QMainWindow::setMenuBar(menus);
}

QAction* MainShell::commandAction(int commandId) const {
    QMenuBar* bar = menuBar();
    if (!bar) return nullptr;
    const QList<QAction*> actions = bar->findChildren<QAction*>();
    // findChildren searches recursively, so actions in submenus are found too. Submenu entries
    // carry no data and are skipped by isValid, and the first matching id wins.
    for (QAction* a : actions)
        if (a->data().isValid() && a->data().toInt() == commandId) return a;
    return nullptr;
}

void MainShell::setStatusText(std::string_view text) { status_->setText(qText(text)); }

void MainShell::setIndicator(bool on) { indicator_->setChecked(on); }

void MainShell::onTabChanged(int index) {
    // Guards against re-entry: a currentChanged that fires while selectTab runs returns at once.
    if (switchingTabs_) return;
    switchingTabs_ = true;
    if (!model_.selectTab(index)) {
        // Refused (a command is running, or the same tab): the bar shows the model's tab.
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(model_.currentTab());
    }
    switchingTabs_ = false;
}

void MainShell::openRecentFile(const std::string& path) {
    if (model_.busy() || model_.currentTab() != kModeLogic) return;
    // The panel is deactivated around the open and activated again afterwards, whether or not the
    // open succeeded.
    model_.activateCurrent(false);
    if (openCaptureFile(workbench_, CaptureKind::Logic, path) == 0) captureChanged();
    model_.activateCurrent(true);
    setMenuBar(menuBarForMode(model_.currentTab()));  // the list order changed
}

WindowGeometry MainShell::currentGeometry() const {
    // For a maximized or minimized window the normal geometry is stored, so a later restore has a
    // size to return to; the two flags are kept alongside it.
    const QRect r = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    WindowGeometry g;
    g.x = r.x();
    g.y = r.y();
    g.w = r.width();
    g.h = r.height();
    g.maximized = isMaximized();
    g.minimized = isMinimized();
    return g;
}

void MainShell::closeEvent(QCloseEvent* event) {
    // The model receives the reason and the geometry before the event is accepted. The event is
    // never ignored here, so every close goes ahead.
    model_.close(closeReason_, currentGeometry());
    closeReason_ = CloseReason::CloseBox;
    event->accept();
}

}  // namespace zf
