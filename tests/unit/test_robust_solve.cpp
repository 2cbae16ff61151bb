// The robust solves against independent checks: each device's worst
// headroom against every corner of the tolerance box worked through
// compute(), the worst-case proposal of the demonstration chain against
// gains and a dynamic range worked out by hand, and the yield solve's share
// counted again here, trial by trial, at its margin and a hundredth below.
#include "base/text.h"
#include "chain/compute.h"
#include "chain/fields.h"
#include "chain/robust_solve.h"
#include "chain/sheet.h"
#include "chain/solve.h"
#include "chain/vary.h"
#include "tests/support/demo_chain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// A value as a capture shows it: two decimals.
double shown(double v) {
    return std::strtod(fixed_text(v).c_str(), nullptr);
}

// Every corner of c's tolerance box: the input signal, each gain and each
// clip level at one end or the other of its tolerance (the S/N and the
// noise move no headroom, and are left), as chains to compute().
std::vector<chain> corners(const chain &c) {
    struct value {
        double *at;
        double x;
    };
    chain base = c;
    std::vector<value> v;
    if (base.tol_signal > 0) v.push_back({&base.signal, base.tol_signal});
    for (device &d : base.devices) {
        if (d.tol_gain > 0) v.push_back({&d.gain, d.tol_gain});
        if (d.tol_clip > 0) v.push_back({&d.clip, d.tol_clip});
    }
    std::vector<chain> out;
    for (unsigned mask = 0; mask < (1u << v.size()); ++mask) {
        std::vector<double> was;
        for (std::size_t i = 0; i < v.size(); ++i) {
            was.push_back(*v[i].at);
            *v[i].at += (mask >> i & 1) ? v[i].x : -v[i].x;
        }
        out.push_back(base);
        for (std::size_t i = 0; i < v.size(); ++i)
            *v[i].at = was[i];
    }
    return out;
}

// A chain of 1 to 4 devices with random gains, clip levels and S/N, and a
// tolerance on a few of its input signal, gains and clip levels.
chain random_chain(std::mt19937 &rng) {
    std::uniform_real_distribution<double> u(0, 1);
    auto between = [&](double a, double b) { return a + (b - a) * u(rng); };
    auto some = [&](double most) {
        return rng() % 2 ? std::round(between(0, most) * 100) / 100 : 0;
    };
    chain c = wire_chain(1 + static_cast<int>(rng() % 4));
    c.has_signal = c.has_noise = true;
    c.signal = std::round(between(-70, -20));
    c.noise = std::round(between(-140, -100));
    c.tol_signal = some(2);
    for (device &d : c.devices) {
        d.gain = std::round(between(-30, 50));
        d.clip = std::round(between(10, 30));
        d.given = noise_given::snr;
        d.snr = std::round(between(70, 120));
        d.tol_gain = some(1.5);
        d.tol_clip = some(1);
    }
    return c;
}

// The least headroom of device n over the corners, less the peaks, as shown.
double worst_shown(const std::vector<chain> &cs, int n, double peaks) {
    double low = HUGE_VAL;
    for (const chain &k : cs)
        low = std::min(low, shown(compute(k).node[n].headroom - peaks));
    return low;
}

// Each device's spread is exactly how far its headroom falls at the worst
// of every corner, whatever the gains.
TEST(RobustSolve, TheSpreadsAreTheWorstCornersOfEveryHeadroom) {
    std::mt19937 rng(36);
    for (int k = 0; k < 60; ++k) {
        const chain c = random_chain(rng);
        SCOPED_TRACE("chain " + std::to_string(k));
        const numbered<double> s = headroom_spreads(c);
        const std::vector<chain> cs = corners(c);
        const results nominal = compute(c);
        for (int n = 1; n <= c.devices.count(); ++n) {
            double low = HUGE_VAL;
            for (const chain &x : cs)
                low = std::min(low, compute(x).node[n].headroom);
            EXPECT_NEAR(nominal.node[n].headroom - low, s[n], 1e-9) << "device " << n;
        }
    }
}

// Every worst-case proposal keeps the goal at every corner; and no gains
// that do give a wider output dynamic range, as each device must keep its
// goal at its own worst corner, which is the nominal goal raised by its
// spread: the proposal is the nominal solve of the chain whose clip levels
// are lowered by the spreads.
TEST(RobustSolve, EveryCornerOfTheWorstCaseProposalKeepsTheGoal) {
    std::mt19937 rng(3600);
    int solved = 0;
    for (int k = 0; k < 80; ++k) {
        const chain c = random_chain(rng);
        SCOPED_TRACE("chain " + std::to_string(k));
        solve_goal g;
        g.headroom = 10;
        g.peaks = (k % 3) * 2.5;
        const solve_result r = solve_worst_case(c, g);
        if (!r.ok) continue;
        ++solved;
        const std::vector<chain> cs = corners(r.proposed);
        for (int n = 1; n <= c.devices.count(); ++n)
            EXPECT_GE(worst_shown(cs, n, g.peaks), g.headroom) << "device " << n;
        chain lowered = c;
        const numbered<double> s = headroom_spreads(c);
        for (int n = 1; n <= c.devices.count(); ++n)
            lowered.devices[n - 1].clip -= s[n];
        const solve_result same = solve(lowered, g);
        ASSERT_TRUE(same.ok) << same.why;
        for (int n = 1; n <= c.devices.count(); ++n)
            EXPECT_EQ(same.proposed.devices[n - 1].gain, r.proposed.devices[n - 1].gain);
    }
    EXPECT_GT(solved, 20);
}

