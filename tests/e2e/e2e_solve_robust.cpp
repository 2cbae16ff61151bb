// The robust solves run as a script runs them: --solve --worst-case on the
// demonstration chain checked at every corner here, the yield solve's
// proposal in a fresh run of trials of another seed, and what is refused.
#include "needs.h"
#include "steps.h"
#include "util.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace e2e;

namespace {

const std::string demo_cap = DELVARON_SOURCE "/doc/demo.cap";

class SolveRobust : public ::testing::Test {
  protected:
    temp_dir tmp;
    const std::string dir = tmp.path();
};

// Every number after "key": in a JSON document, in order.
std::vector<double> numbers_of(const std::string &json, const std::string &key) {
    std::vector<double> v;
    const std::string k = "\"" + key + "\": ";
    for (std::size_t p = json.find(k); p != std::string::npos; p = json.find(k, p + 1))
        v.push_back(std::stod(json.substr(p + k.size())));
    return v;
}

// A figure at two decimals, as the program writes it.
std::string two(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

double number_of(const std::string &json, const std::string &key) {
    const std::vector<double> v = numbers_of(json, key);
    return v.empty() ? NAN : v.front();
}

// The demonstration chain's values, from its capture: -56 dBm in, noise
// -124 dBm, and each device's clip level and S/N.
constexpr double in_signal = -56, in_noise = -124;
constexpr double clip[] = {24, 40, 24, 40, 24}, snr[] = {86, 125, 88, 125, 88};

// The output dynamic range for gains g, from the noise model written out
// here: the input noise and each device's own, -S/N dBm at its output,
// referred to the input through the gains up to it.
double dr_of(const std::vector<double> &g) {
    double p = std::pow(10.0, in_noise / 10.0), x = 0;
    for (std::size_t j = 0; j < 5; ++j) {
        x += g[j];
        p += std::pow(10.0, (-snr[j] - x) / 10.0);
    }
    return in_signal - 10 * std::log10(p);
}

// Every gain at +-0.5 dB, the output held at 1.5 dBm: every one of the 32
// corners keeps 20 dB at every device, worked out here from the gains
// proposed, and the cost against the nominal proposal is that of the
// dynamic ranges worked out here.
TEST_F(SolveRobust, TheDemonstrationChainKeepsItsHeadroomAtEveryCorner) {
    const std::string out = dir + "/proposed.json";
    run_result r = run({bin, "--solve", "--worst-case", "--tolerance", "all.gain=0.5", "--output",
                        "1.5", "--format", "json", "--write", out, demo_cap});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<double> g = numbers_of(r.out, "proposed_gain"),
                              nominal = numbers_of(r.out, "nominal_gain");
    ASSERT_EQ(g.size(), 5u) << r.out;
    ASSERT_EQ(nominal.size(), 5u) << r.out;
    // The least headroom of each device over the corners for gains h.
    auto least_of = [](const std::vector<double> &h) {
        std::vector<double> least(5, HUGE_VAL);
        for (unsigned corner = 0; corner < 32; ++corner) {
            double level = in_signal;
            for (unsigned j = 0; j < 5; ++j) {
                level += h[j] + ((corner >> j & 1) ? 0.5 : -0.5);
                least[j] = std::min(least[j], clip[j] - level);
            }
        }
        return least;
    };
    const std::vector<double> least = least_of(g);
    for (int j = 0; j < 5; ++j)
        EXPECT_GE(least[static_cast<std::size_t>(j)], 20.0 - 1e-9) << "device " << j + 1;
    // At the last device's worst corner it is at 20 dB exactly: the output
    // leaves it no more room.
    EXPECT_NEAR(least[4], 20.0, 1e-9);
    // The nominal proposal, 20 dB at devices 1 and 3, falls short there by
    // one and by three half decibels.
    const std::vector<double> short_of = least_of(nominal);
    EXPECT_NEAR(short_of[0], 19.5, 1e-9);
    EXPECT_NEAR(short_of[2], 18.5, 1e-9);
    const double cost = dr_of(nominal) - dr_of(g);
    EXPECT_GT(cost, 0.0);
    EXPECT_NEAR(number_of(r.out, "dr_cost"), cost, 0.005 + 1e-9) << r.out;
    EXPECT_NEAR(number_of(r.out, "nominal_dr"), dr_of(nominal), 0.005 + 1e-9);
    EXPECT_NEAR(number_of(r.out, "proposed_dr"), dr_of(g), 0.005 + 1e-9);
    // The chain saved is the proposal: its own worst case keeps 20 dB.
    run_result w =
        run({bin, "--worst-case", "--tolerance", "all.gain=0.5", "--format", "json", out});
    ASSERT_EQ(w.status, 0) << w.err;
    const std::vector<double> lowest = numbers_of(w.out, "lowest");
    ASSERT_EQ(lowest.size(), 25u) << w.out;
    for (std::size_t j = 0; j < 5; ++j)
        EXPECT_GE(lowest[j * 5], 20.0) << "device " << j + 1; // headroom, first of five
}

// The proposal saved passes --worst-case --check at every corner, where
// the chain as it was fails at devices 1, 3 and 5, by 0.5, 1.5 and 2.5 dB,
// each with its gain and every earlier one at its top.
TEST_F(SolveRobust, TheProposalPassesTheWorstCaseCheckWhereTheChainFails) {
    const std::string out = dir + "/robust.json";
    ASSERT_EQ(run({bin, "--solve", "--worst-case", "--tolerance", "all.gain=0.5", "--output", "1.5",
                   "--write", out, demo_cap})
                  .status,
              0);
    const std::vector<std::string> check = {"--worst-case", "--tolerance", "all.gain=0.5",
                                            "--check", "headroom>=20"};
    auto with = [&](std::vector<std::string> more, const std::string &file) {
        std::vector<std::string> v = {bin};
        v.insert(v.end(), check.begin(), check.end());
        v.insert(v.end(), more.begin(), more.end());
        v.push_back(file);
        return run(v);
    };
    run_result r = with({}, out);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find(" fails at "), std::string::npos) << r.out;
    r = with({}, demo_cap);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string from = r.out.substr(r.out.find(demo_cap + ": "));
    EXPECT_EQ(from, demo_cap +
                        ": headroom>=20 fails at device 1 \"pre amp\": 19.50 dB at "
                        "d1.gain+0.5\n" +
                        demo_cap +
                        ": headroom>=20 fails at device 3 \"mix amp\": 18.50 dB at "
                        "d1.gain+0.5 d2.gain+0.5 d3.gain+0.5\n" +
                        demo_cap +
                        ": headroom>=20 fails at device 5 \"out amp\": 17.50 dB at "
                        "d1.gain+0.5 d2.gain+0.5 d3.gain+0.5 d4.gain+0.5 "
                        "d5.gain+0.5\n");
    r = with({"--format", "csv", "--check", "d1.output<=4.4"}, demo_cap);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\n\ncheck,device,label,worst,unit,at\n"
                         "headroom>=20,1,pre amp,19.50,dB,d1.gain+0.5\n"),
              std::string::npos)
        << r.out;
    // Device 1's output, 4 dBm, reaches 4.5 with its gain at its top.
    EXPECT_NE(r.out.find("\nd1.output<=4.4,1,pre amp,4.50,dBm,d1.gain+0.5\n"), std::string::npos)
        << r.out;
    r = with({"--format", "json"}, out);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"condition\": \"headroom>=20\",\n        \"holds\": true"),
              std::string::npos)
        << r.out;
}

