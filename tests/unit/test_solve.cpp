// The solver against independent checks: on short chains a brute-force
// search over a grid of gains, on chains of any length the highest
// cumulative gains found by bounds propagation and a search for any
// better move; what it proposes meets every condition, as the worksheet
// calculates it.
#include "chain/fields.h"
#include "chain/sheet.h"
#include "chain/solve.h"
#include "cli/report.h"
#include "formats/capture.h"
#include "tests/support/demo_chain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double grid = 0.5;

int count(const chain &c) {
    return c.devices.count();
}

// The gains device i may be given, written out here from the rule: a kept
// device its own, a range as given, else a loss stays a loss, a gain a
// gain, and 0 dB stays 0 dB; and for a device whose noise is an EIN, only
// where its S/N, -(EIN + gain), stays more than 0 and up to 175 dB: the
// EINs drawn here are on the hundredths, as the gains proposed are, so the
// highest is a hundredth below -EIN.
void allowed(const chain &c, const solve_goal &g, int i, double &lo, double &hi) {
    const device &d = c.devices[i - 1];
    if (g.kept(i) || (!d.has_range && d.gain == 0)) {
        lo = hi = d.gain;
        return;
    } else if (d.has_range) {
        lo = d.range_lo, hi = d.range_hi;
    } else {
        lo = d.gain < 0 ? -100 : 0;
        hi = d.gain < 0 ? 0 : 100;
    }
    if (d.given == noise_given::ein) {
        lo = std::max(lo, std::round((-175 - d.given_value) * 100) / 100);
        hi = std::min(hi, std::round((-d.given_value - 0.01) * 100) / 100);
    }
}

// Device i's S/N at a gain of step dB: an EIN's follows it.
double snr_at(const chain &c, int i, double step) {
    const device &d = c.devices[i - 1];
    return d.given == noise_given::ein ? -(d.given_value + step) : d.snr;
}

// The output dynamic range for cumulative gains G[0..n], written out here
// from the noise model, independently of the program.
double output_dr(const chain &c, const std::vector<double> &G) {
    const int n = count(c);
    double p = std::pow(10.0, (field_number(c, {v_noise, 0}) + G[n]) / 10.0);
    for (int i = 1; i <= n; ++i)
        p += std::pow(10.0, (-snr_at(c, i, G[i] - G[i - 1]) + G[n] - G[i]) / 10.0);
    return field_number(c, {v_signal, 0}) + G[n] - 10.0 * std::log10(p);
}

// Whether cumulative gains G meet every condition: each device's gain
// allowed, each peak headroom at least the goal, the output reached.
bool meets(const chain &c, const solve_goal &g, const std::vector<double> &G, double out) {
    const double s0 = field_number(c, {v_signal, 0});
    if (std::fabs(s0 + G[count(c)] - out) > 1e-9) return false;
    for (int i = 1; i <= count(c); ++i) {
        double lo, hi, step = G[i] - G[i - 1];
        allowed(c, g, i, lo, hi);
        if (step < lo - 1e-9 || step > hi + 1e-9) return false;
        if (field_number(c, {v_clip, i}) - (s0 + G[i]) - g.peaks < g.headroom - 1e-9) return false;
    }
    return true;
}

struct best {
    bool found = false;
    double dyn_range = -INFINITY;
    std::vector<double> gain;
};

// Every grid point: the free devices but the last take every gain allowed
// in grid steps, the last free one what the output needs.
best brute(const chain &c, const solve_goal &g, double out) {
    const int n = count(c);
    std::vector<int> free;
    std::vector<double> lo(n + 1), hi(n + 1);
    for (int i = 1; i <= n; ++i) {
        allowed(c, g, i, lo[i], hi[i]);
        if (lo[i] < hi[i]) free.push_back(i);
    }
    const int nfree = static_cast<int>(free.size());
    best b;
    std::vector<int> idx(free.size() + 1, 0);
    std::vector<double> gain(n + 1, 0.0), G(n + 1, 0.0);
    for (;;) {
        double sum = 0;
        for (int i = 1; i <= n; ++i)
            gain[i] = field_number(c, {v_gain, i});
        for (int k = 0; k + 1 < nfree; ++k)
            gain[free[k]] = lo[free[k]] + idx[k] * grid;
        for (int i = 1; i <= n; ++i)
            if (nfree == 0 || i != free[nfree - 1]) sum += gain[i];
        if (nfree) gain[free[nfree - 1]] = out - field_number(c, {v_signal, 0}) - sum;
        for (int i = 1; i <= n; ++i)
            G[i] = G[i - 1] + gain[i];
        if (meets(c, g, G, out)) {
            double dr = output_dr(c, G);
            if (dr > b.dyn_range) b.found = true, b.dyn_range = dr, b.gain = gain;
        }
        int k = 0;
        while (k + 1 < nfree && lo[free[k]] + ++idx[k] * grid > hi[free[k]] + 1e-9)
            idx[k++] = 0;
        if (k + 1 >= nfree) break;
    }
    return b;
}

