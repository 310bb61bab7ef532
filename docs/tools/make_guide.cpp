// Turns the user guide's Markdown into one HTML page. It knows the part of Markdown the guide
// uses: headings, paragraphs, lists, fenced code, tables, block quotes, and inline code,
// emphasis, links and images. A table of contents of the level-2 headings stands after the title.
//   make_guide IN.md OUT.html
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Replaces the four characters that matter in HTML text and in double-quoted attributes with their
// entities. Every other byte, UTF-8 included, is copied unchanged.
std::string escape(std::string_view s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// "Reading the waveform" -> "reading-the-waveform"
std::string slug(std::string_view s) {
    // ASCII letters are lowercased and digits kept. Any run of other bytes becomes one hyphen,
    // never leading or trailing, so "C1 & C2" gives "c1-c2".
    std::string out;
    for (const char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
        else if (c >= 'A' && c <= 'Z') out += char(c - 'A' + 'a');
        else if (!out.empty() && out.back() != '-') out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

// Inline markup: `code`, **strong**, *em*, [text](url), ![alt](src).
std::string inlineText(std::string_view s) {
    // Scans byte by byte. At a marker it searches for the nearest closing marker; with none, the
    // marker falls through and is emitted as a plain escaped character. Code spans are escaped but
    // not parsed. Strong, em and link text recurse, so they may nest.
    std::string out;
    std::size_t i = 0;
    const auto closing = [&](std::string_view mark, std::size_t from) { return s.find(mark, from); };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '`') {
            const std::size_t end = closing("`", i + 1);
            if (end != std::string_view::npos) {
                out += "<code>" + escape(s.substr(i + 1, end - i - 1)) + "</code>";
                i = end + 1;
                continue;
            }
        } else if (s.compare(i, 2, "**") == 0) {
            const std::size_t end = closing("**", i + 2);
            if (end != std::string_view::npos) {
                out += "<strong>" + inlineText(s.substr(i + 2, end - i - 2)) + "</strong>";
                i = end + 2;
                continue;
            }
        } else if (c == '*' && i + 1 < s.size() && s[i + 1] != ' ') {
            const std::size_t end = closing("*", i + 1);
            if (end != std::string_view::npos) {
                out += "<em>" + inlineText(s.substr(i + 1, end - i - 1)) + "</em>";
                i = end + 1;
                continue;
            }
        } else if (c == '[' || (c == '!' && i + 1 < s.size() && s[i + 1] == '[')) {
            const bool image = c == '!';
            const std::size_t open = i + (image ? 2 : 1);
            // For "[guide](g.html)": open is 1, mid is 6 and end is 14, so the text is "guide" and
            // the target is "g.html". When mid is npos, end is npos too and the '[' is emitted as
            // text.
            const std::size_t mid = closing("](", open);
            const std::size_t end = mid == std::string_view::npos ? mid : closing(")", mid + 2);
            if (end != std::string_view::npos) {
                const std::string_view text = s.substr(open, mid - open);
                const std::string target = escape(s.substr(mid + 2, end - mid - 2));
                // Image alt text is only escaped, while link text goes through inline parsing.
                if (image)
                    out += "<img src=\"" + target + "\" alt=\"" + escape(text) + "\">";
                else
                    out += "<a href=\"" + target + "\">" + inlineText(text) + "</a>";
                i = end + 1;
                continue;
            }
        }
        out += escape(s.substr(i, 1));
        ++i;
    }
    return out;
}

// substr clamps to the string, so a string shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Strips only spaces and tabs; an all-blank line yields an empty string.
std::string trim(std::string_view s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    const std::size_t b = s.find_last_not_of(" \t");
    return std::string(s.substr(a, b - a + 1));
}

// The item text of a list line ("- x", "* x", "12. x"), or npos when the line is no list item.
std::size_t listItemStart(std::string_view line, bool& ordered) {
    // ordered is written only when a list item is recognised. "12. x" returns 4, while "12." alone
    // returns npos because it needs a space and at least one more byte.
    if (startsWith(line, "- ") || startsWith(line, "* ")) {
        ordered = false;
        return 2;
    }
    std::size_t d = 0;
    while (d < line.size() && line[d] >= '0' && line[d] <= '9') ++d;
    if (d > 0 && d + 1 < line.size() && line[d] == '.' && line[d + 1] == ' ') {
        ordered = true;
        return d + 2;
    }
    return std::string_view::npos;
}

// Drops one leading and one trailing bar, then splits on the rest. "| a | `x|y` |" gives "a" and
// "`x|y`". The loop runs to i == size to flush the last cell, so an empty row still yields one
// empty cell.
std::vector<std::string> tableCells(std::string_view line) {
    std::string row = trim(line);
    if (!row.empty() && row.front() == '|') row.erase(0, 1);
    if (!row.empty() && row.back() == '|') row.pop_back();
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= row.size(); ++i) {
        // A '|' inside `code` belongs to the cell.
        if (i < row.size() && row[i] == '`') {
            const std::size_t end = row.find('`', i + 1);
            if (end != std::string::npos) i = end;
            continue;
        }
        if (i == row.size() || row[i] == '|') {
            cells.push_back(trim(std::string_view(row).substr(start, i - start)));
            start = i + 1;
        }
    }
    return cells;
}

