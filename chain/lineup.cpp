// The line-up worked out: deviations, the first step that is off, the trim.
#include "chain/lineup.h"

#include "base/text.h"

#include <cmath>

namespace {

// Within the tolerance at two decimals: 0.50 is within 0.5, 0.51 is not.
bool within(double db, double tolerance) {
    return std::fabs(db) <= tolerance + 1e-9;
}

} // namespace

lineup line_up(const results &m, const numbered<std::optional<double>> &measured,
               double tolerance) {
    lineup l;
    l.tolerance = tolerance;
    l.node.resize(m.node.size());
    double before = 0.0; // the deviation at the measured node before
    int prev = -1;       // that node; -1 before the first
    for (int n = 0; n <= m.device_count(); ++n) {
        lineup_node &x = l.node[n];
        x.planned = m.node[n].signal;
        if (n >= measured.count() || !measured[n]) continue;
        x.measured = true;
        x.level = *measured[n];
        x.deviation = fixed_value(fixed_value(x.level) - fixed_value(x.planned));
        x.step = fixed_value(x.deviation - before);
        x.within = within(x.deviation, tolerance);
        ++l.measured;
        if (!x.within) ++l.outside, l.all_within = false;
        if (n == 0) {
            l.tone_off = !x.within;
        } else if (!l.off && !within(x.step, tolerance)) {
            l.off = n;
            l.from = std::max(prev, 0);
            l.at = l.from + 1;
            l.trim = -x.step;
        }
        before = x.deviation;
        prev = n;
    }
    // No step off, but the small ones add up past the tolerance: the first
    // device outside takes its whole deviation out, unless the tone itself
    // is off, which no device's trim should make up for.
    if (!l.off && !l.tone_off)
        for (int n = 1; n <= m.device_count(); ++n)
            if (l.node[n].measured && !l.node[n].within) {
                l.off = l.at = n;
                l.from = n - 1;
                l.built_up = true;
                l.trim = -l.node[n].deviation;
                break;
            }
    for (int n = 1; n <= m.device_count() && !l.clips; ++n)
        if (m.node[n].clipped) l.clips = n;
    l.trim_withheld = l.off && l.clips && l.clips <= l.off;
    const bool trimmed = l.off && !l.trim_withheld;
    for (int n = 0; n <= m.device_count(); ++n) {
        lineup_node &x = l.node[n];
        x.trimmed = fixed_value(x.deviation + (trimmed && n >= l.at ? l.trim : 0.0));
        x.trimmed_within = !x.measured || within(x.trimmed, tolerance);
        if (l.off && n >= l.at && !x.trimmed_within) l.trimmed_within = false;
    }
    return l;
}
