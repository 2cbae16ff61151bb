#include "tmux.h"

#include "idle.h"

#include "util.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace e2e {

const std::string &program_under_test() {
    static const std::string path = [] {
        const char *p = std::getenv("DELVARON_TEST_BIN");
        return std::string(p && *p ? p : DELVARON_BIN);
    }();
    return path;
}

bool program_sanitized() {
    static const bool sanitized = [] {
        // Read whole in one go: a character at a time, the tens of
        // megabytes of a sanitized build take the test a second.
        std::ifstream f(program_under_test(), std::ios::binary);
        std::ostringstream bytes;
        bytes << f.rdbuf();
        return bytes.str().find("__asan_init") != std::string::npos;
    }();
    return sanitized;
}

namespace {

using clock = std::chrono::steady_clock;

const char session[] = "e2e";

// The pane's shell. It waits until the harness taps the output, records the
// terminal modes around the program and its status, and keeps the pane open
// afterwards so that the final screen can still be read. Job control puts
// the program in a process group of its own, so that Ctrl-C and Ctrl-Z
// reach only it and Ctrl-Z hands the terminal back to this shell, which
// then waits for the harness to say `fg`. The trap keeps a Ctrl-C from
// ending this shell too (dash re-raises a job's SIGINT on itself); a
// trapped signal is back to default in the program.
const char pane_script[] = R"sh(d=$1; shift
trap : INT
read go < "$d/go"
stty -g > "$d/stty.before"
set -m
sh -c 'echo $$ > "$0/pid.new" && mv "$0/pid.new" "$0/pid" && exec "$@"' "$d" "$@"
st=$?
while kill -0 "$(cat "$d/pid")" 2>/dev/null; do
  : > "$d/stopped"
  read go < "$d/resume"
  rm -f "$d/stopped"
  fg > /dev/null
  st=$?
done
stty -g > "$d/stty.after"
echo "$st" > "$d/status.new" && mv "$d/status.new" "$d/status"
exec sleep 1000000
)sh";

