// Without a UTF-8 locale the program draws the PC's graphics from the
// terminal's line-drawing set, or as the nearest ASCII.
#include "pty_term.h"
#include "steps.h"

#include <algorithm>

using namespace e2e;

namespace {

TEST(Locale, InTheCLocaleTheWorksheetIsTheSameAndHelpDrawsItsGraphicsAnotherWay) {
    pty_options o;
    o.env = {"LANG=C", "LC_ALL=C"};
    pty_term t(o);
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    screen_image s = t.screen();
    EXPECT_EQ(sheet_mismatches(s, picture::startup), "");

    t.send("?");
    ASSERT_TRUE(t.wait_row(25, "[SCRN# 1 of 9]"));
    s = t.screen();
    // The shade from the line-drawing set, which the terminal shows as ▒;
    // the arrows, which that set lacks, as v and ^.
    EXPECT_EQ(s.row_text(25), "[SCRN# 1 of 9]▒PRESS:▒<ENTER>▒<v>▒<Pg Dn>▒<^>▒<Pg Up>▒▒+++ <Esc> to "
                              "EXIT +++▒   ");
    EXPECT_EQ(video_mismatches(s, 25, 25, [](int x, int) { return x <= 77; }), "");
    // Not one byte of UTF-8, which this terminal would not understand.
    const std::string &out = t.output();
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char c) { return (c & 0x80) == 0; }));
    EXPECT_NE(out.find("\x1b(0"), std::string::npos); // the line-drawing set chosen

    t.send("\x1b");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_EQ(t.screen().row_text(1), picture::startup[0]);
}

} // namespace
