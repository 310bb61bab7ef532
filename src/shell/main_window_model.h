#pragma once
// The main window without its widgets: the six modes, each mode's menu bar as data, where every
// menu command goes in each mode, the tab-change and closing protocol, the status text and the
// activity indicator. The GUI renders the tables, forwards tab changes, commands and device
// notices here and plugs in the handlers; tests drive the same code with recording stand-ins.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/mode.h"
#include "platform/platform.h"
#include "shell/window_placement.h"

namespace zf {

struct SettingsRecord;

// ---- Modes -------------------------------------------------------------------------------------

// "Generator", "Probe", "Logic", "Scope", "Emulator", "Log"; "" for any other value.
std::string_view modeName(int mode);
// A stored mode above the last one is taken as the last (Log).
int clampMode(int mode);

// Menu bar ids per mode: 227 Generator and Probe, 228 Logic, 229 Scope, 231 Emulator, 232 Log;
// 128 (the window's own, empty bar) for any other value.
inline constexpr int kMenuNone = 128;
int menuIdForMode(int mode);

// ---- Command ids -------------------------------------------------------------------------------

enum CommandId : int {
    kCmdNew = 57600,
    kCmdOpen = 57601,
    kCmdSave = 57603,
    kCmdSaveAs = 57604,
    kCmdPrintSetup = 57606,
    kCmdPrint = 57607,
    kCmdPrintPreview = 57609,
    kCmdRecentFile = 57616,
    kCmdCut = 57635,
    kCmdCopy = 57634,
    kCmdPaste = 57637,
    kCmdUndo = 57643,
    kCmdRedo = 57644,
    kCmdAbout = 57664,
    kCmdExit = 57665,
    kCmdToolbar = 59392,
    kCmdStatusBar = 59393,
    kCmdJoinFile = 32845,
    kCmdAppendFile = 32847,
    kCmdImport = 32828,
    kCmdExport = 32827,
    kCmdDescription = 32794,
    kCmdInsert = 34005,
    kCmdChannels = 34006,
    kCmdCrop = 32854,
    kCmdFill0 = 32786,
    kCmdFill1 = 32787,
    kCmdFillClock = 32788,
    kCmdFillCounter = 32790,
    kCmdInvert = 32789,
    kCmdExpand = 32791,
    kCmdCompress = 32792,
    kCmdTransposition = 34025,
    kCmdResample = 32840,
    kCmdRemarks = 34002,
    kCmdSearch = 34003,
    kCmdSynchronizer = 34007,
    kCmdZoomMin = 32848,
    kCmdZoom100 = 32850,
    kCmdZoomMax = 32849,
    kCmdViewSelection = 32842,
    kCmdZoomFit = 34030,
    kCmdModeBar = 32805,
    kCmdCursorBar = 32806,
    kCmdViewDecoder = 32795,
    kCmdScope = 34015,
    kCmdRecord = 32771,
    kCmdPlay = 32772,
    kCmdPowerOn = 34012,
    kCmdPowerOff = 34016,
    kCmdRun = 32793,
    kCmdRunFromPoint = 32852,
    kCmdSelectType = 32797,
    kCmdSetupChannels = 32832,
    kCmdRenameChannels = 32800,
    kCmdDecoderConfiguration = 32843,
    kCmdBuffer = 32781,
    kCmdRecorder = 32830,
    kCmdGeneratorOptions = 32835,
    kCmdDecoderOptions = 32804,
    kCmdHardware = 32784,
    kCmdViewOptions = 32807,
    kCmdColors = 32808,
    kCmdHelp = 32809,
    kCmdEmulatorConfigure = 1105,
    kCmdEmulatorVcc = 34022,
    kCmdEmulatorVidPid = 34023,
};

// ---- Menu tables -------------------------------------------------------------------------------

enum class MenuItemKind { Command, Separator, Submenu, RecentFiles };

struct MenuItem {
    MenuItemKind kind = MenuItemKind::Command;
    int id = 0;                   // command id; 0 for separators and submenus
    std::string_view label;       // with '&' mnemonics, without the shortcut
    std::string_view shortcut;    // "Ctrl+N", "F7" or ""; written as the GUI's key sequence text
    bool hasAction = false;       // false: shown disabled, choosing it does nothing
    std::vector<MenuItem> items;  // a submenu's items
};

struct MenuPopup {
    std::string_view title;  // "&File", "Tools", ...
    std::vector<MenuItem> items;
};

struct MenuBar {
    int id = kMenuNone;
    std::vector<MenuPopup> popups;
};

// The bar of a menu id (227, 228, 229, 231, 232); any other id gives the empty bar 128.
const MenuBar& menuBar(int menuId);
// The bar a mode shows.
inline const MenuBar& menuBarForMode(int mode) { return menuBar(menuIdForMode(mode)); }

// The label as a menu shows it: "&New\tCtrl+N".
std::string menuText(const MenuItem& item);

// ---- Command routing ---------------------------------------------------------------------------

// Where a command goes.
enum class CommandTarget {
    Unknown,   // not a command of this window
    None,      // no effect on this tab (or no action at all)
    WrongTab,  // the command does not apply to this tab: "Wrong tab!"
    Panel,     // the active panel's own operation
    CaptureFile,
    Edit,  // an edit of the logic capture
    Decoder,
    Dialog,
    Device,  // target power
    Shell,   // open the help file with the desktop's viewer
    Close,   // close the main window (Exit)
};

// What runs after the handler reported success (a dialog left with OK).
enum class FollowUp { None, RefreshLogic, RefreshCurrent, Autorun, ReopenController };

struct CommandRoute {
    CommandTarget target = CommandTarget::Unknown;
    bool stopFirst = false;     // activateCurrent(0) before the handler
    bool restartAfter = false;  // activateCurrent(1) when done
    FollowUp followUp = FollowUp::None;
};

// The route of a command in a mode. A command that has no effect on a tab (None, WrongTab) never
// stops or restarts the panel there.
CommandRoute routeCommand(int mode, int commandId);

// Whether the command has an action anywhere; menu items without one are disabled.
bool commandHasAction(int commandId);

inline constexpr std::string_view kWrongTabText = "Wrong tab!";

// The help file: the data directory's "help_ru.chm".
std::string helpFilePath(std::string_view dataDir);

// What Help > Help opens: the help file when it is there, else the bundled user guide
// ("help/index.html", looked up like any read-only data), else the help file's path, so that
// the failure names what was missing.
std::string helpDocumentPath(const std::string& dataDir);

// ---- The window --------------------------------------------------------------------------------

// A mode page. Pages whose panel is not built yet may be left out (nullptr).
class Panel {
public:
    virtual ~Panel() = default;
    // Starts (true) or stops (false) the panel's mode.
    virtual void activate(bool on) = 0;
    // Redraws the panel's view; only the Logic and Scope panels have one.
    virtual void refresh() {}
};

// What the model asks of the window's widgets.
class MainWindowView {
public:
    virtual ~MainWindowView() = default;
    virtual void showPanel(int mode, bool visible) = 0;  // visible also gives it the focus
    virtual void setMenuBar(const MenuBar& bar) = 0;
    virtual void setStatusText(std::string_view text) = 0;
    virtual void setIndicator(bool on) = 0;
};

// The handlers the GUI (or a test) plugs in. A handler returns true when its follow-up should run
// (false: a dialog was cancelled or the operation failed). One that serves every tab gets the
// current mode.
using CommandHandler = std::function<bool(int mode)>;
using TabCommandHandler = std::function<bool()>;

struct CommandHandlers {
    // Commands that work alike on every tab: the dialogs, the decoder, Exit.
    std::map<int, CommandHandler> commands;
    // A tab's own work for a command, keyed by (tab, command); each page registers its own with
    // onTab. It comes before the every-tab handler of the command.
    std::map<std::pair<int, int>, TabCommandHandler> tabCommands;
    std::function<void()> autorun;           // runs the decoder when autorun is on
    std::function<void()> reopenController;  // after the Device Setup dialog's OK

