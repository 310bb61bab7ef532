#include "shell/ui/main_shell.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cctype>
#include <utility>

#include "base/format.h"
#include "base/path_utils.h"
#include "decoders/decoder_run.h"
#include "device/device_protocol.h"
#include "dialogs/ui/device_setup_view.h"
#include "dialogs/ui/dyn_dialog_view.h"
#include "dialogs/ui/edit_dialogs_view.h"
#include "dialogs/ui/option_dialogs_view.h"
#include "dialogs/ui/select_type_dialog.h"
#include "hpl/ui/debugger_window.h"
#include "instruments/ui/emulator_panel.h"
#include "instruments/ui/generator_panel.h"
#include "instruments/ui/probe_panel.h"
#include "instruments/ui/scope_panel.h"
#include "logic/measurement.h"
#include "logic/ui/logic_panel.h"
#include "logic/ui/waveform_widget.h"
#include "logview/ui/log_panel.h"
#include "platform/ui/qt_platform.h"
#include "session/capture_documents.h"
#include "session/capture_undo.h"
#include "session/edit_commands.h"
#include "session/recording.h"
#include "session/workbench.h"

namespace zf {

// The model's view of a mode page: forwards to the page's panel and remembers whether the mode
// runs, so the window can tell which page was started.
class MainShell::ModePanel : public Panel {
public:
    explicit ModePanel(Panel& inner) : inner_(inner) {}
    void activate(bool on) override {
        active_ = on;
        inner_.activate(on);
    }
    void refresh() override { inner_.refresh(); }
    bool active() const { return active_; }

private:
    Panel& inner_;
    bool active_ = false;
};

MainShell::MainShell(Workbench& workbench, Platform& platform, StartOrder order)
    : workbench_(workbench),
      platform_(platform),
      model_(workbench.settings, platform, *this),
      tabs_(new QTabWidget(this)),
      status_(new QLabel(this)),
      indicator_(new QRadioButton(this)) {
    setWindowTitle(QStringLiteral("ZFTOOL"));
    setMinimumSize(kMinDragWidth, kMinDragHeight);
    buildPanels();
    setCentralWidget(tabs_);
    // The indicator shows state only; the user cannot toggle it.
    indicator_->setEnabled(false);
    statusBar()->addWidget(indicator_);
    statusBar()->addWidget(status_, 1);

    if (auto* qt = dynamic_cast<QtPlatform*>(&platform)) {
        qt->setWindow(this);
        qt->setStatusSink([this](const QString& text) { model_.setStatus(text.toStdString()); });
    }
    // Each decoder run starts a line of its own; without "Append new" it replaces the log.
    workbench_.decoders.appendLog = [this](std::string_view text) {
        const bool append = workbench_.settings.decoderAppend != 0;
        log_->appendRun(text, !append);
        logic_->decoderRan(log_->document().text().size() - text.size(), append);
    };
    // The window shows each run's events on the waveform and links the Log's lines to them.
    workbench_.decoders.recordEvents = true;
    log_->textReplaced = [this] { logic_->decoded().forgetLog(); };
    log_->lineActivated = [this](std::size_t begin, std::size_t end) {
        const auto hit = logic_->logLine(begin, end);
        if (!hit || (model_.currentTab() != kModeLogic && !model_.selectTab(kModeLogic))) return;
        logic_->showSpan(hit->second);
    };
    workbench_.decoders.redrawLogic = [this] {
        logic_->followCapture();  // a script may have written samples
        if (model_.currentTab() == kModeLogic) waveform_->update();
    };
    plugHandlers();
    // The script register dialog and the debugger window beside the waveform.
    installHplWindows(workbench_, platform, this, waveform_);
    // Edits made in the view itself (drawing, channel fills, inserted samples, remarks) are
    // steps of Undo like the menu's.
    waveform_->state().beforeEdit = [this] {
        recordBeforeChange(workbench_, history_);
        workbench_.files.logicModified = true;
        updateTitle();
    };
    waveform_->recordEdit = [this](const std::function<bool()>& change) {
        if (!recorded(change)) return false;
        workbench_.files.logicModified = true;
        updateTitle();
        return true;
    };

    // The placement is applied before the first show, never where no screen shows it.
    std::vector<ScreenRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->availableGeometry();
        screens.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    const WindowGeometry g = placementToRestore(workbench_.settings.windowPlacement, screens);
    setGeometry(g.x, g.y, g.w, g.h);
    if (g.maximized) setWindowState(windowState() | Qt::WindowMaximized);

    if (order == StartOrder::PaintFirst) {
        start_ = Start::Waiting;
        model_.prepare();
        // The pages' own buttons talk to the controller straight away: until it is opened
        // and the page started they take no input (menus, tabs and drops wait instead).
        setPagesEnabled(false);
    } else {
        model_.initialize();
    }
    connect(tabs_, &QTabWidget::currentChanged, this, &MainShell::onTabChanged);
    updateTitle();

    // USB arrival and removal: the transport notices changes of the attached controllers; the
    // window checks twice a second, the stand-in for the desktop's device-change message.
    setAcceptDrops(true);
    if (workbench_.device) {
        workbench_.device->deviceChangeHandler = [this] { deviceChanged(); };
        // The window goes on drawing and taking input while the controller is waited for;
        // what the input asks of the controller waits until the exchange is over.
        workbench_.device->idle = [] { QCoreApplication::processEvents(); };
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] {
            if (!model_.busy() && !linkWaiting() && workbench_.device &&
                workbench_.device->pollDeviceChange())
                deviceChanged();
        });
        poll->start(500);
    }
}