// The output dynamic range for cumulative gains x[1..5] of the
// demonstration chain, from its noise model written out here: the input
// noise and each device's own, -S/N dBm at its output, referred to the
// input through the gains before it.
double demo_dr(const std::vector<double> &x) {
    const double snr[] = {86, 125, 88, 125, 88};
    double p = std::pow(10.0, -124 / 10.0);
    for (int j = 0; j < 5; ++j)
        p += std::pow(10.0, (-snr[j] - x[static_cast<std::size_t>(j)]) / 10.0);
    return -56 - 10 * std::log10(p);
}

// The demonstration chain with every gain at +-tol dB.
chain demo_gains_within(double tol) {
    chain c = demo_chain();
    for (device &d : c.devices)
        d.tol_gain = tol;
    return c;
}

// The solve's goal of its defaults with the output held at dbm.
solve_goal output_at(double dbm) {
    solve_goal g;
    g.has_output = true;
    g.output = dbm;
    return g;
}

// The demonstration chain with every gain at +-0.5 dB and its output held
// at 1.5 dBm. Nominally the cumulative gains may reach 60 dB at the
// amplifiers (24 dBm clip, -56 dBm in, 20 dB of headroom) and 76 at the
// attenuators, a loss stays a loss and a gain a gain, and the output asks
// for 57.5: they are 60, 60, 60, 57.5, 57.5. At every corner device k's
// level may rise by 0.5 k dB, so the amplifiers' bounds fall to 59.5, 58.5
// and 57.5: the cumulative gains 59.5, 58.5, 58.5, 57.5, 57.5, gains of
// 59.5, -1, 0, -1 and 0 dB.
TEST(RobustSolve, TheDemonstrationChainAtEveryCornerOfHalfADecibel) {
    chain c = demo_gains_within(0.5);
    const solve_goal g = output_at(1.5);
    const solve_result nominal = solve(c, g), r = solve_worst_case(c, g);
    ASSERT_TRUE(nominal.ok) << nominal.why;
    ASSERT_TRUE(r.ok) << r.why;
    const double want_nominal[] = {60, 0, 0, -2.5, 0}, want[] = {59.5, -1, 0, -1, 0};
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(nominal.proposed.devices[n - 1].gain, want_nominal[n - 1]) << "device " << n;
        EXPECT_EQ(r.proposed.devices[n - 1].gain, want[n - 1]) << "device " << n;
    }
    const std::vector<chain> cs = corners(r.proposed);
    ASSERT_EQ(cs.size(), 32u);
    for (int n = 1; n <= 5; ++n)
        EXPECT_GE(worst_shown(cs, n, 0), 20.0) << "device " << n;
    // Devices 1, 3 and 5 are at 20.00 at their worst corners: no gain
    // before them could be higher.
    for (int n : {1, 3, 5})
        EXPECT_EQ(worst_shown(cs, n, 0), 20.0) << "device " << n;
    const double cost = demo_dr({60, 60, 60, 57.5, 57.5}) - demo_dr({59.5, 58.5, 58.5, 57.5, 57.5});
    EXPECT_GT(cost, 0.005);
    EXPECT_NEAR(compute(nominal.proposed).node[5].dyn_range - compute(r.proposed).node[5].dyn_range,
                cost, 1e-9);
}

// Where no gains keep the goal at every corner it says which device cannot.
TEST(RobustSolve, AGoalNoGainsKeepAtEveryCornerNamesTheDevice) {
    chain c = demo_gains_within(0.5);
    const solve_result r = solve_worst_case(c, solve_goal{});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.why, "device 5 cannot keep 20.00 dB of headroom and 2.50 dB more for what strays "
                     "(clip level 24.00 dBm) with the output at 4.00 dBm");
}

