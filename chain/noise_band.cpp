// White noise between bands and weightings: the A curve in its closed form
// with the standard's pole frequencies, integrated over a band.
#include "chain/noise_band.h"

#include "base/text.h"

#include <cmath>

namespace {

// The curve's response before its 1 kHz normalisation.
double a_response(double f) {
    constexpr double f1 = 20.598997, f2 = 107.65265, f3 = 737.86223, f4 = 12194.217;
    const double f_2 = f * f;
    return f4 * f4 * f_2 * f_2 /
           ((f_2 + f1 * f1) * std::sqrt((f_2 + f2 * f2) * (f_2 + f3 * f3)) * (f_2 + f4 * f4));
}

// Composite Simpson over [a, b] in n (even) steps of ln f, where the curve
// changes evenly: f a_power(f) d(ln f).
double log_simpson(double a, double b, int n) {
    const double la = std::log(a), h = (std::log(b) - la) / n;
    double s = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double f = std::exp(la + i * h);
        const double y = f * a_power(f);
        s += y * (i == 0 || i == n ? 1.0 : i % 2 ? 4.0 : 2.0);
    }
    return s * h / 3.0;
}

// Hz to a figure as a text says it: "20 Hz", "22 kHz", "15.5 kHz".
std::string hz_text(double f) {
    const bool k = f >= 1000.0;
    std::string s = fixed_text(k ? f / 1000.0 : f, 3);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s + (k ? " kHz" : " Hz");
}

} // namespace

double a_power(double f) {
    static const double at_1k = a_response(1000.0);
    const double r = a_response(f) / at_1k;
    return r * r;
}

double band_power(const noise_band &b) {
    if (b.w == weighting::none) return b.hi - b.lo;
    // Below 1 Hz the curve is under -140 dB: a line there is plenty.
    double s = 0.0, lo = b.lo;
    if (lo < 1.0) {
        const double top = std::fmin(1.0, b.hi);
        s += (top - lo) * 0.5 * (a_power(lo) + a_power(top));
        lo = top;
    }
    if (b.hi > lo) s += log_simpson(lo, b.hi, 4000);
    return s;
}

double band_shift(const noise_band &from, const noise_band &to) {
    if (from == to) return 0.0;
    return 10.0 * std::log10(band_power(to) / band_power(from));
}

double thermal_dbu(double ohms, const noise_band &b) {
    constexpr double boltzmann = 1.380649e-23; // J/K
    // 0 dBu is 0.775 V, whose square is 0.6 V^2.
    return 10.0 * std::log10(4.0 * boltzmann * source_kelvin * ohms * band_power(b) / 0.6);
}

std::string band_text(const noise_band &b) {
    return hz_text(b.lo) + " to " + hz_text(b.hi) +
           (b.w == weighting::a ? ", A-weighted" : ", unweighted");
}

const char *weighting_name(weighting w) {
    return w == weighting::a ? "A" : "none";
}

bool weighting_by_name(const std::string &s, weighting &w) {
    if (s == "A" || s == "a") return w = weighting::a, true;
    if (s == "none") return w = weighting::none, true;
    return false;
}
