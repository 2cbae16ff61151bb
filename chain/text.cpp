// Numbers and text as every output writes them.
#include "chain/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t tens[] = {1, 10, 100, 1000};

// The decimals of f, zero-padded to count of them.
char *put_decimals(char *out, std::uint64_t f, int count) {
    for (int i = count - 1; i >= 0; --i, f /= 10)
        out[i] = static_cast<char>('0' + f % 10);
    return out + count;
}

} // namespace

// The double is m * 2^-k exactly, so m * 10^decimals * 2^-k is the exact
// value to round to a whole number, as printf rounds it: to the nearest,
// an exact half to the even one. Up to 2^50 and three decimals m * 10^3 fits
// in 64 bits and k is at least 3; the rest (and infinities, NaN) go to
// to_chars, which rounds the same way and is slower.
char *put_fixed(char *out, double v, int decimals) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>(bits >> 52 & 0x7ff);
    if (decimals < 0 || decimals > 3 || biased >= 1023 + 50)
        return std::to_chars(out, out + fixed_room, v, std::chars_format::fixed, decimals).ptr;
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int k = 1074;
    if (biased != 0) m |= std::uint64_t{1} << 52, k = 1075 - biased;
    const std::uint64_t x = m * tens[decimals];
    std::uint64_t q = 0;
    // From 64 bits down x is below half of 2^k, so rounds to 0.
    if (k < 64) {
        q = x >> k;
        const std::uint64_t rest = x - (q << k), half = std::uint64_t{1} << (k - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }
    if (bits >> 63) *out++ = '-';
    out = std::to_chars(out, out + fixed_room, q / tens[decimals]).ptr;
    if (decimals == 0) return out;
    *out++ = '.';
    return put_decimals(out, q % tens[decimals], decimals);
}

// A whole number of hundredths (or tenths, or thousandths) below 2^53 is
// exact as a double, and IEEE division rounds correctly: q / 10^decimals is
// the double nearest the text, the one from_chars reads from it.
double fixed_value(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    char b[fixed_room];
    char *end = put_fixed_shown(b, v, decimals);
    if (decimals >= 0 && decimals <= 3 && end - b <= 16) {
        const bool neg = b[0] == '-';
        std::uint64_t q = 0;
        for (const char *p = b + neg; p < end; ++p)
            if (*p != '.') q = q * 10 + static_cast<std::uint64_t>(*p - '0');
        if (q < std::uint64_t{1} << 53) {
            const double x = static_cast<double>(q) / static_cast<double>(tens[decimals]);
            return neg ? -x : x;
        }
    }
    double x = v;
    std::from_chars(b, end, x);
    return x;
}

char *put_fixed_shown(char *out, double v, int decimals) {
    char *end = put_fixed(out, v, decimals);
    // A value that rounds to zero is shown as zero: "-0.00" would read as
    // a value below it.
    if (*out != '-') return end;
    for (const char *p = out + 1; p < end; ++p)
        if (*p != '0' && *p != '.') return end;
    std::memmove(out, out + 1, static_cast<std::size_t>(end - out - 1));
    return end - 1;
}

std::string fixed_text(double v, int decimals) {
    char b[fixed_room];
    return std::string(b, put_fixed_shown(b, v, decimals));
}

std::string xml_escaped(std::string_view s) {
    std::string o;
    put_xml_escaped(o, s);
    return o;
}

void put_xml_escaped(std::string &out, std::string_view s) {
    if (s.find_first_of("&<>\"") == std::string_view::npos) {
        out += s;
        return;
    }
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
}
