// Job control and a terminal that gets too small; the signals that end the
// program are in e2e_robust.cpp.
#include "pty_term.h"
#include "steps.h"

#include <csignal>

using namespace e2e;

namespace {

const char notice[] = "delvaron needs a terminal of 80x23 or more";

TEST(Faults, CtrlZSuspendsAndFgRedrawsTheWorksheetAsItStood) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    const screen_image before = with_chain_id(t, "Still here");
    ASSERT_FALSE(HasFailure());

    t.press("C-z");
    ASSERT_TRUE(t.wait_stopped());
    // Back at the shell: the ordinary screen, the cursor showing.
    ASSERT_TRUE(t.wait_for([](const screen_image &s) { return !s.alternate && s.cursor_visible; }));

    t.resume();
    ASSERT_TRUE(t.wait_for([&](const screen_image &s) { return s == before; }));
    EXPECT_EQ(t.row_text(3), id_row("Still_here"));

    quits_as_ever(t);
}

// Stopped from outside, the program cannot give the terminal back first;
// continued, it must take its modes back and redraw.
TEST(Faults, StoppedFromOutsideAndContinuedItRedraws) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    const screen_image before = with_chain_id(t, "Paused");
    ASSERT_FALSE(HasFailure());

    ASSERT_EQ(::kill(t.pid(), SIGSTOP), 0);
    ASSERT_TRUE(t.wait_stopped());
    // Meanwhile something else puts the terminal back to line mode.
    ASSERT_EQ(run({"stty", "sane"}, proc_path(t.pid(), "fd/0")).status, 0);
    t.resume();
    ASSERT_TRUE(t.wait_for([&](const screen_image &s) { return s == before; }));
    quits_as_ever(t);
}

TEST(Faults, ATooSmallTerminalShowsANoticeAndNothingIsLost) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    start_chain_id(t, "half");
    ASSERT_FALSE(HasFatalFailure());
    const screen_image before = t.screen();
    struct {
        int width, height;
    } const small[] = {{60, 20}, {80, 22}, {79, 25}};
    for (const auto &size : small) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        t.resize(size.width, size.height);
        ASSERT_TRUE(t.wait_for([&](const screen_image &s) {
            return s.width == size.width && s.height == size.height &&
                   s.row_text(1).starts_with(notice);
        }));
        // Nothing of the worksheet shows through below the notice.
        screen_image s = t.screen();
        for (int y = 4; y <= s.height; ++y)
            EXPECT_EQ(s.row_text(y), std::string(s.width, ' ')) << "row " << y;
        t.resize(80, 25);
        ASSERT_TRUE(t.wait_for([&](const screen_image &now) { return now == before; }));
    }
    // The entry is still going.
    t.type(" done");
    t.press("Enter");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_EQ(t.row_text(3), id_row("half_done"));
}

// A paste that ends while the terminal is too small: its end is taken like
// every other key there, and the paste with it, so that keys act again once
// the terminal is large, at the main menu, in an entry and in help.
TEST(Faults, APasteEndingAtTheNoticeLeavesTheKeysActing) {
    const struct {
        const char *name, *open, *shown;
        int row;
        const char *then, *after;
        int after_row;
    } places[] = {
        {"main menu", "", picture::main_menu, 25, "C", "DELVARON: ", 25},
        {"entry", "C", "DELVARON: ", 25, "y\r", "DELVARON: xy_", 3},
        {"help", "?", "", 25, "\x1b", picture::main_menu, 25},
    };
    for (const auto &p : places) {
        SCOPED_TRACE(p.name);
        pty_options o;
        o.args = {"--no-diagram"};
        pty_term t(o);
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        t.send(p.open);
        ASSERT_TRUE(t.wait_row(p.row, p.shown));
        t.settle();
        const screen_image before = t.screen();
        t.send("\x1b[200~x");
        t.settle(200ms);
        t.resize(60, 20);
        ASSERT_TRUE(t.wait_row(1, notice));
        t.send("\x1b[201~");
        t.settle(200ms);
        t.resize(80, 25);
        if (p.open[0] != 'C')
            ASSERT_TRUE(t.wait_for([&](const screen_image &s) { return s == before; }));
        else
            ASSERT_TRUE(t.wait_row(25, "DELVARON: x"));
        t.send(p.then);
        EXPECT_TRUE(t.wait_row(p.after_row, p.after));
    }
}

} // namespace
