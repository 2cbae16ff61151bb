// The terminals users have: the 80x24 window most open with, a TERM that
// cannot draw, keys typed in bursts, and one that speaks the keyboard
// protocol.
#include "needs.h"
#include "pty_term.h"
#include "steps.h"
#include "util.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace e2e;

namespace {

using clk = std::chrono::steady_clock;

const std::string wide_blank_row(80, ' ');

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
    ASSERT_TRUE(open_chain_id(t, 24));
    t.type("Small window");
    ASSERT_TRUE(t.wait_for([](const screen_image &now) { return now.cursor_x == 23; }));
    EXPECT_EQ(t.screen().cursor_y, 24);
    EXPECT_TRUE(t.row_text(24).starts_with("DELVARON: Small window "));
    t.press("Enter");
    ASSERT_TRUE(t.wait_row(24, picture::main_menu));
    EXPECT_EQ(t.row_text(3), id_row("Small window"));

    // The capture is of the PC screen: rows 1 to 24, the blank one included.
    const screen_image sheet = t.screen();
    ASSERT_TRUE(save_as(t, "sheet.txt", 24));
    ASSERT_TRUE(t.wait_row(24, picture::main_menu));
    std::string want;
    for (int y = 1; y <= 23; ++y)
        want += sheet.row_text(y) + "\r\n";
    want += wide_blank_row + "\r\n";
    EXPECT_EQ(slurp(t.dir() + "/sheet.txt"), want);

    // Help page 1 leaves out its row 24; page 2, whose lowest blank row is
    // 18, shows rows 19 to 24 one row up. The footer is on the last row.
    t.type("?");
    ASSERT_TRUE(t.wait_row(24, help_footer(1)));
    const screen_image page1 = t.screen();
    EXPECT_EQ(video_mismatches(page1, 24, 24, [](int x, int) { return x <= 77; }), "");
    EXPECT_FALSE(page1.cursor_visible);
    t.press("Down");
    ASSERT_TRUE(t.wait_row(24, help_footer(2)));
    const screen_image page2 = t.screen();
    t.resize(80, 25);
    // Shown whole, the page has its lowest blank row at 18.
    ASSERT_TRUE(t.wait_for([&](const screen_image &now) {
        return now.height == 25 && now.row_text(18) == wide_blank_row &&
               shows_without(page2, now, 18);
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
    ASSERT_NO_FATAL_FAILURE(start_chain_id(t, "half"));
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
    } const sizes[] = {{40, 20}, {79, 30}, {80, 22}, {24, 10}};
    for (const auto &size : sizes) {
        std::string now = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(now);
        tmux_term t;
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        t.resize(size.width, size.height);
        const std::string want = "delvaron needs a terminal of 80x23 or more (this one is " + now +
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
        // The name as the environment has it is outside text, and escaped.
        {"TERM=\x1b]0;T\x07\x9b",
         "delvaron: cannot drive this terminal (TERM=\\x1B]0;T\\x07\\x9B)\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env);
        pty_options o;
        o.env = {c.env};
        pty_term t(o);
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.status(), 2);
        // The one line on standard error is all the terminal got.
        EXPECT_EQ(t.output(), c.message);
        EXPECT_EQ(t.modes(), t.modes_before());
    }
}

// Esc and a key in one burst are Alt with that key, as a terminal sends
// it: in an entry an extended key, swallowed; in help one it does not
// list. Never Esc and then the key.
TEST(Terminals, EscAndQInOneBurstAreAltQInAnEntry) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    ASSERT_NO_FATAL_FAILURE(start_chain_id(t, "abc"));
    t.type("\x1bq");
    t.type("d");
    ASSERT_TRUE(t.wait_row(25, "DELVARON: abcd"));
    t.press("Enter");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_EQ(t.row_text(3), id_row("abcd"));
    EXPECT_EQ(t.bells(), 1);
}

TEST(Terminals, EscAndDownInOneBurstAreAltDownInHelp) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    const screen_image sheet = t.screen();
    t.type("?");
    ASSERT_TRUE(t.wait_row(25, help_footer(1)));
    // The pager passes over a key it does not list, silently.
    t.type("\x1b\x1b[B");
    t.settle(200ms);
    EXPECT_TRUE(t.row_text(25).starts_with(help_footer(1)));
    EXPECT_EQ(t.bells(), 1);
    t.press("Escape");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_EQ(t.screen(), sheet);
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

// Timed against the machine: the program without the sanitizers, alone.
class TimedTerminals : public timed_test {};

TEST_F(TimedTerminals, UnderTheKeyboardProtocolEscActsAtOnce) {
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
        bool small = false; // at the notice of a too small terminal
    } const ways[] = {
        {"quit", "qy", 0, 0, {">1", "<1"}},
        {"Ctrl-C", "\x1b[99;5u", 0, 128 + SIGINT, {">1", "<1"}},
        {"Ctrl-C at the notice", "\x1b[99;5u", 0, 128 + SIGINT, {">1", "<1"}, true},
        {"SIGTERM", "", SIGTERM, 128 + SIGTERM, {">1", "<1"}},
        {"SIGHUP", "", SIGHUP, 128 + SIGHUP, {">1", "<1"}},
        // Under the sanitizers their handler reports it and exits with
        // their own status.
        {"a crash", "", SIGSEGV, program_sanitized() ? 1 : 128 + SIGSEGV, {">1", "<1"}},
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
        if (w.small) {
            t.resize(40, 20);
            ASSERT_TRUE(t.wait_row(1, "delvaron needs a terminal"));
        }
        if (!w.keys.empty()) t.send(w.keys);
        if (w.sig) t.signal(w.sig);
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.status(), w.status);
        EXPECT_EQ(t.kitty_log(), w.log);
        EXPECT_EQ(t.modes(), t.modes_before());
        EXPECT_FALSE(t.screen().alternate);
    }
}

