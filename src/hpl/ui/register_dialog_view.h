#pragma once
// The script register dialog on screen (GET and Decoder > Configuration of a script entry).
#include <string_view>
#include <vector>

#include "platform/platform.h"

class QWidget;

namespace zf {

// Shows the fields in the run-time register dialog, modal over parent. true after OK; the fields
// then hold what was entered. After Cancel they hold what the dialog opened with (a list register
// beyond its last item lowered to it). Refused input is reported through platform.
bool showRegisterDialog(std::string_view caption, std::vector<RegisterField>& fields,
                        Platform& platform, QWidget* parent);

}  // namespace zf
