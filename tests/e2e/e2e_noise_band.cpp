// The command line's noise band: --bandwidth and --weighting carry a
// chain's noise to the band asked for, its reports say which, and --limits
// gives the source's thermal noise and the devices' noise figure over it.
#include "steps.h"
#include "util.h"

#include <cmath>
#include <string>
#include <vector>

using namespace e2e;

namespace {

// 4kTRB at 290 K, dBu (0.775 V is the root of 0.6 V^2).
double thermal(double ohms, double hz) {
    return 10 * std::log10(4 * 1.380649e-23 * 290 * ohms * hz / 0.6);
}
std::string two_places(double v) {
    const double r = std::round(v * 100) / 100;
    std::string s = std::to_string(r);
    return s.substr(0, s.find('.') + 3);
}

TEST(NoiseBand, LimitsGivesTheSourcesThermalNoiseAndTheNoiseFigureOverIt) {
    temp_dir tmp;
    const std::string f = tmp.put("mic.json", R"({"input": {"signal": -60, "noise": -125,
        "source_ohms": 150}, "devices": [{"label": "pre", "gain": 40, "clip": 24, "ein": -129}]})");
    // 20 kHz wide: the EIN, quoted in the default 19980 Hz, reads
    // 10 log10(20000 / 19980) higher.
    run_result r = run({bin, "--limits", "--units", "dBu", "--bandwidth", "0:20000", f});
    ASSERT_EQ(r.status, 0) << r.err;
    const double src = thermal(150, 20000), ein = -129 + 10 * std::log10(20000.0 / 19980.0);
    EXPECT_EQ(two_places(src), "-130.96");
    const double nf = 10 * std::log10(1 + std::pow(10, (ein - src) / 10));
    EXPECT_NE(r.out.find("Thermal noise of the 150 ohm source at 290 K: -130.96 dBu; the "
                         "devices' noise\n  figure over it " +
                         two_places(nf) + " dB.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Noise in 0 Hz to 20 kHz, unweighted:"), std::string::npos) << r.out;
    r = run({bin, "--limits", "--format", "json", "--units", "dBu", "--bandwidth", "0:20000", f});
    EXPECT_NE(
        r.out.find("\"source_thermal_noise\": -130.96,\n    \"noise_figure\": " + two_places(nf)),
        std::string::npos)
        << r.out;
    // In the default band with the input's source resistance: its 19980 Hz.
    r = run({bin, "--limits", "--units", "dBu", f});
    EXPECT_NE(r.out.find("source at 290 K: " + two_places(thermal(150, 19980)) + " dBu"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Noise in"), std::string::npos) << r.out;
}

TEST(NoiseBand, AWeightedTheReportsSayItAndAPlainOneIsAsItWas) {
    temp_dir tmp;
    const std::string f = tmp.put("line.json", R"({"input": {"signal": -10, "noise": -100},
        "devices": [{"label": "line", "gain": 0, "clip": 24, "snr": 90}]})");
    const run_result plain = run({bin, "--print", "--format", "json", f});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("noise_band"), std::string::npos);
    EXPECT_EQ(run({bin, "--limits", f}).out.find("Thermal"), std::string::npos);
    // White noise over 20 Hz to 20 kHz reads 2.05 dB lower A-weighted: the
    // output's -90 dBm and -100 dBm as powers, each 2.05 dB down.
    run_result r = run({bin, "--print", "--format", "json", "--weighting", "A", f});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"noise_band\": {\n    \"low\": 20.0,\n    \"high\": 20000.0,\n    "
                         "\"weighting\": \"A\"\n  },"),
              std::string::npos)
        << r.out;
    const double out = 10 * std::log10(std::pow(10, -9.0) + std::pow(10, -10.0)) - 2.05;
    // (2.05 to two places: within a hundredth.)
    const std::size_t at = r.out.find("\"noise\": ", r.out.find("\"results\""));
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NEAR(std::stod(r.out.substr(at + 9)), out, 0.011) << r.out;
    // The report reads back as the chain it was made of.
    const std::string back = tmp.put("back.json", r.out);
    EXPECT_EQ(run({bin, "--print", "--format", "json", back}).out, plain.out);
    r = run({bin, "--print", "--format", "md", "--weighting", "A", f});
    EXPECT_NE(r.out.find("- Noise in 20 Hz to 20 kHz, A-weighted: every noise figure as white "
                         "noise.\n"),
              std::string::npos)
        << r.out;
    // So do the others that write more than a table.
    const struct {
        std::vector<std::string> args;
        bool json;
    } others[] = {
        {{"--solve"}, false},
        {{"--solve", "--format", "json"}, true},
        {{"--worst-case", "--tolerance", "all.gain=1"}, false},
        {{"--worst-case", "--format", "json", "--tolerance", "all.gain=1"}, true},
        {{"--monte-carlo", "10", "--tolerance", "all.gain=1"}, false},
    };
    for (const auto &k : others) {
        std::vector<std::string> argv = {bin, "--weighting", "A"};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        argv.push_back(f);
        r = run(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(
            r.out.find(k.json ? "\"weighting\": \"A\"" : "Noise in 20 Hz to 20 kHz, A-weighted"),
            std::string::npos)
            << k.args[0] << "\n"
            << r.out;
        // Without the option, nothing is said.
        argv.erase(argv.begin() + 1, argv.begin() + 3);
        EXPECT_EQ(run(argv).out.find("oise in"), std::string::npos) << k.args[0];
        EXPECT_EQ(run(argv).out.find("noise_band"), std::string::npos) << k.args[0];
    }
    // The worksheet's screen is in the default band alone.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{bin, "--print", "--weighting", "A", f},
          std::vector<std::string>{bin, "--weighting", "A", f},
          std::vector<std::string>{bin, "--print", "--format", "csv", "--bandwidth", "9:9", f}}) {
        r = run(args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