// The text beside it: the gains now, solved nominally and proposed, and the
// headrooms; and the dynamic ranges with the cost.
TEST_F(SolveRobust, TheTextShowsTheNominalSolveBesideTheProposal) {
    run_result r = run({bin, "--solve", "--worst-case", "--tolerance", "all.gain=0.5", "--output",
                        "1.5", demo_cap});
    ASSERT_EQ(r.status, 0) << r.err;
    // Device 1: 60 dB now and nominally, 59.5 proposed, keeping 20 dB at
    // nominal, 20.5 proposed and 20 at its worst corner (+0.5 dB).
    EXPECT_NE(
        r.out.find("\n1      pre amp    60.00    60.00    59.50    20.00    20.50    20.00\n"),
        std::string::npos)
        << r.out;
    const std::vector<double> nominal = {60, 0, 0, -2.5, 0}, g = {59.5, -1, 0, -1, 0};
    const std::string dr = "Output dynamic range: 67.93 dB now, " + two(dr_of(nominal)) +
                           " dB solved nominally, " + two(dr_of(g)) +
                           " dB\n  proposed: the robustness costs " +
                           two(dr_of(nominal) - dr_of(g)) + " dB";
    EXPECT_NE(r.out.find(dr), std::string::npos) << dr << "\n" << r.out;
    EXPECT_NE(r.out.find("at every corner\n  of d1.gain+-0.5, d2.gain+-0.5"), std::string::npos)
        << r.out;
    for (std::size_t from = 0, to; (to = r.out.find('\n', from)) != std::string::npos;
         from = to + 1)
        EXPECT_LE(to - from, 80u) << r.out.substr(from, to - from);
}