// A value from lo to hi in steps, as typed: the double nearest its
// hundredths.
struct drawer {
    std::mt19937 rng;
    double on(double lo, double hi, double step) {
        std::uniform_int_distribution<int> d(0, static_cast<int>(std::lround((hi - lo) / step)));
        return std::round((lo + d(rng) * step) * 100) / 100;
    }
    bool coin(int in) { return std::uniform_int_distribution<int>(0, in - 1)(rng) == 0; }
};

// A chain of n devices with its values on steps of step, but for the clip
// levels, on steps of fine; some devices with a range, some kept, some at
// 0 dB; peaks above the signal now and then.
chain random_chain(drawer &r, int n, solve_goal &g, double step, double fine) {
    chain c = wire_chain(n);
    std::string why;
    auto put = [&](field f, double v) { EXPECT_TRUE(set_number(c, f, v, why)) << why; };
    put({v_signal, 0}, r.on(-80, -20, step));
    put({v_noise, 0}, r.on(-125, -100, step));
    g = solve_goal{};
    g.keep.assign(static_cast<std::size_t>(n) + 1, false);
    for (int i = 1; i <= n; ++i) {
        put({v_gain, i}, r.coin(8) ? 0.0 : r.on(-40, 40, step));
        put({v_clip, i}, r.on(0, 40, fine));
        put({v_snr, i}, r.on(60, 125, step));
        // Now and then the noise as an EIN, its S/N at the gain drawn from
        // a step to 40 dB: the S/N's lower limit then bounds the gain.
        if (r.coin(4)) put({v_ein, i}, -(field_number(c, {v_gain, i}) + r.on(step, 40, step)));
        // A range about the gain, or anywhere: the gain may stand outside it.
        if (r.coin(3)) {
            double gain = field_number(c, {v_gain, i});
            double a = r.coin(2) ? std::max(-100.0, gain - r.on(0, 30, step)) : r.on(-40, 40, step);
            double b = r.coin(2) ? std::min(100.0, gain + r.on(0, 30, step)) : r.on(-40, 40, step);
            EXPECT_TRUE(set_range(c, i, std::min(a, b), std::max(a, b), why)) << why;
        }
        g.keep[i] = r.coin(5);
    }
    g.headroom = r.on(0, 25, step);
    g.peaks = r.coin(2) ? r.on(0, 12, step) : 0.0;
    // An output near the chain's own, which its gains can mostly reach.
    g.has_output = true;
    g.output = std::round((compute(c).node[n].signal + r.on(-10, 10, step)) * 100) / 100;
    return c;
}

std::vector<double> cumulative(const chain &c) {
    std::vector<double> G(static_cast<std::size_t>(count(c)) + 1, 0.0);
    for (int i = 1; i <= count(c); ++i)
        G[i] = G[i - 1] + field_number(c, {v_gain, i});
    return G;
}

// What the solver promises, as the worksheet calculates it.
void expect_meets(const chain &c, const solve_goal &g, const solve_result &r) {
    results m = compute(r.proposed);
    const int n = count(c);
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE("device " + std::to_string(i));
        EXPECT_GE(m.node[i].headroom - g.peaks, g.headroom - 1e-9);
        double lo, hi, gain = field_number(r.proposed, {v_gain, i});
        allowed(c, g, i, lo, hi);
        EXPECT_GE(gain, lo - 1e-9);
        EXPECT_LE(gain, hi + 1e-9);
        if (g.kept(i)) {
            EXPECT_EQ(gain, field_number(c, {v_gain, i}));
        }
    }
    EXPECT_NEAR(m.node[n].signal, g.output, 1e-9);
}

