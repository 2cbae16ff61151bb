// Pastes through a real terminal, by tmux's own paste and as bytes on a
// bare pseudo-terminal: whatever a paste holds (Ctrl-Z, Ctrl-C, its own end
// mark, line breaks, a megabyte), it is text, the worksheet stays, and
// nothing of it reaches the shell.
#include "idle.h"
#include "pty_term.h"
#include "steps.h"
#include "util.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

class Pasted : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        t = start_terminal(GetParam());
        ASSERT_TRUE(t->wait_row(25, picture::main_menu));
        t->type("CKept\r");
        ASSERT_TRUE(t->wait_row(25, picture::main_menu));
        t->settle(200ms);
        before = t->screen();
    }
    // The program runs, not stopped, and no file landed.
    void expect_nothing_run() {
        std::string state = proc_state(t->pid());
        EXPECT_TRUE(state == "R" || state == "S") << "state " << state;
        EXPECT_FALSE(fs::exists(t->dir() + "/FILE"));
    }
    // Back at the main menu, the worksheet as it was but for row 3.
    void expect_worksheet_but_id(const std::string &id) {
        ASSERT_TRUE(t->wait_row(25, picture::main_menu));
        screen_image s = t->screen();
        for (int y = 1; y <= 24; ++y)
            EXPECT_EQ(s.row_text(y), y == 3 ? id_row(id) : before.row_text(y)) << "row " << y;
        EXPECT_EQ(video_mismatches(s, 1, 24, [&](int x, int y) { return before.reverse(x, y); }),
                  "");
    }
    std::unique_ptr<terminal> t;
    screen_image before;
};

// The paste that once stopped the program and had the shell run the rest.
TEST_P(Pasted, ACtrlZInAPasteIsNoSuspend) {
    ASSERT_TRUE(open_chain_id(*t));
    const int bells = t->bells();
    t->paste("abc\x1a" + std::string(300, '0') + "\rtouch FILE\r");
    ASSERT_TRUE(t->wait_row(25, "DELVARON: abc" + std::string(52, '0')));
    EXPECT_TRUE(t->wait_bells(bells + 1));
    expect_nothing_run();
    t->type("\r");
    expect_worksheet_but_id("abc" + std::string(52, '0'));
}

TEST_P(Pasted, ACtrlCInAPasteIsNoInterrupt) {
    ASSERT_TRUE(open_chain_id(*t));
    const int bells = t->bells();
    t->paste("abc\x03"
             "def\rtouch FILE\r");
    ASSERT_TRUE(t->wait_row(25, "DELVARON: abcdef"));
    EXPECT_TRUE(t->wait_bells(bells + 1));
    expect_nothing_run();
    t->type("\r");
    expect_worksheet_but_id("abcdef");
}

// A paste holding the paste-end mark: what follows it is pasted too.
TEST_P(Pasted, ItsOwnEndMarkInsideIsText) {
    const int bells = t->bells();
    t->paste("abc\x1b[201~ qy");
    EXPECT_TRUE(t->wait_bells(bells + 1));
    t->settle(200ms);
    EXPECT_EQ(t->screen(), before);
    expect_nothing_run();
    ASSERT_TRUE(open_chain_id(*t));
    t->paste("ab\x1b[201~cd");
    ASSERT_TRUE(t->wait_row(25, "DELVARON: ab[201~cd"));
    t->type("\r");
    expect_worksheet_but_id("ab[201~cd");
}

// The same with the end mark where the terminal's reads cut the paste (a
// read takes 4,095 bytes): what came just after it is still the paste's.
TEST_P(Pasted, ItsOwnEndMarkAtAReadBoundaryIsText) {
    for (std::size_t n : {4082u, 4083u, 4084u, 4083u + 4095u}) {
        SCOPED_TRACE(n);
        const int bells = t->bells();
        t->paste(std::string(n, 'x') + "\x1b[201~cINJECTED\rqy");
        EXPECT_TRUE(t->wait_bells(bells + 1));
        t->settle(200ms);
        EXPECT_EQ(t->screen(), before);
        expect_nothing_run();
    }
}

