// A device's noise given as an EIN or a converter's bits, and the command
// line's lower input noise: the S/N each gives, what is refused, and JSON.
#include "chain/cells.h"
#include "chain/compute.h"
#include "chain/fields.h"
#include "formats/json.h"
#include "json_chain.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Device 1 with its gain and clip level, then the noise given by name.
chain noise_chain(double gain, double clip) {
    chain c = wire_chain(sheet_devices);
    std::string why;
    EXPECT_TRUE(set_number(c, {v_gain, 1}, gain, why)) << why;
    EXPECT_TRUE(set_number(c, {v_clip, 1}, clip, why)) << why;
    return c;
}

TEST(NoiseGiven, EinAndBitsGiveTheirSnrOrAreRefused) {
    const struct {
        value_kind kind;
        double gain, clip, value;
        double snr;      // the S/N given, when taken
        const char *why; // the refusal, else nullptr
    } cases[] = {
        {v_bits, 0, 24, 24, 122.24, nullptr},
        {v_bits, 0, 0, 16, 98.08, nullptr},
        {v_bits, 10, -10, 1, 17.78, nullptr},
        {v_bits, 0, -100, 32, 0,
         "32 bits at a clip level of -100 dBm gives "
         "an S/N of 294.40, outside the limits, more "
         "than 0 and up to 175 dB"},
        {v_bits, 0, 24, 0, 0, "0 is outside the limits, a whole number from 1 to 32"},
        {v_bits, 0, 24, 33, 0, "33 is outside the limits, a whole number from 1 to 32"},
        {v_bits, 0, 24, 24.5, 0, "24.5 is outside the limits, a whole number from 1 to 32"},
        {v_bits, 0, 40, 6, 0,
         "6 bits at a clip level of 40 dBm gives an S/N of -2.12, "
         "outside the limits, more than 0 and up to 175 dB"},
        {v_bits, 0, 10, 1, 0,
         "1 bit at a clip level of 10 dBm gives an S/N of -2.22, "
         "outside the limits, more than 0 and up to 175 dB"},
        {v_ein, 60, 24, -128, 68, nullptr},
        {v_ein, 0, 24, -128, 128, nullptr},
        {v_ein, -20, 24, -100, 120, nullptr},
        {v_ein, 20, 24, -195, 175, nullptr},
        {v_ein, 20, 24, -195.5, 0,
         "an EIN of -195.5 dBu at 20 dB of gain gives an S/N of "
         "175.50, outside the limits, more than 0 and up to 175 dB"},
        {v_ein, 60, 24, -60, 0,
         "an EIN of -60 dBu at 60 dB of gain gives an S/N of 0.00, "
         "outside the limits, more than 0 and up to 175 dB"},
        {v_ein, 0, 24, -201, 0, "-201 is outside the limits, -200 to 40 dBu"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(value_of(k.kind)->name) + "=" + shortest(k.value) + " gain " +
                     shortest(k.gain) + " clip " + shortest(k.clip));
        chain c = noise_chain(k.gain, k.clip);
        std::string why;
        bool ok = set_number(c, {k.kind, 1}, k.value, why);
        if (k.why) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(why, k.why);
            // Left as it was: the straight wire's S/N, given as such.
            EXPECT_EQ(c.devices[0].snr, wire_snr);
            EXPECT_EQ(c.devices[0].given, noise_given::snr);
            continue;
        }
        ASSERT_TRUE(ok) << why;
        EXPECT_NEAR(c.devices[0].snr, k.snr, 1e-9);
        EXPECT_TRUE(field_has(c, {k.kind, 1}));
        EXPECT_EQ(field_number(c, {k.kind, 1}), k.value);
        // The one given replaces the others.
        for (value_kind o : {v_ein, v_bits})
            EXPECT_EQ(field_has(c, {o, 1}), o == k.kind);
        // compute reads the effective S/N: the device's own noise at its
        // input stands at minus it less the gain.
        results m = compute(c);
        EXPECT_NEAR(m.node[1].noise_in, -k.snr - k.gain, 1e-9);
    }
}

