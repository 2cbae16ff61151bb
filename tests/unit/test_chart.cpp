// The chart of character cells at the sizes the live view gives it: blank
// until something is calculated, every mark where its level puts it, and
// the colours' roles right.
#include "scenario.h"

#include "app/model.h"
#include "base/text.h"
#include "chain/compute.h"
#include "formats/json.h"
#include "views/chart.h"
#include "views/words.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

struct grid {
    int w, h;
    std::vector<chart_cell> c;
    grid(const results &m, int cols, int rows, bool unicode = true,
         const std::optional<double> &peaks = {})
        : w(cols), h(rows), c(static_cast<std::size_t>(cols * rows)) {
        draw_chart(m, c.data(), w, h, unicode, peaks);
    }
    const chart_cell &at(int x, int y) const { return c[static_cast<std::size_t>(y * w + x)]; }
    bool blank() const {
        return std::all_of(c.begin(), c.end(), [](const chart_cell &k) {
            return k.ch == U' ' && k.role == role_blank;
        });
    }
    std::string dump() const {
        std::string out;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                append_utf8(out, at(x, y).ch);
            out += "\n";
        }
        return out;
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

std::string utf8_text(const std::u32string &s) {
    std::string out;
    for (char32_t c : s)
        append_utf8(out, c);
    return out;
}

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
    for (auto size : {std::pair{80, 14}, {40, 25}, {80, 40}, {160, 25}, {120, 15}, {56, 60}}) {
        // Named, not bound: a lambda below takes them, as every compiler allows.
        const int w = size.first, h = size.second;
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
                                   U"░ dynamic range",
                                   U"LIMIT least headroom",
                                   U"♦ noise-dominant"};
        for (int i = 0; i < 9; ++i)
            EXPECT_NE(all.find(wants[i]), std::u32string::npos) << "text " << i << "\n" << g.dump();
    }
}