void MainShell::deviceChanged() {
    DeviceChangeHooks hooks;
    DeviceLink& link = *workbench_.device;
    hooks.checkDeviceChange = [&link] { return link.checkDeviceChange(); };
    hooks.linkClosed = [&link] { return link.linkState == LinkClosed; };
    hooks.reopen = [this] { return workbench_.openController(false); };
    model_.deviceChanged(kDeviceNodesChanged, hooks);
}

bool MainShell::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // The window is on the screen: now the controller (whose replies take a while) is opened.
    if (event->type() == QEvent::Paint && start_ == Start::Waiting)
        QTimer::singleShot(0, this, &MainShell::finishStart);
    return handled;
}

void MainShell::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (start_ == Start::Waiting)
        QTimer::singleShot(kStartFallbackMs, this, &MainShell::finishStart);
}

void MainShell::finishStart() {
    if (start_ != Start::Waiting) return;
    start_ = Start::Running;
    // A capture named on the command line needs no controller: it opens first, on its page,
    // which then starts once, below.
    if (!pendingCapture_.empty()) openOnItsTab(std::exchange(pendingCapture_, {}));
    workbench_.openController(true);
    trace("controller");
    model_.start();
    start_ = Start::Done;
    setPagesEnabled(true);
    trace("started");
}

void MainShell::setPagesEnabled(bool enabled) {
    for (int i = 0; i < tabs_->count(); ++i) tabs_->widget(i)->setEnabled(enabled);
}

void MainShell::paintNow() {
    if (isVisible()) QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

void MainShell::trace(const char* step) const {
    if (traceStep) traceStep(step);
}

void MainShell::openDroppedOrNamed(const std::string& path) {
    // A capture dropped on the window (or named on the command line, as a file manager does)
    // opens on the Scope tab when it is a scope file, else on the Logic tab.
    if (start_ == Start::Waiting) {
        pendingCapture_ = path;
        return;
    }
    // Opening stops and restarts the page, which must not cut into an exchange.
    nowOrWhenLinkFree([this, path] { openOnItsTab(path); });
}

void MainShell::openOnItsTab(const std::string& path) {
    if (model_.busy()) return;
    std::string ext = extensionOf(path);
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const int mode = ext == "rva" ? kModeScope : kModeLogic;
    if (model_.currentTab() != mode && !model_.selectTab(mode)) return;
    openRecentFile(path);
}

void MainShell::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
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
    // Escape and Enter reach the window from every control that does not use them; neither may
    // end the program or run anything.
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter: event->accept(); return;
        default: break;
    }
    QMainWindow::keyPressEvent(event);
}

MainShell::~MainShell() {
    // The pages go after the model: a tab change while they are torn down must not reach it.
    disconnect(tabs_, nullptr, this, nullptr);
    // The workbench outlives the window: nothing may call back into it afterwards.
    if (workbench_.device) workbench_.device->idle = nullptr;
    workbench_.decoders.appendLog = nullptr;
    workbench_.decoders.redrawLogic = nullptr;
    if (auto* qt = dynamic_cast<QtPlatform*>(&platform_)) {
        qt->setStatusSink(nullptr);
        qt->setWindow(nullptr);
    }
}

