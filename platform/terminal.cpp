// The terminal front end's lifecycle: set-up, reading, waiting, the way out.
#include "terminal.h"

#include "pc.h"
#include "term_display.h"
#include "term_input.h"
#include "term_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <system_error>
#include <term.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using steady = std::chrono::steady_clock;

SCREEN *scr;
input_state input;
// When input was last taken: what is held waits from then.
steady::time_point last_input;

// What is held ends only once a wait for it has run out with nothing come
// from the terminal: by when bytes are read, a reader held up (in a write
// to a terminal that has stopped reading, or short of CPU) would cut one
// burst in two, the rest of a paste then keys. Each taking of input counts
// in `taken`, and sets when what it holds is due; the watcher, which waits
// on the keyboard while the main thread is busy, marks in `quiet` the count
// whose wait ran out with nothing unread. `reading` is set around a read
// and its taking, so that bytes read then are never taken for late.
std::atomic<unsigned> taken{0};
std::atomic<unsigned> quiet{~0u};
std::atomic<long long> due_ns{-1};
std::atomic<bool> reading{false};

// A terminal that stops reading (a stalled link, a frozen emulator) holds
// the program up inside ncurses' write, where nothing reads the keyboard.
// The watcher thread reads it then, so that Ctrl-C still ends the program
// and keys typed meanwhile are kept. One thread at a time reads and queues:
// the main thread holds `keyboard` except while it writes to the terminal,
// and `writes` is odd while it does.
std::mutex keyboard;
std::atomic<unsigned> writes{0};
int writing_depth = 0;
bool watching = false;
bool watched_keys = false; // queued by the watcher, for the next wait
int watch_stop[2] = {-1, -1};
// The thread that started the watcher; the watcher is the only other that
// reads the keyboard. (A thread_local flag would be the plug-in's dynamic
// TLS, which the sanitizers' leak check fails to walk.)
std::thread::id main_thread;
bool on_watcher() {
    return std::this_thread::get_id() != main_thread;
}

// Around every write to the terminal.
struct writing {
    writing() {
        if (writing_depth++ || !watching) return;
        keyboard.unlock();
        writes.fetch_add(1);
    }
    ~writing() {
        if (--writing_depth || !watching) return;
        writes.fetch_add(1);
        keyboard.lock();
    }
    writing(const writing &) = delete;
    writing &operator=(const writing &) = delete;
};

// Bracketed paste: the terminal marks what is pasted, so that it is never
// taken for keys.
const char paste_on[] = "\033[?2004h";
const char paste_off[] = "\033[?2004l";
// The keyboard protocol: asked about at start-up, its flags query and then
// the device attributes request, which every terminal answers; a flags
// answer before that means that it speaks the protocol, whose "disambiguate
// escape codes" level is then pushed.
const char query[] = "\033[?u\033[c";
// The background's colour (OSC 11), asked just before, so that its answer
// comes before that to the device attributes; only of a terminal of 256
// colours that may show them, the only one whose colours it chooses.
const char background_query[] = "\033]11;?\033\\";
const char kbd_push[] = "\033[>1u";
const char kbd_pop[] = "\033[<u";
bool query_open = false;
steady::time_point query_asked;
bool kbd_speaks = false, kbd_pushed = false;

