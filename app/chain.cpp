#include "delvaron.h"

#include "kit/kit.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>

double in_level, in_noise;
double gain[8], clip_lev[8], snr[8], out_lev[8], noise_lev[8];

void chain_reset() {
    in_level = in_noise = 0.0;
    for (int i = 0; i < 8; ++i)
        gain[i] = clip_lev[i] = snr[i] = out_lev[i] = noise_lev[i] = 0.0;
}

// Makes device n + 1 a straight wire and shows it.
void device_deflt(int n) {
    int x = dev_col(n + 1), k = n + 1;
    set_cursor(x, label_row);
    tty_write("--wire-");
    gain[k] = 0.0;
    show_number(x, gain_row, gain[k]);
    clip_lev[k] = 40.0;
    show_number(x, clip_row, clip_lev[k]);
    snr[k] = 125.0;
    show_number(x, dsnr_row, snr[k]);
}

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

struct limit {
    double lo, hi;
    bool lo_open; // the lower bound itself is refused
};

// Indexed by limit_row. The volts row is tested in volts first (see
// within), then in dBm against the level row.
constexpr limit limits[] = {
    {-125.0, 40.0, false},  // lim_level, dBm
    {-125.0, 40.0, false},  // lim_volts, after conversion to dBm
    {-100.0, 100.0, false}, // lim_gain, dB
    {-125.0, 60.0, false},  // lim_clip, dBm
    {0.0, 175.0, true},     // lim_snr, dB
    {0.0, 0.0, false},      // lim_label: not tested
};

bool digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Upper bound first, then lower; NaN fails both.
bool within(limit_row row, double value) {
    const limit &l = limits[row];
    if (row == lim_label) return true;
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
double to_number(const char *text) {
    const char *p = text;
    bool neg = false;
    bool sign = *p == '+' || *p == '-';
    if (sign) neg = *p++ == '-';
    if (sign && p[0] == 'I' && p[1] == 'N' && p[2] == 'F') return neg ? -HUGE_VAL : HUGE_VAL;
    if (sign && p[0] == 'N' && p[1] == 'A' && p[2] == 'N') return std::nan("");

    const char *start = p;
    int int_digits = 0, lead_zeros = 0;
    bool nonzero = false;
    for (; digit(*p); ++p) {
        if (*p != '0') nonzero = true;
        if (nonzero) ++int_digits;
    }
    if (*p == '.') {
        const char *f = p + 1;
        for (; digit(*f); ++f) {
            if (!nonzero && *f == '0') ++lead_zeros;
            if (*f != '0') nonzero = true;
        }
        if (f > p + 1 || p > start) p = f;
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

    double v = 0.0;
    auto [end, ec] = std::from_chars(start, p, v);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Decide overflow from underflow by where the first significant
        // digit stands.
        long mag = (int_digits > 0 ? int_digits : -lead_zeros) + exp;
        v = mag > 0 ? DBL_MAX : 0.0;
    }
    return neg ? -v : v;
}
