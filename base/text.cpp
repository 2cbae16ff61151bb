// Numbers and text as every output writes them.
#include "base/text.h"

#include <charconv>

std::string fixed_text(double v, int decimals) {
    char b[400];
    auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals);
    std::string s(b, r.ptr);
    // A value that rounds to zero is shown as zero: "-0.00" would read as
    // a value below it.
    if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
    return s;
}

std::string xml_escaped(std::string_view s) {
    std::string o;
    for (char c : s) {
        switch (c) {
        case '&':
            o += "&amp;";
            break;
        case '<':
            o += "&lt;";
            break;
        case '>':
            o += "&gt;";
            break;
        case '"':
            o += "&quot;";
            break;
        default:
            o += c;
        }
    }
    return o;
}
