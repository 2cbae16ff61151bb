/*
 * Plays a user's part with the program and watches its process from outside. The steps wait for a
 * prompt on a row before they type, since a key sent early would be lost or taken for something
 * else. The waits on the process poll /proc through wait_until(). A failed ASSERT_TRUE returns
 * only from the step it stands in, so a step built on others carries on unless it asks whether the
 * test has already failed.
 */
#include "steps.h"

#include "idle.h"
#include "pty_term.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/syscall.h>
#include <thread>

namespace e2e {

std::unique_ptr<terminal> start_terminal(bool in_tmux) {
    if (in_tmux) return std::make_unique<tmux_term>();
    pty_options o;
    // Files the program writes by relative name then land in a temporary directory, as they do
    // under tmux.
    o.own_dir = true;
    return std::make_unique<pty_term>(o);
}

::testing::AssertionResult open_chain_id(terminal &t, int row) {
    t.type("C");
    return t.wait_row(row, "DELVARON: ");
}

void start_chain_id(terminal &t, std::string_view text) {
    ASSERT_TRUE(open_chain_id(t));
    t.type(text);
    ASSERT_TRUE(t.wait_row(25, "DELVARON: " + std::string(text)));
}

screen_image with_chain_id(terminal &t, std::string_view text) {
    start_chain_id(t, text);
    t.press("Enter");
    EXPECT_TRUE(t.wait_row(25, picture::main_menu));
    // The menu's row may show before the rest of the repaint has been read.
    t.settle();
    return t.screen();
}

::testing::AssertionResult save_as(terminal &t, std::string_view name, int row) {
    t.type("S");
    auto r = t.wait_row(row, "SAVE TO <DR:FILENAME.EXT>: ");
    // Without the prompt, the name's letters would act as menu keys. Success says that the prompt
    // came and the name was sent, not that the file is written yet.
    if (!r) return r;
    t.type(name);
    t.press("Enter");
    return r;
}

// Row y is picture[y - 1], and row 25 is not compared. The screen must be 80 wide, or row 24 alone
// would differ.
std::string sheet_mismatches(const screen_image &s, const char *const picture[23]) {
    std::string bad;
    for (int y = 1; y <= 24; ++y) {
        const std::string want = y <= 23 ? picture[y - 1] : std::string(80, ' ');
        if (s.row_text(y) != want)
            bad +=
                "row " + std::to_string(y) + " is |" + s.row_text(y) + "|, wanted |" + want + "|\n";
    }
    // The parameter named picture does not get in the way: before :: only namespaces and types are
    // looked up.
    std::string video = video_mismatches(s, 1, 24, picture::entry_cell);
    if (!video.empty()) bad += "video: " + video + "\n";
    return bad;
}

void expect_terminal_given_back(tmux_term &t, int status) {
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), status);
    // Two empty strings would compare equal below and prove nothing, so the first must hold
    // something.
    EXPECT_FALSE(t.stty_before().empty());
    EXPECT_EQ(t.stty_after(), t.stty_before());
    screen_image s = t.screen();
    EXPECT_FALSE(s.alternate) << s.dump();
    EXPECT_TRUE(s.cursor_visible);
}

void quits_as_ever(tmux_term &t) {
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    expect_terminal_given_back(t, 0);
}

// Makes 80 columns, 10 + 55 + 15: "AB C" becomes AB_C and 51 underscores. The id must be at most
// 55 characters of one byte each, as the subtraction is unsigned.
std::string id_row(std::string_view id) {
    std::string field(id);
    std::replace(field.begin(), field.end(), ' ', '_');
    return "DELVARON: " + field + std::string(55 - id.size(), '_') + std::string(15, ' ');
}

std::string help_footer(int n) {
    return "[SCRN# " + std::to_string(n) +
           " of 9]▒PRESS:▒<ENTER>▒<↓>▒<Pg Dn>▒<↑>▒<Pg Up>▒▒+++ <Esc> to EXIT +++▒";
}

void answer(terminal &t, std::string_view prompt, std::string_view text, bool enter) {
    // Lets a long run of answers fall through at once after the first failure, each one returning
    // before its wait.
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(t.wait_row(25, prompt));
    t.type(text);
    if (enter) t.press("Enter");
}

