// The band and weighting noise is measured in, and white noise carried from
// one to another: by the ratio of bandwidths, and through the A curve.
#pragma once

#include <string>

enum class weighting : unsigned char { none, a };

struct noise_band {
    double lo = 20.0, hi = 20000.0; // Hz, 0 <= lo < hi
    weighting w = weighting::none;
    constexpr bool operator==(const noise_band &) const = default;
};
// What a figure is in unless it says otherwise, and what the chain is
// evaluated in unless asked otherwise.
inline constexpr noise_band default_band{};
// The widest band taken, and the source's temperature for thermal noise.
inline constexpr double band_top = 100000.0;
inline constexpr double source_kelvin = 290.0;

// The A curve's power gain at f Hz, 1 at 1 kHz.
double a_power(double f);
// The band's noise bandwidth: the width through its weighting, Hz. White
// noise's power in it is its density times this.
double band_power(const noise_band &b);
// dB that white noise measured in from reads in to: 10 log10 of the ratio
// of their noise bandwidths.
double band_shift(const noise_band &from, const noise_band &to);
// The thermal noise of ohms at source_kelvin in b, 4kTR times its noise
// bandwidth, in dBu (the worksheet's dBm numbers).
double thermal_dbu(double ohms, const noise_band &b);
// "20 Hz to 20 kHz, unweighted", "22 Hz to 22 kHz, A-weighted".
std::string band_text(const noise_band &b);
// "none" or "A", as a chain file and --weighting name it.
const char *weighting_name(weighting w);
bool weighting_by_name(const std::string &s, weighting &w);
