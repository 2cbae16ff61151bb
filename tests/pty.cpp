/*
 * Runs the program under test as a child on a pseudo-terminal and plays the terminal's part for
 * it. Output goes from pump, which reads the master end, to take, which keeps the raw bytes, feeds
 * the screen model and answers queries through send. When the terminal's input is full, send pumps
 * in turn, so these three can re-enter one another. No thread works in the background: output is
 * read and the child's end noticed only while a call that pumps is running.
 */
#include "pty.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

// An empty result means the modes could not be read, so two equal results prove something only if
// they are not empty.
std::string modes_of(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return {};
    // The fields and order of `stty -g`.
    char buf[512];
    int n =
        std::snprintf(buf, sizeof buf, "%lx:%lx:%lx:%lx", static_cast<unsigned long>(t.c_iflag),
                      static_cast<unsigned long>(t.c_oflag), static_cast<unsigned long>(t.c_cflag),
                      static_cast<unsigned long>(t.c_lflag));
    std::string s(buf, static_cast<std::size_t>(n));
    for (cc_t c : t.c_cc) {
        std::snprintf(buf, sizeof buf, ":%x", c);
        s += buf;
    }
    return s;
}

} // namespace

// The model takes its size from opt_, since o has been moved from by then; opt_ must therefore be
// declared before model_.
pty_term::pty_term(pty_options o) : opt_(std::move(o)), model_(opt_.width, opt_.height) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(opt_.width);
    ws.ws_row = static_cast<unsigned short>(opt_.height);
    // The modes a fresh terminal has, before the program can change them.
    int slave = -1;
    if (openpty(&fd_, &slave, nullptr, nullptr, &ws) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return;
    }
    modes_before_ = modes_of(fd_);
    std::vector<std::string> argv{DELVARON_BIN};
    argv.insert(argv.end(), opt_.args.begin(), opt_.args.end());
    std::vector<std::string> env{"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                 "PATH=/usr/bin:/bin", "HOME=/tmp"};
    // The first of two settings of a name is the one getenv finds, so an
    // option replaces the default of its name.
    for (const std::string &o : opt_.env) {
        std::string name = o.substr(0, o.find('=') + 1);
        std::erase_if(env, [&](const std::string &e) { return e.starts_with(name); });
        env.push_back(o);
    }
    pid_ = fork();
    if (pid_ == 0) {
        // A new session has no controlling terminal, which TIOCSCTTY needs in order to give it
        // this one. It also makes the child the leader of its own process group, which resize
        // signals.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) close(slave);
        close(fd_);
        std::vector<char *> a, e;
        for (auto &s : argv)
            a.push_back(s.data());
        a.push_back(nullptr);
        for (auto &s : env)
            e.push_back(s.data());
        e.push_back(nullptr);
        execve(a[0], a.data(), e.data());
        // Reached only if execve fails. _exit keeps the forked copy of the test from running the
        // parent's exit handlers or flushing its stdio buffers a second time.
        _exit(127);
    }
    close(slave);
    // Non-blocking, so that the read loop in pump ends when nothing is waiting and send can tell a
    // full terminal from a failed write.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

pty_term::~pty_term() {
    // The blocking wait can be relied on to end because SIGKILL cannot be caught, and it leaves no
    // zombie behind. A child already reaped is not signalled, as its pid may belong to another
    // process by now.
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (fd_ >= 0) close(fd_);
}

// Returns only when all the bytes are written or a write fails for another reason than a full
// terminal or an interruption. A partial write drops what was taken and goes on with the rest.
void pty_term::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            // The program may itself be blocked writing; reading its output here lets it get back
            // to its input. With reading_ false this only waits.
            pump(10);
        } else if (n < 0 && errno != EINTR) {
            ADD_FAILURE() << "write to the terminal: " << std::strerror(errno);
            return;
        }
    }
}

void pty_term::resize(int width, int height) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(width);
    ws.ws_row = static_cast<unsigned short>(height);
    opt_.width = width;
    opt_.height = height;
    // The model changes size before the program hears of it, so that what is redrawn for the new
    // size does not land on a screen of the old one.
    model_.resize(width, height);
    ioctl(fd_, TIOCSWINSZ, &ws);
    // The negative pid signals the child's whole process group. Without the guard, a pid_ of -1
    // would turn into process 1.
    if (pid_ > 0) kill(-pid_, SIGWINCH);
}

