#pragma once
// The dialog a compile error is shown in: the message and, below it, the prepared source line
// in a one-line edit field that grows with the line. Built as a run-time dialog description;
// the window or the tests show it.
#include <string>

#include "dialogs/dyn_dialog.h"
#include "hpl/compiler.h"

namespace zf {

inline constexpr std::string_view kHplErrorCaption = "HPL Compilation Error";

class CompileErrorDialog : public CDynDialogEx {
public:
    explicit CompileErrorDialog(const HplCompileError& error);
    int messageId() const { return messageId_; }
    int lineId() const { return lineId_; }

private:
    std::string line_;  // the edit field's text
    int messageId_ = 0;
    int lineId_ = 0;
};

}  // namespace zf
