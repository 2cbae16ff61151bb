// The sweep's text chart: a panel for each figure, the devices' marks
// placed on a grid of characters.
#include "views/sweep_chart.h"

#include "base/text.h"
#include "views/round_scale.h"

#include <algorithm>
#include <cmath>

char sweep_mark(int n) {
    static const char marks[] = "123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return n >= 1 && n <= static_cast<int>(sizeof marks - 1) ? marks[n - 1] : '*';
}

namespace {

// The span a panel shows: its figures and thresholds, the figures no lower
// than the least they can be.
void span_of(const sweep_panel &p, double &lo, double &hi) {
    lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const auto &s : p.y)
        for (double v : s)
            if (std::isfinite(v)) lo = std::min(lo, std::max(v, p.least)), hi = std::max(hi, v);
    for (const auto &[name, v] : p.lines)
        lo = std::min(lo, v), hi = std::max(hi, v);
    if (!(lo <= hi)) lo = hi = 0.0;
}

} // namespace

std::string sweep_chart_text(const sweep_drawing &d, int cols, int rows) {
    cols = std::max(cols, 40), rows = std::max(rows, 6);
    constexpr int scale_w = 9; // the y scale's numbers and the axis
    std::string out;
    const int steps = static_cast<int>(d.x.size());
    // Room at the right for the names of the thresholds.
    std::size_t name_w = 0;
    for (const sweep_panel &p : d.panels)
        for (const auto &[name, v] : p.lines)
            name_w = std::max(name_w, name.size() + 1);
    const int plot_w = std::max(10, cols - scale_w - static_cast<int>(name_w));
    auto column_of = [&](int i) {
        return steps <= 1 ? plot_w / 2
                          : static_cast<int>(
                                std::lround(static_cast<double>(i) * (plot_w - 1) / (steps - 1)));
    };
    for (const sweep_panel &p : d.panels) {
        double lo, hi;
        span_of(p, lo, hi);
        const round_scale sc = fit_round_scale(lo, hi, rows, 4, 1.0, std::min(p.least, lo));
        auto row_of = [&](double v) { return sc.row(v); };
        std::vector<std::string> grid(static_cast<std::size_t>(rows),
                                      std::string(static_cast<std::size_t>(plot_w), ' '));
        std::vector<std::string> right(static_cast<std::size_t>(rows));
        for (const auto &[name, v] : p.lines) {
            const int r = row_of(v);
            grid[static_cast<std::size_t>(r)].assign(static_cast<std::size_t>(plot_w), '-');
            right[static_cast<std::size_t>(r)] = " " + name;
        }
        // The last device first, so that the first one's mark stays on top.
        for (int dev = static_cast<int>(p.y.size()); dev >= 1; --dev)
            for (int i = 0; i < steps; ++i) {
                const double v =
                    p.y[static_cast<std::size_t>(dev - 1)][static_cast<std::size_t>(i)];
                if (!std::isfinite(v)) continue;
                grid[static_cast<std::size_t>(row_of(v))][static_cast<std::size_t>(column_of(i))] =
                    sweep_mark(dev);
            }
        out += p.title + "\n";
        for (int r = 0; r < rows; ++r) {
            // The scale's round figures.
            out += scale_row(sc.label(r),
                             grid[static_cast<std::size_t>(r)] + right[static_cast<std::size_t>(r)],
                             scale_w);
        }
        out += scale_axis(plot_w, scale_w);
        // The swept value at both ends, and its name between.
        if (steps > 0) {
            std::string a = fixed_text(d.x.front(), 2), b = fixed_text(d.x.back(), 2);
            std::string axis(static_cast<std::size_t>(scale_w + plot_w), ' ');
            const auto left = static_cast<std::size_t>(scale_w),
                       centre = static_cast<std::size_t>(scale_w + plot_w / 2);
            axis.replace(left, a.size(), a);
            const std::size_t mid = centre - std::min(d.x_name.size() / 2, centre);
            if (mid > left + a.size() && mid + d.x_name.size() + 1 < axis.size() - b.size())
                axis.replace(mid, d.x_name.size(), d.x_name);
            if (axis.size() >= b.size()) axis.replace(axis.size() - b.size(), b.size(), b);
            axis.erase(axis.find_last_not_of(' ') + 1);
            out += axis + "\n";
        }
        out += "\n";
    }
    // The key: each device's mark.
    const int n_dev = d.panels.empty() ? 0 : static_cast<int>(d.panels[0].y.size());
    std::string key = "Marks: the device's number";
    if (n_dev > 9) key += " (10 on: a to z, then A to Z)";
    out += key + ", the lowest where they fall on one another;\na threshold of --check as a "
                 "row of -.\n";
    return out;
}
