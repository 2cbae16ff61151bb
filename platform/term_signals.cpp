// The terminal given back from a signal handler, and the signals the program acts on.
// Nothing in this file calls malloc, stdio or curses, and nothing in it
// takes a lock: everything here may run inside a signal handler, at any
// point of the program, a crash included. What it needs is set up before the
// handlers are installed and kept in fixed arrays.
#include "term_signals.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

int sig_pipe[2] = {-1, -1};

const int caught[] = {SIGTSTP, SIGCONT, SIGWINCH};
// Every signal whose default ends the process ends it here too, wherever the
// program stands, even blocked in a write to a terminal that reads nothing.
const int ending[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                      SIGPROF, SIGVTALRM, SIGXCPU, SIGIO,   SIGPWR,  SIGSYS,  SIGTRAP};
const int crashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const int ignored[] = {SIGPIPE, SIGXFSZ};

// What was there before ours: put back by signals_stop, and for a crash
// called after the terminal is back, so that a sanitizer's report still
// comes.
struct sigaction before_caught[std::size(caught)], before_ending[std::size(ending)],
    before_crash[std::size(crashes)], before_ignored[std::size(ignored)];
bool installed = false;

// A stack of its own for the handlers, so that a stack overflow still gives
// the terminal back.
alignas(16) char alt_stack[1 << 16];
stack_t alt_before;

termios saved_modes;
bool modes_saved = false;
char reset_seq[256];
std::size_t reset_len = 0;
char tty_path[256] = "/dev/tty";
const char kbd_pop[] = "\033[<u";

// Whether the program has the terminal. Suspended or ended, the shell has
// it, and a signal then must neither write to it nor change its modes; so
// too when it runs in the background, resumed there by the shell's bg.
volatile std::sig_atomic_t holding = 0;
volatile std::sig_atomic_t kbd_pushed = 0;
volatile std::sig_atomic_t query_open = 0;
long query_asked = 0; // when the query went, set before query_open

void on_signal(int sig) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] auto r = write(sig_pipe[1], &b, 1);
    errno = saved;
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

long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// The answer to the start-up query, if it has yet to come, read and dropped
// so that it cannot land on the shell's command line: until the device
// attributes, which end it in 'c', or answer_deadline.
void await_answer() {
    if (!query_open) return;
    long end = answer_deadline(now_ms(), query_asked);
    for (long left; (left = end - now_ms()) > 0;) {
        pollfd p = {STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char b[256];
        ssize_t n = read(STDIN_FILENO, b, sizeof b);
        if (n <= 0) break;
        if (std::memchr(b, 'c', static_cast<std::size_t>(n))) break;
    }
}

void give_back() {
    // Another process group in the foreground: the shell's, after a suspend
    // or bg. (No foreground at all, as without a controlling terminal, is
    // no reason to leave the modes raw.)
    pid_t fg = tcgetpgrp(STDIN_FILENO);
    if (!holding || (fg != -1 && fg != getpgrp())) return;
    // What is still queued for a terminal that has stopped reading would
    // hold the reset back for good.
    tcflush(STDOUT_FILENO, TCOFLUSH);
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
    await_answer();
    tcflush(STDIN_FILENO, TCIFLUSH);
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

void on_crash(int sig, siginfo_t *info, void *ctx) {
    give_back();
    for (std::size_t i = 0; i < std::size(crashes); ++i) {
        if (crashes[i] != sig) continue;
        const struct sigaction &prev = before_crash[i];
        sigaction(sig, &prev, nullptr);
        if (prev.sa_flags & SA_SIGINFO) {
            if (prev.sa_sigaction) prev.sa_sigaction(sig, info, ctx);
        } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
            prev.sa_handler(sig);
        }
    }
    die_of(sig);
}

template <std::size_t n>
void install(const int (&sigs)[n], const struct sigaction &sa, struct sigaction (&prev)[n]) {
    for (std::size_t i = 0; i < n; ++i)
        sigaction(sigs[i], &sa, &prev[i]);
}

template <std::size_t n> void uninstall(const int (&sigs)[n], const struct sigaction (&prev)[n]) {
    for (std::size_t i = 0; i < n; ++i)
        sigaction(sigs[i], &prev[i], nullptr);
}

} // namespace

bool signals_start(const char *path) {
    if (pipe(sig_pipe) != 0) {
        sig_pipe[0] = sig_pipe[1] = -1;
        return false;
    }
    for (int fd : sig_pipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    modes_saved = tcgetattr(STDIN_FILENO, &saved_modes) == 0;
    if (path && std::strlen(path) < sizeof tty_path) std::strcpy(tty_path, path);
    holding = 1;

    stack_t st{};
    st.ss_sp = alt_stack;
    st.ss_size = sizeof alt_stack;
    sigaltstack(&st, &alt_before);

    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_ONSTACK;
    install(caught, sa, before_caught);
    // One ending signal at a time; a crash inside still counts.
    sa.sa_handler = on_ending;
    sigfillset(&sa.sa_mask);
    for (int sig : crashes)
        sigdelset(&sa.sa_mask, sig);
    sa.sa_flags = SA_ONSTACK;
    install(ending, sa, before_ending);
    struct sigaction crash = sa;
    crash.sa_sigaction = on_crash;
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
    install(crashes, crash, before_crash);
    // A write to a FIFO whose reader has gone, or past the file size limit,
    // fails as any other write does, and the capture says so.
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    install(ignored, sa, before_ignored);
    installed = true;
    return true;
}

void signals_stop() {
    if (installed) {
        uninstall(caught, before_caught);
        uninstall(ending, before_ending);
        uninstall(crashes, before_crash);
        uninstall(ignored, before_ignored);
        sigaltstack(&alt_before, nullptr);
        installed = false;
    }
    holding = 0;
    for (int &fd : sig_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

int signal_fd() {
    return sig_pipe[0];
}

void reset_add(const char *cap) {
    if (!cap || cap == reinterpret_cast<const char *>(-1)) return;
    char seq[sizeof reset_seq];
    std::size_t n = 0;
    for (const char *p = cap; *p && n < sizeof seq; ++p) {
        // A delay ("$<50>") is for tputs to pad; the terminal must never see
        // it.
        if (p[0] == '$' && p[1] == '<') {
            const char *end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        seq[n++] = *p;
    }
    if (reset_len + n > sizeof reset_seq) return;
    std::memcpy(reset_seq + reset_len, seq, n);
    reset_len += n;
}

void signals_holding(bool on) {
    holding = on;
}

void signals_kbd_pushed(bool on) {
    kbd_pushed = on;
}

void signals_query_open(bool on) {
    if (on) query_asked = now_ms();
    query_open = on;
}

void restore_modes() {
    if (modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
}

void stop_self() {
    struct sigaction sa {
    }, ours;
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, &ours);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
}
