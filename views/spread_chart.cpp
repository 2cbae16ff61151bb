// The bands of what varies on a grid of characters, a column a node.
#include "views/spread_chart.h"

#include "base/wrap.h"
#include "views/round_scale.h"

#include <algorithm>
#include <cmath>

// Draws the bands on a grid of characters and returns the chart as one string. One pass over the
// nodes finds the lowest and highest level, which fix the scale; a second stamps each node's marks
// into the grid, where later marks overwrite earlier ones. The title, the rows with their figures,
// the axis, the node labels and the key are then joined in that order.
std::string spread_chart_text(const std::string &title, const std::vector<spread_column> &nodes,
                              int cols, int rows) {
    rows = std::max(rows, 10);
    constexpr int scale_w = 9; // "  -123.0 |"
    const int n = static_cast<int>(nodes.size());
    // 80 columns and 20 nodes leave 70 / 20, so 3 characters a node.
    const int col_w = std::clamp((cols - scale_w - 1) / std::max(1, n), 2, 6);
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const spread_column &c : nodes) {
        lo = std::min({lo, c.sig_lo, c.noi_lo});
        hi = std::max({hi, c.sig_hi, c.noi_hi});
        if (c.has_clip) lo = std::min(lo, c.clip), hi = std::max(hi, c.clip);
    }
    // With no nodes lo stays above hi, which the fit takes as 0 to 0. Its rows are clamped to this
    // same count, so they index the grid directly.
    const round_scale sc = fit_round_scale(lo, hi, rows, 4);
    auto row_of = [&](double v) { return sc.row(v); };
    const int plot_w = col_w * n;
    std::vector<std::string> grid(static_cast<std::size_t>(rows),
                                  std::string(static_cast<std::size_t>(plot_w), ' '));
    for (int i = 0; i < n; ++i) {
        const spread_column &c = nodes[static_cast<std::size_t>(i)];
        // The band in the middle of the column, its width less a gap.
        const int x0 = i * col_w + (col_w > 2 ? 1 : 0), x1 = (i + 1) * col_w - 1;
        auto band = [&](double a, double b, double mid, char fill, char middle) {
            // Rows count down from the top, so the higher level b comes first; a band within one
            // row still fills it.
            for (int r = row_of(b); r <= row_of(a); ++r)
                for (int x = x0; x < x1; ++x)
                    grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(x)] = fill;
            for (int x = x0; x < x1; ++x)
                grid[static_cast<std::size_t>(row_of(mid))][static_cast<std::size_t>(x)] = middle;
        };
        // Noise goes first, so the signal covers it where they overlap, and the clip level covers
        // both.
        band(c.noi_lo, c.noi_hi, c.noi_mid, ':', '~');
        band(c.sig_lo, c.sig_hi, c.sig_mid, '#', '*');
        if (c.has_clip)
            for (int x = x0; x < x1; ++x)
                grid[static_cast<std::size_t>(row_of(c.clip))][static_cast<std::size_t>(x)] = '=';
    }
    // The title within the chart's width, its later lines set in.
    std::string out;
    const std::vector<std::string> head = wrap_words(title, std::max(cols, 20) - 2);
    for (std::size_t i = 0; i < head.size(); ++i)
        out += (i ? "  " : "") + head[i] + "\n";
    for (int r = 0; r < rows; ++r)
        out += scale_row(sc.label(r), grid[static_cast<std::size_t>(r)], scale_w);
    out += scale_axis(plot_w, scale_w);
    std::string names(static_cast<std::size_t>(scale_w + plot_w), ' ');
    for (int i = 0; i < n; ++i) {
        const std::string &l = nodes[static_cast<std::size_t>(i)].label;
        const std::size_t at = static_cast<std::size_t>(scale_w + i * col_w + (col_w > 2 ? 1 : 0));
        // A label replaces as many blanks as it has characters, so later columns keep their
        // places.
        names.replace(at, std::min(l.size(), static_cast<std::size_t>(col_w)),
                      l.substr(0, static_cast<std::size_t>(col_w)));
    }
    names.erase(names.find_last_not_of(' ') + 1);
    out += names + "\n";
    out += "dBm. # the signal's band, * its middle; : the noise's band, ~ its middle;\n"
           "= the clip level.\n";
    return out;
}
