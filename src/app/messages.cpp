/*
 * Formats printf-style arguments into one text and hands it to the platform: either as a message
 * box under the program's caption with the chosen buttons and icon, or as an error. fatalError
 * shows its text and exits with code 1.
 */
#include "app/messages.h"

#include <cstdlib>

namespace zf {

MsgResult messageBoxf(Platform& platform, MsgStyle style, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string text = formatTextV(format, args);
    va_end(args);
    return platform.messageBox(text, kAppCaption, style.buttons, style.icon);
}

MsgResult errorBoxf(Platform& platform, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string text = "Error " + formatTextV(format, args);
    va_end(args);
    return platform.error(text);
}

void fatalError(Platform& platform, std::string_view text) {
    platform.error(text);
    std::exit(1);
}

}  // namespace zf
