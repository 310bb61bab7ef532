/*
 * Two edit dialogs, Resample and Transposition, each built as a modal QDialog over its model from
 * dialogs/edit_dialogs.h. Each function opens the model, fills widgets from it, blocks in exec()
 * and, only when the dialog returns Accepted, hands the model's result to the edit command.
 * Success is that command returning 0. The okCancel helper wires only Cancel, so each dialog
 * decides itself what OK does: Resample checks the typed rate first, while Transposition accepts
 * at once. The lambdas capture locals by reference, which holds because exec() returns before any
 * of them go out of scope.
 */
#include "dialogs/ui/edit_dialogs_view.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <array>

#include "dialogs/edit_dialogs.h"
#include "dialogs/option_dialogs.h"
#include "platform/ui/qt_platform.h"
#include "session/edit_commands.h"
#include "session/workbench.h"

namespace zf {

namespace {


// Only rejected is connected here; the caller connects accepted so it can refuse OK and keep the
// dialog open.
QDialogButtonBox* okCancel(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

// The typed text goes into model.rateText, and model.newRate() decides whether it is a usable
// rate. When it is not, a warning box is shown, focus returns to the field and the dialog stays
// open.
std::optional<std::uint32_t> askResampleRate(Workbench& wb, QWidget* parent) {
    ResampleDialogModel model = ResampleDialogModel::open(wb.settings);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("resampleDialog"));
    dialog.setWindowTitle(toQString(kResampleTitle));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* rate = new QLineEdit(toQString(model.rateText), &dialog);
    rate->setObjectName(QStringLiteral("rate"));
    // The pattern "[0-9]*" admits only digits but also the empty string, so "12a" cannot be typed
    // while an empty field still reaches newRate().
    rate->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), rate));
    form->addRow(toQString(kResampleFieldName), rate);
    layout->addLayout(form);
    QDialogButtonBox* buttons = okCancel(dialog);
    layout->addWidget(buttons);
    // Written only on the path that calls accept(), and read only when exec() reports Accepted.
    std::uint32_t newRate = 0;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        model.rateText = rate->text().toStdString();
        if (const auto r = model.newRate()) {
            newRate = *r;
            dialog.accept();
            return;
        }
        wb.platform.messageBox(kEnterIntegerText, kAppCaption, MsgButtons::Ok, MsgIcon::Warning);
        rate->setFocus();
    });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return newRate;
}

bool runResampleDialog(Workbench& wb, QWidget* parent) {
    const auto newRate = askResampleRate(wb, parent);
    // Short-circuit: resampleTo runs only when a rate was given, and the result is true only when
    // it returns 0.
    return newRate && resampleTo(wb, *newRate) == 0;
}

bool runTranspositionDialog(Workbench& wb, QWidget* parent) {
    TranspositionModel model = TranspositionModel::open(wb.settings, wb.channels);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("transpositionDialog"));
    dialog.setWindowTitle(toQString(kTranspositionTitle));
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QGridLayout;
    // Every combo gets model.items in the same order, so a combo index is an index into
    // model.items.
    std::array<QComboBox*, 8> lists{};
    for (int row = 0; row < 8; ++row) {
        const auto r = static_cast<std::size_t>(row);
        grid->addWidget(new QLabel(toQString(model.labels[r]), &dialog), row, 0);
        auto* list = new QComboBox(&dialog);
        list->setObjectName(QStringLiteral("channel%1").arg(row + 1));
        for (const std::string& item : model.items) list->addItem(toQString(item));
        grid->addWidget(list, row, 1);
        lists[r] = list;
    }
    layout->addLayout(grid);
    // Pushes model.selection into the combos. The first call comes before the connections below,
    // so it does not call model.select. After Set Default, each combo whose index changes calls
    // model.select again.
    auto showSelection = [&] {
        for (std::size_t r = 0; r < lists.size(); ++r)
            lists[r]->setCurrentIndex(model.selection[r]);
    };
    showSelection();
    for (int row = 0; row < 8; ++row) {
        QObject::connect(lists[static_cast<std::size_t>(row)], &QComboBox::currentIndexChanged,
                         &dialog, [&model, row](int index) { model.select(row, index); });
    }
    auto* setDefault = new QPushButton(toQString(kSetDefaultText), &dialog);
    setDefault->setObjectName(QStringLiteral("setDefault"));
    // Without this, a QPushButton in a QDialog is auto-default, and Enter could press Set Default
    // instead of OK.
    setDefault->setAutoDefault(false);
    QObject::connect(setDefault, &QPushButton::clicked, &dialog, [&] {
        model.setDefault();
        showSelection();
    });
    layout->addWidget(setDefault);
    QDialogButtonBox* buttons = okCancel(dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The mapping is applied only after OK; true only when transposeChannels returns 0.
    return transposeChannels(wb, model.map()) == 0;
}

}  // namespace zf