// A terminal that does not speak the protocol is sent neither a push nor a
// pop, whichever way the program ends.
TEST(Terminals, WithoutTheProtocolNothingIsPushed) {
    for (int sig : {0, SIGTERM}) {
        SCOPED_TRACE(sig ? "SIGTERM" : "quit");
        pty_term t;
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        // The terminal's answers read and acted on before the way out.
        ASSERT_TRUE(wait_idle(t));
        if (sig)
            t.signal(sig);
        else
            t.send("qy");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.output().find("\x1b[>"), std::string::npos);
        EXPECT_EQ(t.output().find("\x1b[<u"), std::string::npos);
    }
}

// The real program in a real kitty, on a virtual X server, keys pressed
// through the X server, what it did read back through its own screen
// capture and its exit.
class x_session {
  public:
    x_session() : dir_(tmp_.path()) {}
    ~x_session() {
        // Every path out, failures included, takes both down before the
        // directory goes.
        for (pid_t p : {kitty_, xvfb_})
            stop(p);
    }
    x_session(const x_session &) = delete;
    x_session &operator=(const x_session &) = delete;

    const std::string &dir() const { return dir_; }

    // Xvfb on a display it picks itself, free whatever else is running.
    ::testing::AssertionResult start_x() {
        int fds[2];
        if (::pipe(fds) != 0) return ::testing::AssertionFailure() << "pipe";
        xvfb_ =
            spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                  {}, fds[1]);
        ::close(fds[1]);
        std::string number;
        auto end = clk::now() + 10s;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && clk::now() < end) {
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            if (::read(fds[0], &c, 1) != 1) break;
            number += c;
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos)
            return ::testing::AssertionFailure() << "Xvfb gave no display";
        display_ = ":" + number.substr(0, number.find('\n'));
        return ::testing::AssertionSuccess();
    }

    // kitty running the program in dir(), its exit status written to a file.
    ::testing::AssertionResult start_kitty() {
        std::string script = "cd " + dir_ + " && " + bin + "; echo $? > " + dir_ + "/status";
        // Its remote control reads the screen, only to know when the program
        // is ready for the next key: keys typed ahead of a prompt are dropped.
        kitty_ = spawn({"kitty",
                        "--config",
                        "NONE",
                        "-o",
                        "initial_window_width=82c",
                        "-o",
                        "initial_window_height=27c",
                        "-o",
                        "remember_window_size=no",
                        "-o",
                        "enable_audio_bell=no",
                        "-o",
                        "allow_remote_control=yes",
                        "--listen-on",
                        "unix:" + dir_ + "/kitty.sock",
                        "--class",
                        "delvaron-e2e",
                        "sh",
                        "-c",
                        script},
                       {"LIBGL_ALWAYS_SOFTWARE=1"});
        // The window, then the worksheet in it: the first capture works.
        auto end = clk::now() + 30s;
        while (clk::now() < end) {
            int status = 0;
            if (::waitpid(kitty_, &status, WNOHANG) == kitty_) {
                kitty_ = -1;
                return ::testing::AssertionFailure() << "kitty ended at once, status " << status;
            }
            run_result r = xdo({"search", "--class", "delvaron-e2e"});
            if (r.status == 0 && !r.out.empty()) {
                window_ = r.out.substr(0, r.out.find('\n'));
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
        if (window_.empty()) return ::testing::AssertionFailure() << "no kitty window";
        xdo({"windowfocus", "--sync", window_});
        return ::testing::AssertionSuccess();
    }

    // The last row of the screen with something on it starts with prefix.
    ::testing::AssertionResult wait_last_row(const std::string &prefix, duration timeout = 20s) {
        std::string last;
        auto end = clk::now() + timeout;
        while (clk::now() < end) {
            run_result r = run({"kitty", "@", "--to", "unix:" + dir_ + "/kitty.sock", "get-text"},
                               "/dev/null", env({}));
            std::istringstream in(r.out);
            last.clear();
            for (std::string line; std::getline(in, line);)
                if (line.find_first_not_of(' ') != std::string::npos) last = line;
            if (last.starts_with(prefix)) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(100ms);
        }
        return ::testing::AssertionFailure()
               << "the last row is \"" << last << "\", not \"" << prefix << "...\"";
    }

    run_result xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return run(args, "/dev/null", env({}));
    }
    void type(const std::string &text) { xdo({"type", "--delay", "60", text}); }
    void key(const std::string &name) { xdo({"key", name}); }

    // The program's own capture of its screen into name: S, the name, Enter.
    std::vector<std::string> capture(const std::string &name) {
        type("S");
        EXPECT_TRUE(wait_last_row("SAVE TO"));
        type(name);
        key("Return");
        std::string path = dir_ + "/" + name, text;
        auto end = clk::now() + 20s;
        while (text.size() < capture_size && clk::now() < end) {
            std::this_thread::sleep_for(100ms);
            text = slurp(path);
        }
        EXPECT_TRUE(wait_last_row("SELECT:"));
        std::vector<std::string> rows;
        for (int y = 1; capture_at(y + 1) <= text.size(); ++y)
            rows.push_back(capture_row(text, y).substr(0, 80));
        return rows;
    }

    // The program's exit status, once it has ended; -1 if it has not.
    int wait_status(duration timeout) {
        auto end = clk::now() + timeout;
        while (clk::now() < end) {
            std::string s = slurp(dir_ + "/status");
            if (!s.empty()) return std::atoi(s.c_str());
            std::this_thread::sleep_for(100ms);
        }
        return -1;
    }

  private:
    std::vector<std::string> env(const std::vector<std::string> &more) const {
        const char *path = std::getenv("PATH");
        std::vector<std::string> e{std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
                                   "HOME=" + dir_, "LANG=C.UTF-8", "DISPLAY=" + display_};
        e.insert(e.end(), more.begin(), more.end());
        return e;
    }

    pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &more,
                int fd3 = -1) {
        const std::vector<std::string> e = env(more);
        std::vector<char *> a = exec_array(argv), ev = exec_array(e);
        pid_t pid = ::fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (fd3 >= 0) ::dup2(fd3, 3);
            ::execvpe(a[0], a.data(), ev.data());
            ::_exit(127);
        }
        return pid;
    }

    static void stop(pid_t pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        auto end = clk::now() + 5s;
        while (clk::now() < end) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(20ms);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    temp_dir tmp_;
    std::string dir_, display_, window_;
    pid_t xvfb_ = -1, kitty_ = -1;
};

