// The chain's own noise figures (the devices' equivalent input noise, all the
// noise referred to the input, the S/N lost at each device) against a power
// sum worked out here from the devices alone; and levels in dBFS.
#include "demo_chain.h"
#include "sheets.h"

#include "base/text.h"
#include "chain/compute.h"
#include "chain/fields.h"
#include "cli/report.h"
#include "formats/json.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

double power(double db) {
    return std::pow(10.0, db / 10.0);
}
double db_of(double p) {
    return 10.0 * std::log10(p);
}

// What a chain makes of noise, summed as powers source by source: each
// device's own noise is at minus its S/N at its output.
struct by_hand {
    double ein;               // the devices' own, referred to the input
    double total_in;          // all of the output noise, referred to the input
    std::vector<double> lost; // input S/N less each node's
};
by_hand work_out(const chain &c) {
    by_hand h;
    double through = 0.0, ein_p = 0.0, noise_p = power(c.noise);
    h.lost.push_back(0.0);
    for (const device &d : c.devices) {
        through += d.gain;
        ein_p += power(-d.snr - through);
        noise_p = noise_p * power(d.gain) + power(-d.snr);
        double signal = c.signal + through;
        h.lost.push_back((c.signal - c.noise) - (signal - db_of(noise_p)));
    }
    h.ein = db_of(ein_p);
    h.total_in = db_of(noise_p) - through;
    return h;
}

TEST(NoiseFigures, TheDemonstrationChainAsSummedByHand) {
    const chain c = demo_chain();
    const results m = compute(c);
    const by_hand h = work_out(c);
    EXPECT_NEAR(m.chain_ein, h.ein, 1e-9);
    EXPECT_NEAR(m.noise_in_total, h.total_in, 1e-9);
    ASSERT_EQ(m.node.count(), static_cast<int>(h.lost.size()));
    for (int n = 0; n < m.node.count(); ++n)
        EXPECT_NEAR(m.node[n].lost, h.lost[static_cast<std::size_t>(n)], 1e-9) << "node " << n;
    // As every format shows them.
    EXPECT_EQ(fixed_text(m.chain_ein), "-141.87");
    EXPECT_EQ(fixed_text(m.noise_in_total), "-123.93");
    EXPECT_EQ(fixed_text(m.node[5].lost), "0.07");
    EXPECT_EQ(fixed_text(m.node[0].lost), "0.00");
}

// Gains and S/Ns of every kind, a chain of one device to the longest.
TEST(NoiseFigures, EveryChainAsSummedByHand) {
    for (int n : {1, 2, 7, max_devices}) {
        SCOPED_TRACE(std::to_string(n) + " devices");
        chain c = wire_chain(n);
        c.has_signal = c.has_noise = true;
        c.signal = -40 + n, c.noise = -120 + n / 3.0;
        for (int i = 0; i < n; ++i)
            c.devices[i].gain = (i % 3 == 0 ? 23.5 : -17.25) + i % 5,
            c.devices[i].snr = 60 + 11 * (i % 7);
        const results m = compute(c);
        const by_hand h = work_out(c);
        EXPECT_NEAR(m.chain_ein, h.ein, 1e-9);
        EXPECT_NEAR(m.noise_in_total, h.total_in, 1e-9);
        for (int d = 0; d < m.node.count(); ++d)
            EXPECT_NEAR(m.node[d].lost, h.lost[static_cast<std::size_t>(d)], 1e-9) << d;
    }
}

// A chain whose input noise reaches the output hundreds of dB above the
// devices' (and the last ones' thousands): their equivalent input noise is
// still theirs, not lost in the input's.
TEST(NoiseFigures, TheDevicesNoiseUnderAFarLouderInput) {
    chain c = wire_chain(40);
    c.has_signal = c.has_noise = true;
    c.signal = -100, c.noise = 0;
    for (device &d : c.devices)
        d.gain = 100, d.snr = 175;
    const results m = compute(c);
    // Device 1 makes all of it: the others' own noise is 100 dB and more
    // further down at the input.
    EXPECT_NEAR(m.chain_ein, -275.0, 1e-6);
    EXPECT_NEAR(m.chain_ein, work_out(c).ein, 1e-9);
}

