// The gains that give the widest dynamic range, every device keeping its headroom.
#include "chain/solve.h"

#include "chain/fields.h"
#include "chain/text.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double max_gain = 100.0; // the gain row of the limits table, both ways

// x[to] - x[from] <= w for the cumulative gains x (x[0] = 0, the input).
struct bound {
    int from, to;
    double w;
};

// The highest cumulative gains that meet every bound, or false when the
// bounds contradict each other (a negative cycle).
bool highest(const std::vector<bound> &b, numbered<double> &x) {
    x.assign(x.size(), inf);
    x[0] = 0.0;
    for (std::size_t pass = 0; pass <= x.size(); ++pass) {
        bool changed = false;
        for (const bound &e : b)
            if (x[e.from] + e.w < x[e.to] - 1e-9) {
                x[e.to] = x[e.from] + e.w;
                changed = true;
            }
        if (!changed) return x[0] == 0.0;
    }
    return false;
}

struct problem {
    int n; // devices
    double s0, total, h;
    numbered<double> clip, fixed; // by device, 1 to n
    numbered<bool> keep;

    std::vector<bound> bounds(int headroom_upto) const {
        std::vector<bound> b;
        for (int i = 1; i <= n; ++i) {
            double up = keep[i] ? fixed[i] : max_gain, down = keep[i] ? -fixed[i] : max_gain;
            b.push_back({i - 1, i, up});
            b.push_back({i, i - 1, down});
            if (i <= headroom_upto) b.push_back({0, i, clip[i] - h - s0});
        }
        b.push_back({0, n, total});
        b.push_back({n, 0, -total});
        return b;
    }
};

// Within a hair of a hundredth: the hundredth, so that the sums of the
// bounds come out as the two decimals they were written with.
double tidy(double v) {
    double r = std::round(v * 100.0) / 100.0;
    return std::fabs(v - r) < 1e-7 ? r : v;
}

} // namespace

solve_result solve(const chain &c, const solve_goal &g) {
    solve_result r{};
    r.proposed = c;
    problem p{};
    p.n = static_cast<int>(c.devices.size());
    const std::size_t size = c.devices.size() + 1;
    p.clip.assign(size, 0.0);
    p.fixed.assign(size, 0.0);
    p.keep.assign(size, false);
    // The calculation takes an input never entered as 0 dBm.
    p.s0 = field_has(c, {c_signal, 0}) ? field_number(c, {c_signal, 0}) : 0.0;
    double now = p.s0;
    for (int i = 1; i <= p.n; ++i) {
        p.clip[i] = field_number(c, {c_clip, i});
        p.fixed[i] = field_number(c, {c_gain, i});
        p.keep[i] = g.kept(i);
        now += p.fixed[i];
    }
    r.output = g.has_output ? g.output : now;
    p.total = r.output - p.s0;
    p.h = g.headroom;

    numbered<double> x(size);
    if (!std::isfinite(p.total) || !std::isfinite(p.h)) {
        r.why = "the output and the headroom must be numbers";
        return r;
    }
    if (!highest(p.bounds(0), x)) {
        double lo = 0, hi = 0;
        for (int i = 1; i <= p.n; ++i) {
            lo += p.keep[i] ? p.fixed[i] : -max_gain;
            hi += p.keep[i] ? p.fixed[i] : max_gain;
        }
        r.why = "an output of " + fixed_text(r.output) +
                " dBm cannot be reached: from an input of " + fixed_text(p.s0) +
                " dBm the gains allowed give " + fixed_text(p.s0 + lo) + " to " +
                fixed_text(p.s0 + hi) + " dBm";
        return r;
    }
    for (int d = 1; d <= p.n; ++d)
        if (!highest(p.bounds(d), x)) {
            r.why = "device " + std::to_string(d) + " cannot keep " + fixed_text(p.h) +
                    " dB of headroom (clip level " + fixed_text(p.clip[d]) +
                    " dBm) with the output at " + fixed_text(r.output) + " dBm";
            if (d < p.n)
                r.why += std::string(" and the gains after it within ") +
                         (p.keep[d + 1] ? "what is kept and " : "") + "-100 to 100 dB";
            return r;
        }
    for (int i = 1; i <= p.n; ++i)
        x[i] = tidy(x[i]);
    std::string why;
    for (int i = 1; i <= p.n; ++i) {
        double gi = p.keep[i] ? p.fixed[i] : tidy(x[i] - x[i - 1]);
        if (!set_number(r.proposed, {c_gain, i}, gi, why)) {
            r.why = "device " + std::to_string(i) + ": " + why;
            return r;
        }
    }
    r.ok = true;
    return r;
}
