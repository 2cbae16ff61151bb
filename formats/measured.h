// A file of levels measured at a line-up, as written: CSV with the header
// node,level[,unit], or JSON. Its nodes and units are read against a chain
// later; here only its form is checked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct measured_entry {
    std::string node;  // "input", "3" or a device's label, as written
    double level;      // in unit
    std::string unit;  // as written; empty for the default
    std::string where; // where it stands, for a message: "line 3", "/levels/2"
};

// The entries of text, JSON when it starts with { or [, else CSV; false
// with one line in why ("line 3: ...") on a fault.
bool measured_from_text(std::string_view text, std::vector<measured_entry> &out, std::string &why);
// The JSON form: {"unit": U, "levels": [{"node": N, "level": L, "unit": U}]},
// the unit optional in both places (a level's over the file's), N a device's
// number, "input" or a label; or the array of levels alone.
bool measured_from_json(std::string_view text, std::vector<measured_entry> &out, std::string &why);