// A query may be split between reads, so scan_ carries an unfinished one over to the next call.
// For instance "\x1b[>1u" gives the parameters ">1" and the final byte 'u': 1 is pushed and ">1"
// logged. "\x1b[<u" has no number, so it pops one entry and logs "<1".
void pty_term::take(std::string_view bytes) {
    out_.append(bytes);
    model_.feed(bytes);
    // Queries the model cannot answer: the keyboard protocol's.
    scan_.append(bytes);
    std::string answers = model_.take_answers();
    std::size_t i;
    while ((i = scan_.find("\x1b[")) != std::string::npos) {
        std::size_t j = i + 2;
        while (j < scan_.size() && static_cast<unsigned char>(scan_[j]) >= 0x20 &&
               static_cast<unsigned char>(scan_[j]) <= 0x3F)
            ++j;
        if (j == scan_.size()) break; // unfinished: wait for the rest
        std::string params = scan_.substr(i + 2, j - i - 2);
        // Without parameters, "\x1b[u" is no keyboard query, and params[0] below needs at least
        // one character.
        if (scan_[j] == 'u' && !params.empty()) {
            char lead = params[0];
            std::string num = params.substr(1);
            if (lead == '?' && num.empty() && opt_.kitty_keyboard)
                answers += "\x1b[?" + std::to_string(kitty_flags()) + "u";
            if (lead == '>' && opt_.kitty_keyboard) {
                int f = num.empty() ? 0 : std::atoi(num.c_str());
                kitty_.push_back(f);
                kitty_log_.push_back(">" + std::to_string(f));
            }
            if (lead == '<' && opt_.kitty_keyboard) {
                int n = num.empty() ? 1 : std::atoi(num.c_str());
                // Popping stops at an empty stack, but the log keeps the number the program asked
                // for.
                for (int k = 0; k < n && !kitty_.empty(); ++k)
                    kitty_.pop_back();
                kitty_log_.push_back("<" + std::to_string(n));
            }
        }
        // Drops this sequence, whether it was a query or not, with all before it, so each turn of
        // the loop moves forward.
        scan_.erase(0, j + 1);
    }
    // Keep only what could still begin a query.
    std::size_t esc = scan_.rfind('\x1b');
    // A lone ESC at the end is kept too, as its '[' may come with the next read.
    scan_ = esc == std::string::npos ? std::string() : scan_.substr(esc);
    // Has to come last: send may pump and so call take again, which must find scan_ already
    // trimmed.
    if (!answers.empty()) send(answers);
}

// Makes one pass of reading and reaping even when ms is 0. The deadline is checked only after a
// pass, so a steady flow of output can make it last longer than ms.
void pty_term::pump(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (reading_) {
            char buf[65536];
            ssize_t n;
            while ((n = read(fd_, buf, sizeof buf)) > 0)
                take(std::string_view(buf, static_cast<std::size_t>(n)));
        }
        reap(false);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return;
        // While output is left unread, asking for POLLIN would make poll return at once each time
        // and the loop spin.
        pollfd p{fd_, static_cast<short>(reading_ ? POLLIN : 0), 0};
        // Waits of at most 10 ms let reap notice a child that ends without writing anything.
        poll(&p, 1, static_cast<int>(std::min<long>(left, 10)));
    }
}

screen_image pty_term::screen() {
    pump();
    return model_.image();
}

::testing::AssertionResult pty_term::wait_for(const std::function<bool(const screen_image &)> &pred,
                                              duration timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        screen_image s = screen();
        // The screen is tested before the clock, so even a timeout of zero gets one look.
        if (pred(s)) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() > end)
            return ::testing::AssertionFailure() << "the screen never matched:\n" << s.dump();
        pump(20);
    }
}

::testing::AssertionResult pty_term::wait_row(int y, std::string_view prefix, duration timeout) {
    return wait_for([&](const screen_image &s) { return s.row_text(y).rfind(prefix, 0) == 0; },
                    timeout);
}

void pty_term::signal(int sig) const {
    // Goes to the child alone, not to its group as in resize.
    if (pid_ > 0) kill(pid_, sig);
}

void pty_term::reap(bool block) {
    // A child can be waited for only once; after that its status is kept here.
    if (exited_ || pid_ <= 0) return;
    int st = 0;
    pid_t r = waitpid(pid_, &st, block ? 0 : WNOHANG);
    if (r != pid_) return;
    exited_ = true;
    // As a shell reports it: exit(2) gives 2, and death by SIGSEGV, signal 11, gives 128 + 11 =
    // 139.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

::testing::AssertionResult pty_term::wait_exit(duration timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!exited_) {
        if (std::chrono::steady_clock::now() > end)
            return ::testing::AssertionFailure() << "the program did not end";
        pump(20);
    }
    // pump reads before it reaps, so output written between the two may still be waiting when
    // exited_ is set.
    pump();
    return ::testing::AssertionSuccess();
}

std::string pty_term::modes() const {
    return modes_of(fd_);
}

} // namespace e2e
