/*
 * Keeps an INI file in memory as ordered sections of ordered key/value entries, matching section
 * and key names without regard to ASCII case. load reads the file and parse rebuilds the sections
 * through setValue; text serialises them in stored order and save writes that to the path given to
 * load. Edits that alter content set changed_, which parse and a successful save clear, so
 * saveIfChanged writes only when needed.
 */
#include "config/profile.h"

#include <strings.h>

#include <algorithm>

#include "base/file_utils.h"

namespace zf {

namespace {

constexpr std::size_t kMaxProfileBytes = 1 << 20;
constexpr std::string_view kRecentSection = "Recent File List";

// Strips spaces, tabs and carriage returns at both ends, so "  key = v \r" gives "key = v"; an
// all-blank line gives an empty view.
std::string_view trimmed(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The length check comes first so strncasecmp compares exactly the whole of both names; two empty
// names count as equal without a call.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || ::strncasecmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

void Profile::load(const std::string& path) {
    path_ = path;
    sections_.clear();
    changed_ = false;
    std::string buf;
    // A nonzero return leaves the profile empty but keeps path_, so a later save creates the file
    // there.
    if (readFileText(path, kMaxProfileBytes, buf) != 0) return;
    parse(buf);
}

void Profile::parse(std::string_view text) {
    sections_.clear();
    Section* current = nullptr;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = trimmed(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // A header without ']' is ignored, and the lines after it keep going into the previous
            // section.
            if (close == std::string_view::npos) continue;
            const std::string_view name = trimmed(line.substr(1, close - 1));
            // Repeated headers, even ones differing in case, merge into the first section of that
            // name.
            current = findSection(name);
            if (!current) current = &sections_.emplace_back(Section{std::string(name), {}});
            continue;
        }
        const auto eq = line.find('=');
        // Key lines before any header, or without '=', are dropped; a repeated key keeps its last
        // value.
        if (!current || eq == std::string_view::npos) continue;
        setValue(current->name, trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)));
    }
    changed_ = false;  // what was read is what the file holds
}

std::string Profile::text() const {
    std::string out;
    for (const auto& s : sections_) {
        out += "[" + s.name + "]\n";
        for (const auto& e : s.entries) out += e.key + "=" + e.value + "\n";
        out += "\n";
    }
    return out;
}

bool Profile::save() {
    const std::string t = text();
    if (!writeFileAtomic(path_, t.data(), t.size(), WriteMode::ClearReadOnly)) return false;
    changed_ = false;
    return true;
}

bool Profile::saveIfChanged() { return !changed_ || save(); }

Profile::Section* Profile::findSection(std::string_view name) {
    for (auto& s : sections_)
        if (sameName(s.name, name)) return &s;
    return nullptr;
}

const Profile::Section* Profile::findSection(std::string_view name) const {
    for (const auto& s : sections_)
        if (sameName(s.name, name)) return &s;
    return nullptr;
}

std::string Profile::value(std::string_view section, std::string_view key,
                           std::string_view fallback) const {
    if (const Section* s = findSection(section))
        for (const auto& e : s->entries)
            if (sameName(e.key, key)) return e.value;
    return std::string(fallback);
}

void Profile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    if (key.empty()) return;
    // Values are single lines: a line end inside one would forge further keys.
    std::string clean(value);
    std::replace_if(
        clean.begin(), clean.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    Section* s = findSection(section);
    if (!s) s = &sections_.emplace_back(Section{std::string(section), {}});
    for (auto& e : s->entries) {
        if (sameName(e.key, key)) {
            // Rewriting an identical value leaves changed_ alone, so re-storing an unchanged
            // setting or recent list costs no save.
            if (e.value != clean) changed_ = true;
            e.value = std::move(clean);
            return;
        }
    }
    s->entries.push_back({std::string(key), std::move(clean)});
    changed_ = true;
}

void Profile::removeValue(std::string_view section, std::string_view key) {
    if (Section* s = findSection(section))
        if (std::erase_if(s->entries, [&](const Entry& e) { return sameName(e.key, key); }) > 0)
            changed_ = true;
}

// Empty or missing slots are skipped, so gaps among File1..File4 close up in the returned list.
std::vector<std::string> Profile::recentFiles() const {
    std::vector<std::string> out;
    for (std::size_t i = 1; i <= kRecentFiles; ++i) {
        std::string v = value(kRecentSection, "File" + std::to_string(i));
        if (!v.empty()) out.push_back(std::move(v));
    }
    return out;
}

// Writes File1 onward from the list and removes each remaining slot up to File4, so the stored
// keys stay contiguous.
void Profile::setRecentFiles(const std::vector<std::string>& files) {
    for (std::size_t i = 1; i <= kRecentFiles; ++i) {
        const std::string key = "File" + std::to_string(i);
        if (i <= files.size())
            setValue(kRecentSection, key, files[i - 1]);
        else
            removeValue(kRecentSection, key);
    }
}

void Profile::addRecentFile(const std::string& path) {
    if (path.empty()) return;
    std::vector<std::string> files = recentFiles();
    // Dropping any exact earlier copy before inserting at the front moves a reopened file to the
    // top: [a,b,c,d] plus c gives [c,a,b,d]; plus e gives [e,a,b,c,d], cut to [e,a,b,c].
    std::erase(files, path);
    files.insert(files.begin(), path);
    if (files.size() > kRecentFiles) files.resize(kRecentFiles);
    setRecentFiles(files);
}

void Profile::removeRecentFile(const std::string& path) {
    std::vector<std::string> files = recentFiles();
    std::erase(files, path);
    setRecentFiles(files);
}

}  // namespace zf
