#pragma once
// Standard message boxes with printf-style texts (the program's own formats only).
#include <cstddef>
#include <string>
#include <string_view>

#include "base/format.h"
#include "platform/platform.h"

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

// As writeFileAtomic; on failure shows "Error save file" with the path and the reason and
// returns 1, else 0.
int writeWholeFile(Platform& platform, const std::string& path, const void* data, std::size_t size);

}  // namespace zf