// Every mode string goes to the terminal through here, straight: ncurses
// knows nothing of these modes. (A signal handler has its own way out.)
void send_mode(const char *seq) {
    if (seq == kbd_push || seq == kbd_pop) {
        kbd_pushed = seq == kbd_push;
        signals_kbd_pushed(kbd_pushed);
    }
    if (seq == query) {
        query_asked = steady::now();
        query_open = true;
        signals_query_open(true);
    }
    writing w;
    std::size_t len = std::strlen(seq), done = 0;
    while (done < len) {
        ssize_t n = write(STDOUT_FILENO, seq + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// The answer to the query has come: push the keyboard if it speaks it.
// The background the terminal said, once given to the display.
long background_given = -1;
bool background_new = false;

void answered() {
    if (input.decoding.background != background_given) {
        background_given = input.decoding.background;
        display_background(background_given);
        background_new = true;
    }
    if (!query_open || !input.decoding.attributes_answer) return;
    query_open = false;
    signals_query_open(false);
    kbd_speaks = input.decoding.flags_answer;
    if (kbd_speaks) send_mode(kbd_push);
}

void drain_signals();
void flush();

// Queues the keys that bytes just read make (none and at_end when a wait
// ran out), and acts on Ctrl-C and Ctrl-Z as the line discipline would
// have: as signals to the whole process group. False if no key went.
bool take_input(std::string_view bytes, bool at_end) {
    bool queued = false;
    std::vector<key_run> runs = input_take(input, bytes, at_end, display_too_small());
    // An answer read with the keys: the way out of a signal they raise has
    // nothing left to wait for.
    if (input.decoding.attributes_answer) signals_query_open(false);
    for (const key_run &run : runs) {
        if (!run.keys.empty()) {
            key_push(run.keys.data(), run.keys.size());
            queued = true;
        }
        if (run.then == key_act::interrupt) kill(0, SIGINT);
        if (run.then == key_act::suspend) {
            kill(0, SIGTSTP);
            // The watcher leaves the screen alone: the main thread suspends
            // once its write has gone.
            if (!on_watcher()) drain_signals();
        }
    }
    if (!on_watcher()) answered();
    return queued;
}

// Ends what is held once its wait has run out: an open paste whose next
// byte never came, or a sequence or a paste's end that nothing followed.
bool end_held() {
    if (input.decoding.wait == held::nothing) {
        std::string end = input_end_paste(input);
        key_push(end.data(), end.size());
        return !end.empty();
    }
    return take_input({}, true);
}

// After every change to what is held: when it is due, and a new count.
// What is held waits from the last byte that came, not from when an
// earlier wait ran out: an open paste whose last bytes began a sequence
// still ends a second after them.
void note_taken(bool bytes) {
    if (bytes) last_input = steady::now();
    int hold = input_wait_ms(input);
    auto due = last_input + std::chrono::milliseconds(hold);
    due_ns.store(hold < 0 ? -1 : std::chrono::nanoseconds(due.time_since_epoch()).count());
    taken.fetch_add(1);
}

// Ends what is held, its wait run out with nothing come.
bool end_held_now() {
    bool queued = end_held();
    note_taken(false);
    return queued;
}

// What the terminal has sent, read once it is ready: all that it holds, so
// that what came in one burst is decoded as one. A terminal that is gone
// has nobody left to answer: the process is hung up (not this thread
// alone, as the watcher takes no signal).
std::string read_some() {
    std::string got;
    char buf[4096];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            if (got.empty()) kill(getpid(), SIGHUP);
            break;
        }
        if (n < 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        int more = 0;
        if (got.size() >= 65536 || ioctl(STDIN_FILENO, FIONREAD, &more) != 0 || more <= 0) break;
    }
    return got;
}

// Reads and takes what the terminal has sent. What was held ends first only
// if the watcher saw its wait run out with nothing come: then these bytes
// came after it. Else they came while it waited, however late this thread
// got to them, and belong with it.
bool read_and_take() {
    reading.store(true);
    std::string got = read_some();
    bool queued = false;
    if (!got.empty()) {
        queued = input_wait_ms(input) >= 0 && quiet.load() == taken.load() && end_held();
        queued = take_input(got, false) || queued;
        note_taken(true);
    }
    reading.store(false);
    return queued;
}

// Nothing has come from the terminal now.
bool nothing_unread() {
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

int ms_until(steady::time_point t) {
    // Rounded up, so that a wait is never cut short of its time.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - steady::now()).count();
    return ms < 0 ? 0 : static_cast<int>(ms);
}

// Reads what the terminal sends and queues its keys, until a key is queued
// (when until_key) or the deadline passes (never, if none). What is held
// waits for the rest as long as input_wait_ms says, from its last byte; a
// paste that waits that long for its next byte ends. out_fd, when not -1, is
// watched for room to write: that too ends the wait.
void read_terminal(bool until_key, const steady::time_point *deadline, int out_fd = -1) {
    for (;;) {
        // What the watcher read, a write here included: an answer, keys.
        answered();
        if (until_key && std::exchange(watched_keys, false)) return;
        int hold = input_wait_ms(input);
        int left = hold < 0 ? -1 : ms_until(last_input + std::chrono::milliseconds(hold));
        int timeout = left;
        if (deadline) {
            int d = ms_until(*deadline);
            timeout = timeout < 0 || d < timeout ? d : timeout;
        }
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd(), POLLIN, 0}, {out_fd, POLLOUT, 0}};
        int r = poll(fds, out_fd >= 0 ? 3 : 2, timeout);
        if (r < 0 && errno != EINTR) return;
        if (r > 0 && (fds[1].revents & POLLIN)) drain_signals();
        bool queued = false;
        if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            queued = read_and_take();
        else if (hold >= 0 && ms_until(last_input + std::chrono::milliseconds(hold)) == 0 &&
                 (r == 0 || nothing_unread()))
            queued = end_held_now();
        // The background said with no key: the side view in its colours now.
        if (out_fd < 0 && !queued) {
            answered();
            if (std::exchange(background_new, false)) flush();
        }
        if ((until_key && queued) || (deadline && ms_until(*deadline) == 0)) return;
        if (out_fd >= 0 && r > 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) return;
    }
}

// The watcher wakes only when the terminal sends something. If the main
// thread is then still in the write it was in 100 ms before, it takes the
// keyboard until that write is done, in waits short enough that the main
// thread soon has it back.
// While something is held, it also waits out the time it is due, and marks
// it quiet if nothing has come by then.
int ms_until_due(long long ns) {
    auto due = steady::time_point(std::chrono::nanoseconds(ns));
    return ms_until(due);
}

void watch() {
    for (;;) {
        unsigned count = taken.load();
        long long due = due_ns.load();
        int timeout = due < 0 || quiet.load() == count ? -1 : ms_until_due(due);
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {watch_stop[0], POLLIN, 0}};
        int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) return;
        if (ready < 0) continue;
        if (fds[1].revents) return;
        if (ready == 0) {
            if (!reading.load() && taken.load() == count) quiet.store(count);
            continue;
        }
        // Input for the main thread, unless the same write holds it up.
        unsigned w = writes.load();
        if (poll(&fds[1], 1, 100) != 0) return;
        if (!(w & 1) || writes.load() != w) continue;
        std::lock_guard hold(keyboard);
        while (writes.load() == w) {
            // Short waits, so that the write's end is soon seen; what is
            // held ends here when its own wait runs out.
            int wait = input_wait_ms(input);
            auto held_until = last_input + std::chrono::milliseconds(wait);
            int r = poll(fds, 2, wait < 0 ? 50 : std::min(50, ms_until(held_until)));
            if (r < 0 && errno != EINTR) return;
            if (r == 0 && wait >= 0 && ms_until(held_until) == 0 && end_held_now())
                watched_keys = true;
            if (r <= 0) continue;
            if (fds[1].revents) return;
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return;
            if (read_and_take()) watched_keys = true;
        }
    }
}