// Chains whose noise reaches thousands of dB, as 31 and more devices of
// +100 dB take it, within every limit: each node's noise, dynamic range and
// S/N lost, and the noise referred to the input, against a sum of powers
// referred to the input, which stay small, in long double; and the analysis
// in JSON leaves nothing null, every level being known.
TEST(NoiseFigures, NoiseThousandsOfDbUpIsFiniteAndRight) {
    const struct {
        int n;
        double signal, noise, snr;
    } cases[] = {
        {31, 0, -10, 120},   // the input's noise past 3080 dBm at the output
        {40, -20, 40, 175},  // the loudest input noise, the quietest devices
        {99, 40, 40, 175},   // the longest chain, every level at its top
        {99, -125, -150, 1}, // the devices' own noise far above the input's
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.n) + " devices, input noise " + std::to_string(k.noise));
        chain c = wire_chain(k.n);
        c.has_signal = c.has_noise = true;
        c.signal = k.signal, c.noise = k.noise;
        for (device &d : c.devices)
            d.gain = 100, d.clip = 60, d.snr = k.snr;
        const results m = compute(c);
        long double through = 0, in_p = std::pow(10.0L, static_cast<long double>(k.noise) / 10);
        for (int n = 1; n <= k.n; ++n) {
            through += 100;
            in_p += std::pow(10.0L, (-static_cast<long double>(k.snr) - through) / 10);
            const long double noise = 10 * std::log10(in_p) + through;
            const node_result &d = m.node[n];
            ASSERT_TRUE(std::isfinite(d.noise)) << "device " << n;
            EXPECT_NEAR(d.noise, static_cast<double>(noise), 1e-7) << "device " << n;
            EXPECT_NEAR(d.dyn_range, static_cast<double>(k.signal + through - noise), 1e-7) << n;
            EXPECT_NEAR(d.lost, static_cast<double>(noise - through - k.noise), 1e-7) << n;
        }
        EXPECT_NEAR(m.noise_in_total, static_cast<double>(10 * std::log10(in_p)), 1e-7);
        const std::string j = report(c, m, fmt_json, u_dbm);
        EXPECT_EQ(j.find("null"), std::string::npos) << j.substr(0, 2000);
    }
}

// The devices' equivalent input noise rests on no input level: the same
// whether the input levels were entered or not.
TEST(NoiseFigures, TheDevicesNoiseNeedsNoInputLevel) {
    chain c = demo_chain();
    const double ein = compute(c).chain_ein;
    c.has_signal = c.has_noise = false;
    c.signal = c.noise = 0;
    EXPECT_NEAR(compute(c).chain_ein, ein, 1e-9);
    EXPECT_TRUE(std::isnan(compute(wire_chain(0)).chain_ein));
}

// The analysis in JSON leaves null what rests on an input level never
// entered, as it does for the other figures.
TEST(NoiseFigures, TheAnalysisNullsWhatIsNotKnown) {
    struct tc {
        bool sig, noi;
        bool total_known, lost_known;
    } cases[] = {{true, true, true, true},
                 {false, true, true, false},
                 {true, false, false, false},
                 {false, false, false, false}};
    for (const tc &k : cases) {
        chain c = demo_chain();
        c.has_signal = k.sig, c.has_noise = k.noi;
        const std::string j = analysis_report(compute(c), fmt_json, u_dbu);
        SCOPED_TRACE(j);
        EXPECT_NE(j.find("\"equivalent_input_noise\": -141.87"), std::string::npos);
        EXPECT_EQ(j.find("\"noise_referred_to_input\": -123.93") != std::string::npos,
                  k.total_known);
        EXPECT_EQ(j.find("\"noise_referred_to_input\": null") != std::string::npos, !k.total_known);
        EXPECT_EQ(j.find("\"lost\": null") != std::string::npos, !k.lost_known);
        const std::string text = analysis_report(compute(c), fmt_text, u_dbu);
        EXPECT_NE(text.find("Equivalent input noise of the devices: -141.87 dBu"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("S/N lost: 0.07 dB by the output of device 5 \"out amp\"") !=
                      std::string::npos,
                  k.lost_known)
            << text;
    }
}

// dBFS counts down from the full scale; it is dBu's number less the full
// scale's, whatever that is.
TEST(NoiseFigures, DbfsIsTheLevelLessTheFullScale) {
    const level_unit smpte{u_dbfs, 24}, ebu{u_dbfs, 18}, odd{u_dbfs, -3.5};
    EXPECT_EQ(level_text(4, smpte), "-20.00");
    EXPECT_EQ(level_text(4, ebu), "-14.00");
    EXPECT_EQ(level_text(4, odd), "7.50");
    EXPECT_EQ(level_text(24, smpte), "0.00");
    EXPECT_EQ(shown_level(-63.974, smpte), -87.97);
    EXPECT_STREQ(unit_name(smpte), "dBFS");
    for (const alignment &a : alignments)
        EXPECT_EQ(level_text(a.full_scale, {u_dbfs, a.full_scale}), "0.00") << a.name;
}

} // namespace
