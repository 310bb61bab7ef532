/*
 * Qt front for EmulatorModel. The constructor picks the model's module and starts it with the
 * connected controller or with none. It then builds the mode list and the two buttons. Every user
 * action goes to the model first, and showModel then copies the model's list index and Configure
 * state back into the widgets, so the widgets hold no state of their own. The Emulator tab's menu
 * commands reach the same handlers as the buttons.
 */
#include "instruments/ui/emulator_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "device/device_protocol.h"
#include "instruments/ui/emulator_setup_dialog.h"
#include "session/workbench.h"

namespace zf {

EmulatorPanel::EmulatorPanel(Workbench& workbench, Platform& platform, QWidget* parent)
    : QWidget(parent),
      workbench_(workbench),
      model_(platform, workbench.paths.exeDir),
      list_(new QListWidget(this)),
      configure_(new QPushButton(tr("Configure"), this)),
      setMode_(new QPushButton(tr("Set Emulation Mode"), this)) {
    model_.setModule(
        carriedEmulatorModule(workbench.paths.exeDir, workbench.deviceOptions.simulate));
    // startUp takes the controller by reference or nullptr, so the panel also comes up without a
    // connected device.
    if (workbench_.device)
        model_.startUp(*workbench_.device);
    else
        model_.startUp(nullptr);

    for (std::string_view t : kEmulatorModeTexts)
        list_->addItem(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    // A selection goes to the model first; showModel then sets the row to the model's listIndex,
    // which moves it back if the model kept another index.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        model_.selectMode(row);
        showModel();
    });
    connect(configure_, &QPushButton::clicked, this, [this] { onConfigure(); });
    connect(setMode_, &QPushButton::clicked, this, [this] { onSetEmulationMode(); });

    auto* label = new QLabel(tr("Mode"), this);
    label->setBuddy(list_);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(configure_);
    buttons->addWidget(setMode_);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout;
    column->addWidget(label);
    column->addWidget(list_);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(column);
    layout->addLayout(buttons);
    layout->addStretch(1);
    showModel();
}

void EmulatorPanel::showModel() {
    // Blocks currentRowChanged so that setting the row here does not call selectMode and showModel
    // again.
    const QSignalBlocker block(list_);
    list_->setCurrentRow(model_.listIndex());
    configure_->setEnabled(model_.configureEnabled());
}

void EmulatorPanel::activate(bool on) { model_.activate(on); }

void EmulatorPanel::registerCommands(CommandHandlers& handlers) {
    handlers.onTab(kModeEmulator, kCmdOpen, [this] { return onOpen(); });
    handlers.onTab(kModeEmulator, kCmdSave, [this] { return onSave(); });
    handlers.onTab(kModeEmulator, kCmdSaveAs, [this] { return onSaveAs(); });
    handlers.onTab(kModeEmulator, kCmdEmulatorConfigure, [this] { return onConfigure(); });
}

bool EmulatorPanel::onOpen() {
    const bool ok = model_.onOpen();
    showModel();
    return ok;
}

bool EmulatorPanel::onSave() { return model_.onSave(); }

bool EmulatorPanel::onConfigure() {
    if (!model_.configureEnabled()) return false;
    EmulatorSetupDialog dialog(model_.record(), this);
    // setupRunner replaces the modal exec when set; refreshPanel and showModel run whether or not
    // the dialog was accepted.
    const bool accepted = setupRunner ? setupRunner(&dialog) : dialog.exec() == QDialog::Accepted;
    // The dialog brings its fields into range on opening; keep the constants in step too.
    model_.refreshPanel();
    showModel();
    return accepted;
}

bool EmulatorPanel::onSetEmulationMode() {
    if (!workbench_.device) return false;
    // A return of 0 from the model counts as success; the list and Configure button are refreshed
    // either way.
    const bool ok = model_.setEmulationMode(*workbench_.device) == 0;
    showModel();
    return ok;
}

}  // namespace zf
