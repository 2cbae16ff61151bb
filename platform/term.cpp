#include "term.h"

#include "cp437.h"
#include "keys.h"
#include "pc.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace {

SCREEN *scr;
int sig_pipe[2] = {-1, -1};

// What the terminal shows, so that only cells that changed are sent.
unsigned char shown[scr_bytes];
bool shown_valid = false;
long bells_rung = 0;
bool too_small = false;
// On a terminal of 24 rows, the blank PC row that is not shown; 0 if none.
int left_out = 0;

// The keyboard protocol: asked about once the screen first shows, and its
// "disambiguate escape codes" level pushed if the terminal speaks it.
bool kbd_asked = false;
volatile std::sig_atomic_t kbd_pushed = 0; // read by the signal handlers
const char kbd_push[] = "\033[>1u";
const char kbd_pop[] = "\033[<u";

// Bytes read from the terminal that do not yet make a whole key, and what
// the decoder carries from one read to the next.
std::string pending;
key_state decoding;
// A paste that began while the terminal was too small goes unread, to its end.
bool paste_unread = false;

// Job control and resizes: the handlers only note the signal; the wait loop
// acts on it.
void on_signal(int sig) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] auto r = write(sig_pipe[1], &b, 1);
    errno = saved;
}

const int caught[] = {SIGTSTP, SIGCONT, SIGWINCH};

// Every signal whose default ends the process ends it here too, wherever the
// program stands, even blocked in a write to a terminal that reads nothing.
const int ending[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                      SIGPROF, SIGVTALRM, SIGXCPU, SIGIO,   SIGPWR,  SIGSYS,  SIGTRAP};
const int crashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What gives the terminal back from a signal handler, with nothing but
// async-signal-safe calls: the modes as they were at start-up and every
// sequence that undoes what the program turned on, in one string.
termios saved_modes;
bool modes_saved = false;
char reset_seq[192];
std::size_t reset_len = 0;
char tty_path[256] = "/dev/tty";
// Whether the program has the terminal. Suspended or ended, the shell has
// it, and a signal then must neither write to it nor change its modes; so
// too when it runs in the background, resumed there by the shell's bg.
volatile std::sig_atomic_t holding = 0;

// Bracketed paste: the terminal marks what is pasted, so that it is never
// taken for keys.
const char paste_on[] = "\033[?2004h";
const char paste_off[] = "\033[?2004l";