bool exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string quoted(const std::string &s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::vector<std::string> words(const std::string &s) {
    std::vector<std::string> w;
    std::istringstream in(s);
    for (std::string word; in >> word;)
        w.push_back(word);
    return w;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A zombie has ended too: whoever inherited it may be slow to reap it.
bool alive(pid_t pid) {
    if (pid <= 0 || ::kill(pid, 0) != 0) return false;
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    auto paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'Z';
}

::testing::AssertionResult poll_until(const std::function<bool()> &done, duration timeout,
                                      const char *what) {
    auto end = clock::now() + timeout;
    for (;;) {
        if (done()) return ::testing::AssertionSuccess();
        if (clock::now() > end)
            return ::testing::AssertionFailure()
                   << "timed out after " << timeout.count() << " ms waiting for " << what;
        std::this_thread::sleep_for(20ms);
    }
}

} // namespace

run_result run(const std::vector<std::string> &argv, const std::string &stdin_path,
               const std::vector<std::string> &env) {
    run_result r;
    int out[2], err[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    if (::pipe(err) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, stdin_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&fa, fd);
    std::vector<char *> args = exec_array(argv), envp = exec_array(env);
    pid_t pid;
    int rc =
        posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(rc));
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *bufs[2] = {&r.out, &r.err};
    int open_fds = 2;
    while (open_fds > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                bufs[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (const pollfd &p : fds)
        if (p.fd >= 0) ::close(p.fd);
    int ws = 0;
    pid_t done;
    struct rusage use {};
    while ((done = ::wait4(pid, &ws, 0, &use)) < 0 && errno == EINTR) {
    }
    r.peak_kb = use.ru_maxrss;
    if (done == pid)
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : WIFSIGNALED(ws) ? 128 + WTERMSIG(ws) : -1;
    return r;
}

screen_image parse_capture(std::string_view text, int width, int height) {
    // Each line put at the start of its row: a line feed alone would keep
    // the column, and one after the last row would scroll.
    std::string bytes = "\x1b[1;1H";
    int y = 1;
    for (char c : text) {
        if (c != '\n') {
            bytes += c;
        } else if (++y <= height) {
            bytes += "\x1b[" + std::to_string(y) + ";1H";
        } else {
            break;
        }
    }
    vterm_screen model(width, height);
    model.feed(bytes);
    return model.image();
}

int count_bells(std::string_view output) {
    vterm_screen model(80, 25);
    model.feed(output);
    return model.bells();
}

tmux_term::tmux_term(std::vector<std::string> args) {
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/delvaron-e2e.XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp: " + tmpl);
    dir_ = tmpl;
    socket_ = dir_ + "/sock";
    try {
        start(std::move(args));
    } catch (...) {
        // No destructor runs for a half-made object.
        clean_up();
        throw;
    }
}

void tmux_term::start(std::vector<std::string> args) {
    for (const char *fifo : {"go", "resume"})
        if (::mkfifo(file(fifo).c_str(), 0600) != 0) throw std::runtime_error("mkfifo");

    // The same environment whatever the test runner has: no TERM or TMUX
    // from outside, a UTF-8 locale, and the pane's TERM from tmux.
    const char *path = std::getenv("PATH");
    env_ = {std::string("PATH=") + (path && *path ? path : "/usr/local/bin:/usr/bin:/bin"),
            "HOME=" + dir_,
            "TMPDIR=" + dir_,
            "SHELL=/bin/sh",
            "LANG=C.UTF-8",
            "LC_ALL=C.UTF-8"};

    // The pane's TERM is tmux's own, whatever the runner's; the pane stays
    // when its shell ends, so that a failure can still be seen.
    std::vector<std::string> cmd =
        words("start-server ; set-option -g default-terminal screen ; set-option -g status off ; "
              "set-option -g remain-on-exit on ; new-session -d -x 80 -y 25 -s " +
              std::string(session) + " -c");
    cmd.insert(cmd.end(),
               {dir_, "sh", "-c", pane_script, "delvaron-pane", dir_, program_under_test()});
    cmd.insert(cmd.end(), args.begin(), args.end());
    // Set before the session, this one brings tmux 3.3a's server down.
    cmd.insert(cmd.end(), {";", "set-option", "-g", "window-size", "manual"});
    run_result r = tmux(cmd);
    if (r.status != 0) throw std::runtime_error("tmux new-session failed: " + r.err);
    std::istringstream ids(
        tmux({"display-message", "-p", "-t", session, "#{pid} #{pane_pid}"}).out);
    ids >> server_pid_ >> pane_pid_;
    r = tmux({"pipe-pane", "-t", session, "-O", "cat >> " + quoted(file("out"))});
    if (r.status != 0) throw std::runtime_error("tmux pipe-pane failed: " + r.err);
    signal_fifo("go");
}

tmux_term::~tmux_term() {
    clean_up();
}

// Runs in the destructor, so nothing may escape: a server that cannot be
// asked to go is killed like the rest.
void tmux_term::clean_up() noexcept {
    pid_t program = -1;
    try {
        std::string pid_text = slurp(file("pid"));
        // Never 0 or 1, which kill() would take for a group or for init.
        if (std::atoi(pid_text.c_str()) > 1) program = std::atoi(pid_text.c_str());
        tmux({"kill-server"});
    } catch (const std::exception &) {
    }
    // Nothing may be left writing into the directory when it goes.
    auto end = clock::now() + 3s;
    for (pid_t p : {server_pid_, pane_pid_, program}) {
        while (alive(p) && clock::now() < end)
            std::this_thread::sleep_for(10ms);
        if (alive(p)) ::kill(p, SIGKILL);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

run_result tmux_term::tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
    return run(args, "/dev/null", env_);
}

std::string tmux_term::file(const std::string &name) const {
    return dir_ + "/" + name;
}

// The pane's shell reads a line from the fifo; a writer cannot open it
// before the reader does.
void tmux_term::signal_fifo(const std::string &name) {
    auto end = clock::now() + 5s;
    for (;;) {
        int fd = ::open(file(name).c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            [[maybe_unused]] auto n = ::write(fd, "\n", 1);
            ::close(fd);
            return;
        }
        if (errno != ENXIO || clock::now() > end)
            throw std::runtime_error("the pane's shell is not waiting on " + name);
        std::this_thread::sleep_for(5ms);
    }
}

void tmux_term::type(std::string_view text) {
    tmux({"send-keys", "-t", session, "-l", "--", std::string(text)});
}

void tmux_term::press(std::string_view key) {
    tmux({"send-keys", "-t", session, std::string(key)});
}

void tmux_term::paste(std::string_view text, bool bracketed) {
    const std::string buf = file("paste.buf");
    {
        std::ofstream f(buf, std::ios::binary | std::ios::trunc);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const pid_t program = pid();
    const long long before = bytes_read(program);
    // tmux puts the marks around it only where the program asked for them,
    // as the last switch of the mode in its output says; a line break goes
    // as one CR, so the count stays.
    const std::string out = output();
    const auto on = out.rfind("\x1b[?2004h"), off = out.rfind("\x1b[?2004l");
    const bool marked =
        bracketed && on != std::string::npos && (off == std::string::npos || off < on);
    const long long sent = static_cast<long long>(text.size()) + (marked ? 12 : 0);
    tmux({"load-buffer", "-b", "t", buf});
    std::vector<std::string> cmd = {"paste-buffer", "-d", "-b", "t", "-t", session};
    if (bracketed) cmd.push_back("-p");
    tmux(cmd);
    // tmux writes it to the pane in its own time: done once the program has
    // read all of it and holds none of it back for more to come.
    auto r = poll_until(
        [&] {
            return (before < 0 || has_read(program, before + sent)) &&
                   process_waiting(program, hand_pause_ms);
        },
        patience, "the program to read the paste");
    if (!r) ADD_FAILURE() << r.message() << "; its threads:\n" << threads_report(program);
}

void tmux_term::option(const std::string &name, const std::string &value) {
    tmux({"set-option", "-g", name, value});
}

void tmux_term::resize(int width, int height) {
    tmux({"resize-window", "-t", session, "-x", std::to_string(width), "-y",
          std::to_string(height)});
}

screen_image tmux_term::screen() {
    run_result r = tmux({"display-message", "-p", "-t", session,
                         "#{pane_width} #{pane_height} #{cursor_x} #{cursor_y} #{cursor_flag} "
                         "#{alternate_on}",
                         ";", "capture-pane", "-p", "-e", "-N", "-t", session});
    std::size_t nl = r.out.find('\n');
    std::istringstream head(r.out.substr(0, nl));
    int w = 0, h = 0, cx = 0, cy = 0, visible = 0, alt = 0;
    head >> w >> h >> cx >> cy >> visible >> alt;
    screen_image s = parse_capture(nl == std::string::npos ? "" : r.out.substr(nl + 1), w, h);
    s.cursor_x = cx + 1;
    s.cursor_y = cy + 1;
    s.cursor_visible = visible != 0;
    s.alternate = alt != 0;
    return s;
}

::testing::AssertionResult
tmux_term::wait_for(const std::function<bool(const screen_image &)> &pred, duration timeout) {
    screen_image last;
    auto r = poll_until(
        [&] {
            last = screen();
            return pred(last);
        },
        timeout, "the screen");
    if (!r) r << "; the screen:\n" << last.dump();
    return r;
}

::testing::AssertionResult tmux_term::wait_row(int y, std::string_view prefix, duration timeout) {
    auto r = wait_for(
        [&](const screen_image &s) { return y <= s.height && s.row_text(y).starts_with(prefix); },
        timeout);
    if (!r) r << "(row " << y << " to start with \"" << prefix << "\")";
    return r;
}

std::string tmux_term::output() const {
    return slurp(file("out"));
}

::testing::AssertionResult tmux_term::wait_bells(int n, duration timeout) {
    auto r = poll_until([&] { return bells() >= n; }, timeout, "a bell");
    if (!r) return r << " (" << n << " wanted, " << bells() << " rung)";
    settle();
    int rung = bells();
    if (rung != n)
        return ::testing::AssertionFailure() << rung << " bells rung, " << n << " wanted";
    return r;
}

void tmux_term::settle(duration quiet) {
    auto size = [&] {
        struct stat st;
        return ::stat(file("out").c_str(), &st) == 0 ? st.st_size : -1;
    };
    // The program asleep with nothing in hand, as well as quiet: on a
    // loaded machine it may wait longer than quiet for a processor.
    pid_t program = exists(file("pid")) ? std::atoi(slurp(file("pid")).c_str()) : -1;
    auto last = size();
    auto since = clock::now();
    auto end = since + patience;
    while (clock::now() < end) {
        std::this_thread::sleep_for(20ms);
        auto now = size();
        if (now != last) {
            last = now;
            since = clock::now();
        } else if (clock::now() - since >= quiet && process_idle(program) && size() == last) {
            return;
        }
    }
}

pid_t tmux_term::pid() const {
    if (!poll_until([&] { return exists(file("pid")); }, patience, "the program to start"))
        throw std::runtime_error("the program has not started");
    pid_t p = std::atoi(slurp(file("pid")).c_str());
    // Never 0 or -1, which kill() would take for whole process groups.
    if (p <= 1) throw std::runtime_error("no process id for the program");
    return p;
}

::testing::AssertionResult tmux_term::wait_exit(duration timeout) {
    auto r = poll_until([&] { return exists(file("status")); }, timeout, "the program to end");
    if (!r) r << "; the screen:\n" << screen().dump();
    return r;
}

int tmux_term::status() const {
    std::string s = slurp(file("status"));
    return s.empty() ? -1 : std::atoi(s.c_str());
}

std::string tmux_term::stty_before() const {
    return trimmed(slurp(file("stty.before")));
}

std::string tmux_term::stty_after() const {
    return trimmed(slurp(file("stty.after")));
}

::testing::AssertionResult tmux_term::wait_stopped(duration timeout) const {
    return poll_until([&] { return exists(file("stopped")); }, timeout, "the program to stop");
}

void tmux_term::resume() {
    signal_fifo("resume");
}

} // namespace e2e
