// Gains that keep their headroom over the tolerances: the worst case's
// margins in closed form, and the least margin that meets a yield.
#include "chain/robust_solve.h"

#include "base/text.h"

#include <algorithm>
#include <cmath>
#include <optional>

numbered<double> headroom_spreads(const chain &c) {
    numbered<double> s(c.devices.size() + 1, 0.0);
    double before = c.tol_signal; // what the level at a device may rise by
    for (int n = 1; n <= c.devices.count(); ++n) {
        const device &d = c.devices[n - 1];
        before += d.tol_gain;
        s[n] = before + d.tol_clip;
    }
    return s;
}

solve_result solve_worst_case(const chain &c, const solve_goal &g) {
    solve_goal w = g;
    w.margin = headroom_spreads(c);
    return solve(c, w);
}

std::vector<vary_condition> goal_conditions(const solve_goal &g) {
    vary_condition q;
    q.dev = 0;
    q.what = vf_headroom;
    q.at_most = false;
    q.x = g.headroom;
    q.offset = -g.peaks;
    return {q};
}

yield_solve solve_for_yield(const chain &c, const solve_goal &g, trial_plan p, double share) {
    p.conds = goal_conditions(g);
    p.done = nullptr;
    const numbered<double> spreads = headroom_spreads(c);
    const double widest = *std::max_element(spreads.begin(), spreads.end());
    const long top = static_cast<long>(std::ceil(widest * 100.0 - 1e-9));
    const long need = static_cast<long>(std::ceil(share * static_cast<double>(p.trials) - 1e-9));
    struct tried {
        solve_result r;
        long passed = 0;
    };
    // The proposal with k hundredths of a dB on every device, but none
    // beyond its own spread, where every trial keeps its goal already; and
    // the trials it passes.
    auto at = [&](long k) {
        solve_goal m = g;
        m.margin.assign(c.devices.size() + 1, 0.0);
        for (int n = 1; n <= c.devices.count(); ++n)
            m.margin[n] = std::min(static_cast<double>(k) / 100.0, spreads[n]);
        tried t{solve(c, m), 0};
        if (t.r.ok) t.passed = monte_carlo(vary_model(t.r.proposed), p).passed;
        return t;
    };
    yield_solve y;
    y.trials = p.trials;
    auto answer = [&](const tried &t, long k) {
        y.r = t.r;
        y.passed = t.passed;
        y.margin = static_cast<double>(k) / 100.0;
        return y;
    };
    tried low = at(0);
    if (!low.r.ok) return answer(low, 0);
    y.feasible = true;
    if (low.passed >= need) return answer(low, 0);
    // The highest margin that has gains: a margin only takes room away.
    long lo = 0, hi = top;
    tried high = at(top);
    if (!high.r.ok) {
        while (hi - lo > 1) {
            const long mid = lo + (hi - lo) / 2;
            tried t = at(mid);
            if (t.r.ok)
                lo = mid, high = std::move(t);
            else
                hi = mid;
        }
        hi = lo;
        if (hi == 0) high = low;
    }
    if (high.passed < need) {
        answer(high, hi);
        y.r.ok = false;
        y.r.why =
            "the most the gains can keep is " +
            fixed_text(100.0 * static_cast<double>(high.passed) / static_cast<double>(p.trials)) +
            "% of the trials, with up to " + fixed_text(y.margin) +
            " dB more headroom on every device";
        return y;
    }
    // lo fails, hi meets the share: halved down to one hundredth.
    lo = 0;
    while (hi - lo > 1) {
        const long mid = lo + (hi - lo) / 2;
        tried t = at(mid);
        if (t.r.ok && t.passed >= need)
            hi = mid, high = std::move(t);
        else
            lo = mid;
    }
    return answer(high, hi);
}