// A paste whose end never comes ends by itself after a second, with one
// bell; keys act again.
TEST_P(Pasted, AnUnendedPasteEndsWithOneBell) {
    const int bells = t->bells();
    t->paste("\x1b[200~qy\r", false);
    EXPECT_TRUE(t->wait_bells(bells + 1, 3s));
    // That no second bell comes can only be seen over a time; it is counted
    // from the program asleep with no timer left, so a slow one cannot
    // outwait it.
    t->settle(1200ms);
    EXPECT_EQ(t->bells(), bells + 1);
    ASSERT_TRUE(open_chain_id(*t));
    // In an entry, the text goes in and the bell is its cut's.
    t->paste("\x1b[200~xyz", false);
    ASSERT_TRUE(t->wait_row(25, "DELVARON: xyz"));
    EXPECT_TRUE(t->wait_bells(bells + 2, 3s));
    t->type("!\r");
    expect_worksheet_but_id("xyz!");
    expect_nothing_run();
}

// A paste larger than the key queue loses text, never its end.
TEST_P(Pasted, ALargePasteKeepsItsEnd) {
    const int bells = t->bells();
    t->paste(std::string(5000, 'q'));
    EXPECT_TRUE(t->wait_bells(bells + 1));
    t->settle(200ms);
    EXPECT_EQ(t->screen(), before);
    ASSERT_TRUE(open_chain_id(*t));
    t->type("\x1b");
    expect_worksheet_but_id("");
}

// A megabyte into an entry: the entry full, one bell.
TEST_P(Pasted, AHugePasteIntoAnEntryRingsOnce) {
    ASSERT_TRUE(open_chain_id(*t));
    const int bells = t->bells();
    t->paste(std::string(1 << 20, 'y'));
    ASSERT_TRUE(t->wait_row(25, "DELVARON: " + std::string(55, 'y')));
    EXPECT_TRUE(t->wait_bells(bells + 1, 20s));
    EXPECT_TRUE(wait_idle(*t));
    t->type("\r");
    expect_worksheet_but_id(std::string(55, 'y'));
}

// Lines pasted into an entry never run together: the first goes in, the
// rest goes with one bell.
TEST_P(Pasted, AMultiLinePasteIntoAnEntryTakesItsFirstLine) {
    t->type("I");
    ASSERT_TRUE(t->wait_row(25, "SELECT: INPUT"));
    t->type("S");
    ASSERT_TRUE(t->wait_row(25, "ENTER INPUT SIGNAL in <d>Bm or <V>olts"));
    t->type("D");
    ASSERT_TRUE(t->wait_row(25, "ENTER INPUT SIGNAL LEVEL in dBM:"));
    const int bells = t->bells();
    t->paste("-40\n-124\n");
    ASSERT_TRUE(t->wait_row(25, "ENTER INPUT SIGNAL LEVEL in dBM: -40"));
    EXPECT_TRUE(t->wait_bells(bells + 1));
    EXPECT_EQ(t->screen().row_text(25).find("-124"), std::string::npos);
    t->type("\r");
    ASSERT_TRUE(t->wait_row(25, "SELECT: INPUT"));
    t->type("\r");
    ASSERT_TRUE(t->wait_row(25, picture::main_menu));
    screen_image s = t->screen();
    EXPECT_EQ(s.row_text(7).substr(0, 27), "|Signal: -40.00     7750.0|");
    EXPECT_EQ(s.row_text(8).substr(0, 27), before.row_text(8).substr(0, 27));
}

