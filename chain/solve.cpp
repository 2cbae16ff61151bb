// The gains that give the widest dynamic range, every device keeping its headroom.
#include "chain/solve.h"

#include "base/text.h"
#include "chain/compute.h"
#include "chain/fields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    // A converter's or a transducer's change of scale, summed up to each
    // device: its clip level less it bounds the gains alone; and that clip
    // level and its unit as a message gives them.
    numbered<double> scaled, given_clip;
    numbered<const char *> unit;
    numbered<double> step;   // a kept gain as a capture writes it
    numbered<double> lo, hi; // the gains a free device may take, on the hundredths
    numbered<double> room;   // the highest cumulative gain keeping the headroom
    numbered<bool> keep;

    double least(int i) const { return keep[i] ? step[i] : lo[i]; }
    double most(int i) const { return keep[i] ? step[i] : hi[i]; }
    std::vector<bound> bounds(int headroom_upto) const {
        std::vector<bound> b;
        for (int i = 1; i <= n; ++i) {
            b.push_back({i - 1, i, most(i)});
            b.push_back({i, i - 1, -least(i)});
            if (i <= headroom_upto) b.push_back({0, i, room[i]});
        }
        b.push_back({0, n, total});
        b.push_back({n, 0, -total});
        return b;
    }
};

// v as a capture writes it and reads it back: two decimals.
double written(double v) {
    return std::strtod(fixed_text(v).c_str(), nullptr);
}

// The hundredth at or below v (at or above it, up), v itself when within a
// hair of one.
double hundredth(double v, bool up) {
    double r = std::round(v * 100.0) / 100.0;
    if (std::fabs(v - r) < 1e-7) return r;
    return (up ? std::ceil(v * 100.0) : std::floor(v * 100.0)) / 100.0;
}

// Whether a device with an EIN keeps an S/N within its limits at gain v,
// both as it stands and as a capture saves it, to two decimals.
bool ein_ok(const device &d, double v) {
    device t = d;
    t.gain = v;
    const double snr = effective_snr(t);
    return within(lim_snr, snr) && within(lim_snr, written(snr));
}

// The gains on the hundredths at which a device with an EIN keeps its S/N
// within its limits: its S/N falls as its gain rises, so they run from lo
// to hi, found from the limits and stepped in where a hair's rounding
// would leave the S/N outside them. An EIN within its limits leaves 60 dB
// of them or more, so false only in principle.
bool ein_gains(const device &d, double &lo, double &hi) {
    lo = hundredth(std::fmax(-d.given_value - 175.0, -max_gain), true);
    hi = hundredth(std::fmin(-d.given_value, max_gain), false);
    for (int k = 0; k < 4 && lo <= hi && !ein_ok(d, lo); ++k)
        lo = std::round(lo * 100.0 + 1.0) / 100.0;
    for (int k = 0; k < 4 && lo <= hi && !ein_ok(d, hi); ++k)
        hi = std::round(hi * 100.0 - 1.0) / 100.0;
    return lo <= hi && ein_ok(d, lo) && ein_ok(d, hi);
}

// The device whose headroom less the peaks and its margin, as shown,
// falls short of the goal; 0 when none does.
int short_of(const chain &c, const solve_goal &g, double &shown) {
    results m = compute(c);
    for (int i = 1; i <= m.device_count(); ++i) {
        shown = written(m.node[i].headroom - g.peaks - g.margin_of(i));
        if (shown < g.headroom) return i;
    }
    return 0;
}

// " and 2.50 dB more for what strays", where device d keeps a margin.
std::string margin_words(const solve_goal &g, int d) {
    if (g.margin_of(d) == 0.0) return "";
    return " and " + fixed_text(g.margin_of(d)) + " dB more for what strays";
}

// c as its capture holds it: every number to two decimals.
chain as_written(const chain &c) {
    chain w = c;
    w.signal = written(c.signal);
    w.noise = written(c.noise);
    for (device &d : w.devices) {
        d.gain = written(d.gain);
        d.clip = written(d.clip);
        d.snr = written(d.snr);
    }
    return w;
}