// The share of the trials a yield solve keeps is met again, within what
// two runs of trials may differ by, by a fresh run of another seed, where
// the nominal proposal keeps the goal in far fewer.
TEST_F(SolveRobust, TheYieldIsMetInAFreshRunOfAnotherSeed) {
    const std::string out = dir + "/yield.json", plain = dir + "/nominal.json";
    run_result r = run({bin, "--solve", "--monte-carlo", "10000", "--yield", "95%", "--seed", "1",
                        "--tolerance", "all.gain=0.5", "--output", "1.5", "--format", "json",
                        "--write", out, demo_cap});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GE(number_of(r.out, "share"), 0.95) << r.out;
    EXPECT_EQ(number_of(r.out, "yield"), 0.95);
    ASSERT_EQ(run({bin, "--solve", "--output", "1.5", "--write", plain, demo_cap}).status, 0);
    auto fresh = [&](const std::string &file) {
        run_result t = run({bin, "--monte-carlo", "20000", "--seed", "2", "--tolerance",
                            "all.gain=0.5", "--check", "headroom>=20", "--format", "json", file});
        EXPECT_EQ(t.status, 0) << t.err;
        return number_of(t.out, "share");
    };
    // Three standard deviations of the difference of two shares of 95%,
    // of 10,000 and of 20,000 trials.
    const double sd = std::sqrt(0.95 * 0.05 * (1.0 / 10000 + 1.0 / 20000));
    EXPECT_GE(fresh(out), 0.95 - 3 * sd);
    EXPECT_LT(fresh(plain), 0.6);
    // The same share as a fraction asks the same.
    run_result f =
        run({bin, "--solve", "--monte-carlo", "10000", "--yield", "0.95", "--seed", "1",
             "--tolerance", "all.gain=0.5", "--output", "1.5", "--format", "json", demo_cap});
    EXPECT_EQ(f.out, r.out);
    // In text, the share reached and asked.
    run_result t = run({bin, "--solve", "--monte-carlo", "10000", "--yield", "0.95", "--seed", "1",
                        "--tolerance", "all.gain=0.5", "--output", "1.5", demo_cap});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find(two(100 * number_of(r.out, "share")) + "% of\n  10000 trials"),
              std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("asked 95.00%"), std::string::npos) << t.out;
}

