// What a clumsy or hostile world does to the program: pastes, signals from
// outside while it is blocked, captures into FIFOs, devices and full disks,
// the quit key, a wrong size in the environment. Nothing of it may lose the
// worksheet, hang the program or leave the terminal raw.
#include "needs.h"
#include "pty_term.h"
#include "steps.h"
#include "util.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Rows 1 to 24 as they were: the worksheet is intact.
void expect_worksheet(const screen_image &now, const screen_image &before) {
    for (int y = 1; y <= 24; ++y)
        EXPECT_EQ(now.row_text(y), before.row_text(y)) << "row " << y;
    EXPECT_EQ(video_mismatches(now, 1, 24, [&](int x, int y) { return before.reverse(x, y); }), "");
}

// The program's last word on bracketed paste: 'h' on, 'l' off, 0 none.
char paste_mode(const std::string &out) {
    std::size_t i = out.rfind("\x1b[?2004");
    return i == std::string::npos || i + 7 >= out.size() ? 0 : out[i + 7];
}

// The program waits for room in a capture's FIFO: it has path open and
// sits in poll(2), the keyboard watched meanwhile.
bool waiting_on_capture(pid_t pid, const std::string &path) {
#ifdef SYS_poll
    if (blocked_in(pid) != SYS_poll) return false;
#else
    if (blocked_in(pid) != SYS_ppoll) return false;
#endif
    std::error_code ec;
    const fs::path want = fs::absolute(path);
    for (const auto &fd : fs::directory_iterator(proc_path(pid, "fd"), ec))
        if (fs::read_symlink(fd.path(), ec) == want) return true;
    return false;
}

// A FIFO with a reader that reads nothing and a buffer already full, so
// that a capture into it blocks in its first write.
struct full_fifo {
    int rd = -1, wr = -1;
    explicit full_fifo(const std::string &path) {
        if (::mkfifo(path.c_str(), 0600) != 0) return;
        rd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        wr = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        char block[4096] = {};
        while (::write(wr, block, sizeof block) > 0) {
        }
    }
    ~full_fifo() {
        for (int fd : {rd, wr})
            if (fd >= 0) ::close(fd);
    }
    void reader_goes() {
        ::close(rd);
        rd = -1;
    }
};

// Every signal whose default ends a process ends the program at once with
// the terminal given back, wherever it stands: under tmux, as the shell
// there sees it (at the menu, in a line entry, in help, which hides the
// cursor; Ctrl-C typed as a user does), and on a bare terminal, where
// nothing stands between (idle, with its output stalled by a terminal that
// reads nothing, and blocked in a capture's write).
enum place { at_menu, in_entry, in_help, idle, stalled, capturing };
const char *const place_names[] = {"AtTheMenu", "InALineEntry",      "InHelp",
                                   "Idle",      "WithOutputStalled", "BlockedInACapture"};

struct ending {
    const char *name;
    int sig;
    bool typed = false; // Ctrl-C on the keyboard rather than kill(2)
};

struct signal_case {
    place where;
    ending how;
};

std::vector<signal_case> signal_cases() {
    const ending every[] = {{"INT", SIGINT},   {"TERM", SIGTERM}, {"HUP", SIGHUP},
                            {"QUIT", SIGQUIT}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2},
                            {"ALRM", SIGALRM}, {"PROF", SIGPROF}, {"VTALRM", SIGVTALRM},
                            {"XCPU", SIGXCPU}, {"IO", SIGIO},     {"PWR", SIGPWR},
                            {"SYS", SIGSYS},   {"TRAP", SIGTRAP}};
    const ending in_tmux[] = {{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"CtrlC", SIGINT, true}};
    std::vector<signal_case> v;
    for (place p : {at_menu, in_entry, in_help})
        for (const ending &e : in_tmux)
            v.push_back({p, e});
    for (place p : {idle, stalled, capturing})
        for (const ending &e : every)
            v.push_back({p, e});
    // Typed, Ctrl-C is read as a key, so every wait must watch the keyboard.
    for (place p : {idle, stalled, capturing})
        v.push_back({p, {"CtrlC", SIGINT, true}});
    return v;
}