// The proposal for the total gain p.total, in r.proposed: r.ok, or why not
// in r.why; or the device whose headroom would show less than the goal at
// the cumulative gain x found for it, which is then not ok either.
int propose_once(const problem &p, const solve_goal &g, solve_result &r, numbered<double> &x) {
    r.ok = false;
    if (!highest(p.bounds(0), x)) {
        double lo = 0, hi = 0;
        for (int i = 1; i <= p.n; ++i) {
            lo += p.keep[i] ? p.fixed[i] : p.lo[i];
            hi += p.keep[i] ? p.fixed[i] : p.hi[i];
        }
        r.why = "an output of " + fixed_text(r.output) + " " + p.unit[p.n] +
                " cannot be reached: from an input of " + fixed_text(p.s0) +
                " dBm the gains allowed give " + fixed_text(p.s0 + lo + p.scaled[p.n]) + " to " +
                fixed_text(p.s0 + hi + p.scaled[p.n]) + " " + p.unit[p.n];
        return 0;
    }
    for (int d = 1; d <= p.n; ++d)
        if (!highest(p.bounds(d), x)) {
            // The first headroom that cannot be kept closes a cycle through
            // the input: its bound against either the least the gains up to
            // it give, or the most the gains after it take off the output.
            double up_to = 0.0, after = 0.0;
            for (int i = 1; i <= p.n; ++i)
                (i <= d ? up_to : after) += i <= d ? p.least(i) : p.most(i);
            r.why =
                "device " + std::to_string(d) + " cannot keep " +
                (g.peaks != 0.0 ? "its peaks, " + fixed_text(g.peaks) + " dB above the signal, " +
                                      fixed_text(p.h) + " dB below clipping"
                                : fixed_text(p.h) + " dB of headroom") +
                margin_words(g, d) + " (clip level " + fixed_text(p.given_clip[d]) + " " +
                p.unit[d] + ")";
            if (up_to > p.room[d] + 1e-9)
                r.why += ": the gains up to it, within what each allows, give at least " +
                         fixed_text(p.s0 + up_to + p.scaled[d]) + " " + p.unit[d] + " there";
            else {
                r.why += " with the output at " + fixed_text(r.output) + " " + p.unit[p.n];
                if (d < p.n)
                    r.why += ", the gains after it, within what each allows, giving at most " +
                             fixed_text(after) + " dB";
            }
            return 0;
        }
    // Down to the hundredths: every bound but the headrooms' is on them, so
    // each still holds, and the headrooms only grow.
    for (int i = 1; i <= p.n; ++i)
        x[i] = hundredth(x[i], false);
    std::string why;
    for (int i = 1; i <= p.n; ++i) {
        // + 0.0: never a gain of -0
        double gi = p.keep[i] ? p.fixed[i] : std::round((x[i] - x[i - 1]) * 100.0) / 100.0 + 0.0;
        // A kept gain stays as it is, where a loudspeaker has none to set.
        if (p.keep[i]) continue;
        if (!set_number(r.proposed, {v_gain, i}, gi, why)) {
            r.why = "device " + std::to_string(i) + ": " + why;
            return 0;
        }
    }
    // What is promised is checked as shown, and as saved.
    double shown = 0.0;
    for (bool saved : {false, true})
        if (int d = short_of(saved ? as_written(r.proposed) : r.proposed, g, shown)) {
            r.why = "device " + std::to_string(d) + " would show " + fixed_text(shown) + " dB of " +
                    (g.peaks != 0.0 ? "peak " : "") + "headroom" +
                    (g.margin_of(d) != 0.0 ? " beyond its margin" : "") +
                    (saved ? " once saved to two decimals" : "");
            return d;
        }
    r.ok = true;
    return 0;
}