// The proposal saved as JSON and read back solves again as the original
// does, for the goal it was made for and for a lower headroom, which frees
// the gains it brought to the headroom or to 0 dB.
void expect_solves_again(const chain &c, const solve_goal &g, const solve_result &r) {
    chain back;
    std::string why;
    ASSERT_TRUE(json_to_chain(chain_to_json(r.proposed).dump(), back, why)) << why;
    for (double h : {g.headroom, std::max(0.0, g.headroom - 7)}) {
        SCOPED_TRACE("solved again at a headroom of " + std::to_string(h));
        solve_goal again = g;
        again.headroom = h;
        solve_result a = solve(c, again), b = solve(back, again);
        ASSERT_EQ(a.ok, b.ok) << a.why << " | " << b.why;
        // Without an output asked, each holds its own: the proposal's is
        // the original's within half a hundredth, and a message may name it.
        if (g.has_output) {
            EXPECT_EQ(a.why, b.why);
        }
        EXPECT_NEAR(a.output, b.output, 0.005 + 1e-9);
        if (!a.ok) continue;
        for (int i = 1; i <= count(c); ++i) {
            EXPECT_EQ(field_number(a.proposed, {v_gain, i}), field_number(b.proposed, {v_gain, i}))
                << "device " << i;
            EXPECT_EQ(a.held[i], b.held[i]) << "device " << i;
        }
    }
}

// v as two decimals show it, printed and read back.
double shows(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.2f", v);
    return std::strtod(b, nullptr);
}

// Whether the chain's own gains meet the goal at its own output: every
// headroom less the peaks at least the goal as shown, in hundredths, both
// as the chain stands and as a capture saves it, and every device free to
// move within its range.
bool own_gains_meet(const chain &c, const solve_goal &g) {
    chain saved;
    std::string why;
    EXPECT_TRUE(capture_read(capture_of(c, nullptr), saved, why)) << why;
    const double h = std::ceil(g.headroom * 100 - 1e-7) / 100;
    for (const chain *k : {&c, static_cast<const chain *>(&saved)}) {
        results m = compute(*k);
        for (int i = 1; i <= count(c); ++i)
            if (shows(m.node[i].headroom - g.peaks) < h - 1e-9) return false;
    }
    for (int i = 1; i <= count(c); ++i) {
        const device &d = c.devices[i - 1];
        if (!g.kept(i) && d.has_range && (d.gain < d.range_lo || d.gain > d.range_hi)) return false;
    }
    return true;
}

// Whether a free device's gain stands at the highest its EIN allows.
bool at_ein_bound(const chain &c, const solve_goal &g, const solve_result &r) {
    for (int i = 1; i <= count(c); ++i) {
        double lo, hi;
        allowed(c, g, i, lo, hi);
        if (c.devices[i - 1].given == noise_given::ein && lo < hi &&
            field_number(r.proposed, {v_gain, i}) == hi &&
            (!c.devices[i - 1].has_range || hi < c.devices[i - 1].range_hi))
            return true;
    }
    return false;
}

TEST(Solve, MeetsEveryConditionAndIsAtLeastTheGridsBestLessItsStep) {
    drawer r{std::mt19937(17)};
    int solved = 0, refused = 0, off_grid = 0, ranged = 0, peaked = 0, ein_bound = 0;
    for (int t = 0; t < 100; ++t) {
        solve_goal g;
        chain c = random_chain(r, sheet_devices, g, grid, t < 30 ? grid : 0.01);
        // Three searched at most: the grid of two free and one set by the
        // output.
        for (int i = 1, nfree = 0; i <= sheet_devices; ++i) {
            double lo, hi;
            allowed(c, g, i, lo, hi);
            if (lo < hi && ++nfree > 3) g.keep[i] = true;
        }
        SCOPED_TRACE("chain " + std::to_string(t));
        best b = brute(c, g, g.output);
        solve_result s = solve(c, g);
        if (!s.ok) {
            // Refused only where no gains do.
            EXPECT_FALSE(b.found) << s.why << "; the grid found " << b.dyn_range;
            EXPECT_FALSE(s.why.empty());
            ++refused;
            continue;
        }
        ++solved;
        for (const device &d : c.devices)
            ranged += d.has_range;
        peaked += g.peaks > 0;
        ein_bound += at_ein_bound(c, g, s);
        expect_meets(c, g, s);
        expect_solves_again(c, g, s);
        double dr = compute(s.proposed).node[sheet_devices].dyn_range;
        if (b.found) {
            EXPECT_GE(dr, b.dyn_range - grid);
            off_grid += dr > b.dyn_range + 1e-6;
            // The grid's own best, through the worksheet's calculation, is
            // what the search found: the search's arithmetic is the
            // worksheet's.
            chain at = c;
            std::string why;
            for (int i = 1; i <= sheet_devices; ++i)
                put_number(at, {v_gain, i}, b.gain[i]);
            EXPECT_NEAR(compute(at).node[sheet_devices].dyn_range, b.dyn_range, 1e-6);
        }
    }
    // The cases drawn hold both outcomes, ranges and peaks.
    EXPECT_GT(solved, 10);
    EXPECT_GT(refused, 2);
    EXPECT_GT(ranged, 5);
    EXPECT_GT(peaked, 3);
    // Some whose gain an EIN's S/N holds back.
    EXPECT_GT(ein_bound, 3);
    // And some where the solver does better than any point of the grid.
    EXPECT_GT(off_grid, 5);
}

