// The Monte Carlo trials one at a time, on one thread: the reference.
#include "tests/support/vary_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Folds each trial's figures into sums, extremes and a histogram per figure, then turns those into
// statistics. Figures lie device by device, vf_count to a device, so figure w of device 2 is at
// vf_count + w.
trial_result monte_carlo_one_by_one(const vary_model &m, const trial_plan &p) {
    const std::size_t nf = static_cast<std::size_t>(m.device_count()) * vf_count,
                      nc = p.conds.size();
    const std::vector<extreme> wc = worst_case(m);
    std::vector<double> lo(nf), width(nf), inv(nf);
    // The bins divide the worst-case range evenly. A range too narrow to divide gets inv 0, which
    // puts its trials in bin 0 and later makes each percentile the minimum.
    for (std::size_t k = 0; k < nf; ++k) {
        lo[k] = wc[k].lo;
        width[k] = (wc[k].hi - wc[k].lo) / trial_bins;
        inv[k] = width[k] > 1e-12 ? 1.0 / width[k] : 0.0;
    }
    const std::size_t nb = static_cast<std::size_t>(trial_bins);
    std::vector<std::uint64_t> hist(nf * nb, 0);
    std::vector<double> mn(nf, HUGE_VAL), mx(nf, -HUGE_VAL), a(nf, 0.0), q(nf, 0.0);
    std::vector<double> s1(nf), s2(nf), out(nf), delta(m.spreads().size());
    trial_result r;
    r.trials = p.trials;
    r.failed.assign(nc, 0);
    // Each block is summed on its own and then added to the totals: floating-point sums depend on
    // the order of addition, so another grouping could change the last bits.
    for (long first = 0; first < p.trials; first += trial_block) {
        std::fill(s1.begin(), s1.end(), 0.0);
        std::fill(s2.begin(), s2.end(), 0.0);
        for (long t = first; t < std::min(p.trials, first + trial_block); ++t) {
            trial_deltas(m, p, t, delta.data());
            m.figures(delta.data(), out.data());
            for (std::size_t k = 0; k < nf; ++k) {
                // Deviations from the nominal keep the sums small; the mean adds the nominal back.
                const double v = out[k], dv = v - wc[k].nominal;
                s1[k] += dv;
                s2[k] += dv * dv;
                mn[k] = std::min(mn[k], v);
                mx[k] = std::max(mx[k], v);
                // A value at the very top of the range would land one past the last bin, hence the
                // clamp.
                long bin = static_cast<long>((v - lo[k]) * inv[k]);
                ++hist[k * nb + static_cast<std::size_t>(std::clamp(bin, 0L, trial_bins - 1L))];
            }
            bool all = true;
            for (std::size_t c = 0; c < nc; ++c) {
                const vary_condition &w = p.conds[c];
                bool ok = !w.never;
                // With dev 0 the condition must hold at each device from 1 to device_count,
                // otherwise at dev alone.
                for (int n = w.dev ? w.dev : 1; ok && n <= (w.dev ? w.dev : m.device_count()); ++n)
                    ok = meets_at_two_decimals(
                        out[static_cast<std::size_t>(n - 1) * vf_count + w.what] + w.offset,
                        w.at_most, w.x);
                if (!ok) ++r.failed[c], all = false;
            }
            r.passed += all;
        }
        for (std::size_t k = 0; k < nf; ++k)
            a[k] += s1[k], q[k] += s2[k];
    }
    const double n = static_cast<double>(p.trials);
    r.stats.resize(nf);
    for (std::size_t k = 0; k < nf; ++k) {
        figure_stats &f = r.stats[k];
        f.mean = wc[k].nominal + a[k] / n;
        f.sigma = p.trials > 1 ? std::sqrt(std::max(0.0, (q[k] - a[k] * a[k] / n) / (n - 1))) : 0.0;
        f.min = mn[k], f.max = mx[k];
        f.error = inv[k] > 0 ? width[k] : 0.0;
        const std::uint64_t *h = &hist[k * nb];
        // The kth smallest trial, from 0, spread evenly across its bin.
        auto order_stat = [&](long kth) {
            if (kth <= 0) return f.min;
            if (kth >= p.trials - 1) return f.max;
            // With bins of 3 and 4 trials, kth 4 passes the first bin, so before is 3 and frac is
            // (4 - 3 + 0.5) / 4 = 0.375 of the second.
            double before = 0.0;
            int b = 0;
            while (b < trial_bins - 1 &&
                   before + static_cast<double>(h[b]) <= static_cast<double>(kth))
                before += static_cast<double>(h[b++]);
            const double in_bin = static_cast<double>(h[b]);
            const double frac =
                in_bin > 0 ? (static_cast<double>(kth) - before + 0.5) / in_bin : 0.5;
            return std::clamp(lo[k] + width[k] * (b + std::min(1.0, frac)), f.min, f.max);
        };
        for (int i = 0; i < n_percents; ++i) {
            if (inv[k] == 0) {
                f.pct[i] = f.min;
                continue;
            }
            // The 50 percent point of 4 trials has rank 1.5, halfway between the second and third
            // smallest.
            const double rank = percents[i] / 100 * (n - 1);
            const long below = static_cast<long>(std::floor(rank));
            const double at = order_stat(below);
            f.pct[i] = at + (rank - static_cast<double>(below)) * (order_stat(below + 1) - at);
        }
    }
    return r;
}
