// The measured levels' CSV read, a row a level; the JSON form is read in
// formats/json.cpp, beside the chain's.
#include "formats/measured.h"

#include "base/outside.h"
#include "chain/fields.h"

#include <algorithm>
#include <cctype>

namespace {

// A line's fields at its commas; a field in double quotes may hold commas,
// and "" stands for a quote in it. False for a quote left open.
bool csv_fields(std::string_view line, std::vector<std::string> &out) {
    // Commas split only outside quotes, and the piece after the last comma is a field too: an
    // empty line gives one empty field, and 3, gives two.
    out.clear();
    std::string f;
    bool quoted = false, was_quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"')
                f += c;
            else if (i + 1 < line.size() && line[i + 1] == '"')
                f += '"', ++i;
            else
                quoted = false;
        } else if (c == '"' && std::all_of(f.begin(), f.end(), [](char x) { return x == ' '; })) {
            // A quote opens a quoted field only where nothing but spaces came before it in the
            // field. Those spaces are dropped, while a quote further in, as in 5" amp, stays as
            // text.
            f.clear(), quoted = was_quoted = true;
        } else if (c == ',') {
            // The clear matters: a string moved from holds an unspecified value.
            out.push_back(std::move(f)), f.clear(), was_quoted = false;
        } else if (!(was_quoted && c == ' ')) {
            // Spaces after a closing quote are dropped, so "mix, amp" , gives mix, amp.
            f += c;
        }
    }
    out.push_back(std::move(f));
    return !quoted;
}

std::string trimmed(std::string_view s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    return std::string(s.substr(a, s.find_last_not_of(" \t") - a + 1));
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// On a fault in the CSV, out may still hold the entries of earlier lines, so use it only on true.
bool measured_from_text(std::string_view text, std::vector<measured_entry> &out, std::string &why) {
    // A UTF-8 byte order mark is skipped, or it would become part of the first header name.
    std::size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const std::size_t first = text.find_first_not_of(" \t\r\n", i);
    if (first != std::string_view::npos && (text[first] == '{' || text[first] == '['))
        return measured_from_json(text, out, why);
    out.clear();
    bool head = false, with_unit = false;
    std::vector<std::string> f;
    // Blank and # lines count too, so the number in a message matches the line in the file.
    for (int line = 1; i < text.size() || (line == 1 && i == 0); ++line) {
        std::size_t e = text.find('\n', i);
        if (e == std::string_view::npos) e = text.size();
        std::string_view l = text.substr(i, e - i);
        i = e + 1;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        const std::string where = "line " + std::to_string(line);
        // This goes before the split, so an open quote in a # line is no fault.
        if (trimmed(l).empty() || trimmed(l).front() == '#') {
            if (e == text.size()) break;
            continue;
        }
        if (!csv_fields(l, f)) return why = where + ": a quote left open", false;
        for (std::string &x : f)
            x = trimmed(x);
        // The first line that is neither blank nor a # line must be the header, in upper or lower
        // case.
        if (!head) {
            with_unit = f.size() == 3 && lower(f[2]) == "unit";
            if (f.size() < 2 || f.size() > 3 || lower(f[0]) != "node" || lower(f[1]) != "level" ||
                (f.size() == 3 && !with_unit))
                return why = where + ": " + in_quotes(l) +
                             " is not the header node,level or node,level,unit",
                       false;
            head = true;
            continue;
        }
        // Under a three-field header a row may leave out its unit: 3,-10 passes and m.unit stays
        // empty.
        if (f.size() != (with_unit ? 3u : 2u) && !(with_unit && f.size() == 2))
            return why = where + ": " + std::to_string(f.size()) + " fields where the header has " +
                         (with_unit ? "3" : "2"),
                   false;
        measured_entry m;
        m.where = where;
        m.node = f[0];
        if (m.node.empty()) return why = where + ": no node", false;
        if (!read_number(f[1], m.level))
            return why = where + ": level " + in_quotes(f[1]) + " is not a number", false;
        if (f.size() == 3) m.unit = f[2];
        out.push_back(std::move(m));
    }
    if (!head) return why = "empty: no header node,level[,unit]", false;
    if (out.empty()) return why = "no levels after the header", false;
    return true;
}
