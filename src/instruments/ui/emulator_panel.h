#pragma once
// The Emulator tab: the mode list, "Configure" (the Setup dialog for the UART bridge) and
// "Set Emulation Mode". A thin view over EmulatorModel.
#include <QWidget>
#include <functional>
#include <string_view>

#include "instruments/emulator_model.h"
#include "shell/main_window_model.h"

class QListWidget;
class QPushButton;

namespace zf {

class Platform;
class Workbench;

class EmulatorPanel : public QWidget, public Panel {
public:
    // Reads "default.emu" and, with a controller connected, its mode.
    EmulatorPanel(Workbench& workbench, Platform& platform, QWidget* parent = nullptr);

    void activate(bool on) override;

    void setStatusSink(std::function<void(std::string_view)> sink) {
        model_.setStatusSink(std::move(sink));
    }

    // Plugs the menu commands below into the main window for the Emulator tab.
    void registerCommands(CommandHandlers& handlers);

    // Menu commands while the Emulator tab is active.
    bool onOpen();
    bool onSave();
    bool onSaveAs() { return onSave(); }
    // The Setup dialog, only while "UART" is selected; true when left with OK.
    bool onConfigure();
    bool onSetEmulationMode();

    EmulatorModel& model() { return model_; }
    QListWidget* modeList() { return list_; }
    QPushButton* configureButton() { return configure_; }
    QPushButton* setModeButton() { return setMode_; }

    // Runs instead of the modal Setup dialog when set (tests): gets the dialog, returns whether
    // it was accepted.
    std::function<bool(QWidget* dialog)> setupRunner;

private:
    void showModel();

    Workbench& workbench_;
    EmulatorModel model_;
    QListWidget* list_;
    QPushButton* configure_;
    QPushButton* setMode_;
};

}  // namespace zf