void PrintTo(const signal_case &c, std::ostream *os) {
    *os << place_names[c.where] << ", " << c.how.name;
}

class EndingSignal : public ::testing::TestWithParam<signal_case> {};

TEST_P(EndingSignal, EndsItAtOnceWithTheTerminalGivenBack) {
    const place p = GetParam().where;
    const ending &e = GetParam().how;
    if (p <= in_help) {
        tmux_term t;
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        if (p == in_entry) start_chain_id(t, "half typed");
        if (p == in_help) {
            t.type("?");
            ASSERT_TRUE(t.wait_row(25, "[SCRN# 1 of 9]"));
        }
        ASSERT_FALSE(HasFatalFailure());
        if (e.typed)
            t.press("C-c");
        else
            ASSERT_EQ(::kill(t.pid(), e.sig), 0);
        expect_terminal_given_back(t, 128 + e.sig);
        return;
    }
    temp_dir here(true); // where the program, started here, captures
    std::unique_ptr<full_fifo> fifo;
    pty_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    if (p == stalled) {
        ASSERT_TRUE(stall(t));
    }
    if (p == capturing) {
        fifo = std::make_unique<full_fifo>("pipe");
        ASSERT_GE(fifo->wr, 0);
        t.send("Spipe\r");
        ASSERT_TRUE(wait_until([&] { return waiting_on_capture(t.pid(), "pipe"); },
                               "waiting to write the capture"));
    }
    if (e.typed)
        t.send("\x03");
    else
        t.signal(e.sig);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 128 + e.sig);
    EXPECT_EQ(t.modes(), t.modes_before());
    if (p != stalled) {
        screen_image s = t.screen();
        EXPECT_FALSE(s.alternate);
        EXPECT_TRUE(s.cursor_visible);
        EXPECT_EQ(paste_mode(t.output()), 'l');
    }
}

// Ctrl-C read in one piece with the terminal's answer to the start-up
// query: the way out has no answer left to wait for, and ends at once.
TEST(Robust, CtrlCWithTheTerminalsAnswerEndsAtOnce) {
    pty_options o;
    o.answer_ms = 10000; // the harness's own answer comes too late to count
    pty_term t(o);
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    auto sent = std::chrono::steady_clock::now();
    t.send("\x1b[?62c\x03");
    ASSERT_TRUE(t.wait_exit(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 500ms);
    EXPECT_EQ(t.status(), 128 + SIGINT);
    EXPECT_EQ(t.modes(), t.modes_before());
}

INSTANTIATE_TEST_SUITE_P(Robust, EndingSignal, ::testing::ValuesIn(signal_cases()),
                         [](const ::testing::TestParamInfo<signal_case> &i) {
                             return std::string(place_names[i.param.where]) + "_" +
                                    i.param.how.name;
                         });

// A crash has no wait loop to come back to: the terminal is given back from
// the signal handler, which then goes on to whatever handler was there
// before, so that a sanitizer's report still comes, and after the terminal
// is back, where it can be read.
struct crash {
    const char *name;
    int sig;
    bool handler_before; // one preloaded ahead of the program's own
};

void PrintTo(const crash &c, std::ostream *os) {
    *os << c.name << (c.handler_before ? ", a handler before" : "");
}

// Nothing can be loaded ahead of the sanitizer's runtime: a handler
// before the program's is tried on the program without them.
class Crash : public ::testing::TestWithParam<crash> {};
class UnsanitizedCrash : public unsanitized_test<Crash> {};

void gives_the_terminal_back(const crash &c) {
    pty_options o;
    const bool sanitized = program_sanitized();
    // Under them, their own handler is the one before, for what it handles.
    const bool chained =
        sanitized ? c.sig == SIGSEGV || c.sig == SIGBUS || c.sig == SIGFPE : c.handler_before;
    if (c.handler_before) o.env = {std::string("LD_PRELOAD=") + PREV_HANDLER};
    pty_term t(o);
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.signal(c.sig);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.modes(), t.modes_before());
    EXPECT_EQ(paste_mode(t.output()), 'l');
    const std::string &out = t.output();
    std::size_t back = out.rfind("\x1b[?1049l");
    ASSERT_NE(back, std::string::npos);
    if (!chained) {
        EXPECT_EQ(t.status(), 128 + c.sig);
    } else if (sanitized) {
        EXPECT_NE(out.find(std::string("ERROR: AddressSanitizer: ") + (c.name + 3), back),
                  std::string::npos)
            << out;
        EXPECT_NE(t.status(), 0);
    } else {
        EXPECT_NE(out.find("previous handler: modes given back", back), std::string::npos) << out;
        EXPECT_EQ(t.status(), 42);
    }
    EXPECT_TRUE(t.wait_for([](const screen_image &s) { return !s.alternate && s.cursor_visible; }));
}