void MainShell::buildPanels() {
    auto status = [this](std::string_view text) { model_.setStatus(text); };
    auto indicator = [this](bool on) { model_.setIndicator(on); };
    std::array<Panel*, kModeCount> inner{};
    std::array<QWidget*, kModeCount> widgets{};

    generator_ = new GeneratorPanel(workbench_, platform_);
    generator_->setStatusSink(status);
    generator_->setIndicatorSink(indicator);
    inner[kModeGenerator] = generator_;
    widgets[kModeGenerator] = generator_;

    probe_ = new ProbePanel(workbench_, platform_);
    probe_->setStatusSink(status);
    probe_->setIndicatorSink(indicator);
    inner[kModeProbe] = probe_;
    widgets[kModeProbe] = probe_;

    logic_ = new LogicPanel(workbench_);
    logic_->runCommand = [this](int id) { runMenuCommand(id); };
    logic_->setStatus = status;
    waveform_ = logic_->waveform();
    inner[kModeLogic] = logic_;
    widgets[kModeLogic] = logic_;

    scope_ = new ScopePanel(workbench_, platform_);
    scope_->setStatusSink(status);
    scope_->setIndicatorSink(indicator);
    scope_->bufferDialog = [this] { return runBufferSetupDialog(workbench_, this); };
    inner[kModeScope] = scope_;
    widgets[kModeScope] = scope_;

    emulator_ = new EmulatorPanel(workbench_, platform_);
    emulator_->setStatusSink(status);
    inner[kModeEmulator] = emulator_;
    widgets[kModeEmulator] = emulator_;

    log_ = new LogPanel(workbench_, platform_);
    log_->setStatusSink(status);
    inner[kModeLog] = log_;
    widgets[kModeLog] = log_;

    for (int mode = 0; mode < kModeCount; ++mode) {
        const auto i = static_cast<std::size_t>(mode);
        QWidget* page = widgets[i];
        const QString name = toQString(modeName(mode));
        page->setObjectName(name);
        tabs_->addTab(page, name);
        panels_[i] = std::make_unique<ModePanel>(*inner[i]);
        model_.setPanel(mode, panels_[i].get());
    }
}

void MainShell::captureChanged() {
    workbench_.viewState.clampTo(workbench_.logicBuffer.recordLength());
    logic_->refreshView();
    updateTitle();
}

void MainShell::captureEdited() {
    workbench_.files.logicModified = true;
    captureChanged();
}

void MainShell::captureReplaced() {
    workbench_.viewState.resetForNewRecord();
    logic_->clearDecoded();
    captureChanged();
}

bool MainShell::openLogicFile(const std::function<int()>& open) {
    if (open() != 0) return false;
    // A capture from a file carries no trigger position.
    workbench_.viewState.triggerPos = -1;
    return true;
}

bool MainShell::recorded(const std::function<bool()>& change) {
    return recordChange(workbench_, history_, change);
}

bool MainShell::historyCommandEnabled(int commandId) const {
    if (model_.currentTab() != kModeLogic) return false;
    return commandId == kCmdUndo ? history_.canUndo() : history_.canRedo();
}

void MainShell::updateTitle() {
    // A capture without changes is the one last saved or opened: Undo and Redo that come back to
    // it clear the change mark again.
    if (!workbench_.files.logicModified) history_.markSaved();
    for (const int id : {kCmdUndo, kCmdRedo})
        if (QAction* a = commandAction(id)) a->setEnabled(historyCommandEnabled(id));
    setWindowTitle(toQString(
        documentTitle(workbench_.files.logicDocument, workbench_.files.logicModified)));
}

const std::string& MainShell::logText() const { return log_->document().text(); }
QPlainTextEdit* MainShell::logView() const { return log_->editor(); }

void MainShell::plugHandlers() {
    // Each page plugs in its own commands for its tab; the Logic tab's work on the shell's
    // capture document and its Undo history.
    scope_->registerCommands(handlers_);
    emulator_->registerCommands(handlers_);
    log_->registerCommands(handlers_);
    plugLogicHandlers();
    plugEveryTabHandlers();
    handlers_.autorun = [this] {
        DecoderEnv env = decoderEnv(workbench_);
        autorun(env);
    };
    handlers_.reopenController = [this] { workbench_.openController(true); };
}