// The highest cumulative gains the conditions allow, and the lowest, by
// narrowing each device's interval against its neighbours' until nothing
// changes: on a chain of bounds that is exact, so the conditions can be
// met exactly when every interval is left open.
bool propagated(const chain &c, const solve_goal &g, std::vector<double> &hi_x) {
    const int n = count(c);
    const double s0 = field_number(c, {v_signal, 0});
    std::vector<double> lo(n + 1), hi(n + 1), L(n + 1, -INFINITY), U(n + 1, INFINITY);
    for (int i = 1; i <= n; ++i) {
        allowed(c, g, i, lo[i], hi[i]);
        U[i] = field_number(c, {v_clip, i}) - s0 - g.headroom - g.peaks;
    }
    L[0] = U[0] = 0;
    L[n] = std::max(L[n], g.output - s0);
    U[n] = std::min(U[n], g.output - s0);
    for (bool changed = true; changed;) {
        changed = false;
        auto lower = [&](int i, double v) {
            if (v > L[i] + 1e-12) L[i] = v, changed = true;
        };
        auto upper = [&](int i, double v) {
            if (v < U[i] - 1e-12) U[i] = v, changed = true;
        };
        for (int i = 1; i <= n; ++i)
            upper(i, U[i - 1] + hi[i]), lower(i, L[i - 1] + lo[i]);
        for (int i = n - 1; i >= 0; --i)
            upper(i, U[i + 1] - lo[i + 1]), lower(i, L[i + 1] - hi[i + 1]);
        for (int i = 0; i <= n; ++i)
            if (L[i] > U[i] + 1e-9) return false;
    }
    hi_x = U;
    return true;
}

// Chains longer than a grid can search, their values on the hundredths as
// the proposal's gains are: what is refused cannot be met, and what is
// proposed is the highest cumulative gain at every device, from which no
// hundredth of a dB moved from a later device to an earlier one both meets
// the conditions and widens the dynamic range.
TEST(Solve, OnChainsOfAnyLengthItProposesTheHighestGainsThatMeetTheConditions) {
    drawer r{std::mt19937(4242)};
    for (int n : {8, 20, max_devices}) {
        int solved = 0, refused = 0, moved_tried = 0;
        for (int t = 0; t < 60; ++t) {
            SCOPED_TRACE(std::to_string(n) + " devices, chain " + std::to_string(t));
            solve_goal g;
            chain c = random_chain(r, n, g, 0.01, 0.01);
            // Gains spread over a long chain, so that not every chain is refused.
            // An EIN moves with its gain, for the S/N drawn.
            for (int i = 1; i <= n; ++i) {
                const double was = field_number(c, {v_gain, i});
                const double gain = std::round(was / n * 400) / 100;
                put_number(c, {v_gain, i}, gain);
                if (field_has(c, {v_ein, i}))
                    put_number(c, {v_ein, i},
                               std::round((field_number(c, {v_ein, i}) + was - gain) * 100) / 100);
            }
            std::vector<double> U;
            bool can = propagated(c, g, U);
            solve_result s = solve(c, g);
            EXPECT_EQ(s.ok, can) << s.why;
            if (!s.ok) {
                EXPECT_FALSE(s.why.empty());
                ++refused;
                continue;
            }
            ++solved;
            expect_meets(c, g, s);
            if (n <= 20) expect_solves_again(c, g, s);
            std::vector<double> G = cumulative(s.proposed);
            for (int i = 1; i <= n; ++i)
                EXPECT_NEAR(G[i], U[i], 1e-6) << "device " << i;
            const double dr = output_dr(c, G);
            if (n > 20) continue; // the moves are for the shorter chains: n^3 of them
            for (int a = 1; a <= n; ++a)
                for (int b = a + 1; b <= n; ++b) {
                    std::vector<double> H = G;
                    for (int i = a; i < b; ++i)
                        H[i] += 0.01;
                    if (!meets(c, g, H, g.output)) continue;
                    ++moved_tried;
                    EXPECT_LE(output_dr(c, H), dr + 1e-12) << "0.01 dB from " << b << " to " << a;
                }
        }
        EXPECT_GT(solved, 5) << n;
        EXPECT_GT(refused, 5) << n;
    }
}