TEST_P(Crash, GivesTheTerminalBackThenGoesOnToTheHandlerBeforeIt) {
    gives_the_terminal_back(GetParam());
}

TEST_P(UnsanitizedCrash, GivesTheTerminalBackThenGoesOnToTheHandlerBeforeIt) {
    gives_the_terminal_back(GetParam());
}

std::vector<crash> crashes(bool before) {
    std::vector<crash> v;
    for (auto [name, sig] : {std::pair{"SIGSEGV", SIGSEGV},
                             {"SIGBUS", SIGBUS},
                             {"SIGFPE", SIGFPE},
                             {"SIGILL", SIGILL},
                             {"SIGABRT", SIGABRT}})
        v.push_back({name, sig, before});
    return v;
}

std::string crash_name(const ::testing::TestParamInfo<crash> &i) {
    return std::string(i.param.name) + (i.param.handler_before ? "_WithAHandlerBefore" : "");
}

INSTANTIATE_TEST_SUITE_P(Robust, Crash, ::testing::ValuesIn(crashes(false)), crash_name);
INSTANTIATE_TEST_SUITE_P(Robust, UnsanitizedCrash, ::testing::ValuesIn(crashes(true)), crash_name);

// A FIFO that nobody reads fails to open at once.
TEST(Robust, ACaptureIntoAFifoWithoutAReaderCannotSave) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    const screen_image before = with_chain_id(t, "Into a pipe");
    ASSERT_EQ(::mkfifo((t.dir() + "/pipe").c_str(), 0600), 0);
    int bells = t.bells();
    ASSERT_TRUE(save_as(t, "pipe"));
    ASSERT_TRUE(t.wait_row(25, "!! CANNOT SAVE TO: pipe" + std::string(20, ' ') + " !!"));
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_TRUE(t.wait_bells(bells + 1));
    expect_worksheet(t.screen(), before);
    quits_as_ever(t);
}

// A write that the system refuses with a signal (the FIFO's reader gone,
// the file size limit passed) fails like any other: the message, the bell,
// and the program goes on.
TEST(Robust, AWriteKilledBySigpipeOrSigxfszIsAFileDeviceError) {
    for (int sig : {SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(sig == SIGPIPE ? "SIGPIPE" : "SIGXFSZ");
        tmux_term t;
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        const screen_image before = with_chain_id(t, "Write refused");
        int bells = t.bells();
        std::unique_ptr<full_fifo> fifo;
        const std::string name = sig == SIGPIPE ? "pipe" : "big.txt";
        if (sig == SIGPIPE) {
            fifo = std::make_unique<full_fifo>(t.dir() + "/pipe");
            ASSERT_GE(fifo->wr, 0);
        } else {
            rlimit lim{};
            ASSERT_EQ(::prlimit(t.pid(), RLIMIT_FSIZE, nullptr, &lim), 0);
            lim.rlim_cur = 1024; // the capture is 1968 bytes
            ASSERT_EQ(::prlimit(t.pid(), RLIMIT_FSIZE, &lim, nullptr), 0);
        }
        t.type("S" + name);
        t.press("Enter");
        if (sig == SIGPIPE) {
            ASSERT_TRUE(wait_until([&] { return waiting_on_capture(t.pid(), t.dir() + "/pipe"); },
                                   "waiting to write"));
            fifo->reader_goes();
        }
        ASSERT_TRUE(t.wait_row(25, "!! FILE/DEVICE ERROR !! "));
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        EXPECT_TRUE(t.wait_bells(bells + 1));
        if (sig == SIGXFSZ) {
            // Refused at the limit, and nothing half written left behind:
            // neither the file nor the temporary it was written to.
            EXPECT_FALSE(fs::exists(t.dir() + "/" + name));
            for (const std::string &f : names_in(t.dir()))
                EXPECT_EQ(f.find("delvaron-"), std::string::npos) << f;
        }
        expect_worksheet(t.screen(), before);
        quits_as_ever(t);
    }
}

// Over the terminal itself the capture's bytes go over the screen; the
// program then shows it afresh.
TEST(Robust, ACaptureOntoTheTerminalLeavesTheScreenRight) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    const screen_image before = with_chain_id(t, "On the tty");
    t.type("S/dev/tty");
    t.press("Enter");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.settle(300ms);
    EXPECT_EQ(t.screen(), before);
    quits_as_ever(t);
}

