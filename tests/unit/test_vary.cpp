// What varies, against independent checks: the lean calculation against
// compute(), the worst case against a dense grid of compute() on random
// chains, and the trials against closed forms and across thread counts.
#include "base/text.h"
#include "chain/compute.h"
#include "chain/fields.h"
#include "chain/vary.h"
#include "cli/commands.h"
#include "cli/values.h"
#include "formats/json.h"
#include "tests/support/demo_chain.h"
#include "tests/support/sheets.h"
#include "tests/support/vary_reference.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sched.h>
#include <string>
#include <vector>

namespace {

// The chain with spread i moved by delta[i], the S/N derived again as the
// setters derive it: what compute() is to agree with.
chain vary_moved(const chain &c, const std::vector<spread> &sp, const std::vector<double> &delta) {
    // The caller's chain stays as it is; the moves go on a copy. S/N moves are gathered apart in
    // dsnr, since d.snr is worked out again below and a move added to it here would be lost for a
    // derived S/N.
    chain t = c;
    std::vector<double> dsnr(static_cast<std::size_t>(t.devices.count()), 0.0);
    for (std::size_t i = 0; i < sp.size(); ++i) {
        const field f = sp[i].f;
        if (f.kind == v_signal) t.signal += delta[i];
        if (f.kind == v_noise) t.noise += delta[i];
        // Device 0 marks a field of the input, so the device index f.dev - 1 below would be -1.
        if (f.dev == 0) continue;
        device &d = t.devices[f.dev - 1];
        if (f.kind == v_gain) d.gain += delta[i];
        if (f.kind == v_clip) d.clip += delta[i];
        if (f.kind == v_snr) dsnr[static_cast<std::size_t>(f.dev - 1)] += delta[i];
    }
    // A second pass, after the last spread is applied: an S/N derived from an EIN or bits must see
    // the moved gain and clip level, whatever order the spreads come in.
    for (int n = 1; n <= t.devices.count(); ++n) {
        device &d = t.devices[n - 1];
        // The device's own S/N spread comes on top of the derived value. With gain 30 and an EIN
        // of -200 the S/N is 170; a gain moved by -3 makes it 173, and an S/N spread of +3 then
        // makes it 176.
        d.snr = effective_snr(d) + dsnr[static_cast<std::size_t>(n - 1)];
    }
    return t;
}

double vary_figure_of(const node_result &d, int f) {
    // Puts a figure's index beside the field compute() fills for it. The default serves vf_lost,
    // so a new figure would be compared with lost until it has a case here.
    switch (f) {
    case vf_headroom:
        return d.headroom;
    case vf_output:
        return d.signal;
    case vf_noise:
        return d.noise;
    case vf_dr:
        return d.dyn_range;
    default:
        return d.lost;
    }
}

// A random chain of 1 to 8 devices, some with their noise as an EIN or a
// converter's bits, and tolerances on a few random values.
chain vary_random_chain(std::mt19937 &rng, int most_spreads) {
    // The chains hang on the order and number of draws: one draw added or taken away changes the
    // chains that follow from the same seed, here and in the tests that share the generator.
    std::uniform_real_distribution<double> u(0, 1);
    auto between = [&](double a, double b) { return a + (b - a) * u(rng); };
    chain c = wire_chain(1 + static_cast<int>(rng() % 8));
    c.has_signal = c.has_noise = true;
    c.signal = between(-70, 0);
    c.noise = between(-140, -90);
    for (device &d : c.devices) {
        d.gain = between(-40, 60);
        d.clip = between(10, 30);
        switch (rng() % 3) {
        case 0:
            d.given = noise_given::snr;
            d.snr = between(60, 130);
            break;
        case 1:
            d.given = noise_given::ein;
            d.given_value = between(-130, -110);
            break;
        default:
            d.given = noise_given::bits;
            d.given_value = 10 + static_cast<double>(rng() % 14);
        }
        // Worked out last, as it reads the gain, the clip level and the way the noise was given,
        // which are all set above.
        d.snr = effective_snr(d);
    }
    // Draws 1 to most_spreads tolerances, so most_spreads must be at least 1: a remainder by 0 is
    // undefined.
    const int n_spreads = 1 + static_cast<int>(rng() % static_cast<unsigned>(most_spreads));
    for (int i = 0; i < n_spreads; ++i) {
        // 0 is the input's signal, 1 its noise, then three numbers a device: gain, clip, S/N. A 6
        // gives (6 - 2) / 3 = 1 and (6 - 2) % 3 = 1, the clip tolerance of the second device.
        const int which =
            static_cast<int>(rng() % static_cast<unsigned>(2 + 3 * c.devices.count()));
        // A value drawn twice takes the later tolerance, so a chain can end with fewer spreads
        // than n_spreads, though not with none.
        const double x = between(0.2, 6);
        if (which == 0)
            c.tol_signal = x;
        else if (which == 1)
            c.tol_noise = x;
        else {
            device &d = c.devices[(which - 2) / 3];
            ((which - 2) % 3 == 0 ? d.tol_gain : (which - 2) % 3 == 1 ? d.tol_clip : d.tol_snr) = x;
        }
    }
    return c;
}

TEST(Vary, TheLeanCalculationAgreesWithComputeOnRandomChains) {
    // The fixed seed makes a failure repeatable: the chain number in the message leads back to the
    // same chain.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int k = 0; k < 300; ++k) {
        const chain c = vary_random_chain(rng, 6);
        const vary_model m(c);
        std::vector<double> delta;
        // One move for each spread, in the order of m.spreads(): both figures() and vary_moved()
        // match moves to spreads by index alone.
        for (const spread &s : m.spreads())
            delta.push_back(s.x * u(rng));
        // The figures lie device by device, vf_count to each: figure f of device n is at (n - 1) *
        // vf_count + f, so device 3 starts at 2 * vf_count.
        std::vector<double> out(static_cast<std::size_t>(m.device_count()) * vf_count);
        m.figures(delta.data(), out.data());
        // The nodes of compute() are read from 1, the device's own number, where the lean figures
        // start from 0.
        const results r = compute(vary_moved(c, m.spreads(), delta));
        for (int n = 1; n <= m.device_count(); ++n)
            for (int f = 0; f < vf_count; ++f)
                ASSERT_NEAR(out[static_cast<std::size_t>((n - 1) * vf_count + f)],
                            vary_figure_of(r.node[n], f), 1e-9)
                    << "chain " << k << " device " << n << " figure " << f;
    }
}