    void onTab(int tab, int commandId, TabCommandHandler handler);
    // The handler of a command on a tab: the tab's own, else the every-tab one; empty when none.
    TabCommandHandler find(int tab, int commandId) const;
    // Whether some tab has a handler for the command.
    bool handledAnywhere(int commandId) const;
};

enum class DispatchResult {
    Done,      // the handler ran
    WrongTab,  // "Wrong tab!" was shown
    NoEffect,  // nothing to do on this tab, or no handler plugged in
    Unknown,   // not a command of this window
    Busy,      // another command is still running (events pumped by a progress window)
};

// The device link as the window sees it on a device-change notice.
struct DeviceChangeHooks {
    std::function<int()> checkDeviceChange;  // -1 controller gone, >0 new count, 0 nothing
    std::function<bool()> linkClosed;        // the link state is Closed
    std::function<int()> reopen;             // reset the link info, connect; 0 on success
};

inline constexpr int kDeviceNodesChanged = 7;

// Where the window's controls go for a client size cx x cy (sizes never negative, so a tiny
// window cannot produce wrapped sizes).
struct ControlRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const ControlRect&) const = default;
};
struct MainWindowLayout {
    ControlRect tabs;
    ControlRect panel;
    ControlRect status;
    ControlRect indicator;
};
MainWindowLayout layoutMainWindow(int cx, int cy);

