#pragma once
// The values the edit commands ask for, without the widgets: the new rate of Resample and the
// channel map of Transposition. Each model starts from the current settings, checks what the
// user entered and hands the edit operation its argument.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/channel.h"

namespace zf {

struct SettingsRecord;

// ---- Resample ----------------------------------------------------------------------------------

inline constexpr std::string_view kResampleTitle = "Resample";
inline constexpr std::string_view kResampleFieldName = "New Freq.";

struct ResampleDialogModel {
    std::uint32_t oldRate = 0;
    std::string rateText;  // decimal digits only

    // Starts at the rate of the current tab: `scopeRate` on the Scope tab, else `logicRate`.
    static ResampleDialogModel open(const SettingsRecord& settings);
    // The entered rate: decimal digits (empty counts as 0, which the edit ignores); none for
    // anything else or a value above 4294967295.
    static std::optional<std::uint32_t> parseRate(std::string_view text);
    std::optional<std::uint32_t> newRate() const { return parseRate(rateText); }
};

// ---- Transposition -----------------------------------------------------------------------------

inline constexpr std::string_view kTranspositionTitle = "Channels Tramsposition";
inline constexpr std::string_view kSetDefaultText = "Set Default";

struct TranspositionModel {
    std::array<std::string, 8> labels;  // "1:C1" .. "8:C8"
    std::vector<std::string> items;     // "1: C1" .. for the channels in use
    std::array<int, 8> selection{};     // item index per row; -1 none

    static TranspositionModel open(const SettingsRecord& settings,
                                   const ChannelDescriptors& channels);
    // Row `row` picks item `index` (-1 clears it); out-of-range values are ignored.
    void select(int row, int index);
    // The identity map, as far as the list reaches.
    void setDefault();
    // Entry i: selected item + 1, 0 for a row without a selection (that channel stays put).
    std::array<std::uint8_t, 8> map() const;
};

}  // namespace zf