// The proposal for the total gain p.total. Each device's room lets its
// headroom fall to where it may still show the goal, rounded to the
// hundredths; the gains found are checked as shown, and a device that
// would show less has its room taken a hundredth below the cumulative
// gain found for it, and the gains are found again. Rooms only fall, so
// every cumulative gain only falls, and one a hundredth lower has a
// hundredth more headroom, which shows the goal: each device is taken
// down once at most.
void propose(problem p, const solve_goal &g, solve_result &r) {
    numbered<double> x(static_cast<std::size_t>(p.n) + 1);
    for (int pass = 0; pass <= p.n; ++pass)
        if (int d = propose_once(p, g, r, x))
            p.room[d] = x[d] - 0.005;
        else
            return;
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
    p.lo.assign(size, 0.0);
    p.hi.assign(size, 0.0);
    // Every headroom rests on the input signal: without it none is known.
    if (!field_has(c, {v_signal, 0})) {
        r.why = "no input signal entered, so no headroom is known";
        return r;
    }
    p.s0 = field_number(c, {v_signal, 0});
    double now = p.s0;
    p.step.assign(size, 0.0);
    p.room.assign(size, 0.0);
    p.scaled.assign(size, 0.0);
    p.given_clip.assign(size, 0.0);
    p.unit.assign(size, "dBm");
    signal_domain dom = signal_domain::analog;
    for (int i = 1; i <= p.n; ++i) {
        const device &v = c.devices[i - 1];
        p.scaled[i] = p.scaled[i - 1] + scale_of(v);
        dom = domain_after(v, dom);
        if (has_domains(c)) p.unit[i] = domain_name(dom);
        p.given_clip[i] = field_number(c, {v_clip, i});
        p.clip[i] = p.given_clip[i] - p.scaled[i];
        p.fixed[i] = field_number(c, {v_gain, i});
        // A wire, or a device left at 0 dB, has no gain to give or take.
        p.keep[i] = g.kept(i) || (!v.has_range && p.fixed[i] == 0.0);
        p.step[i] = written(p.fixed[i]);
        now += gain_through(v);
        // The proposal's gains are on the hundredths: a range's ends taken
        // in to them.
        const double lo = v.has_range ? v.range_lo : p.fixed[i] < 0 ? -max_gain : 0.0;
        const double hi = v.has_range ? v.range_hi : p.fixed[i] < 0 ? 0.0 : max_gain;
        p.lo[i] = hundredth(lo, true);
        p.hi[i] = hundredth(hi, false);
        if (p.keep[i]) continue;
        if (p.lo[i] > p.hi[i]) {
            r.why = "device " + std::to_string(i) + ": its range, " + shortest(lo) + " to " +
                    shortest(hi) + " dB, holds no gain in hundredths of a dB";
            return r;
        }
        // An EIN's S/N falls as the gain rises: the gains that keep it
        // within its limits bound the gain too.
        if (v.given == noise_given::ein) {
            double a = 0.0, b = 0.0;
            if (!ein_gains(v, a, b) || std::fmax(p.lo[i], a) > std::fmin(p.hi[i], b)) {
                r.why = "device " + std::to_string(i) + ": an EIN of " + shortest(v.given_value) +
                        " dBu keeps its S/N within the limits, " + limits_text(lim_snr) +
                        ", only from " + fixed_text(a) + " to " + fixed_text(b) +
                        " dB of gain, none of them within what the device allows, " + shortest(lo) +
                        " to " + shortest(hi) + " dB";
                return r;
            }
            p.lo[i] = std::fmax(p.lo[i], a);
            p.hi[i] = std::fmin(p.hi[i], b);
        }
    }
    r.held = p.keep;
    r.output = g.has_output ? g.output : now;
    p.h = g.headroom;
    if (!std::isfinite(g.peaks)) {
        r.why = "the peaks must be a number";
        return r;
    }
    if (!std::isfinite(r.output) || !std::isfinite(p.h)) {
        r.why = "the output and the headroom must be numbers";
        return r;
    }
    for (int i = 1; i <= p.n; ++i)
        if (!std::isfinite(g.margin_of(i))) {
            r.why = "the margins must be numbers";
            return r;
        }
    // The proposal must keep its headroom both as it stands and as a
    // capture saves it, every value to two decimals: its gains are on the
    // hundredths, and each device's room is the less of the two, for a
    // headroom that shows at least the goal, to within the rounding of
    // its last hundredth, which the proposal's check then settles.
    const double s0w = written(p.s0), h_shown = hundredth(p.h, true);
    const double half = 0.005 + 1e-6; // a headroom this far below the goal may show it
    double off = 0.0;                 // what the kept gains add beyond their written values
    double kept = 0.0, ks = 0;        // the kept gains' sum, and their written values'
    for (int i = 1; i <= p.n; ++i) {
        if (p.keep[i]) off += p.fixed[i] - p.step[i], kept += p.fixed[i], ks += p.step[i];
        p.room[i] =
            std::fmin(p.clip[i] - p.s0 - off, written(p.given_clip[i]) - p.scaled[i] - s0w) -
            h_shown - g.peaks - g.margin_of(i) + half;
    }
    // The free gains, on the hundredths, sum to the hundredth nearest what
    // the output asks of them, so that it is reached within half of one;
    // where two are as near, the second is tried when the first will not do.
    const double want = r.output - p.s0 - kept - p.scaled[p.n];
    const double near = std::round(want * 100.0) / 100.0;
    const double other = std::round((want < near ? near - 0.01 : near + 0.01) * 100.0) / 100.0;
    solve_result first;
    for (double sum : {near, other}) {
        if (sum != near && std::fabs(sum - want) > 0.005 + 1e-9) break;
        p.total = ks + sum;
        propose(p, g, r);
        if (r.ok) break;
        if (sum == near) first = r;
    }
    if (!r.ok) return first;
    // A device free to move is saved with what it moved in: one brought to
    // 0 dB is then not taken for a wire when the proposal is solved again.
    for (int i = 1; i <= p.n; ++i)
        if (device &v = r.proposed.devices[i - 1]; !p.keep[i] && !v.has_range) {
            v.has_range = true;
            v.range_lo = p.fixed[i] < 0 ? -max_gain : 0.0;
            v.range_hi = p.fixed[i] < 0 ? 0.0 : max_gain;
        }
    return r;
}
