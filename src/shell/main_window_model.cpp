/*
 * Describes the main window's menus and routes its commands, and keeps its tab state. kCommands
 * gives each command its text and whether it has an action. buildMenuBars assembles one bar per
 * menu id from it, and menuBar hands the bars out by the ids that menuIdForMode returns. kRoutes
 * tells dispatch, for the current tab, whether a command reaches a handler, warns "wrong tab" or
 * does nothing; whether the panel is stopped before and started after; and what follows.
 * CommandHandlers supplies handlers per tab or shared. MainWindowModel holds the current tab and
 * the initialized, busy and closed flags that gate tab changes, dispatch, closing and device
 * events.
 */
#include "shell/main_window_model.h"

#include <algorithm>
#include <utility>

#include "base/data_dir.h"
#include "base/file_utils.h"
#include "base/path_utils.h"
#include "config/settings.h"

namespace zf {

namespace {

// Indexed by mode. modeName gives an empty view for any index outside 0..kModeCount-1.
constexpr std::string_view kModeNames[kModeCount] = {"Generator", "Probe",    "Logic",
                                                     "Scope",     "Emulator", "Log"};

// With hasAction false the item stays in the menus disabled, and commandHasAction reports false
// for the id whatever handlers exist.
struct CommandDef {
    int id;
    std::string_view text;  // as the menu shows it, shortcut after a tab
    bool hasAction;
};

// Every command of the menus. Items without an action stay in the menus, disabled.
constexpr CommandDef kCommands[] = {
    {kCmdNew, "&New\tCtrl+N", true},
    {kCmdOpen, "&Open...\tCtrl+O", true},
    {kCmdSave, "&Save\tCtrl+S", true},
    {kCmdSaveAs, "Save &As...", true},
    {kCmdJoinFile, "Join file", true},
    {kCmdAppendFile, "Append File", true},
    {kCmdPrintSetup, "P&rint Setup...", true},
    // Ctrl+Q is what desktop users expect for quitting.
    {kCmdExit, "E&xit\tCtrl+Q", true},
    {kCmdCut, "Cu&t\tCtrl+X", true},
    {kCmdCopy, "&Copy\tCtrl+C", true},
    {kCmdPaste, "&Paste\tCtrl+V", true},
    {kCmdChannels, "Channels", true},
    {kCmdTransposition, "Transposition", true},
    {kCmdCrop, "Crop", true},
    {kCmdFillClock, "Clock", true},
    {kCmdFillCounter, "Counter", true},
    {kCmdInvert, "Invert", true},
    {kCmdExpand, "Expand", true},
    {kCmdCompress, "Compress", true},
    {kCmdResample, "Resample", true},
    {kCmdZoomMin, "Min", true},
    {kCmdZoom100, "100%", true},
    {kCmdZoomMax, "Max", true},
    {kCmdZoomFit, "Fit\tCtrl+0", true},
    // Record goes to the panel's own Record button so F5 works like F6..F8.
    {kCmdRecord, "Record\tF5", true},
    {kCmdPlay, "Play\tF6", true},
    {kCmdPowerOn, "Power On", true},
    {kCmdPowerOff, "Power Off", true},
    {kCmdRun, "Run\tF7", true},
    {kCmdRunFromPoint, "Run from point\tF8", true},
    {kCmdSelectType, "Select Type", true},
    {kCmdSetupChannels, "Setup Channels", true},
    {kCmdRenameChannels, "Rename Channels", true},
    {kCmdDecoderConfiguration, "Configuration", true},
    {kCmdBuffer, "&Buffer", true},
    {kCmdDecoderOptions, "Decoder", true},
    {kCmdHardware, "Hardware", true},
    {kCmdViewOptions, "View", true},
    {kCmdColors, "Colors", true},
    {kCmdHelp, "&Help", true},
    {kCmdAbout, "&About ...", true},
    {kCmdEmulatorConfigure, "Configure", true},
    // Redo also answers Ctrl+Shift+Z, which the window adds as a second shortcut.
    {kCmdUndo, "&Undo\tCtrl+Z", true},
    {kCmdRedo, "&Redo\tCtrl+Y", true},
    {kCmdInsert, "Insert", false},
    {kCmdFill0, "0", false},
    {kCmdFill1, "1", false},
    {kCmdRemarks, "Remarks", false},
    {kCmdSearch, "Search", true},
    {kCmdSynchronizer, "Synchronizer", false},
    {kCmdViewSelection, "View Selection", true},
    {kCmdScope, "Scope", false},
    {kCmdRecorder, "Recorder", false},
    {kCmdGeneratorOptions, "Generator", false},
    {kCmdDescription, "&Description", false},
    {kCmdExport, "Export", true},
    {kCmdImport, "Import", true},
    {kCmdPrint, "&Print...\tCtrl+P", false},
    {kCmdPrintPreview, "Print Pre&view", false},
    {kCmdRecentFile, "Recent File", false},
    {kCmdToolbar, "&Toolbar", false},
    {kCmdStatusBar, "&Status Bar", false},
    {kCmdModeBar, "Mode Bar", false},
    {kCmdCursorBar, "Cursor Bar", false},
    {kCmdViewDecoder, "Decoder", false},
    {kCmdEmulatorVcc, "Vcc", false},
    {kCmdEmulatorVidPid, "VID/PID", false},
};

// Linear search in which the first entry with the id wins; an id not in the table gives null.
const CommandDef* findCommand(int id) {
    for (const CommandDef& c : kCommands)
        if (c.id == id) return &c;
    return nullptr;
}

// "&New\tCtrl+N" splits into label "&New" and shortcut "Ctrl+N". Text without a tab becomes the
// whole label, with an empty shortcut.
MenuItem itemWithText(int id, std::string_view text, bool hasAction) {
    MenuItem m;
    m.kind = MenuItemKind::Command;
    m.id = id;
    const std::size_t tab = text.find('\t');
    m.label = text.substr(0, tab);
    if (tab != std::string_view::npos) m.shortcut = text.substr(tab + 1);
    m.hasAction = hasAction;
    return m;
}

// An id missing from kCommands yields a "?" item with no action. The recent-file command gets the
// RecentFiles kind instead of Command.
MenuItem cmd(int id) {
    const CommandDef* c = findCommand(id);
    if (!c) return itemWithText(id, "?", false);  // cannot happen: the tables below are ours
    MenuItem m = itemWithText(id, c->text, c->hasAction);
    if (id == kCmdRecentFile) m.kind = MenuItemKind::RecentFiles;
    return m;
}

MenuItem sep() {
    MenuItem m;
    m.kind = MenuItemKind::Separator;
    return m;
}

// A submenu has an action when any item in it has one. The Logic Fill submenu does, through Clock
// and Counter. The Scope one has all four items without action, so it ends up without one as a
// whole.
MenuItem sub(std::string_view label, std::vector<MenuItem> items) {
    MenuItem m;
    m.kind = MenuItemKind::Submenu;
    m.label = label;
    m.items = std::move(items);
    for (const MenuItem& i : m.items) m.hasAction = m.hasAction || i.hasAction;
    return m;
}

MenuPopup helpPopup() { return {"&Help", {cmd(kCmdHelp), sep(), cmd(kCmdAbout)}}; }

MenuPopup shortFilePopup() {
    return {"&File",
            {cmd(kCmdNew), cmd(kCmdOpen), cmd(kCmdSave), cmd(kCmdSaveAs), sep(), cmd(kCmdExit)}};
}

MenuPopup captureFilePopup() {
    return {"&File",
            {cmd(kCmdNew), cmd(kCmdOpen), cmd(kCmdSave), cmd(kCmdSaveAs), sep(), cmd(kCmdJoinFile),
             cmd(kCmdAppendFile), cmd(kCmdImport), cmd(kCmdExport), sep(), cmd(kCmdDescription),
             sep(), cmd(kCmdPrintSetup), cmd(kCmdPrintPreview), cmd(kCmdPrint), sep(),
             cmd(kCmdRecentFile), sep(), cmd(kCmdExit)}};
}

// An item of a bar whose mode has nothing for it to do.
MenuItem inactive(MenuItem m) {
    // Only this copy's flag changes. The kCommands entry, and so commandHasAction for the id, stay
    // as they were.
    m.hasAction = false;
    return m;
}

MenuItem fillSubmenu() {
    return sub("Fill", {cmd(kCmdFill0), cmd(kCmdFill1), cmd(kCmdFillClock), cmd(kCmdFillCounter)});
}

// The fills set logic channels; the scope trace has none, so the Scope bar shows them disabled.
MenuItem scopeFillSubmenu() {
    return sub("Fill", {cmd(kCmdFill0), cmd(kCmdFill1), inactive(cmd(kCmdFillClock)),
                        inactive(cmd(kCmdFillCounter))});
}

MenuItem zoomSubmenu() {
    return sub("&Zoom", {cmd(kCmdZoomMin), cmd(kCmdZoom100), cmd(kCmdZoomMax), cmd(kCmdZoomFit)});
}

// The first bar, kMenuNone with no popups, is what menuBar falls back to for an unknown id. Every
// cmd() call makes a fresh item, so relabelling one bar's item touches no other bar.
std::vector<MenuBar> buildMenuBars() {
    std::vector<MenuBar> bars;
    bars.push_back({kMenuNone, {}});
    bars.push_back({227,
                    {shortFilePopup(),
                     {"Tools", {cmd(kCmdPowerOn), cmd(kCmdPowerOff)}},
                     {"Options", {cmd(kCmdHardware)}},
                     helpPopup()}});
    bars.push_back(
        {228,
         {captureFilePopup(),
          {"&Edit",
           {cmd(kCmdUndo), cmd(kCmdRedo), sep(), cmd(kCmdCut), cmd(kCmdCopy), cmd(kCmdPaste),
            cmd(kCmdInsert), sep(), cmd(kCmdChannels), cmd(kCmdCrop), fillSubmenu(),
            cmd(kCmdInvert), cmd(kCmdExpand), cmd(kCmdCompress), cmd(kCmdTransposition),
            cmd(kCmdResample), cmd(kCmdRemarks), cmd(kCmdSearch), cmd(kCmdSynchronizer)}},
          {"&View", {zoomSubmenu(), cmd(kCmdViewSelection)}},
          {"Tools", {cmd(kCmdRecord), cmd(kCmdPlay), sep(), cmd(kCmdPowerOn), cmd(kCmdPowerOff)}},
          {"Decoder",
           {cmd(kCmdRun), cmd(kCmdRunFromPoint), sep(), cmd(kCmdSelectType), cmd(kCmdSetupChannels),
            cmd(kCmdRenameChannels), cmd(kCmdDecoderConfiguration), sep()}},
          {"Options",
           {cmd(kCmdBuffer), cmd(kCmdRecorder), cmd(kCmdGeneratorOptions), cmd(kCmdDecoderOptions),
            sep(), cmd(kCmdHardware), cmd(kCmdViewOptions), cmd(kCmdColors)}},
          helpPopup()}});
    // Scope's Record keeps kCmdRecord's id and its F5 shortcut; only the label differs.
    MenuItem singleRecord = cmd(kCmdRecord);
    singleRecord.label = "Single Record";
    bars.push_back({229,
                    {captureFilePopup(),
                     {"&Edit",
                      {cmd(kCmdUndo), sep(), cmd(kCmdCut), cmd(kCmdCopy), cmd(kCmdPaste),
                       cmd(kCmdInsert), sep(), cmd(kCmdCrop), scopeFillSubmenu(), cmd(kCmdInvert),
                       cmd(kCmdExpand), cmd(kCmdResample)}},
                     {"&View",
                      {cmd(kCmdToolbar), cmd(kCmdStatusBar), cmd(kCmdModeBar), cmd(kCmdCursorBar),
                       cmd(kCmdViewDecoder), sep(), zoomSubmenu(), cmd(kCmdViewSelection)}},
                     {"Tools",
                      {cmd(kCmdScope), singleRecord, cmd(kCmdPlay), sep(), cmd(kCmdPowerOn),
                       cmd(kCmdPowerOff)}},
                     {"Options",
                      {cmd(kCmdBuffer), cmd(kCmdRecorder), cmd(kCmdGeneratorOptions), sep(),
                       cmd(kCmdHardware), cmd(kCmdViewOptions), cmd(kCmdColors)}},
                     helpPopup()}});
    bars.push_back(
        {231,
         {shortFilePopup(),
          {"Emulator", {cmd(kCmdEmulatorConfigure), cmd(kCmdEmulatorVcc), cmd(kCmdEmulatorVidPid)}},
          {"Options", {cmd(kCmdHardware)}},
          helpPopup()}});
    bars.push_back(
        {232,
         {{"&File",
           {cmd(kCmdNew), cmd(kCmdOpen), cmd(kCmdSave), cmd(kCmdSaveAs), sep(),
            cmd(kCmdDescription), sep(), cmd(kCmdPrintSetup), cmd(kCmdPrintPreview), cmd(kCmdPrint),
            sep(), cmd(kCmdRecentFile), sep(), cmd(kCmdExit)}},
          {"&Edit",
           {cmd(kCmdUndo), sep(), cmd(kCmdCut), cmd(kCmdCopy), cmd(kCmdPaste), cmd(kCmdInsert),
            sep()}},
          {"&View",
           {cmd(kCmdToolbar), cmd(kCmdStatusBar), cmd(kCmdModeBar), cmd(kCmdCursorBar), sep()}},
          {"Tools", {cmd(kCmdPowerOn), cmd(kCmdPowerOff)}},
          {"Options", {cmd(kCmdHardware), cmd(kCmdViewOptions), cmd(kCmdColors)}},
          helpPopup()}});
    return bars;
}

// Where each command goes on each tab. A tab's own row comes before the row for every tab; a
// command of the menus with no row has no effect there.
constexpr int kAllTabs = -1;
// tab is a mode or kAllTabs. After the target, a route holds whether dispatch stops the panel
// first, whether it starts it again afterwards, and the follow-up. For example, the Logic file
// rows {CaptureFile, true, true} stop and restart the panel.
struct RouteRow {
    int tab;
    int command;
    CommandRoute route;
};

using T = CommandTarget;
using F = FollowUp;

// Logic with kCmdOpen finds its own row. Probe with kCmdOpen falls to the all-tabs row and answers
// "wrong tab". Logic with kCmdViewOptions takes its Dialog row ahead of the all-tabs WrongTab row.
constexpr RouteRow kRoutes[] = {
    // On every tab that has no row of its own for the command.
    {kAllTabs, kCmdNew, {T::WrongTab}},
    {kAllTabs, kCmdOpen, {T::WrongTab}},
    {kAllTabs, kCmdSave, {T::WrongTab}},
    {kAllTabs, kCmdSaveAs, {T::WrongTab}},
    {kAllTabs, kCmdPrintSetup, {T::Dialog}},
    {kAllTabs, kCmdAbout, {T::Dialog, true, true}},
    {kAllTabs, kCmdExit, {T::Close}},
    {kAllTabs, kCmdJoinFile, {T::WrongTab}},
    {kAllTabs, kCmdAppendFile, {T::WrongTab}},
    {kAllTabs, kCmdImport, {T::WrongTab}},
    {kAllTabs, kCmdExport, {T::WrongTab}},
    {kAllTabs, kCmdChannels, {T::Dialog, false, false, F::RefreshLogic}},
    {kAllTabs, kCmdTransposition, {T::Edit, false, false, F::RefreshLogic}},
    {kAllTabs, kCmdPowerOn, {T::Device}},
    {kAllTabs, kCmdPowerOff, {T::Device}},
    {kAllTabs, kCmdRun, {T::Decoder}},
    {kAllTabs, kCmdRunFromPoint, {T::Decoder}},
    {kAllTabs, kCmdSelectType, {T::Decoder, false, false, F::Autorun}},
    {kAllTabs, kCmdSetupChannels, {T::Dialog, false, false, F::Autorun}},
    {kAllTabs, kCmdRenameChannels, {T::Decoder, false, false, F::RefreshLogic}},
    {kAllTabs, kCmdDecoderConfiguration, {T::Decoder, false, false, F::Autorun}},
    {kAllTabs, kCmdBuffer, {T::Dialog, true, true, F::RefreshLogic}},
    {kAllTabs, kCmdDecoderOptions, {T::Dialog, false, false, F::Autorun}},
    {kAllTabs, kCmdHardware, {T::Dialog, true, true, F::ReopenController}},
    {kAllTabs, kCmdViewOptions, {T::WrongTab}},
    {kAllTabs, kCmdColors, {T::Dialog, true, true, F::RefreshCurrent}},
    {kAllTabs, kCmdHelp, {T::Shell}},
    // Logic: the capture's files and edits; the file commands stop the panel and start it again.
    {kModeLogic, kCmdNew, {T::Panel}},
    {kModeLogic, kCmdOpen, {T::CaptureFile, true, true}},
    {kModeLogic, kCmdSave, {T::CaptureFile, true, true}},
    {kModeLogic, kCmdSaveAs, {T::CaptureFile, true, true}},
    {kModeLogic, kCmdCut, {T::Edit, true, false}},
    {kModeLogic, kCmdCopy, {T::Edit, true, false}},
    {kModeLogic, kCmdPaste, {T::Edit, true, false}},
    {kModeLogic, kCmdUndo, {T::Edit}},
    {kModeLogic, kCmdRedo, {T::Edit}},
    {kModeLogic, kCmdJoinFile, {T::Edit, true, true}},
    {kModeLogic, kCmdAppendFile, {T::Edit, true, true}},
    {kModeLogic, kCmdImport, {T::CaptureFile, true, true}},
    {kModeLogic, kCmdExport, {T::CaptureFile, true, true}},
    {kModeLogic, kCmdCrop, {T::Edit, true, false}},
    {kModeLogic, kCmdFillClock, {T::Edit, true, false}},
    {kModeLogic, kCmdFillCounter, {T::Edit}},
    {kModeLogic, kCmdInvert, {T::Edit, true, false}},
    {kModeLogic, kCmdExpand, {T::Edit, true, false}},
    {kModeLogic, kCmdCompress, {T::Edit, true, false}},
    {kModeLogic, kCmdResample, {T::Edit, true, false}},
    {kModeLogic, kCmdZoomMin, {T::Panel}},
    {kModeLogic, kCmdZoom100, {T::Panel}},
    {kModeLogic, kCmdZoomMax, {T::Panel}},
    {kModeLogic, kCmdViewSelection, {T::Panel}},
    {kModeLogic, kCmdSearch, {T::Panel}},
    {kModeLogic, kCmdZoomFit, {T::Panel}},
    {kModeLogic, kCmdRecord, {T::Panel}},
    {kModeLogic, kCmdPlay, {T::Panel}},
    {kModeLogic, kCmdViewOptions, {T::Dialog, true, true, F::RefreshLogic}},
    // Scope: the panel works on its own trace (the hidden logic capture is never changed from
    // here) and restarts itself after its file commands; the fills have no logic channels to set.
    {kModeScope, kCmdNew, {T::Panel}},
    {kModeScope, kCmdOpen, {T::Panel, true, false}},
    {kModeScope, kCmdSave, {T::Panel, true, false}},
    {kModeScope, kCmdSaveAs, {T::Panel, true, false}},
    {kModeScope, kCmdCut, {T::Panel, true, false}},
    {kModeScope, kCmdCopy, {T::Panel, true, false}},
    {kModeScope, kCmdPaste, {T::Panel, true, false}},
    {kModeScope, kCmdCrop, {T::Panel, true, false}},
    {kModeScope, kCmdInvert, {T::Panel, true, false}},
    {kModeScope, kCmdResample, {T::Panel, true, false}},
    {kModeScope, kCmdRecord, {T::Panel}},
    {kModeScope, kCmdViewOptions, {T::None}},
    // Emulator.
    {kModeEmulator, kCmdOpen, {T::Panel, true, true}},
    {kModeEmulator, kCmdSave, {T::Panel, true, true}},
    {kModeEmulator, kCmdSaveAs, {T::Panel, true, true}},
    {kModeEmulator, kCmdEmulatorConfigure, {T::Panel}},
    // Log.
    {kModeLog, kCmdNew, {T::None}},
    {kModeLog, kCmdOpen, {T::Panel, true, true}},
    {kModeLog, kCmdSave, {T::None}},
    {kModeLog, kCmdSaveAs, {T::Panel, true, true}},
    {kModeLog, kCmdViewOptions, {T::None}},
};

// One pass over kRoutes: a row for this tab returns at once, while an all-tabs row is remembered
// until the end. With neither, a command listed in kCommands gives None and any other id gives
// Unknown. For example, kCmdCut on the Generator tab has no row and gives None.
CommandRoute routeFor(int mode, int id) {
    const RouteRow* everyTab = nullptr;
    for (const RouteRow& r : kRoutes) {
        if (r.command != id) continue;
        if (r.tab == mode) return r.route;
        if (r.tab == kAllTabs) everyTab = &r;
    }
    if (everyTab) return everyTab->route;
    return findCommand(id) ? CommandRoute{T::None} : CommandRoute{T::Unknown};
}

}  // namespace

std::string_view modeName(int mode) {
    return mode >= 0 && mode < kModeCount ? kModeNames[mode] : std::string_view{};
}

// Out-of-range modes go to the nearest end: -3 gives 0, and kModeCount or more gives kModeCount -
// 1.
int clampMode(int mode) {
    if (mode < 0) return 0;
    return mode >= kModeCount ? kModeCount - 1 : mode;
}

int menuIdForMode(int mode) {
    // Generator and Probe share one bar. Any other value gets kMenuNone, the empty bar.
    switch (mode) {
        case kModeGenerator:
        case kModeProbe: return 227;
        case kModeLogic: return 228;
        case kModeScope: return 229;
        case kModeEmulator: return 231;
        case kModeLog: return 232;
        default: return kMenuNone;
    }
}

const MenuBar& menuBar(int menuId) {
    // Built once on first call and kept for the rest of the process, so the returned reference
    // stays valid. An unknown id gets the first, empty bar.
    static const std::vector<MenuBar> bars = buildMenuBars();
    for (const MenuBar& b : bars)
        if (b.id == menuId) return b;
    return bars.front();
}

// Undoes itemWithText's split: a tab and the shortcut are appended only when there is a shortcut.
std::string menuText(const MenuItem& item) {
    std::string s(item.label);
    if (!item.shortcut.empty()) {
        s.push_back('\t');
        s.append(item.shortcut);
    }
    return s;
}

CommandRoute routeCommand(int mode, int commandId) { return routeFor(mode, commandId); }

bool commandHasAction(int commandId) {
    // False for an id missing from kCommands and for listed items without an action, whatever
    // handlers are registered.
    const CommandDef* def = findCommand(commandId);
    return def && def->hasAction;
}

// Only joins the name to dataDir; whether the file exists is not checked.
std::string helpFilePath(std::string_view dataDir) { return joinPath(dataDir, "help_ru.chm"); }

std::string helpDocumentPath(const std::string& dataDir) {
    // Prefers the .chm, then help/index.html as findDataFile locates it. When neither exists the
    // .chm path is returned anyway, so the result may name a missing file.
    std::string chm = helpFilePath(dataDir);
    if (fileExists(chm)) return chm;
    if (auto guide = findDataFile(dataDir, "help/index.html")) return *guide;
    return chm;
}

// ---- CommandHandlers ---------------------------------------------------------------------------

void CommandHandlers::onTab(int tab, int commandId, TabCommandHandler handler) {
    // A later registration for the same tab and command replaces the earlier one.
    tabCommands[{tab, commandId}] = std::move(handler);
}

// A non-empty handler for this exact tab wins. Otherwise the shared handler is wrapped so that,
// called with no arguments, it receives this tab. An empty result means no handler, and dispatch
// then answers NoEffect.
TabCommandHandler CommandHandlers::find(int tab, int commandId) const {
    const auto own = tabCommands.find({tab, commandId});
    if (own != tabCommands.end() && own->second) return own->second;
    const auto shared = commands.find(commandId);
    if (shared == commands.end() || !shared->second) return {};
    return [handler = shared->second, tab] { return handler(tab); };
}

bool CommandHandlers::handledAnywhere(int commandId) const {
    // True when a non-empty shared handler exists or any tab has one for the id; empty functions
    // registered for it do not count.
    const auto shared = commands.find(commandId);
    if (shared != commands.end() && shared->second) return true;
    return std::any_of(tabCommands.begin(), tabCommands.end(), [commandId](const auto& entry) {
        return entry.first.second == commandId && static_cast<bool>(entry.second);
    });
}

// ---- MainWindowModel ---------------------------------------------------------------------------

MainWindowModel::MainWindowModel(SettingsRecord& settings, Platform& platform, MainWindowView& view)
    : settings_(settings), platform_(platform), view_(view) {}

void MainWindowModel::setPanel(int mode, Panel* panel) {
    // Modes outside 0..kModeCount-1 are ignored, and panelAt answers null for them.
    if (mode >= 0 && mode < kModeCount) panels_[static_cast<std::size_t>(mode)] = panel;
}

Panel* MainWindowModel::panelAt(int tab) const {
    return tab >= 0 && tab < kModeCount ? panels_[static_cast<std::size_t>(tab)] : nullptr;
}

void MainWindowModel::wrongTab() {
    // Shows kWrongTabText under kAppCaption with an OK button and no icon.
    platform_.messageBox(kWrongTabText, kAppCaption, MsgButtons::Ok, MsgIcon::None);
}

void MainWindowModel::initialize() {
    // prepare shows the page and bar without running a panel; start then activates it. Calling
    // them apart keeps the panel idle in between.
    prepare();
    start();
}

void MainWindowModel::prepare() {
    // Store the limited mode back: otherwise the Log tab would open with the empty bar.
    currentTab_ = clampMode(settings_.activeMode);
    settings_.activeMode = static_cast<std::uint8_t>(currentTab_);
    // Exactly the current page is shown, and the rest are hidden.
    for (int m = 0; m < kModeCount; ++m) view_.showPanel(m, m == currentTab_);
    view_.setMenuBar(menuBarForMode(currentTab_));
}

void MainWindowModel::start() {
    // Activates the current panel once. After close, or on a second call, it does nothing.
    if (initialized_ || closed_) return;
    activateCurrent(true);
    initialized_ = true;
}

bool MainWindowModel::selectTab(int index) {
    // Refused outside the range, for the tab already shown, after close and while a command runs.
    // A false result means nothing changed.
    if (index < 0 || index >= kModeCount || index == currentTab_ || closed_ || busy_) return false;
    // Before the start no panel runs: the page changes and start() activates the new one.
    if (initialized_) activateCurrent(false);
    // The old panel stops before its page is hidden, and the new page and bar are set before the
    // new panel starts. activeMode stores the tab in the settings.
    view_.showPanel(currentTab_, false);
    currentTab_ = index;
    settings_.activeMode = static_cast<std::uint8_t>(index);
    view_.showPanel(currentTab_, true);
    view_.setMenuBar(menuBarForMode(currentTab_));
    if (initialized_) activateCurrent(true);
    return true;
}

void MainWindowModel::activateCurrent(bool on) {
    if (currentTab_ < 0 || currentTab_ >= kModeCount) {
        wrongTab();
        return;
    }
    // A tab without a registered panel is skipped silently.
    if (Panel* p = panelAt(currentTab_)) p->activate(on);
}

void MainWindowModel::refreshCurrent() {
    if (currentTab_ < 0 || currentTab_ >= kModeCount) {
        wrongTab();
        return;
    }
    // Only the Logic and Scope panels refresh; on other tabs this does nothing.
    if (currentTab_ == kModeLogic || currentTab_ == kModeScope)
        if (Panel* p = panelAt(currentTab_)) p->refresh();
}

void MainWindowModel::refreshLogic() {
    // Refreshes the Logic panel whatever tab is shown, for example after the Channels dialog,
    // whose all-tabs route asks for RefreshLogic.
    if (Panel* p = panelAt(kModeLogic)) p->refresh();
}

DispatchResult MainWindowModel::dispatch(int commandId, const CommandHandlers& handlers) {
    // While a handler runs, busy_ turns away any further command, and selectTab refuses too.
    if (busy_) return DispatchResult::Busy;
    const CommandRoute route = routeCommand(currentTab_, commandId);
    switch (route.target) {
        // Unknown, None and WrongTab return before any handler is looked up or any panel is
        // stopped.
        case CommandTarget::Unknown: return DispatchResult::Unknown;
        case CommandTarget::None: return DispatchResult::NoEffect;
        case CommandTarget::WrongTab: wrongTab(); return DispatchResult::WrongTab;
        default: break;
    }
    // The handler may close the window; then the panel it stopped stays stopped.
    const int tab = currentTab_;
    const TabCommandHandler handler = handlers.find(tab, commandId);
    // With no handler the panel keeps running and nothing else happens.
    if (!handler) return DispatchResult::NoEffect;
    // The follow-up below runs only when the handler returns true. Autorun and ReopenController
    // are skipped when their hook is empty.
    if (route.stopFirst) activateCurrent(false);
    busy_ = true;
    const bool ok = handler();
    busy_ = false;
    if (ok) {
        switch (route.followUp) {
            case FollowUp::None: break;
            case FollowUp::RefreshLogic: refreshLogic(); break;
            case FollowUp::RefreshCurrent: refreshCurrent(); break;
            case FollowUp::Autorun:
                if (handlers.autorun) handlers.autorun();
                break;
            case FollowUp::ReopenController:
                if (handlers.reopenController) handlers.reopenController();
                break;
        }
    }
    // The restart runs whether or not the handler succeeded, but not after close or when the shown
    // tab differs from the one the command started on. Scope's Open {Panel, true, false} is
    // stopped here and never restarted by dispatch.
    if (route.restartAfter && !closed_ && currentTab_ == tab) activateCurrent(true);
    return DispatchResult::Done;
}

MainWindowLayout layoutMainWindow(int cx, int cy) {
    // Each size subtracts a margin and stops at 0. For a 640x480 client: tabs {2, 6, 636, 436},
    // panel {5, 27, 628, 400}, status {23, 456, 614, 20}, indicator {4, 458, 16, 16]. A client at
    // or below a margin gets 0 rather than a negative value.
    auto size = [](int v, int less) { return v > less ? v - less : 0; };
    MainWindowLayout l;
    l.tabs = {2, 6, size(cx, 4), size(cy, 44)};
    l.panel = {5, 27, size(cx, 12), size(cy, 80)};
    l.status = {23, cy > 24 ? cy - 24 : 0, size(cx, 26), 20};
    l.indicator = {4, cy > 22 ? cy - 22 : 0, 16, 16};
    return l;
}

bool MainWindowModel::commandEnabled(int commandId, const CommandHandlers& handlers) const {
    // A command some other tab handles stays enabled here: choosing it tells the user
    // "Wrong tab!" where that is its route.
    return commandHasAction(commandId) && handlers.handledAnywhere(commandId);
}

bool MainWindowModel::close(CloseReason reason, const WindowGeometry& geometry) {
    if (closed_) return true;
    // Escape closes without storing the window placement; any other reason stores it from
    // geometry. A second close returns true and does nothing.
    if (reason != CloseReason::Escape) settings_.windowPlacement = placementFromGeometry(geometry);
    if (initialized_) activateCurrent(false);  // a window closed before its start stops nothing
    closed_ = true;
    return true;
}

void MainWindowModel::deviceChanged(int eventCode, const DeviceChangeHooks& hooks) {
    // Ignored before start, after close, and for any event but kDeviceNodesChanged. Without a
    // checkDeviceChange hook nothing happens.
    if (!initialized_ || closed_ || eventCode != kDeviceNodesChanged) return;
    if (!hooks.checkDeviceChange) return;
    const int change = hooks.checkDeviceChange();
    // -1 means the port closed: the status says so and the current panel stops. Zero and other
    // negative values change nothing.
    if (change == -1) {
        setStatus("Close Port");
        activateCurrent(false);
        return;
    }
    if (change <= 0) return;
    setStatus("Found new Port");
    // A new port is reopened only when both hooks exist and linkClosed answers true. A successful
    // reopen restarts the panel only on the Probe tab, so a panel stopped by an earlier -1 on
    // another tab stays stopped.
    if (!hooks.linkClosed || !hooks.linkClosed() || !hooks.reopen) return;
    if (hooks.reopen() == 0 && currentTab_ == kModeProbe) activateCurrent(true);
}

void MainWindowModel::setStatus(std::string_view text) {
    // The text is copied into status_, and the view is handed that stored string.
    status_.assign(text);
    view_.setStatusText(status_);
}

void MainWindowModel::setIndicator(bool on) {
    // Stores the state, then forwards it to the view, as setStatus does.
    indicator_ = on;
    view_.setIndicator(on);
}

}  // namespace zf
