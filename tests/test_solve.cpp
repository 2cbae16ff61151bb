// The solver against a brute-force search over a grid of gains: what it
// proposes meets every condition, as the worksheet calculates it, and its
// dynamic range is at least the grid's best less the grid's step.
#include "chain/capture.h"
#include "chain/fields.h"
#include "chain/sheet.h"
#include "chain/solve.h"
#include "cli/report.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double grid = 0.5;

// The output noise power sum in dBm for cumulative gains G, written out
// here from the noise model, independently of the program.
double output_dr(const chain &c, const double G[6]) {
    double p = std::pow(10.0, (field_number(c, {c_noise, 0}) + G[5]) / 10.0);
    for (int i = 1; i <= 5; ++i)
        p += std::pow(10.0, (-field_number(c, {c_snr, i}) + G[5] - G[i]) / 10.0);
    return field_number(c, {c_signal, 0}) + G[5] - 10.0 * std::log10(p);
}

struct best {
    bool found = false;
    double dyn_range = -INFINITY;
    double gain[6] = {};
};

// Every grid point: the free devices but the last take every gain from -100
// to 100 in grid steps, the last free one what the output needs.
best brute(const chain &c, const solve_goal &g, double out) {
    int free[5], nfree = 0;
    double kept = 0;
    for (int i = 1; i <= 5; ++i)
        if (g.kept(i))
            kept += field_number(c, {c_gain, i});
        else
            free[nfree++] = i;
    best b;
    const int steps = static_cast<int>(200 / grid);
    int idx[4] = {};
    for (;;) {
        double gain[6] = {};
        for (int i = 1; i <= 5; ++i)
            gain[i] = field_number(c, {c_gain, i});
        double sum = kept;
        for (int k = 0; k + 1 < nfree; ++k) {
            gain[free[k]] = -100 + idx[k] * grid;
            sum += gain[free[k]];
        }
        double last = out - field_number(c, {c_signal, 0}) - sum;
        gain[free[nfree - 1]] = last;
        if (std::fabs(last) <= 100) {
            double G[6] = {0};
            bool ok = true;
            for (int i = 1; i <= 5; ++i) {
                G[i] = G[i - 1] + gain[i];
                ok = ok && field_number(c, {c_clip, i}) - (field_number(c, {c_signal, 0}) + G[i]) >=
                               g.headroom - 1e-9;
            }
            double dr = ok ? output_dr(c, G) : -INFINITY;
            if (ok && dr > b.dyn_range) {
                b.found = true, b.dyn_range = dr;
                for (int i = 1; i <= 5; ++i)
                    b.gain[i] = gain[i];
            }
        }
        int k = 0;
        while (k + 1 < nfree && ++idx[k] > steps)
            idx[k++] = 0;
        if (k + 1 >= nfree) break;
    }
    return b;
}

// A chain with its values on the grid, but for the clip levels, which
// are on a grid of fine steps: with fine set, the best gains mostly lie
// between the grid's points.
chain random_chain(std::mt19937 &rng, solve_goal &g, double fine) {
    auto on = [&](double lo, double hi, double step) {
        std::uniform_int_distribution<int> d(0, static_cast<int>((hi - lo) / step));
        return lo + d(rng) * step;
    };
    auto pick = [&](double lo, double hi) { return on(lo, hi, grid); };
    chain c = wire_chain(devices);
    std::string why;
    set_number(c, {c_signal, 0}, pick(-80, -20), why);
    set_number(c, {c_noise, 0}, pick(-125, -100), why);
    for (int i = 1; i <= 5; ++i) {
        set_number(c, {c_gain, i}, pick(-40, 40), why);
        set_number(c, {c_clip, i}, on(0, 40, fine), why);
        set_number(c, {c_snr, i}, pick(60, 125), why);
    }
    // Two devices keep their gains, so that three are searched.
    std::uniform_int_distribution<int> dev(1, 5);
    g = solve_goal{};
    g.keep.assign(devices + 1, false);
    for (int k = 0; k < 2;) {
        int d = dev(rng);
        if (!g.kept(d)) g.keep[d] = true, ++k;
    }
    g.headroom = pick(0, 25);
    g.has_output = true;
    g.output = pick(-20, 20);
    return c;
}

TEST(Solve, MeetsEveryConditionAndIsAtLeastTheGridsBestLessItsStep) {
    std::mt19937 rng(17);
    int solved = 0, refused = 0, off_grid = 0;
    for (int t = 0; t < 80; ++t) {
        solve_goal g;
        g.keep.assign(devices + 1, false);
        chain c = random_chain(rng, g, t < 40 ? grid : 0.01);
        SCOPED_TRACE("chain " + std::to_string(t));
        best b = brute(c, g, g.output);
        solve_result r = solve(c, g);
        if (!r.ok) {
            // Refused only where no gains do.
            EXPECT_FALSE(b.found) << r.why << "; the grid found " << b.dyn_range;
            EXPECT_FALSE(r.why.empty());
            ++refused;
            continue;
        }
        ++solved;
        results m = compute(r.proposed);
        for (int i = 1; i <= 5; ++i) {
            SCOPED_TRACE("device " + std::to_string(i));
            EXPECT_GE(m.node[i].headroom, g.headroom - 1e-9);
            EXPECT_LE(std::fabs(field_number(r.proposed, {c_gain, i})), 100.0);
            if (g.kept(i)) {
                EXPECT_EQ(field_number(r.proposed, {c_gain, i}), field_number(c, {c_gain, i}));
            }
        }
        EXPECT_NEAR(m.node[5].signal, g.output, 1e-9);
        if (b.found) {
            EXPECT_GE(m.node[5].dyn_range, b.dyn_range - grid);
            off_grid += m.node[5].dyn_range > b.dyn_range + 1e-6;
        }
        // The grid's own best, through the worksheet's calculation, is what
        // the search found: the search's arithmetic is the worksheet's.
        if (b.found) {
            chain at = c;
            std::string why;
            for (int i = 1; i <= 5; ++i)
                set_number(at, {c_gain, i}, b.gain[i], why);
            EXPECT_NEAR(compute(at).node[5].dyn_range, b.dyn_range, 1e-6);
        }
    }
    // The cases drawn hold both outcomes.
    EXPECT_GT(solved, 10);
    EXPECT_GT(refused, 2);
    // And some where the solver does better than any point of the grid.
    EXPECT_GT(off_grid, 5);
}