// The trials of p that keep every device's headroom, less the peaks, at
// least the goal at two decimals: each trial's moves drawn as the trials
// draw them, its headrooms worked out here from the levels.
long passing(const chain &c, const solve_goal &g, const trial_plan &p) {
    const vary_model m(c);
    const std::vector<spread> &sp = m.spreads();
    std::vector<double> delta(sp.size());
    long ok = 0;
    for (long t = 0; t < p.trials; ++t) {
        trial_deltas(m, p, t, delta.data());
        double level = c.signal;
        std::vector<double> dgain(static_cast<std::size_t>(c.devices.count()) + 1, 0.0),
            dclip = dgain;
        for (std::size_t i = 0; i < sp.size(); ++i) {
            const field f = sp[i].f;
            if (f.kind == v_signal) level += delta[i];
            if (f.kind == v_gain) dgain[static_cast<std::size_t>(f.dev)] = delta[i];
            if (f.kind == v_clip) dclip[static_cast<std::size_t>(f.dev)] = delta[i];
        }
        bool all = true;
        for (int n = 1; n <= c.devices.count(); ++n) {
            const device &d = c.devices[n - 1];
            level += d.gain + dgain[static_cast<std::size_t>(n)];
            all = all && shown(d.clip + dclip[static_cast<std::size_t>(n)] - level - g.peaks) >=
                             g.headroom;
        }
        ok += all;
    }
    return ok;
}

// The proposal with up to k dB more headroom on every device, none more
// than its spread.
solve_result with_margin(const chain &c, const solve_goal &g, double k) {
    solve_goal m = g;
    const numbered<double> s = headroom_spreads(c);
    m.margin.assign(s.size(), 0.0);
    for (int n = 1; n < s.count(); ++n)
        m.margin[n] = std::min(k, s[n]);
    return solve(c, m);
}

// The yield solve's share is the trials' own, counted here; it meets the
// share asked, and a hundredth of a dB less margin does not.
TEST(RobustSolve, TheYieldSolveTakesTheLeastMarginThatMeetsTheShare) {
    chain c = demo_gains_within(0.5);
    c.tol_signal = 0.25;
    c.devices[2].tol_clip = 0.5;
    const solve_goal g = output_at(0);
    struct {
        double share;
        spread_shape shape;
    } cases[] = {
        {0.9, spread_shape::uniform}, {0.99, spread_shape::uniform}, {0.95, spread_shape::normal}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.share);
        trial_plan p;
        p.trials = 3000;
        p.seed = 11;
        p.shape = k.shape;
        const yield_solve y = solve_for_yield(c, g, p, k.share);
        ASSERT_TRUE(y.r.ok) << y.r.why;
        const long need = static_cast<long>(std::ceil(k.share * 3000 - 1e-9));
        EXPECT_EQ(passing(y.r.proposed, g, p), y.passed);
        EXPECT_GE(y.passed, need);
        EXPECT_GT(y.margin, 0.0);
        const solve_result less = with_margin(c, g, y.margin - 0.01);
        ASSERT_TRUE(less.ok) << less.why;
        EXPECT_LT(passing(less.proposed, g, p), need) << "at " << y.margin - 0.01;
        // Its gains are those of its margin, and it costs no more than the
        // worst case.
        const solve_result same = with_margin(c, g, y.margin), worst = solve_worst_case(c, g);
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(same.proposed.devices[n - 1].gain, y.r.proposed.devices[n - 1].gain);
        EXPECT_GE(compute(y.r.proposed).node[5].dyn_range,
                  compute(worst.proposed).node[5].dyn_range);
    }
}

// At the ends: a share the nominal proposal meets already takes it; all of
// the trials take the worst case's; a share no margin meets says the most.
TEST(RobustSolve, TheYieldSolveAtItsEnds) {
    chain c = demo_gains_within(0.5);
    solve_goal g = output_at(1.5);
    trial_plan p;
    p.trials = 2000;
    const solve_result nominal = solve(c, g), worst = solve_worst_case(c, g);
    const long nominal_passes = passing(nominal.proposed, g, p);
    ASSERT_GT(nominal_passes, 0);
    yield_solve y = solve_for_yield(c, g, p, static_cast<double>(nominal_passes) / 2000);
    ASSERT_TRUE(y.r.ok);
    EXPECT_EQ(y.margin, 0.0);
    EXPECT_EQ(y.passed, nominal_passes);
    y = solve_for_yield(c, g, p, 1.0);
    ASSERT_TRUE(y.r.ok);
    EXPECT_EQ(y.passed, 2000);
    EXPECT_GE(compute(y.r.proposed).node[5].dyn_range, compute(worst.proposed).node[5].dyn_range);
    // At the output of 4 dBm device 5 keeps no more than the goal even
    // nominally: no margin has gains, and the most is the nominal
    // proposal's share, short of 90%.
    g.has_output = false;
    const long at_four = passing(solve(c, g).proposed, g, p);
    ASSERT_LT(at_four, 1800);
    y = solve_for_yield(c, g, p, 0.9);
    EXPECT_TRUE(y.feasible);
    ASSERT_FALSE(y.r.ok);
    EXPECT_EQ(y.passed, at_four);
    EXPECT_EQ(y.r.why, "the most the gains can keep is " +
                           fixed_text(100.0 * static_cast<double>(at_four) / 2000) +
                           "% of the trials, with up to 0.00 dB more headroom on every device")
        << y.r.why;
}

} // namespace