void MainShell::onLogic(int commandId, TabCommandHandler handler) {
    handlers_.onTab(kModeLogic, commandId, std::move(handler));
}

void MainShell::plugLogicHandlers() {
    plugLogicFileHandlers();
    plugLogicEditHandlers();
    plugLogicViewHandlers();
}

void MainShell::plugLogicFileHandlers() {
    onLogic(kCmdNew, [this] {
        if (!offerToSaveCapture(workbench_)) return false;
        recorded([this] {
            workbench_.logicBuffer.clearAll();
            workbench_.viewState.triggerPos = -1;
            workbench_.files.logicDocument.clear();
            workbench_.files.logicModified = false;
            return true;
        });
        captureReplaced();
        return true;
    });
    // Open and Import replace the logic capture: a changed one is offered for saving first.
    auto openLogic = [this](int (*open)(Workbench&)) {
        return [this, open] {
            if (!offerToSaveCapture(workbench_)) return false;
            // Undoing an open brings back the samples; the opened file stays the document.
            if (!recorded([this, open] { return openLogicFile([&] { return open(workbench_); }); }))
                return false;
            logic_->refreshLists();
            captureReplaced();
            paintNow();  // before the restart that follows keeps the controller busy
            return true;
        };
    };
    onLogic(kCmdOpen, openLogic([](Workbench& wb) { return openCapture(wb, CaptureKind::Logic); }));
    onLogic(kCmdImport, openLogic(importCapture));
    onLogic(kCmdExport, [this] { return exportCapture(workbench_) == 0; });
    onLogic(kCmdSave, [this] { return saveCurrent(workbench_, CaptureKind::Logic) == 0; });
    onLogic(kCmdSaveAs, [this] { return saveCaptureAs(workbench_, CaptureKind::Logic) == 0; });
    onLogic(kCmdRecord, [this] { return recordLogic(); });
}

bool MainShell::recordLogic() {
    // A recording replaces the capture: a changed one is offered for saving first.
    if (!offerToSaveCapture(workbench_)) return false;
    RecordHooks hooks;
    hooks.showRecordLength = [this](std::uint32_t len) { logic_->showRecordLength(len); };
    hooks.repaint = [this] { waveform_->captureChanged(); };
    int result = kRecordOk;
    recorded([&] {
        workbench_.viewState.resetForNewRecord();
        // The recording runs the decoder itself when Autorun is on.
        result = record(workbench_, hooks);
        return result == kRecordOk;
    });
    if (result == kRecordOk) {
        workbench_.files.logicDocument.clear();
        workbench_.files.logicModified = true;
    }
    captureChanged();
    return result == kRecordOk;
}

void MainShell::plugLogicEditHandlers() {
    // Edits of the logic capture: a changed record is redrawn at once.
    auto edit = [this](int (*op)(Workbench&)) {
        return [this, op] {
            if (!recorded([this, op] { return op(workbench_) == 0; })) return false;
            captureEdited();
            return true;
        };
    };
    onLogic(kCmdCut, edit(cutSelection));
    // Copying leaves the capture as it is.
    onLogic(kCmdCopy, [this] { return copySelection(workbench_) == 0; });
    onLogic(kCmdPaste, edit(pasteAtCursor));
    onLogic(kCmdInvert, edit(invertChannels));
    onLogic(kCmdCrop, edit(cropToSelection));
    onLogic(kCmdFillClock, edit(fillClock));
    onLogic(kCmdFillCounter, edit(fillCounter));
    onLogic(kCmdExpand, edit(expandTime));
    onLogic(kCmdCompress, edit(compressTime));
    onLogic(kCmdResample, [this] {
        if (!recorded([this] { return runResampleDialog(workbench_, this); })) return false;
        logic_->refreshLists();  // the Clock list follows the new rate
        captureEdited();
        return true;
    });
    // The Logic panel is refreshed however the dialog was closed.
    onLogic(kCmdTransposition, [this] {
        if (recorded([this] { return runTranspositionDialog(workbench_, this); }))
            workbench_.files.logicModified = true;
        return true;
    });
    auto fileEdit = [this](int (*op)(Workbench&, const std::string&)) {
        return [this, op] {
            if (!offerToSaveCapture(workbench_)) return false;
            const auto path = platform_.chooseOpenFile("Open", openFilters(CaptureKind::Logic),
                                                       workbench_.files.rememberedDir);
            if (!path || !recorded([&] { return op(workbench_, *path) == 0; })) return false;
            captureEdited();
            return true;
        };
    };
    onLogic(kCmdJoinFile, fileEdit(joinFile));
    onLogic(kCmdAppendFile, fileEdit(appendFile));
    // One step back or forward in the logic capture's history; the rate, channel table and
    // channel map come back with the samples, so the panel's lists follow.
    auto historyStep = [this](bool back) {
        return [this, back] {
            const bool can = back ? history_.canUndo() : history_.canRedo();
            if (!can) return false;
            if (!(back ? undoCapture(workbench_, history_) : redoCapture(workbench_, history_))) {
                platform_.error("Not enough memory to restore the capture.");
                return false;
            }
            logic_->refreshLists();
            captureChanged();
            return true;
        };
    };
    onLogic(kCmdUndo, historyStep(true));
    onLogic(kCmdRedo, historyStep(false));
}

