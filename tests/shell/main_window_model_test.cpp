/*
 * Tests the main window model in two parts: first its pure tables (mode names, the menu bar of
 * each mode, item labels and shortcuts, how each command routes on each tab, help paths), then a
 * MainWindowModel wired to recording fakes. FakePanel and FakeView append to one shared EventLog,
 * so a test can compare the exact order of panel activation, page show and hide, menu swaps and
 * refreshes. The Window fixture owns the settings, a RecorderPlatform, the view, the model and six
 * panels. openOn stores a mode, initializes and clears the log, so each test sees only the events
 * of the step under test.
 */
#include "shell/main_window_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "base/data_dir.h"
#include "base/file_utils.h"
#include "config/settings.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

// ---- Tables ------------------------------------------------------------------------------------

// A popup's items in one line: ids, "-" for separators, "Title(...)" for submenus.
std::string itemsLine(const std::vector<MenuItem>& items) {
    // Builds the line recursively: a submenu prints its label exactly as stored, including any
    // '&', then its own items in parentheses. Command and RecentFiles items both fall into the
    // default branch and print their id. For example, a command 57600, a separator and a submenu
    // "Fill" holding two commands give "57600 - Fill(a b)".
    std::string out;
    for (const MenuItem& i : items) {
        if (!out.empty()) out += ' ';
        switch (i.kind) {
            case MenuItemKind::Separator: out += '-'; break;
            case MenuItemKind::Submenu:
                out += std::string(i.label) + "(" + itemsLine(i.items) + ")";
                break;
            default: out += std::to_string(i.id); break;
        }
    }
    return out;
}

// Each title is followed by '|', so a non-empty bar always ends in '|' and a bar without popups
// yields "".
std::string titlesLine(const MenuBar& bar) {
    std::string out;
    for (const MenuPopup& p : bar.popups) out += std::string(p.title) + "|";
    return out;
}

// Modes 0 to 5 each have a name and a menu id. Any other value, below or above the range, gives an
// empty name and menu 128, the bar with no popups. clampMode is only checked here for values above
// the range, which all become 5.
TEST(MainWindowModel, ModesNamesAndMenuBars) {
    struct Case {
        int mode;
        std::string_view name;
        int menu;
    };
    // Generator and Probe share bar 227, so only Logic, Scope, Emulator and Log have bars of their
    // own.
    for (const Case c : {Case{0, "Generator", 227}, Case{1, "Probe", 227}, Case{2, "Logic", 228},
                         Case{3, "Scope", 229}, Case{4, "Emulator", 231}, Case{5, "Log", 232},
                         Case{6, "", 128}, Case{-1, "", 128}}) {
        EXPECT_EQ(modeName(c.mode), c.name);
        EXPECT_EQ(menuIdForMode(c.mode), c.menu);
        EXPECT_EQ(menuBarForMode(c.mode).id, c.menu);
    }
    EXPECT_TRUE(menuBar(128).popups.empty());
    EXPECT_EQ(menuBar(226).id, 128);  // never shown
    // The stored mode is a byte, so 255 is the largest value settings can hold; it still clamps to
    // the last mode.
    EXPECT_EQ(clampMode(7), 5);
    EXPECT_EQ(clampMode(255), 5);
}

// For each bar, checks the popup titles in order and then every popup's item line, submenus
// included.
TEST(MainWindowModel, MenuBarsListTheirItemsInOrder) {
    // file228 is shared by the File popups of bars 228 and 229, help by every bar, and zoom (a
    // submenu followed by one more command) by the View popups of 228 and 229.
    const std::string file228 =
        "57600 57601 57603 57604 - 32845 32847 32828 32827 - 32794 - 57606 57609 57607 - 57616 - "
        "57665";
    const std::string help = "32809 - 57664";
    const std::string zoom = "&Zoom(32848 32850 32849 34030) 32842";
    struct Case {
        int menu;
        std::string titles;
        std::vector<std::string> popups;
    };
    const Case cases[] = {
        {227,
         "&File|Tools|Options|&Help|",
         {"57600 57601 57603 57604 - 57665", "34012 34016", "32784", help}},
        {228,
         "&File|&Edit|&View|Tools|Decoder|Options|&Help|",
         {file228,
          "57643 57644 - 57635 57634 57637 34005 - 34006 32854 Fill(32786 32787 32788 32790) 32789 "
          "32791 32792 34025 32840 34002 34003 34007",
          zoom, "32771 32772 - 34012 34016", "32793 32852 - 32797 32832 32800 32843 -",
          "32781 32830 32835 32804 - 32784 32807 32808", help}},
        {229,
         "&File|&Edit|&View|Tools|Options|&Help|",
         {file228,
          "57643 - 57635 57634 57637 34005 - 32854 Fill(32786 32787 32788 32790) 32789 32791 "
          "32840",
          "59392 59393 32805 32806 32795 - " + zoom, "34015 32771 32772 - 34012 34016",
          "32781 32830 32835 - 32784 32807 32808", help}},
        {231,
         "&File|Emulator|Options|&Help|",
         {"57600 57601 57603 57604 - 57665", "1105 34022 34023", "32784", help}},
        {232,
         "&File|&Edit|&View|Tools|Options|&Help|",
         {"57600 57601 57603 57604 - 32794 - 57606 57609 57607 - 57616 - 57665",
          "57643 - 57635 57634 57637 34005 -", "59392 59393 32805 32806 -", "34012 34016",
          "32784 32807 32808", help}},
    };
    for (const Case& c : cases) {
        const MenuBar& bar = menuBar(c.menu);
        EXPECT_EQ(titlesLine(bar), c.titles) << c.menu;
        // The size is asserted before the loop because the loop indexes bar.popups with the
        // expected count; a shorter bar would otherwise be read past its end.
        ASSERT_EQ(bar.popups.size(), c.popups.size()) << c.menu;
        for (std::size_t i = 0; i < c.popups.size(); ++i)
            EXPECT_EQ(itemsLine(bar.popups[i].items), c.popups[i]) << c.menu << " popup " << i;
    }
}

