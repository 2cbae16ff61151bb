/*
 * Runs a program on a pseudo-terminal and plays both the user at the keyboard and the terminal
 * itself. The constructor forks the program onto the slave side; the test keeps the master. Output
 * comes in through pump, which hands it to take: that keeps the raw bytes, feeds the screen model
 * and sends back the terminal's answers. The waiting methods call pump over and over until the
 * screen, the bells, the exit status or /proc shows what they want. sent_ counts every byte
 * written to the program, answers included, so that it can be compared with what the program has
 * read.
 */
#include "pty_term.h"

#include "idle.h"

#include "util.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

// The settings as one line of hex, so that two readings are equal only if the four flag words and
// every control character are; empty where they cannot be read.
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

pty_term::pty_term(pty_options o)
    : opt_(std::move(o)), model_(opt_.width, opt_.height),
      answers_(opt_.kitty_keyboard, opt_.background) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(opt_.width);
    ws.ws_row = static_cast<unsigned short>(opt_.height);
    // The modes a fresh terminal has, before the program can change them.
    int slave = -1;
    if (openpty(&fd_, &slave, nullptr, nullptr, &ws) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return;
    }
    // On Linux the master reports the slave's settings, so the slave need not stay open for this.
    modes_before_ = modes_of(fd_);
    if (opt_.own_dir) own_dir_ = std::make_unique<temp_dir>();
    std::error_code ec;
    dir_ = own_dir_ ? own_dir_->path() : std::filesystem::current_path(ec).string();
    std::vector<std::string> argv{opt_.program.empty() ? program_under_test() : opt_.program};
    argv.insert(argv.end(), opt_.args.begin(), opt_.args.end());
    // The environment is built from nothing, not inherited, so the tester's own locale and
    // terminal do not leak into the program.
    std::vector<std::string> env{"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                 "PATH=/usr/bin:/bin", "HOME=/tmp"};
    // An entry replaces the one of the same name; a bare name takes it away.
    for (const std::string &e : opt_.env) {
        std::string name = e.substr(0, e.find('='));
        // Matching up to the "=" spares longer names: an entry for LANG leaves LANGUAGE alone.
        std::erase_if(env, [&](const std::string &d) { return d.starts_with(name + "="); });
        if (e.find('=') != std::string::npos) env.push_back(e);
    }
    // Built before the fork, so that the child has no memory to allocate between fork and exec.
    std::vector<char *> a = exec_array(argv), e = exec_array(env);
    pid_ = fork();
    if (pid_ == 0) {
        // A new session has no controlling terminal yet, which TIOCSCTTY requires. It also makes
        // the child the leader of a process group numbered by its own pid, which resize relies on.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) close(slave);
        close(fd_);
        if (chdir(dir_.c_str()) != 0) _exit(127);
        execve(a[0], a.data(), e.data());
        // _exit leaves the test process's exit handlers and buffered output, copied by the fork,
        // alone. 127 is the shell's status for a command that could not be run.
        _exit(127);
    }
    // A slave kept open lets unread() look at the input the program left behind.
    if (opt_.keep_terminal)
        slave_ = slave;
    else
        close(slave);
    // Without waiting, the read loop in pump ends once the output is drained, and a write to a
    // full queue gives EAGAIN instead of hanging.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

pty_term::~pty_term() {
    if (pid_ > 0 && !exited_) {
        // SIGKILL cannot be caught or ignored, so the blocking reap after it has an end to wait
        // for.
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (fd_ >= 0) close(fd_);
    if (slave_ >= 0) close(slave_);
}

void pty_term::send(std::string_view bytes) {
    last_sent_ = std::chrono::steady_clock::now();
    while (!bytes.empty()) {
        ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            sent_ += n;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            // The input queue is full. The program may itself be stuck writing, so its output is
            // drained before the next try.
            pump(10);
        } else if (n < 0 && errno != EINTR) {
            ADD_FAILURE() << "write to the terminal: " << std::strerror(errno);
            return;
        }
    }
}

void pty_term::type(std::string_view text) {
    while (!text.empty()) {
        // A character's UTF-8 bytes together.
        std::size_t n = 1;
        // UTF-8 continuation bytes have 10 as their top bits: "é" is C3 A9, and A9 & C0 is 80, so
        // both bytes go in one write.
        while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            ++n;
        // A read of its own: the program has read it before the next goes.
        const long long read_before = bytes_read(pid_), sent_before = sent_;
        send(text.substr(0, n));
        text.remove_prefix(n);
        auto r = wait_read(read_before, sent_before, false, 1);
        if (!r) {
            ADD_FAILURE() << r.message();
            return;
        }
    }
}

void pty_term::press(std::string_view key) {
    // Output already waiting may change the keyboard flags or the model's modes, and the key's
    // bytes depend on both.
    pump();
    std::string bytes = model_.key(key, (kitty_flags() & 1) != 0);
    if (bytes.empty())
        ADD_FAILURE() << "no such key: " << key;
    else
        send(bytes);
}

void pty_term::paste(std::string_view text, bool bracketed) {
    // The marks as the terminal puts them, in the mode the program set.
    pump();
    auto r = send_taken(bracketed ? model_.paste_start() + std::string(text) + model_.paste_end()
                                  : std::string(text));
    if (!r) ADD_FAILURE() << r.message();
}

::testing::AssertionResult pty_term::send_taken(std::string_view bytes) {
    // Both counts are taken before the send: the program may read the bytes at once, and a later
    // count would already include them.
    const long long read_before = bytes_read(pid_), sent_before = sent_;
    send(bytes);
    return wait_read(read_before, sent_before, true, 20);
}

::testing::AssertionResult pty_term::wait_read(long long read_before, long long sent_before,
                                               bool taken, int every_ms) {
    // All that went to it since, our answers too, read; with taken, none of
    // it held back for more to come.
    // Where /proc does not tell what it has read, its side of the terminal
    // holding none of it unread is the next best sign.
    auto read = [&] {
        // With 100 bytes read before and sent_ gone from 40 to 52, the program must reach 112.
        // sent_ is looked up afresh each time, so an answer sent during the wait raises the goal.
        return read_before >= 0 ? has_read(pid_, read_before + (sent_ - sent_before))
                                : unread_by_program() == 0;
    };
    const auto start = std::chrono::steady_clock::now(), end = start + patience;
    // A program that ends meanwhile ends the wait as a success, since a key may well make it quit.
    // While reading_ is off, a thread blocked on writing counts as waiting too.
    while (!exited_ && !(read() && (!taken || process_waiting(pid_, hand_pause_ms, !reading_)))) {
        if (std::chrono::steady_clock::now() > end)
            return ::testing::AssertionFailure()
                   << "the program never took what was sent; its threads:\n"
                   << threads_report(pid_);
        // Soon read as a rule; where not, no need to look that often.
        pump(std::chrono::steady_clock::now() < start + 50ms ? every_ms : 10);
    }
    return ::testing::AssertionSuccess();
}

void pty_term::resize(int width, int height) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(width);
    ws.ws_row = static_cast<unsigned short>(height);
    opt_.width = width;
    opt_.height = height;
    model_.resize(width, height);
    ioctl(fd_, TIOCSWINSZ, &ws);
    // The negative pid signals the whole process group, children of the program included if they
    // stayed in it.
    if (pid_ > 0) kill(-pid_, SIGWINCH);
}

