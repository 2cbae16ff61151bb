// What a dB of each device's gain is worth to the output's dynamic range and
// to the headroom, and the room its gain has, against the chain's own
// calculation moved a little either side, for noise given as an S/N, an EIN
// and a converter's bits; and which of them the analysis knows without an
// input level.
#include "base/text.h"
#include "chain/compute.h"
#include "chain/fields.h"
#include "chain/vary.h"
#include "cli/report.h"
#include "formats/json.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

chain chain_of(const char *json) {
    chain c;
    std::string why;
    EXPECT_TRUE(json_to_chain(json, c, why)) << why << "\n" << json;
    return c;
}

// A JSON report without its blanks and line breaks, to be searched.
std::string unspaced(const std::string &s) {
    std::string t;
    for (char ch : s)
        if (ch != ' ' && ch != '\n') t += ch;
    return t;
}

// Chains whose devices' noise is given every way, each way first, last and
// between, dominant and not, with gains up and down.
const char *const given_every_way[] = {
    // A preamp by its EIN makes most of the noise; the input's and its own
    // both rise with its gain, so the output's dynamic range hardly moves.
    R"({"input":{"signal":-60,"noise":-130},"devices":[{"label":"mic pre","gain":40,"clip":24,"ein":-125},{"label":"line","gain":20,"clip":24,"snr":100}]})",
    R"({"input":{"signal":-50,"noise":-125},"devices":[{"gain":30,"clip":20,"ein":-128},{"gain":-6,"clip":24,"bits":16},{"gain":10,"clip":20,"snr":90}]})",
    R"({"input":{"signal":-20,"noise":-140},"devices":[{"gain":10,"clip":20,"snr":110},{"gain":30,"clip":30,"ein":-110}]})",
    R"({"input":{"signal":-10,"noise":-100},"devices":[{"gain":-10,"clip":30,"ein":-100},{"gain":12,"clip":10,"bits":12},{"gain":25,"clip":40,"ein":-120}]})",
    R"({"input":{"signal":-30,"noise":-150},"devices":[{"gain":20,"clip":10,"bits":10},{"gain":5,"clip":20,"bits":24},{"gain":-3,"clip":15,"snr":60}]})",
    R"({"input":{"signal":-40,"noise":-90},"devices":[{"gain":15,"clip":20,"snr":70},{"gain":15,"clip":20,"snr":95},{"gain":-20,"clip":20,"snr":120}]})",
};

// Device n's gain moved by dg, its noise following it as it was given.
results with_gain(const chain &c, int n, double dg) {
    chain t = c;
    put_number(t, {v_gain, n}, t.devices[n - 1].gain + dg);
    return compute(t);
}

TEST(Improve, AdBOfGainIsWhatTheCalculationMovedEitherSideGives) {
    constexpr double h = 1e-4;
    for (const char *json : given_every_way) {
        const chain c = chain_of(json);
        const results m = compute(c);
        const numbered<improvement> v = improvements(m);
        const int last = c.devices.count();
        for (int n = 1; n <= last; ++n) {
            SCOPED_TRACE(std::string(json) + "\ndevice " + std::to_string(n));
            const results up = with_gain(c, n, h), down = with_gain(c, n, -h);
            const double dr = (up.node[last].dyn_range - down.node[last].dyn_range) / (2 * h);
            EXPECT_NEAR(v[n - 1].dr_per_gain, dr, 1e-6);
            for (int j = 1; j <= last; ++j)
                EXPECT_NEAR((up.node[j].headroom - down.node[j].headroom) / (2 * h), j < n ? 0 : -1,
                            1e-9)
                    << "headroom at device " << j;
            // Its room taken up: something at it or after it clips just then,
            // and nothing there before.
            const results full = with_gain(c, n, v[n - 1].room);
            double least = HUGE_VAL;
            for (int j = n; j <= last; ++j)
                least = std::fmin(least, full.node[j].headroom);
            EXPECT_NEAR(least, 0.0, 1e-9);
        }
    }
}

// The preamp of the first chain above, as the analysis in JSON writes it:
// its own noise rises with its gain as the input's does, so only the line
// amplifier's small share is won.
TEST(Improve, AnEinPreampsGainIsWorthOnlyTheNoiseAfterIt) {
    const chain c = chain_of(given_every_way[0]);
    const results m = compute(c);
    for (double dg : {-1.0, 0.0, 1.0})
        EXPECT_EQ(fixed_text(with_gain(c, 1, dg).node[2].dyn_range), "63.81") << dg;
    const std::string j = unspaced(analysis_report(m, fmt_json, u_dbm));
    EXPECT_NE(j.find("\"dr_per_db_of_gain\":[0.0002,0.0002]"), std::string::npos) << j;
}

// What each figure rests on: the shares on the input noise, the room on
// the signal, the headroom a dB of gain takes on nothing.
TEST(Improve, EachFigureIsKnownWhenWhatItRestsOnIs) {
    const struct {
        bool sig, noi;
        const char *dr, *room;
    } cases[] = {
        {true, true, "\"dr_per_db_of_gain\":[0.0002,0.0002]", "\"gain_room\":[24.0,24.0]"},
        {true, false, "\"dr_per_db_of_gain\":null", "\"gain_room\":[24.0,24.0]"},
        {false, true, "\"dr_per_db_of_gain\":[0.0002,0.0002]", "\"gain_room\":null"},
        {false, false, "\"dr_per_db_of_gain\":null", "\"gain_room\":null"},
    };
    for (const auto &k : cases) {
        chain c = chain_of(given_every_way[0]);
        c.has_signal = k.sig, c.has_noise = k.noi;
        if (!k.sig) c.signal = 0;
        if (!k.noi) c.noise = 0;
        const std::string j = unspaced(analysis_report(compute(c), fmt_json, u_dbm));
        SCOPED_TRACE(j);
        EXPECT_NE(j.find(k.dr), std::string::npos);
        EXPECT_NE(j.find(k.room), std::string::npos);
        EXPECT_NE(j.find("\"headroom_per_db_of_gain\":[[-1,-1],[0,-1]]"), std::string::npos);
        for (const char *key : {"dr_if_noiseless", "dr_per_db_of_snr", "improve_first"})
            EXPECT_EQ(j.find("\"" + std::string(key) + "\":null") != std::string::npos, !k.noi)
                << key;
    }
}

} // namespace
