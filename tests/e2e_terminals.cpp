// The terminals users have: the 80x24 window most open with, a TERM that
// cannot draw, keys typed in bursts, and one that speaks the keyboard
// protocol.
#include "pty.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>

using namespace e2e;

namespace {

using clk = std::chrono::steady_clock;

// The pager's footer for page n, columns 1 to 77, then blanks.
std::string footer(int n) {
    return "[SCRN# " + std::to_string(n) +
           " of 9]▒PRESS:▒<ENTER>▒<↓>▒<Pg Dn>▒<↑>▒<Pg Up>▒▒+++ <Esc> to EXIT +++▒   ";
}

std::string id_row(std::string_view id) {
    std::string field(id);
    std::replace(field.begin(), field.end(), ' ', '_');
    return "DELVARON: " + field + std::string(55 - id.size(), '_') + std::string(15, ' ');
}

const std::string blank_row(80, ' ');

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Rows from..to of a, against rows from+shift.. of b.
bool same_rows(const screen_image &a, int from, int to, const screen_image &b, int shift) {
    for (int y = from; y <= to; ++y)
        for (int x = 1; x <= 80; ++x)
            if (!(a.at(x, y) == b.at(x, y + shift))) return false;
    return true;
}

// On 24 rows, the 25-row screen full without its row `out`.
bool shows_without(const screen_image &s, const screen_image &full, int out) {
    return s.height == 24 && same_rows(s, 1, out - 1, full, 0) && same_rows(s, out, 24, full, 1);
}

TEST(Terminals, At80x24TheWorksheetAnEntryTheCaptureAndHelpShow) {
    tmux_term t;
    t.resize(80, 24);
    ASSERT_TRUE(t.wait_row(24, picture::main_menu));
    screen_image s = t.screen();
    ASSERT_EQ(s.height, 24);
    for (int y = 1; y <= 23; ++y)
        EXPECT_EQ(s.row_text(y), picture::startup[y - 1]) << "row " << y;
    EXPECT_EQ(video_mismatches(s, 1, 23, picture::entry_cell), "");
    EXPECT_EQ(video_mismatches(s, 24, 24, [](int x, int) { return x <= 78; }), "");
    EXPECT_EQ(s.cursor_x, 77);
    EXPECT_EQ(s.cursor_y, 24);

    // An entry echoes on the last row, its cursor with it.
    t.type("C");
    ASSERT_TRUE(t.wait_row(24, "DELVARON: "));
    t.type("Small window");
    ASSERT_TRUE(t.wait_for([](const screen_image &now) { return now.cursor_x == 23; }));
    EXPECT_EQ(t.screen().cursor_y, 24);
    EXPECT_TRUE(t.row_text(24).starts_with("DELVARON: Small window "));
    t.press("Enter");
    ASSERT_TRUE(t.wait_row(24, picture::main_menu));
    EXPECT_EQ(t.row_text(3), id_row("Small window"));

    // The capture is of the PC screen: rows 1 to 24, the blank one included.
    const screen_image sheet = t.screen();
    t.type("S");
    ASSERT_TRUE(t.wait_row(24, "SAVE TO <DR:FILENAME.EXT>: "));
    t.type("sheet.txt");
    t.press("Enter");
    ASSERT_TRUE(t.wait_row(24, picture::main_menu));
    std::string want;
    for (int y = 1; y <= 23; ++y)
        want += sheet.row_text(y) + "\r\n";
    want += blank_row + "\r\n";
    EXPECT_EQ(slurp(t.dir() + "/sheet.txt"), want);

    // Help page 1 leaves out its row 24; page 2, whose lowest blank row is
    // 18, shows rows 19 to 24 one row up. The footer is on the last row.
    t.type("?");
    ASSERT_TRUE(t.wait_row(24, footer(1)));
    const screen_image page1 = t.screen();
    EXPECT_EQ(video_mismatches(page1, 24, 24, [](int x, int) { return x <= 77; }), "");
    EXPECT_FALSE(page1.cursor_visible);
    t.press("Down");
    ASSERT_TRUE(t.wait_row(24, footer(2)));
    const screen_image page2 = t.screen();
    t.resize(80, 25);
    // Shown whole, the page has its lowest blank row at 18.
    ASSERT_TRUE(t.wait_for([&](const screen_image &now) {
        return now.height == 25 && now.row_text(18) == blank_row && shows_without(page2, now, 18);
    })) << page2.dump();
    t.press("Up");
    ASSERT_TRUE(t.wait_for([&](const screen_image &now) { return shows_without(page1, now, 24); }))
        << page1.dump();
    t.resize(80, 24);
    t.press("Escape");
    ASSERT_TRUE(t.wait_for([&](const screen_image &now) { return now == sheet; }));
}

TEST(Terminals, ResizingBetween24And25RowsInAnEntryLosesNothing) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.type("C");
    ASSERT_TRUE(t.wait_row(25, "DELVARON: "));
    t.type("half");
    ASSERT_TRUE(t.wait_row(25, "DELVARON: half"));
    const screen_image full = t.screen();
    for (int round = 0; round < 2; ++round) {
        t.resize(80, 24);
        ASSERT_TRUE(t.wait_for([&](const screen_image &s) { return shows_without(s, full, 24); }));
        screen_image s = t.screen();
        EXPECT_EQ(s.cursor_x, 15);
        EXPECT_EQ(s.cursor_y, 24);
        t.resize(80, 25);
        ASSERT_TRUE(t.wait_for([&](const screen_image &now) { return now == full; }));
    }
    t.resize(80, 24);
    ASSERT_TRUE(t.wait_for([&](const screen_image &s) { return shows_without(s, full, 24); }));
    t.type(" done");
    t.press("Enter");
    ASSERT_TRUE(t.wait_row(24, picture::main_menu));
    EXPECT_EQ(t.row_text(3), id_row("half done"));
}