// A multi-line paste where a command key is wanted runs nothing: one bell.
TEST(Robust, APasteAtTheMainMenuRunsNothing) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    const screen_image before = with_chain_id(t, "Pasted over");
    int bells = t.bells();
    // Taken as keys, it would save a file and then quit.
    t.paste("Sjunk\nqy\n1G99\n\n");
    EXPECT_TRUE(t.wait_bells(bells + 1));
    EXPECT_EQ(t.screen(), before);
    EXPECT_FALSE(fs::exists(t.dir() + "/junk"));
    quits_as_ever(t);
}

// In a line entry a paste's printable characters go in as typed, of its
// first line only; the rest goes with one bell.
TEST(Robust, APasteIntoTheChainIdEntersItsText) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    ASSERT_TRUE(open_chain_id(t));
    int bells = t.bells();
    t.paste("Line\tone\nline two");
    ASSERT_TRUE(t.wait_row(25, "DELVARON: Lineone"));
    EXPECT_TRUE(t.wait_bells(bells + 1));
    t.press("Enter");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_EQ(t.row_text(3), "DELVARON: Lineone" + std::string(48, '_') + std::string(15, ' '));
    quits_as_ever(t);
}

// Over a slow link a paste comes in pieces, with pauses longer than the
// wait for the rest of an escape sequence, even inside its end: each piece
// read, and any wait as short as that run out, before the next comes.
void send_in_pieces(pty_term &t, std::initializer_list<const char *> pieces) {
    for (const char *piece : pieces)
        ASSERT_TRUE(t.send_taken(piece)) << piece;
}

TEST(Robust, APasteInPiecesOverABareTerminal) {
    // The same whether or not the terminal speaks the keyboard protocol,
    // under which keys come as reports and only a paste is raw text.
    for (bool kitty : {false, true}) {
        SCOPED_TRACE(kitty ? "keyboard protocol" : "plain");
        temp_dir here(true); // where the program, started here, captures
        pty_options o;
        o.kitty_keyboard = kitty;
        pty_term t(o);
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        t.settle();
        const screen_image before = t.screen();
        int bells = t.bells();
        send_in_pieces(t, {"\x1b[200~Sj", "unk\rq", "y\r\x1b", "[20", "1~"});
        EXPECT_TRUE(t.wait_bells(bells + 1));
        EXPECT_EQ(t.screen(), before);
        EXPECT_FALSE(fs::exists("junk"));

        ASSERT_TRUE(open_chain_id(t));
        send_in_pieces(t, {"\x1b[200~Studio", " B\r\n\x1b", "[201~"});
        // Enter by hand: not with the paste's end, which would make it text;
        // the last piece was taken, its end's wait run out, before it.
        t.send("\r");
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        EXPECT_EQ(t.screen().row_text(3).substr(0, 22), "DELVARON: Studio_B____");
        t.send("qy");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.status(), 0);
        EXPECT_EQ(t.modes(), t.modes_before());
        EXPECT_EQ(paste_mode(t.output()), 'l');
    }
}

