#include "term.h"

#include "cp437.h"
#include "keys.h"
#include "pc.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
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

// Bytes read from the terminal that do not yet make a whole key.
std::string pending;

// Signal handlers only note the signal; the wait loop acts on it.
void on_signal(int sig) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] auto r = write(sig_pipe[1], &b, 1);
    errno = saved;
}

const int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

// For a crash there is no wait loop to come back to: the handler puts the
// terminal back itself, with nothing but async-signal-safe calls, then lets
// the signal take its course.
termios saved_modes;
bool modes_saved = false;
char reset_seq[128];
std::size_t reset_len = 0;

void on_crash(int sig) {
    if (reset_len) [[maybe_unused]]
        auto r = write(STDOUT_FILENO, reset_seq, reset_len);
    if (modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
    signal(sig, SIG_DFL);
    raise(sig);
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
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        signal(sig, on_crash);
}

void catch_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : caught)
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

void show_cell(int x, int y) {
    unsigned char ch = cell_ch(x, y), a = cell_attr(x, y);
    attr_t at = curses_attr(a);
    if (!unicode && (ch < 32 || ch > 126)) {
        mvaddch(y - 1, x - 1, graphic(ch) | at);
        return;
    }
    wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_ucs(ch)), 0};
    cchar_t cc;
    setcchar(&cc, wc, at, 0, nullptr);
    mvadd_wch(y - 1, x - 1, &cc);
}

void show_notice() {
    erase();
    char s[96];
    std::snprintf(s, sizeof s, "delvaron needs a terminal of 80x25 or more (this one is %dx%d)",
                  COLS, LINES);
    mvaddnstr(0, 0, s, COLS);
    curs_set(0);
    refresh();
}

// Puts the PC screen on the terminal: only the cells that changed since the
// last flush, then the cursor, then one bell per bell rung.
void flush() {
    too_small = COLS < scr_cols || LINES < scr_rows;
    if (too_small) {
        show_notice();
        shown_valid = false;
    } else {
        for (int y = 1; y <= scr_rows; ++y)
            for (int x = 1; x <= scr_cols; ++x) {
                int i = ((y - 1) * scr_cols + (x - 1)) * 2;
                if (shown_valid && shown[i] == vram[i] && shown[i + 1] == vram[i + 1]) continue;
                show_cell(x, y);
            }
        std::memcpy(shown, vram, scr_bytes);
        shown_valid = true;
        move(cur_y - 1, cur_x - 1);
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

void handle_signal(int sig) {
    if (sig == SIGWINCH) {
        resize();
        return;
    }
    if (sig == SIGCONT) {
        // Stopped by some other means and continued: the shell may have
        // changed the modes meanwhile.
        reset_prog_mode();
        resize();
        return;
    }
    if (sig == SIGTSTP) {
        curs_set(1);
        endwin();
        signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);
        // Resumed.
        catch_signals();
        reset_prog_mode();
        resize();
        return;
    }
    // Give the terminal back, then die of the signal as if uncaught.
    curs_set(1);
    endwin();
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig);
}

void drain_signals() {
    unsigned char b[16];
    ssize_t n;
    while ((n = read(sig_pipe[0], b, sizeof b)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            handle_signal(b[i]);
}

// Reads what the terminal has sent and queues the keys it makes. With
// block set, sleeps until something arrives; an unfinished escape sequence
// is given 50 ms to complete, as a lone Esc would otherwise hang.
void read_terminal(bool block) {
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sig_pipe[0], POLLIN, 0}};
        int timeout = !pending.empty() ? 50 : block ? -1 : 0;
        int r = poll(fds, 2, timeout);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents & POLLIN) drain_signals();
        bool at_end = r == 0;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[256];
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                // The terminal is gone: nobody is left to answer.
                handle_signal(SIGHUP);
            }
            if (n > 0) pending.append(buf, static_cast<std::size_t>(n));
        }
        // No terminal sends a sequence this long; drop it rather than hold it.
        if (pending.size() > 65536) at_end = true;
        std::string keys;
        std::size_t used = decode_keys(reinterpret_cast<const unsigned char *>(pending.data()),
                                       pending.size(), at_end, keys);
        pending.erase(0, used);
        // Keys typed at a notice of the needed size are not for the program.
        if (!too_small) key_push(keys.data(), keys.size());
        if (!block || (!too_small && !keys.empty())) return;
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

bool term_start() {
    if (pipe(sig_pipe) == 0) {
        for (int fd : sig_pipe)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        for (int fd : sig_pipe)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    modes_saved = tcgetattr(STDIN_FILENO, &saved_modes) == 0;
    // Before ncurses starts, so that it leaves resizing to us.
    catch_signals();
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
    // Ctrl-S and Ctrl-Q are keys here, not flow control.
    termios t;
    if (tcgetattr(STDIN_FILENO, &t) == 0) {
        t.c_iflag &= static_cast<tcflag_t>(~IXON);
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
        def_prog_mode();
    }
    // The console the program starts on: blank, in the terminal's normal
    // video, which is the attribute the worksheet takes for its frame.
    scr_reset();
    set_front_end({wait_keys, poll_keys, pause});
    return true;
}

void term_end() {
    flush();
    curs_set(1);
    endwin();
    delscreen(scr);
}