void pty_term::take(std::string_view bytes) {
    out_.append(bytes);
    model_.feed(bytes);
    // The terminal's answers are the harness's, whatever the model knows.
    model_.take_answers();
    std::string answers = answers_.feed(bytes);
    if (answers.empty()) return;
    // Each answer is held for the same time, so the queue stays in order of due time and pump need
    // only look at its front.
    if (opt_.answer_ms > 0)
        held_answers_.emplace_back(
            std::chrono::steady_clock::now() + std::chrono::milliseconds(opt_.answer_ms), answers);
    else
        send(answers);
}

namespace {

// The program's side of the terminal, opened afresh, so that the test holds
// it open no longer than it needs.
int program_side(int master) {
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) return -1;
    // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal, and O_CLOEXEC
    // keeps programs started meanwhile from inheriting it.
    return open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

void pty_term::set_flow(bool on) {
    int fd = program_side(fd_);
    if (fd < 0 || tcflow(fd, on ? TCOON : TCOOFF) != 0)
        ADD_FAILURE() << "tcflow: " << std::strerror(errno);
    if (fd >= 0) close(fd);
}

int pty_term::unread_by_program() const {
    int fd = program_side(fd_);
    int n = -1;
    // After a failure n is normally still -1, which wait_read does not mistake for an empty queue.
    if (fd < 0 || ioctl(fd, FIONREAD, &n) != 0)
        ADD_FAILURE() << "FIONREAD: " << std::strerror(errno);
    if (fd >= 0) close(fd);
    return n;
}

std::string pty_term::unread() const {
    std::string got;
    if (slave_ < 0) return got;
    // Read without waiting, whatever mode the terminal was left in: a line
    // not ended is there too.
    termios t{};
    tcgetattr(slave_, &t);
    termios raw = t;
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    // With both at 0 a read returns 0 as soon as nothing is left, which ends the loop below.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // TCSANOW changes the modes without discarding unread input, as TCSAFLUSH would. The old modes
    // are put back afterwards, so modes() still shows what the program left.
    tcsetattr(slave_, TCSANOW, &raw);
    char buf[4096];
    ssize_t r;
    while ((r = read(slave_, buf, sizeof buf)) > 0)
        got.append(buf, static_cast<std::size_t>(r));
    tcsetattr(slave_, TCSANOW, &t);
    return got;
}

void pty_term::pump(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (reading_) {
            char buf[65536];
            ssize_t n;
            while ((n = read(fd_, buf, sizeof buf)) > 0)
                take(std::string_view(buf, static_cast<std::size_t>(n)));
        }
        while (!held_answers_.empty() &&
               held_answers_.front().first <= std::chrono::steady_clock::now()) {
            // Taken off the queue before it is sent: send may call pump again when the terminal is
            // full, which would otherwise send the same answer twice.
            std::string a = std::move(held_answers_.front().second);
            held_answers_.erase(held_answers_.begin());
            send(a);
        }
        reap(false);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return;
        pollfd p{fd_, static_cast<short>(reading_ ? POLLIN : 0), 0};
        // At most 10 ms at a time, so that held answers and the program's end are noticed during a
        // long pump. With reading_ off, no input is polled for and this is mainly a sleep.
        poll(&p, 1, static_cast<int>(std::min<long>(left, 10)));
    }
}

