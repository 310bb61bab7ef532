#pragma once
// The dialogs of the edit commands that ask for values, on Qt. Each runs the edit on OK.
#include <cstdint>
#include <optional>

class QWidget;

namespace zf {

class Workbench;

// The Resample dialog alone: the new rate typed, or none when cancelled. It starts from the
// rate of the tab's capture (`scopeRate` on the Scope tab, else `logicRate`).
std::optional<std::uint32_t> askResampleRate(Workbench& workbench, QWidget* parent);
// Asks for the new rate and resamples the logic capture to it. True when left with OK and the
// capture was changed (the caller redraws it).
bool runResampleDialog(Workbench& workbench, QWidget* parent);
// Asks where each channel goes and moves them. True when left with OK and the capture changed.
bool runTranspositionDialog(Workbench& workbench, QWidget* parent);

}  // namespace zf