// Every point of a grid of 7 values a spread, compute() at each: the worst
// case is never passed, and is met at a point of the grid (its corners are
// among them).
TEST(Vary, TheWorstCaseIsExactAgainstADenseGridOnRandomChains) {
    std::mt19937 rng(2026);
    // An odd count puts the nominal value on the grid beside both ends. With at most 4 spreads a
    // chain costs no more than 7^4 = 2401 calls of compute().
    constexpr int steps = 7;
    int checked = 0;
    for (int k = 0; k < 60; ++k) {
        const chain c = vary_random_chain(rng, 4);
        const vary_model m(c);
        const std::vector<spread> &sp = m.spreads();
        const std::vector<extreme> wc = worst_case(m);
        const std::size_t nf = wc.size();
        // Starting from infinities of the wrong sign lets the first point of the grid replace both
        // bounds.
        std::vector<double> lo(nf, HUGE_VAL), hi(nf, -HUGE_VAL);
        std::vector<int> idx(sp.size(), 0);
        std::vector<double> delta(sp.size());
        for (;;) {
            // Maps index 0 to -x, 3 to 0 and 6 to +x: for 6, 2.0 * 6 / 6 - 1 = 1. The 2.0 keeps
            // the division from being done in integers.
            for (std::size_t i = 0; i < sp.size(); ++i)
                delta[i] = sp[i].x * (2.0 * idx[i] / (steps - 1) - 1);
            const results r = compute(vary_moved(c, sp, delta));
            for (int n = 1; n <= m.device_count(); ++n)
                for (int f = 0; f < vf_count; ++f) {
                    const std::size_t at = static_cast<std::size_t>((n - 1) * vf_count + f);
                    lo[at] = std::min(lo[at], vary_figure_of(r.node[n], f));
                    hi[at] = std::max(hi[at], vary_figure_of(r.node[n], f));
                }
            // Counts through the grid like an odometer: an index that reaches steps goes back to 0
            // and carries to the next. With two spreads {6, 2} becomes {0, 3}, and after {6, 6}
            // the carry runs off the end, which stops the loop.
            std::size_t i = 0;
            while (i < sp.size() && ++idx[i] == steps)
                idx[i++] = 0;
            if (i == sp.size()) break;
        }
        // Near on both sides, so a worst case that is too wide fails as well as one that is too
        // narrow.
        for (std::size_t at = 0; at < nf; ++at) {
            EXPECT_NEAR(wc[at].lo, lo[at], 1e-9) << "chain " << k << " figure " << at;
            EXPECT_NEAR(wc[at].hi, hi[at], 1e-9) << "chain " << k << " figure " << at;
            ++checked;
        }
    }
    // Keeps the test from passing on next to nothing, should the random chains come out few or
    // short.
    EXPECT_GT(checked, 500);
}

