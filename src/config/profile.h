#pragma once
// The profile file: a small INI file beside the settings (recent files, USB ids, the script key).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zf {

class Profile {
public:
    // Reads the file; a missing or unreadable file gives an empty profile. Never fails.
    void load(const std::string& path);
    // Parses INI text ("[Section]" lines, "key=value" lines; ';' and '#' start comments).
    void parse(std::string_view text);
    // Writes the whole profile back to the path it was loaded from. True on success.
    bool save();
    // Saves only when something changed since the load or the last save. True when nothing
    // needed saving or the save succeeded.
    bool saveIfChanged();
    bool changed() const { return changed_; }
    std::string text() const;

    std::string value(std::string_view section, std::string_view key,
                      std::string_view fallback = {}) const;
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    void removeValue(std::string_view section, std::string_view key);

    // The recent-file list (section "Recent File List", keys File1..FileN), newest first.
    static constexpr std::size_t kRecentFiles = 4;
    std::vector<std::string> recentFiles() const;
    void addRecentFile(const std::string& path);
    void removeRecentFile(const std::string& path);

    const std::string& path() const { return path_; }

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    void setRecentFiles(const std::vector<std::string>& files);
    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;

    std::string path_;
    std::vector<Section> sections_;
    bool changed_ = false;
};

}  // namespace zf