// Joins the rows of the screen as lines of text.
std::string notice_text(const screen_image &s) {
    std::string text;
    for (int y = 1; y <= s.height; ++y) {
        std::string row = s.row_text(y);
        row.erase(row.find_last_not_of(' ') + 1);
        if (row.empty()) continue;
        text += (text.empty() ? "" : " ") + row;
    }
    return text;
}

TEST(Terminals, TheNoticeWrapsSaysWhatIsNeededAndHowToLeave) {
    struct {
        int width, height;
    } const sizes[] = {{40, 20}, {79, 30}, {80, 23}, {24, 10}};
    for (const auto &size : sizes) {
        std::string now = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(now);
        tmux_term t;
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        t.resize(size.width, size.height);
        const std::string want = "delvaron needs a terminal of 80x24 or more (this one is " + now +
                                 "). Make it larger, or press Ctrl-C to leave.";
        // Broken only between words: the rows joined give the text back.
        ASSERT_TRUE(t.wait_for([&](const screen_image &s) {
            return s.width == size.width && notice_text(s) == want;
        }));
        // Keys are not for the program meanwhile; Ctrl-C leaves.
        t.type("q");
        t.press("C-c");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.status(), 128 + SIGINT);
        EXPECT_EQ(t.stty_after(), t.stty_before());
    }
}

TEST(Terminals, ATerminalThatCannotDrawIsRefusedAndLeftUntouched) {
    struct {
        const char *env, *message;
    } const cases[] = {
        {"TERM=dumb", "delvaron: TERM=dumb cannot place the cursor, which the worksheet needs\r\n"},
        {"TERM", "delvaron: TERM is not set\r\n"},
        {"TERM=", "delvaron: TERM is not set\r\n"},
        {"TERM=no-such-terminal",
         "delvaron: cannot drive this terminal (TERM=no-such-terminal)\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env);
        pty_options o;
        o.env = {c.env};
        pty_term t(o);
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.status(), 1);
        // The one line on standard error is all the terminal got.
        EXPECT_EQ(t.output(), c.message);
        EXPECT_EQ(t.modes(), t.modes_before());
    }
}

