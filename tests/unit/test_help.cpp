// The help pager over the help text, and the worksheet coming back.
#include "scenario.h"

#include "app/help.h"
#include "app/model.h"
#include "kit/pager.h"
#include "platform/pc.h"
#include "script.h"

#include <gtest/gtest.h>

namespace {

std::string screen() {
    return std::string(reinterpret_cast<const char *>(vram), scr_bytes);
}

// The page shown: its number from the footer, or -1 when the footer is not
// there.
int shown_page() {
    std::string f = text(1, 25, 15);
    if (f.compare(0, 7, "[SCRN# ") != 0) return -1;
    return f[7] - '1';
}

bool page_is(int pg) {
    for (int i = 0; i < 24; ++i)
        if (row(i + 1) != chain_info[pg][i]) return false;
    return shown_page() == pg;
}

// Runs the program into help and through the keys; the scenario ends while
// help waits.
void in_help(std::vector<std::string> keys) {
    std::vector<std::string> k = {"?"};
    k.insert(k.end(), keys.begin(), keys.end());
    EXPECT_FALSE(run_program(k));
}

TEST(Help, FirstPageWithItsFooterInReverse) {
    in_help({});
    EXPECT_TRUE(page_is(0));
    const std::string footer = "[SCRN# 1 of 9]\xB1"
                               "PRESS:\xB1<ENTER>\xB1<\x19>\xB1<Pg Dn>\xB1<\x18>\xB1<Pg Up>"
                               "\xB1\xB1+++ <Esc> to EXIT +++\xB1   ";
    EXPECT_EQ(row(25), footer);
    EXPECT_TRUE(attrs_are(1, 25, 77, 112));
    EXPECT_TRUE(attrs_are(78, 25, 3, 7));
    for (int y = 1; y <= 24; ++y)
        EXPECT_TRUE(attrs_are(1, y, 80, 7));
    EXPECT_TRUE(cursor_hidden());
    EXPECT_EQ(cur_x, 78);
    EXPECT_EQ(cur_y, 25);
    EXPECT_EQ(text_attr, 7);
}

TEST(Help, KeyTable) {
    struct tc {
        const char *name;
        std::vector<std::string> keys;
        int page;
        long bells; // beyond the one at start-up
    } cases[] = {
        {"enter", {"\r"}, 1, 0},
        {"down", {ext(sc_down)}, 1, 0},
        {"pgdn twice", {ext(sc_pgdn), ext(sc_pgdn)}, 2, 0},
        {"up after down", {"\r", "\r", ext(sc_up)}, 1, 0},
        {"pgup", {"\r", ext(sc_pgup)}, 0, 0},
        {"end", {ext(sc_end)}, 8, 0},
        {"home after end", {ext(sc_end), ext(sc_home)}, 0, 0},
        {"digit", {"7"}, 6, 0},
        {"last digit", {"9"}, 8, 0},
        {"capital P is Down", {"P"}, 1, 0},
        {"capital Q is PgDn", {"Q"}, 1, 0},
        {"capital O is End", {"O"}, 8, 0},
        {"capital G is Home", {"5", "G"}, 0, 0},
        {"capital H is Up", {"5", "H"}, 3, 0},
        {"capital I is PgUp", {"5", "I"}, 3, 0},
        {"ignored keys",
         {"0", "a", "q", "\t", "\b", ext(sc_left), ext(sc_right), ext(sc_f1), ext(sc_ins),
          ext(sc_del), " "},
         0,
         0},
        {"next past the last rings", {ext(sc_end), "\r", ext(sc_down), ext(sc_pgdn)}, 8, 3},
        {"previous before the first rings", {ext(sc_up), ext(sc_pgup)}, 0, 2},
        {"home on the first rings", {ext(sc_home)}, 0, 1},
        {"end on the last rings", {"9", ext(sc_end)}, 8, 1},
        {"bell then a move still works", {ext(sc_up), "\r"}, 1, 1},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.name);
        in_help(c.keys);
        EXPECT_TRUE(page_is(c.page)) << "shows " << shown_page();
        EXPECT_EQ(bells, 1 + c.bells);
    }
}

std::vector<int> drawn;
void record(const char *, int pg, int) {
    drawn.push_back(pg);
}

// The pager on its own, with a page routine that only records what it is
// asked to draw.
std::vector<int> pages_drawn(std::vector<std::string> keys, int last = 8) {
    drawn.clear();
    keys.push_back("\x1b");
    script_start(std::move(keys));
    page_through("", last, record);
    return drawn;
}

TEST(Pager, DrawsOnlyWhenThePageChangesOrADigitAsksForIt) {
    using v = std::vector<int>;
    EXPECT_EQ(pages_drawn({}), v{0});
    EXPECT_EQ(pages_drawn({ext(sc_up), ext(sc_home)}), v{0});
    EXPECT_EQ(bells, 2);
    EXPECT_EQ(pages_drawn({ext(sc_end), "\r", ext(sc_end)}), (v{0, 8}));
    EXPECT_EQ(bells, 2);
    EXPECT_EQ(pages_drawn({"3", "3", "1"}), (v{0, 2, 2, 0}));
    EXPECT_EQ(bells, 0);
    // Digits stop at the last page.
    EXPECT_EQ(pages_drawn({"4", "3"}, 2), (v{0, 2}));
}

TEST(Pager, EscShowsTheCursorAgain) {
    pages_drawn({});
    EXPECT_FALSE(cursor_hidden());
}

TEST(Help, EscGivesBackTheWorksheetExactlyAndRecalculatesNothing) {
    EXPECT_FALSE(run_program(demo_keys()));
    std::string before = screen();
    double out3 = the_sheet.figures.node[3].signal;
    EXPECT_FALSE(run_program(demo_keys() + std::vector<std::string>{"?", "\r", "\r", "\x1b"}));
    std::string after = screen();
    EXPECT_EQ(after, before);
    EXPECT_EQ(the_sheet.figures.node[3].signal, out3);
    EXPECT_FALSE(cursor_hidden());
    EXPECT_EQ(bells, 1);
}

TEST(Help, SlashOpensHelpToo) {
    EXPECT_FALSE(run_program({"/"}));
    EXPECT_TRUE(page_is(0));
}

// The demonstration page must show what the worksheet shows once the
// demonstration chain is typed in.
TEST(Help, DemonstrationPageIsTheWorksheet) {
    EXPECT_FALSE(run_program(demo_keys()));
    for (int y = 1; y <= 23; ++y)
        EXPECT_EQ(row(y), chain_info[5][y - 1]) << "row " << y;
    // Row 24 of the page is the main menu as text, with "info" in lower case.
    std::string menu = row(25);
    menu.replace(menu.find("Info"), 4, "info");
    EXPECT_EQ(chain_info[5][23], menu);
}

// The page of commands shows the main menu's prompt too, as the program has
// it.
TEST(Help, CommandsPageShowsTheMainMenuAsItIs) {
    EXPECT_FALSE(run_program({}));
    std::string menu = row(25);
    menu.replace(menu.find("Info"), 4, "info");
    EXPECT_EQ(chain_info[6][5], menu);
}

} // namespace
