// What varies: the lean calculation of a chain's figures with its values
// moved, the exact worst case over the tolerance box, and the Monte Carlo
// trials on every core.
#include "chain/vary.h"

#include "base/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The value the calculation uses: a device's effective S/N, however given.
double nominal_of(const chain &c, field f) {
    if (f.dev == 0) {
        bool has = f.kind == v_signal ? c.has_signal : c.has_noise;
        return has ? (f.kind == v_signal ? c.signal : c.noise) : 0.0;
    }
    const device &d = c.devices[f.dev - 1];
    return f.kind == v_gain ? d.gain : f.kind == v_clip ? d.clip : d.snr;
}

// 10 log10(10^(a/10) + 10^(b/10)) without either power: the larger plus
// what the smaller adds, which never overflows.
inline double power_sum_db(double a, double b) {
    constexpr double k = 0.23025850929940458; // ln 10 / 10
    double hi = a > b ? a : b, d = a > b ? b - a : a - b;
    return hi + std::log1p(std::exp(d * k)) / k;
}

} // namespace

std::vector<spread> spreads_of(const chain &c) {
    std::vector<spread> s;
    for (value_kind k : tolerance_kinds(false))
        if (double x = tolerance_at(c, {k, 0}); x > 0) s.push_back({{k, 0}, x});
    const std::vector<value_kind> of_device = tolerance_kinds(true);
    for (int n = 1; n <= c.devices.count(); ++n)
        for (value_kind k : of_device)
            if (double x = tolerance_at(c, {k, n}); x > 0) s.push_back({{k, n}, x});
    return s;
}

std::string spread_text(const spread &s) {
    return field_name(s.f) + "+-" + shortest(s.x);
}

bool spreads_within(const chain &c, std::string &why) {
    // A derived S/N is written to two decimals, as its setter writes it:
    // 6.02 bits + 1.76 has no short exact form.
    auto fits = [&](field f, double x, const std::string &follows) {
        const double v = nominal_of(c, f);
        const limit_row lim = field_limit(f);
        auto said = [&](double y) { return follows.empty() ? shortest(y) : fixed_text(y); };
        for (double end : {v - x, v + x})
            if (!within(lim, end)) {
                why = field_name(f) + " " + said(v) + "+-" + shortest(x) + " reaches " + said(end) +
                      ", outside the limits, " + limits_text(lim) + follows;
                return false;
            }
        return true;
    };
    for (value_kind k : tolerance_kinds(false))
        if (double x = tolerance_at(c, {k, 0}); x > 0 && !fits({k, 0}, x, "")) return false;
    const std::vector<value_kind> of_device = tolerance_kinds(true);
    for (int n = 1; n <= c.devices.count(); ++n)
        for (value_kind k : of_device) {
            double x = tolerance_at(c, {k, n});
            std::string follows;
            // A derived S/N moves with the gain or clip level it rests on,
            // whether or not it has a spread of its own.
            if (const device &d = c.devices[n - 1]; k == v_snr && d.given != noise_given::snr) {
                const bool ein = d.given == noise_given::ein;
                const double by = ein ? d.tol_gain : d.tol_clip;
                x += by;
                if (by > 0)
                    follows = std::string(" (the S/N of its ") + (ein ? "EIN" : "bits") +
                              " follows " + spread_text({{ein ? v_gain : v_clip, n}, by}) + ")";
            }
            if (x > 0 && !fits({k, n}, x, follows)) return false;
        }
    return true;
}

value_kind vary_figure_kind(vary_figure f) {
    constexpr value_kind kinds[] = {v_head, v_out, v_nlev, v_dyn, v_lost};
    static_assert(std::size(kinds) == vf_count);
    return kinds[f];
}

