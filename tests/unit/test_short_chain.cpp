// A JSON chain of fewer than five devices is the devices it lists: the
// published four-stage receive chain against the cascade formula, and what
// padding it to the worksheet's five changes.
#include "base/text.h"
#include "chain/compute.h"
#include "chain/sheet.h"
#include "formats/json.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

double db(double ratio) {
    return 10.0 * std::log10(ratio);
}
double ratio(double db_value) {
    return std::pow(10.0, db_value / 10.0);
}

// Filter NF 2 dB gain -2, LNA 1.5 / 18, filter 1 / -1, mixer 8 / -6.
struct stage {
    double nf, gain;
};
constexpr stage receive[] = {{2, -2}, {1.5, 18}, {1, -1}, {8, -6}};

// The source's thermal noise, kTB at 290 K in 19980 Hz (20 Hz to 20 kHz),
// in dBm: the worksheet's dBm is the dBu of 600 ohms.
double thermal_dbm() {
    return db(1.380649e-23 * 290.0 * 19980.0 / 1e-3);
}

// Each stage's EIN from its noise figure: its own noise referred to its
// input is (F - 1) times the source's.
std::string receive_json() {
    const double n = thermal_dbm();
    std::string s =
        "{\"input\": {\"signal\": -60, \"noise\": " + std::to_string(n) + "}, \"devices\": [";
    for (std::size_t i = 0; i < std::size(receive); ++i) {
        const double ein = n + db(ratio(receive[i].nf) - 1.0);
        s += std::string(i ? ", " : "") + "{\"gain\": " + std::to_string(receive[i].gain) +
             ", \"clip\": 24, \"ein\": " + std::to_string(ein) + "}";
    }
    return s + "]}";
}

TEST(ShortChain, TheReceiveChainLosesItsCascadedNoiseFigureAndNoMore) {
    // Friis: F = F1 + (F2 - 1) / G1 + (F3 - 1) / (G1 G2) + ...
    double f = 0.0, g = 1.0, gain = 0.0;
    for (std::size_t i = 0; i < std::size(receive); ++i) {
        const double fi = ratio(receive[i].nf);
        f += i == 0 ? fi : (fi - 1.0) / g;
        g *= ratio(receive[i].gain);
        gain += receive[i].gain;
    }
    const double nf = db(f);
    EXPECT_NEAR(nf, 3.83, 0.005);
    chain c;
    std::string why;
    ASSERT_TRUE(json_to_chain(receive_json(), c, why)) << why;
    ASSERT_EQ(c.devices.count(), 4);
    const results m = compute(c);
    ASSERT_EQ(m.device_count(), 4);
    EXPECT_NEAR(m.node[4].lost, nf, 1e-6);
    EXPECT_NEAR(m.noise_in_total, thermal_dbm() + nf, 1e-6);

    // Padded, the wire's own noise (-125 dBm) adds to the output's.
    const double out_noise = thermal_dbm() + nf + gain;
    const double padded_lost =
        db(ratio(out_noise) + ratio(-wire_snr)) - out_noise + nf; // as powers
    const results p = compute(sheet_chain(c));
    ASSERT_EQ(p.device_count(), sheet_devices);
    EXPECT_NEAR(p.node[sheet_devices].lost, padded_lost, 1e-6);
    EXPECT_NEAR(padded_lost, 4.64, 0.005);
    const std::string note = padding_note(c, "rx.json");
    const std::string was = fixed_text(m.node[4].dyn_range) + " dB becomes",
                      now = "becomes " + fixed_text(m.node[4].dyn_range + nf - padded_lost) + " dB";
    EXPECT_EQ(note.rfind("rx.json: 4 devices, padded with straight wires", 0), 0u) << note;
    EXPECT_NE(note.find(was), std::string::npos) << note;
    EXPECT_NE(note.find(now), std::string::npos) << note;
}

// Padding says so only where it changes what is shown: wires at a high
// level add nothing to two decimals; one clips first where the signal
// passes its 40 dBm.
TEST(ShortChain, PaddingIsSaidOnlyWhereItChangesAFigure) {
    const struct {
        const char *json;
        bool said;
        const char *has;
    } cases[] = {
        {R"({"input": {"signal": 0, "noise": -60}, "devices": [{"gain": 10, "snr": 90}]})", false,
         ""},
        {R"({"input": {"signal": -60, "noise": -130}, "devices": [{"gain": 0, "snr": 120}]})", true,
         "1 device, padded"},
        {R"({"input": {"signal": 20, "noise": -60},
             "devices": [{"gain": 25, "clip": 60, "snr": 100}]})",
         true, "device 2, a wire, has the least headroom, -5.00 dB"},
        {R"({"input": {"signal": -60, "noise": -130}})", true, "0 devices, padded"},
        {R"({"input": {"signal": -60, "noise": -130}, "devices": [{}, {}, {}, {}, {}]})", false,
         ""},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.json);
        chain c;
        std::string why;
        ASSERT_TRUE(json_to_chain(k.json, c, why)) << why;
        const std::string note = padding_note(c, "f");
        EXPECT_EQ(!note.empty(), k.said) << note;
        if (k.said) {
            EXPECT_NE(note.find(k.has), std::string::npos) << note;
        }
    }
}

} // namespace