void MainShell::plugLogicViewHandlers() {
    // Zoom commands keep the cursor (or the view's centre) in place.
    auto zoom = [this](std::uint32_t z) {
        return [this, z] {
            logic_->waveform()->zoomTo(z);
            return true;
        };
    };
    // "100%" is two pixels per sample.
    onLogic(kCmdZoomMin, zoom(kMinZoom));
    onLogic(kCmdZoom100, zoom(256));
    onLogic(kCmdZoomMax, zoom(kMaxZoom));
    onLogic(kCmdZoomFit, [this] {
        logic_->waveform()->zoomToFit();
        return true;
    });
    onLogic(kCmdSearch, [this] {
        logic_->openSearch();
        return true;
    });
    onLogic(kCmdViewSelection, [this] {
        logic_->waveform()->zoomToSelection();
        return true;
    });
    onLogic(kCmdPlay, [this] {
        platform_.messageBox("Function not supported, sorry!", kAppCaption, MsgButtons::Ok,
                             MsgIcon::None);
        return false;
    });
    onLogic(kCmdViewOptions, [this] { return runViewOptionsDialog(workbench_, this); });
}

void MainShell::plugEveryTabHandlers() {
    auto& c = handlers_.commands;
    auto dialog = [this](bool (*run)(Workbench&, QWidget*)) {
        return [this, run](int) { return run(workbench_, this); };
    };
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
    c[kCmdPowerOn] = [this](int) {
        return workbench_.device &&
               workbench_.device->setPower(1, workbench_.settings.targetVcc) == 0;
    };
    c[kCmdPowerOff] = [this](int) {
        return workbench_.device &&
               workbench_.device->setPower(0, workbench_.settings.targetVcc) == 0;
    };

    // Decoder.
    c[kCmdSelectType] = dialog(runSelectTypeDialog);
    // The channels chosen so far are used whichever button closed the dialog.
    c[kCmdSetupChannels] = [this](int) {
        runSetupChannelsDialog(workbench_, this);
        return true;
    };
    c[kCmdDecoderConfiguration] = dialog(runDecoderConfigurationDialog);
    c[kCmdRenameChannels] = [this](int) {
        DecoderEnv env = decoderEnv(workbench_);
        renameChannels(env);
        return true;
    };

    // Options and small dialogs.
    c[kCmdChannels] = [this](int) {
        runChannelsDialog(workbench_, this);
        return true;  // the Logic panel is refreshed whatever the result
    };
    c[kCmdBuffer] = dialog(runBufferSetupDialog);
    c[kCmdColors] = dialog(runColorsDialog);
    // Autorun follows the Decoder Options dialog whichever way it closed.
    c[kCmdDecoderOptions] = [this](int) {
        runDecoderOptionsDialog(workbench_, this);
        return true;
    };
    c[kCmdHardware] = dialog(runDeviceSetupDialog);
    c[kCmdAbout] = dialog(runAboutDialog);
    c[kCmdPrintSetup] = [this](int) { return runPrintSetup(); };
    c[kCmdHelp] = [this](int) { return openHelp(); };
}