// A quick typist, or tmux's escape time, gives Esc and the next key in one
// read: both are keys.
TEST(Terminals, EscAndQInOneBurstCancelTheChainId) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.type("C");
    ASSERT_TRUE(t.wait_row(25, "DELVARON: "));
    t.type("abc");
    ASSERT_TRUE(t.wait_row(25, "DELVARON: abc"));
    t.type("\x1bq");
    // Esc cancelled the entry; the q came before the main menu was shown,
    // and the menu drops keys typed ahead of it.
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.settle(200ms);
    EXPECT_EQ(t.row_text(3), id_row(""));
    EXPECT_TRUE(t.row_text(25).starts_with(picture::main_menu)) << t.screen().dump();
    EXPECT_EQ(t.bells(), 1);
}

TEST(Terminals, EscAndDownInOneBurstLeaveHelp) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    const screen_image sheet = t.screen();
    t.type("?");
    ASSERT_TRUE(t.wait_row(25, footer(1)));
    t.type("\x1b\x1b[B");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.settle(200ms);
    EXPECT_EQ(t.screen(), sheet);
    EXPECT_EQ(t.bells(), 1);
}

// How long the screen takes to show the quit question after an Esc.
double esc_ms(pty_term &t, std::string_view esc) {
    auto t0 = clk::now();
    t.send(esc);
    EXPECT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    double ms = std::chrono::duration<double, std::milli>(clk::now() - t0).count();
    t.send("n");
    EXPECT_TRUE(t.wait_row(25, picture::main_menu));
    return ms;
}

TEST(Terminals, UnderTheKeyboardProtocolEscActsAtOnce) {
    pty_options o;
    o.kitty_keyboard = true;
    pty_term t(o);
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    ASSERT_TRUE(t.wait_for([&](const screen_image &) { return !t.kitty_log().empty(); }));
    EXPECT_EQ(t.kitty_log(), std::vector<std::string>{">1"});
    // The fastest of a few, against a machine that is busy.
    double protocol = 1e9, legacy = 1e9;
    for (int i = 0; i < 5; ++i) {
        protocol = std::min(protocol, esc_ms(t, "\x1b[27u"));
        legacy = std::min(legacy, esc_ms(t, "\x1b"));
    }
    EXPECT_LT(protocol, 40) << "legacy " << legacy;
    EXPECT_GE(legacy, 50);
    // Alt+x is the PC's extended key, not in the main menu's table: a bell.
    int bells = t.bells();
    t.send("\x1b[120;3u");
    ASSERT_TRUE(t.wait_for([&](const screen_image &) { return t.bells() == bells + 1; }));
}

// Every way out pops the keyboard protocol's level, once, before leaving the
// alternate screen; a suspend pops it and pushes it again.
TEST(Terminals, TheKeyboardProtocolIsPoppedOnEveryWayOut) {
    struct {
        const char *name;
        std::string keys;
        int sig;
        int status;
        std::vector<std::string> log;
    } const ways[] = {
        {"quit", "qy", 0, 0, {">1", "<1"}},
        {"Ctrl-C", "\x1b[99;5u", 0, 128 + SIGINT, {">1", "<1"}},
        {"SIGTERM", "", SIGTERM, 128 + SIGTERM, {">1", "<1"}},
        {"SIGHUP", "", SIGHUP, 128 + SIGHUP, {">1", "<1"}},
        {"a crash", "", SIGSEGV, 128 + SIGSEGV, {">1", "<1"}},
        // Nobody in this session can stop the program: it goes on at once.
        {"Ctrl-Z, then quit", "\x1b[122;5uqy", 0, 0, {">1", "<1", ">1", "<1"}},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.name);
        pty_options o;
        o.kitty_keyboard = true;
        pty_term t(o);
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        ASSERT_TRUE(t.wait_for([&](const screen_image &) { return !t.kitty_log().empty(); }));
        if (!w.keys.empty()) t.send(w.keys);
        if (w.sig) t.signal(w.sig);
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.status(), w.status);
        EXPECT_EQ(t.kitty_log(), w.log);
        EXPECT_EQ(t.modes(), t.modes_before());
        EXPECT_FALSE(t.screen().alternate);
    }
}

// A terminal that does not speak the protocol is not sent a push.
TEST(Terminals, WithoutTheProtocolNothingIsPushed) {
    pty_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.pump(200);
    t.send("qy");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.output().find("\x1b[>"), std::string::npos);
}

} // namespace
