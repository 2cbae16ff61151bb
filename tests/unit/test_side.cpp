// Where the level diagram goes beside the worksheet, and how its painter
// fills the cells it is given.
#include "scenario.h"

#include "app/live.h"
#include "app/model.h"
#include "platform/term_display.h"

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

// In colour, every cell drawn with a thin, dotted or shaded glyph in a
// colour is bold or reversed, so that its strokes carry the colour's
// contrast; the solid ones (the headroom's ▓) need not be.
// Every cell of the side view painted below the worksheet, in colour and
// UTF-8, at 160x25 and 80x14, for a chain that clips with a device under
// 10 dB, one whose noise passes its signal, and the demonstration chain.
template <class each> void each_side_cell(each &&f) {
    for (const std::string &keys :
         {std::string("ISD-20\rND-100\r\r1G50\rC24\r\r3G-22\rC16\r\r5G22\rC60\r\r"),
          std::string("ISD-20\rND-10\r\r1G10\rC40\r\r"), std::string()}) {
        run_program(keys.empty() ? demo_keys() : typed(keys));
        live_update(sheet_results());
        for (auto [w, h] : {std::pair{160, 25}, {80, 14}}) {
            std::vector<side_cell> cells(static_cast<std::size_t>(w * h));
            live_paint(cells.data(), w, h, side_where::below, true, true);
            for (const side_cell &c : cells)
                f(c);
        }
    }
}

TEST(Side, ThinGlyphsInColourAreBoldOrReversed) {
    const std::u32string thin = U"┅░▒╳!┈▲♦";
    int seen = 0;
    each_side_cell([&](const side_cell &c) {
        if (c.colour == colour_default || thin.find(c.ch) == std::u32string::npos) return;
        ++seen;
        EXPECT_NE(c.attrs & (sa_bold | sa_reverse), 0) << int(c.ch) << " " << int(c.colour);
    });
    EXPECT_GT(seen, 50);
}

// sRGB 0-255 as CIE L*a*b*, as a protanope or a deuteranope sees it where
// a matrix is given (Machado, Oliveira and Fernandes 2009, full severity).
std::array<double, 3> side_test_lab(std::array<int, 3> c, const double (*m)[3]) {
    double l[3], v[3];
    for (int k = 0; k < 3; ++k) {
        double x = c[static_cast<std::size_t>(k)] / 255.0;
        l[k] = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    }
    for (int k = 0; k < 3; ++k)
        v[k] = m ? std::clamp(m[k][0] * l[0] + m[k][1] * l[1] + m[k][2] * l[2], 0.0, 1.0) : l[k];
    const double x = (0.4124 * v[0] + 0.3576 * v[1] + 0.1805 * v[2]) / 0.95047,
                 y = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2],
                 z = (0.0193 * v[0] + 0.1192 * v[1] + 0.9505 * v[2]) / 1.08883;
    auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// Each state the live view paints, for chains that show them all, as it
// looks on xterm's white and kitty's black (a reversed cell the colour
// behind the terminal's background as the glyph): every two states differ
// by ΔE 20 or more as a protanope and a deuteranope see them, or by their
// glyphs, which the test finds apart in the cells themselves; and no two
// share the same look (colour and attributes) outright.
TEST(Side, EveryTwoStatesDifferByColourBlindEyesOrByGlyph) {
    constexpr double protan[3][3] = {{0.152286, 1.052583, -0.204868},
                                     {0.114503, 0.786281, 0.099216},
                                     {-0.003882, -0.048116, 1.051998}},
                     deutan[3][3] = {{0.367322, 0.860646, -0.227968},
                                     {0.280085, 0.672501, 0.047413},
                                     {-0.011820, 0.042940, 0.968881}};
    const chart_role states[] = {role_noise, role_good,  role_tight,  role_clipped,
                                 role_range, role_limit, role_drowned};
    // The glyphs each state's cells show, over the chains.
    std::vector<std::vector<char32_t>> glyphs(std::size(states));
    for (const std::string &keys :
         {std::string("ISD-20\rND-100\r\r1G50\rC24\r\r3G-22\rC16\r\r5G22\rC60\r\r"),
          std::string("ISD-20\rND-10\r\r1G10\rC40\r\r")}) {
        run_program(typed(keys));
        live_update(sheet_results());
        std::vector<side_cell> cells(160 * 25);
        live_paint(cells.data(), 160, 25, side_where::below, true, true);
        for (const side_cell &c : cells)
            for (std::size_t k = 0; k < std::size(states); ++k) {
                side_cell s = live_style(states[k], true);
                if (c.colour == s.colour && c.attrs == s.attrs && c.ch != U' ')
                    glyphs[k].push_back(c.ch);
            }
    }
    for (std::size_t k = 0; k < std::size(states); ++k)
        EXPECT_FALSE(glyphs[k].empty()) << "state " << int(states[k]);
    // Each terminal with the colours its answer gives, and without one.
    struct terminal {
        const char *name;
        std::array<int, 3> fg, bg;
        const short *palette;
    } terminals[] = {{"xterm", {0, 0, 0}, {255, 255, 255}, side_palette(0xFFFFFF)},
                     {"kitty", {221, 221, 221}, {0, 0, 0}, side_palette(0x000000)},
                     {"xterm unanswered", {0, 0, 0}, {255, 255, 255}, side_xterm},
                     {"kitty unanswered", {221, 221, 221}, {0, 0, 0}, side_xterm}};
    for (const terminal &t : terminals) {
        SCOPED_TRACE(t.name);
        // What the eye takes a cell of the state for: its glyph's colour,
        // or for a reversed one the colour that fills the cell.
        auto look = [&](chart_role r) {
            side_cell s = live_style(r, true);
            return s.colour == colour_default ? t.fg : side_test_rgb(t.palette[s.colour - 1]);
        };
        for (std::size_t i = 0; i < std::size(states); ++i)
            for (std::size_t j = i + 1; j < std::size(states); ++j) {
                SCOPED_TRACE(std::to_string(int(states[i])) + " and " +
                             std::to_string(int(states[j])));
                const side_cell a = live_style(states[i], true), b = live_style(states[j], true);
                EXPECT_FALSE(a.colour == b.colour && a.attrs == b.attrs);
                bool glyph_apart = true;
                for (char32_t g : glyphs[i])
                    glyph_apart = glyph_apart && std::find(glyphs[j].begin(), glyphs[j].end(), g) ==
                                                     glyphs[j].end();
                for (const auto *eye : {protan, deutan}) {
                    auto x = side_test_lab(look(states[i]), eye),
                         y = side_test_lab(look(states[j]), eye);
                    const double de = std::hypot(x[0] - y[0], x[1] - y[1], x[2] - y[2]);
                    EXPECT_TRUE(de >= 20 || glyph_apart) << "ΔE " << de;
                }
            }
    }
}