// A paste across a resize to a terminal too small and back: its end, or
// the second without a byte when none comes, ends it whatever the size was
// when its bytes came, and keys act after it: at the main menu, in an entry
// and in help.
TEST_P(Pasted, AcrossAResizeItEndsAndKeysActAfter) {
    const struct {
        const char *name, *key, *shows;
        std::string before, after; // the paste's bytes before the resize, after it
        std::string id;            // the chain ID once "ok" is typed in the entry
    } places[] = {
        {"at the main menu", "", picture::main_menu, "\x1b[200~", "\x1b[201~", ""},
        {"in the chain ID entry", "C", "DELVARON:", "\x1b[200~", "\x1b[201~", "ok"},
        {"in help", "?", "[SCRN# 1 of 9]", "\x1b[200~", "\x1b[201~", ""},
        {"in the entry, no end", "C", "DELVARON:", "\x1b[200~ab", "", "abok"},
    };
    for (const auto &p : places) {
        SCOPED_TRACE(p.name);
        if (*p.key) t->type(p.key);
        ASSERT_TRUE(t->wait_row(25, p.shows));
        const int bells = t->bells();
        t->paste(p.before, false);
        t->resize(60, 20);
        ASSERT_TRUE(t->wait_row(1, "delvaron needs a terminal"));
        t->paste("x", false);
        t->resize(80, 25);
        ASSERT_TRUE(t->wait_row(25, p.shows));
        if (p.after.empty())
            EXPECT_TRUE(t->wait_bells(bells + 1, 3s)); // the end that never came
        else
            t->paste(p.after, false);
        if (*p.key == 'C') {
            t->type("ok\r");
            ASSERT_TRUE(t->wait_row(25, picture::main_menu));
            EXPECT_EQ(t->row_text(3), id_row(p.id));
        } else if (*p.key == '?') {
            t->press("Escape");
            ASSERT_TRUE(t->wait_row(25, picture::main_menu));
        }
        t->type("v");
        ASSERT_TRUE(t->wait_row(25, "DELVARON version"));
        ASSERT_TRUE(t->wait_row(25, picture::main_menu));
    }
    t->type("q");
    ASSERT_TRUE(t->wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t->type("y");
    ASSERT_TRUE(t->wait_exit());
    EXPECT_EQ(t->status(), 0);
}

INSTANTIATE_TEST_SUITE_P(E2e, Pasted, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Tmux" : "BarePty"; });

// A paste that comes while the start-up query waits for its answer (GNU
// screen's comes after about 100 ms): the paste ends, and the main menu
// answers keys.
TEST(PasteAtStartUp, ALargePasteBeforeTheAnswerLosesNothingOfTheMenu) {
    temp_dir here(true);
    pty_options o;
    o.answer_ms = 100;
    pty_term t(o);
    ASSERT_TRUE(t.wait_for(
        [&](const screen_image &) { return t.output().find("\x1b[c") != std::string::npos; }));
    t.send("\x1b[200~" + std::string(5000, 'q') + "\x1b[201~");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.settle();
    ASSERT_TRUE(open_chain_id(t));
    t.send("\x1b");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.send("qy");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 0);
}

// A paste that holds its own end mark, then 60 Backspaces, a chain ID and
// Enter, S and a file's name, and then the terminal's end, all in one write:
// what once typed its tail as keys when a read ended at the inner mark.
std::string spliced_paste(std::size_t xs) {
    return "\x1b[200~" + std::string(xs, 'x') + "\x1b[201~" + std::string(60, '\x7f') +
           "INJECTED\rSFILE\r\x1b[201~";
}

// The spliced paste into the chain ID entry has gone in as text (the entry
// full of x's, its rest rung away), so that Esc leaves the entry with no ID
// set, and no file was saved.
void expect_spliced_paste_was_text(pty_term &t) {
    ASSERT_TRUE(t.wait_row(25, "DELVARON: " + std::string(55, 'x'), 10s));
    // Esc as a hand types it, once the paste and its end are taken.
    ASSERT_TRUE(wait_taken(t));
    t.send("\x1b");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_EQ(t.screen().row_text(3), id_row(""));
    EXPECT_FALSE(fs::exists(t.dir() + "/FILE"));
}

// The program's output stopped (Scroll Lock, a stalled ssh link, a frozen
// emulator) as the paste comes: the program is held up in the write of its
// echo while the rest comes, but that rest is the paste's text wherever the
// reads cut it. The x's run over where the terminal's reads, 4,095 bytes
// each, end right at the inner mark (4,083 and 8,178 of them) and around.
class SplicedPasteAt : public ::testing::TestWithParam<std::pair<std::size_t, std::size_t>> {};

TEST_P(SplicedPasteAt, WhileTheOutputIsStoppedIsText) {
    pty_options o;
    o.own_dir = true;
    pty_term t(o);
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    for (std::size_t xs = GetParam().first; xs <= GetParam().second; ++xs) {
        SCOPED_TRACE(xs);
        ASSERT_TRUE(open_chain_id(t));
        t.set_flow(false);
        t.send(spliced_paste(xs));
        ASSERT_TRUE(
            wait_until([&] { return t.unread_by_program() == 0 && blocked_in_write(t.pid(), 1); },
                       "the paste read, and the program held up in a write"));
        t.set_flow(true);
        expect_spliced_paste_was_text(t);
    }
}

INSTANTIATE_TEST_SUITE_P(E2e, SplicedPasteAt,
                         ::testing::Values(std::pair<std::size_t, std::size_t>{4070, 4100},
                                           std::pair<std::size_t, std::size_t>{8170, 8190}),
                         [](const auto &info) {
                             return "From" + std::to_string(info.param.first) + "To" +
                                    std::to_string(info.param.second);
                         });

// The program short of CPU, emulated by stopping it: while the whole paste
// comes, or between the read that ends at the inner mark and the rest,
// longer than a paste's end waits. Either way the rest is the paste's.
TEST(SplicedPaste, WithTheProgramHeldUpIsText) {
    pty_options o;
    o.own_dir = true;
    pty_term t(o);
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    for (bool between : {false, true})
        for (std::size_t xs : {std::size_t{100}, std::size_t{4083}, std::size_t{8178}}) {
            SCOPED_TRACE(std::string(between ? "between the reads, " : "around the write, ") +
                         std::to_string(xs));
            ASSERT_TRUE(open_chain_id(t));
            const std::string paste = spliced_paste(xs);
            const std::size_t inner = 6 + xs + 6;
            if (between) {
                t.send(paste.substr(0, inner));
                ASSERT_TRUE(wait_until([&] { return t.unread_by_program() == 0; },
                                       "the paste read up to its inner mark"));
            }
            t.signal(SIGSTOP);
            ASSERT_TRUE(wait_until([&] { return proc_state(t.pid()) == "T"; }, "stopped"));
            t.send(between ? paste.substr(inner) : paste);
            // Stopped for longer than a paste's end waits for more.
            const auto held = std::chrono::steady_clock::now() + 200ms;
            ASSERT_TRUE(wait_until([&] { return std::chrono::steady_clock::now() >= held; },
                                   "a paste's end outwaited"));
            t.signal(SIGCONT);
            expect_spliced_paste_was_text(t);
        }
}

// An interactive shell with job control in a tmux pane, the program
// started from its command line as a user would.
class shell_pane {
  public:
    shell_pane() {
        const char *path = std::getenv("PATH");
        env_ = {std::string("PATH=") + (path && *path ? path : "/usr/bin:/bin"),
                "HOME=" + dir_.path(), "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
        tmux({"new-session", "-d",     "-x",          "80",        "-y",          "25",
              "-s",          "sh",     "-c",          dir_.path(), "env",         "-i",
              env_[0],       env_[1],  env_[2],       env_[3],     "TERM=screen", "PS1=$ ",
              "bash",        "--norc", "--noprofile", "-i"});
    }
    ~shell_pane() { tmux({"kill-server"}); }
    void keys(const std::string &k, bool literal = true) {
        if (literal)
            tmux({"send-keys", "-t", "sh", "-l", "--", k});
        else
            tmux({"send-keys", "-t", "sh", k});
    }
    // Into the program in the foreground, which has bracketed paste on:
    // done once it has read the text and its marks, and holds none of it
    // back for more to come.
    ::testing::AssertionResult paste(const std::string &text) {
        const std::string buf = dir_.path() + "/paste.buf";
        std::ofstream(buf, std::ios::binary) << text;
        const pid_t program = foreground();
        const long long before = bytes_read(program);
        if (program <= 1 || before < 0)
            return ::testing::AssertionFailure() << "no program in the foreground";
        tmux({"load-buffer", "-b", "t", buf});
        tmux({"paste-buffer", "-d", "-p", "-b", "t", "-t", "sh"});
        const long long sent = static_cast<long long>(text.size()) + 12;
        return wait(
            [&] {
                return has_read(program, before + sent) && process_waiting(program, hand_pause_ms);
            },
            "the paste read");
    }
    // The shell's foreground job, the program it started: its process group,
    // which job control made the program's own.
    pid_t foreground() {
        const pid_t shell =
            std::atoi(tmux({"display-message", "-p", "-t", "sh", "#{pane_pid}"}).out.c_str());
        const std::string stat = slurp(proc_path(shell, "stat"));
        const auto paren = stat.rfind(')');
        if (paren == std::string::npos) return -1;
        std::istringstream fields(stat.substr(paren + 1));
        std::string state;
        long ppid = 0, group = 0, session = 0, tty = 0, tpgid = -1;
        fields >> state >> ppid >> group >> session >> tty >> tpgid;
        return static_cast<pid_t>(tpgid);
    }
    // The pane's rows as text, and the row the cursor is on.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        std::istringstream in(tmux({"capture-pane", "-p", "-t", "sh"}).out);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    std::string cursor_row() {
        int y = std::atoi(tmux({"display-message", "-p", "-t", "sh", "#{cursor_y}"}).out.c_str());
        auto r = rows();
        return y < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(y)] : "";
    }
    ::testing::AssertionResult wait(const std::function<bool()> &done, const char *what) {
        auto r = wait_until(done, what);
        if (!r) {
            r << ":\n";
            for (const std::string &row : rows())
                r << row << "\n";
        }
        return r;
    }
    ::testing::AssertionResult wait_last(const std::string &prefix) {
        return wait(
            [&] {
                auto r = rows();
                for (auto it = r.rbegin(); it != r.rend(); ++it)
                    if (!it->empty()) return it->starts_with(prefix);
                return false;
            },
            prefix.c_str());
    }
    const std::string &dir() const { return dir_.path(); }

  private:
    run_result tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-S", dir_.path() + "/sock", "-f", "/dev/null"});
        return run(args, "/dev/null", env_);
    }
    temp_dir dir_;
    std::vector<std::string> env_;
};