// Straight to the terminal: ncurses knows nothing of these modes.
void write_out(const char *seq) {
    std::size_t len = std::strlen(seq), done = 0;
    while (done < len) {
        ssize_t n = write(STDOUT_FILENO, seq + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// As much of s as a descriptor that never blocks takes.
void put_all(int fd, const char *s, std::size_t len) {
    std::size_t done = 0;
    while (done < len) {
        ssize_t n = write(fd, s + done, len - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void give_back() {
    // Another process group in the foreground: the shell's, after a suspend
    // or bg. (No foreground at all, as without a controlling terminal, is
    // no reason to leave the modes raw.)
    pid_t fg = tcgetpgrp(STDIN_FILENO);
    if (!holding || (fg != -1 && fg != getpgrp())) return;
    // A description of its own, so that a terminal that reads nothing cannot
    // hold the handler up, and the shell's stays blocking.
    int fd = open(tty_path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        // The keyboard first, while still on the alternate screen, whose own
        // keyboard mode stack it belongs to.
        if (kbd_pushed) put_all(fd, kbd_pop, sizeof kbd_pop - 1);
        put_all(fd, reset_seq, reset_len);
        close(fd);
    }
    if (modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
}

// As if the signal had never been caught, so that the shell sees 128 + sig.
[[noreturn]] void die_of(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    raise(sig);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sig);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
    _exit(128 + sig);
}

void on_ending(int sig) {
    give_back();
    die_of(sig);
}

// The handlers that were there before ours, such as a sanitizer's, which
// still get the crash once the terminal is back.
struct sigaction crash_before[std::size(crashes)];

void on_crash(int sig, siginfo_t *info, void *ctx) {
    give_back();
    for (std::size_t i = 0; i < std::size(crashes); ++i) {
        if (crashes[i] != sig) continue;
        const struct sigaction &prev = crash_before[i];
        sigaction(sig, &prev, nullptr);
        if (prev.sa_flags & SA_SIGINFO) {
            if (prev.sa_sigaction) prev.sa_sigaction(sig, info, ctx);
        } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
            prev.sa_handler(sig);
        }
    }
    die_of(sig);
}

void add_reset(const char *cap) {
    if (!cap || cap == reinterpret_cast<const char *>(-1)) return;
    std::size_t n = std::strlen(cap);
    if (reset_len + n > sizeof reset_seq) return;
    std::memcpy(reset_seq + reset_len, cap, n);
    reset_len += n;
}

void catch_crashes() {
    add_reset(tigetstr("sgr0"));
    add_reset(tigetstr("cnorm"));
    add_reset(tigetstr("rmcup"));
    add_reset(paste_off);
    struct sigaction sa {};
    sa.sa_sigaction = on_crash;
    sigfillset(&sa.sa_mask);
    for (int sig : crashes)
        sigdelset(&sa.sa_mask, sig);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (std::size_t i = 0; i < std::size(crashes); ++i)
        sigaction(crashes[i], &sa, &crash_before[i]);
}

void catch_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : caught)
        sigaction(sig, &sa, nullptr);
    sa.sa_handler = on_ending;
    // One ending signal at a time; a crash inside still counts.
    sigfillset(&sa.sa_mask);
    for (int sig : crashes)
        sigdelset(&sa.sa_mask, sig);
    sa.sa_flags = 0;
    for (int sig : ending)
        sigaction(sig, &sa, nullptr);
    // A write to a FIFO whose reader has gone, or past the file size limit,
    // fails as any other write does, and the capture says so.
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGPIPE, SIGXFSZ})
        sigaction(sig, &sa, nullptr);
}

// The program writes only attribute 7, the terminal's own normal video, and
// 112, reverse video; no colours are used.
attr_t curses_attr(unsigned char a) {
    return a == 112 ? A_REVERSE : A_NORMAL;
}

// Whether the locale's character set has the PC's graphics; without it they
// are drawn from the terminal's line-drawing set, or as the nearest ASCII.
bool unicode = true;

chtype graphic(unsigned char ch) {
    switch (ch) {
    case 0:
        return ' ';
    case 24:
        return ACS_UARROW;
    case 25:
        return ACS_DARROW;
    case 26:
        return ACS_RARROW;
    case 27:
        return ACS_LARROW;
    case 176:
        return ACS_BOARD;
    case 177:
    case 178:
        return ACS_CKBOARD;
    case 179:
        return ACS_VLINE;
    case 196:
        return ACS_HLINE;
    case 219:
        return ACS_BLOCK;
    case 248:
        return ACS_DEGREE;
    case 250:
        return ACS_BULLET;
    default:
        return '?';
    }
}

// Cell (x, y) of the PC screen, at row ty of the terminal.
void show_cell(int x, int y, int ty) {
    unsigned char ch = cell_ch(x, y), a = cell_attr(x, y);
    attr_t at = curses_attr(a);
    if (!unicode && (ch < 32 || ch > 126)) {
        mvaddch(ty - 1, x - 1, graphic(ch) | at);
        return;
    }
    wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_ucs(ch)), 0};
    cchar_t cc;
    setcchar(&cc, wc, at, 0, nullptr);
    mvadd_wch(ty - 1, x - 1, &cc);
}

// A row as a clear screen leaves it: blanks in normal video. A bar of
// reverse-video blanks is not blank.
bool row_blank(int y) {
    for (int x = 1; x <= scr_cols; ++x)
        if ((cell_ch(x, y) != ' ' && cell_ch(x, y) != 0) || cell_attr(x, y) != 7) return false;
    return true;
}

// Which PC row a terminal of 24 rows leaves out: row 24 when blank, else the
// lowest blank row above it; the command line is never left out. 0 when
// none is blank.
int row_to_leave_out() {
    for (int y = scr_rows - 1; y >= 1; --y)
        if (row_blank(y)) return y;
    return 0;
}

// The terminal row that shows PC row y; the rows below the one left out move
// up by one.
int term_row(int y) {
    return left_out && y > left_out ? y - 1 : y;
}

// The text word-wrapped into lines of at most width columns, a word longer
// than that cut.
void show_wrapped(const std::string &text, int width) {
    int y = 0;
    std::string line;
    std::size_t i = 0;
    while (i < text.size() && y < LINES) {
        std::size_t sp = text.find(' ', i);
        std::string word = text.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
        i = sp == std::string::npos ? text.size() : sp + 1;
        while (static_cast<int>(word.size()) > width) {
            if (!line.empty()) {
                mvaddstr(y++, 0, line.c_str());
                line.clear();
            }
            mvaddnstr(y++, 0, word.c_str(), width);
            word.erase(0, static_cast<std::size_t>(width));
        }
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
            mvaddstr(y++, 0, line.c_str());
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty() && y < LINES) mvaddstr(y, 0, line.c_str());
}

