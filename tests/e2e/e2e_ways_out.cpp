// Every way out, seen from the terminal: the bytes it received last and
// what the shell reads afterwards. A signal while the output is stalled, a
// Ctrl-C before the terminal has answered the start-up query, a terminal
// without an alternate screen; a suspend and resume that paint once; and
// Alt, as the Esc prefix, which is never a way out.
#include "idle.h"
#include "needs.h"
#include "pty_term.h"
#include "steps.h"
#include "util.h"

#include <csignal>
#include <cstring>
#include <thread>

using namespace e2e;

namespace {

std::size_t count(const std::string &s, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1))
        ++n;
    return n;
}

// The way out xterm-256color's description gives: normal video, the screen
// cleared, the cursor shown, the ordinary screen back, paste mode off.
const std::string reset_tail =
    "\x1b(B\x1b[m\x1b[H\x1b[2J\x1b[?12l\x1b[?25h\x1b[?1049l\x1b[23;0;0t\x1b[?2004l";

// A signal while the terminal reads nothing, or a Ctrl-C typed then, which
// the program must read while its write waits: the output still queued is
// thrown away, so that the reset reaches it, and it is the last it gets.
TEST(WaysOut, ASignalWhileTheOutputIsStalledStillGivesTheTerminalBack) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, 0}) {
        SCOPED_TRACE(sig ? strsignal(sig) : "Ctrl-C typed");
        pty_term t;
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        ASSERT_TRUE(stall(t));
        if (sig)
            t.signal(sig);
        else
            t.send("\x03");
        // Before the terminal reads again.
        ASSERT_TRUE(t.wait_exit());
        t.set_reading(true);
        t.settle();
        EXPECT_EQ(t.status(), 128 + (sig ? sig : SIGINT));
        EXPECT_TRUE(t.output().ends_with(reset_tail))
            << testing::PrintToString(t.output().substr(t.output().size() - 80));
        screen_image s = t.screen();
        EXPECT_FALSE(s.alternate);
        EXPECT_TRUE(s.cursor_visible);
        EXPECT_EQ(t.modes(), t.modes_before());
    }
}

// What is typed while the output is stalled is read as it comes and kept,
// in order, for when the terminal reads again: keys as keys, a paste as a
// paste, whose Ctrl-C and Ctrl-Z are text's controls, dropped, and no way
// out. (Read only once the output went on, a paste's end with the Enter
// typed after it would be one input, and text.)
TEST(WaysOut, WhatIsTypedWhileTheOutputIsStalledIsKept) {
    pty_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    ASSERT_TRUE(open_chain_id(t));
    ASSERT_TRUE(stall(t));
    // Each input read before the next is sent: so many more bytes read.
    const auto read_alone = [&](std::string_view bytes) {
        const long long before = bytes_read(t.pid());
        t.send(bytes);
        return wait_until(
            [&] { return has_read(t.pid(), before + static_cast<long long>(bytes.size())); },
            "the input read");
    };
    ASSERT_TRUE(read_alone("Sho"));
    ASSERT_TRUE(read_alone("\x1b[200~w\x03\x1a"
                           "n\x1b[201~"));
    // The paste's end waits for more until its time runs out with nothing
    // come; the Enter comes after that. The main thread blocked in its write,
    // the one reading sleeps in a wait for more, then in the next once that
    // has run out: slept twice since this look, it is past the first.
    const long slept = sleeps(t.pid());
    ASSERT_TRUE(
        wait_until([&] { return sleeps(t.pid()) >= slept + 2; }, "the paste's end outwaited"));
    ASSERT_TRUE(read_alone("\r"));
    EXPECT_TRUE(blocked_in_write(t.pid(), 1));
    EXPECT_EQ(proc_state(t.pid()), "S");
    t.set_reading(true);
    EXPECT_TRUE(t.wait_row(3, "DELVARON: Shown")) << t.screen().dump();
    EXPECT_TRUE(t.wait_row(25, picture::main_menu));
    t.send("\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 128 + SIGINT);
}

// A crash with no stack left still gives the terminal back: the handler has
// a stack of its own.
// The sanitizers' runtime would stand ahead of the library that overflows.
class UnsanitizedWaysOut : public unsanitized_test<> {};

TEST_F(UnsanitizedWaysOut, AStackOverflowStillGivesTheTerminalBack) {
    temp_dir here(true);
    pty_options o;
    o.env = {std::string("LD_PRELOAD=") + STACK_OVERFLOW};
    pty_term t(o);
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.send("Sx\r");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 128 + SIGSEGV);
    EXPECT_EQ(t.modes(), t.modes_before());
    EXPECT_TRUE(t.output().ends_with(reset_tail));
    screen_image s = t.screen();
    EXPECT_FALSE(s.alternate);
    EXPECT_TRUE(s.cursor_visible);
}