TEST(Vary, TheDemonstrationChainsLastHeadroomRunsFrom17Point5To22Point5) {
    chain c = demo_chain();
    for (device &d : c.devices)
        d.tol_gain = 0.5;
    const vary_model m(c);
    const std::vector<extreme> wc = worst_case(m);
    // The entries are laid out as the figures are, so this is the last device's headroom, while
    // plain vf_headroom below is the first device's.
    const extreme &e =
        wc[static_cast<std::size_t>((c.devices.count() - 1) * vf_count + vf_headroom)];
    EXPECT_NEAR(e.lo, 17.5, 1e-9);
    EXPECT_NEAR(e.hi, 22.5, 1e-9);
    EXPECT_EQ(corner_text(m.spreads(), e.lo_at),
              "d1.gain+0.5 d2.gain+0.5 d3.gain+0.5 d4.gain+0.5 d5.gain+0.5");
    // The first device's headroom moves with its own gain alone.
    EXPECT_EQ(corner_text(m.spreads(), wc[vf_headroom].hi_at), "d1.gain-0.5");
}

// The shape and the conditions keep the plan's defaults; a test that needs others sets them on the
// returned plan before it runs the trials.
trial_plan vary_plan(long trials, int threads, std::uint64_t seed = trial_plan::default_seed) {
    trial_plan p;
    p.trials = trials;
    p.threads = threads;
    p.seed = seed;
    return p;
}

// A chain of n devices, each gain at +-0.5 dB.
chain vary_long_chain(int n) {
    // One spread a device, so the model grows evenly with n; the thread test leans on this to get
    // from a tiny chain to one that fills the trials' memory.
    chain c = wire_chain(n);
    c.has_signal = c.has_noise = true;
    c.signal = -40, c.noise = -124;
    for (device &d : c.devices)
        d.tol_gain = 0.5;
    return c;
}

// Whatever is asked, the threads are no more than the blocks of trials (of
// 16,384) and than the trials' memory holds, and as many as that allows.
TEST(Vary, TheThreadsAreCutToTheWorkAndToTheMemory) {
    // The trial counts sit on the edge of a block: 3 * 16384 is three blocks, one trial more makes
    // a fourth.
    struct {
        int devices;
        long trials;
        int asked;
    } cases[] = {
        {1, 1, 1024},        {1, 3 * 16384, 1024}, {1, 3 * 16384 + 1, 1024}, {1, 10000000, 2},
        {5, 10000000, 1024}, {99, 10000000, 1024}, {99, 10000000, 3},        {99, 1, 1024},
    };
    for (const auto &k : cases) {
        const vary_model m(vary_long_chain(k.devices));
        const trial_plan p = vary_plan(k.trials, k.asked);
        const int t = trial_threads(m, p);
        // Rounds up to whole blocks: 49,152 trials give 65,535 / 16,384 = 3, and 49,153 give
        // 65,536 / 16,384 = 4.
        const long blocks = (k.trials + 16383) / 16384;
        SCOPED_TRACE(std::to_string(k.devices) + " devices, " + std::to_string(k.trials) +
                     " trials, " + std::to_string(k.asked) + " asked: " + std::to_string(t));
        EXPECT_GE(t, 1);
        EXPECT_LE(t, k.asked);
        EXPECT_LE(t, blocks);
        EXPECT_LE(trial_bytes(m, p, t), trial_memory);
        // Fewer threads than both were asked for and have a block to work on means memory set the
        // number, so one thread more must not fit. With the checks above this pins t to the
        // largest that does.
        if (t < k.asked && t < blocks) {
            EXPECT_GT(trial_bytes(m, p, t + 1), trial_memory);
        }
    }
    // 99 devices' histograms are 16 MB a thread: 7 of them and the sums of
    // 611 blocks in 128 MiB.
    EXPECT_EQ(trial_threads(vary_model(vary_long_chain(99)), vary_plan(10000000, 1024)), 7);
}

// Pinned to one CPU, the trials take one thread unless told otherwise.
TEST(Vary, TheDefaultThreadsAreTheCpusThisProcessMayRunOn) {
    // Kept to put the mask back afterwards; otherwise the tests that run later in this process
    // would stay on one CPU.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // The first CPU allowed may not be number 0, as in a container held to some CPUs, and pinning
    // to one outside the mask would fail. The successful call above leaves at least one bit set,
    // so the search ends.
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Taken while pinned but judged after the mask is restored, so a wrong count can't leave the
    // process pinned.
    const int pinned = default_threads();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pinned, 1);
    // Asked again with the full mask, so a number remembered from the pinned call would fail here
    // on a machine with more than one CPU.
    EXPECT_EQ(default_threads(), CPU_COUNT(&all));
}