// Holds the level-2 headings in document order, for the table of contents main builds.
struct Page {
    std::string title;
    std::vector<std::pair<std::string, std::string>> contents;  // id, text of each level-2 heading
    std::string body;
};

// Each branch consumes its block's lines and continues. The order of the tests decides which block
// a line starts: blank, fence, heading, table, quote, list, then paragraph.
Page convert(const std::vector<std::string>& lines) {
    Page page;
    std::string& out = page.body;
    std::size_t i = 0;
    const auto blank = [&](std::size_t k) { return trim(lines[k]).empty(); };
    while (i < lines.size()) {
        const std::string& line = lines[i];
        if (blank(i)) {
            ++i;
            continue;
        }
        // An unclosed fence runs to the end of the input. The trailing ++i steps past the closing
        // fence.
        if (startsWith(line, "```")) {
            out += "<pre><code>";
            for (++i; i < lines.size() && !startsWith(lines[i], "```"); ++i) out += escape(lines[i]) + "\n";
            out += "</code></pre>\n";
            ++i;
            continue;
        }
        // line[0] is always valid here because empty lines were skipped as blank. "#x" with no
        // space still counts as a heading.
        if (line[0] == '#') {
            std::size_t level = 0;
            while (level < line.size() && line[level] == '#') ++level;
            const std::string text = trim(std::string_view(line).substr(level));
            const std::string id = slug(text);
            if (level == 1 && page.title.empty()) page.title = text;
            if (level == 2) page.contents.emplace_back(id, text);
            // Levels deeper than 6 are clamped to h6, but the id is still taken from the full
            // text.
            const std::string tag = "h" + std::to_string(level > 6 ? 6 : level);
            out += "<" + tag + " id=\"" + id + "\">" + inlineText(text) + "</" + tag + ">\n";
            ++i;
            continue;
        }
        // A table needs the next line, once trimmed, to start with "|-". The header is this line,
        // and i += 2 skips the separator.
        if (line[0] == '|' && i + 1 < lines.size() && startsWith(trim(lines[i + 1]), "|-")) {
            out += "<table>\n<tr>";
            for (const std::string& c : tableCells(line)) out += "<th>" + inlineText(c) + "</th>";
            out += "</tr>\n";
            for (i += 2; i < lines.size() && startsWith(trim(lines[i]), "|"); ++i) {
                out += "<tr>";
                for (const std::string& c : tableCells(lines[i])) out += "<td>" + inlineText(c) + "</td>";
                out += "</tr>\n";
            }
            out += "</table>\n";
            continue;
        }
        // Consecutive '>' lines are joined into a single paragraph inside one blockquote.
        if (startsWith(line, ">")) {
            std::string text;
            for (; i < lines.size() && startsWith(lines[i], ">"); ++i)
                text += trim(std::string_view(lines[i]).substr(1)) + " ";
            out += "<blockquote><p>" + inlineText(trim(text)) + "</p></blockquote>\n";
            continue;
        }
        bool ordered = false;
        if (listItemStart(line, ordered) != std::string_view::npos) {
            // The list continues only while items keep the same kind. An item of the other kind
            // ends it, and the outer loop then opens a new list.
            const bool kind = ordered;
            out += kind ? "<ol>\n" : "<ul>\n";
            while (i < lines.size()) {
                bool o = false;
                const std::size_t at = listItemStart(lines[i], o);
                if (at == std::string_view::npos || o != kind) break;
                // An item runs on over indented lines.
                std::string text = lines[i].substr(at);
                // Continuation lines must start with two spaces and not be blank. They are joined
                // with single spaces.
                for (++i; i < lines.size() && !blank(i) && startsWith(lines[i], "  "); ++i)
                    text += " " + trim(lines[i]);
                out += "<li>" + inlineText(trim(text)) + "</li>\n";
                // A single blank line is skipped only when an item of the same kind follows;
                // otherwise the list closes there.
                if (i < lines.size() && blank(i) && i + 1 < lines.size() &&
                    listItemStart(lines[i + 1], o) != std::string_view::npos && o == kind)
                    ++i;  // a loose list: a blank line between items
            }
            out += kind ? "</ol>\n" : "</ul>\n";
            continue;
        }
        std::string text;
        for (; i < lines.size() && !blank(i); ++i) {
            bool o = false;
            const std::string& l = lines[i];
            // The !text.empty() guard makes sure the first line is always consumed, so the loop
            // always makes progress. Tables and quotes do not end a paragraph; only blanks,
            // headings, fences and list items do.
            if (!text.empty() && (l[0] == '#' || startsWith(l, "```") ||
                                  listItemStart(l, o) != std::string_view::npos))
                break;
            text += trim(l) + " ";
        }
        out += "<p>" + inlineText(trim(text)) + "</p>\n";
    }
    return page;
}

