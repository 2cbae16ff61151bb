// Text from outside made safe and short for a message.
#include "base/outside.h"

#include <cstdio>

namespace {

// How long the well-formed UTF-8 sequence at the start of s is, 0 if there
// is none: no overlong form, no surrogate, nothing past U+10FFFF.
std::size_t utf8_length(std::string_view s) {
    auto at = [&](std::size_t i) -> unsigned {
        return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
    };
    auto cont = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return at(i) >= lo && at(i) <= hi;
    };
    unsigned b = at(0);
    if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        unsigned lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        unsigned lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

} // namespace

std::string excerpt(std::string_view s, std::size_t most) {
    std::string e;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < s.size(); ++shown) {
        if (shown == most) return e + "...";
        const unsigned char b = static_cast<unsigned char>(s[i]);
        char x[8];
        if (b >= 32 && b < 127) {
            e += s[i++];
            continue;
        }
        std::size_t n = b < 128 ? 0 : utf8_length(s.substr(i));
        if (n == 0) {
            std::snprintf(x, sizeof x, "\\x%02X", b);
            e += x, ++i;
            continue;
        }
        // U+0080 to U+009F is C2 80 to C2 9F: the C1 controls, CSI among them.
        const unsigned char c = static_cast<unsigned char>(s[i + 1]);
        if (b == 0xC2 && c < 0xA0) {
            std::snprintf(x, sizeof x, "\\u%04X", c);
            e += x;
        } else {
            e.append(s.substr(i, n));
        }
        i += n;
    }
    return e;
}

std::string in_quotes(std::string_view s) {
    return "\"" + excerpt(s) + "\"";
}
