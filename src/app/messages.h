#pragma once
// Standard message boxes with printf-style texts (the program's own formats only).
#include <string_view>

#include "app/format.h"
#include "app/platform.h"

namespace zf {

struct MsgStyle {
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

MsgResult messageBoxf(Platform& platform, MsgStyle style, const char* format, ...) ZF_PRINTF(3, 4);

// "Error " followed by the text, with the error icon.
MsgResult errorBoxf(Platform& platform, const char* format, ...) ZF_PRINTF(2, 3);

// Shows the text with the error icon, then ends the process with exit code 1.
[[noreturn]] void fatalError(Platform& platform, std::string_view text);

}  // namespace zf
