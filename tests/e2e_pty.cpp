// The real program on a bare pseudo-terminal: what the terminal itself sees,
// with nothing between.
#include "pty_term.h"
#include "steps.h"

using namespace e2e;

namespace {

TEST(Pty, TheWorksheetShowsAndQuittingGivesTheModesBack) {
    pty_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    screen_image s = t.screen();
    EXPECT_EQ(sheet_mismatches(s, picture::startup), "");
    EXPECT_EQ(s.cursor_x, 77);
    EXPECT_TRUE(s.alternate);
    EXPECT_EQ(t.bells(), 1);
    EXPECT_NE(t.modes(), t.modes_before()); // raw while it runs
    t.send("qy");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 0);
    EXPECT_EQ(t.modes(), t.modes_before());
    s = t.screen();
    EXPECT_FALSE(s.alternate);
    EXPECT_TRUE(s.cursor_visible);
}

} // namespace
