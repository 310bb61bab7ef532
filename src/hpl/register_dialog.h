#pragma once
// The register dialog of a script: one row per register the script defined, each shown and
// edited by the register's format letter (B binary, D decimal, H hexadecimal, C one check box
// per bit, L a list of the description's items, anything else hexadecimal). GET opens it with
// the registers it names; Decoder > Configuration opens it with every named register.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dyn_dialog.h"
#include "platform/platform.h"

namespace zf {

struct HplProgram;

inline constexpr std::string_view kConfigurationRegistersCaption = "Configuration Registers";
inline constexpr std::size_t kMaxRegisterRows = 32;

// The row kind a format letter is edited as. Upper- and lower-case letters mean the same;
// letters without a meaning of their own become hexadecimal.
char registerRowKind(char format);

// The dialog over a list of registers. Rows follow the fields' order; at most 32 are shown.
class RegisterDialog : public ParameterDialog {
public:
    RegisterDialog(std::string caption, const std::vector<RegisterField>& fields);

    // Writes the rows' values into the fields they were made from. After opening this is only
    // the lowering of a list register beyond its last item (kept even when the dialog is
    // cancelled); after an accepted OK, every edited value.
    void storeValues(std::vector<RegisterField>& fields) const;
};

// Every register the script gave a display name, in register order.
std::vector<RegisterField> configurationRegisterFields(const HplProgram& program);

// Decoder > Configuration for a script entry: 0 when the script defines no register (no
// dialog), else 1 after OK and 0 after Cancel. The values the dialog leaves are stored in the
// program's registers either way (Cancel leaves them as they were, but for a list clamp).
int configurationRegisters(HplProgram& program, Platform& platform);

}  // namespace zf
