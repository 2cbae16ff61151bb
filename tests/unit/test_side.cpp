// Where the level diagram goes beside the worksheet, and how its painter
// fills the cells it is given.
#include "scenario.h"

#include "app/model.h"
#include "platform/term_display.h"
#include "views/live.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(Side, BelowWith14MoreRowsElseRightWith40MoreColumns) {
    struct tc {
        int lines, cols;
        side_area want;
    } cases[] = {
        {25, 80, {}},
        {38, 119, {}},
        {39, 80, {side_where::below, 0, 25, 80, 14}},
        {25, 120, {side_where::right, 80, 0, 40, 25}},
        {24, 120, {side_where::right, 80, 0, 40, 24}},
        {23, 200, {side_where::right, 80, 0, 120, 23}},
        {40, 120, {side_where::below, 0, 25, 120, 15}}, // both fit
        {50, 160, {side_where::below, 0, 25, 160, 25}},
        {38, 160, {side_where::right, 80, 0, 80, 38}},
    };
    for (const tc &c : cases) {
        side_area a = side_area_for(c.lines, c.cols);
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.lines));
        EXPECT_EQ(static_cast<int>(a.where), static_cast<int>(c.want.where));
        EXPECT_EQ(a.x, c.want.x);
        EXPECT_EQ(a.y, c.want.y);
        EXPECT_EQ(a.cols, c.want.cols);
        EXPECT_EQ(a.rows, c.want.rows);
    }
}

TEST(Side, PainterKeepsAMarginFromTheWorksheetAndBlankUntilCalculated) {
    std::vector<side_cell> cells(80 * 25);
    run_program({});
    live_update(sheet_results());
    live_paint(cells.data(), 80, 25, side_where::right, true, true);
    for (const side_cell &c : cells)
        EXPECT_EQ(c, (side_cell{U' ', colour_default, 0}));

    run_program(demo_keys());
    live_update(sheet_results());
    live_paint(cells.data(), 80, 25, side_where::right, true, true);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(cells[static_cast<std::size_t>(y * 80 + x)].ch, U' ');
    EXPECT_EQ(cells[2].ch, U'L'); // "Level diagram: ..." from the third column
    live_paint(cells.data(), 80, 25, side_where::below, true, true);
    for (int x = 0; x < 80; ++x)
        EXPECT_EQ(cells[static_cast<std::size_t>(x)].ch, U' ');
    EXPECT_EQ(cells[80].ch, U'L');

    // Colours only where the terminal has them: else bold and reverse.
    int coloured = 0, bold = 0;
    live_paint(cells.data(), 80, 25, side_where::below, false, true);
    for (const side_cell &c : cells) {
        coloured += c.colour != colour_default;
        bold += (c.attrs & sa_bold) != 0;
    }
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(bold, 0);
    EXPECT_EQ(live_style(role_clipped, false).attrs, sa_bold | sa_reverse);
    EXPECT_EQ(live_style(role_limit, false).attrs, sa_bold | sa_reverse);
}

// xterm's RGB of one of its 256 colours: the 6x6x6 cube, then the greys.
std::array<int, 3> side_test_rgb(int i) {
    if (i >= 232) {
        int v = 8 + 10 * (i - 232);
        return {v, v, v};
    }
    static const int level[] = {0, 95, 135, 175, 215, 255};
    i -= 16;
    return {level[i / 36], level[i / 6 % 6], level[i % 6]};
}

// WCAG's relative luminance and contrast ratio.
double side_test_luminance(std::array<int, 3> c) {
    double l[3];
    for (int k = 0; k < 3; ++k) {
        double v = c[static_cast<std::size_t>(k)] / 255.0;
        l[k] = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

double side_test_contrast(std::array<int, 3> a, std::array<int, 3> b) {
    double x = side_test_luminance(a) + 0.05, y = side_test_luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

// Every coloured cell the live view paints, for a clipped chain, one under
// 10 dB and one with noise over its signal, reads at 4.5:1 or more on
// xterm's white and on kitty's black; the figures and words are in the
// terminal's own colour; the limit and clipped tags need no colour.
TEST(Side, EveryColourReadsOnLightAndDarkAndFiguresKeepTheDefault) {
    const std::string chains[] = {
        "",
        "ISD-20\rND-100\r\r1G50\rC24\r\r3G-22\rC16\r\r5G22\rC60\r\r",
        "ISD-20\rND-10\r\r1G10\rC40\r\r",
    };
    for (const std::string &keys : chains) {
        SCOPED_TRACE(keys);
        run_program(keys.empty() ? demo_keys() : typed(keys));
        live_update(sheet_results());
        for (auto [w, h] : {std::pair{160, 25}, {80, 14}, {40, 25}}) {
            std::vector<side_cell> cells(static_cast<std::size_t>(w * h));
            live_paint(cells.data(), w, h, side_where::below, true, true);
            int coloured = 0;
            for (const side_cell &c : cells) {
                if (c.ch == U' ' && !(c.attrs & sa_reverse)) continue;
                if (c.ch >= U'0' && c.ch <= U'9') {
                    EXPECT_EQ(c.colour, colour_default);
                }
                if (c.colour == colour_default) continue;
                ++coloured;
                ASSERT_LE(c.colour, std::size(side_xterm));
                auto rgb = side_test_rgb(side_xterm[c.colour - 1]);
                EXPECT_GE(side_test_contrast(rgb, {255, 255, 255}), 4.5) << int(c.colour);
                EXPECT_GE(side_test_contrast(rgb, {0, 0, 0}), 4.5) << int(c.colour);
            }
            EXPECT_GT(coloured, 0);
        }
    }
    // The three states, each its own colour.
    EXPECT_NE(live_style(role_good, true).colour, live_style(role_tight, true).colour);
    EXPECT_NE(live_style(role_tight, true).colour, live_style(role_clipped, true).colour);
    EXPECT_NE(live_style(role_good, true).colour, live_style(role_clipped, true).colour);
    EXPECT_EQ(live_style(role_value, true).colour, colour_default);
    EXPECT_EQ(live_style(role_limit, true).colour, colour_default);
}

} // namespace