// Depth-first search: a submenu is searched completely before its later siblings, so the first
// match in menu order wins. Separators never match even if their id equals the one sought, and a
// submenu item itself is never returned, only the items inside it.
const MenuItem* findItem(const std::vector<MenuItem>& items, int id) {
    for (const MenuItem& i : items) {
        if (i.kind == MenuItemKind::Submenu) {
            if (const MenuItem* m = findItem(i.items, id)) return m;
        } else if (i.id == id && i.kind != MenuItemKind::Separator) {
            return &i;
        }
    }
    return nullptr;
}

// Searches the popups of the given bar in order and returns nullptr when the id is in none of
// them, so callers assert before dereferencing.
const MenuItem* findItem(int menu, int id) {
    for (const MenuPopup& p : menuBar(menu).popups)
        if (const MenuItem* m = findItem(p.items, id)) return m;
    return nullptr;
}

// Labels keep their '&' mnemonic markers. The same command can carry different labels in different
// bars, as kCmdRecord does in 228 and 229, which is why each case names its bar.
TEST(MainWindowModel, ItemLabelsAndShortcuts) {
    struct Case {
        int menu, id;
        std::string_view label, shortcut;
    };
    for (const Case c :
         {Case{228, kCmdNew, "&New", "Ctrl+N"}, Case{228, kCmdSaveAs, "Save &As...", ""},
          Case{228, kCmdRecord, "Record", "F5"}, Case{229, kCmdRecord, "Single Record", "F5"},
          Case{228, kCmdPlay, "Play", "F6"}, Case{228, kCmdRun, "Run", "F7"},
          Case{228, kCmdRunFromPoint, "Run from point", "F8"},
          Case{228, kCmdUndo, "&Undo", "Ctrl+Z"}, Case{228, kCmdRedo, "&Redo", "Ctrl+Y"},
          Case{228, kCmdDecoderOptions, "Decoder", ""}, Case{229, kCmdViewDecoder, "Decoder", ""},
          Case{232, kCmdExit, "E&xit", "Ctrl+Q"}, Case{231, kCmdEmulatorVidPid, "VID/PID", ""},
          Case{227, kCmdAbout, "&About ...", ""}}) {
        const MenuItem* m = findItem(c.menu, c.id);
        ASSERT_NE(m, nullptr) << c.id;
        EXPECT_EQ(m->label, c.label);
        EXPECT_EQ(m->shortcut, c.shortcut);
    }
    // menuText joins the label and the shortcut with a tab character.
    EXPECT_EQ(menuText(*findItem(228, kCmdCopy)), "&Copy\tCtrl+C");
}

// Walks every item of the five bars and checks three rules together. commandHasAction must be
// false exactly for the ids in noAction. Each item's own hasAction follows commandHasAction,
// except for the two fills in the Scope bar. On every tab a walked command never routes to
// Unknown, and a command without action routes to None, with no stop and no restart.
TEST(MainWindowModel, ItemsWithoutActionAreDisabledEverywhere) {
    const std::set<int> noAction = {
        kCmdInsert,       kCmdFill0,       kCmdFill1,         kCmdRemarks,
        kCmdSynchronizer, kCmdScope,       kCmdRecorder,      kCmdGeneratorOptions,
        kCmdDescription,  kCmdPrint,       kCmdPrintPreview,  kCmdRecentFile,
        kCmdToolbar,      kCmdStatusBar,   kCmdModeBar,       kCmdCursorBar,
        kCmdViewDecoder,  kCmdEmulatorVcc, kCmdEmulatorVidPid};
    // The fills have no logic channels to set on the Scope tab.
    const std::set<int> scopeOff = {kCmdFillClock, kCmdFillCounter};
    // The walk lambda captures barMenu by reference; the loop below sets it before walking each
    // bar, so offHere knows which bar the item belongs to.
    int barMenu = 0;
    std::set<int> seen;
    // Held in a std::function because the lambda calls itself for submenus, and a lambda cannot
    // name itself directly.
    std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& v) {
        for (const MenuItem& i : v) {
            if (i.kind == MenuItemKind::Separator) continue;
            if (i.kind == MenuItemKind::Submenu) {
                walk(i.items);
                continue;
            }
            seen.insert(i.id);
            EXPECT_EQ(commandHasAction(i.id), noAction.count(i.id) == 0) << i.id;
            // True only for kCmdFillClock and kCmdFillCounter, and only while walking bar 229.
            const bool offHere = barMenu == 229 && scopeOff.count(i.id) != 0;
            EXPECT_EQ(i.hasAction, commandHasAction(i.id) && !offHere) << barMenu << "/" << i.id;
            for (int mode = 0; mode < kModeCount; ++mode) {
                const CommandRoute r = routeCommand(mode, i.id);
                EXPECT_NE(r.target, CommandTarget::Unknown) << i.id;
                // Disabled everywhere, or in the bar of the mode it does nothing in.
                if (!commandHasAction(i.id) || (offHere && mode == kModeScope)) {
                    EXPECT_EQ(r.target, CommandTarget::None) << mode << "/" << i.id;
                    EXPECT_FALSE(r.stopFirst || r.restartAfter) << i.id;
                }
            }
        }
    };
    for (int id : {227, 228, 229, 231, 232}) {
        barMenu = id;
        for (const MenuPopup& p : menuBar(id).popups) walk(p.items);
    }
    // Makes sure each id listed in noAction appears in some bar, so the set cannot name ids that
    // the walk never checks.
    for (int id : noAction) EXPECT_TRUE(seen.count(id)) << id;
    // The whole Fill submenu is disabled on the Scope tab, enabled on the Logic tab.
    for (const auto& [menu, enabled] : {std::pair{228, true}, std::pair{229, false}}) {
        const MenuItem* fill = nullptr;
        for (const MenuPopup& p : menuBar(menu).popups)
            for (const MenuItem& i : p.items)
                if (i.kind == MenuItemKind::Submenu && i.label == "Fill") fill = &i;
        ASSERT_NE(fill, nullptr) << menu;
        EXPECT_EQ(fill->hasAction, enabled) << menu;
    }
    // Recent files are an item kind of their own, yet they are still found by id and count as a
    // command without action.
    EXPECT_EQ(findItem(228, kCmdRecentFile)->kind, MenuItemKind::RecentFiles);
    EXPECT_FALSE(findItem(228, kCmdRecentFile)->hasAction);
}