// A way out taken before the terminal has answered the start-up query (GNU
// screen answers after about 100 ms, an ssh hop after its round trip): the
// answer is waited for and dropped, and nothing is left for the shell.
TEST(WaysOut, BeforeTheAnswerNothingIsLeftForTheShell) {
    const struct {
        const char *name;
        std::string key;
        int sig, status;
        bool kitty;
        int answer_ms;
    } cases[] = {{"Ctrl-C", "\x03", 0, 128 + SIGINT, false, 100},
                 {"SIGTERM", "", SIGTERM, 128 + SIGTERM, false, 100},
                 {"Ctrl-C, a terminal that speaks the keyboard protocol", "\x03", 0, 128 + SIGINT,
                  true, 100},
                 {"Ctrl-C over a slow link", "\x03", 0, 128 + SIGINT, false, 400},
                 {"SIGTERM over a slow link", "", SIGTERM, 128 + SIGTERM, true, 700},
                 // Later than a second: the wait is for the answer, not a set time.
                 {"Ctrl-C, the answer after 1.5 s", "\x03", 0, 128 + SIGINT, false, 1500},
                 {"SIGTERM, the answer after 2.5 s", "", SIGTERM, 128 + SIGTERM, false, 2500}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pty_options o;
        o.answer_ms = c.answer_ms;
        o.keep_terminal = true;
        o.kitty_keyboard = c.kitty;
        pty_term t(o);
        ASSERT_TRUE(t.wait_for(
            [&](const screen_image &) { return t.output().find("\x1b[c") != std::string::npos; }));
        if (c.sig)
            t.signal(c.sig);
        else
            t.send(c.key);
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.status(), c.status);
        // The answer sent, as the terminal would whether or not it was
        // waited for.
        ASSERT_TRUE(wait_until([&] { return !t.answers_held(); }, "the answer sent", patience,
                               [&] { t.pump(); }));
        EXPECT_EQ(t.unread(), "");
        EXPECT_EQ(t.modes(), t.modes_before());
        EXPECT_TRUE(t.output().ends_with("\x1b[?2004l"));
    }
}

// A terminal without an alternate screen, as GNU screen's default is: every
// way out clears it, so that no worksheet is left above the prompt.
TEST(WaysOut, WithoutAnAlternateScreenEveryWayOutClearsIt) {
    const struct {
        const char *name;
        std::string keys;
        int sig, status;
    } cases[] = {{"quit", "qy", 0, 0},
                 {"Ctrl-C", "\x03", 0, 128 + SIGINT},
                 {"SIGTERM", "", SIGTERM, 128 + SIGTERM},
                 {"SIGHUP", "", SIGHUP, 128 + SIGHUP}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pty_options o;
        o.env = {"TERM=vt100"};
        pty_term t(o);
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        t.send("CShown\r");
        ASSERT_TRUE(t.wait_row(3, "DELVARON: Shown"));
        if (c.sig)
            t.signal(c.sig);
        else
            t.send(c.keys);
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.status(), c.status);
        screen_image s = t.screen();
        EXPECT_FALSE(s.alternate);
        for (int y = 1; y <= 25; ++y)
            EXPECT_EQ(s.row_text(y), std::string(80, ' ')) << "row " << y;
        EXPECT_EQ(video_mismatches(s, 1, 25, [](int, int) { return false; }), "");
    }
}

// The same in tmux with its alternate screen off, and a suspend: the shell
// gets a clear screen, and fg paints the worksheet once, with one switch of
// paste mode.
TEST(WaysOut, ASuspendClearsTheScreenAndResumePaintsOnce) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.option("alternate-screen", "off");
    const screen_image sheet = with_chain_id(t, "Suspended");
    t.press("C-z");
    ASSERT_TRUE(t.wait_stopped());
    t.settle();
    screen_image s = t.screen();
    for (int y = 1; y <= 25; ++y)
        EXPECT_EQ(s.row_text(y), std::string(80, ' ')) << "row " << y;
    const std::size_t from = t.output().size();
    t.resume();
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.settle(300ms);
    EXPECT_EQ(t.screen(), sheet);
    const std::string after = t.output().substr(from);
    EXPECT_EQ(count(after, "\x1b[?2004h"), 1u);
    EXPECT_EQ(count(after, "SET UP LEVELS IN AN AUDIO CHAIN"), 1u);
    EXPECT_EQ(count(after, "Suspended"), 1u);
    // And Ctrl-C leaves it clear too.
    t.press("C-c");
    ASSERT_TRUE(t.wait_exit());
    s = t.screen();
    for (int y = 1; y <= 25; ++y)
        EXPECT_EQ(s.row_text(y), std::string(80, ' ')) << "row " << y;
}

// Alt as a terminal sends it without the keyboard protocol, Esc before the
// key (tmux's M-y): the PC's extended key, never Esc and then the key. At
// the main menu it rings the bell; in an entry it is swallowed; at the quit
// question it is no Y. The program runs on, nothing changed.
TEST(Alt, AltYAndAltQNeverQuit) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    const screen_image sheet = with_chain_id(t, "Alt held");
    int bells = t.bells();
    for (const char *key : {"M-y", "M-q", "M-Y", "M-Q"}) {
        SCOPED_TRACE(key);
        t.press(key);
        EXPECT_TRUE(t.wait_bells(++bells));
        EXPECT_EQ(t.screen(), sheet);
    }
    // In an entry.
    start_chain_id(t, "abc");
    for (const char *key : {"M-y", "M-q"})
        t.press(key);
    t.type("d");
    ASSERT_TRUE(t.wait_row(25, "DELVARON: abcd "));
    EXPECT_EQ(t.bells(), bells);
    t.press("Escape");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    // At the quit question: no quit, back at the main menu.
    for (const char *key : {"M-y", "M-q"}) {
        SCOPED_TRACE(key);
        t.type("q");
        ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
        t.press(key);
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        t.settle();
        EXPECT_EQ(t.screen().row_text(25).substr(0, 8), "SELECT: ");
    }
    EXPECT_EQ(t.screen().row_text(1), sheet.row_text(1));
    for (int y = 4; y <= 24; ++y)
        EXPECT_EQ(t.screen().row_text(y), sheet.row_text(y)) << "row " << y;
    quits_as_ever(t);
}

} // namespace