void show_notice() {
    erase();
    char s[200];
    // 80x24 does for a screen with a blank row to leave out.
    bool rows_short = COLS >= scr_cols && LINES == scr_rows - 1;
    std::snprintf(s, sizeof s,
                  "delvaron needs a terminal of %s (this one is %dx%d). Make it larger, or "
                  "press Ctrl-C to leave.",
                  rows_short ? "80x25 for this screen" : "80x24 or more", COLS, LINES);
    show_wrapped(s, COLS);
    curs_set(0);
    refresh();
}

void ask_keyboard();

// Puts the PC screen on the terminal: only the cells that changed since the
// last flush, then the cursor, then one bell per bell rung. A terminal of 24
// rows shows the screen without one of its blank rows.
void flush() {
    int leave = 0;
    if (COLS >= scr_cols && LINES == scr_rows - 1) leave = row_to_leave_out();
    too_small = COLS < scr_cols || LINES < scr_rows - 1 || (LINES < scr_rows && !leave);
    if (too_small) {
        show_notice();
        shown_valid = false;
    } else {
        // Rows that move show other PC rows now.
        if (leave != left_out) shown_valid = false;
        left_out = leave;
        for (int y = 1; y <= scr_rows; ++y) {
            if (y == left_out) continue;
            for (int x = 1; x <= scr_cols; ++x) {
                int i = ((y - 1) * scr_cols + (x - 1)) * 2;
                if (shown_valid && shown[i] == vram[i] && shown[i + 1] == vram[i + 1]) continue;
                show_cell(x, y, term_row(y));
            }
        }
        std::memcpy(shown, vram, scr_bytes);
        shown_valid = true;
        move(term_row(cur_y) - 1, cur_x - 1);
        curs_set(cursor_hidden() ? 0 : 1);
        refresh();
    }
    // A burst of bells is one sound to the user; cap it so that a held key
    // cannot queue up a long noise.
    long n = bells - bells_rung;
    if (n > 8) n = 8;
    for (long i = 0; i < n; ++i)
        beep();
    bells_rung = bells;
    if (!kbd_asked) ask_keyboard();
}

void redraw_all() {
    shown_valid = false;
    clearok(curscr, TRUE);
    flush();
}

void resize() {
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    redraw_all();
}

// The terminal as the shell had it: the keyboard first, while still on the
// alternate screen whose mode stack it belongs to.
void leave_screen() {
    if (kbd_pushed) write_out(kbd_pop);
    curs_set(1);
    endwin();
    write_out(paste_off);
    holding = 0;
}

// Back from the shell: the modes, the whole screen, then the keyboard there.
void take_screen() {
    holding = 1;
    reset_prog_mode();
    write_out(paste_on);
    resize();
    if (kbd_pushed) write_out(kbd_push);
}

void handle_signal(int sig) {
    if (sig == SIGWINCH) {
        resize();
        return;
    }
    if (sig == SIGCONT) {
        // Stopped by some other means and continued: the shell may have
        // changed the modes meanwhile. The keyboard protocol was never
        // popped, so it stays pushed.
        reset_prog_mode();
        write_out(paste_on);
        resize();
        return;
    }
    if (sig == SIGTSTP) {
        leave_screen();
        signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);
        catch_signals();
        take_screen();
    }
}

void drain_signals() {
    unsigned char b[16];
    ssize_t n;
    while ((n = read(sig_pipe[0], b, sizeof b)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            handle_signal(b[i]);
}

// Asks whether the terminal speaks the keyboard protocol: its flags query,
// then the primary device attributes, which every terminal answers. A flags
// reply before that answer means it does. The wait ends with the answer, or
// after a while for a terminal that answers nothing; keys typed meanwhile are
// kept for the decoder.
void ask_keyboard() {
    kbd_asked = true;
    write_out("\033[?u\033[c");
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    std::string got;
    bool flags = false, answered = false;
    while (!answered) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sig_pipe[0], POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) drain_signals();
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        // Take the answers out, ESC [ ? params u and ESC [ ? params c; the
        // rest is keys.
        std::size_t i, from = 0;
        while (!answered && (i = got.find("\033[?", from)) != std::string::npos) {
            std::size_t j = i + 3;
            while (j < got.size() && ((got[j] >= '0' && got[j] <= '9') || got[j] == ';'))
                ++j;
            if (j == got.size()) break; // the rest is still to come
            from = i + 1;
            if (got[j] != 'u' && got[j] != 'c') continue;
            if (got[j] == 'u') flags = true;
            if (got[j] == 'c') answered = true;
            got.erase(i, j + 1 - i);
            from = i;
        }
    }
    pending += got;
    if (flags) {
        write_out(kbd_push);
        kbd_pushed = true;
    }
}