// Spot checks of routeCommand. Each case gives the target, whether the panel is stopped first,
// whether it is restarted after, and the follow-up. For example, Open on Logic goes to the capture
// file with both a stop and a restart, while on Scope it goes to the panel with a stop only.
TEST(MainWindowModel, RoutingByMode) {
    using T = CommandTarget;
    using F = FollowUp;
    struct Case {
        int mode, id;
        T target;
        bool stop, restart;
        F follow;
    };
    const Case cases[] = {
        {kModeLogic, kCmdNew, T::Panel, false, false, F::None},
        {kModeLog, kCmdNew, T::None, false, false, F::None},
        {kModeProbe, kCmdNew, T::WrongTab, false, false, F::None},
        {kModeGenerator, kCmdOpen, T::WrongTab, false, false, F::None},
        {kModeLogic, kCmdOpen, T::CaptureFile, true, true, F::None},
        {kModeScope, kCmdOpen, T::Panel, true, false, F::None},  // the scope restarts itself
        {kModeEmulator, kCmdOpen, T::Panel, true, true, F::None},
        {kModeLog, kCmdOpen, T::Panel, true, true, F::None},
        {kModeLog, kCmdSave, T::None, false, false, F::None},
        {kModeEmulator, kCmdSaveAs, T::Panel, true, true, F::None},
        {kModeScope, kCmdJoinFile, T::WrongTab, false, false, F::None},
        {kModeLogic, kCmdAppendFile, T::Edit, true, true, F::None},
        {kModeLogic, kCmdImport, T::CaptureFile, true, true, F::None},
        {kModeLogic, kCmdExport, T::CaptureFile, true, true, F::None},
        {kModeScope, kCmdImport, T::WrongTab, false, false, F::None},
        {kModeLog, kCmdExport, T::WrongTab, false, false, F::None},
        {kModeLogic, kCmdCut, T::Edit, true, false, F::None},
        {kModeScope, kCmdPaste, T::Panel, true, false, F::None},
        {kModeLog, kCmdCopy, T::None, false, false, F::None},
        {kModeLogic, kCmdFillCounter, T::Edit, false, false, F::None},
        {kModeLogic, kCmdFillClock, T::Edit, true, false, F::None},
        // On the Scope tab the hidden logic capture is never edited: Crop and Resample go to
        // the scope trace, the fills do nothing (and are disabled in its bar).
        {kModeLogic, kCmdCrop, T::Edit, true, false, F::None},
        {kModeScope, kCmdCrop, T::Panel, true, false, F::None},
        {kModeLogic, kCmdResample, T::Edit, true, false, F::None},
        {kModeScope, kCmdResample, T::Panel, true, false, F::None},
        {kModeScope, kCmdFillClock, T::None, false, false, F::None},
        {kModeScope, kCmdFillCounter, T::None, false, false, F::None},
        {kModeLog, kCmdCrop, T::None, false, false, F::None},
        {kModeScope, kCmdInvert, T::Panel, true, false, F::None},
        {kModeScope, kCmdExpand, T::None, false, false, F::None},
        {kModeScope, kCmdZoomMax, T::None, false, false, F::None},
        {kModeLogic, kCmdZoomMin, T::Panel, false, false, F::None},
        {kModeLogic, kCmdChannels, T::Dialog, false, false, F::RefreshLogic},
        {kModeLogic, kCmdTransposition, T::Edit, false, false, F::RefreshLogic},
        {kModeGenerator, kCmdPowerOn, T::Device, false, false, F::None},
        {kModeLogic, kCmdRun, T::Decoder, false, false, F::None},
        {kModeLogic, kCmdSelectType, T::Decoder, false, false, F::Autorun},
        {kModeLogic, kCmdSetupChannels, T::Dialog, false, false, F::Autorun},
        {kModeLogic, kCmdBuffer, T::Dialog, true, true, F::RefreshLogic},
        {kModeScope, kCmdBuffer, T::Dialog, true, true, F::RefreshLogic},  // not a file command
        {kModeProbe, kCmdHardware, T::Dialog, true, true, F::ReopenController},
        {kModeLogic, kCmdViewOptions, T::Dialog, true, true, F::RefreshLogic},
        {kModeScope, kCmdViewOptions, T::None, false, false, F::None},
        {kModeEmulator, kCmdViewOptions, T::WrongTab, false, false, F::None},
        {kModeLog, kCmdColors, T::Dialog, true, true, F::RefreshCurrent},
        {kModeLog, kCmdAbout, T::Dialog, true, true, F::None},
        {kModeProbe, kCmdHelp, T::Shell, false, false, F::None},
        {kModeProbe, kCmdExit, T::Close, false, false, F::None},
        {kModeEmulator, kCmdEmulatorConfigure, T::Panel, false, false, F::None},
        {kModeLogic, kCmdEmulatorConfigure, T::None, false, false, F::None},
        {kModeScope, kCmdRecord, T::Panel, false, false, F::None},
        {kModeLogic, kCmdUndo, T::Edit, false, false, F::None},
        {kModeLogic, kCmdRedo, T::Edit, false, false, F::None},
        {kModeScope, kCmdUndo, T::None, false, false, F::None},
        {kModeLogic, 12345, T::Unknown, false, false, F::None},
    };
    for (const Case& c : cases) {
        const CommandRoute r = routeCommand(c.mode, c.id);
        EXPECT_EQ(r.target, c.target) << c.mode << "/" << c.id;
        EXPECT_EQ(r.stopFirst, c.stop) << c.mode << "/" << c.id;
        EXPECT_EQ(r.restartAfter, c.restart) << c.mode << "/" << c.id;
        EXPECT_EQ(r.followUp, c.follow) << c.mode << "/" << c.id;
    }
}