vary_model::vary_model(const chain &c) : n_dev(c.devices.count()), sp(spreads_of(c)) {
    signal = nominal_of(c, {v_signal, 0});
    noise = nominal_of(c, {v_noise, 0});
    for (const device &d : c.devices)
        // A converter's or a transducer's change of scale rides on its gain.
        dv.push_back({gain_through(d), d.clip, d.snr, -1, -1, -1, d.given == noise_given::ein,
                      d.given == noise_given::bits});
    for (int i = 0; i < static_cast<int>(sp.size()); ++i) {
        const field f = sp[static_cast<std::size_t>(i)].f;
        if (f.dev == 0) {
            (f.kind == v_signal ? d_signal : d_noise) = i;
            continue;
        }
        dev &d = dv[static_cast<std::size_t>(f.dev - 1)];
        (f.kind == v_gain ? d.d_gain : f.kind == v_clip ? d.d_clip : d.d_snr) = i;
    }
}

void vary_model::figures(const double *delta, double *out) const {
    auto moved = [delta](int i) { return delta && i >= 0 ? delta[i] : 0.0; };
    double sig = signal + moved(d_signal), noi = noise + moved(d_noise);
    const double in_dr = sig - noi;
    for (const dev &d : dv) {
        const double dg = moved(d.d_gain), dc = moved(d.d_clip);
        const double g = d.gain + dg;
        // An EIN's S/N is -(EIN + gain); a converter's falls as its clip
        // level, its full scale, rises.
        double snr = d.snr + moved(d.d_snr);
        if (d.snr_by_gain) snr -= dg;
        if (d.snr_by_clip) snr -= dc;
        sig += g;
        noi = power_sum_db(noi + g, -snr);
        out[vf_headroom] = d.clip + dc - sig;
        out[vf_output] = sig;
        out[vf_noise] = noi;
        out[vf_dr] = sig - noi;
        out[vf_lost] = in_dr - (sig - noi);
        out += vf_count;
    }
}

// How each figure moves with each value, over the whole box. With G(j..k)
// the gains of devices j to k and s_j each device's S/N, at device k:
//   output   = S + G(1..k), headroom = clip_k - output: linear;
//   noise    = 10 log10(10^((N + G(1..k))/10) + sum_j 10^((G(j+1..k) - s_j)/10)):
//              every term rises with N and with each gain and falls with
//              each S/N;
//   dr       = S - 10 log10(10^(N/10) + sum_j 10^((-s_j - G(1..j))/10)): the
//              noise referred to the input falls with each gain before a
//              noisy stage (each device is one), so dr rises with S, each
//              gain up to k and each S/N, and falls with N;
//   lost     = S - N - dr = 10 log10(1 + sum_j 10^((-s_j - G(1..j) - N)/10)).
// A derived S/N keeps these ways: an EIN's -(EIN + g_j) makes device j's
// referred noise EIN - G(1..j-1), free of g_j, and its output noise rise
// with g_j; a converter's S/N falls with its clip level, so its noise rises.
// Each figure is thus monotone in each value, the same way everywhere in the
// box (or not moved by it), and its extremes lie at the corner that takes
// each value to the end it rises toward, or away from. That way is read off
// the ends of each value alone, the others at nominal.
std::vector<extreme> worst_case(const vary_model &m) {
    const std::size_t ns = m.spreads().size(),
                      nf = static_cast<std::size_t>(m.device_count()) * vf_count;
    std::vector<double> nominal(nf), up(nf * ns), down(nf * ns), delta(ns, 0.0);
    m.figures(delta.data(), nominal.data());
    for (std::size_t i = 0; i < ns; ++i) {
        delta[i] = m.spreads()[i].x;
        m.figures(delta.data(), &up[i * nf]);
        delta[i] = -m.spreads()[i].x;
        m.figures(delta.data(), &down[i * nf]);
        delta[i] = 0.0;
    }
    std::vector<extreme> r(nf);
    std::vector<double> at(nf);
    for (std::size_t k = 0; k < nf; ++k) {
        extreme &e = r[k];
        e.nominal = nominal[k];
        e.hi_at.assign(ns, 0);
        e.lo_at.assign(ns, 0);
        for (std::size_t i = 0; i < ns; ++i) {
            double u = up[i * nf + k], d = down[i * nf + k];
            signed char way = u > d ? 1 : u < d ? -1 : 0;
            e.hi_at[i] = way;
            e.lo_at[i] = static_cast<signed char>(-way);
        }
        for (int side = 0; side < 2; ++side) {
            const std::vector<signed char> &c = side ? e.hi_at : e.lo_at;
            for (std::size_t i = 0; i < ns; ++i)
                delta[i] = c[i] * m.spreads()[i].x;
            m.figures(delta.data(), at.data());
            (side ? e.hi : e.lo) = at[k];
        }
    }
    return r;
}

