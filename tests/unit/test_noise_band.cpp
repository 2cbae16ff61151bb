// White noise between bands and weightings, against an integration of the
// A curve of its own (the trapezoid rule on a linear grid, not the
// program's Simpson rule on a logarithmic one), the thermal noise of a
// source, and a chain whose noise is quoted in a band, evaluated in another.
#include "base/text.h"
#include "chain/compute.h"
#include "chain/fields.h"
#include "chain/noise_band.h"
#include "formats/json.h"
#include "json_chain.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// The A curve's closed form with its rounded pole frequencies, 0 dB at
// 1 kHz, as a power gain.
double a_gain(double f) {
    auto r = [](double x) {
        const double x2 = x * x;
        return 12194.0 * 12194.0 * x2 * x2 /
               ((x2 + 20.6 * 20.6) * std::sqrt((x2 + 107.7 * 107.7) * (x2 + 737.9 * 737.9)) *
                (x2 + 12194.0 * 12194.0));
    };
    const double g = r(f) / r(1000.0);
    return g * g;
}

// The A-weighted noise bandwidth of lo..hi, trapezoids of 0.5 Hz.
double a_width(double lo, double hi) {
    const int n = static_cast<int>((hi - lo) / 0.5);
    const double h = (hi - lo) / n;
    double s = 0.5 * (a_gain(lo) + a_gain(hi));
    for (int i = 1; i < n; ++i)
        s += a_gain(lo + i * h);
    return s * h;
}

TEST(NoiseBand, WhiteNoiseReadsLowerAWeightedAndHigherInAWiderBand) {
    const struct {
        double lo, hi;
        const char *a_less; // dB lower A-weighted, as published
    } bands[] = {{20, 20000, "2.05"}, {22, 22000, "2.39"}};
    for (const auto &b : bands) {
        SCOPED_TRACE(b.a_less);
        const double flat = b.hi - b.lo, own = 10 * std::log10(flat / a_width(b.lo, b.hi));
        EXPECT_EQ(fixed_text(own), b.a_less);
        const noise_band none{b.lo, b.hi, weighting::none}, a{b.lo, b.hi, weighting::a};
        EXPECT_NEAR(-band_shift(none, a), own, 0.005);
        EXPECT_NEAR(band_shift(a, none), own, 0.005);
        EXPECT_DOUBLE_EQ(band_power(none), flat);
    }
    // 20 kHz to 22 kHz wide: 10 log10 of the ratio.
    const double wider = band_shift({0, 20000}, {0, 22000});
    EXPECT_DOUBLE_EQ(wider, 10 * std::log10(22000.0 / 20000.0));
    EXPECT_EQ(fixed_text(wider), "0.41");
    EXPECT_EQ(fixed_text(band_shift({20, 20000}, {22, 22000})), "0.41");
    EXPECT_EQ(band_shift(default_band, default_band), 0.0);
}

// 4kTRB: 150 ohm over 20 kHz at 290 K is -130.96 dBu; the default band,
// 20 Hz to 20 kHz, is 19980 Hz wide.
TEST(NoiseBand, TheThermalNoiseOfASourceIsFourKTRB) {
    const double k = 1.380649e-23;
    auto dbu = [&](double r, double b) {
        return 20 * std::log10(std::sqrt(4 * k * 290 * r * b) / 0.7745967);
    };
    EXPECT_EQ(fixed_text(thermal_dbu(150, {0, 20000})), "-130.96");
    EXPECT_NEAR(thermal_dbu(150, {0, 20000}), dbu(150, 20000), 1e-3);
    EXPECT_NEAR(thermal_dbu(150, default_band), dbu(150, 19980), 1e-3);
    EXPECT_NEAR(thermal_dbu(200, {22, 22000}), dbu(200, 21978), 1e-3);
    EXPECT_NEAR(thermal_dbu(150, {20, 20000, weighting::a}),
                dbu(150, 19980) - 10 * std::log10(19980 / a_width(20, 20000)), 0.005);
}