// The demonstration chain: its amplifiers are brought to the headroom, and
// its pads, which can only lose, to no loss.
TEST(Solve, PadsStayPadsAndAmplifiersEndAtTheHeadroom) {
    chain c = demo_chain();
    solve_goal g;
    g.headroom = 20;
    solve_result r = solve(c, g);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.output, 4.0);
    results m = compute(r.proposed);
    for (int i : {1, 3, 5})
        EXPECT_NEAR(m.node[i].headroom, 20.0, 1e-9) << i;
    for (int i : {2, 4})
        EXPECT_EQ(field_number(r.proposed, {v_gain, i}), 0.0) << i;
    EXPECT_GE(m.node[5].dyn_range, compute(c).node[5].dyn_range);

    // Peaks 10 dB above the signal keep 20 dB below clipping: 30 dB of
    // headroom, with the output brought down to match.
    g.peaks = 10;
    g.has_output = true;
    g.output = -6;
    r = solve(c, g);
    ASSERT_TRUE(r.ok) << r.why;
    m = compute(r.proposed);
    for (int i = 1; i <= sheet_devices; ++i)
        EXPECT_GE(shown_db(m.node[i].headroom), 30.0) << i;
    EXPECT_NEAR(m.node[1].headroom, 30.0, 1e-9);
}

TEST(Solve, WhatCannotBeMetIsNamed) {
    chain c = demo_chain();
    std::string why;
    // clang-format off
    const struct {
        const char *what;
        double output, peaks, clip5;
        std::vector<int> keep;
        std::vector<std::array<double, 3>> ranges; // device, lo, hi
        const char *why;
        double gain1 = NAN, ein1 = NAN; // device 1's gain, and its noise as an EIN, dBu
    } cases[] = {
        {"an output the last device cannot carry", 10, 0, 24, {}, {},
         "device 5 cannot keep 20.00 dB of headroom (clip level 24.00 dBm) with the output at "
         "10.00 dBm"},
        {"an output the gains after a device cannot reach", 10, 10, 40, {}, {{5, 0, 10}},
         "device 3 cannot keep its peaks, 10.00 dB above the signal, 20.00 dB below clipping "
         "(clip level 24.00 dBm) with the output at 10.00 dBm, the gains after it, within what "
         "each allows, giving at most 10.00 dB"},
        {"a preamp that cannot go low enough", 4, 0, 24, {}, {{1, 70, 80}},
         "device 1 cannot keep 20.00 dB of headroom (clip level 24.00 dBm): the gains up to it, "
         "within what each allows, give at least 14.00 dBm there"},
        {"kept gains that cannot reach the output", 200, 0, 24, {1, 2, 4, 5}, {},
         "an output of 200.00 dBm cannot be reached: from an input of -56.00 dBm the gains "
         "allowed give -26.00 to 74.00 dBm"},
        {"a range that holds no hundredth", 4, 0, 24, {}, {{2, -0.004, -0.001}},
         "device 2: its range, -0.004 to -0.001 dB, holds no gain in hundredths of a dB"},
        {"a range above every gain an EIN allows", 4, 0, 24, {}, {{1, 45, 50}},
         "device 1: an EIN of -40 dBu keeps its S/N within the limits, more than 0 and up to 175 "
         "dB, only from -100.00 to 39.99 dB of gain, none of them within what the device allows, "
         "45 to 50 dB", 30, -40},
    };
    // clang-format on
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        chain at = c;
        put_number(at, {v_clip, 5}, k.clip5);
        if (!std::isnan(k.ein1)) {
            ASSERT_TRUE(set_number(at, {v_gain, 1}, k.gain1, why)) << why;
            ASSERT_TRUE(set_number(at, {v_ein, 1}, k.ein1, why)) << why;
        }
        solve_goal g;
        g.has_output = true;
        g.output = k.output;
        g.peaks = k.peaks;
        for (int d : k.keep) {
            g.keep.resize(static_cast<std::size_t>(d) + 1, false);
            g.keep[d] = true;
        }
        for (const auto &rg : k.ranges)
            ASSERT_TRUE(set_range(at, static_cast<int>(rg[0]), rg[1], rg[2], why)) << why;
        solve_result r = solve(at, g);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.why, k.why);
    }
}