void pty_term::settle(duration quiet) {
    // Quiet alone is not enough on a loaded machine, where the program may
    // wait that long for a processor: it must also be asleep with nothing
    // in hand, and no answer of ours be still to come.
    auto end = std::chrono::steady_clock::now() + patience;
    std::size_t last = out_.size();
    auto since = std::max(std::chrono::steady_clock::now(), last_sent_);
    while (std::chrono::steady_clock::now() < end) {
        pump(20);
        auto now = std::chrono::steady_clock::now();
        if (out_.size() != last) {
            last = out_.size();
            since = now;
        } else if (now - std::max(since, last_sent_) >= quiet && held_answers_.empty() &&
                   process_idle(pid_, !reading_)) {
            // The program may have written between the last read and falling asleep. One more pass
            // picks that up, and if anything came the wait for quiet starts over. Running out of
            // patience returns without a failure.
            pump(0);
            if (out_.size() == last) return;
        }
    }
}

::testing::AssertionResult pty_term::wait_bells(int n, duration timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (bells() < n) {
        if (std::chrono::steady_clock::now() > end)
            return ::testing::AssertionFailure()
                   << "timed out waiting for a bell (" << n << " wanted, " << bells() << " rung)";
        pump(20);
    }
    // One bell too many could still be on its way, so the exact count is compared only after
    // things are quiet.
    settle();
    if (bells() != n)
        return ::testing::AssertionFailure() << bells() << " bells rung, " << n << " wanted";
    return ::testing::AssertionSuccess();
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
        if (pred(s)) return ::testing::AssertionSuccess();
        // Checked after the predicate, so the screen is looked at least once even with no time
        // given, and the dump shows the very image that was refused.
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
    // Unlike resize, this reaches the program alone. The guard matters because kill takes 0 and -1
    // as whole sets of processes.
    if (pid_ > 0) kill(pid_, sig);
}

void pty_term::reap(bool block) {
    // Once reaped, the pid may belong to another process, so the status is collected a single time
    // and kept.
    if (exited_ || pid_ <= 0) return;
    int st = 0;
    pid_t r = waitpid(pid_, &st, block ? 0 : WNOHANG);
    if (r != pid_) return;
    exited_ = true;
    // A death by signal is given as a shell does: SIGKILL, 9, becomes 137, while a plain exit with
    // 3 stays 3.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

::testing::AssertionResult pty_term::wait_exit(duration timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!exited_) {
        if (std::chrono::steady_clock::now() > end)
            return ::testing::AssertionFailure() << "the program did not end";
        pump(20);
    }
    // pump reads before it reaps, so the program's last output may have come after that read; this
    // fetches it.
    pump();
    return ::testing::AssertionSuccess();
}

std::string pty_term::modes() const {
    return modes_of(fd_);
}

} // namespace e2e
