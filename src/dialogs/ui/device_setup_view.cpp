/*
 * Builds the Device Setup dialog around a DeviceSetupModel opened from the settings and, when a
 * device exists, its USB link. Combo box changes go to model.select, and OK closes the dialog only
 * when model.apply accepts the choice.
 */
#include "dialogs/ui/device_setup_view.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "device/device_protocol.h"
#include "dialogs/device_setup.h"
#include "session/workbench.h"

namespace zf {

bool runDeviceSetupDialog(Workbench& wb, QWidget* parent) {
    DeviceSetupModel model =
        DeviceSetupModel::open(wb.settings, wb.device ? &wb.device->usbLink : nullptr);
    // Widgets created with the dialog as parent are freed with it when it leaves scope.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("deviceSetupDialog"));
    dialog.setWindowTitle(QString::fromUtf8(kDeviceSetupCaption.data(),
                                            static_cast<qsizetype>(kDeviceSetupCaption.size())));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* port = new QComboBox(&dialog);
    port->setObjectName(QStringLiteral("port"));
    for (const std::string& entry : model.entries) port->addItem(QString::fromStdString(entry));
    // Set before the signal is connected, so the initial selection does not call model.select.
    port->setCurrentIndex(model.selection);
    form->addRow(
        QString::fromUtf8(kDevicePortLabel.data(), static_cast<qsizetype>(kDevicePortLabel.size())),
        port);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    // "Test" is offered and does nothing.
    QPushButton* test = buttons->addButton(QObject::tr("Test"), QDialogButtonBox::ActionRole);
    test->setObjectName(QStringLiteral("test"));
    layout->addWidget(buttons);
    QObject::connect(port, &QComboBox::currentIndexChanged, &dialog,
                     [&model](int index) { model.select(index); });
    // The lambdas capture model and wb by reference, which holds because exec() runs the whole
    // dialog inside this function.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (model.apply(wb.settings)) dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace zf