// Chains it once refused or missed: each is solved, its proposal's gains
// as given here, its output within half a hundredth of the one asked.
TEST(Solve, WhatCanBeMetIsProposed) {
    const std::string ein = R"({"input":{"signal":-50,"noise":-130},"devices":[)"
                            R"({"gain":10,"clip":24,"ein":-20},{"gain":20,"clip":24,"snr":100}]})";
    const std::string fine = R"({"input":{"signal":-44.103,"noise":-130}})";
    constexpr double own = NAN; // the chain's own output
    // clang-format off
    const struct {
        const char *what;
        std::string json; // empty: the demonstration chain
        double signal;    // NaN: the chain's
        bool keep_all;
        double headroom, output;
        std::vector<double> gains;
    } cases[] = {
        {"an EIN whose S/N would fall to 0 dB at the gain wanted", ein, NAN, false, 20, own,
         {19.99, 10.01, 0, 0, 0}},
        {"the same to a given output", ein, NAN, false, 20, -25, {19.99, 5.01, 0, 0, 0}},
        {"an input signal to the thousandth, every device a wire", fine, NAN, false, 20, own,
         {0, 0, 0, 0, 0}},
        {"the demonstration chain kept whole, its signal to the thousandth", "", -56.004, true,
         20, own, {60, -30, 30, -32, 32}},
        {"the same, the output asked to the hundredth", "", -56.004, true, 20, 4.0,
         {60, -30, 30, -32, 32}},
        {"an input a hair higher kept whole, its headrooms showing the goal", "", -55.996, true,
         20, own, {60, -30, 30, -32, 32}},
        {"the same solved, the output asked", "", -55.996, false, 20, 4, {60, 0, 0, 0, 0}},
        {"an output whose hundredths round up", "", NAN, false, 20, 3.996, {60, 0, 0, 0, 0}},
        {"an input and an output to the thousandth", "", -56.004, false, 18, 4.003,
         {62, 0, 0, -1.99, 0}},
    };
    // clang-format on
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        chain c;
        std::string why;
        if (k.json.empty())
            c = demo_chain();
        else
            ASSERT_TRUE(json_to_chain(k.json, c, why)) << why;
        if (!std::isnan(k.signal)) {
            ASSERT_TRUE(set_number(c, {v_signal, 0}, k.signal, why)) << why;
        }
        solve_goal g;
        g.headroom = k.headroom;
        g.has_output = !std::isnan(k.output);
        g.output = k.output;
        g.keep.assign(static_cast<std::size_t>(count(c)) + 1, k.keep_all);
        solve_result r = solve(c, g);
        EXPECT_TRUE(r.ok) << r.why;
        if (!r.ok || count(r.proposed) != static_cast<int>(k.gains.size())) continue;
        for (int i = 1; i <= count(c); ++i)
            EXPECT_EQ(field_number(r.proposed, {v_gain, i}), k.gains[i - 1]) << "device " << i;
        const double out = compute(r.proposed).node[count(c)].signal;
        const double asked = g.has_output ? g.output : compute(c).node[count(c)].signal;
        EXPECT_EQ(r.output, asked);
        EXPECT_NEAR(out, asked, 0.005 + 1e-9);
    }
}