// How the window is being closed.
enum class CloseReason { CloseBox, ExitCommand, Escape };

class MainWindowModel {
public:
    MainWindowModel(SettingsRecord& settings, Platform& platform, MainWindowView& view);

    // The panel of each mode; any may be nullptr.
    void setPanel(int mode, Panel* panel);

    // Opens on the stored mode (a value above the last taken as Log, and stored back so the menu
    // matches the tab), shows its panel and menu, activates it and marks the window initialised.
    // The controller is opened before this and the placement applied by the GUI
    // (placementToRestore). The same as prepare() and then start().
    void initialize();
    // The first half: the stored mode's page and menu, nothing started. Until start(), a tab
    // change only swaps the page and menu; the window can be shown before the controller opens.
    void prepare();
    // The second half, once the controller was opened: activates the current panel and marks
    // the window initialised.
    void start();
    bool initialized() const { return initialized_; }

    int currentTab() const { return currentTab_; }

    // The user picked another tab: stop and hide the old panel, store the mode, show the new
    // panel and its menu, start it. Out-of-range or unchanged indices, and any change while a
    // command runs, are refused (false); the GUI then puts its tab bar back.
    bool selectTab(int index);

    // activate(on) of the current panel; "Wrong tab!" when the tab is out of range.
    void activateCurrent(bool on);
    // Redraws the Logic or Scope panel; other tabs do nothing.
    void refreshCurrent();
    void refreshLogic();

    // Routes a command of the current mode and runs it with the plugged-in handler. A command
    // arriving while another runs is refused, so a pumped event cannot stop the panel under it.
    DispatchResult dispatch(int commandId, const CommandHandlers& handlers);
    bool busy() const { return busy_; }
    // Whether a menu item is enabled on the current tab: it has an action and a handler.
    bool commandEnabled(int commandId, const CommandHandlers& handlers) const;

    // Closing: the close box and Exit store the placement first; Escape does not. Then the
    // current panel is stopped. Returns true: the window should end. Enter never closes.
    bool close(CloseReason reason, const WindowGeometry& geometry);
    bool closed() const { return closed_; }

    // A device-change notice: used only after initialisation and only for event code 7.
    void deviceChanged(int eventCode, const DeviceChangeHooks& hooks);

    void setStatus(std::string_view text);
    const std::string& statusText() const { return status_; }
    void setIndicator(bool on);
    bool indicator() const { return indicator_; }

private:
    Panel* panelAt(int tab) const;
    void wrongTab();

    SettingsRecord& settings_;
    Platform& platform_;
    MainWindowView& view_;
    std::array<Panel*, kModeCount> panels_{};
    int currentTab_ = 0;
    bool initialized_ = false;
    bool closed_ = false;
    bool busy_ = false;
    std::string status_;
    bool indicator_ = false;
};

}  // namespace zf