// A console's output quoted 113 dB(A) re +4 dBu, and an input noise quoted
// in 22 Hz to 22 kHz: in the default band, unweighted, the output's noise
// is 2.05 dB up on -109 dBu, the input's 10 log10(19980 / 21978) down.
TEST(NoiseBand, AChainsNoiseIsCarriedToTheBandItIsEvaluatedIn) {
    const std::string json = R"({"input": {"signal": -20, "noise": -100, "bandwidth": [22, 22000]},
        "devices": [{"gain": 0, "clip": 24, "snr": 113, "snr_re": 4, "weighting": "A"}]})";
    chain c = chain_from_json(json);
    const double a_less = 10 * std::log10(19980 / a_width(20, 20000));
    EXPECT_NEAR(c.devices[0].snr, 113 - 4 - a_less, 0.005);
    EXPECT_NEAR(c.noise, -100 + 10 * std::log10(19980.0 / 21978.0), 1e-9);
    EXPECT_TRUE(c.band_stated);
    // A-weighted, the device's figure is as quoted, and the input's white
    // noise reads lower by the curve over 20 Hz to 20 kHz, from 22 Hz to
    // 22 kHz unweighted.
    evaluate_in(c, {20, 20000, weighting::a});
    EXPECT_NEAR(c.devices[0].snr, 113 - 4, 1e-9);
    EXPECT_NEAR(c.noise, -100 + 10 * std::log10(a_width(20, 20000) / 21978.0), 0.005);
    // A value set is quoted as the file's: the input's in 22 Hz to 22 kHz.
    const double shift = c.noise - -100;
    std::string why;
    ASSERT_TRUE(set_number(c, {v_noise, 0}, -110, why)) << why;
    EXPECT_DOUBLE_EQ(c.noise, -110 + shift);
    ASSERT_TRUE(set_number(c, {v_noise, 0}, -100, why)) << why;
    // Written back as quoted, whatever band it was evaluated in.
    const std::string out = chain_to_json(c).dump();
    EXPECT_EQ(chain_to_json(chain_from_json(out)).dump(), out);
    EXPECT_NE(out.find("\"noise\": -100.0,\n    \"bandwidth\": [\n      22.0,\n      22000.0"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"snr\": 113.0,\n      \"snr_re\": 4.0,\n      \"weighting\": \"A\""),
              std::string::npos)
        << out;
    // A plain chain evaluated in the default band says nothing of it.
    chain plain = chain_from_json(R"({"input": {"noise": -100}, "devices": [{"snr": 90}]})");
    EXPECT_FALSE(plain.band_stated);
    evaluate_in(plain, default_band);
    EXPECT_FALSE(plain.band_stated);
    EXPECT_EQ(plain.devices[0].snr, 90);
    evaluate_in(plain, {20, 22000});
    EXPECT_TRUE(plain.band_stated);
    EXPECT_NEAR(plain.devices[0].snr, 90 - 10 * std::log10(21980.0 / 19980.0), 1e-9);
}

// An EIN measured with a 150 ohm source holds that source's own noise: the
// device's is what is left of it as powers.
TEST(NoiseBand, AnEinWithASourceResistanceIsLessThatSourcesNoise) {
    const chain c = chain_from_json(R"({"devices": [{"gain": 40, "ein": -129, "source_ohms": 150,
                                           "bandwidth": [0, 20000]}]})");
    const double k = 1.380649e-23, src = 10 * std::log10(4 * k * 290 * 150 * 20000 / 0.6);
    const double own = 10 * std::log10(std::pow(10, -12.9) - std::pow(10, src / 10));
    // Carried from 20 kHz wide to the default band's 19980 Hz.
    EXPECT_NEAR(c.devices[0].snr, -(own + 40) - 10 * std::log10(19980.0 / 20000.0), 1e-6);
    chain back = chain_from_json(chain_to_json(c).dump());
    EXPECT_NEAR(back.devices[0].snr, c.devices[0].snr, 1e-9);
    EXPECT_EQ(back.devices[0].source_ohms, 150);
}

TEST(NoiseBand, AQuotingThatWillNotDoIsRefused) {
    expect_refused({
        {R"({"devices": [{"snr": 90, "weighting": "B"}]})",
         "/devices/0/weighting: B is not a weighting: A or none"},
        {R"({"devices": [{"snr": 90, "bandwidth": [20000, 20]}]})",
         "/devices/0/bandwidth: a band from 20000 to 20 Hz; it runs upwards from 0 to at most "
         "100000 Hz"},
        {R"({"devices": [{"snr": 90, "bandwidth": [20]}]})",
         "/devices/0/bandwidth: an array where an array of two numbers belongs"},
        {R"({"devices": [{"snr": 90, "source_ohms": 150}]})",
         "/devices/0/source_ohms: a source resistance is an EIN's, not an S/N's"},
        {R"({"devices": [{"gain": 10, "weighting": "A"}]})",
         "/devices/0/weighting: given without the noise it is of"},
        {R"({"devices": [{"ein": -131, "source_ohms": 150}]})",
         "/devices/0/ein: an EIN of -131 dBu is no more than the -130.97 dBu of its 150 ohm "
         "source's own noise"},
        {R"({"input": {"signal": -20, "weighting": "A"}})",
         "/input/weighting: given without the noise it is of"},
        {R"({"input": {"noise": -120, "source_ohms": -1}})",
         "/input/source_ohms: -1 is outside the limits, more than 0 and up to 1000000 ohm"},
    });
}

} // namespace
