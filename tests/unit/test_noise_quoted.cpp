// Noise as a datasheet quotes it: an S/N re +4 dBu or re the device's
// clip level, read, calculated and written back by a JSON chain.
#include "chain/compute.h"
#include "chain/fields.h"
#include "formats/json.h"
#include "json_chain.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// Its own noise is the reference less the S/N quoted, so re 0 dBm its S/N
// is the S/N quoted less the reference: 94 dB re +4 dBu is 90 dB re 0 dBm.
TEST(NoiseQuoted, AnSnrReALevelOrTheClipIsItsNoiseBelowThat) {
    const struct {
        const char *device;
        double noise; // its own noise, dBm, worked out by hand
    } cases[] = {
        {R"({"gain": 0, "clip": 24, "snr": 94, "snr_re": 4})", 4 - 94},
        {R"({"gain": 0, "clip": 24, "snr": 110, "snr_re": "clip"})", 24 - 110},
        {R"({"gain": 10, "clip": 18, "snr": 100, "snr_re": -10})", -10 - 100},
        {R"({"gain": 0, "clip": 24, "snr": 94})", -94},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.device);
        const chain c = chain_from_json(std::string(R"({"input": {"signal": -20, "noise": -140},
            "devices": [)") + k.device + "]}");
        EXPECT_DOUBLE_EQ(c.devices[0].snr, -k.noise);
        const results m = compute(c);
        const double in = -140 + c.devices[0].gain;
        const double want = 10 * std::log10(std::pow(10, in / 10) + std::pow(10, k.noise / 10));
        EXPECT_NEAR(m.node[1].noise, want, 1e-9);
        // Written back as quoted, it reads back the same.
        const std::string out = chain_to_json(c).dump();
        const chain back = chain_from_json(out);
        EXPECT_EQ(chain_to_json(back).dump(), out);
        EXPECT_DOUBLE_EQ(back.devices[0].snr, -k.noise);
    }
}

// Re its clip level, the noise follows the clip level set later; a new
// S/N set is quoted re the same reference.
TEST(NoiseQuoted, TheReferenceHoldsWhenItsValuesAreSetAnew) {
    chain c = chain_from_json(R"({"devices": [{"clip": 24, "snr": 110, "snr_re": "clip"},
                                    {"clip": 24, "snr": 94, "snr_re": 4}]})");
    std::string why;
    ASSERT_TRUE(set_number(c, {v_clip, 1}, 20, why)) << why;
    EXPECT_DOUBLE_EQ(c.devices[0].snr, 110 - 20);
    ASSERT_TRUE(set_number(c, {v_snr, 2}, 100, why)) << why;
    EXPECT_DOUBLE_EQ(c.devices[1].snr, 100 - 4);
    const std::string out = chain_to_json(c).dump();
    EXPECT_NE(out.find("\"snr\": 100.0,\n      \"snr_re\": 4.0"), std::string::npos) << out;
    // Quoted past the S/N's limits re 0 dBm, it is refused saying why.
    EXPECT_FALSE(set_number(c, {v_clip, 1}, -70, why));
    EXPECT_EQ(why, "an S/N of 110 dB re its clip level of -70 dBm gives an S/N of 180.00, "
                   "outside the limits, more than 0 and up to 175 dB");
}

TEST(NoiseQuoted, AReferenceWithoutAnSnrOrOfTheWrongKindIsRefused) {
    expect_refused({
        {R"({"devices": [{"ein": -128, "snr_re": 4}]})",
         "/devices/0/snr_re: an S/N's reference, given without an snr"},
        {R"({"devices": [{"snr_re": "clip"}]})",
         "/devices/0/snr_re: an S/N's reference, given without an snr"},
        {R"({"devices": [{"snr": 90, "snr_re": "max"}]})",
         "/devices/0/snr_re: a text where a number of dBu or \"clip\" belongs"},
        {R"({"devices": [{"snr": 90, "snr_re": 400}]})",
         "/devices/0/snr_re: 400 is outside the limits, -125 to 40 dBm"},
    });
}

} // namespace
