// The text charts' scales in round figures: the sweep's panels and the
// bands of what varies labelled at steps of 1, 2 or 5 times a power of
// ten, each mark on the row its figure gives on that scale, and no S/N
// lost drawn under 0.
#include "views/round_scale.h"
#include "views/spread_chart.h"
#include "views/sweep_chart.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string &s) {
    std::vector<std::string> l;
    std::istringstream in(s);
    for (std::string x; std::getline(in, x);)
        l.push_back(x);
    return l;
}

// Whether x is 1, 2 or 5 times a power of ten.
bool round_step(double x) {
    const double mag = std::pow(10.0, std::floor(std::log10(x) + 1e-9));
    for (double k : {1.0, 2.0, 5.0})
        if (std::fabs(x / mag - k) < 1e-6) return true;
    return false;
}

// A chart's labelled rows: the plot row (from 0) and its figure, read from
// the "   -50 |" in front of the bar, from the line at first on.
struct label {
    int row;
    double v;
    std::string text;
};
std::vector<label> labels_of(const std::vector<std::string> &l, std::size_t first, int rows) {
    std::vector<label> out;
    for (int r = 0; r < rows; ++r) {
        const std::string &s = l[first + static_cast<std::size_t>(r)];
        const std::string head = s.substr(0, s.find(" |"));
        const std::size_t at = head.find_first_not_of(' ');
        if (at != std::string::npos)
            out.push_back({r, std::strtod(head.c_str(), nullptr), head.substr(at)});
    }
    return out;
}

// Every label a multiple of one round step, the labels that step apart,
// and the row a figure v takes on the scale the labels give.
void expect_round(const std::vector<label> &ls) {
    ASSERT_GE(ls.size(), 2u);
    const double step = ls[0].v - ls[1].v;
    EXPECT_TRUE(round_step(step)) << step;
    for (std::size_t i = 0; i < ls.size(); ++i) {
        EXPECT_NEAR(ls[i].v / step, std::round(ls[i].v / step), 1e-9) << ls[i].text;
        if (i) {
            EXPECT_NEAR(ls[i - 1].v - ls[i].v, step, 1e-9);
            EXPECT_EQ((ls[i].row - ls[i - 1].row), (ls[1].row - ls[0].row));
        }
    }
}
double row_for(const std::vector<label> &ls, double v) {
    const double per = (ls[0].v - ls[1].v) / (ls[1].row - ls[0].row);
    return ls[0].row + (ls[0].v - v) / per;
}

// By hand: 10 to 40 in 14 rows wants 2.31 a row; the finest row a round
// step makes in 4 to 8 rows is 2.5 (10 in 4), from 40 at the top, one row
// to spare at the foot: 40, 30, 20, 10 at rows 0, 4, 8 and 12.
TEST(RoundScale, TheSweepsPanelIsLabelledInRoundFiguresByHand) {
    sweep_drawing d;
    d.x = {0.0, 1.0};
    d.panels.push_back({"headroom dB", {{40.0, 10.0}}, {}});
    const std::vector<std::string> l = lines_of(sweep_chart_text(d, 40, 14));
    ASSERT_GT(l.size(), 15u);
    EXPECT_EQ(l[0], "headroom dB");
    EXPECT_EQ(l[1], "     40 |1");
    EXPECT_EQ(l[5], "     30 |");
    EXPECT_EQ(l[9], "     20 |");
    EXPECT_EQ(l[13], "     10 |" + std::string(30, ' ') + "1");
    for (int r : {1, 2, 3, 5, 6, 7, 9, 10, 11, 13})
        EXPECT_EQ(l[static_cast<std::size_t>(r + 1)].substr(0, 9), "        |") << r;
}

