#include "hpl/compile_error_dialog.h"

#include <algorithm>

namespace zf {

CompileErrorDialog::CompileErrorDialog(const HplCompileError& error)
    : CDynDialogEx(std::string(kHplErrorCaption)), line_(error.sourceLine) {
    messageId_ = addControl(kDynStatic, error.text(), 0, 0, DynRect{8, 10, 200, 30});
    // The field widens by 3 units for each character beyond 30, up to a right edge of 400.
    const int extra = line_.size() > 30 ? static_cast<int>(std::min<std::size_t>(line_.size() - 30, 200)) * 3 : 0;
    lineId_ = addControl(kDynEdit, "", kDynAutoHScroll | kDynTabStop, kDynClientEdge,
                         DynRect{8, 32, std::min(200 + extra, 400), 44}, &line_);
}

}  // namespace zf