void watch_start() {
    main_thread = std::this_thread::get_id();
    if (pipe(watch_stop) != 0) {
        watch_stop[0] = watch_stop[1] = -1;
        return;
    }
    for (int fd : watch_stop)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The watcher takes no signal, so that each is handled on the main
    // thread, a write there cut short by it; only its own crash is its own.
    sigset_t all, before;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigdelset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    keyboard.lock();
    try {
        std::thread(watch).detach();
        watching = true;
    } catch (const std::system_error &) {
        keyboard.unlock();
        for (int &fd : watch_stop)
            close(fd), fd = -1;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// The watcher ends at its next wake; the pipe stays, as it may still poll it.
void watch_stop_all() {
    if (!watching) return;
    [[maybe_unused]] auto r = write(watch_stop[1], "x", 1);
    watching = false;
    keyboard.unlock();
}

void flush() {
    writing w;
    display_flush();
}

void redraw() {
    writing w;
    display_redraw();
}

void resize() {
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    redraw();
}

// An answer still to come is waited for (answer_deadline) and then
// dropped, with whatever else is unread, so that nothing the terminal said
// lands on the shell's command line.
void settle_query() {
    // Read already, in the same read as the key that ends the program.
    if (query_open && input.decoding.attributes_answer) {
        query_open = false;
        signals_query_open(false);
    }
    if (query_open) {
        auto ms = [](steady::time_point t) {
            return static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch())
                    .count());
        };
        auto end = steady::time_point(
            std::chrono::milliseconds(answer_deadline(ms(steady::now()), ms(query_asked))));
        while (query_open && ms_until(end) > 0) {
            pollfd p = {STDIN_FILENO, POLLIN, 0};
            if (poll(&p, 1, ms_until(end)) <= 0) break;
            char buf[4096];
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) break;
            std::string keys;
            decode_keys(reinterpret_cast<const unsigned char *>(buf), static_cast<std::size_t>(n),
                        false, keys, input.decoding);
            if (input.decoding.attributes_answer) {
                query_open = false;
                signals_query_open(false);
                kbd_speaks = input.decoding.flags_answer;
            }
        }
    }
    tcflush(STDIN_FILENO, TCIFLUSH);
}