// Any span: every label round, evenly spaced, and each mark on the row its
// figure gives on the labels' scale, within half a row.
TEST(RoundScale, EveryMarkSitsWhereTheRoundLabelsPutIt) {
    const std::vector<std::vector<double>> spans = {
        {91.9, 52.3, 6.1, 30.0},    {0.01, 0.03, 0.02, 0.0},      {-140.0, -125.0, 24.0, -60.0},
        {67.34, 67.99, 67.5, 67.8}, {1e-3, 2e-3, 1.5e-3, 1.2e-3}, {-3.0, 5.0, 1.0, 2.0}};
    for (const std::vector<double> &y : spans) {
        SCOPED_TRACE(y[0]);
        sweep_drawing d;
        d.x = {0.0, 1.0, 2.0, 3.0};
        d.panels.push_back({"figure dB", {y}, {}});
        const std::vector<std::string> l = lines_of(sweep_chart_text(d, 60, 14));
        const std::vector<label> ls = labels_of(l, 1, 14);
        expect_round(ls);
        for (std::size_t i = 0; i < y.size(); ++i) {
            const std::size_t x = 9 + static_cast<std::size_t>(
                                          std::lround(static_cast<double>(i) * (60 - 9 - 1) / 3));
            int at = -1;
            for (int r = 0; r < 14; ++r)
                if (l[static_cast<std::size_t>(r + 1)].size() > x &&
                    l[static_cast<std::size_t>(r + 1)][x] == '1')
                    at = r;
            EXPECT_NEAR(at, row_for(ls, y[i]), 0.5 + 1e-9) << y[i];
        }
    }
}

// An S/N lost a hair under 0, as the sums' rounding leaves it, is drawn on
// 0, and the scale goes no lower: no figure under 0 on the axis.
TEST(RoundScale, NoSnLostUnderZero) {
    for (double hair : {0.0, -1e-13, -3e-15}) {
        sweep_drawing d;
        d.x = {0.0, 1.0, 2.0};
        sweep_panel p{"S/N lost dB", {{hair, 0.02, 0.03}}, {}};
        p.least = 0.0;
        d.panels.push_back(p);
        const std::vector<std::string> l = lines_of(sweep_chart_text(d, 40, 14));
        const std::vector<label> ls = labels_of(l, 1, 14);
        ASSERT_FALSE(ls.empty());
        for (const label &k : ls)
            EXPECT_EQ(k.text.find('-'), std::string::npos) << k.text;
        // 0 on the bottom row, and the first mark on it.
        EXPECT_EQ(ls.back().row, 13);
        EXPECT_EQ(ls.back().v, 0.0);
        EXPECT_EQ(l[14].substr(0, 10), "    0.0 |1") << l[14];
    }
}

// By hand: the input's bands from -100 to 0 dBm in 30 rows want 3.45 dB a
// row; the finest round labelling is 20 dB in 5 rows, 4 a row, with the
// 16 dB to spare half above, so the top row is 8 dBm: 0 on row 2, -20 on
// 7, on to -100 on row 27. The signal from -12 to 0 takes rows 2 to 5,
// its middle -4 row 3; the noise -100 to -92 rows 25 to 27, its middle
// -96 row 26.
TEST(RoundScale, TheBandsAreLabelledInRoundFiguresByHand) {
    const std::vector<spread_column> cols = {
        {"in", "input", -12.0, -4.0, 0.0, -100.0, -96.0, -92.0, false, 0.0}};
    const std::vector<std::string> l = lines_of(spread_chart_text("t", cols, 80, 30));
    ASSERT_GT(l.size(), 31u);
    const std::vector<label> ls = labels_of(l, 1, 30);
    ASSERT_EQ(ls.size(), 6u);
    for (std::size_t i = 0; i < ls.size(); ++i) {
        EXPECT_EQ(ls[i].row, 2 + 5 * static_cast<int>(i));
        EXPECT_EQ(ls[i].v, -20.0 * static_cast<double>(i));
    }
    EXPECT_EQ(ls[0].text, "0");
    // The band's four cells, after the gap at the column's left.
    auto cell = [&](int row) {
        const std::string &s = l[static_cast<std::size_t>(row + 1)];
        return s.size() > 10 ? s.substr(10) : std::string();
    };
    EXPECT_EQ(cell(1), "");
    EXPECT_EQ(cell(2), "####");
    EXPECT_EQ(cell(3), "****");
    EXPECT_EQ(cell(4), "####");
    EXPECT_EQ(cell(5), "####");
    EXPECT_EQ(cell(6), "");
    EXPECT_EQ(cell(24), "");
    EXPECT_EQ(cell(25), "::::");
    EXPECT_EQ(cell(26), "~~~~");
    EXPECT_EQ(cell(27), "::::");
    EXPECT_EQ(cell(28), "");
}

} // namespace