TEST(Vary, TheTrialsAreTheSameOnAnyNumberOfThreadsAndChangeWithTheSeed) {
    std::mt19937 rng(11);
    const chain c = vary_random_chain(rng, 6);
    const vary_model m(c);
    // 100,000 trials make 7 blocks, the last one partly filled, so 2 and 3 threads share them
    // unevenly and 8 and 1024 ask for more threads than there are blocks.
    trial_plan p = vary_plan(100000, 1);
    p.conds.push_back({0, vf_headroom, false, 15.0});
    const trial_result one = monte_carlo(m, p);
    for (int threads : {2, 3, 8, 1024}) {
        p.threads = threads;
        const trial_result many = monte_carlo(m, p);
        ASSERT_EQ(many.stats.size(), one.stats.size());
        for (std::size_t k = 0; k < one.stats.size(); ++k) {
            const figure_stats &a = one.stats[k], &b = many.stats[k];
            // Equal, not near: adding doubles in another order can change the last bits, so the
            // blocks' sums have to be joined in an order that doesn't depend on which thread
            // finishes first.
            EXPECT_EQ(a.mean, b.mean) << threads;
            EXPECT_EQ(a.sigma, b.sigma) << threads;
            EXPECT_EQ(a.min, b.min);
            EXPECT_EQ(a.max, b.max);
            for (int i = 0; i < n_percents; ++i)
                EXPECT_EQ(a.pct[i], b.pct[i]);
        }
        EXPECT_EQ(many.passed, one.passed);
        EXPECT_EQ(many.failed, one.failed);
    }
    // The plan still asks for 1024 threads, but the loop above has shown the count makes no
    // difference, so a changed mean comes from the seed.
    p.seed = 12345;
    const trial_result other = monte_carlo(m, p);
    int differ = 0;
    // One changed mean is enough: a figure that no spread reaches, such as one of a device ahead
    // of the straying one, keeps its mean whatever the seed.
    for (std::size_t k = 0; k < one.stats.size(); ++k)
        differ += other.stats[k].mean != one.stats[k].mean;
    EXPECT_GT(differ, 0);
}

// Every figure, percentile and count bit for bit what the trials taken one
// at a time give: chains with derived S/Ns and with every value straying,
// trial counts about the ends of a chunk and of a block, both shapes, and
// conditions on one device, on all, with an offset and on a level never
// entered.
TEST(Vary, TheTrialsAreBitForBitThoseTakenOneByOne) {
    // Compares bytes, since == takes 0.0 and -0.0 as the same and a NaN as unlike itself.
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    std::mt19937 rng(37);
    // Seventeen spreads on the five devices: the input's two and three for each device.
    chain all_stray = demo_chain();
    all_stray.tol_signal = 1.5, all_stray.tol_noise = 3;
    for (device &d : all_stray.devices)
        d.tol_gain = 0.5, d.tol_clip = 1, d.tol_snr = 2;
    // The elements of a braced list are evaluated from left to right, so the random chains come
    // from the generator in a fixed order.
    const chain chains[] = {all_stray, vary_long_chain(20), vary_random_chain(rng, 6),
                            vary_random_chain(rng, 12), vary_random_chain(rng, 3)};
    // 255 and 257 lie either side of 256; the fourth run leaves 300 trials in its second block,
    // and the last leaves a single trial in a third. One trial alone tries the spread and
    // percentiles of a single value.
    struct {
        long trials;
        std::uint64_t seed;
        spread_shape shape;
        int threads;
    } runs[] = {{1, 1, spread_shape::uniform, 1},
                {255, trial_plan::default_seed, spread_shape::normal, 1},
                {257, 99, spread_shape::uniform, 2},
                {trial_block + 300, trial_plan::default_seed, spread_shape::uniform, 3},
                {2 * trial_block + 1, 7, spread_shape::normal, 4}};
    for (std::size_t ci = 0; ci < std::size(chains); ++ci) {
        const vary_model m(chains[ci]);
        const int last = m.device_count();
        for (const auto &k : runs) {
            SCOPED_TRACE("chain " + std::to_string(ci) + ", " + std::to_string(k.trials) +
                         " trials, seed " + std::to_string(k.seed));
            trial_plan p = vary_plan(k.trials, k.threads, k.seed);
            p.shape = k.shape;
            // The nominal headroom, so that some trials pass and some fail.
            const double room =
                worst_case(m)[static_cast<std::size_t>((last - 1) * vf_count + vf_headroom)]
                    .nominal;
            // The third member picks the side: false asks for at least the limit, true for at
            // most. Device 0 stands for all devices.
            p.conds = {{last, vf_headroom, false, room},
                       {0, vf_dr, false, 60.0},
                       {1, vf_output, true, -10.0, 2.5},
                       {0, vf_lost, true, 1.0},
                       {last, vf_noise, true, 0.0, 0.0, true}};
            // Both get the same model and plan, so a difference comes from the way the trials are
            // run and summed.
            const trial_result want = monte_carlo_one_by_one(m, p), got = monte_carlo(m, p);
            EXPECT_EQ(got.trials, want.trials);
            EXPECT_EQ(got.passed, want.passed);
            EXPECT_EQ(got.failed, want.failed);
            // Stops here on a mismatch, as the loop reads got.stats by the indices of want.stats.
            ASSERT_EQ(got.stats.size(), want.stats.size());
            for (std::size_t f = 0; f < want.stats.size(); ++f) {
                const figure_stats &a = want.stats[f], &b = got.stats[f];
                EXPECT_TRUE(same(a.mean, b.mean)) << f << ": " << a.mean << " " << b.mean;
                EXPECT_TRUE(same(a.sigma, b.sigma)) << f << ": " << a.sigma << " " << b.sigma;
                EXPECT_TRUE(same(a.min, b.min)) << f;
                EXPECT_TRUE(same(a.max, b.max)) << f;
                EXPECT_TRUE(same(a.error, b.error)) << f;
                for (int i = 0; i < n_percents; ++i)
                    EXPECT_TRUE(same(a.pct[i], b.pct[i])) << f << " p" << percents[i];
            }
        }
    }
}