// The terminal as the shell had it, the screen cleared first, as a terminal
// without an alternate screen would otherwise keep the worksheet. Output
// still queued for a terminal that has stopped reading goes first, as it
// would hold back the rest. The keyboard is popped while still on the
// alternate screen, whose own keyboard mode stack it belongs to.
void leave_screen() {
    // Only a terminal that takes no more loses what is queued: one that
    // reads, however slowly, gets every mode string before its undo.
    pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) == 0) tcflush(STDOUT_FILENO, TCOFLUSH);
    // While the modes are still raw, so that an answer is read as it comes.
    settle_query();
    if (kbd_pushed) send_mode(kbd_pop);
    {
        writing w;
        clear();
        refresh();
        curs_set(1);
        endwin();
    }
    send_mode(paste_off);
    signals_holding(false);
}

// Back from the shell: the modes, the whole screen, then the keyboard there.
void take_screen() {
    signals_holding(true);
    {
        writing w;
        reset_prog_mode();
    }
    send_mode(paste_on);
    resize();
    if (kbd_speaks) send_mode(kbd_push);
}

void handle_signal(int sig);

// Ctrl-Z, or SIGTSTP from elsewhere: the screen given back, stopped, and
// taken again once continued. The SIGCONT that continued it, and a resize
// meanwhile, are this resume's, which shows the screen once.
void suspend() {
    leave_screen();
    stop_self();
    unsigned char b[16];
    ssize_t n = read(signal_fd(), b, sizeof b);
    take_screen();
    for (ssize_t i = 0; i < n; ++i)
        if (b[i] != SIGCONT && b[i] != SIGWINCH) handle_signal(b[i]);
}

void handle_signal(int sig) {
    if (sig == SIGWINCH) resize();
    if (sig == SIGCONT) {
        // Stopped by some other means and continued: the shell may have
        // changed the modes meanwhile. The keyboard protocol was never
        // popped, so it stays pushed.
        {
            writing w;
            reset_prog_mode();
        }
        send_mode(paste_on);
        resize();
    }
    if (sig == SIGTSTP) suspend();
}