// Every command of every menu bar, on every tab, as one short code: the target (U unknown,
// - none, W wrong tab, P panel, F capture file, E edit, D decoder, G dialog, V device, H help,
// X close), then s when the panel is stopped first, r when it is restarted, and the follow-up
// (L logic refresh, C current refresh, A autorun, O reopen the controller).
std::string routeCode(const CommandRoute& r) {
    // Indexes by the enum's underlying value, so the letters must stay in the order of
    // CommandTarget's enumerators. For example, Dialog with both flags and RefreshLogic gives
    // "GsrL", and Panel with the stop flag alone gives "Ps".
    static const char kTargets[] = "U-WPFEDGVHX";
    std::string out(1, kTargets[static_cast<int>(r.target)]);
    if (r.stopFirst) out += 's';
    if (r.restartAfter) out += 'r';
    // Index 0 is FollowUp::None and adds no letter, so a route without follow-up ends after its
    // flags.
    static const char* const kFollow[] = {"", "L", "C", "A", "O"};
    out += kFollow[static_cast<int>(r.followUp)];
    return out;
}

// Gathers the id of every Command and RecentFiles item across the five bars into an ordered set.
// For each id it builds six codes, one per tab, joined by spaces, and compares the line with the
// expected map.
TEST(MainWindowModel, EveryMenuCommandRoutesByTab) {
    // Tabs in order: Generator, Probe, Logic, Scope, Emulator, Log.
    const std::map<int, std::string> expected = {
        {kCmdEmulatorConfigure, "- - - - P -"},
        {kCmdRecord, "- - P P - -"},
        {kCmdPlay, "- - P - - -"},
        {kCmdBuffer, "GsrL GsrL GsrL GsrL GsrL GsrL"},
        {kCmdHardware, "GsrO GsrO GsrO GsrO GsrO GsrO"},
        {kCmdFill0, "- - - - - -"},
        {kCmdFill1, "- - - - - -"},
        {kCmdFillClock, "- - Es - - -"},
        {kCmdInvert, "- - Es Ps - -"},
        {kCmdFillCounter, "- - E - - -"},
        {kCmdExpand, "- - Es - - -"},
        {kCmdCompress, "- - Es - - -"},
        {kCmdRun, "D D D D D D"},
        {kCmdDescription, "- - - - - -"},
        {kCmdViewDecoder, "- - - - - -"},
        {kCmdSelectType, "DA DA DA DA DA DA"},
        {kCmdRenameChannels, "DL DL DL DL DL DL"},
        {kCmdDecoderOptions, "GA GA GA GA GA GA"},
        {kCmdModeBar, "- - - - - -"},
        {kCmdCursorBar, "- - - - - -"},
        {kCmdViewOptions, "W W GsrL - W -"},
        {kCmdColors, "GsrC GsrC GsrC GsrC GsrC GsrC"},
        {kCmdHelp, "H H H H H H"},
        {kCmdExport, "W W Fsr W W W"},
        {kCmdImport, "W W Fsr W W W"},
        {kCmdRecorder, "- - - - - -"},
        {kCmdSetupChannels, "GA GA GA GA GA GA"},
        {kCmdGeneratorOptions, "- - - - - -"},
        {kCmdResample, "- - Es Ps - -"},
        {kCmdViewSelection, "- - P - - -"},
        {kCmdDecoderConfiguration, "DA DA DA DA DA DA"},
        {kCmdJoinFile, "W W Esr W W W"},
        {kCmdAppendFile, "W W Esr W W W"},
        {kCmdZoomMin, "- - P - - -"},
        {kCmdZoomMax, "- - P - - -"},
        {kCmdZoom100, "- - P - - -"},
        {kCmdRunFromPoint, "D D D D D D"},
        {kCmdCrop, "- - Es Ps - -"},
        {kCmdRemarks, "- - - - - -"},
        {kCmdSearch, "- - P - - -"},
        {kCmdInsert, "- - - - - -"},
        {kCmdChannels, "GL GL GL GL GL GL"},
        {kCmdSynchronizer, "- - - - - -"},
        {kCmdPowerOn, "V V V V V V"},
        {kCmdScope, "- - - - - -"},
        {kCmdPowerOff, "V V V V V V"},
        {kCmdEmulatorVcc, "- - - - - -"},
        {kCmdEmulatorVidPid, "- - - - - -"},
        {kCmdTransposition, "EL EL EL EL EL EL"},
        {kCmdZoomFit, "- - P - - -"},
        {kCmdNew, "W W P P W -"},
        {kCmdOpen, "W W Fsr Ps Psr Psr"},
        {kCmdSave, "W W Fsr Ps Psr -"},
        {kCmdSaveAs, "W W Fsr Ps Psr Psr"},
        {kCmdPrintSetup, "G G G G G G"},
        {kCmdPrint, "- - - - - -"},
        {kCmdPrintPreview, "- - - - - -"},
        {kCmdRecentFile, "- - - - - -"},
        {kCmdCopy, "- - Es Ps - -"},
        {kCmdCut, "- - Es Ps - -"},
        {kCmdPaste, "- - Es Ps - -"},
        {kCmdUndo, "- - E - - -"},
        {kCmdRedo, "- - E - - -"},
        {kCmdAbout, "Gsr Gsr Gsr Gsr Gsr Gsr"},
        {kCmdExit, "X X X X X X"},
        {kCmdToolbar, "- - - - - -"},
        {kCmdStatusBar, "- - - - - -"},
    };
    std::set<int> ids;
    std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& v) {
        for (const MenuItem& i : v) {
            // A submenu is recursed into, and its own kind adds nothing to ids; separators fall
            // through both tests.
            if (i.kind == MenuItemKind::Submenu) walk(i.items);
            if (i.kind == MenuItemKind::Command || i.kind == MenuItemKind::RecentFiles)
                ids.insert(i.id);
        }
    };
    for (int bar : {227, 228, 229, 231, 232})
        for (const MenuPopup& p : menuBar(bar).popups) walk(p.items);
    // Collects the actual results in the same text shape as the entries of expected. It is printed
    // with the size check, so the whole computed table can be read when the two differ.
    std::string table;
    for (int id : ids) {
        std::string codes;
        for (int mode = 0; mode < kModeCount; ++mode)
            codes += (mode ? " " : "") + routeCode(routeCommand(mode, id));
        table += "        {" + std::to_string(id) + ", \"" + codes + "\"},\n";
        const auto it = expected.find(id);
        // Fails both when the id is missing from expected and when its codes differ; the computed
        // codes are printed either way.
        EXPECT_TRUE(it != expected.end() && it->second == codes) << id << ": " << codes;
    }
    // Every collected id has already been required to be in expected, so equal sizes mean expected
    // holds no ids that are in no bar.
    EXPECT_EQ(ids.size(), expected.size()) << table;
}