// Where no X server or kitty can start here (no GPU context for kitty, a
// container without what Xvfb needs), the test says why and skips: that is
// the machine, not the program.
TEST(RealKitty, AltXIsAKeyOfItsOwnAndEscActs) {
    for (const char *tool : {"Xvfb", "kitty", "xdotool"})
        SKIP_WITHOUT(on_path(tool), tool);
    x_session x;
    if (auto r = x.start_x(); !r) GTEST_SKIP() << "Xvfb cannot start: " << r.message();
    if (auto r = x.start_kitty(); !r) GTEST_SKIP() << "kitty cannot start: " << r.message();
    ASSERT_TRUE(x.wait_last_row("SELECT:"));
    std::vector<std::string> rows = x.capture("start.txt");
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[0], picture::startup[0]);

    // Alt+x in an entry is the PC's extended key, which the line editor
    // swallows; as ESC x it would have cancelled the entry.
    x.type("C");
    ASSERT_TRUE(x.wait_last_row("DELVARON:"));
    x.type("abc");
    ASSERT_TRUE(x.wait_last_row("DELVARON: abc"));
    x.key("alt+x");
    x.type("yz");
    ASSERT_TRUE(x.wait_last_row("DELVARON: abcyz"));
    x.key("Return");
    ASSERT_TRUE(x.wait_last_row("SELECT:"));
    rows = x.capture("alt.txt");
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[2], id_row("abcyz"));

    // Esc in an entry throws it away.
    x.type("C");
    ASSERT_TRUE(x.wait_last_row("DELVARON:"));
    x.type("zzz");
    ASSERT_TRUE(x.wait_last_row("DELVARON: zzz"));
    x.key("Escape");
    ASSERT_TRUE(x.wait_last_row("SELECT:"));
    rows = x.capture("esc.txt");
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[2], id_row(""));

    // Esc at the main menu asks whether to quit; Y ends it.
    x.key("Escape");
    ASSERT_TRUE(x.wait_last_row("DO YOU REALLY WANT TO QUIT"));
    x.type("y");
    EXPECT_EQ(x.wait_status(20s), 0);
}

} // namespace