bool MainShell::runPrintSetup() {
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        platform_.messageBox("No printer is installed.", kAppCaption, MsgButtons::Ok,
                             MsgIcon::Information);
        return false;
    }
    if (!printer_) printer_ = std::make_unique<QPrinter>();
    QPageSetupDialog dialog(printer_.get(), this);
    return dialog.exec() == QDialog::Accepted;
}

bool MainShell::openHelp() {
    // The desktop's viewer is started in the background and reports nothing back, so a missing
    // file must be caught here or the user sees nothing at all.
    // The help file, else the bundled guide; when neither is there, the help file's name.
    const std::string path = helpDocumentPath(workbench_.paths.exeDir);
    if (!QFileInfo(toQString(path)).isFile()) {
        platform_.messageBox(formatText("The help file was not found:\n%s", path.c_str()),
                             kAppCaption, MsgButtons::Ok, MsgIcon::Information);
        return false;
    }
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(toQString(path)))) return true;
    platform_.error(formatText("Cannot open the help file %s", path.c_str()));
    return false;
}

bool MainShell::linkWaiting() const {
    return start_ != Start::Done || (workbench_.device && workbench_.device->waiting());
}

void MainShell::whenLinkFree(std::function<void()> action) {
    if (workbench_.device) ++workbench_.device->heldBack;
    QTimer::singleShot(kLinkRetryMs, this, [this, action = std::move(action)] {
        if (workbench_.device) --workbench_.device->heldBack;
        if (linkWaiting())
            whenLinkFree(action);
        else
            action();
    });
}

void MainShell::nowOrWhenLinkFree(std::function<void()> action) {
    if (linkWaiting())
        whenLinkFree(std::move(action));
    else
        action();
}

DispatchResult MainShell::runMenuCommand(int commandId) {
    // A command chosen while another one runs is refused, as the model does; only input that
    // arrives while no command runs (a scope tick's wait) is put off until the link is free.
    if (model_.busy()) return DispatchResult::Busy;
    if (linkWaiting()) {
        // A key or menu choice made while the controller is waited for runs after the exchange.
        whenLinkFree([this, commandId] { runMenuCommand(commandId); });
        return DispatchResult::Busy;
    }
    const DispatchResult result = model_.dispatch(commandId, handlers_);
    if (model_.closed()) return result;
    // Opening and saving put the file on the recent list the File menu shows; the list is kept
    // on disk at once, so a crash does not lose it.
    const bool fileCommand = commandId == kCmdOpen || commandId == kCmdSave ||
                             commandId == kCmdSaveAs || commandId == kCmdImport;
    if (result == DispatchResult::Done && fileCommand)
        setMenuBar(menuBarForMode(model_.currentTab()));
    workbench_.profile.saveIfChanged();
    updateTitle();
    return result;
}

QString MainShell::statusText() const { return status_->text(); }
bool MainShell::indicatorOn() const { return indicator_->isChecked(); }

bool MainShell::panelActive(int mode) const {
    return mode >= 0 && mode < kModeCount && panels_[static_cast<std::size_t>(mode)]->active();
}

void MainShell::showPanel(int mode, bool visible) {
    if (mode < 0 || mode >= kModeCount || !visible) return;  // the tab widget hides the others
    if (tabs_->currentIndex() != mode) {
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(mode);
    }
    tabs_->widget(mode)->setFocus();
}