TEST(Chart, RolesForTheHeadroomBandsAndTheLabels) {
    // Device 1 clipped, device 3 with 8 dB of headroom, device 5 with 30.
    run_program(typed("ISD-20\rND-100\r\r1G50\rC24\r\r3G-22\rC16\r\r5G22\rC60\r\r"));
    results m = sheet_results();
    ASSERT_TRUE(m.node[1].clipped);
    grid g(m, 160, 40);
    int cw = (160 - 5) / 6;
    int axis = 0;
    while (axis < g.h && g.at(4, axis).ch != U'└')
        ++axis;
    ASSERT_LT(axis, g.h);
    auto roles_in = [&](int n) {
        std::string s;
        for (int y = 0; y < g.h; ++y)
            for (int x = 5 + n * cw; x < 5 + (n + 1) * cw && y < axis; ++x) {
                chart_role r = g.at(x, y).role;
                if (r == role_good) s += 'g';
                if (r == role_tight) s += 't';
                if (r == role_clipped) s += 'c';
            }
        std::sort(s.begin(), s.end());
        s.erase(std::unique(s.begin(), s.end()), s.end());
        return s;
    };
    EXPECT_EQ(roles_in(1), "c"); // the band and the tag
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

// The cells of one node's column in the plot that show ch in role r, as
// (x, y).
std::vector<std::pair<int, int>> chart_cells_of(const grid &g, int n, char32_t ch, chart_role r) {
    std::vector<std::pair<int, int>> v;
    int cw = (g.w - 5) / 6;
    for (int y = 0; y < g.h && g.at(4, y).ch != U'└'; ++y)
        for (int x = 5 + n * cw; x < 5 + (n + 1) * cw; ++x)
            if (g.at(x, y).ch == ch && g.at(x, y).role == r) v.emplace_back(x, y);
    return v;
}

// The scale spans the levels and a row or so each way, at 5, 10, 20 or 25
// dB a row, 10 or finer wherever the rows allow; the bottom rows the plot
// does not need stay blank.
TEST(Chart, TheScaleFitsTheLevels) {
    results m = demo(); // from +40 down to -124 dBm
    struct tc {
        int w, h, per_row;
    } cases[] = {{80, 13, 25}, {160, 25, 10}, {120, 40, 5}, {80, 60, 5}, {40, 25, 20}};
    for (const tc &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        grid g(m, c.w, c.h);
        auto lab = g.labels();
        ASSERT_GE(lab.size(), 2u);
        int per_row =
            (lab.front().second - lab.back().second) / (lab.back().first - lab.front().first);
        EXPECT_EQ(per_row, c.per_row) << g.dump();
        // The plot's first and last rows: the axis's extent.
        int top = -1, bottom = -1;
        for (int y = 0; y < g.h; ++y)
            if (g.at(4, y).ch == U'┤' || g.at(4, y).ch == U'│') {
                if (top < 0) top = y;
                bottom = y;
            }
        double top_dbm = lab.front().second + (lab.front().first - top) * per_row;
        double bottom_dbm = lab.front().second - (bottom - lab.front().first) * per_row;
        EXPECT_GE(top_dbm, 40);
        EXPECT_LE(top_dbm, 40 + 2 * per_row);
        EXPECT_LE(bottom_dbm, -124 + per_row / 2.0);
        EXPECT_GE(bottom_dbm, -124 - 2 * per_row);
        // Under the axis: its unit, then the labels with their numbers.
        EXPECT_EQ(g.row(bottom + 1).substr(0, 5), U"dBm └");
        if (c.w >= 80) {
            EXPECT_NE(g.row(bottom + 2).find(U"1 pre amp"), std::u32string::npos);
        }
    }
}

// A headroom or an overload thinner than a row still shows, as one cell
// of its own glyph on the clip line, its figure beside the clip's; the
// region over clip never takes the headroom's glyph. (Noise over the
// signal, which leaves no headroom band to show, is the next test's.)
TEST(Chart, ThinBandsOverClipAndNoiseOverSignalEachShow) {
    // Device 1: 3 dB of headroom; device 2: 10 dB over clip; device 3: 50
    // dB over clip.
    run_program(typed("ISD-20\rND-60\r\r1G0\rC-17\r\r2G10\rC-20\r\r3G70\rC10\r\r"));
    results m = sheet_results();
    ASSERT_TRUE(m.node[2].clipped && m.node[3].clipped);
    grid g(m, 160, 13); // 20 dB a row or more
    auto lab = g.labels();
    ASSERT_GE(lab.size(), 2u);
    const int per_row =
        (lab.front().second - lab.back().second) / (lab.back().first - lab.front().first);
    ASSERT_GE(per_row, 20) << g.dump();
    auto row_of = [&](double dbm) {
        return lab.front().first +
               static_cast<int>(std::lround((lab.front().second - dbm) / per_row));
    };
    auto tight = chart_cells_of(g, 1, U'▒', role_tight);
    ASSERT_EQ(tight.size(), 1u);
    EXPECT_EQ(tight[0].second, row_of(-17));
    auto over2 = chart_cells_of(g, 2, U'╳', role_clipped);
    ASSERT_EQ(over2.size(), 1u) << g.dump();
    EXPECT_EQ(over2[0].second, row_of(-20));
    std::u32string all;
    for (int y = 0; y < g.h; ++y)
        all += g.row(y) + U"\n";
    EXPECT_NE(all.find(U"HR 3"), std::u32string::npos) << g.dump();
    EXPECT_NE(all.find(U"CLIP +10"), std::u32string::npos) << utf8_text(all);
    // 50 dB over clip: a band of the over-clip glyph, none of headroom's.
    EXPECT_GE(chart_cells_of(g, 3, U'╳', role_clipped).size(), 4u) << g.dump();
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(chart_cells_of(g, n, U'▓', role_good).empty()) << n;
    // The tags over the columns and the legend, on one line at this height.
    // Both clipped devices tagged; no limit short of clip to tag.
    EXPECT_FALSE(chart_cells_of(g, 2, U'C', role_clipped).empty());
    EXPECT_FALSE(chart_cells_of(g, 3, U'C', role_clipped).empty());
    int y = g.h - 1;
    while (y > 0 && g.row(y).find_first_not_of(U' ') == std::u32string::npos)
        --y;
    std::u32string last = g.row(y);
    for (const char32_t *want : {U"━ signal", U"▒ under 10 dB", U"╳ over clip", U"CLIP "})
        EXPECT_NE(last.find(want), std::u32string::npos) << utf8_text(last);
    EXPECT_EQ(last.find(U"LIMIT"), std::u32string::npos);
    // Its marks in the roles of what they name.
    EXPECT_EQ(g.at(static_cast<int>(last.find(U"╳ over")), y).role, role_clipped);
    EXPECT_EQ(g.at(static_cast<int>(last.find(U"CLIP ")), y).role, role_clipped);
    EXPECT_EQ(g.at(static_cast<int>(last.find(U"CLIP ")) + 5, y).role, role_note);
}

// Every clipped device and the limit carry their tag over their column at
// every size, even where the clipped signal is the highest level of all.
TEST(Chart, TheTagsShowAtEverySize) {
    std::vector<std::string> keys = demo_keys();
    for (const std::string &k : typed("1G70\r\r3C14\r\r4G-10\r\r"))
        keys.push_back(k);
    run_program(keys);
    results m = sheet_results();
    ASSERT_TRUE(m.node[5].clipped);
    for (auto [w, h] : {std::pair{160, 24}, {80, 13}, {120, 15}, {40, 25}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        grid g(m, w, h);
        for (int n = 1; n <= 5; ++n) {
            if (!m.node[n].clipped && !m.node[n].at_limit) continue;
            SCOPED_TRACE(n);
            chart_role r = m.node[n].clipped ? role_clipped : role_limit;
            // The word where the column is wide enough, else its mark.
            const char32_t mark =
                w >= 80 ? (m.node[n].clipped ? U'C' : U'L') : (m.node[n].clipped ? U'╳' : U'▼');
            // In narrow columns the column starts a cell in.
            int cw = (w - 5) / 6;
            bool found = false;
            for (int y = 0; y < h && g.at(4, y).ch != U'└'; ++y)
                for (int x = 5 + n * cw; x < 5 + (n + 1) * cw; ++x)
                    found = found || (g.at(x, y).ch == mark && g.at(x, y).role == r &&
                                      (y == 0 || g.at(x, y - 1).role == role_blank ||
                                       g.at(x, y - 1).ch != U'╳'));
            EXPECT_TRUE(found) << g.dump();
        }
    }
}

results of_json(const char *json) {
    chain c;
    std::string why;
    EXPECT_TRUE(json_to_chain(json, c, why)) << why;
    results m;
    compute(c, m);
    return m;
}

// A pad before the preamp: the noise stands over the signal at every node.
constexpr const char *pad_first =
    R"({"input":{"signal":-120,"noise":-105},"devices":[{"gain":-20},)"
    R"({"gain":60,"clip":24,"snr":90}]})";

// The rows of node n's column in a chart of width w, and the row of the
// first cell of its column in role r, -1 where none.
struct column {
    const grid &g;
    int n, nodes;
    int x0() const { return 5 + n * ((g.w - 5) / nodes); }
    int x1() const { return x0() + (g.w - 5) / nodes; }
    int axis() const {
        int y = 0;
        while (y < g.h && g.at(4, y).ch != U'└')
            ++y;
        return y;
    }
    int first(chart_role r, char32_t ch) const {
        for (int y = 0; y < axis(); ++y)
            for (int x = x0(); x < x1(); ++x)
                if (g.at(x, y).role == r && g.at(x, y).ch == ch) return y;
        return -1;
    }
    int count(chart_role r, int from_row = 0, int to_row = 1 << 20) const {
        int k = 0;
        for (int y = std::max(0, from_row); y < std::min(axis(), to_row); ++y)
            for (int x = x0(); x < x1(); ++x)
                k += g.at(x, y).role == r;
        return k;
    }
    // The row where text t stands in the column, -1 where it does not.
    int row_of(const std::string &t) const {
        for (int y = 0; y < axis(); ++y) {
            std::string line;
            for (int x = x0(); x < x1(); ++x)
                append_utf8(line, g.at(x, y).ch);
            std::size_t at = line.find(t);
            if (at != std::string::npos &&
                (at + t.size() == line.size() || line[at + t.size()] == ' '))
                return y;
        }
        return -1;
    }
};

// Noise over the signal, at every node of a pad before the preamp and at
// every size: each such node has the noise-over-signal mark, no headroom
// cell at or under its noise line, no dynamic-range cell, and its figures
// each on its own line's side: the signal's not above the signal line's
// row, the noise's not below the noise line's.
TEST(Chart, NoiseOverTheSignalIsMarkedAtEveryNodeWithNoBandUnderTheNoise) {
    results m = of_json(pad_first);
    for (int n = 0; n <= m.device_count(); ++n)
        ASSERT_GT(m.node[n].noise, m.node[n].signal) << n;
    for (auto [w, h] : {std::pair{80, 40}, {120, 40}, {160, 50}, {80, 25}, {200, 30}, {50, 39}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        grid g(m, w, h);
        for (int n = 0; n <= m.device_count(); ++n) {
            SCOPED_TRACE("node " + std::to_string(n));
            column c{g, n, m.device_count() + 1};
            EXPECT_GT(c.count(role_drowned), 0) << g.dump();
            EXPECT_EQ(c.count(role_range), 0) << g.dump();
            int rn = c.first(role_noise, n == m.dominant ? U'♦' : U'┅');
            int rs = c.first(role_signal, U'━');
            ASSERT_GE(rn, 0);
            ASSERT_GE(rs, 0);
            EXPECT_LE(rn, rs);
            EXPECT_EQ(c.count(role_good, rn) + c.count(role_tight, rn), 0) << g.dump();
            if (w < 80) continue; // no figures beside the bars
            int fs = c.row_of(fixed_text(m.node[n].signal)),
                fn = c.row_of(fixed_text(m.node[n].noise));
            if (fs >= 0) {
                EXPECT_GE(fs, rs) << g.dump();
            }
            if (fn >= 0) {
                EXPECT_LE(fn, rn) << g.dump();
            }
            EXPECT_TRUE(fs >= 0 || fn >= 0) << g.dump();
        }
    }
    // The legend names the mark, in the mark's role.
    grid g(m, 80, 40);
    for (int y = 0; y < g.h; ++y)
        if (std::size_t at = g.row(y).find(U"! noise over signal"); at != std::u32string::npos) {
            EXPECT_EQ(g.at(static_cast<int>(at), y).role, role_drowned);
        }
    EXPECT_NE(chart_text(m, chart_width, true).find("! noise over signal"), std::string::npos);
}

// With peaks: the limit's tag stays at the least (peak) headroom even
// where its peaks clip; a device whose peaks pass its clip and that is not
// the limit takes the clipped tag; every peak-clipping device's tick is the
// over-clip peak mark, and the notes name them "(its peaks)" with the peak
// headroom. At 20 dB, the peaks at the amplifiers' clip level, the tick
// still shows on the clip bar's row.
TEST(Chart, PeaksThatClipAreTaggedAndNamed) {
    results m = demo(); // headroom 20 at 1, 3 and 5; 66 at 2, 68 at 4
    struct tc {
        double peaks;
        const char *tags; // per device: L the limit's tag, C the clipped's, - none
        const char *over; // per device: 1 where the tick is the over-clip mark
        const char *note;
    } cases[] = {
        {20, "L-L-L", "00000", "with 20.00 dB headroom, 0.00 dB for peaks 20.00 dB above"},
        {25, "L-L-L", "10101",
         "clipped: 1 pre amp (its peaks), 3 mix amp (its peaks), 5 out amp (its peaks)"},
        {67, "LCL-L", "11101", "2 -attn1- (its peaks), 3 mix amp (its peaks), 5 out amp"},
        {70, "LCLCL", "11111", "4 -attn2- (its peaks), 5 out amp (its peaks); the chain"},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.peaks);
        for (auto [w, h] : {std::pair{160, 40}, {80, 30}, {120, 25}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            grid g(m, w, h, true, c.peaks);
            std::u32string all;
            for (int y = 0; y < h; ++y) {
                std::u32string r = g.row(y);
                r.erase(r.find_last_not_of(U' ') + 1);
                all += r + U' ';
            }
            for (int n = 1; n <= 5; ++n) {
                SCOPED_TRACE("device " + std::to_string(n));
                column col{g, n, 6};
                const char t = c.tags[n - 1];
                EXPECT_EQ(col.first(role_limit, U'L') >= 0, t == 'L') << g.dump();
                EXPECT_EQ(col.first(role_clipped, U'C') >= 0, t == 'C') << g.dump();
                const bool over = c.over[n - 1] == '1';
                EXPECT_EQ(col.first(role_clipped, U'▲') >= 0, over) << g.dump();
                EXPECT_EQ(col.first(role_signal, U'┈') >= 0, !over) << g.dump();
            }
            std::string text;
            for (char32_t ch : all)
                append_utf8(text, ch);
            // The notes wrap: their lines joined by a blank, as all is.
            EXPECT_NE(text.find(c.note), std::string::npos) << text;
        }
    }
    // The legend names the over-clip peak mark only where there is one.
    EXPECT_NE(chart_text(m, 80, true, 25.0).find("▲ peaks over clip"), std::string::npos);
    EXPECT_EQ(chart_text(m, 80, true, 20.0).find("peaks over clip"), std::string::npos);
}

// Beside the bars, one figure a row, the one of the mark it stands beside:
// every figure on a row where its column has the mark of the level it
// gives, the figures of a column in the levels' order down the rows, and a
// blank after each before the next column. For chains with levels that
// share rows, at the sizes the live view gives.
TEST(Chart, EachFigureBesideItsOwnMarkInOrder) {
    std::vector<std::string> clipped_pre = demo_keys();
    for (const std::string &k : typed("1G85\r\r"))
        clipped_pre.push_back(k);
    struct chain_case {
        const char *what;
        results m;
    } chains[] = {
        {"demo", demo()},
        {"pre amp at 29 dBm",
         [&] {
             run_program(clipped_pre);
             return sheet_results();
         }()},
        {"pad first", of_json(pad_first)},
        {"thin bands",
         [] {
             run_program(typed("ISD-20\rND-60\r\r1G0\rC-17\r\r2G10\rC-20\r\r3G70\rC10\r\r"));
             return sheet_results();
         }()},
    };
    ASSERT_NEAR(chains[1].m.node[1].signal, 29, 1e-9);
    int figures = 0;
    for (const chain_case &c : chains) {
        SCOPED_TRACE(c.what);
        const results &m = c.m;
        for (auto [w, h] :
             {std::pair{80, 39}, {120, 40}, {160, 50}, {130, 25}, {200, 30}, {80, 14}, {100, 20}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            grid g(m, w, h);
            const int nodes = m.device_count() + 1, cw = (w - 5) / nodes;
            for (int n = 0; n < nodes; ++n) {
                SCOPED_TRACE("node " + std::to_string(n));
                column col{g, n, nodes};
                const node_result &d = m.node[n];
                double above = HUGE_VAL;
                for (int y = 0; y < col.axis(); ++y) {
                    // The runs of figure cells on this row of the column.
                    for (int x = col.x0(); x < col.x1(); ++x) {
                        if (g.at(x, y).role != role_value || g.at(x, y - 0).ch == U' ') continue;
                        if (x > col.x0() && g.at(x - 1, y).role == role_value &&
                            g.at(x - 1, y).ch != U' ')
                            continue;
                        std::string t;
                        int e = x;
                        while (e < g.w && g.at(e, y).role == role_value && g.at(e, y).ch != U' ')
                            append_utf8(t, g.at(e++, y).ch);
                        SCOPED_TRACE(t + "\n" + g.dump());
                        // Within its column, a blank after it.
                        EXPECT_LE(e, (n + 1) * cw + 5);
                        if (e < g.w) {
                            EXPECT_EQ(g.at(e, y).ch, U' ');
                        }
                        auto row_has = [&](char32_t mark) {
                            for (int k = col.x0(); k < col.x1(); ++k)
                                if (g.at(k, y).ch == mark) return true;
                            return false;
                        };
                        if (t.find('.') == std::string::npos) {
                            // HR 3, CLIP +10: on the clip's row.
                            EXPECT_TRUE(row_has(U'▬'));
                            continue;
                        }
                        ++figures;
                        const double v = std::stod(t);
                        const bool mine =
                            (d.has_signal && t == fixed_text(d.signal) && row_has(U'━')) ||
                            (d.has_noise && t == fixed_text(d.noise) &&
                             row_has(n == m.dominant ? U'♦' : U'┅')) ||
                            (n > 0 && t == fixed_text(d.clip) && row_has(U'▬'));
                        EXPECT_TRUE(mine);
                        EXPECT_LE(v, above);
                        above = v;
                    }
                }
            }
        }
    }
    EXPECT_GT(figures, 100);
}

// No input signal entered: a device that would clip at a 0 dBm input is
// not known to clip, so nothing in the chart takes the clipped role, and
// the note says the limit is not known; with the signal entered, it does.
TEST(Chart, NoSignalNothingClipped) {
    const std::string devices = R"("devices":[{"gain":30,"clip":10},{"gain":0,"clip":40}]})";
    results without = of_json((R"({"input":{"noise":-100},)" + devices).c_str());
    results with = of_json((R"({"input":{"signal":0,"noise":-100},)" + devices).c_str());
    ASSERT_TRUE(with.node[1].clipped);
    for (auto size : {std::pair{80, 30}, {160, 40}, {40, 25}}) {
        // Named, not bound: the lambda below takes them.
        const int w = size.first, h = size.second;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        auto clipped_cells = [&](const results &m) {
            grid g(m, w, h);
            return std::count_if(g.c.begin(), g.c.end(),
                                 [](const chart_cell &k) { return k.role == role_clipped; });
        };
        EXPECT_EQ(clipped_cells(without), 0);
        EXPECT_GT(clipped_cells(with), 0);
    }
    EXPECT_NE(chart_text(without, 80, true).find("Limit: not known, no input signal entered"),
              std::string::npos);
}

TEST(Chart, AsciiOutsideUtf8) {
    results m = demo();
    grid g(m, 80, 30, false);
    for (const chart_cell &k : g.c)
        EXPECT_LT(k.ch, 128u);
}

} // namespace

namespace {

// A chain of two domains on the one scale: its ADC's level, -8 dBFS under
// a full scale of +18 dBu, on the row of device 1's 10 dBu before it; its
// figures in dBFS; and a note that says how the part stands on the axis.
TEST(Chart, EachDomainLinedUpOnTheScaleWithItsFiguresInItsOwnUnit) {
    chain c;
    std::string why;
    ASSERT_TRUE(json_to_chain(R"({"input": {"signal": 0, "noise": -100}, "devices": [
        {"label": "pre", "gain": 10, "clip": 24, "snr": 110},
        {"label": "ADC", "kind": "adc", "full_scale": 18, "bits": 24},
        {"label": "fader", "kind": "digital", "gain": -6},
        {"label": "DAC", "kind": "dac", "full_scale": 18}]})",
                              c, why))
        << why;
    const results m = compute(c);
    diagram_look look;
    look.unit = "dBu";
    const int w = 80, h = 40;
    std::vector<chart_cell> cells(static_cast<std::size_t>(w * h));
    draw_chart(m, cells.data(), w, h, true, {}, look);
    auto at = [&](int x, int y) { return cells[static_cast<std::size_t>(y * w + x)]; };
    // Each column's signal mark: the row where its first cell holds it.
    const int cw = (w - 5) / m.node.count();
    auto signal_row = [&](int n) {
        for (int y = 0; y < h; ++y)
            if (at(5 + n * cw, y).role == role_signal) return y;
        return -1;
    };
    EXPECT_NE(signal_row(1), -1);
    EXPECT_EQ(signal_row(2), signal_row(1));
    // The fader 6 dB down, the DAC's 4 dBu on the fader's row.
    EXPECT_GT(signal_row(3), signal_row(2));
    EXPECT_EQ(signal_row(4), signal_row(3));
    const std::string text = chart_text(m, w, true, {}, look);
    for (const char *s : {"-8.00", "-14.00", "10.00", "4.00"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    std::string flat = text;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    EXPECT_NE(flat.find("Scales: the axis in dBu; dBFS at 2 ADC to 3 fader: the axis less 18.00 "
                        "(-18 dBFS = 0 dBu)."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("dBu └"), std::string::npos);
}

} // namespace
