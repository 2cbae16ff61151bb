// What varies: a chain's figures over its tolerances, exactly at the
// corners of the tolerance box (worst case) and as statistics of random
// trials (Monte Carlo).
#pragma once

#include "chain/chain.h"
#include "chain/compute.h"
#include "chain/fields.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One value that strays: the input's signal or noise (dev 0), or a
// device's gain, clip level or S/N, by up to x dB either way.
struct spread {
    field f; // v_signal, v_noise, v_gain, v_clip or v_snr
    double x;
};
// The chain's nonzero tolerances, the input's first, then each device's
// gain, clip level and S/N in order.
std::vector<spread> spreads_of(const chain &c);
// Whether every value at its nominal ±x stays within its field's limits,
// an S/N derived from an EIN or bits moved by the spread of the gain or
// clip level it follows too; else why names the first that does not
// ("d1.gain 99+-2 reaches 101, outside the limits, -100 to 100 dB").
bool spreads_within(const chain &c, std::string &why);
// "d1.gain±0.5", as messages and the formats name a spread.
std::string spread_text(const spread &s);

// The figures of each device that vary, in the order the formats list them.
enum vary_figure { vf_headroom, vf_output, vf_noise, vf_dr, vf_lost, vf_count };
// The named value each is: headroom, output, noise, dr, lost.
value_kind vary_figure_kind(vary_figure f);

// The chain's calculation, lean, for the figures alone: each spread moved by
// its delta. A derived S/N follows its gain (an EIN) or clip level (bits),
// as the setters derive it. It agrees with compute() on the chain with the
// values moved to well within a billionth of a dB.
class vary_model {
  public:
    explicit vary_model(const chain &c);
    int device_count() const { return n_dev; }
    const std::vector<spread> &spreads() const { return sp; }
    // out[(n - 1) * vf_count + f] for device n; delta[i] moves spread i (a
    // null delta moves none).
    void figures(const double *delta, double *out) const;

  private:
    friend struct trial_worker;
    int n_dev;
    std::vector<spread> sp;
    double signal, noise;
    int d_signal = -1, d_noise = -1; // the spread moving each, or -1
    struct dev {
        double gain, clip, snr;
        int d_gain, d_clip, d_snr;     // the spread moving each, or -1
        bool snr_by_gain, snr_by_clip; // an EIN's or a converter's S/N
    };
    std::vector<dev> dv;
};

// The lowest and the highest a figure takes over the tolerance box, and the
// corner that gives each: for every spread -1 (at nominal - x), +1 or 0 (the
// figure does not move with it).
struct extreme {
    double lo, hi, nominal;
    std::vector<signed char> lo_at, hi_at;
};
// Every figure of every device, [(n - 1) * vf_count + f]. Each figure moves
// one way only with each value over the whole box (see vary.cpp), so the
// ends of that way, taken together, give its extremes exactly.
std::vector<extreme> worst_case(const vary_model &m);
// A corner as the formats write it: "d1.gain+0.5 d2.gain+0.5", or
// "nominal" where no value moves the figure.
std::string corner_text(const std::vector<spread> &s, const std::vector<signed char> &at);

enum class spread_shape { uniform, normal };
// A condition on one figure, as --check has it; the level's figures are
// compared after offset (dB) is added, as a dB unit shows them. Compared at
// two decimals, as --check does.
struct vary_condition {
    int dev; // 0 for every device
    vary_figure what;
    bool at_most;
    double x;
    double offset = 0.0; // added to the figure before it is compared
    bool never = false;  // rests on an input level never entered: fails always
};
struct trial_plan {
    long trials = 10000;
    std::uint64_t seed = default_seed;
    spread_shape shape = spread_shape::uniform;
    int threads = 1;
    std::vector<vary_condition> conds;
    // Trials done so far, counted as blocks finish, for a progress line.
    std::atomic<long> *done = nullptr;
    static constexpr std::uint64_t default_seed = 20260101;
};
// The percentiles given, in percent.
inline constexpr double percents[] = {1, 5, 50, 95, 99};
constexpr int n_percents = 5;
struct figure_stats {
    double mean, sigma, min, max;
    double pct[n_percents];
    // How far a percentile may lie from the trials' own: the width of one
    // bin of the histogram that estimates it (0 for a figure that never
    // moves).
    double error;
};
struct trial_result {
    long trials = 0;
    std::vector<figure_stats> stats; // [(n - 1) * vf_count + f]
    long passed = 0;                 // trials meeting every condition
    std::vector<long> failed;        // trials failing each condition
};
// Trial t draws spread i from (seed, t, i) alone, so the figures are the same
// whatever the number of threads; uniform over ±x, or normal with x as 3σ,
// cut off at ±x so that every trial stays in the tolerance box. It runs on
// trial_threads(m, p) threads, or fewer where no more can be started or
// given memory; std::bad_alloc when not even one can.
trial_result monte_carlo(const vary_model &m, const trial_plan &p);
// The trials' blocks: each block's sums are kept apart and added in block
// order, so that the thread that ran a block changes no bit of the mean or
// sigma.
inline constexpr long trial_block = 1L << 14;
// The bins of the histogram that estimates each figure's percentiles, over
// the figure's worst-case span: a percentile lies within one bin of the
// trials' own.
inline constexpr int trial_bins = 1 << 13;
// What the trials may hold, whatever p.threads says: each thread's
// histograms (the most of it, 16 MB at 99 devices), and each block's sums.
inline constexpr std::size_t trial_memory = std::size_t{128} << 20;
// The threads monte_carlo takes: p.threads, but no more than it has blocks
// of trials for (a block is 16,384 trials) nor than trial_memory holds, and
// at least one.
int trial_threads(const vary_model &m, const trial_plan &p);
// The bytes the trials hold on that many threads.
std::size_t trial_bytes(const vary_model &m, const trial_plan &p, int threads);
// Trial t's moves of every spread, as monte_carlo draws them: a trial can be
// drawn again on its own.
void trial_deltas(const vary_model &m, const trial_plan &p, long t, double *delta);
// The 95% confidence interval of a share k of n (Wilson's).
void wilson(long k, long n, double &lo, double &hi);
// A figure at two decimals, as --check compares it: whether it meets c.
bool meets_at_two_decimals(double v, bool at_most, double x);

// Which device to improve first, from a chain's results: for device n, the
// output dynamic range gained if its own noise were gone, and the dB of
// output dynamic range each dB of its S/N (or of its gain) gives. Its
// share of the output noise power, p, gives both: -10 log10(1 - p) and p;
// its gain lowers the noise referred to the input of it (but for an EIN,
// whose noise its gain carries) and every device after it, their shares
// summed. Each dB of its gain takes a dB of
// headroom from it and every device after it, of which room is the least.
struct improvement {
    double dr_if_noiseless; // dB; +inf when it makes all of the output noise
    double dr_per_snr;      // dB a dB
    double dr_per_gain;     // dB a dB
    double room;            // dB, the least headroom at it and after it
};
numbered<improvement> improvements(const results &m); // [n - 1] for device n
// The devices by the dynamic range each would give if noiseless, the most
// first (the first of equals first).
std::vector<int> improve_order(const numbered<improvement> &v);
