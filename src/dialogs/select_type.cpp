/*
 * Holds the Select Type dialog state over a catalogue that the model only refers to, so the
 * catalogue must outlive it. The constructor takes the first lines, selections and count texts
 * from openSelectType. selectGroup rebuilds the chip lines for a group, selectedIndex maps both
 * selections to a catalogue index, and accept hands them to confirmSelectType.
 */
#include "dialogs/select_type.h"

namespace zf {

SelectTypeModel::SelectTypeModel(const ChipCatalogue& catalogue, const SettingsRecord& settings)
    : catalogue_(catalogue) {
    SelectTypeView v = openSelectType(catalogue, settings);
    groupLines_ = std::move(v.groupLines);
    chipLines_ = std::move(v.chipLines);
    groupLine_ = v.groupLine;
    chipLine_ = v.chipLine;
    groupCountText_ = std::move(v.groupCountText);
    chipCountText_ = std::move(v.chipCountText);
}

void SelectTypeModel::selectGroup(int line) {
    // Any group change clears the chip selection first, including the out-of-range case.
    chipLine_ = -1;
    if (line < 0 || static_cast<std::uint32_t>(line) >= catalogue_.groupCount()) {
        groupLine_ = -1;
        chipLines_.clear();
        chipCountText_ = countLabel(0);
        return;
    }
    groupLine_ = line;
    const auto group = static_cast<std::uint32_t>(line);
    chipLines_ = selectTypeChipLines(catalogue_, group);
    chipCountText_ = countLabel(catalogue_.groups[group].count);
}

void SelectTypeModel::selectChip(int line) {
    chipLine_ = line >= 0 && static_cast<std::size_t>(line) < chipLines_.size() ? line : -1;
}

std::int64_t SelectTypeModel::selectedIndex() const {
    if (!canAccept()) return -1;
    const ChipGroup& g = catalogue_.groups[static_cast<std::size_t>(groupLine_)];
    if (g.first < 0 || static_cast<std::uint32_t>(chipLine_) >= g.count) return -1;
    const std::int64_t index = static_cast<std::int64_t>(g.first) + chipLine_;
    return index < static_cast<std::int64_t>(catalogue_.entryCount()) ? index : -1;
}

bool SelectTypeModel::accept(DecoderEnv& env) const {
    if (!canAccept()) return false;
    return confirmSelectType(env, groupLine_, chipLine_) == 0;
}

}  // namespace zf
