/*
 * Handles the settings subcommand: show prints every field, get prints one, and set parses a value
 * into the loaded record and saves it to the settings file. Each run opens its own CliSession, so
 * the values printed and saved are those of the record that session loaded. get and set look the
 * name up before opening the session. set writes only when the value survives the start-up clamps
 * and the file was readable.
 */
#include <CLI/CLI.hpp>
#include <cstdio>

#include "base/file_utils.h"
#include "cli/cli_session.h"
#include "config/settings_fields.h"
#include "decoders/decoder_run.h"

namespace zf::cli {

namespace {

// Filled by whichever of get or set is parsed; the two share this one record because settings
// accepts exactly one subcommand.
struct SettingsArgs {
    std::string name;
    std::string value;
};

int showSettings(const GlobalOptions& options) {
    CliSession session(options);
    if (!session.open()) return kExitError;
    const SettingsRecord& r = session.workbench().settings;
    // Fields print in settingsFields' order, one NAME: TEXT line each, as fieldText formats them.
    for (const auto& f : settingsFields())
        std::printf("%s: %s\n", f.name.c_str(), fieldText(r, f).c_str());
    return kExitOk;
}

// Runs fn on the named field of a started Workbench; an unknown name is a usage error.
template <typename Fn>
int withField(const GlobalOptions& options, const std::string& name, Fn fn) {
    // The name is checked before the session opens, so a misspelt name fails without loading
    // anything.
    const SettingsField* f = findSettingsField(name);
    if (!f) {
        std::fprintf(stderr, "Unknown setting: %s\n", name.c_str());
        return kExitUsage;
    }
    CliSession session(options);
    if (!session.open()) return kExitError;
    return fn(session.workbench(), *f);
}

int getSetting(const GlobalOptions& options, const std::string& name) {
    return withField(options, name, [](Workbench& wb, const SettingsField& f) {
        std::printf("%s\n", fieldText(wb.settings, f).c_str());
        return kExitOk;
    });
}

int setSetting(const GlobalOptions& options, const std::string& name, const std::string& value) {
    return withField(options, name, [&value](Workbench& wb, const SettingsField& f) {
        std::string error;
        // A value the field cannot parse is a usage error, and nothing has been saved.
        if (!setFieldFromText(wb.settings, f, value, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return kExitUsage;
        }
        // A value start-up would correct is refused rather than stored and silently changed.
        SettingsRecord corrected = wb.settings;
        applyLoadClamps(corrected);
        clampRates(corrected);
        syncChipSelection(corrected, wb.decoders.catalogue);
        // Only the named field is compared, as text; what is saved below is wb.settings itself,
        // not the corrected copy.
        if (fieldText(corrected, f) != fieldText(wb.settings, f)) {
            std::fprintf(stderr, "%s: %s is out of range (it would be read as %s); not saved\n",
                         f.name.c_str(), value.c_str(), fieldText(corrected, f).c_str());
            return kExitError;
        }
        // Saving would overwrite a file that exists but was not read, so the command stops here
        // instead.
        if (wb.settingsLoad.status == SettingsLoad::Unreadable) {
            std::fprintf(stderr, "%s: could not be read, so it is not replaced\n",
                         wb.paths.settingsFile.c_str());
            return kExitError;
        }
        FileFault fault;
        if (saveSettings(wb.settings, wb.paths.settingsFile, &fault) != 0) {
            std::fprintf(stderr, "%s\n",
                         fileFaultText("Error save file", wb.paths.settingsFile, fault).c_str());
            return kExitError;
        }
        return kExitOk;
    });
}

}  // namespace

void addSettingsCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
    // Held by shared_ptr so the parsed values stay alive inside the action lambdas that main runs
    // after parsing; options is captured by reference and must outlive them too.
    auto args = std::make_shared<SettingsArgs>();
    CLI::App* settings = app.add_subcommand("settings", "Show or change the stored settings");
    settings->require_subcommand(1);

    settings->add_subcommand("show", "Print every named setting")->callback([&options, &action] {
        action = [&options] { return showSettings(options); };
    });
    CLI::App* get = settings->add_subcommand("get", "Print one setting");
    get->add_option("NAME", args->name, "Field name, e.g. logicRate or colors[4]")->required();
    get->callback([&options, &action, args] {
        action = [&options, args] { return getSetting(options, args->name); };
    });
    CLI::App* set = settings->add_subcommand("set", "Change one setting and save");
    set->add_option("NAME", args->name, "Field name")->required();
    set->add_option("VALUE", args->value, "Decimal, or hex with 0x")->required();
    set->callback([&options, &action, args] {
        action = [&options, args] { return setSetting(options, args->name, args->value); };
    });
}

}  // namespace zf::cli