// As the two cases show, a separator is added only when the directory does not already end in one:
// "/opt/zftool" gains a '/', while "C:\\apps\\" gains nothing.
TEST(MainWindowModel, HelpFileLiesInTheDataDirectory) {
    EXPECT_EQ(helpFilePath("/opt/zftool"), "/opt/zftool/help_ru.chm");
    EXPECT_EQ(helpFilePath("C:\\apps\\"), "C:\\apps\\help_ru.chm");
}

// Preference order: the .chm file when it exists, else help/index.html, else the .chm path anyway.
// The last step shows the .chm wins even when both files exist.
TEST(MainWindowModel, HelpOpensTheHelpFileElseTheGuide) {
    test::TempDir dir;
    // Neither: the help file's name, for the message that says it is missing.
    EXPECT_EQ(helpDocumentPath(dir.path()), dir.file("help_ru.chm"));
    // The help directory has to exist before index.html can be written inside it.
    ASSERT_TRUE(makeDirectories(dir.file("help")));
    // 6 is the byte length of "<html>".
    ASSERT_TRUE(writeFileAtomic(dir.file("help/index.html"), "<html>", 6));
    EXPECT_EQ(helpDocumentPath(dir.path()), dir.file("help/index.html"));
    ASSERT_TRUE(writeFileAtomic(dir.file("help_ru.chm"), "x", 1));
    EXPECT_EQ(helpDocumentPath(dir.path()), dir.file("help_ru.chm"));
}

// ---- The window --------------------------------------------------------------------------------

struct EventLog {
    // Events in call order, shared by reference by the panels, the view and the handler lambdas,
    // so one vector captures the interleaving of all of them.
    std::vector<std::string> events;
    void add(std::string e) { events.push_back(std::move(e)); }
};

// Logs its name with "+" when activated and "-" when deactivated, and "refresh " plus its name on
// refresh. These strings are what the expected event lists spell out.
class FakePanel : public Panel {
public:
    FakePanel(EventLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    void activate(bool on) override { log_.add(name_ + (on ? "+" : "-")); }
    void refresh() override { log_.add("refresh " + name_); }

private:
    EventLog& log_;
    std::string name_;
};

// Logs "show m" for every visible call and "menu id" for every bar set. Status text and indicator
// are kept in public fields for assertions rather than logged.
class FakeView : public MainWindowView {
public:
    explicit FakeView(EventLog& log) : log_(log) {}
    // A hide is logged only for the page most recently shown, so hiding pages that were never
    // visible stays silent. For example, after "show 1", hide(2) logs nothing while hide(1) logs
    // "hide 1".
    void showPanel(int mode, bool visible) override {
        if (visible)
            log_.add("show " + std::to_string(mode));
        else if (shown_ && mode == lastShown_)
            log_.add("hide " + std::to_string(mode));
        if (visible) {
            shown_ = true;
            lastShown_ = mode;
        }
    }
    void setMenuBar(const MenuBar& bar) override { log_.add("menu " + std::to_string(bar.id)); }
    void setStatusText(std::string_view text) override { status = text; }
    void setIndicator(bool on) override { indicator = on; }
    std::string status;
    bool indicator = false;

private:
    EventLog& log_;
    bool shown_ = false;
    int lastShown_ = -1;
};

class Window : public ::testing::Test {
protected:
    // Members are constructed in declaration order, so log, settings and ui already exist when
    // view and model receive references to them.
    Window() : view(log), model(settings, ui, view) {
        // One name per mode index, in the order Generator, Probe, Logic, Scope, Emulator, Log; the
        // expected event strings rely on them.
        const char* names[kModeCount] = {"G", "P", "L", "S", "E", "Log"};
        for (int m = 0; m < kModeCount; ++m) {
            panels.push_back(std::make_unique<FakePanel>(log, names[m]));
            model.setPanel(m, panels.back().get());
        }
    }
    // The log is cleared after initialize, so the opening show, menu and activate events do not
    // appear in what the test checks.
    void openOn(int mode) {
        settings.activeMode = static_cast<std::uint8_t>(mode);
        model.initialize();
        log.events.clear();
    }
    // Each listed id gets a handler that logs "cmd id@mode", with the mode the model passes in,
    // and returns result. autorun and reopenController are always set and log too, so follow-ups
    // show up in the event order.
    CommandHandlers handlersFor(std::initializer_list<int> ids, bool result = true) {
        CommandHandlers h;
        for (int id : ids)
            h.commands[id] = [this, id, result](int mode) {
                log.add("cmd " + std::to_string(id) + "@" + std::to_string(mode));
                return result;
            };
        h.autorun = [this] { log.add("autorun"); };
        h.reopenController = [this] { log.add("reopen"); };
        return h;
    }

