/*
 * A two-list picker over SelectTypeModel. The model holds the state, and the lists and count
 * labels only show it. A group row change calls selectGroup, then fillChips rebuilds the chip list
 * with no chip selected. A chip row change calls selectChip. OK or a chip double click goes
 * through pressOk, which closes only when the model can accept. Programmatic list changes are
 * wrapped in signal blockers so they never reach the model as user choices. After OK,
 * runSelectTypeDialog hands the model a decoder environment to store the choice.
 */
#include "dialogs/ui/select_type_dialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "decoders/decoder_context.h"
#include "session/workbench.h"

namespace zf {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Selects a line without letting the list report it back as a user's choice.
void selectLine(QListWidget* list, int line) {
    // Without the blocker, currentRowChanged would call selectGroup or selectChip. A line outside
    // the list, such as 5 in a three-line list, selects row -1.
    const QSignalBlocker block(list);
    list->setCurrentRow(line >= 0 && line < list->count() ? line : -1);
    // A negative line also clears any highlighted items.
    if (line < 0) list->clearSelection();
}

}  // namespace

SelectTypeDialog::SelectTypeDialog(const ChipCatalogue& catalogue, const SettingsRecord& settings,
                                   QWidget* parent)
    : QDialog(parent), model_(catalogue, settings) {
    setWindowTitle("Select Type");
    setModal(true);

    groups_ = new QListWidget(this);
    groups_->setObjectName("groupList");
    chips_ = new QListWidget(this);
    chips_->setObjectName("chipList");
    // Chip lines line up their sizes by padding the names with blanks.
    chips_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    groupCount_ = new QLabel(qs(model_.groupCountText()), this);
    groupCount_->setObjectName("groupCount");
    chipCount_ = new QLabel(qs(model_.chipCountText()), this);
    chipCount_->setObjectName("chipCount");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setCenterButtons(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Group", this), 0, 0);
    grid->addWidget(groupCount_, 0, 1, Qt::AlignRight);
    grid->addWidget(new QLabel("Chip", this), 0, 2);
    grid->addWidget(chipCount_, 0, 3, Qt::AlignRight);
    grid->addWidget(groups_, 1, 0, 1, 2);
    grid->addWidget(chips_, 1, 2, 1, 2);
    grid->addWidget(buttons, 2, 0, 1, 4);
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(0, 1);

    for (const std::string& g : model_.groupLines()) groups_->addItem(qs(g));
    // Chips are selected after fillChips, because fillChips clears the chip selection it rebuilds.
    selectLine(groups_, model_.groupLine());
    fillChips();
    selectLine(chips_, model_.chipLine());
    // At least 28 widths of 'M' in the fixed font.
    chips_->setMinimumWidth(QFontMetrics(chips_->font()).horizontalAdvance(QString(28, 'M')));

    connect(groups_, &QListWidget::currentRowChanged, this, [this](int row) {
        model_.selectGroup(row);
        fillChips();
    });
    connect(chips_, &QListWidget::currentRowChanged, this,
            [this](int row) { model_.selectChip(row); });
    connect(chips_, &QListWidget::itemDoubleClicked, this, [this] { pressOk(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { pressOk(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SelectTypeDialog::fillChips() {
    {
        // Blocked so clearing and refilling do not report row -1 to selectChip. The block ends
        // before the count label is updated.
        const QSignalBlocker block(chips_);
        chips_->clear();
        for (const std::string& line : model_.chipLines()) chips_->addItem(qs(line));
        chips_->setCurrentRow(-1);
        chips_->clearSelection();
    }
    chipCount_->setText(qs(model_.chipCountText()));
}

void SelectTypeDialog::pressOk() {
    // When canAccept is false, nothing happens and the dialog stays open.
    if (model_.canAccept()) accept();
}

bool runSelectTypeDialog(Workbench& wb, QWidget* parent) {
    SelectTypeDialog dialog(wb.decoders.catalogue, wb.settings, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    DecoderEnv env = decoderEnv(wb);
    // The dialog, and so its model, is still in scope after exec(); the result is whatever the
    // model's accept returns.
    return dialog.model().accept(env);
}

}  // namespace zf