// The demonstration chain has its gains where the rule puts them but for
// the pads: everything free, each device is brought to the headroom.
TEST(Solve, EveryFreeDeviceEndsAtTheHeadroomWhereTheOutputAllows) {
    chain c = wire_chain(devices);
    std::string why;
    const double gain[] = {60, -30, 30, -32, 32}, clip[] = {24, 40, 24, 40, 24},
                 snr[] = {86, 125, 88, 125, 88};
    set_number(c, {c_signal, 0}, -56, why);
    set_number(c, {c_noise, 0}, -124, why);
    for (int i = 1; i <= 5; ++i) {
        set_number(c, {c_gain, i}, gain[i - 1], why);
        set_number(c, {c_clip, i}, clip[i - 1], why);
        set_number(c, {c_snr, i}, snr[i - 1], why);
    }
    solve_goal g;
    g.keep.assign(devices + 1, false);
    g.headroom = 20;
    solve_result r = solve(c, g);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.output, 4.0);
    results m = compute(r.proposed);
    for (int i = 1; i <= 5; ++i)
        EXPECT_NEAR(m.node[i].headroom, 20.0, 1e-9) << i;
    EXPECT_GE(m.node[5].dyn_range, compute(c).node[5].dyn_range);

    // An output the last device cannot carry with 20 dB of headroom.
    g.has_output = true;
    g.output = 10;
    r = solve(c, g);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.why, "device 5 cannot keep 20.00 dB of headroom (clip level 24.00 dBm) with the "
                     "output at 10.00 dBm");
    // Kept gains that cannot reach the output.
    g.output = 4;
    for (int i = 1; i <= 5; ++i)
        g.keep[i] = i != 3;
    g.output = 200;
    r = solve(c, g);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.why, "an output of 200.00 dBm cannot be reached: from an input of -56.00 dBm the "
                     "gains allowed give -126.00 to 74.00 dBm");
}

// Values typed to the thousandth, which the capture keeps to two decimals:
// what the proposal promises must hold in the file it is saved to, read back
// and calculated again, every headroom as shown.
TEST(Solve, AProposalSavedAsACaptureKeepsEveryHeadroom) {
    std::mt19937 rng(2718);
    auto fine = [&](double lo, double hi) {
        std::uniform_int_distribution<int> d(0, static_cast<int>((hi - lo) * 1000));
        return lo + d(rng) / 1000.0;
    };
    std::uniform_int_distribution<int> coin(0, 3);
    int solved = 0, off_the_hundredths = 0;
    for (int t = 0; t < 400; ++t) {
        SCOPED_TRACE("chain " + std::to_string(t));
        chain c = wire_chain(devices);
        std::string why;
        ASSERT_TRUE(set_number(c, {c_signal, 0}, fine(-60, 0), why)) << why;
        ASSERT_TRUE(set_number(c, {c_noise, 0}, fine(-125, -90), why)) << why;
        for (int i = 1; i <= 5; ++i) {
            ASSERT_TRUE(set_number(c, {c_gain, i}, fine(-30, 30), why)) << why;
            ASSERT_TRUE(set_number(c, {c_clip, i}, fine(10, 40), why)) << why;
            ASSERT_TRUE(set_number(c, {c_snr, i}, fine(60, 125), why)) << why;
        }
        solve_goal g;
        g.keep.assign(devices + 1, false);
        for (int i = 1; i <= 5; ++i)
            g.keep[i] = coin(rng) == 0;
        g.headroom = coin(rng) ? std::round(fine(0, 20)) : fine(0, 20);
        g.has_output = coin(rng) != 0;
        g.output = fine(-10, 10);
        solve_result r = solve(c, g);
        if (!r.ok) {
            EXPECT_FALSE(r.why.empty());
            continue;
        }
        ++solved;
        off_the_hundredths += std::fabs(field_number(c, {c_signal, 0}) * 100 -
                                        std::round(field_number(c, {c_signal, 0}) * 100)) > 1e-6;
        chain back;
        ASSERT_TRUE(capture_read(capture_of(r.proposed, nullptr), back, why)) << why;
        for (const chain &k : {r.proposed, back}) {
            results m = compute(k);
            for (int i = 1; i <= 5; ++i)
                EXPECT_GE(shown_db(m.node[i].headroom), g.headroom)
                    << "device " << i << (&k == &back ? " saved" : " as proposed");
        }
        for (int i = 1; i <= 5; ++i)
            if (g.kept(i)) {
                EXPECT_EQ(field_number(r.proposed, {c_gain, i}), field_number(c, {c_gain, i}));
            }
    }
    EXPECT_GT(solved, 200);
    EXPECT_GT(off_the_hundredths, 100);
}

} // namespace