void type_demo_chain(terminal &t) {
    answer(t, picture::main_menu, "C", false);
    answer(t, "DELVARON: ", picture::demo_id);
    answer(t, picture::main_menu, "I", false);
    for (const char *which : {"S", "N"}) {
        answer(t, "SELECT: INPUT <S>ignal, <N>oise or <ENTER> < >", which, false);
        answer(t, "ENTER INPUT", "D", false);
        answer(t, "ENTER INPUT", *which == 'S' ? picture::demo_signal : picture::demo_noise);
    }
    // Empty text sends Enter alone, which leaves this prompt for the main menu; the same ends each
    // device's menu below.
    answer(t, "SELECT: INPUT", "");
    for (int n = 1; n <= 5; ++n) {
        const std::string d = std::to_string(n), menu = "DEVICE #" + d + ": ";
        const picture::device_data &dev = picture::demo_devices[n - 1];
        answer(t, picture::main_menu, d, false);
        const struct {
            const char *key, *prompt, *value;
        } entries[] = {{"L", "Enter DEVICE ", dev.label},
                       {"G", "ENTER DEVICE ", dev.gain},
                       {"C", "ENTER DEVICE ", dev.clip},
                       {"S", "ENTER DEVICE ", dev.snr}};
        for (const auto &e : entries) {
            answer(t, menu, e.key, false);
            // The prompt must name the device too, so that a value cannot go to the wrong one.
            answer(t, e.prompt + d, e.value);
        }
        answer(t, menu, "");
    }
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
}

::testing::AssertionResult wait_until(const std::function<bool()> &done, std::string_view what,
                                      duration timeout, const std::function<void()> &meanwhile) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // done is tried before the clock, so a condition already true passes without a sleep, and one
    // that comes true during the last sleep still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return ::testing::AssertionFailure() << "never " << what;
        meanwhile();
        std::this_thread::sleep_for(20ms);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult stall(pty_term &t) {
    // Reading stays off afterwards; the caller turns it on again to let the program go.
    t.set_reading(false);
    // The width goes 80, 81, 80 and so on, so that every resize is a real change and brings
    // another repaint. It may end at either.
    int w = 80;
    return wait_until([&] { return blocked_in_write(t.pid(), 1); },
                      "blocked writing to the terminal", 6s,
                      [&] { t.resize(w = w == 80 ? 81 : 80, 25); });
}

std::string proc_path(pid_t pid, std::string_view what) {
    return "/proc/" + std::to_string(pid) + "/" + std::string(what);
}

std::string proc_state(pid_t pid) {
    std::ifstream stat(proc_path(pid, "stat"));
    // Split at blanks, so the program's name must hold none for the third word to be the state. If
    // the process is gone nothing is read and the state stays empty.
    std::string id, name, state;
    stat >> id >> name >> state;
    return state;
}

long blocked_in(pid_t pid, long *first_arg) {
    // "running", or the call's number and its arguments in hex.
    std::ifstream f(proc_path(pid, "syscall"));
    std::string nr, arg;
    f >> nr >> arg;
    char *end = nullptr;
    const long call = std::strtol(nr.c_str(), &end, 10);
    // "running" stops the conversion at its first letter, and a process that is gone gives no text
    // at all. In both cases first_arg is left as it was.
    if (nr.empty() || *end != '\0') return -1;
    if (first_arg) *first_arg = std::strtol(arg.c_str(), nullptr, 16);
    return call;
}

bool blocked_in_write(pid_t pid, int fd) {
    long arg = -1;
    // The left side fills arg before the right side compares it.
    return blocked_in(pid, &arg) == SYS_write && (fd < 0 || arg == fd);
}

long switches(pid_t pid) {
    std::ifstream status(proc_path(pid, "status"));
    long n = 0;
    for (std::string line; std::getline(status, line);)
        if (line.find("ctxt_switches:") != std::string::npos)
            n += std::stol(line.substr(line.find(':') + 1));
    return n;
}

long cpu_ticks(pid_t pid) {
    // utime and stime, the 14th and 15th fields.
    std::ifstream stat(proc_path(pid, "stat"));
    std::string f;
    long ticks = 0;
    // Fields are counted by blanks here too. A process that is gone ends the loop at once, with 0.
    for (int i = 1; i <= 15 && stat >> f; ++i)
        if (i >= 14) ticks += std::atol(f.c_str());
    return ticks;
}

namespace {

// The program asleep in waits of no limit, or of one longer than
// longer_than_ms unless that is -1, with nothing sent to it unread.
::testing::AssertionResult wait_waiting(terminal &t, int longer_than_ms, std::string_view what) {
    // Null under tmux, where what is unread cannot be asked and the threads' state alone decides.
    auto *bare = dynamic_cast<pty_term *>(&t);
    auto unread = [&] { return bare && bare->unread_by_program() != 0; };
    // The queue looked at on both sides of the threads, so that bytes that
    // reached it while they were read, the program not yet woken, count.
    auto r = wait_until(
        [&] { return !unread() && process_waiting(t.pid(), longer_than_ms) && !unread(); }, what,
        patience,
        [&] {
            // Output left unread would fill the terminal and block the program in a write, so that
            // it would never be seen waiting.
            if (bare) bare->pump();
        });
    if (!r) r << "; its threads:\n" << threads_report(t.pid());
    return r;
}

} // namespace

::testing::AssertionResult wait_idle(terminal &t) {
    return wait_waiting(t, -1, "the program idle");
}

::testing::AssertionResult wait_taken(terminal &t) {
    // A wait shorter than a hand's pause may mean bytes held back for more, so only longer ones
    // pass.
    return wait_waiting(t, hand_pause_ms, "the program done with its input");
}

} // namespace e2e