// One gain uniform over +-1 dB, the headroom after it 20 dB: it meets
// headroom>=19.5 at two decimals (19.495 and up) for a gain of at most
// +0.505, 75.25% of the trials.
TEST(Vary, TheYieldOfOneUniformGainMeetsItsClosedForm) {
    chain c = demo_chain();
    const int last = c.devices.count();
    // The devices are indexed from 0, while the condition below names the same device by its
    // number, from 1.
    c.devices[last - 1].tol_gain = 1.0;
    const vary_model m(c);
    trial_plan p = vary_plan(400000, 4);
    p.conds.push_back({last, vf_headroom, false, 19.5});
    const trial_result r = monte_carlo(m, p);
    double lo, hi;
    // The yield is checked through its interval rather than to a fixed distance. At 0.7525 and
    // 400,000 trials the standard error is about 0.00068, which makes the 95% interval about
    // 0.0027 wide, inside the 0.003 asked below.
    wilson(r.passed, r.trials, lo, hi);
    EXPECT_LE(lo, 0.7525);
    EXPECT_GE(hi, 0.7525);
    EXPECT_LT(hi - lo, 0.003);
    // Holds because there is one condition: a trial either passes or fails that one. With several,
    // a trial could fail more than one and the counts would not add up so.
    EXPECT_EQ(r.failed[0], r.trials - r.passed);
    // Its headroom is uniform on 19 to 21: σ 1/√3, p5 19.1, p99 20.98.
    const figure_stats &h = r.stats[static_cast<std::size_t>((last - 1) * vf_count + vf_headroom)];
    // A uniform value on 19 to 21 has its percentile p at 19 + 2p: 19.1 for p5, 20 for the median,
    // 20.98 for p99. These are entries 1, 2 and 4 of pct.
    EXPECT_NEAR(h.mean, 20.0, 0.005);
    EXPECT_NEAR(h.sigma, 1 / std::sqrt(3.0), 0.003);
    EXPECT_NEAR(h.pct[1], 19.1, 0.01);
    EXPECT_NEAR(h.pct[2], 20.0, 0.01);
    EXPECT_NEAR(h.pct[4], 20.98, 0.01);
    EXPECT_GE(h.min, 19.0);
    EXPECT_LE(h.max, 21.0);
    // The stated error may be at most an 8000th of the 2 dB range, 0.00025 dB.
    EXPECT_LE(h.error, 2.0 / 8000);
}

// Normal with X as 3σ, cut off at ±X: σ is X/3 times the cut-off's
// 0.98654, p5 at -1.6449σ.
TEST(Vary, TheNormalShapeHasXAsThreeSigmaCutOffAtX) {
    chain c = demo_chain();
    // A tolerance of 3 makes σ 1 dB, so the expected figures can be read straight off the standard
    // normal curve.
    c.tol_signal = 3.0;
    const vary_model m(c);
    trial_plan p = vary_plan(400000, 4);
    p.shape = spread_shape::normal;
    const trial_result r = monte_carlo(m, p);
    // The output of the first device, nominally 4 dB here; the input's signal moves it dB for dB.
    const figure_stats &o = r.stats[vf_output];
    EXPECT_NEAR(o.mean, 4.0, 0.01);
    EXPECT_NEAR(o.sigma, 0.98654, 0.005);
    // -1.6449 belongs to the uncut curve. The cut-off pulls p5 in by about 0.012 dB, which the
    // 0.02 allows for.
    EXPECT_NEAR(o.pct[1], 4.0 - 1.6449, 0.02);
    // No margin here: the cut-off keeps the signal within +-3 dB, so the output can't leave 4 - 3
    // = 1 to 4 + 3 = 7.
    EXPECT_GE(o.min, 1.0);
    EXPECT_LE(o.max, 7.0);
}

