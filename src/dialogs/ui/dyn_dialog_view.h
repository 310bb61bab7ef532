#pragma once
// Renders any run-time dialog description as a modal QDialog, and the menu commands built on the
// generated dialogs.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <QDialog>

#include "dialogs/dyn_dialog.h"

class QWidget;

namespace zf {

class Platform;
class Workbench;

// The controls sit in a grid whose columns are the distinct left edges of the description, sized
// from its dialog units in the dialog's font: the layout follows the description, and a longer
// label widens its column for every row instead of overlapping the next control.
class DynDialogView : public QDialog {
public:
    // Opens the description (adds OK and Cancel, runs its initialisation) and builds the
    // widgets. A refused OK shows the dialog's error text through showError (a message box when
    // unset) and keeps the dialog open.
    DynDialogView(CDynDialogEx& dialog, QWidget* parent,
                  std::function<void(const std::string&)> showError = {});

    // 1 after OK, 2 after Cancel, Escape or the close box.
    int showModal();

    // The widget made for a control id; nullptr when there is none.
    QWidget* widget(int id) const;
    CDynDialogEx& description() { return dialog_; }

    // What the OK and other push buttons do (public so tests can press them directly).
    void pressOk();
    void pressCommand(int id);

private:
    // The widget for one control of the description, its buttons wired.
    QWidget* makeWidget(const DynControl& c);
    void showValues();
    void readValues();

    CDynDialogEx& dialog_;
    std::function<void(const std::string&)> showError_;
    std::map<int, QWidget*> widgets_;
};

// Shows a description modally; refusals go to the platform's message box. 1 OK, 2 cancelled.
int showDynDialog(CDynDialogEx& dialog, Platform& platform, QWidget* parent);

// Decoder > Configuration for a built-in entry: true when OK stored new values (the caller then
// runs autorun()). false when cancelled, and for entries without parameters or script entries
// (whose register dialog is the script engine's).
bool runDecoderConfigurationDialog(Workbench& wb, QWidget* parent);

// Decoder > Setup Channels: true on OK. autorun() is due after it whatever the result.
bool runSetupChannelsDialog(Workbench& wb, QWidget* parent);

// Edit > Channels: true on OK (the caller then refreshes the Logic panel).
bool runChannelsDialog(Workbench& wb, QWidget* parent);

}  // namespace zf
