#pragma once
// The Logic panel's measurement between the selection marks: time, frequency or sample count.
#include <cstdint>
#include <string>

#include "config/view_options.h"
#include "logic/view_state.h"

namespace zf {

enum DisplayKind : std::uint32_t { kDisplayTime = 0, kDisplayFreq = 1, kDisplayPoints = 2 };

// The label's text cycling Time -> Freq -> Pnt.
const char* displayKindLabel(std::uint32_t displayKind);
std::uint32_t nextDisplayKind(std::uint32_t displayKind);

// The measured value: empty in the Delta and Ext.Clk capture modes and while a mark is unset.
// Times are measured at the panel's rate.
std::string measurementText(const CaptureOptions& capture, const ViewState& view,
                            std::uint32_t displayKind);

}  // namespace zf