TEST(Vary, WilsonsIntervalAsPublished) {
    double lo, hi;
    // Half the trials passing gives an interval even about 0.5: 0.2366 and 0.7634 add up to 1.
    wilson(5, 10, lo, hi);
    EXPECT_NEAR(lo, 0.2366, 1e-4);
    EXPECT_NEAR(hi, 0.7634, 1e-4);
    wilson(0, 20, lo, hi);
    // Exactly 0, as a rounding remainder from centre less half-width would show as a tiny bound.
    // With no passes the upper end is z² / (n + z²) = 3.8415 / 23.8415 = 0.1611 for z = 1.96.
    EXPECT_EQ(lo, 0.0);
    EXPECT_NEAR(hi, 0.1611, 1e-4);
}

TEST(Vary, ATrialConditionComparesAtTwoDecimalsAsCheckDoes) {
    struct {
        double v;
        bool at_most;
        double x;
        bool meets_it;
    } cases[] = {{19.495, false, 19.5, true}, {19.494, false, 19.5, false},
                 {-40.004, true, -40, true},  {-39.99, true, -40, false},
                 {25.0, false, 19.5, true},   {3.0, true, 2.0, false}};
    // 19.495 counts as 19.50 and meets at least 19.5, while 19.494 counts as 19.49 and does not;
    // -40.004 counts as -40.00 and so is still at most -40.
    for (const auto &k : cases)
        EXPECT_EQ(meets_at_two_decimals(k.v, k.at_most, k.x), k.meets_it) << k.v;
}

TEST(Vary, ToleranceNamesAndValuesAreChecked) {
    struct {
        const char *arg;
        bool ok;
        const char *why_has;
    } cases[] = {{"d3.gain=0.5", true, ""},
                 {"all.snr=2", true, ""},
                 {"in.noise=1,5", true, ""},
                 {"d1.gain=-1", false, "0 dB or more"},
                 {"d1.gain=abc", false, "is not a number"},
                 {"d1.label=1", false, "is not NAME=X"},
                 {"all.ein=1", false, "is not NAME=X"},
                 {"d100.gain=1", false, "is not NAME=X"},
                 {"d2.gain", false, "is not NAME=X"}};
    for (const auto &k : cases) {
        tolerance_item t;
        std::string why;
        EXPECT_EQ(parse_tolerance(k.arg, t, why), k.ok) << k.arg;
        // An empty why_has is found in any string, so for the accepted names this line asks
        // nothing more.
        EXPECT_NE(why.find(k.why_has), std::string::npos) << k.arg << ": " << why;
    }
    tolerance_item t;
    std::string why;
    ASSERT_TRUE(parse_tolerance("all.clip=1.5", t, why));
    EXPECT_EQ(t.f.kind, v_clip);
    // In a field -1 stands for all devices, since 0 is already the input. A trial's condition uses
    // 0 for all devices instead, so the two numberings must not be mixed.
    EXPECT_EQ(t.f.dev, -1);
    EXPECT_EQ(t.x, 1.5);
}

TEST(Vary, ASpreadPastItsLimitsIsRefusedNamingIt) {
    chain c = demo_chain();
    std::string why;
    EXPECT_TRUE(spreads_within(c, why));
    c.devices[0].tol_gain = 50;
    EXPECT_FALSE(spreads_within(c, why));
    EXPECT_EQ(why, "d1.gain 60+-50 reaches 110, outside the limits, -100 to 100 dB");
    // Taken back so that the next refusal is due to the S/N: 125 + 60 = 185, past the limit of
    // 175.
    c.devices[0].tol_gain = 0;
    c.devices[1].tol_snr = 60;
    EXPECT_FALSE(spreads_within(c, why));
    EXPECT_NE(why.find("d2.snr 125+-60 reaches 185"), std::string::npos) << why;
}

