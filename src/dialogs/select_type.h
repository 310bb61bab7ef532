#pragma once
// The Select Type dialog's state: the group list with its count, the chip list of the selected
// group with its count, and what OK does with the two selections. Lines and counts come from the
// catalogue's own functions, so the dialog, the command line and the tests list entries alike.
#include <cstdint>
#include <string>
#include <vector>

#include "decoders/chip_catalogue.h"
#include "decoders/decoder_context.h"

namespace zf {

struct SettingsRecord;

class SelectTypeModel {
public:
    // Opens on the stored chipGroup and chipIndex.
    SelectTypeModel(const ChipCatalogue& catalogue, const SettingsRecord& settings);

    const std::vector<std::string>& groupLines() const { return groupLines_; }
    const std::vector<std::string>& chipLines() const { return chipLines_; }
    int groupLine() const { return groupLine_; }
    int chipLine() const { return chipLine_; }
    // "[7]": the number of groups.
    const std::string& groupCountText() const { return groupCountText_; }
    // "[11]": the number of entries in the selected group.
    const std::string& chipCountText() const { return chipCountText_; }

    // Another group was chosen: its entries are listed, none of them selected. A line outside
    // the list clears both selections.
    void selectGroup(int line);
    void selectChip(int line);
    // OK only acts with a group and a chip selected.
    bool canAccept() const { return groupLine_ >= 0 && chipLine_ >= 0; }
    // The catalogue index the two selections stand for; -1 when they stand for none.
    std::int64_t selectedIndex() const;

    // OK: stores chipGroup and chipIndex and prepares the entry. false (nothing changed) when a
    // selection is missing; the caller then runs autorun().
    bool accept(DecoderEnv& env) const;

private:
    const ChipCatalogue& catalogue_;
    std::vector<std::string> groupLines_;
    std::vector<std::string> chipLines_;
    int groupLine_ = -1;
    int chipLine_ = -1;
    std::string groupCountText_;
    std::string chipCountText_;
};

}  // namespace zf
