/*
 * Wraps the fields in a RegisterDialog, shows it through the shared dynamic-dialog display, then
 * copies the dialog's values back into the fields whichever button closed it.
 */
#include "hpl/ui/register_dialog_view.h"

#include <string>

#include "dialogs/ui/dyn_dialog_view.h"
#include "hpl/register_dialog.h"

namespace zf {

bool showRegisterDialog(std::string_view caption, std::vector<RegisterField>& fields,
                        Platform& platform, QWidget* parent) {
    RegisterDialog dialog{std::string(caption), fields};
    const int result = showDynDialog(dialog, platform, parent);
    dialog.storeValues(fields);
    return result == kDynResultOk;
}

}  // namespace zf
