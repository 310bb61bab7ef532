#pragma once
// Decoder > Select Type: the group list and the chip list of the selected group, each with its
// count.
#include <QDialog>

#include "dialogs/select_type.h"

class QLabel;
class QListWidget;

namespace zf {

class Workbench;

class SelectTypeDialog : public QDialog {
public:
    SelectTypeDialog(const ChipCatalogue& catalogue, const SettingsRecord& settings,
                     QWidget* parent);

    const SelectTypeModel& model() const { return model_; }
    QListWidget* groupList() const { return groups_; }
    QListWidget* chipList() const { return chips_; }
    QLabel* groupCountLabel() const { return groupCount_; }
    QLabel* chipCountLabel() const { return chipCount_; }

    // OK (and a double click on a chip): closes only with a group and a chip selected.
    void pressOk();

private:
    void fillChips();

    SelectTypeModel model_;
    QListWidget* groups_ = nullptr;
    QListWidget* chips_ = nullptr;
    QLabel* groupCount_ = nullptr;
    QLabel* chipCount_ = nullptr;
};

// Runs the dialog; on OK stores chipGroup and chipIndex and prepares the entry, then returns
// true (the caller runs autorun()). Cancel changes nothing and returns false.
bool runSelectTypeDialog(Workbench& wb, QWidget* parent);

}  // namespace zf
