// Numbers and text as every output writes them.
#include "base/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t tens[] = {1, 10, 100, 1000};

// The double is m * 2^-k exactly, so m * 10^decimals * 2^-k is the exact
// value to round to a whole number q, as printf rounds it: to the nearest,
// an exact half to the even one. Up to 2^50 and three decimals m * 10^3 fits
// in 64 bits and k is at least 3; false for the rest (and infinities, NaN).
bool fixed_whole(double v, int decimals, std::uint64_t &q, bool &minus) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>(bits >> 52 & 0x7ff);
    if (decimals < 0 || decimals > 3 || biased >= 1023 + 50) return false;
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int k = 1074;
    if (biased != 0) m |= std::uint64_t{1} << 52, k = 1075 - biased;
    const std::uint64_t x = m * tens[decimals];
    q = 0;
    // From 64 bits down x is below half of 2^k, so rounds to 0.
    if (k < 64) {
        q = x >> k;
        const std::uint64_t rest = x - (q << k), half = std::uint64_t{1} << (k - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }
    minus = bits >> 63;
    return true;
}

// q's whole part and its decimals: the divisors known, so no division.
template <int decimals> char *put_whole(char *out, std::uint64_t q) {
    constexpr std::uint64_t s = tens[decimals];
    out = std::to_chars(out, out + 24, q / s).ptr;
    if (decimals == 0) return out;
    *out++ = '.';
    std::uint64_t f = q % s;
    for (int i = decimals - 1; i >= 0; --i, f /= 10)
        out[i] = static_cast<char>('0' + f % 10);
    return out + decimals;
}

} // namespace

// The rest go to to_chars, which rounds the same way and is slower.
char *put_fixed(char *out, double v, int decimals) {
    std::uint64_t q;
    bool minus;
    if (!fixed_whole(v, decimals, q, minus))
        return std::to_chars(out, out + fixed_room, v, std::chars_format::fixed, decimals).ptr;
    if (minus) *out++ = '-';
    switch (decimals) {
    case 0:
        return put_whole<0>(out, q);
    case 1:
        return put_whole<1>(out, q);
    case 2:
        return put_whole<2>(out, q);
    default:
        return put_whole<3>(out, q);
    }
}

// A whole number of hundredths (or tenths, or thousandths) below 2^53 is
// exact as a double, and IEEE division rounds correctly: q / 10^decimals is
// the double nearest the text, the one from_chars reads from it. A zero is
// shown without its minus, so reads back as 0.
double fixed_value(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    std::uint64_t q;
    bool minus;
    if (fixed_whole(v, decimals, q, minus) && q < std::uint64_t{1} << 53) {
        const double x = static_cast<double>(q) / static_cast<double>(tens[decimals]);
        return minus && q != 0 ? -x : x;
    }
    char b[fixed_room];
    char *end = put_fixed_shown(b, v, decimals);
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

std::string signed_text(double v, int decimals) {
    std::string t = fixed_text(v, decimals);
    return v > 0 && t.find_first_not_of("0.") != std::string::npos ? "+" + t : t;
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
