// The chart of character cells at the sizes the live view gives it: blank
// until something is calculated, every mark where its level puts it, and
// the colours' roles right.
#include "scenario.h"

#include "app/model.h"
#include "chain/compute.h"
#include "views/chart.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct grid {
    int w, h;
    std::vector<chart_cell> c;
    grid(const results &m, int cols, int rows, bool unicode = true)
        : w(cols), h(rows), c(static_cast<std::size_t>(cols * rows)) {
        draw_chart(m, c.data(), w, h, unicode);
    }
    const chart_cell &at(int x, int y) const { return c[static_cast<std::size_t>(y * w + x)]; }
    bool blank() const {
        return std::all_of(c.begin(), c.end(), [](const chart_cell &k) {
            return k.ch == U' ' && k.role == role_blank;
        });
    }
    std::u32string row(int y) const {
        std::u32string s;
        for (int x = 0; x < w; ++x)
            s += at(x, y).ch;
        return s;
    }
    // The dBm of each row that the scale labels.
    std::vector<std::pair<int, int>> labels() const {
        std::vector<std::pair<int, int>> v;
        for (int y = 0; y < h; ++y) {
            if (at(4, y).ch != U'┤') continue; // a tick of the scale
            std::string s;
            for (int x = 0; x < 4; ++x)
                if (at(x, y).role == role_scale && at(x, y).ch != U' ')
                    s += static_cast<char>(at(x, y).ch);
            if (!s.empty()) v.emplace_back(y, std::stoi(s));
        }
        return v;
    }
};

results demo() {
    run_program(demo_keys());
    return sheet_results();
}

TEST(Chart, BlankBeforeTheFirstCalculationAndWhereItCannotFit) {
    run_program({});
    EXPECT_TRUE(grid(sheet_results(), 80, 20).blank());
    results m = demo();
    EXPECT_TRUE(grid(m, 35, 25).blank());
    EXPECT_TRUE(grid(m, 80, 9).blank());
    EXPECT_FALSE(grid(m, 36, 10).blank());
}

// At every size the live view can give it, each node's signal, noise and
// clip marks stand on the rows the scale gives their levels, within half a
// row, and the chart stays inside its grid.
TEST(Chart, MarksStandAtTheirLevelsAtEverySize) {
    results m = demo();
    const double signal[] = {-56, 4, -26, 4, -28, 4}, clip[] = {0, 24, 40, 24, 40, 24};
    for (auto [w, h] : {std::pair{80, 14}, {40, 25}, {80, 40}, {160, 25}, {120, 15}, {56, 60}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        grid g(m, w, h);
        auto lab = g.labels();
        ASSERT_GE(lab.size(), 2u);
        // Rows per dB from the first and last labels; labels a multiple of 10.
        double per_row =
            double(lab.front().second - lab.back().second) / (lab.back().first - lab.front().first);
        for (auto [y, v] : lab)
            EXPECT_EQ(v % 10, 0);
        auto row_of = [&](double dbm) {
            return lab.front().first + (lab.front().second - dbm) / per_row;
        };
        for (int n = 0; n <= 5; ++n) {
            SCOPED_TRACE("node " + std::to_string(n));
            auto find = [&](chart_role r) {
                for (int y = 0; y < h; ++y)
                    for (int x = 5; x < w; ++x)
                        if (g.at(x, y).role == r && g.at(x, y).ch != U' ' &&
                            (x - 5) / ((w - 5) / 6) == n &&
                            !(g.at(x, y).ch >= U'0' && g.at(x, y).ch <= U'9') &&
                            g.at(x, y).ch != U'.' && g.at(x, y).ch != U'-')
                            return y;
                return -1;
            };
            int ys = find(role_signal);
            ASSERT_GE(ys, 0);
            EXPECT_LE(std::fabs(ys - row_of(signal[n])), 0.5 + 1e-9);
            if (n == 0) continue;
            int yc = find(role_clip);
            ASSERT_GE(yc, 0);
            EXPECT_LE(std::fabs(yc - row_of(clip[n])), 0.5 + 1e-9);
        }
    }
}

// Where the right-hand view is narrow, the title and the legend wrap as the
// notes do: the chain ID and every legend item whole, none cut at the edge.
TEST(Chart, TitleAndLegendWrapWhereTheViewIsNarrow) {
    results m = demo();
    for (auto [w, h] : {std::pair{45, 30}, {40, 40}, {80, 30}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        grid g(m, w, h);
        std::u32string all;
        for (int y = 0; y < h; ++y) {
            std::u32string r = g.row(y);
            r.erase(r.find_last_not_of(U' ') + 1);
            all += r + U' ';
        }
        const char32_t *wants[] = {U"Demo of a typical",
                                   U"input-to-output of a brdcst console",
                                   U"━ signal",
                                   U"┅ noise",
                                   U"▬ clip",
                                   U"▓ headroom",
                                   U"░ dyn range",
                                   U"▼ limit",
                                   U"♦ noise-dominant"};
        for (int i = 0; i < 9; ++i)
            EXPECT_NE(all.find(wants[i]), std::u32string::npos) << "text " << i;
    }
}

TEST(Chart, RolesForTheHeadroomBandsAndTheLabels) {
    // Device 1 clipped, device 3 with 8 dB of headroom, device 5 with 30.
    run_program(typed("ISD-20\rND-100\r\r1G50\rC24\r\r3G-22\rC16\r\r5G22\rC60\r\r"));
    results m = sheet_results();
    ASSERT_TRUE(m.node[1].clipped);
    grid g(m, 160, 40);
    int cw = (160 - 5) / 6;
    auto roles_in = [&](int n) {
        std::string s;
        for (int y = 0; y < g.h; ++y)
            for (int x = 5 + n * cw; x < 5 + (n + 1) * cw; ++x) {
                chart_role r = g.at(x, y).role;
                if (r == role_good) s += 'g';
                if (r == role_tight) s += 't';
                if (r == role_clipped) s += 'c';
            }
        std::sort(s.begin(), s.end());
        s.erase(std::unique(s.begin(), s.end()), s.end());
        return s;
    };
    EXPECT_EQ(roles_in(1), "c"); // the band and the label
    EXPECT_EQ(roles_in(3), "t");
    EXPECT_EQ(roles_in(5), "g");
    // The notes under the chart name the limit and the noise-dominant source.
    std::u32string all;
    for (int y = 0; y < g.h; ++y)
        all += g.row(y) + U"\n";
    EXPECT_NE(all.find(U"Limit: 1 --wire- with -6.00 dB headroom; clipped: 1 --wire-"),
              std::u32string::npos);
    EXPECT_NE(all.find(U"Noise-dominant: "), std::u32string::npos);
}

TEST(Chart, AsciiOutsideUtf8) {
    results m = demo();
    grid g(m, 80, 30, false);
    for (const chart_cell &k : g.c)
        EXPECT_LT(k.ch, 128u);
}

} // namespace