// The demonstration chain solved at 20 dB of headroom brings its pads to
// 0 dB; saved as JSON and solved at 10 dB it proposes what the original
// does, its pads free again.
TEST(Solve, ASavedProposalSolvesAgainAsTheOriginal) {
    chain c = demo_chain();
    solve_goal g;
    g.headroom = 20;
    solve_result r = solve(c, g);
    ASSERT_TRUE(r.ok) << r.why;
    ASSERT_EQ(field_number(r.proposed, {v_gain, 2}), 0.0);
    chain back;
    std::string why;
    ASSERT_TRUE(json_to_chain(chain_to_json(r.proposed).dump(), back, why)) << why;
    g.headroom = 10;
    solve_result a = solve(c, g), b = solve(back, g);
    ASSERT_TRUE(a.ok) << a.why;
    ASSERT_TRUE(b.ok) << b.why;
    for (int i = 1; i <= sheet_devices; ++i) {
        EXPECT_EQ(field_number(b.proposed, {v_gain, i}), field_number(a.proposed, {v_gain, i}))
            << i;
        EXPECT_FALSE(b.held[i]) << i;
    }
    EXPECT_EQ(field_number(a.proposed, {v_gain, 4}), -10.0);
}

// Every gain kept, values to the thousandth as typed: the chain as it
// stands is the proposal exactly where it keeps every headroom, as it
// stands and once saved as a capture, and refused where it does not,
// since no other gains are allowed.
TEST(Solve, EveryGainKeptTheChainAsItStandsIsProposedWhereItMeetsTheConditions) {
    std::mt19937 rng(1618);
    auto fine = [&](double lo, double hi) {
        std::uniform_int_distribution<int> d(0, static_cast<int>(std::lround((hi - lo) * 1000)));
        return std::round((lo + d(rng) / 1000.0) * 1000) / 1000;
    };
    std::uniform_int_distribution<int> coin(0, 3);
    int solved = 0, refused = 0;
    for (int t = 0; t < 400; ++t) {
        SCOPED_TRACE("chain " + std::to_string(t));
        chain c = wire_chain(sheet_devices);
        std::string why;
        ASSERT_TRUE(set_number(c, {v_signal, 0}, fine(-60, 0), why)) << why;
        ASSERT_TRUE(set_number(c, {v_noise, 0}, fine(-125, -90), why)) << why;
        for (int i = 1; i <= sheet_devices; ++i) {
            ASSERT_TRUE(set_number(c, {v_gain, i}, coin(rng) ? fine(-30, 30) : 0.0, why)) << why;
            ASSERT_TRUE(set_number(c, {v_clip, i}, fine(10, 40), why)) << why;
            ASSERT_TRUE(set_number(c, {v_snr, i}, fine(60, 125), why)) << why;
        }
        solve_goal g;
        g.keep.assign(sheet_devices + 1, true);
        g.peaks = coin(rng) ? 0.0 : fine(0, 10);
        // The least headroom less the peaks as shown, as it stands and
        // saved: the goal at it or a hundredth above, so that both sides
        // of it are met.
        chain saved;
        ASSERT_TRUE(capture_read(capture_of(c, nullptr), saved, why)) << why;
        double least = INFINITY;
        for (const chain &k : {c, saved}) {
            results m = compute(k);
            for (int i = 1; i <= sheet_devices; ++i)
                least = std::min(least, shows(m.node[i].headroom - g.peaks));
        }
        if (least < 0) continue;
        g.headroom = coin(rng) == 0 ? least + 0.01 : std::max(0.0, least - coin(rng));
        const bool meets = least >= g.headroom - 1e-9;
        const double own = compute(c).node[sheet_devices].signal;
        g.has_output = coin(rng) == 0;
        g.output = std::round(own * 100) / 100;
        solve_result r = solve(c, g);
        ASSERT_EQ(r.ok, meets) << r.why << "; least headroom " << least << ", goal " << g.headroom;
        if (!r.ok) {
            ++refused;
            continue;
        }
        ++solved;
        for (int i = 1; i <= sheet_devices; ++i)
            EXPECT_EQ(field_number(r.proposed, {v_gain, i}), field_number(c, {v_gain, i}));
        EXPECT_NEAR(compute(r.proposed).node[sheet_devices].signal, r.output, 0.005 + 1e-9);
    }
    EXPECT_GT(solved, 150);
    EXPECT_GT(refused, 40);
}