// Pasted under a real shell with job control, a Ctrl-Z or Ctrl-C in the
// paste stops nothing and ends nothing: the shell has run nothing, and once
// the program is left its command line is empty.
TEST(PasteUnderAShell, NothingOfItReachesTheShell) {
    for (const char *key : {"\x1a", "\x03"}) {
        SCOPED_TRACE(key[0] == '\x1a' ? "Ctrl-Z" : "Ctrl-C");
        shell_pane sh;
        ASSERT_TRUE(sh.wait_last("$"));
        sh.keys(bin);
        sh.keys("Enter", false);
        ASSERT_TRUE(sh.wait_last(picture::main_menu));
        sh.keys("C");
        ASSERT_TRUE(sh.wait_last("DELVARON:"));
        ASSERT_TRUE(sh.paste(std::string("abc") + key + std::string(300, '0') + "\rtouch FILE\r"));
        ASSERT_TRUE(sh.wait_last("DELVARON: abc000"));
        sh.keys("Enter", false);
        ASSERT_TRUE(sh.wait_last(picture::main_menu));
        EXPECT_FALSE(fs::exists(sh.dir() + "/FILE"));
        sh.keys("qy");
        ASSERT_TRUE(sh.wait([&] { return sh.cursor_row() == "$"; }, "the prompt, empty"));
        // Nothing ran, nothing waits as a job, nothing is typed ahead.
        sh.keys("jobs; echo done");
        sh.keys("Enter", false);
        ASSERT_TRUE(sh.wait_last("$"));
        auto rows = sh.rows();
        std::vector<std::string> shown;
        for (const std::string &r : rows)
            if (!r.empty()) shown.push_back(r);
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown[shown.size() - 3], "$ jobs; echo done");
        EXPECT_EQ(shown[shown.size() - 2], "done");
        EXPECT_FALSE(fs::exists(sh.dir() + "/FILE"));
    }
}

} // namespace
