/*
 * Puts a script's registers into a ParameterDialog and back. rowsOf turns register fields into
 * rows. The constructor then relabels each edit row with the register's own format letter, and
 * storeValues copies row values back by position. configurationRegisterFields collects the named
 * general registers of an HplProgram. configurationRegisters hands those fields to the platform's
 * editor and writes the results back into the program's registers.
 */
#include "hpl/register_dialog.h"

#include <algorithm>
#include <cctype>

#include "hpl/hpl_program.h"

namespace zf {

namespace {

// The label after a row's edit field.
constexpr int kLabelLeft = 145;

std::vector<ParameterRow> rowsOf(const std::vector<RegisterField>& fields) {
    std::vector<ParameterRow> rows;
    for (const RegisterField& f : fields) {
        // Rows beyond kMaxRegisterRows are dropped, so row i always matches field i.
        if (rows.size() == kMaxRegisterRows) break;
        ParameterRow r;
        r.value = f.value;
        r.name = f.name;
        r.kind = registerRowKind(f.format);
        // Definitions hold 1..32; anything else read from elsewhere is kept in that range.
        r.bits = static_cast<std::uint8_t>(std::clamp(f.width, 1u, 32u));
        r.options = f.description;
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace

char registerRowKind(char format) {
    switch (format) {
        case 'B':
        case 'b':
        case 'D':
        case 'd':
        case 'H':
        // B, D and H keep the case they were written in; C and L fold to upper case; anything else
        // is edited as hexadecimal.
        case 'h': return format;
        case 'C':
        case 'c': return 'C';
        case 'L':
        case 'l': return 'L';
        default: return 'H';
    }
}

RegisterDialog::RegisterDialog(std::string caption, const std::vector<RegisterField>& fields)
    : ParameterDialog(rowsOf(fields), std::move(caption)) {
    // An edit field is followed by the register's own format letter, whatever its case.
    const std::size_t n = std::min(fields.size(), kMaxRegisterRows);
    for (const DynControl& c : controls()) {
        if (c.className != kDynStatic || c.rect.left != kLabelLeft) continue;
        // Rows are taken as laid out 20 units apart from a top of 8, so a label at top 48 is row
        // 2.
        const auto row = static_cast<std::size_t>((c.rect.top - 8) / 20);
        if (row >= n) continue;
        const char f = fields[row].format;
        const char kind = registerRowKind(f);
        // Check-box and list rows keep the labels the base dialog gave them.
        if (kind == 'C' || kind == 'L') continue;
        const bool letter = std::isalpha(static_cast<unsigned char>(f)) != 0;
        // A format that is not a letter (edited as hexadecimal) gets an empty label.
        control(c.id)->caption = letter ? std::string(1, f) : std::string();
    }
}

void RegisterDialog::storeValues(std::vector<RegisterField>& fields) const {
    const std::span<const ParameterRow> r = rows();
    // Values are paired by index; fields without a row (past 32) keep their values.
    for (std::size_t i = 0; i < r.size() && i < fields.size(); ++i) fields[i].value = r[i].value;
}

std::vector<RegisterField> configurationRegisterFields(const HplProgram& program) {
    std::vector<RegisterField> fields;
    for (unsigned i = 0; i < kHplGeneralRegisters; ++i) {
        const HplRegisterDefinition& d = program.registerDefinitions[i];
        if (d.name.empty()) continue;
        // Unnamed registers are skipped, so each field carries its register number i to be written
        // back to the right register.
        fields.push_back({i, d.name, d.format, d.width, d.description, program.registers[i]});
    }
    return fields;
}

int configurationRegisters(HplProgram& program, Platform& platform) {
    if (program.registerDefinitionCount == 0) return 0;
    std::vector<RegisterField> fields = configurationRegisterFields(program);
    if (fields.empty()) return 0;
    const bool ok = platform.editRegisters(kConfigurationRegistersCaption, fields);
    // Values are written back whether the editor reports OK or Cancel; fields naming a register
    // outside the general range are ignored.
    for (const RegisterField& f : fields)
        if (f.reg < kHplGeneralRegisters) program.registers[f.reg] = f.value;
    return ok ? 1 : 0;
}

}  // namespace zf