void MainShell::setMenuBar(const MenuBar& bar) {
    // A new bar replaces the old one, which Qt deletes.
    auto* menus = new QMenuBar(this);
    const int mode = model_.currentTab();
    std::function<void(QMenu*, const std::vector<MenuItem>&)> fill =
        [&](QMenu* menu, const std::vector<MenuItem>& items) {
            for (const MenuItem& item : items) {
                switch (item.kind) {
                    case MenuItemKind::Separator: menu->addSeparator(); break;
                    case MenuItemKind::Submenu: {
                        QMenu* sub = menu->addMenu(toQString(item.label));
                        sub->setEnabled(item.hasAction);  // a submenu with nothing to choose
                        fill(sub, item.items);
                        break;
                    }
                    case MenuItemKind::RecentFiles: {
                        QMenu* recent = menu->addMenu(toQString(item.label));
                        const auto files = workbench_.profile.recentFiles();
                        // Captures open on the Logic and Scope tabs.
                        recent->setEnabled((mode == kModeLogic || mode == kModeScope) &&
                                           !files.empty());
                        int n = 0;
                        for (const std::string& path : files) {
                            QAction* a = recent->addAction(
                                QStringLiteral("&%1 %2").arg(++n).arg(toQString(path)));
                            connect(a, &QAction::triggered, this, [this, path] {
                                nowOrWhenLinkFree([this, path] { openRecentFile(path); });
                            });
                        }
                        break;
                    }
                    case MenuItemKind::Command: {
                        QAction* a = menu->addAction(toQString(item.label));
                        a->setData(item.id);
                        if (item.hasAction && !item.shortcut.empty())
                            a->setShortcut(QKeySequence(toQString(item.shortcut)));
                        else if (!item.shortcut.empty())
                            a->setText(toQString(menuText(item)));  // shown, not active
                        if (item.id == kCmdRedo && item.hasAction)
                            a->setShortcuts({QKeySequence(toQString(item.shortcut)),
                                             QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
                        // An item the bar shows disabled stays so, whatever its other tabs do.
                        a->setEnabled(item.hasAction && model_.commandEnabled(item.id, handlers_));
                        if (item.id == kCmdUndo || item.id == kCmdRedo)
                            a->setEnabled(item.hasAction && historyCommandEnabled(item.id));
                        const int id = item.id;
                        connect(a, &QAction::triggered, this, [this, id] { runMenuCommand(id); });
                        break;
                    }
                }
            }
        };
    for (const MenuPopup& popup : bar.popups) fill(menus->addMenu(toQString(popup.title)), popup.items);
    QMainWindow::setMenuBar(menus);
}

QAction* MainShell::commandAction(int commandId) const {
    QMenuBar* bar = menuBar();
    if (!bar) return nullptr;
    const QList<QAction*> actions = bar->findChildren<QAction*>();
    for (QAction* a : actions)
        if (a->data().isValid() && a->data().toInt() == commandId) return a;
    return nullptr;
}

void MainShell::setStatusText(std::string_view text) { status_->setText(toQString(text)); }

void MainShell::setIndicator(bool on) { indicator_->setChecked(on); }

void MainShell::onTabChanged(int index) {
    if (switchingTabs_) return;
    if (linkWaiting()) {
        // The tab shows at once; its panel starts once the controller answered. The latest
        // choice wins.
        const bool queued = pendingTab_ >= 0;
        pendingTab_ = index;
        if (!queued)
            whenLinkFree([this] {
                const int tab = pendingTab_;
                pendingTab_ = -1;
                if (tab >= 0) onTabChanged(tab);
            });
        return;
    }
    switchingTabs_ = true;
    if (!model_.selectTab(index)) {
        // Refused (a command is running, or the same tab): the bar shows the model's tab.
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(model_.currentTab());
    }
    switchingTabs_ = false;
}

void MainShell::openRecentFile(const std::string& path) {
    const int mode = model_.currentTab();
    if (model_.busy() || (mode != kModeLogic && mode != kModeScope)) return;
    if (mode == kModeLogic && !offerToSaveCapture(workbench_)) return;
    trace("open");
    // Before the start (a capture named on the command line) the page is not running yet.
    const bool running = model_.initialized();
    if (running) model_.activateCurrent(false);
    if (mode == kModeScope) {
        scope_->openFile(path);
    } else if (recorded([&] {
                   return openLogicFile(
                       [&] { return openCaptureFile(workbench_, CaptureKind::Logic, path); });
               })) {
        logic_->refreshLists();
        captureReplaced();
    }
    // The capture shows before the page's restart keeps the controller busy (powering the
    // target waits until the supply is up).
    paintNow();
    trace("opened");
    if (running) model_.activateCurrent(true);
    setMenuBar(menuBarForMode(model_.currentTab()));  // the list order changed
    workbench_.profile.saveIfChanged();
    updateTitle();
}

WindowGeometry MainShell::currentGeometry() const {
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
    if (linkWaiting()) {
        event->ignore();
        whenLinkFree([this] { close(); });
        return;
    }
    // A changed capture is offered for saving; Cancel (or a save that failed) keeps the window.
    if (!model_.closed() && !offerToSaveCapture(workbench_)) {
        closeReason_ = CloseReason::CloseBox;
        event->ignore();
        return;
    }
    model_.close(closeReason_, currentGeometry());
    closeReason_ = CloseReason::CloseBox;
    event->accept();
}

}  // namespace zf