// A range holds a device within it even where its gain now stands
// outside, a kept device keeps its gain whatever its range, and a device
// at 0 dB with no range stays at 0 dB.
TEST(Solve, ARangeHoldsTheProposalAndKeepHoldsTheGain) {
    chain c = demo_chain();
    std::string why;
    ASSERT_TRUE(set_range(c, 1, 0, 50, why)) << why; // its 60 dB outside
    ASSERT_TRUE(set_range(c, 3, -10, 10, why)) << why;
    ASSERT_TRUE(set_range(c, 4, -20, -5, why)) << why;
    put_number(c, {v_gain, 2}, 0.0);
    solve_goal g;
    g.headroom = 20;
    g.has_output = true;
    g.output = 4;
    g.keep = {false, false, false, false, false, true};
    solve_result r = solve(c, g);
    ASSERT_TRUE(r.ok) << r.why;
    const double expect[] = {50, 0, -2, -20, 32};
    for (int i = 1; i <= sheet_devices; ++i)
        EXPECT_EQ(field_number(r.proposed, {v_gain, i}), expect[i - 1]) << i;
    EXPECT_TRUE(r.held[2]);
    EXPECT_TRUE(r.held[5]);
    EXPECT_FALSE(r.held[1]);
    // The range goes with the proposal.
    EXPECT_TRUE(r.proposed.devices[0].has_range);
    EXPECT_EQ(r.proposed.devices[0].range_hi, 50.0);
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
    int solved = 0, off_the_hundredths = 0, answered = 0;
    for (int t = 0; t < 400; ++t) {
        SCOPED_TRACE("chain " + std::to_string(t));
        chain c = wire_chain(sheet_devices);
        std::string why;
        ASSERT_TRUE(set_number(c, {v_signal, 0}, fine(-60, 0), why)) << why;
        ASSERT_TRUE(set_number(c, {v_noise, 0}, fine(-125, -90), why)) << why;
        for (int i = 1; i <= 5; ++i) {
            ASSERT_TRUE(set_number(c, {v_gain, i}, fine(-30, 30), why)) << why;
            ASSERT_TRUE(set_number(c, {v_clip, i}, fine(10, 40), why)) << why;
            ASSERT_TRUE(set_number(c, {v_snr, i}, fine(60, 125), why)) << why;
            if (coin(rng) == 0) {
                ASSERT_TRUE(set_range(c, i, fine(-30, 0), fine(0, 30), why)) << why;
            }
        }
        solve_goal g;
        g.keep.assign(sheet_devices + 1, false);
        for (int i = 1; i <= 5; ++i)
            g.keep[i] = coin(rng) == 0;
        g.headroom = coin(rng) ? std::round(fine(0, 20)) : fine(0, 20);
        g.peaks = coin(rng) ? 0.0 : fine(0, 10);
        g.has_output = coin(rng) != 0;
        g.output = fine(-10, 10);
        solve_result r = solve(c, g);
        // At its own output, the chain's own gains answer where they meet
        // the goal: then the solver finds gains that do.
        if (!g.has_output && own_gains_meet(c, g)) {
            ++answered;
            EXPECT_TRUE(r.ok) << r.why;
        }
        if (!r.ok) {
            EXPECT_FALSE(r.why.empty());
            continue;
        }
        ++solved;
        // The output stated is the one reached, within half a hundredth.
        EXPECT_NEAR(compute(r.proposed).node[sheet_devices].signal,
                    g.has_output ? g.output : compute(c).node[sheet_devices].signal, 0.005 + 1e-9);
        EXPECT_EQ(r.output, g.has_output ? g.output : compute(c).node[sheet_devices].signal);
        expect_solves_again(c, g, r);
        off_the_hundredths += std::fabs(field_number(c, {v_signal, 0}) * 100 -
                                        std::round(field_number(c, {v_signal, 0}) * 100)) > 1e-6;
        chain back;
        ASSERT_TRUE(capture_read(capture_of(r.proposed, nullptr), back, why)) << why;
        for (const chain &k : {r.proposed, back}) {
            results m = compute(k);
            for (int i = 1; i <= 5; ++i)
                EXPECT_GE(shown_db(m.node[i].headroom - g.peaks), g.headroom)
                    << "device " << i << (&k == &back ? " saved" : " as proposed");
        }
        for (int i = 1; i <= 5; ++i) {
            double gain = field_number(r.proposed, {v_gain, i});
            if (g.kept(i)) {
                EXPECT_EQ(gain, field_number(c, {v_gain, i}));
            }
            const device &d = c.devices[i - 1];
            if (!g.kept(i) && d.has_range) {
                EXPECT_GE(gain, d.range_lo - 1e-9);
                EXPECT_LE(gain, d.range_hi + 1e-9);
            }
        }
    }
    EXPECT_GT(solved, 150);
    EXPECT_GT(off_the_hundredths, 80);
    EXPECT_GT(answered, 25);
}

} // namespace