// The background a terminal answers chooses the colours: xterm's white
// the dark set, kitty's black the light one, and no answer the set that
// holds on both.
TEST(Side, TheBackgroundSaidChoosesTheColours) {
    EXPECT_EQ(side_palette(0xFFFFFF), side_xterm_light);
    EXPECT_EQ(side_palette(0xF8F8F8), side_xterm_light);
    EXPECT_EQ(side_palette(0x000000), side_xterm_dark);
    EXPECT_EQ(side_palette(0x1E1E2E), side_xterm_dark);
    EXPECT_EQ(side_palette(-1), side_xterm);
}

// The states of each answered set at their own lightness, 7.5 or more apart
// in L*, so that they differ without their hue.
TEST(Side, EachStatesColourHasItsOwnLightness) {
    for (const short *p : {side_xterm_light, side_xterm_dark}) {
        for (std::size_t i = 0; i < std::size(side_xterm); ++i)
            for (std::size_t j = i + 1; j < std::size(side_xterm); ++j) {
                const double a = side_test_lab(side_test_rgb(p[i]), nullptr)[0],
                             b = side_test_lab(side_test_rgb(p[j]), nullptr)[0];
                EXPECT_GE(std::fabs(a - b), 7.5) << p[i] << " and " << p[j];
            }
    }
}

// Every cell the live view paints, as its glyph draws it on xterm's white
// and on kitty's black in the colours each one's answer gives: at 4.5:1 or
// more against what is around the strokes. A block glyph (▓ ▬ ━) fills
// its cell; a thin or dotted stroke (┅ ▒ ░ ╳ ! and the letters) lays, at
// its strongest pixel, 90% of its ink on the paper in linear light, less
// than xterm and kitty were seen to lay (4.5:1 colours read at 3.7:1).
// A reversed cell is the colour's paper under the background's ink.
TEST(Side, EveryGlyphAsDrawnReadsOnItsTerminal) {
    const std::u32string solid = U"▓▬━█";
    struct terminal {
        const char *name;
        std::array<int, 3> fg, bg;
        long said;
    } terminals[] = {{"xterm", {0, 0, 0}, {255, 255, 255}, 0xFFFFFF},
                     {"kitty", {221, 221, 221}, {0, 0, 0}, 0x000000}};
    const std::u32string thin = U"┅▒░╳!";
    for (const terminal &t : terminals) {
        SCOPED_TRACE(t.name);
        const short *palette = side_palette(t.said);
        std::u32string seen;
        each_side_cell([&](const side_cell &c) {
            if (c.ch == U' ') return;
            std::array<int, 3> ink = c.colour == colour_default
                                         ? t.fg
                                         : side_test_rgb(palette[c.colour - 1]),
                               paper = t.bg;
            if (c.attrs & sa_reverse) std::swap(ink, paper);
            const double share = solid.find(c.ch) == std::u32string::npos ? 0.9 : 1.0;
            const double drawn = share * side_test_luminance(ink) +
                                 (1 - share) * side_test_luminance(paper),
                         around = side_test_luminance(paper);
            const double ratio =
                (std::max(drawn, around) + 0.05) / (std::min(drawn, around) + 0.05);
            EXPECT_GE(ratio, 4.5) << "U+" << std::hex << int(c.ch) << " colour " << std::dec
                                  << int(c.colour) << " attrs " << int(c.attrs);
            if (c.colour != colour_default && thin.find(c.ch) != std::u32string::npos) seen += c.ch;
        });
        // Each thin glyph met in a colour.
        for (char32_t g : thin)
            EXPECT_NE(seen.find(g), std::u32string::npos) << "U+" << std::hex << int(g);
    }
}

} // namespace