// An S/N derived from an EIN or bits moves with the gain or clip level it
// follows, at both ends, with or without a spread of its own; a plain S/N
// does not.
TEST(Vary, ADerivedSnrPastItsLimitsUnderTheSpreadItFollowsIsRefused) {
    // The messages' numbers follow from S/N = -(EIN + gain) and S/N = 6.02 * bits + 1.76 - clip:
    // -(-200 + 30) = 170, and 6.02 * 8 + 1.76 - 40 = 9.92. An S/N tolerance adds to the one it
    // follows: 3 + 3 = 6 reaches 176. An EIN ignores the clip level's spread, and bits ignore the
    // gain's.
    const struct {
        double gain, clip;
        value_kind given;
        double value; // the S/N, EIN or bits
        double tol_gain, tol_clip, tol_snr;
        const char *why; // nullptr when taken
    } cases[] = {
        {30, 40, v_ein, -200, 10, 0, 0,
         "d1.snr 170.00+-10 reaches 180.00, outside the limits, more than 0 and up to 175 dB "
         "(the S/N of its EIN follows d1.gain+-10)"},
        {50, 40, v_ein, -60, 12, 0, 0,
         "d1.snr 10.00+-12 reaches -2.00, outside the limits, more than 0 and up to 175 dB "
         "(the S/N of its EIN follows d1.gain+-12)"},
        {30, 40, v_ein, -200, 3, 0, 3,
         "d1.snr 170.00+-6 reaches 176.00, outside the limits, more than 0 and up to 175 dB "
         "(the S/N of its EIN follows d1.gain+-3)"},
        {30, 40, v_ein, -200, 3, 0, 0, nullptr},
        {30, 40, v_ein, -200, 0, 20, 0, nullptr},
        {0, -20, v_bits, 24, 0, 10, 0,
         "d1.snr 166.24+-10 reaches 176.24, outside the limits, more than 0 and up to 175 dB "
         "(the S/N of its bits follows d1.clip+-10)"},
        {0, 40, v_bits, 8, 0, 10, 0,
         "d1.snr 9.92+-10 reaches -0.08, outside the limits, more than 0 and up to 175 dB "
         "(the S/N of its bits follows d1.clip+-10)"},
        {0, 40, v_bits, 8, 30, 5, 0, nullptr},
        {0, 40, v_snr, 170, 10, 10, 0, nullptr},
        {0, 40, v_snr, 170, 0, 0, 10,
         "d1.snr 170+-10 reaches 180, outside the limits, more than 0 and up to 175 dB"},
    };
    for (const auto &k : cases) {
        chain c = wire_chain(2);
        std::string why;
        // The setters must take the nominal values first, so that a refusal further down is due to
        // the spreads alone.
        ASSERT_TRUE(set_number(c, {v_gain, 1}, k.gain, why)) << why;
        ASSERT_TRUE(set_number(c, {v_clip, 1}, k.clip, why)) << why;
        ASSERT_TRUE(set_number(c, {k.given, 1}, k.value, why)) << why;
        device &d = c.devices[0];
        d.tol_gain = k.tol_gain, d.tol_clip = k.tol_clip, d.tol_snr = k.tol_snr;
        SCOPED_TRACE("S/N " + fixed_text(d.snr));
        // Emptied so that an accepted case can be held against an empty message.
        why.clear();
        EXPECT_EQ(spreads_within(c, why), k.why == nullptr);
        // A std::string can't be made from a null pointer, hence the empty text for a case that is
        // taken.
        EXPECT_EQ(why, k.why ? k.why : "");
    }
}

TEST(Vary, AJsonChainsTolerancesReadBackAsWritten) {
    chain c;
    std::string why;
    ASSERT_TRUE(json_to_chain(R"({"input": {"signal": -50, "noise": -120,
        "tolerance": {"signal": 1}}, "devices": [{"gain": 20, "tolerance": {"gain": 0.5,
        "snr": 3}}]})",
                              c, why))
        << why;
    EXPECT_EQ(c.tol_signal, 1.0);
    EXPECT_EQ(c.devices[0].tol_gain, 0.5);
    EXPECT_EQ(c.devices[0].tol_snr, 3.0);
    // A tolerance left out of the JSON reads as 0, which means the value doesn't stray.
    EXPECT_EQ(c.devices[0].tol_clip, 0.0);
    chain back;
    ASSERT_TRUE(json_to_chain(chain_to_json(c).dump(), back, why)) << why;
    // Three and no more: the input's signal and the device's gain and S/N. The tolerances of 0
    // must not come back as spreads.
    EXPECT_EQ(spreads_of(back).size(), 3u);
    EXPECT_EQ(back.devices[0].tol_snr, 3.0);
    EXPECT_FALSE(json_to_chain(R"({"devices": [{"tolerance": {"gain": -1}}]})", c, why));
    EXPECT_EQ(why, "/devices/0/tolerance/gain: a tolerance is 0 dB or more, not -1");
    // An EIN takes no tolerance in JSON either, just as all.ein is refused on the command line.
    EXPECT_FALSE(json_to_chain(R"({"devices": [{"tolerance": {"ein": 1}}]})", c, why));
    EXPECT_EQ(why, "/devices/0/tolerance/ein: not a field here");
}

} // namespace