std::string corner_text(const std::vector<spread> &s, const std::vector<signed char> &at) {
    std::string t;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (at[i]) {
            if (!t.empty()) t += ' ';
            t += field_name(s[i].f);
            t += at[i] > 0 ? '+' : '-';
            t += shortest(s[i].x);
        }
    return t.empty() ? "nominal" : t;
}

bool meets_at_two_decimals(double v, bool at_most, double x) {
    // Far from x the two decimals cannot change the answer.
    if (!(std::fabs(v - x) < 0.01)) return at_most ? v <= x : v >= x;
    double shown = std::strtod(fixed_text(v).c_str(), nullptr);
    return at_most ? shown <= x : shown >= x;
}

void wilson(long k, long n, double &lo, double &hi) {
    if (n <= 0) {
        lo = 0.0, hi = 1.0;
        return;
    }
    const double z = 1.959963984540054, nn = static_cast<double>(n);
    const double p = static_cast<double>(k) / nn, z2 = z * z / nn;
    const double mid = (p + z2 / 2) / (1 + z2);
    const double half = z / (1 + z2) * std::sqrt(p * (1 - p) / nn + z2 / (4 * nn));
    lo = std::max(0.0, mid - half), hi = std::min(1.0, mid + half);
}

namespace {

// splitmix64's output for counter value z: trial t, spread i draws from
// seed + (t * spreads + i + 1) * gamma, a counter that no thread shares.
inline std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

inline double unit_draw(std::uint64_t seed, std::uint64_t counter) {
    return static_cast<double>(mix64(seed + (counter + 1) * 0x9e3779b97f4a7c15ULL) >> 11) *
           0x1.0p-53;
}

// The normal quantile (Acklam's rational approximation, relative error
// below 1.2e-9), for 0 < p < 1.
double normal_quantile(double p) {
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                               -2.759285104469687e+02, 1.383577518672690e+02,
                               -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                               -1.556989798598866e+02, 6.680131188771972e+01,
                               -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                               -2.400758277161838e+00, -2.549732539343734e+00,
                               4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    const double low = 0.02425;
    if (p < low) {
        double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    if (p > 1 - low) return -normal_quantile(1 - p);
    double q = p - 0.5, r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

// The share of a normal below -3σ: the cut-off's.
constexpr double below_3_sigma = 0.0013498980316300946;

// The move of a spread of x for a draw u from [0, 1).
inline double delta_of(spread_shape shape, double x, double u) {
    return shape == spread_shape::normal
               ? x / 3 * normal_quantile(below_3_sigma + u * (1 - 2 * below_3_sigma) + 0x1.0p-60)
               : x * (2 * u - 1);
}

constexpr long block_trials = trial_block;
constexpr int bins = trial_bins;
// A block's trials are taken this many at a time, device by device: one
// device's exp and log1p for each of them do not wait on one another, as a
// single trial's wait on the device before, and the chunk's values stay in
// the first-level cache.
constexpr long chunk_trials = 256;
static_assert(block_trials % chunk_trials == 0);
constexpr std::size_t chunk = static_cast<std::size_t>(chunk_trials);

// What a thread writes at every trial lies on cache lines of its own: the
// threads' states are made side by side, and a line that two threads write
// would pass between their cores at every trial.
constexpr std::size_t cache_line = 64;
constexpr std::size_t pad = cache_line / sizeof(double); // a line, in doubles or longs
static_assert(sizeof(long) == sizeof(double));

struct free_hist {
    void operator()(std::uint32_t *h) const { std::free(h); }
};

struct alignas(cache_line) worker_state {
    // [figure * bins + bin], from calloc: pages that no trial reaches take
    // no memory.
    std::unique_ptr<std::uint32_t[], free_hist> hist;
    // A line, then each figure's min, max and the block's two sums; the
    // chunk's signal, noise and input dynamic range, a device's three deltas
    // and its figures, [figure * chunk + trial]; and a line.
    std::vector<double> d;
    // A line, then whether each of the chunk's trials meets each condition
    // so far, [condition * chunk + trial], and a line.
    std::vector<unsigned char> ok;
    std::vector<long> failed; // a line, one for each condition, a line
    long passed = 0;
    std::exception_ptr fault;
};

struct trial_layout {
    std::size_t nf, ns, nc; // figures, spreads, conditions
    std::size_t blocks;
};

trial_layout layout_of(const vary_model &m, const trial_plan &p) {
    return {static_cast<std::size_t>(m.device_count()) * vf_count, m.spreads().size(),
            p.conds.size(),
            static_cast<std::size_t>((std::max(0L, p.trials) + block_trials - 1) / block_trials)};
}

// A thread's own memory beside its state: the stack it touches, and what
// the allocator sets up for it (some 55 KB, measured with a thousand).
constexpr std::size_t thread_bytes = std::size_t{64} << 10;

std::size_t worker_bytes(const trial_layout &l) {
    return thread_bytes + sizeof(worker_state) + l.nf * bins * sizeof(std::uint32_t) +
           (2 * pad + 4 * l.nf + (6 + vf_count) * chunk) * sizeof(double) + 2 * cache_line +
           l.nc * chunk + (2 * pad + l.nc) * sizeof(long);
}

// What the trials hold whatever the threads: each block's two sums, each
// figure's extremes (and their corners), its bins' span and its figures,
// and the histogram the threads' are added into.
std::size_t shared_bytes(const trial_layout &l) {
    return l.blocks * 2 * l.nf * sizeof(double) +
           l.nf * (sizeof(extreme) + 2 * l.ns + 3 * sizeof(double) + sizeof(figure_stats)) +
           bins * sizeof(std::uint64_t);
}

void make_state(worker_state &w, const trial_layout &l) {
    w.hist.reset(static_cast<std::uint32_t *>(std::calloc(l.nf * bins, sizeof(std::uint32_t))));
    if (!w.hist) throw std::bad_alloc();
    w.d.assign(2 * pad + 4 * l.nf + (6 + vf_count) * chunk, 0.0);
    std::fill_n(w.d.begin() + static_cast<std::ptrdiff_t>(pad), l.nf, HUGE_VAL);
    std::fill_n(w.d.begin() + static_cast<std::ptrdiff_t>(pad + l.nf), l.nf, -HUGE_VAL);
    w.ok.assign(2 * cache_line + l.nc * chunk, 0);
    w.failed.assign(2 * pad + l.nc, 0);
}

} // namespace

// One thread's trials, a chunk at a time, device by device.
struct trial_worker {
    const vary_model &m;
    const trial_plan &p;
    const double *nominal, *lo, *inv;
    std::size_t nf;
    worker_state &w;
    double *mn, *mx, *s1, *s2;
    double *sig, *noi, *in_dr, *dg, *dc, *ds, *fig;
    unsigned char *ok;

    trial_worker(const vary_model &model, const trial_plan &plan, const double *nom,
                 const double *low, const double *inverse, std::size_t n_fig, worker_state &ws)
        : m(model), p(plan), nominal(nom), lo(low), inv(inverse), nf(n_fig), w(ws) {
        mn = w.d.data() + pad, mx = mn + nf, s1 = mx + nf, s2 = s1 + nf;
        sig = s2 + nf, noi = sig + chunk, in_dr = noi + chunk;
        dg = in_dr + chunk, dc = dg + chunk, ds = dc + chunk, fig = ds + chunk;
        ok = w.ok.data() + cache_line;
    }

    // Spread i's deltas for trials first to first + n - 1, as trial_deltas
    // draws them; none for a value that does not stray.
    void draw(int i, long first, std::size_t n, double *to) const {
        if (i < 0) {
            std::fill_n(to, n, 0.0);
            return;
        }
        const std::uint64_t ns = m.sp.size(), at = static_cast<std::size_t>(i);
        const double x = m.sp[at].x;
        const std::uint64_t seed = p.seed;
        std::uint64_t c = static_cast<std::uint64_t>(first) * ns + at;
        if (p.shape == spread_shape::normal)
            for (std::size_t j = 0; j < n; ++j, c += ns)
                to[j] = delta_of(spread_shape::normal, x, unit_draw(seed, c));
        else
            for (std::size_t j = 0; j < n; ++j, c += ns)
                to[j] = delta_of(spread_shape::uniform, x, unit_draw(seed, c));
    }

    // Trials first to first + n - 1 (n at most a chunk): their figures as
    // vary_model::figures gives them, added to the block's sums, the
    // extremes and the histograms, and their conditions counted.
    void run(long first, std::size_t n) {
        draw(m.d_signal, first, n, dg);
        draw(m.d_noise, first, n, dc);
        for (std::size_t j = 0; j < n; ++j) {
            sig[j] = m.signal + dg[j], noi[j] = m.noise + dc[j];
            in_dr[j] = sig[j] - noi[j];
        }
        const std::size_t nc = p.conds.size();
        for (std::size_t c = 0; c < nc; ++c)
            std::fill_n(ok + c * chunk, n, static_cast<unsigned char>(!p.conds[c].never));
        double *const hr = fig + vf_headroom * chunk, *const o = fig + vf_output * chunk,
                      *const no = fig + vf_noise * chunk, *const dr = fig + vf_dr * chunk,
                      *const lost = fig + vf_lost * chunk;
        for (int n_at = 1; n_at <= m.n_dev; ++n_at) {
            const vary_model::dev &d = m.dv[static_cast<std::size_t>(n_at - 1)];
            draw(d.d_gain, first, n, dg);
            draw(d.d_clip, first, n, dc);
            draw(d.d_snr, first, n, ds);
            // The very steps of vary_model::figures, so the same bits.
            for (std::size_t j = 0; j < n; ++j) {
                const double g = d.gain + dg[j];
                double snr = d.snr + ds[j];
                if (d.snr_by_gain) snr -= dg[j];
                if (d.snr_by_clip) snr -= dc[j];
                const double s = sig[j] + g, z = power_sum_db(noi[j] + g, -snr);
                sig[j] = s, noi[j] = z;
                hr[j] = d.clip + dc[j] - s;
                o[j] = s;
                no[j] = z;
                dr[j] = s - z;
                lost[j] = in_dr[j] - (s - z);
            }
            tally(static_cast<std::size_t>(n_at - 1) * vf_count, n);
            for (std::size_t c = 0; c < nc; ++c) {
                const vary_condition &q = p.conds[c];
                if (q.dev != 0 && q.dev != n_at) continue;
                const double *const v = fig + static_cast<std::size_t>(q.what) * chunk;
                unsigned char *const met = ok + c * chunk;
                // Far from x, as nearly every trial is, the two decimals
                // cannot change the answer: meets_at_two_decimals' own
                // first test, here without the call.
                for (std::size_t j = 0; j < n; ++j) {
                    if (!met[j]) continue;
                    const double y = v[j] + q.offset;
                    met[j] = std::fabs(y - q.x) < 0.01 ? meets_at_two_decimals(y, q.at_most, q.x)
                             : q.at_most               ? y <= q.x
                                                       : y >= q.x;
                }
            }
        }
        long *const failed = w.failed.data() + pad;
        long passed = 0;
        for (std::size_t j = 0; j < n; ++j) {
            bool all = true;
            for (std::size_t c = 0; c < nc; ++c)
                if (!ok[c * chunk + j]) ++failed[c], all = false;
            passed += all;
        }
        w.passed += passed;
    }

    // A device's figures, k0 the first's index, into the sums, the extremes
    // and the histograms, each added in trial order as one trial at a time
    // adds them.
    void tally(std::size_t k0, std::size_t n) {
        std::size_t f = 0;
#if defined(__SSE2__)
        for (; f + 4 <= vf_count; f += 4)
            tally_four(k0 + f, fig + f * chunk, n);
#endif
        for (; f < vf_count; ++f)
            tally_one(k0 + f, fig + f * chunk, n);
    }

    // Figure k's values v of the chunk, its running figures in registers.
    void tally_one(std::size_t k, const double *v, std::size_t n) {
        double a = s1[k], q = s2[k], lw = mn[k], hi = mx[k];
        const double nom = nominal[k], low = lo[k], by = inv[k];
        std::uint32_t *const h = w.hist.get() + k * bins;
        for (std::size_t j = 0; j < n; ++j) {
            const double dv = v[j] - nom;
            a += dv;
            q += dv * dv;
            lw = std::min(lw, v[j]);
            hi = std::max(hi, v[j]);
            long bin = static_cast<long>((v[j] - low) * by);
            bin = std::clamp(bin, 0L, static_cast<long>(bins) - 1);
            ++h[bin];
        }
        s1[k] = a, s2[k] = q, mn[k] = lw, mx[k] = hi;
    }

#if defined(__SSE2__)
    // Figures k to k + 3, their values v[f * chunk + j], two to a register:
    // each lane the very steps of tally_one. minpd and maxpd pick as
    // std::min and std::max do, and a bin clamped to 0 to bins - 1 and then
    // cut to an integer is the one cut and then clamped, wherever a long
    // holds the cut.
    void tally_four(std::size_t k, const double *v, std::size_t n) {
        auto pair = [](const double *x) { return _mm_loadu_pd(x); };
        __m128d a0 = pair(s1 + k), a1 = pair(s1 + k + 2), q0 = pair(s2 + k), q1 = pair(s2 + k + 2);
        __m128d lw0 = pair(mn + k), lw1 = pair(mn + k + 2), hi0 = pair(mx + k),
                hi1 = pair(mx + k + 2);
        const __m128d nom0 = pair(nominal + k), nom1 = pair(nominal + k + 2), low0 = pair(lo + k),
                      low1 = pair(lo + k + 2), by0 = pair(inv + k), by1 = pair(inv + k + 2);
        const __m128d top = _mm_set1_pd(bins - 1), zero = _mm_setzero_pd();
        std::uint32_t *const h = w.hist.get() + k * bins;
        const double *const v0 = v, *const v1 = v + chunk, *const v2 = v + 2 * chunk,
                            *const v3 = v + 3 * chunk;
        alignas(16) std::int32_t bin[4];
        for (std::size_t j = 0; j < n; ++j) {
            const __m128d x0 = _mm_set_pd(v1[j], v0[j]), x1 = _mm_set_pd(v3[j], v2[j]);
            const __m128d d0 = _mm_sub_pd(x0, nom0), d1 = _mm_sub_pd(x1, nom1);
            a0 = _mm_add_pd(a0, d0), a1 = _mm_add_pd(a1, d1);
            q0 = _mm_add_pd(q0, _mm_mul_pd(d0, d0)), q1 = _mm_add_pd(q1, _mm_mul_pd(d1, d1));
            lw0 = _mm_min_pd(x0, lw0), lw1 = _mm_min_pd(x1, lw1);
            hi0 = _mm_max_pd(x0, hi0), hi1 = _mm_max_pd(x1, hi1);
            const __m128d b0 = _mm_max_pd(_mm_min_pd(_mm_mul_pd(_mm_sub_pd(x0, low0), by0), top),
                                          zero),
                          b1 = _mm_max_pd(_mm_min_pd(_mm_mul_pd(_mm_sub_pd(x1, low1), by1), top),
                                          zero);
            _mm_store_si128(reinterpret_cast<__m128i *>(bin),
                            _mm_unpacklo_epi64(_mm_cvttpd_epi32(b0), _mm_cvttpd_epi32(b1)));
            ++h[bin[0]];
            ++h[bins + bin[1]];
            ++h[2 * bins + bin[2]];
            ++h[3 * bins + bin[3]];
        }
        _mm_storeu_pd(s1 + k, a0), _mm_storeu_pd(s1 + k + 2, a1);
        _mm_storeu_pd(s2 + k, q0), _mm_storeu_pd(s2 + k + 2, q1);
        _mm_storeu_pd(mn + k, lw0), _mm_storeu_pd(mn + k + 2, lw1);
        _mm_storeu_pd(mx + k, hi0), _mm_storeu_pd(mx + k + 2, hi1);
    }
#endif
};

void trial_deltas(const vary_model &m, const trial_plan &p, long t, double *delta) {
    const std::vector<spread> &sp = m.spreads();
    const std::size_t ns = sp.size();
    const std::uint64_t base = static_cast<std::uint64_t>(t) * ns;
    for (std::size_t i = 0; i < ns; ++i)
        delta[i] = delta_of(p.shape, sp[i].x, unit_draw(p.seed, base + i));
}

int trial_threads(const vary_model &m, const trial_plan &p) {
    const trial_layout l = layout_of(m, p);
    const std::size_t asked = static_cast<std::size_t>(std::max(1, p.threads));
    const std::size_t fixed = shared_bytes(l), each = worker_bytes(l);
    const std::size_t fit = fixed + each < trial_memory ? (trial_memory - fixed) / each : 1;
    return static_cast<int>(std::max<std::size_t>(1, std::min({asked, l.blocks, fit})));
}

std::size_t trial_bytes(const vary_model &m, const trial_plan &p, int threads) {
    const trial_layout l = layout_of(m, p);
    return shared_bytes(l) + static_cast<std::size_t>(threads) * worker_bytes(l);
}

trial_result monte_carlo(const vary_model &m, const trial_plan &p) {
    const trial_layout l = layout_of(m, p);
    const std::size_t nf = l.nf, nc = l.nc;
    const std::vector<extreme> wc = worst_case(m);
    std::vector<double> nominal(nf), lo(nf), width(nf), inv(nf);
    for (std::size_t k = 0; k < nf; ++k) {
        nominal[k] = wc[k].nominal;
        lo[k] = wc[k].lo;
        width[k] = (wc[k].hi - wc[k].lo) / bins;
        inv[k] = width[k] > 1e-12 ? 1.0 / width[k] : 0.0;
    }
    const long n_blocks = static_cast<long>(l.blocks);
    std::vector<double> sums(l.blocks * nf * 2, 0.0);
    std::atomic<long> next{0};

    // Every state is made here, before a thread starts, so that no thread
    // allocates: as many as memory allows, at least one.
    std::vector<worker_state> ws(static_cast<std::size_t>(trial_threads(m, p)));
    std::size_t made = 0;
    for (; made < ws.size(); ++made)
        try {
            make_state(ws[made], l);
        } catch (const std::bad_alloc &) {
            if (made == 0) throw;
            break;
        }
    ws.resize(made);

    auto work = [&](worker_state &w) {
        trial_worker tw(m, p, nominal.data(), lo.data(), inv.data(), nf, w);
        try {
            for (long b; (b = next.fetch_add(1)) < n_blocks;) {
                std::fill(tw.s1, tw.s1 + 2 * nf, 0.0);
                const long end = std::min(p.trials, (b + 1) * block_trials);
                for (long t = b * block_trials; t < end; t += chunk_trials)
                    tw.run(t, static_cast<std::size_t>(std::min(chunk_trials, end - t)));
                std::copy(tw.s1, tw.s1 + 2 * nf, &sums[static_cast<std::size_t>(b) * nf * 2]);
                if (p.done) p.done->fetch_add(end - b * block_trials);
            }
        } catch (...) {
            // Said by the caller once every thread has stopped: the others
            // take no more blocks.
            w.fault = std::current_exception();
            next.store(n_blocks);
        }
    };
    {
        std::vector<std::thread> pool;
        pool.reserve(ws.size() - 1);
        // A thread that cannot be started leaves its blocks to those that
        // were: the figures are the same.
        for (std::size_t i = 1; i < ws.size(); ++i)
            try {
                pool.emplace_back(work, std::ref(ws[i]));
            } catch (const std::system_error &) {
                break;
            }
        work(ws[0]);
        for (std::thread &t : pool)
            t.join();
    }
    for (const worker_state &w : ws)
        if (w.fault) std::rethrow_exception(w.fault);

    trial_result r;
    r.trials = p.trials;
    r.stats.resize(nf);
    r.failed.assign(nc, 0);
    for (const worker_state &w : ws) {
        r.passed += w.passed;
        for (std::size_t c = 0; c < nc; ++c)
            r.failed[c] += w.failed[pad + c];
    }
    const double n = static_cast<double>(p.trials);
    std::vector<std::uint64_t> hist(bins);
    for (std::size_t k = 0; k < nf; ++k) {
        figure_stats &f = r.stats[k];
        double a = 0.0, q = 0.0;
        for (long b = 0; b < n_blocks; ++b) {
            a += sums[static_cast<std::size_t>(b) * nf * 2 + k];
            q += sums[static_cast<std::size_t>(b) * nf * 2 + nf + k];
        }
        f.mean = wc[k].nominal + a / n;
        f.sigma = p.trials > 1 ? std::sqrt(std::max(0.0, (q - a * a / n) / (n - 1))) : 0.0;
        f.min = HUGE_VAL, f.max = -HUGE_VAL;
        std::fill(hist.begin(), hist.end(), 0);
        for (const worker_state &w : ws) {
            f.min = std::min(f.min, w.d[pad + k]);
            f.max = std::max(f.max, w.d[pad + nf + k]);
            for (int b = 0; b < bins; ++b)
                hist[static_cast<std::size_t>(b)] += w.hist[k * bins + static_cast<std::size_t>(b)];
        }
        f.error = inv[k] > 0 ? width[k] : 0.0;
        // The k-th smallest trial (from 0), found in its bin, the bin's
        // trials taken as spread evenly across it: within one bin of the
        // trial itself; the first and last are the min and max themselves.
        auto order_stat = [&](long kth) {
            if (kth <= 0) return f.min;
            if (kth >= p.trials - 1) return f.max;
            double before = 0.0;
            int b = 0;
            while (b < bins - 1 &&
                   before + static_cast<double>(hist[static_cast<std::size_t>(b)]) <=
                       static_cast<double>(kth))
                before += static_cast<double>(hist[static_cast<std::size_t>(b++)]);
            const double in_bin = static_cast<double>(hist[static_cast<std::size_t>(b)]);
            const double frac =
                in_bin > 0 ? (static_cast<double>(kth) - before + 0.5) / in_bin : 0.5;
            return std::clamp(lo[k] + width[k] * (b + std::min(1.0, frac)), f.min, f.max);
        };
        for (int i = 0; i < n_percents; ++i) {
            if (inv[k] == 0) {
                f.pct[i] = f.min;
                continue;
            }
            // Between the two trials either side of the rank, as a linear
            // interpolation of the sorted figures takes it.
            const double rank = percents[i] / 100 * (n - 1);
            const long below = static_cast<long>(std::floor(rank));
            const double at = order_stat(below);
            f.pct[i] = at + (rank - static_cast<double>(below)) * (order_stat(below + 1) - at);
        }
    }
    return r;
}

numbered<improvement> improvements(const results &m) {
    numbered<improvement> v(static_cast<std::size_t>(m.device_count()));
    double after = 0.0, room = HUGE_VAL; // the shares after n, the least headroom from n on
    for (int n = m.device_count(); n >= 1; --n) {
        const double p = m.node[n].share / 100.0;
        room = std::min(room, m.node[n].headroom);
        improvement &e = v[n - 1];
        // The others' shares summed apart, not 1 - p, which would lose the
        // digits of a device that makes nearly all of the noise.
        double others = 0.0;
        for (int j = 0; j <= m.device_count(); ++j)
            if (j != n) others += m.node[j].share / 100.0;
        e.dr_if_noiseless = others <= 0.0 ? HUGE_VAL : -10.0 * std::log10(others);
        e.dr_per_snr = p;
        // Its gain lowers the noise referred to the input of every device
        // after it, and of its own but for an EIN's, which its gain carries.
        e.dr_per_gain = m.node[n].given == noise_given::ein ? after : after + p;
        after += p;
        e.room = room;
    }
    return v;
}

std::vector<int> improve_order(const numbered<improvement> &v) {
    std::vector<int> o;
    for (int n = 1; n <= v.count(); ++n)
        o.push_back(n);
    std::stable_sort(o.begin(), o.end(), [&](int a, int b) {
        return v[a - 1].dr_if_noiseless > v[b - 1].dr_if_noiseless;
    });
    return o;
}