    EventLog log;
    SettingsRecord settings{};
    RecorderPlatform ui;
    FakeView view;
    MainWindowModel model;
    // unique_ptr keeps each panel at a fixed address while the vector grows, because the model
    // holds the raw pointers passed to setPanel.
    std::vector<std::unique_ptr<FakePanel>> panels;
};

// Each case builds a fresh view and model but reuses the fixture's panels and settings. A stored 7
// is clamped to 5, and the event order is always show, then menu, then activate.
TEST_F(Window, OpensOnTheStoredMode) {
    struct Case {
        int stored, tab, menu;
        std::string panel;
    };
    for (const Case& c : {Case{3, 3, 229, "S+"}, Case{7, 5, 232, "Log+"}, Case{0, 0, 227, "G+"}}) {
        log.events.clear();
        settings.activeMode = static_cast<std::uint8_t>(c.stored);
        FakeView v(log);
        MainWindowModel m(settings, ui, v);
        for (int i = 0; i < kModeCount; ++i) m.setPanel(i, panels[i].get());
        EXPECT_FALSE(m.initialized());
        m.initialize();
        EXPECT_TRUE(m.initialized());
        EXPECT_EQ(m.currentTab(), c.tab);
        EXPECT_EQ(settings.activeMode, c.tab);  // the menu follows the tab actually shown
        EXPECT_EQ(log.events,
                  (std::vector<std::string>{"show " + std::to_string(c.tab),
                                            "menu " + std::to_string(c.menu), c.panel}));
    }
}

// The window is shown before the controller opens: until start() nothing runs, a tab chosen
// meanwhile only swaps the page, start() activates the page then shown (once), and a window
// closed before its start stops nothing.
TEST_F(Window, PreparedWindowStartsOnlyTheLatestPageOnce) {
    // prepare shows the page and its menu without activating any panel, so the model does not yet
    // count as initialized.
    settings.activeMode = kModeProbe;
    model.prepare();
    EXPECT_FALSE(model.initialized());
    EXPECT_EQ(log.events, (std::vector<std::string>{"show 1", "menu 227"}));
    log.events.clear();
    EXPECT_TRUE(model.selectTab(kModeLogic));
    EXPECT_EQ(log.events, (std::vector<std::string>{"hide 1", "show 2", "menu 228"}));
    EXPECT_EQ(settings.activeMode, kModeLogic);
    log.events.clear();
    // Called twice, yet only one "L+" appears: start activates the current page once and ignores
    // later calls.
    model.start();
    model.start();
    EXPECT_TRUE(model.initialized());
    EXPECT_EQ(log.events, std::vector<std::string>{"L+"});

    log.events.clear();
    FakeView v(log);
    // A second model that is closed before it starts. close still returns true but logs no stop,
    // because no panel was ever active.
    MainWindowModel early(settings, ui, v);
    for (int i = 0; i < kModeCount; ++i) early.setPanel(i, panels[i].get());
    early.prepare();
    log.events.clear();
    EXPECT_TRUE(early.close(CloseReason::CloseBox, WindowGeometry{}));
    early.start();  // too late: the window is closed
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(early.initialized());
}

// Switching logs, in this order: deactivate the old panel, hide the old page, show the new one,
// set its menu, activate the new panel.
TEST_F(Window, SwitchingTabsSwapsPanelsAndMenus) {
    openOn(kModeLogic);
    EXPECT_TRUE(model.selectTab(kModeScope));
    EXPECT_EQ(log.events, (std::vector<std::string>{"L-", "hide 2", "show 3", "menu 229", "S+"}));
    EXPECT_EQ(model.currentTab(), kModeScope);
    EXPECT_EQ(settings.activeMode, kModeScope);
    log.events.clear();
    // Unlike the stored mode at startup, an out-of-range tab is rejected rather than clamped, and
    // a rejected switch logs nothing and leaves the stored mode alone.
    EXPECT_FALSE(model.selectTab(kModeScope));  // unchanged
    EXPECT_FALSE(model.selectTab(6));
    EXPECT_FALSE(model.selectTab(-1));
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(settings.activeMode, kModeScope);
}

// The Emulator page has a null panel, so no "E+" or "E-" appears, yet its page and menu still swap
// both in and out.
TEST_F(Window, PagesWithoutPanelStillSwitch) {
    model.setPanel(kModeEmulator, nullptr);
    openOn(kModeLogic);
    EXPECT_TRUE(model.selectTab(kModeEmulator));
    EXPECT_TRUE(model.selectTab(kModeLog));
    EXPECT_EQ(log.events, (std::vector<std::string>{"L-", "hide 2", "show 4", "menu 231", "hide 4",
                                                    "show 5", "menu 232", "Log+"}));
}

// Each case builds a fresh model on the case's tab, initializes it, clears the log and dispatches
// once. For example, Buffer on Logic routes GsrL: "L-", then the handler, then "refresh L", then
// "L+". Colors routes GsrC, yet only the Scope case logs a refresh; the Log case restarts without
// one. Hardware on Probe runs the reopen between the handler and the restart.
TEST_F(Window, DispatchAppliesTheStopAndRestartRules) {
    struct Case {
        int mode, id;
        bool handlerResult;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {kModeLogic, kCmdBuffer, true, {"L-", "cmd 32781@2", "refresh L", "L+"}},
        // A cancelled dialog skips the follow-up but the panel still restarts.
        {kModeLogic, kCmdBuffer, false, {"L-", "cmd 32781@2", "L+"}},
        {kModeScope, kCmdOpen, true, {"S-", "cmd 57601@3"}},
        {kModeLogic, kCmdOpen, true, {"L-", "cmd 57601@2", "L+"}},
        {kModeLogic, kCmdCut, true, {"L-", "cmd 57635@2"}},
        {kModeLogic, kCmdRun, true, {"cmd 32793@2"}},
        {kModeLogic, kCmdSelectType, true, {"cmd 32797@2", "autorun"}},
        {kModeLogic, kCmdSelectType, false, {"cmd 32797@2"}},
        {kModeProbe, kCmdHardware, true, {"P-", "cmd 32784@1", "reopen", "P+"}},
        {kModeScope, kCmdColors, true, {"S-", "cmd 32808@3", "refresh S", "S+"}},
        {kModeLog, kCmdColors, true, {"Log-", "cmd 32808@5", "Log+"}},
        {kModeLogic, kCmdChannels, true, {"cmd 34006@2", "refresh L"}},
    };
    for (const Case& c : cases) {
        settings.activeMode = static_cast<std::uint8_t>(c.mode);
        MainWindowModel m(settings, ui, view);
        for (int i = 0; i < kModeCount; ++i) m.setPanel(i, panels[i].get());
        m.initialize();
        log.events.clear();
        // Dispatch reports Done even when the handler returns false; that result only decides
        // whether the follow-up runs.
        EXPECT_EQ(m.dispatch(c.id, handlersFor({c.id}, c.handlerResult)), DispatchResult::Done);
        EXPECT_EQ(log.events, c.events) << c.mode << "/" << c.id;
    }
    // None of these routes raises a message box.
    EXPECT_TRUE(ui.messages.empty());
}

// A WrongTab route neither stops the panel nor calls the handler. It shows one OK message with no
// icon instead.
TEST_F(Window, WrongTabShowsTheMessageAndLeavesThePanelAlone) {
    openOn(kModeGenerator);
    EXPECT_EQ(model.dispatch(kCmdOpen, handlersFor({kCmdOpen})), DispatchResult::WrongTab);
    EXPECT_TRUE(log.events.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Wrong tab!");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);
}

// The Log tab routes Save and Undo to None, so dispatching them is NoEffect even with handlers
// present. Colors routes to a dialog there, but no handler was supplied, which also gives
// NoEffect. commandEnabled needs both an action and a handler: Insert has a handler but no action,
// and Colors has an action but no handler. Save stays enabled on Log even though it routes to
// nothing there.
TEST_F(Window, CommandsWithoutEffectDoNothing) {
    openOn(kModeLog);
    const CommandHandlers h = handlersFor({kCmdSave, kCmdUndo, kCmdInsert, kCmdZoomMin});
    EXPECT_EQ(model.dispatch(kCmdSave, h), DispatchResult::NoEffect);
    EXPECT_EQ(model.dispatch(kCmdUndo, h), DispatchResult::NoEffect);
    EXPECT_EQ(model.dispatch(99999, h), DispatchResult::Unknown);
    EXPECT_EQ(model.dispatch(kCmdColors, h), DispatchResult::NoEffect);  // no handler plugged in
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(model.commandEnabled(kCmdInsert, h));  // no action anywhere
    EXPECT_FALSE(model.commandEnabled(kCmdColors, h));
    EXPECT_TRUE(model.commandEnabled(kCmdSave, h));
}

// Handlers added with onTab take no mode argument and apply only to their own tab, ahead of the
// every-tab handler. On Scope, Save routes Ps, so "S-" comes before "scope save" and no restart
// follows.
TEST_F(Window, ATabsOwnHandlerComesBeforeTheEveryTabOne) {
    CommandHandlers h = handlersFor({kCmdSave});
    h.onTab(kModeScope, kCmdSave, [this] {
        log.add("scope save");
        return true;
    });
    h.onTab(kModeEmulator, kCmdEmulatorConfigure, [this] {
        log.add("configure");
        return true;
    });
    openOn(kModeScope);
    EXPECT_EQ(model.dispatch(kCmdSave, h), DispatchResult::Done);
    EXPECT_EQ(log.events, (std::vector<std::string>{"S-", "scope save"}));
    // Another tab falls back to the every-tab handler, which gets that tab.
    ASSERT_TRUE(model.selectTab(kModeLogic));
    log.events.clear();
    EXPECT_EQ(model.dispatch(kCmdSave, h), DispatchResult::Done);
    // A command only another tab handles does nothing here and leaves the panel running, but its
    // menu item stays enabled.
    EXPECT_EQ(model.dispatch(kCmdEmulatorConfigure, h), DispatchResult::NoEffect);
    EXPECT_TRUE(model.commandEnabled(kCmdEmulatorConfigure, h));
    // Routed to the panel here, yet nobody handles it on this tab: no stop, no restart.
    EXPECT_EQ(model.dispatch(kCmdCut, h), DispatchResult::NoEffect);
    EXPECT_FALSE(model.commandEnabled(kCmdCut, h));
    ASSERT_TRUE(model.selectTab(kModeEmulator));
    EXPECT_EQ(model.dispatch(kCmdEmulatorConfigure, h), DispatchResult::Done);
    // The second line of events is the switch to Emulator followed by its own handler.
    // EmulatorConfigure routes to the panel with no stop, so "configure" follows "E+" directly.
    EXPECT_EQ(log.events, (std::vector<std::string>{"L-", "cmd 57603@2", "L+", "L-", "hide 2",
                                                    "show 4", "menu 231", "E+", "configure"}));
}

TEST_F(Window, NothingSwitchesOrRunsWhileACommandRuns) {
    // A progress window pumps events during a long command: a tab click or a second command
    // arriving then must not stop or restart panels under the running one.
    openOn(kModeLogic);
    CommandHandlers h;
    // Start with the opposite of the expected values, so the test fails if the handler never runs.
    bool switched = true;
    DispatchResult nested = DispatchResult::Done;
    // About routes Gsr on every tab, so the outer dispatch logs only "L-" and "L+", and any extra
    // event would come from the nested calls.
    h.commands[kCmdAbout] = [&](int) {
        EXPECT_TRUE(model.busy());
        switched = model.selectTab(kModeLog);
        nested = model.dispatch(kCmdAbout, h);
        return true;
    };
    EXPECT_EQ(model.dispatch(kCmdAbout, h), DispatchResult::Done);
    EXPECT_FALSE(switched);
    EXPECT_EQ(nested, DispatchResult::Busy);
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(model.currentTab(), kModeLogic);
    EXPECT_EQ(log.events, (std::vector<std::string>{"L-", "L+"}));
    // Once dispatch returns, the busy flag is clear and the switch refused earlier succeeds.
    EXPECT_TRUE(model.selectTab(kModeLog));
}

// The handler closes the window from inside dispatch. The first "L-" is the stop before About; the
// second comes from close itself. No "L+" follows, so the restart is skipped once the window is
// closed.
TEST_F(Window, ExitFromAHandlerLeavesThePanelStopped) {
    openOn(kModeLogic);
    CommandHandlers h;
    h.commands[kCmdAbout] = [this](int) { return model.close(CloseReason::ExitCommand, {}); };
    EXPECT_EQ(model.dispatch(kCmdAbout, h), DispatchResult::Done);
    EXPECT_EQ(log.events, (std::vector<std::string>{"L-", "L-"}));
}

// For 620 by 470, the tabs span 616 = 620 - 4 wide starting at x 2, and the status line sits at y
// 446 = 470 - 24. For a window too small for the margins, only width, height and y are checked not
// to go negative; x is not checked.
TEST(MainWindowLayout, PlacesControlsAndNeverGoesNegative) {
    const MainWindowLayout l = layoutMainWindow(620, 470);
    EXPECT_EQ(l.tabs, (ControlRect{2, 6, 616, 426}));
    EXPECT_EQ(l.panel, (ControlRect{5, 27, 608, 390}));
    EXPECT_EQ(l.status, (ControlRect{23, 446, 594, 20}));
    EXPECT_EQ(l.indicator, (ControlRect{4, 448, 16, 16}));
    const MainWindowLayout tiny = layoutMainWindow(3, 10);
    for (const ControlRect& r : {tiny.tabs, tiny.panel, tiny.status, tiny.indicator}) {
        EXPECT_GE(r.w, 0);
        EXPECT_GE(r.h, 0);
        EXPECT_GE(r.y, 0);
    }
}

// A close box or the Exit command stores the geometry in settings, while Escape does not.
// windowPlacement is reset before each case, so the check reflects that case alone. A second close
// still returns true but stops no panel again.
TEST_F(Window, ClosingRules) {
    const WindowGeometry g{10, 20, 800, 600, false, false};
    struct Case {
        CloseReason reason;
        bool stores;
    };
    for (const Case c : {Case{CloseReason::CloseBox, true}, Case{CloseReason::ExitCommand, true},
                         Case{CloseReason::Escape, false}}) {
        settings.windowPlacement = StoredPlacement{};
        MainWindowModel m(settings, ui, view);
        for (int i = 0; i < kModeCount; ++i) m.setPanel(i, panels[i].get());
        settings.activeMode = kModeProbe;
        m.initialize();
        log.events.clear();
        EXPECT_TRUE(m.close(c.reason, g));
        EXPECT_TRUE(m.close(c.reason, g));  // a second close stops nothing twice
        EXPECT_EQ(log.events, std::vector<std::string>{"P-"});
        EXPECT_EQ(placementIsSet(settings.windowPlacement), c.stores);
        if (c.stores) {
            EXPECT_EQ(geometryFromPlacement(settings.windowPlacement), g);
        }
        EXPECT_FALSE(m.selectTab(kModeLogic));  // nothing switches after closing
    }
}

// Only an initialized model reacts, and only to event code 7. A change of 0 does nothing. A
// negative change sets "Close Port" and stops the current panel. A positive change sets "Found new
// Port" and calls reopen only if the link is closed. The panel is reactivated only on the Probe
// tab and only when reopen returns 0; -241 here skips it.
TEST_F(Window, DeviceChanges) {
    struct Case {
        const char* what;
        int tab;
        bool init;
        int code, change;
        bool closedLink;
        int reopenResult;
        std::string status;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"before initialisation", kModeProbe, false, 7, 1, true, 0, "", {}},
        {"other event code", kModeProbe, true, 3, 1, true, 0, "", {}},
        {"nothing changed", kModeProbe, true, 7, 0, true, 0, "", {}},
        {"controller gone", kModeLogic, true, 7, -1, true, 0, "Close Port", {"L-"}},
        {"new on Probe", kModeProbe, true, 7, 1, true, 0, "Found new Port", {"reopen", "P+"}},
        {"new on Logic", kModeLogic, true, 7, 2, true, 0, "Found new Port", {"reopen"}},
        {"open fails", kModeProbe, true, 7, 1, true, -241, "Found new Port", {"reopen"}},
        {"link not closed", kModeProbe, true, 7, 1, false, 0, "Found new Port", {}},
    };
    for (const Case& c : cases) {
        settings.activeMode = static_cast<std::uint8_t>(c.tab);
        FakeView v(log);
        MainWindowModel m(settings, ui, v);
        for (int i = 0; i < kModeCount; ++i) m.setPanel(i, panels[i].get());
        if (c.init) m.initialize();
        log.events.clear();
        DeviceChangeHooks hooks;
        // The hooks capture the case by reference and are only called during deviceChanged, while
        // c is still alive.
        hooks.checkDeviceChange = [&] { return c.change; };
        hooks.linkClosed = [&] { return c.closedLink; };
        hooks.reopen = [&] {
            log.add("reopen");
            return c.reopenResult;
        };
        m.deviceChanged(c.code, hooks);
        // The status is checked on both the model and the view, so setting one without the other
        // fails.
        EXPECT_EQ(m.statusText(), c.status) << c.what;
        EXPECT_EQ(v.status, c.status) << c.what;
        EXPECT_EQ(log.events, c.events) << c.what;
    }
}

// setStatus and setIndicator forward to the view, and the model also keeps its own indicator
// value, which indicator() returns.
TEST_F(Window, StatusAndIndicatorReachTheView) {
    openOn(kModeLogic);
    model.setStatus("Record...");
    model.setIndicator(true);
    EXPECT_EQ(view.status, "Record...");
    EXPECT_TRUE(view.indicator);
    EXPECT_TRUE(model.indicator());
    model.setIndicator(false);
    EXPECT_FALSE(view.indicator);
}

}  // namespace
}  // namespace zf