// Queues decoded keys for the program; false if none went. Under the
// keyboard protocol Ctrl-C and Ctrl-Z arrive as keys, not as signals from
// the terminal: they do what those signals do.
bool queue_keys(const std::string &keys) {
    bool queued = false;
    std::size_t from = 0;
    auto push = [&](std::size_t to) {
        // Keys typed at a notice of the needed size are not for the program.
        if (!too_small && to > from) {
            key_push(keys.data() + from, to - from);
            queued = true;
        }
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '\0') {
            ++i; // an extended key's scan code
            continue;
        }
        if (!kbd_pushed || (keys[i] != 3 && keys[i] != 26)) continue;
        push(i);
        from = i + 1;
        raise(keys[i] == 3 ? SIGINT : SIGTSTP);
        drain_signals();
    }
    push(keys.size());
    return queued;
}

// The rest of a paste that the program never saw begin.
void drop_unread_paste(std::string &keys) {
    if (!paste_unread) return;
    const char end[] = {'\0', static_cast<char>(paste_end)};
    std::size_t at = keys.find(std::string_view(end, 2));
    if (at == std::string::npos) {
        keys.clear();
        return;
    }
    keys.erase(0, at + 2);
    paste_unread = false;
}

// Reads what the terminal has sent and queues the keys it makes. With
// block set, sleeps until something arrives; an unfinished escape sequence
// is given 50 ms to complete, as a lone Esc would otherwise hang.
void read_terminal(bool block) {
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sig_pipe[0], POLLIN, 0}};
        // Within a paste nothing is a key, so what is held waits for the rest
        // however long the link takes.
        int timeout = !pending.empty() && !decoding.paste ? 50 : block ? -1 : 0;
        int r = poll(fds, 2, timeout);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents & POLLIN) drain_signals();
        bool at_end = r == 0 && !decoding.paste;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[256];
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                // The terminal is gone: nobody is left to answer.
                raise(SIGHUP);
            }
            if (n > 0) pending.append(buf, static_cast<std::size_t>(n));
        }
        // No terminal sends a sequence this long; drop it rather than hold it.
        if (pending.size() > 65536) at_end = true;
        std::string keys;
        std::size_t used = decode_keys(reinterpret_cast<const unsigned char *>(pending.data()),
                                       pending.size(), at_end, keys, decoding);
        pending.erase(0, used);
        // A paste that began while the terminal was too small goes unread, to
        // its end, even once the terminal is larger.
        if (too_small)
            paste_unread = decoding.paste;
        else
            drop_unread_paste(keys);
        bool queued = queue_keys(keys);
        if (!block || queued) return;
    }
}

void wait_keys() {
    flush();
    read_terminal(true);
}

void poll_keys() {
    read_terminal(false);
}

void pause(int ms) {
    flush();
    // Sleep, but keep answering resizes and signals.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd fd = {sig_pipe[0], POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) > 0) drain_signals();
    }
}

} // namespace

bool term_usable() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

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
    std::snprintf(failure, sizeof failure, "cannot drive this terminal (TERM=%s)", name);
    if (pipe(sig_pipe) == 0) {
        for (int fd : sig_pipe)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        for (int fd : sig_pipe)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    modes_saved = tcgetattr(STDIN_FILENO, &saved_modes) == 0;
    holding = 1;
    if (ttyname_r(STDOUT_FILENO, tty_path, sizeof tty_path) != 0) std::strcpy(tty_path, "/dev/tty");
    // Before ncurses starts, so that it leaves resizing to us.
    catch_signals();
    // The size is the terminal's own, never LINES or COLUMNS from the
    // environment, nor the lines and columns of its description, which
    // some (the Linux console's) do not give at all.
    use_env(FALSE);
    use_tioctl(TRUE);
    scr = newterm(nullptr, stdout, stdin);
    if (!scr) return false;
    unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    catch_crashes();
    set_term(scr);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    // Ctrl-S and Ctrl-Q are keys here, not flow control, and Ctrl-\ is a key
    // rather than an end without a question.
    termios t;
    if (tcgetattr(STDIN_FILENO, &t) == 0) {
        t.c_iflag &= static_cast<tcflag_t>(~IXON);
        t.c_cc[VQUIT] = _POSIX_VDISABLE;
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
        def_prog_mode();
    }
    // The console the program starts on: blank, in the terminal's normal
    // video, which is the attribute the worksheet takes for its frame.
    scr_reset();
    set_front_end({wait_keys, poll_keys, pause, redraw_all});
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    write_out(paste_on);
    return true;
}

void term_end() {
    flush();
    leave_screen();
    delscreen(scr);
}
