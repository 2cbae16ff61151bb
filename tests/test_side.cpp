// Where the level diagram goes beside the worksheet, and how its painter
// fills the cells it is given.
#include "scenario.h"

#include "app/model.h"
#include "platform/term_display.h"
#include "views/live.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Below needs 25 + 14 = 39 lines and right needs 80 + 40 = 120 columns, with below taken when both
// fit. At 38 lines by 160 columns only 13 rows are left under the worksheet, so the diagram goes
// right with 160 - 80 = 80 columns and the full 38 rows.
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
        // The trace puts columns first, the reverse of the table: {25, 120} reads 120x25.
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
    // The painter is given no results itself, so each run's must go through live_update before
    // live_paint can show them.
    live_update(sheet_results());
    live_paint(cells.data(), 80, 25, side_where::right, true, true);
    for (const side_cell &c : cells)
        EXPECT_EQ(c, (side_cell{U' ', colour_default, 0}));

    run_program(demo_keys());
    live_update(sheet_results());
    live_paint(cells.data(), 80, 25, side_where::right, true, true);
    // Cells are stored row by row, 80 to a row, so the margin is columns 0 and 1 of each row.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(cells[static_cast<std::size_t>(y * 80 + x)].ch, U' ');
    EXPECT_EQ(cells[2].ch, U'L'); // "Level diagram: ..." from the third column
    // The buffer still holds the painting made for the right, with its L in cell 2, so a blank top
    // row also shows that the painter overwrites old cells.
    live_paint(cells.data(), 80, 25, side_where::below, true, true);
    for (int x = 0; x < 80; ++x)
        EXPECT_EQ(cells[static_cast<std::size_t>(x)].ch, U' ');
    // Cell 80 is row 1, column 0: below, the margin is a row and the title starts at the left
    // edge.
    EXPECT_EQ(cells[80].ch, U'L');

    // Colours only where the terminal has them: else bold and reverse.
    int coloured = 0, bold = 0;
    live_paint(cells.data(), 80, 25, side_where::below, false, true);
    for (const side_cell &c : cells) {
        coloured += c.colour != colour_default;
        bold += (c.attrs & sa_bold) != 0;
    }
    // A blank painting would pass this too; the bold count rules that out.
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(bold, 0);
    EXPECT_EQ(live_style(role_good, true).colour, colour_green);
    EXPECT_EQ(live_style(role_tight, true).colour, colour_amber);
    EXPECT_EQ(live_style(role_clipped, true).colour, colour_red);
    EXPECT_EQ(live_style(role_clipped, false).attrs, sa_bold | sa_reverse);
}

} // namespace