// Bracketed paste is on while the program has the terminal, and off
// whenever the shell has it: after a suspend and at the end.
TEST(Robust, BracketedPasteIsOnOnlyWhileTheProgramRuns) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_EQ(paste_mode(t.output()), 'h');
    t.press("C-z");
    ASSERT_TRUE(t.wait_stopped());
    EXPECT_EQ(paste_mode(t.output()), 'l');
    t.resume();
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.settle();
    EXPECT_EQ(paste_mode(t.output()), 'h');
    quits_as_ever(t);
    EXPECT_EQ(paste_mode(t.output()), 'l');
}

// Killed while suspended, as the shell's `kill %1` does it (the signal,
// then SIGCONT) or a hangup does, the program leaves alone the terminal
// that the shell has now: it writes nothing to it and keeps its modes. So
// too after the shell's bg, which stops it again as soon as it reaches for
// the terminal.
TEST(Robust, AnEndingSignalWhileSuspendedLeavesTheShellsTerminal) {
    const struct {
        const char *name;
        int sig;
        bool bg;
    } cases[] = {
        {"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}, {"bg, SIGTERM", SIGTERM, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int sig = c.sig;
        tmux_term t;
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        t.press("C-z");
        ASSERT_TRUE(t.wait_stopped());
        t.settle();
        if (c.bg) {
            // Continued, it runs until it reaches for the terminal, and
            // stops again there: it has been switched out since, so it ran.
            const long ran = switches(t.pid());
            ::kill(t.pid(), SIGCONT);
            ASSERT_TRUE(
                wait_until([&] { return switches(t.pid()) > ran && proc_state(t.pid()) == "T"; },
                           "stopped again after it ran"));
        }
        const std::string tty = fs::read_symlink(proc_path(t.pid(), "fd/0"));
        // The shell's modes, which are not those the program started in.
        ASSERT_EQ(run({"stty", "-F", tty, "-echo"}).status, 0);
        const std::string modes = run({"stty", "-F", tty, "-g"}).out;
        const std::size_t written = t.output().size();
        ::kill(t.pid(), sig);
        ::kill(t.pid(), SIGCONT);
        // Gone, or a zombie that the shell has yet to reap.
        ASSERT_TRUE(wait_until(
            [&] {
                std::string state = proc_state(t.pid());
                return state.empty() || state == "Z";
            },
            "ended"));
        t.settle();
        EXPECT_EQ(run({"stty", "-F", tty, "-g"}).out, modes);
        EXPECT_EQ(t.output().substr(std::min(written, t.output().size())), "");
        t.resume();
        ASSERT_TRUE(t.wait_exit());
    }
}

// Ctrl-\ is a key like any unlisted one: the bell, and nothing lost. So is
// every other control key that a terminal's line discipline could take for
// itself (stop and start, literal next, discard, end of file, erase and
// kill, reprint, delayed suspend).
TEST(Robust, StrayControlKeysRingTheBell) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    const screen_image before = with_chain_id(t, "Not quit");
    for (const char *key :
         {"C-\\", "C-s", "C-q", "C-v", "C-o", "C-d", "C-u", "C-w", "C-r", "C-y"}) {
        SCOPED_TRACE(key);
        int bells = t.bells();
        t.press(key);
        EXPECT_TRUE(t.wait_bells(bells + 1));
        EXPECT_EQ(t.screen(), before);
    }
    quits_as_ever(t);
}

// The size is the terminal's, whatever LINES and COLUMNS say, and whether
// or not the terminal's description gives one (the Linux console's does
// not).
TEST(Robust, TheSizeIsTheTerminalsOwn) {
    const std::vector<std::string> envs[] = {
        {"LINES=10", "COLUMNS=20"}, {"TERM=linux"}, {"TERM=linux", "LINES=10", "COLUMNS=20"}};
    for (const auto &env : envs) {
        SCOPED_TRACE(env.size() == 1 ? env[0] : env[0] + ", LINES and COLUMNS");
        pty_options o;
        o.env = env;
        pty_term t(o);
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        EXPECT_EQ(sheet_mismatches(t.screen(), picture::startup), "");
        t.send("qy");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.status(), 0);
    }
}

} // namespace
