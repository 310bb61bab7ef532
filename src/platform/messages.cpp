/*
 * Formats printf-style texts into the Platform's message boxes, ends the process after a fatal
 * error, and writes whole files with an error box on failure.
 */
#include "platform/messages.h"

#include <cstdlib>

#include "base/file_utils.h"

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
    // Reached only after the error box is dismissed.
    std::exit(1);
}

int writeWholeFile(Platform& platform, const std::string& path, const void* data,
                   std::size_t size) {
    FileFault fault;
    // The caller sees only 0 or 1; the reason goes into the box.
    if (writeFileAtomic(path, data, size, WriteMode::Normal, &fault)) return 0;
    platform.error(fileFaultText("Error save file", path, fault));
    return 1;
}

}  // namespace zf