void drain_signals() {
    unsigned char b[16];
    ssize_t n;
    while ((n = read(signal_fd(), b, sizeof b)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            handle_signal(b[i]);
}

void fe_wait_keys() {
    flush();
    read_terminal(true, nullptr);
}

void fe_poll_keys() {
    auto now = steady::now();
    read_terminal(true, &now);
}

// A pause shows the screen and lets time pass; the keyboard is read
// meanwhile, so that Ctrl-C still acts.
void fe_idle(int ms) {
    flush();
    auto end = steady::now() + std::chrono::milliseconds(ms);
    read_terminal(false, &end);
}

// A write that cannot go on: wait for room, the keyboard read meanwhile.
void fe_wait_output(int fd) {
    read_terminal(false, nullptr, fd);
}

} // namespace

namespace {
char failure[160]; // why term_start failed
}

const char *term_failure() {
    return failure;
}

bool term_start() {
    // Whether the terminal can draw the worksheet at all, looked up before
    // anything is written to it or its modes are touched.
    const char *name = std::getenv("TERM");
    if (!name || !*name) {
        std::snprintf(failure, sizeof failure, "TERM is not set");
        return false;
    }
    int err = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) {
        std::snprintf(failure, sizeof failure, "cannot drive this terminal (TERM=%s)", name);
        return false;
    }
    const char *cup = tigetstr("cup");
    bool addressable = cup && cup != reinterpret_cast<const char *>(-1);
    del_curterm(cur_term);
    if (!addressable) {
        std::snprintf(failure, sizeof failure,
                      "TERM=%s cannot place the cursor, which the worksheet needs", name);
        return false;
    }
    char tty_path[256];
    if (ttyname_r(STDOUT_FILENO, tty_path, sizeof tty_path) != 0) std::strcpy(tty_path, "/dev/tty");
    // Before ncurses starts, so that it leaves resizing and the signals to us.
    if (!signals_start(tty_path)) {
        std::snprintf(failure, sizeof failure, "cannot make a pipe: %s", std::strerror(errno));
        return false;
    }
    std::snprintf(failure, sizeof failure, "cannot drive this terminal (TERM=%s)", name);
    // The size is the terminal's own, never LINES or COLUMNS from the
    // environment, nor the lines and columns of its description, which
    // some (the Linux console's) do not give at all.
    use_env(FALSE);
    use_tioctl(TRUE);
    scr = newterm(nullptr, stdout, stdin);
    if (!scr) {
        signals_stop();
        return false;
    }
    // What a signal's way out writes: the screen cleared, as a terminal
    // without an alternate screen would keep it.
    reset_add(tigetstr("sgr0"));
    reset_add(tigetstr("clear"));
    reset_add(tigetstr("cnorm"));
    reset_add(tigetstr("rmcup"));
    reset_add(paste_off);
    display_unicode(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
    set_term(scr);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // The keyboard is read by its own thread, never by ncurses: its check
    // for keys typed ahead, which flushes the output before each look,
    // would only cut every refresh into a write a row.
    typeahead(-1);
    keypad(stdscr, FALSE);
    // The line discipline takes no byte for itself: Ctrl-C and Ctrl-Z are
    // read as keys, so that inside a paste they are text like any control;
    // Ctrl-S and Ctrl-Q are no flow control, Ctrl-\ and Ctrl-V no more than
    // keys.
    termios t;
    if (tcgetattr(STDIN_FILENO, &t) == 0) {
        t.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
        t.c_lflag &= static_cast<tcflag_t>(~(ISIG | IEXTEN));
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
        def_prog_mode();
    }
    // Until its screen has once been left and taken again, ncurses writes
    // out at every cursor motion, a frame in a write a row or less; once
    // through endwin, as after Ctrl-Z, a frame leaves in one write.
    endwin();
    refresh();
    // The console the program starts on: blank, in the terminal's normal
    // video, which is the attribute the worksheet takes for its frame.
    scr_reset();
    set_front_end({fe_wait_keys, fe_poll_keys, fe_idle, redraw, fe_wait_output});
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    send_mode(paste_on);
    watch_start();
    // On the program's own screen, which the refresh after endwin entered
    // and whose keyboard mode stack the protocol's push belongs to, ask;
    // the answer is read with the keys.
    const char *no_colour = std::getenv("NO_COLOR");
    if ((!no_colour || !*no_colour) && tigetnum("colors") >= 256) send_mode(background_query);
    send_mode(query);
    return true;
}

void term_end() {
    flush();
    leave_screen();
    watch_stop_all();
    delscreen(scr);
}