// Embedded in the head, so the page needs no separate stylesheet.
const char* const kStyle =
    "body{font-family:sans-serif;max-width:60em;margin:2em auto;padding:0 1em;line-height:1.45;"
    "color:#222}code,pre{font-family:monospace;background:#f3f3f3}pre{padding:.6em;overflow-x:auto}"
    "table{border-collapse:collapse}th,td{border:1px solid #bbb;padding:.25em .6em;text-align:left}"
    "img{max-width:100%;border:1px solid #ccc}blockquote{border-left:4px solid #8ab;margin-left:0;"
    "padding-left:1em;color:#444}nav{background:#f7f7f7;padding:.2em 1em}";

}  // namespace

// Exit codes are 2 for bad usage, 1 for a read or write failure and 0 for success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_guide IN.md OUT.html\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "make_guide: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        // getline already drops '\n'; dropping '\r' as well makes CRLF files parse the same as LF
        // files.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    const Page page = convert(lines);

    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
         << escape(page.title) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
    std::string body = page.body;
    if (!page.contents.empty()) {
        std::string nav = "<nav><ol>\n";
        for (const auto& [id, text] : page.contents)
            nav += "<li><a href=\"#" + id + "\">" + inlineText(text) + "</a></li>\n";
        nav += "</ol></nav>\n";
        // The contents go right after the first h1 (6 is the length of "</h1>\n"). Without an h1
        // they go at the very start of the body.
        const std::size_t afterTitle = body.find("</h1>\n");
        body.insert(afterTitle == std::string::npos ? 0 : afterTitle + 6, nav);
    }
    html << body << "</body>\n</html>\n";

    // Binary mode writes newlines untranslated, and trunc replaces any old file. A failed open
    // leaves the stream failed, so the flush check also reports it.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << html.str();
    if (!out.flush()) {
        std::fprintf(stderr, "make_guide: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
