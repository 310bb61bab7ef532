#pragma once
// The six modes of the window, one per tab, in the order the settings record stores them
// (activeMode).

namespace zf {

enum Mode : int { kModeGenerator = 0, kModeProbe, kModeLogic, kModeScope, kModeEmulator, kModeLog };
inline constexpr int kModeCount = 6;

}  // namespace zf
