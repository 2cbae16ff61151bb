// Round figures for the text charts' scales.
#include "views/round_scale.h"

#include "base/text.h"

#include <algorithm>
#include <cmath>

namespace {

// The step of 1, 2 or 5 times a power of ten at or above x, and the next.
double round_step_at_least(double x) {
    const double mag = std::pow(10.0, std::floor(std::log10(x)));
    for (double k : {1.0, 2.0, 5.0, 10.0})
        if (k * mag >= x * (1 - 1e-12)) return k * mag;
    return 10 * mag;
}
double next_round_step(double s) {
    return round_step_at_least(s * 1.5);
}

bool whole(double x) {
    return std::fabs(x - std::round(x)) < 1e-6;
}

} // namespace

int round_scale::row(double v) const {
    const long r = std::lround((top - v) / per_row);
    return static_cast<int>(std::clamp<long>(r, 0, rows - 1));
}

std::string round_scale::label(int r) const {
    const double v = value(r);
    if (!whole(v / label_step)) return {};
    const int decimals = label_step >= 1 ? 0 : label_step >= 0.1 ? 1 : 2;
    // On a multiple of the step: the figure as it, with no -0.
    const double at = std::round(v / label_step) * label_step;
    return fixed_text(std::fabs(at) < label_step * 1e-6 ? 0.0 : at, decimals);
}

round_scale fit_round_scale(double lo, double hi, int rows, int gap, double min_span,
                            double least) {
    round_scale s;
    s.rows = std::max(rows, 2);
    gap = std::max(gap, 1);
    if (!(lo <= hi)) lo = hi = 0.0;
    if (hi - lo < min_span) {
        const double mid = (lo + hi) / 2;
        lo = std::max(mid - min_span / 2, least), hi = lo + min_span;
    }
    const int steps = s.rows - 1;
    // Whether rows of per from a top on a multiple of it hold lo to hi;
    // the top with the spare rows half above the levels, half below, and
    // none under least where the levels allow.
    auto fit = [&](double per, double &top) {
        top = std::ceil(hi / per - 1e-9) * per;
        if (top - steps * per > lo + per * 1e-9) return false;
        const double spare = std::floor((lo - (top - steps * per)) / per + 1e-9);
        top += std::floor(spare / 2) * per;
        const double floor_at =
            std::min(std::ceil(least / per - 1e-9) * per, std::floor(lo / per + 1e-9) * per);
        if (top - steps * per < floor_at) top = floor_at + steps * per;
        return true;
    };
    // A row is a label's step in k rows, k from gap to twice gap: the
    // finest that holds the levels. From a top on a multiple of the row,
    // every k-th row falls on a multiple of the label's step.
    const double need = (hi - lo) / steps;
    s.per_row = HUGE_VAL;
    for (double l = round_step_at_least(need * gap) / 10; l / (2 * gap) <= s.per_row;
         l = next_round_step(l))
        for (int k = gap; k <= 2 * gap; ++k) {
            double top;
            const double per = l / k;
            if (per < s.per_row && per >= need * (1 - 1e-12) && fit(per, top))
                s.top = top, s.per_row = per, s.label_step = l;
        }
    return s;
}

std::string scale_row(const std::string &label, const std::string &row, int scale_w) {
    const std::size_t room = static_cast<std::size_t>(scale_w - 2);
    std::string line(room - std::min(label.size(), room), ' ');
    line += label + " |" + row;
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

std::string scale_axis(int plot_w, int scale_w) {
    return std::string(static_cast<std::size_t>(scale_w - 1), ' ') + "+" +
           std::string(static_cast<std::size_t>(plot_w), '-') + "\n";
}
