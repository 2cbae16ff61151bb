// The chain's numbers: the limits of every value typed in, levels in volts
// and in dBm, and the grammar a typed number is read with.
#include "chain/number.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

// 0 dBm is 0.775 V across 600 ohms. Carried in extended precision so that
// even the largest voltage gives a finite level (above 6000 dBm) instead of
// overflowing in the division.
double volts_to_dbm(double v) {
    long double q = static_cast<long double>(v) / static_cast<long double>(0.775);
    long double t = 20.0 * std::log(q);
    return static_cast<double>(t / std::log(static_cast<long double>(10.0)));
}

double dbm_to_uv(double dbm) {
    double r = std::log(10.0) * (dbm / 20.0);
    return std::exp(r) * 775000.0;
}

namespace {

struct bounds {
    double lo, hi;
    bool lo_open;     // the lower bound itself is refused
    const char *text; // the same in words, for messages
};

// Indexed by limit_row. The volts row is tested in volts first (see
// within), then in dBm against the level row.
constexpr bounds limits[] = {
    {-125.0, 40.0, false, "-125 to 40 dBm"},            // lim_level
    {-125.0, 40.0, false, "-125 to 40 dBm"},            // lim_volts, after conversion to dBm
    {-100.0, 100.0, false, "-100 to 100 dB"},           // lim_gain
    {-125.0, 60.0, false, "-125 to 60 dBm"},            // lim_clip
    {0.0, 175.0, true, "more than 0 and up to 175 dB"}, // lim_snr
    {-150.0, 40.0, false, "-150 to 40 dBm"},            // lim_noise
    {-200.0, 40.0, false, "-200 to 40 dBu"},            // lim_ein
    {1.0, 32.0, false, "a whole number from 1 to 32"},  // lim_bits
    // 99 devices of 100 dB each, past the inputs' limits, stay within.
    {-100000.0, 100000.0, false, "-100000 to 100000"},       // lim_threshold
    {-20.0, 40.0, false, "-20 to 40 dBu"},                   // lim_full_scale
    {0.0, 100000.0, true, "more than 0 and up to 100000 W"}, // lim_power
    {1.0, 10000.0, false, "1 to 10000 ohm"},                 // lim_load
    {0.0, 150.0, false, "0 to 150 dB SPL at 1 W, 1 m"},      // lim_speaker_sens
    {0.1, 1000.0, false, "0.1 to 1000 m"},                   // lim_distance
    {-20.0, 200.0, false, "-20 to 200 dB SPL"},              // lim_spl
    {-100.0, 20.0, false, "-100 to 20 dBV/Pa"},              // lim_mic_sens
};

bool digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

const char *limits_text(limit_row row) {
    return limits[row].text;
}

// The bounds themselves where they are accepted; above an open lower bound,
// the least double there is.
double nearest_within(limit_row row, double value) {
    const bounds &l = limits[row];
    if (!(value <= l.hi)) return std::isnan(value) ? value : l.hi;
    if (l.lo_open ? value > l.lo : value >= l.lo) return value;
    return l.lo_open ? std::nextafter(l.lo, HUGE_VAL) : l.lo;
}

// Upper bound first, then lower; NaN fails both.
bool within(limit_row row, double value) {
    const bounds &l = limits[row];
    if (row == lim_volts) {
        // No logarithm is ever taken of zero, a negative, infinity or NaN.
        if (!(value > 0.0) || !std::isfinite(value)) return false;
        value = volts_to_dbm(value);
    }
    if (!(value <= l.hi)) return false;
    return l.lo_open ? value > l.lo : value >= l.lo;
}

// The longest leading decimal number (sign, digits, point and fraction,
// exponent) is converted and the rest ignored; no such number gives 0. Too
// large a magnitude gives the largest finite double of its sign, and a sign
// followed by INF or NAN gives an infinity or NaN. Only the decimal text
// scanned here is converted, so the locale never matters.
//
// A comma is read as the decimal point wherever a point could stand: after
// the sign and the whole digits, when no point came before it. There it
// only ever lengthens the number a point-only grammar would read: the
// digits after it count ("12,5" is 12.5, ",5" is 0.5), and "1,000" reads
// 1.000, which is 1. Anywhere else (a second point or comma, in or after
// the exponent) a comma ends the number: "1.5,3" is 1.5 and "1e2,5" is
// 100. A comma never groups thousands: every number of 1000 or more lies
// outside every row of the limits table, so no accepted entry could have
// been meant that way.
double to_number(const char *text) {
    return scan_number(text, nullptr);
}

double scan_number(const char *text, const char **end) {
    const char *p = text;
    if (end) *end = text;
    bool neg = false;
    bool sign = *p == '+' || *p == '-';
    if (sign) neg = *p++ == '-';
    if (sign && p[0] == 'I' && p[1] == 'N' && p[2] == 'F') {
        if (end) *end = p + 3;
        return neg ? -HUGE_VAL : HUGE_VAL;
    }
    if (sign && p[0] == 'N' && p[1] == 'A' && p[2] == 'N') {
        if (end) *end = p + 3;
        return std::nan("");
    }

    const char *start = p;
    int int_digits = 0, lead_zeros = 0;
    bool nonzero = false, comma = false;
    for (; digit(*p); ++p) {
        if (*p != '0') nonzero = true;
        if (nonzero) ++int_digits;
    }
    if (*p == '.' || *p == ',') {
        const char *f = p + 1;
        for (; digit(*f); ++f) {
            if (!nonzero && *f == '0') ++lead_zeros;
            if (*f != '0') nonzero = true;
        }
        if (f > p + 1 || p > start) {
            comma = *p == ',';
            p = f;
        }
    }
    if (p == start) return 0.0;

    long exp = 0;
    if (*p == 'e' || *p == 'E') {
        const char *e = p + 1;
        bool eneg = *e == '-';
        if (*e == '+' || *e == '-') ++e;
        if (digit(*e)) {
            for (; digit(*e); ++e)
                if (exp < 100000) exp = exp * 10 + (*e - '0');
            if (eneg) exp = -exp;
            p = e;
        }
    }

    if (end) *end = p;
    double v = 0.0;
    std::errc ec;
    if (comma) {
        // from_chars knows only the point.
        std::string t(start, p);
        t[t.find(',')] = '.';
        ec = std::from_chars(t.data(), t.data() + t.size(), v).ec;
    } else {
        ec = std::from_chars(start, p, v).ec;
    }
    if (ec == std::errc::result_out_of_range) {
        // Decide overflow from underflow by where the first significant
        // digit stands.
        long mag = (int_digits > 0 ? int_digits : -lead_zeros) + exp;
        v = mag > 0 ? DBL_MAX : 0.0;
    }
    return neg ? -v : v;
}
