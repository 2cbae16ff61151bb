// The harnesses' own reading of terminal output, on made-up bytes; the keys
// the bare terminal sends; and the shared steps, in either harness.
#include "pty_term.h"
#include "steps.h"
#include "tmux.h"
#include "util.h"

#include <memory>

using namespace e2e;

namespace {

TEST(Harness, CountsBellsButNotTheOnesEndingAString) {
    struct {
        std::string_view bytes;
        int bells;
    } const cases[] = {
        {"", 0},
        {"\a", 1},
        {"ab\a\acd", 2},
        {"\x1b[25;77H\a", 1},
        {"\x1b]0;title\a", 0},
        {"\x1b]0;title\a\a", 1},
        {"\x1b]0;title\x1b\\\a", 1},
        {"\x1bPq\a\x1b\\", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(count_bells(c.bytes), c.bells) << testing::PrintToString(std::string(c.bytes));
}

TEST(Harness, ReadsCellsAndTheirVideoFromACapture) {
    // The video carries over to the next line, as tmux writes it only when
    // it changes; a wide character takes two cells.
    screen_image s = parse_capture("\x1b[7mab\x1b[0m c\n"
                                   "d\x1b[27;1;31me\x1b[22;38;5;200;48;5;17mf\n"
                                   "\xe6\x97\xa5\xe2\x96\x92g\n",
                                   4, 4);
    EXPECT_EQ(s.row_text(1), "ab c");
    EXPECT_TRUE(s.reverse(1, 1));
    EXPECT_TRUE(s.reverse(2, 1));
    EXPECT_FALSE(s.reverse(3, 1));
    EXPECT_EQ(s.at(1, 2), cell{"d"});
    EXPECT_EQ(s.at(2, 2), (cell{"e", false, true, 1, -1}));
    EXPECT_EQ(s.at(3, 2), (cell{"f", false, false, 200, 17}));
    EXPECT_EQ(s.at(4, 2).ch, " ");
    EXPECT_EQ(s.row_text(3), "日▒g");
    EXPECT_EQ(s.at(2, 3).ch, "");
    EXPECT_EQ(s.at(3, 3).ch, "▒");
    EXPECT_EQ(s.at(3, 3).fg, 200);
    EXPECT_EQ(s.row_text(4), "    ");
}

// The keys as xterm sends them, in the modes the program has set: the
// cursor keys' application mode, bracketed paste, the keyboard protocol's
// reports.
TEST(Harness, SendsKeysAsTheTerminalDoes) {
    vterm_screen t(80, 25);
    const struct {
        std::string_view name, bytes;
    } plain[] = {
        {"Enter", "\r"},
        {"Escape", "\x1b"},
        {"Tab", "\t"},
        {"BSpace", "\x7f"},
        {"BTab", "\x1b[Z"},
        {"Up", "\x1b[A"},
        {"Left", "\x1b[D"},
        {"Home", "\x1b[H"},
        {"PgDn", "\x1b[6~"},
        {"NPage", "\x1b[6~"},
        {"F1", "\x1bOP"},
        {"F10", "\x1b[21~"},
        {"C-c", "\x03"},
        {"C-\\", "\x1c"},
        {"M-y", "\x1by"},
        {"q", "q"},
        {"Space", " "},
        {"\xc3\xa9", "\xc3\xa9"},
        {"S-Up", "\x1b[1;2A"},
        {"C-Left", "\x1b[1;5D"},
        {"NoSuchKey", ""},
        {"F13", ""},
        {"", ""},
    };
    for (const auto &k : plain)
        EXPECT_EQ(t.key(k.name), k.bytes) << k.name;
    t.feed("\x1b[?1h");
    EXPECT_EQ(t.key("Up"), "\x1bOA");
    EXPECT_EQ(t.key("Escape", true), "\x1b[27u");
    EXPECT_EQ(t.key("C-c", true), "\x1b[99;5u");
    EXPECT_EQ(t.key("M-x", true), "\x1b[120;3u");
    EXPECT_EQ(t.key("Enter", true), "\r");
    EXPECT_EQ(t.paste_start() + t.paste_end(), "");
    t.feed("\x1b[?2004h");
    EXPECT_EQ(t.paste_start(), "\x1b[200~");
    EXPECT_EQ(t.paste_end(), "\x1b[201~");
    // None of it taken for an answer to a query.
    EXPECT_EQ(t.take_answers(), "");
}

// The shared steps and the named keys drive the program alike in tmux and
// on a bare terminal.
class Steps : public ::testing::TestWithParam<bool> {};

TEST_P(Steps, DriveTheProgramInEitherHarness) {
    std::unique_ptr<terminal> t = start_terminal(GetParam());
    ASSERT_TRUE(t->wait_row(25, picture::main_menu));
    const screen_image sheet = with_chain_id(*t, "Either way");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(sheet.row_text(3), id_row("Either way"));

    ASSERT_TRUE(save_as(*t, "both.txt"));
    ASSERT_TRUE(t->wait_row(25, picture::main_menu));
    EXPECT_EQ(capture_row(slurp(t->dir() + "/both.txt"), 3), sheet.row_text(3) + "\r\n");

    t->type("?");
    ASSERT_TRUE(t->wait_row(25, help_footer(1)));
    t->press("PgDn");
    ASSERT_TRUE(t->wait_row(25, help_footer(2)));
    t->press("Up");
    ASSERT_TRUE(t->wait_row(25, help_footer(1)));
    t->press("Escape");
    ASSERT_TRUE(t->wait_row(25, picture::main_menu));
    t->settle();
    EXPECT_EQ(t->screen(), sheet);

    t->press("Escape");
    ASSERT_TRUE(t->wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t->press("y");
    ASSERT_TRUE(t->wait_exit());
    EXPECT_EQ(t->status(), 0);
}

INSTANTIATE_TEST_SUITE_P(E2e, Steps, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Tmux" : "BarePty"; });

} // namespace
