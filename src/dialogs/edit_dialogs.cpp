/*
 * Models the argument of the Resample and Transposition edit commands. Resample starts from the
 * active mode's rate and accepts only a plain decimal number that fits in 32 bits. Transposition
 * labels every channel and offers one list item per channel in use, clamped to 1..8. Its eight row
 * selections start from the settings' start map (1-based, 0 meaning none) through select(), which
 * ignores out-of-range indices. map() turns them back into that 1-based form.
 */
#include "dialogs/edit_dialogs.h"

#include <algorithm>
#include <cstdio>

#include "capture/buffer_edits.h"
#include "config/mode.h"
#include "config/settings.h"

namespace zf {

// ---- Resample ----------------------------------------------------------------------------------

ResampleDialogModel ResampleDialogModel::open(const SettingsRecord& settings) {
    ResampleDialogModel m;
    // Any mode other than Scope uses the logic rate.
    m.oldRate = settings.activeMode == kModeScope ? settings.scopeRate : settings.logicRate;
    m.rateText = std::to_string(m.oldRate);
    return m;
}

std::optional<std::uint32_t> ResampleDialogModel::parseRate(std::string_view text) {
    std::uint64_t n = 0;
    for (const char c : text) {
        // Signs, spaces and letters all reject the text; an empty text leaves 0.
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
        // Checking after every digit keeps n within 64 bits; for example, "4294967296" is refused
        // at its last digit.
        if (n > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

// ---- Transposition -----------------------------------------------------------------------------

TranspositionModel TranspositionModel::open(const SettingsRecord& settings,
                                            const ChannelDescriptors& channels) {
    TranspositionModel m;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%u:%s", static_cast<unsigned>(i + 1),
                      channels[i].name.c_str());
        m.labels[i] = text;
    }
    // Zero counts as one channel and anything above 8 as eight.
    const std::uint32_t count =
        std::clamp<std::uint32_t>(settings.channelCount, 1, static_cast<std::uint32_t>(8));
    for (std::uint32_t i = 0; i < count; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%u: %s", i + 1, channels[i].name.c_str());
        m.items.emplace_back(text);
    }
    const std::array<std::uint8_t, 8> start = transpositionStartMap(settings);
    for (int row = 0; row < 8; ++row) {
        // Clearing first means a start entry of 0, or one past the items, which select() ignores,
        // leaves the row with no selection; a start entry of 3 picks item 2.
        m.selection[static_cast<std::size_t>(row)] = -1;
        m.select(row, static_cast<int>(start[static_cast<std::size_t>(row)]) - 1);
    }
    return m;
}

void TranspositionModel::select(int row, int index) {
    if (row < 0 || row >= 8) return;
    if (index < -1 || index >= static_cast<int>(items.size())) return;
    selection[static_cast<std::size_t>(row)] = index;
}

void TranspositionModel::setDefault() {
    for (int row = 0; row < 8; ++row)
        selection[static_cast<std::size_t>(row)] = row < static_cast<int>(items.size()) ? row : -1;
}

std::array<std::uint8_t, 8> TranspositionModel::map() const {
    std::array<std::uint8_t, 8> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(selection[i] + 1);
    return out;
}

}  // namespace zf