namespace {

// A dB of a device's S/N or gain, by a small step of compute() on either
// side; and its noise taken away.
TEST(VaryImprove, EachDevicesWorthAgreesWithComputeMovedAndSilenced) {
    std::mt19937 rng(99);
    for (int k = 0; k < 40; ++k) {
        const chain c = vary_random_chain(rng, 1);
        const results m = compute(c);
        const numbered<improvement> v = improvements(m);
        const int last = c.devices.count();
        const double dr = m.node[last].dyn_range;
        auto dr_with = [&](int n, double dsnr, double dgain) {
            chain t = c;
            // The gain as the device's noise was given: an EIN's S/N follows it.
            put_number(t, {v_gain, n}, t.devices[n - 1].gain + dgain);
            // Added after the gain, because setting the gain works out a derived S/N again and
            // would wipe out a step made before it.
            t.devices[n - 1].snr += dsnr;
            return compute(t).node[last].dyn_range;
        };
        // The slope is taken from both sides, so its error shrinks with the square of h. A far
        // smaller h would lose the difference in rounding.
        constexpr double h = 1e-4;
        for (int n = 1; n <= last; ++n) {
            SCOPED_TRACE("chain " + std::to_string(k) + " device " + std::to_string(n));
            const improvement &e = v[n - 1];
            EXPECT_NEAR(e.dr_per_snr, (dr_with(n, h, 0) - dr_with(n, -h, 0)) / (2 * h), 1e-6);
            EXPECT_NEAR(e.dr_per_gain, (dr_with(n, 0, h) - dr_with(n, 0, -h)) / (2 * h), 1e-6);
            // A million dB more S/N silences the device: its noise power shrinks by 10^-100000,
            // far below the smallest double.
            EXPECT_NEAR(e.dr_if_noiseless, dr_with(n, 1e6, 0) - dr, 1e-9);
            // More gain at device n raises the level there and at the devices after it, so the
            // room is the least headroom from n to the end, not n's own.
            double room = HUGE_VAL;
            for (int j = n; j <= last; ++j)
                room = std::min(room, m.node[j].headroom);
            EXPECT_EQ(e.room, room);
        }
        const std::vector<int> order = improve_order(v);
        // The order holds device numbers from 1, hence the - 1. Equal worths may stand either way
        // round, and a chain of one device has no pair to compare.
        for (std::size_t i = 1; i < order.size(); ++i)
            EXPECT_GE(v[order[i - 1] - 1].dr_if_noiseless, v[order[i] - 1].dr_if_noiseless);
    }
}

TEST(VaryImprove, TheDemonstrationChainsPreampComesFirst) {
    const results m = compute(demo_chain());
    const numbered<improvement> v = improvements(m);
    const std::vector<int> order = improve_order(v);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 5, 4, 2}));
    // Even the device that comes first is worth just 0.027 dB, so the order rests on small
    // differences.
    EXPECT_NEAR(v[0].dr_if_noiseless, 0.027, 0.001);
}

} // namespace

namespace {

// The trials drawn again one by one and sorted: each percentile the
// histogram gives lies within its stated error of the linear interpolation
// of the sorted figures, for few trials and for many.
TEST(VaryPercentiles, WithinTheirStatedErrorOfTheSortedTrials) {
    std::mt19937 rng(5);
    for (long trials : {1L, 2L, 7L, 300L, 40000L}) {
        const chain c = vary_random_chain(rng, 5);
        const vary_model m(c);
        for (spread_shape shape : {spread_shape::uniform, spread_shape::normal}) {
            trial_plan p = vary_plan(trials, 3);
            p.shape = shape;
            const trial_result r = monte_carlo(m, p);
            const std::size_t nf = r.stats.size();
            std::vector<std::vector<double>> seen(nf);
            std::vector<double> delta(m.spreads().size()), out(nf);
            for (long t = 0; t < trials; ++t) {
                // A trial is drawn again from its number and the plan, which carries the seed and
                // the shape, so these are the same trials monte_carlo() counted over three
                // threads.
                trial_deltas(m, p, t, delta.data());
                m.figures(delta.data(), out.data());
                for (std::size_t k = 0; k < nf; ++k)
                    seen[k].push_back(out[k]);
            }
            for (std::size_t k = 0; k < nf; ++k) {
                SCOPED_TRACE(std::to_string(trials) + " trials, figure " + std::to_string(k));
                std::vector<double> &v = seen[k];
                std::sort(v.begin(), v.end());
                const figure_stats &s = r.stats[k];
                // The extremes are held to exact equality, unlike the percentiles: they must be
                // the trials' own values and not the edges of a histogram's bin.
                EXPECT_EQ(s.min, v.front());
                EXPECT_EQ(s.max, v.back());
                for (int i = 0; i < n_percents; ++i) {
                    // The rank runs from 0 to trials - 1. For p5 of 300 trials it is 0.05 * 299 =
                    // 14.95, so the value lies 0.95 of the way from v[14] to v[15].
                    const double rank = percents[i] / 100 * static_cast<double>(trials - 1);
                    const auto below = static_cast<std::size_t>(rank);
                    // With a single trial the rank is 0 and there is no v[1] to read, so that
                    // trial is the answer for each percentile.
                    const double exact = below + 1 < v.size()
                                             ? v[below] + (rank - static_cast<double>(below)) *
                                                              (v[below + 1] - v[below])
                                             : v[below];
                    // The bound is the error the result itself states, so that statement is on
                    // trial too; the 1e-9 covers rounding in the interpolation.
                    EXPECT_NEAR(s.pct[i], exact, s.error + 1e-9) << percents[i];
                }
            }
        }
    }
}

} // namespace