TEST(NoiseGiven, TheDerivedSnrFollowsGainAndClipUntilAnSnrIsGiven) {
    chain c = noise_chain(60, 24);
    std::string why;
    ASSERT_TRUE(set_number(c, {v_ein, 1}, -128, why)) << why;
    ASSERT_TRUE(set_number(c, {v_gain, 1}, 40, why)) << why;
    EXPECT_DOUBLE_EQ(c.devices[0].snr, 88);
    // A sweep's step, unchecked, follows too.
    put_number(c, {v_gain, 1}, 50);
    EXPECT_DOUBLE_EQ(c.devices[0].snr, 78);
    // A gain that would take it past the limits is refused, naming both.
    EXPECT_FALSE(set_number(c, {v_gain, 1}, -50, why));
    EXPECT_EQ(why, "an EIN of -128 dBu at -50 dB of gain gives an S/N of 178.00, outside the "
                   "limits, more than 0 and up to 175 dB");
    EXPECT_EQ(c.devices[0].gain, 50);
    // The clip level does not move an EIN's S/N; it moves a converter's.
    ASSERT_TRUE(set_number(c, {v_clip, 1}, 10, why)) << why;
    EXPECT_DOUBLE_EQ(c.devices[0].snr, 78);
    ASSERT_TRUE(set_number(c, {v_bits, 1}, 20, why)) << why;
    EXPECT_NEAR(c.devices[0].snr, 6.02 * 20 + 1.76 - 10, 1e-9);
    ASSERT_TRUE(set_number(c, {v_clip, 1}, 20, why)) << why;
    EXPECT_NEAR(c.devices[0].snr, 6.02 * 20 + 1.76 - 20, 1e-9);
    ASSERT_TRUE(set_number(c, {v_gain, 1}, 0, why)) << why;
    EXPECT_NEAR(c.devices[0].snr, 6.02 * 20 + 1.76 - 20, 1e-9);
    // An S/N given stays put, whatever the gain and clip level.
    ASSERT_TRUE(set_number(c, {v_snr, 1}, 90, why)) << why;
    ASSERT_TRUE(set_number(c, {v_clip, 1}, 30, why)) << why;
    ASSERT_TRUE(set_number(c, {v_gain, 1}, 30, why)) << why;
    EXPECT_EQ(c.devices[0].snr, 90);
    EXPECT_FALSE(field_has(c, {v_bits, 1}));
}

TEST(NoiseGiven, JsonWritesTheNoiseAsGivenAndReadsItBack) {
    chain c;
    std::string why;
    // The keys in any order: the gain and clip level are taken first.
    ASSERT_TRUE(json_to_chain(R"({"devices": [{"ein": -190, "gain": 30},
                                 {"bits": 16, "clip": 10}, {"snr": 80}]})",
                              c, why))
        << why;
    EXPECT_DOUBLE_EQ(c.devices[0].snr, 160);
    EXPECT_NEAR(c.devices[1].snr, 6.02 * 16 + 1.76 - 10, 1e-9);
    const std::string out = chain_to_json(c).dump();
    EXPECT_NE(out.find("\"ein\": -190.0"), std::string::npos) << out;
    EXPECT_NE(out.find("\"bits\": 16\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("\"snr\": 160"), std::string::npos) << out;
    chain back;
    ASSERT_TRUE(json_to_chain(out, back, why)) << why;
    EXPECT_EQ(chain_to_json(back).dump(), out);
    EXPECT_EQ(back.devices[0].given, noise_given::ein);
    EXPECT_EQ(back.devices[1].given, noise_given::bits);
    EXPECT_EQ(back.devices[1].snr, c.devices[1].snr);
}

TEST(NoiseGiven, JsonRefusesTwoWaysAndWhatTheSnrLimitsRefuse) {
    expect_refused({
        {R"({"devices": [{"snr": 80, "ein": -128}]})",
         "/devices/0/ein: given with snr; a device's noise is one of snr, ein or bits"},
        {R"({"devices": [{}, {"bits": 24, "snr": 80}]})",
         "/devices/1/bits: given with snr; a device's noise is one of snr, ein or bits"},
        {R"({"devices": [{"bits": 24, "ein": -128}]})",
         "/devices/0/bits: given with ein; a device's noise is one of snr, ein or bits"},
        {R"({"devices": [{"gain": 60, "ein": -50}]})",
         "/devices/0/ein: an EIN of -50 dBu at 60 dB of gain gives an S/N of -10.00, outside "
         "the limits, more than 0 and up to 175 dB"},
        {R"({"devices": [{"bits": "24"}]})", "/devices/0/bits: a text where a number belongs"},
        {R"({"devices": [{"bits": 2.5}]})",
         "/devices/0/bits: 2.5 is outside the limits, a whole number from 1 to 32"},
        {R"({"input": {"noise": -150.5}})",
         "/input/noise: -150.5 is outside the limits, -150 to 40 dBm"},
    });
}

TEST(NoiseGiven, TheCommandLineInputNoiseGoesLowerThanTheWorksheets) {
    chain c = wire_chain(sheet_devices);
    std::string why;
    EXPECT_TRUE(set_number(c, {v_noise, 0}, -150, why)) << why;
    EXPECT_EQ(c.noise, -150);
    EXPECT_FALSE(set_number(c, {v_noise, 0}, -150.01, why));
    EXPECT_EQ(why, "-150.01 is outside the limits, -150 to 40 dBm");
    // The worksheet's own rows stay where they were.
    EXPECT_FALSE(within(lim_level, -125.01));
    EXPECT_TRUE(within(lim_level, -125));
    EXPECT_EQ(field_limit({v_signal, 0}), lim_level);
}

TEST(NoiseGiven, EinAndBitsAreNamesButNoCellOfTheWorksheet) {
    for (value_kind k : {v_ein, v_bits}) {
        field f;
        const std::string name = std::string("d3.") + value_of(k)->name;
        ASSERT_TRUE(field_by_name(name, f)) << name;
        EXPECT_EQ(f.kind, k);
        EXPECT_EQ(f.dev, 3);
        EXPECT_EQ(field_name(f), name);
        for (const sheet_cell &s : sheet_cells) {
            EXPECT_NE(value_in(s.kind), std::optional<value_kind>(k)) << s.row << "," << s.col;
        }
    }
}

} // namespace