// Options that will not do, status 2; conditions no gains meet, status 1,
// and nothing written.
TEST_F(SolveRobust, WhatWillNotDoAndWhatCannotBeMet) {
    struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"--worst-case", "--monte-carlo", "10", "--yield", "0.9"},
         2,
         "--solve with --worst-case excludes --monte-carlo: every corner, or a share of the "
         "trials"},
        {{"--monte-carlo", "10"},
         2,
         "--monte-carlo with --solve needs --yield, the share of the trials to meet"},
        {{"--yield", "0.9"}, 2, "--yield with --solve needs --monte-carlo"},
        {{"--worst-case", "--seed", "3"}, 2, "--seed needs --monte-carlo"},
        {{"--worst-case", "--threads", "3"}, 2, "--threads needs --monte-carlo"},
        {{"--tolerance", "all.gain=1"}, 2, "--tolerance needs --worst-case or --monte-carlo"},
        {{"--monte-carlo", "10", "--yield", "0"},
         2,
         "--yield \"0\": a share more than 0 and up to 1"},
        {{"--monte-carlo", "10", "--yield", "101%"}, 2, "--yield \"101%\": a share"},
        {{"--monte-carlo", "10", "--yield", "most"},
         2,
         "--yield \"most\" is not a share or a percentage"},
        {{"--worst-case", "--format", "csv"}, 2, "--solve writes text or json, not csv"},
        {{"--worst-case", "--tolerance", "d6.gain=1"}, 2, "--tolerance"},
        {{"--worst-case", "--tolerance", "d1.gain=45"}, 2, "reaches 105, outside the limits"},
        {{"--worst-case", "--tolerance", "all.gain=0.5"},
         1,
         "no gains meet the conditions at every corner of the tolerances: device 5 cannot keep "
         "20.00 dB of headroom and 2.50 dB more for what strays"},
        {{"--monte-carlo", "1000", "--yield", "0.9", "--tolerance", "all.gain=0.5"},
         1,
         "no gains meet the conditions in 90.00% of the trials: the most the gains can keep is "},
    };
    for (const auto &k : cases) {
        std::vector<std::string> argv = {bin, "--solve"};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        argv.insert(argv.end(), {"--write", dir + "/never.json", demo_cap});
        const run_result r = run(argv);
        SCOPED_TRACE(k.says);
        EXPECT_EQ(r.status, k.status) << r.err;
        EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir + "/never.json"));
    }
    EXPECT_EQ(run({bin, "--monte-carlo", "10", "--yield", "0.9", demo_cap}).err.substr(0, 31),
              "delvaron: --yield needs --solve");
}

// What varies rests on both input levels, as for --worst-case and
// --monte-carlo alone: a chain without one is refused, status 2, rather
// than found to have no gains (status 1) or given a dynamic range that
// rests on a noise never entered.
TEST_F(SolveRobust, AChainWithoutBothInputLevelsIsRefused) {
    const std::string devices =
        R"("devices": [{"gain": 20, "clip": 30, "snr": 90}, {"gain": -10, "clip": 30}]})";
    const std::string no_signal =
                          tmp.put("no-signal.json", R"({"input": {"noise": -100}, )" + devices),
                      no_noise =
                          tmp.put("no-noise.json", R"({"input": {"signal": -20}, )" + devices);
    struct {
        std::string file;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {no_signal,
         {"--worst-case"},
         "no input signal entered; what varies is worked out from both input levels"},
        {no_signal,
         {"--monte-carlo", "100", "--yield", "0.9"},
         "no input signal entered; what varies"},
        {no_noise,
         {"--worst-case"},
         "no input noise entered; what varies is worked out from both input levels"},
        {no_noise,
         {"--monte-carlo", "100", "--yield", "0.9"},
         "no input noise entered; what varies"},
    };
    for (const auto &k : cases) {
        std::vector<std::string> argv = {bin,  "--solve",     "--headroom",
                                         "10", "--tolerance", "all.gain=0.5"};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        argv.insert(argv.end(), {"--write", dir + "/never.json", k.file});
        const run_result r = run(argv);
        SCOPED_TRACE(k.file + " " + k.args.front());
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir + "/never.json"));
    }
}

} // namespace
