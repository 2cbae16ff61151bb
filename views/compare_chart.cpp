// Two chains' levels drawn as text, A's marks left of B's in each column.
#include "views/compare_chart.h"

#include "base/text.h"
#include "base/wrap.h"
#include "views/round_scale.h"

#include <algorithm>
#include <cmath>

namespace {

// The marks, A's and B's, none alike.
struct side_marks {
    char signal, noise, clip;
};
constexpr side_marks a_marks{'*', '~', '='}, b_marks{'o', '.', '#'};

} // namespace

std::string compare_chart_text(const compare_drawing &d, int cols, int rows) {
    rows = std::max(rows, 10);
    constexpr int scale_w = 9; // "  -123.0 |"
    const int n = static_cast<int>(d.nodes.size());
    // A blank and a mark of each chain at the least, as the one chain's
    // chart has, so that 20 devices fit 80 columns too.
    const int col_w = std::clamp((cols - scale_w - 1) / std::max(1, n), 3, 12);
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    auto span = [&](const compare_side &s) {
        if (s.has_signal) lo = std::min(lo, s.signal), hi = std::max(hi, s.signal);
        if (s.has_noise) lo = std::min(lo, s.noise), hi = std::max(hi, s.noise);
        if (s.has_clip) lo = std::min(lo, s.clip), hi = std::max(hi, s.clip);
    };
    for (const compare_column &c : d.nodes)
        span(c.a), span(c.b);
    if (!(lo <= hi)) lo = hi = 0.0;
    // Round dB a row, the finest that holds the levels in rows, the top
    // and the bottom on a multiple of it.
    double per = 5;
    for (double p : {2.5, 5.0, 10.0, 20.0, 25.0, 50.0, 100.0, 1000.0}) {
        per = p;
        if ((std::ceil(hi / p) - std::floor(lo / p)) + 1 <= rows) break;
    }
    const double top = std::ceil(hi / per) * per, bottom = std::floor(lo / per) * per;
    rows = std::max(2, static_cast<int>(std::lround((top - bottom) / per)) + 1);
    auto row_of = [&](double v) {
        return std::clamp(static_cast<int>(std::lround((top - v) / per)), 0, rows - 1);
    };
    const int plot_w = col_w * n;
    std::vector<std::string> grid(static_cast<std::size_t>(rows),
                                  std::string(static_cast<std::size_t>(plot_w), ' '));
    // A's half of the column, then B's, a blank before the next column.
    const int half = (col_w - 1) / 2;
    for (int i = 0; i < n; ++i) {
        const compare_column &c = d.nodes[static_cast<std::size_t>(i)];
        auto draw = [&](const compare_side &s, const side_marks &k, int x0) {
            if (!s.has) return;
            auto put = [&](double v, char ch) {
                for (int x = x0; x < x0 + half; ++x)
                    grid[static_cast<std::size_t>(row_of(v))][static_cast<std::size_t>(x)] = ch;
            };
            // The clip first, the signal and the noise over it.
            if (s.has_clip) put(s.clip, k.clip);
            if (s.has_noise) put(s.noise, k.noise);
            if (s.has_signal) put(s.signal, k.signal);
        };
        draw(c.a, a_marks, i * col_w);
        draw(c.b, b_marks, i * col_w + half);
    }
    std::string out =
        "Level diagram: B over A" + (d.heading.empty() ? "" : ", " + d.heading) + "\n";
    for (int r = 0; r < rows; ++r) {
        std::string label;
        // A figure every other row, on a multiple of twice the row's dB.
        const double v = top - r * per;
        if (std::fabs(std::remainder(v, 2 * per)) < 1e-9) label = fixed_text(v, per < 5 ? 1 : 0);
        out += scale_row(label, grid[static_cast<std::size_t>(r)], scale_w);
    }
    out += scale_axis(plot_w, scale_w);
    // Under each column its name, then B - A of the signal and of the
    // headroom where both chains have them and the column holds them. A
    // text wider than its column puts the row on two lines, the even
    // columns' texts on the first and the odd ones' on the second, each
    // then as wide as two columns.
    auto under = [&](const std::string &head, auto text_of) {
        std::vector<std::string> texts;
        bool narrow = false;
        for (int i = 0; i < n; ++i) {
            texts.push_back(text_of(d.nodes[static_cast<std::size_t>(i)]));
            narrow = narrow || static_cast<int>(texts.back().size()) > col_w - 1;
        }
        std::string out_lines;
        for (int share = 0; share < (narrow ? 2 : 1); ++share) {
            std::string line = share ? std::string() : head;
            line.resize(static_cast<std::size_t>(scale_w), ' ');
            line.append(static_cast<std::size_t>(plot_w + col_w), ' ');
            const int room = narrow ? 2 * col_w - 1 : col_w - 1;
            for (int i = narrow ? share : 0; i < n; i += narrow ? 2 : 1) {
                const std::string &t = texts[static_cast<std::size_t>(i)];
                if (static_cast<int>(t.size()) > room) continue;
                line.replace(static_cast<std::size_t>(scale_w + i * col_w), t.size(), t);
            }
            line.erase(line.find_last_not_of(' ') + 1);
            if (share == 0 || line.find_first_not_of(' ') != std::string::npos)
                out_lines += line + "\n";
        }
        return out_lines;
    };
    out += under("", [](const compare_column &c) { return c.label; });
    out += under("sig B-A", [](const compare_column &c) {
        return c.a.has_signal && c.b.has_signal ? signed_text(c.b.signal - c.a.signal, 1)
                                                : std::string();
    });
    out += under("HR B-A", [](const compare_column &c) {
        return c.a.has_signal && c.b.has_signal && c.a.has_clip && c.b.has_clip
                   ? signed_text(c.b.headroom - c.a.headroom, 1)
                   : std::string();
    });
    const std::string key = "dBm. A " + d.a_name + ": * signal, ~ noise, = clip, left in each " +
                            "column; B " + d.b_name +
                            ": o signal, . noise, # clip, right; +N a device added in B, -N one " +
                            "removed, 2>3 A's device 2 as B's 3.";
    for (const std::string &l : wrap_words(key, cols))
        out += l + "\n";
    return out;
}
